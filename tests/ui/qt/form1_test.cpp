/*
 * Drives the installer's Qt window as a player would, and checks what it shows, what it writes and
 * how the program ends. Before each test init makes a new temporary root with a game in it, and a
 * Modals object, an event filter on the whole application that answers message boxes and file
 * dialogs while the code under test waits on them. A test puts its answers into modals_ before the
 * click that needs them and afterwards reads what was recorded there. Snapshots of the folders,
 * taken before and after, show whether an action wrote anything.
 */
#include "file_list.h"
#include "form1.h"
#include "installed_cars.h"
#include "program.h"

#include "platform/file_system.h"
#include "modal_answers.h"
#include "test_support.h"
#include "window_scenarios.h"
#include "zip_fixtures.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QAction>
#include <QTreeWidget>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

using namespace kvx::test::window;

const QString caption = QStringLiteral("Wreckfield KVX Car Installer R1");

// Makes the parent folders as needed. A failed check returns from this helper alone: the test is
// marked as failed, but the caller goes on with its next line.
void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker instead of empty bytes, so that a missing file and
// an empty one are told apart in a comparison and in its failure text.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The shared package and game, at folders named as the window names them.
void makePackage(const QString& folder, const QString& carName, int infoLines = 19) {
    // toStdString gives UTF-8 whatever the locale, which is why the path is made with pathFromUtf8
    // and not straight from the string.
    kvx::test::makePackage(kvx::pathFromUtf8(folder.toStdString()), carName.toStdString(),
                           infoLines);
}

void makeGame(const QString& folder) {
    kvx::test::makeGame(kvx::pathFromUtf8(folder.toStdString()));
}

// Every file and folder under root with its bytes, to tell whether anything was written.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> entries;
    // Hidden entries count too: a dot file or dot folder left behind is a change like any other.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The game's lock file is made by the first change and stays, empty, for good.
        if (it.fileName() == ".kvx-lock" && it.fileInfo().isFile() && it.fileInfo().size() == 0)
            continue;
        // Keys are relative to root. A folder gets a marker for its bytes, so that even a new
        // empty folder makes two snapshots differ.
        entries[QDir(root).relativeFilePath(path)] =
            it.fileInfo().isDir() ? QByteArray("<folder>") : readFile(path);
    }
    return entries;
}

// The package's files in the order the list shows them: by name, compared on their upper case.
QStringList listingOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
    // Names equal in upper case are ordered by their UTF-8 bytes, so "A.h" comes before "a.h".
    // Without that second key their order would be left open, as std::sort does not keep the order
    // of equal elements.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QString upperA = a.toUpper();
        const QString upperB = b.toUpper();
        return upperA != upperB ? upperA < upperB : a.toUtf8() < b.toUtf8();
    });
    return names;
}

// The popups (completion lists, menus) that are on the screen.
QStringList visiblePopups() {
    QStringList popups;
    // Class names are returned rather than a count, so that a failed comparison says what kind of
    // popup was left.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Popup) {
            popups.append(QString::fromLatin1(widget->metaObject()->className()));
        }
    }
    return popups;
}

// What is kept of a message box and of a file dialog.
struct ShownMessage {
    QString text;
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format;
    bool buttonIcon = false; // whether its OK button shows a picture
    int width = 0;           // once the box is laid out
};
struct ShownDialog {
    QString name;
    QString title;
    QStringList filters;
    QString folder; // where it opened
};

// Fills in ModalAnswers for Qt. Form is a reference because a QObject cannot be copied, and the
// player's move has to act on the window itself.
struct QtKinds {
    using Text = QString;
    using TextList = QStringList;
    using Path = QString;
    using Form = Form1&;
    using Message = ShownMessage;
    using Dialog = ShownDialog;
    template <class T> using List = QList<T>;
};

// Answers every message box and file dialog the moment it appears, so that no test waits on one,
// and keeps what each showed.
class Modals : public QObject, public ModalAnswers<QtKinds> {
public:
    // Answers as a player does: types the path into "File name" and presses Enter.
    bool typeChoices = false;
    // Whether a completion list was seen while a path was typed.
    bool popupWhileTyping = false;

    // Installed on the application, the filter sees the events of every object in the main thread,
    // so dialogs created deep inside the code under test need no hook of their own. The
    // QApplication must exist before this object does.
    Modals() { qApp->installEventFilter(this); }
    ~Modals() override { qApp->removeEventFilter(this); }

    // Show events are only watched: the result is false throughout, so the object still gets its
    // event. The answers are queued calls because a dialog run with exec is shown before its event
    // loop starts; closing it from inside the show would come too early. The queued call runs once
    // that loop turns.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show) {
            return false;
        }
        if (auto* box = qobject_cast<QMessageBox*>(object)) {
            // Recorded at once, so that a box counts even if its answer goes wrong. The width is
            // left at 0 here and filled in by the queued call, when the box has its final size.
            messages.append({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                             box->textFormat(),
                             box->button(QMessageBox::Ok) &&
                                 !box->button(QMessageBox::Ok)->icon().isNull()});
            // The box is the context object of the call: should it be destroyed first, Qt drops
            // the call and the pointer is not used.
            QMetaObject::invokeMethod(
                box,
                [this, box, index = messages.size() - 1] {
                    // The entry is found by its index, not by a reference: another box shown
                    // meanwhile would append to the list and could move its elements.
                    messages[index].width = box->width();
                    if (whileMessageShown) {
                        whileMessageShown(box->text());
                    }
                    // A box without an OK button is rejected instead, so that it closes as well.
                    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click()
                                                 : box->reject();
                },
                Qt::QueuedConnection);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(object)) {
            dialogs.append({dialog->objectName(), dialog->windowTitle(), dialog->nameFilters(),
                            dialog->directory().absolutePath()});
            // Taken when the dialog appears, not in the queued call, so that the answers go to the
            // dialogs in the order in which they were shown.
            const QString choice = nextChoice();
            QMetaObject::invokeMethod(
                dialog,
                [this, dialog, choice] {
                    if (choice.isEmpty()) {
                        dialog->reject();
                    } else if (typeChoices) {
                        // This is the name field of Qt's own file dialog. The platform's native
                        // dialog has no such child, so typing needs the Qt one.
                        auto* fileName = dialog->findChild<QLineEdit*>("fileNameEdit");
                        QVERIFY(fileName);
                        // Keys go to the active window, and from there to the completion list
                        // once that is up.
                        QApplication::setActiveWindow(dialog);
                        fileName->setFocus();
                        QTest::keyClicks(fileName, choice);
                        // The completion list fills in its own time, after the dialog has read the
                        // folder, hence the wait of up to five seconds. Whether it came is kept
                        // for the test to check.
                        popupWhileTyping =
                            QTest::qWaitFor([] { return !visiblePopups().isEmpty(); }, 5000);
                        // While a popup is up it holds the keyboard, so Enter goes to it as it
                        // would on a real screen; without one it goes to the field.
                        QWidget* popup = QApplication::activePopupWidget();
                        QTest::keyClick(popup ? popup : fileName, Qt::Key_Return);
                        // A name the dialog does not accept leaves it open. After two seconds it
                        // is cancelled, so that the test fails on its checks and does not hang.
                        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 2000)) {
                            dialog->reject();
                        }
                    } else {
                        dialog->selectFile(choice);
                        // accept is protected in QFileDialog but public in QDialog. The call is
                        // virtual, so going through the base class still runs the file dialog's
                        // version.
                        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own checks run
                    }
                },
                Qt::QueuedConnection);
        } else if (auto* form = qobject_cast<Form1*>(object)) {
            // Every show of the window counts, so zero at the end means that it never appeared.
            ++formShows;
            if (whenFormShown) {
                // Queued, so that the move comes after show has returned and the program's event
                // loop is running. A move that closes the window at once would otherwise act in
                // the middle of its being shown.
                QMetaObject::invokeMethod(
                    form, [this, form] { whenFormShown(*form); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

// One data row for each case of a shared table, named as the case; the test takes the case back
// by its place in the table.
template <class Case, std::size_t count> void rowsOf(const Case (&cases)[count]) {
    // The rows carry just the index: the third case of a table travels as 2. The case types then
    // need no registration with Qt's meta-type system.
    QTest::addColumn<int>("scenario");
    for (std::size_t i = 0; i < count; ++i) {
        QTest::newRow(cases[i].name) << int(i);
    }
}

// Works only in a test whose _data function called rowsOf with the same table, since the index is
// not checked against it. The result refers into the table and lives as long as the table does.
template <class Case, std::size_t count> const Case& fetched(const Case (&cases)[count]) {
    QFETCH(int, scenario);
    return cases[scenario];
}

// Counts the beeps in place of sounding them, so that a test can tell a refusal, which beeps once,
// from a silent success.
class TestForm1 : public Form1 {
public:
    using Form1::Form1;
    int beeps = 0;
    void beep() override { ++beeps; }
};

// Finds a child by object name and by class, at any depth. A name that is missing, or that belongs
// to another class, ends the whole run through qFatal; callers may therefore use the result
// without a null check.
template <typename T> T* control(QWidget& form, const char* name) {
    auto* widget = form.findChild<T*>(QLatin1String(name));
    if (!widget) {
        qFatal("no control %s", name);
    }
    return widget;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named after another with
// _data at its end supplies that one's rows, and init and cleanup run around each row, not just
// around each function.
class Form1Test : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Replaced for each test, which deletes the previous test's files. config_ above stays for the
    // whole run, because the environment variable set in initTestCase points at it.
    std::unique_ptr<QTemporaryDir> root_;
    QString package_;
    QString game_;
    // Present in every test, so that no message box is ever left waiting.
    std::unique_ptr<Modals> modals_;

    QString settingFile() const { return config_.filePath(QStringLiteral("KVX Car install.ini")); }
    QString carFolder() const { return game_ + "/assets/cars/Beetle"; }
    QString zip() const { return root_->filePath(QStringLiteral("Beetle.zip")); }

    // Waits until the window is really on the screen; sizes, fonts and grabbed images are settled
    // only then. A failed wait marks the test as failed but returns only from this helper.
    void showAndWait(QWidget& form) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

private slots:
    void initTestCase() {
        // The game folder setting lives in the config folder; keep the tests' one apart.
        QVERIFY(config_.isValid());
        // Set once, ahead of the first window, so that no test reads or writes the setting of the
        // user who runs the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    void init() {
        // The config folder outlives a test. A game folder saved by an earlier install would keep
        // the next test's Install from asking for one.
        QFile::remove(settingFile());
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        package_ = root_->filePath(QStringLiteral("package"));
        game_ = root_->filePath(QStringLiteral("game"));
        // The game is made here but the package is left to the test, as some need another car
        // name, a damaged package or none.
        makeGame(game_);
        modals_ = std::make_unique<Modals>();
    }

    // Removes the event filter, along with the answers not used and the callbacks, which may refer
    // to local variables of the test that has just ended.
    void cleanup() { modals_.reset(); }

    // A row's name is the object name of the control it describes; layout looks the control up by
    // it. The rectangles are in twips, 1440 to the inch, and are measured from the parent given in
    // the row.
    void layout_data() {
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::newRow("Picture1") << "Form1" << QRect(120, 120, 4455, 2415) << QString();
        QTest::newRow("Label2") << "Picture1" << QRect(120, 240, 4215, 375)
                                << "Car to be installed: Beetle";
        QTest::newRow("Label3") << "Picture1" << QRect(360, 1080, 3735, 255) << QString();
        QTest::newRow("Label1") << "Picture1" << QRect(120, 1680, 1695, 255)
                                << "Files to be installed";
        QTest::newRow("Filelist") << "Picture1" << QRect(120, 1920, 4215, 315) << "Beetle.h";
        QTest::newRow("Command1") << "Form1" << QRect(120, 2640, 1695, 495) << "Install";
        QTest::newRow("Command3") << "Form1" << QRect(1920, 2640, 855, 495) << "Info";
        QTest::newRow("Command2") << "Form1" << QRect(2880, 2640, 1695, 495) << "Cancel";
    }

    void layout() {
        QFETCH(QString, parentName);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        makePackage(package_, QStringLiteral("Beetle"));
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);

        auto* widget = form.findChild<QWidget*>(QLatin1String(QTest::currentDataTag()));
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        // At 96 dpi a pixel is 15 twips, so Command1 at (120, 2640) sized 1695 by 495 belongs at
        // (8, 176) sized 113 by 33. Position and size are each rounded on their own, which must
        // match the way the window does it.
        const auto x = [&](int t) { return qRound(t * form.logicalDpiX() / 1440.0); };
        const auto y = [&](int t) { return qRound(t * form.logicalDpiY() / 1440.0); };
        // Inside the panel, positions count from its inner area.
        const QPoint origin = parentName == "Picture1"
                                  ? control<QFrame>(form, "Picture1")->contentsRect().topLeft()
                                  : QPoint();
        QCOMPARE(widget->geometry(), QRect(origin + QPoint(x(twips.left()), y(twips.top())),
                                           QSize(x(twips.width()), y(twips.height()))));

        // Stays empty for the panel, which is none of the three classes below and whose row has an
        // empty text.
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            shown = button->text();
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            shown = list->currentText();
        }
        QCOMPARE(shown, text);
        // Nothing is cut off in the window's own font.
        QVERIFY2(widget->fontMetrics().horizontalAdvance(text) <= widget->width() - 4,
                 qPrintable(text));
        QVERIFY(widget->fontMetrics().height() <= widget->height());
    }

    void window() {
        makePackage(package_, QStringLiteral("Beetle"));
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);

        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), caption);
        // The client area alone, without the frame: 4680 by 3195 twips, which is 312 by 213 pixels
        // at 96 dpi.
        const QSize inner(qRound(4680 * form.logicalDpiX() / 1440.0),
                          qRound(3195 * form.logicalDpiY() / 1440.0));
        QCOMPARE(form.size(), inner);
        if (form.logicalDpiX() == 96 && form.logicalDpiY() == 96) {
            QCOMPARE(inner, QSize(312, 213));
        }
        // Equal minimum and maximum sizes are what makes the window one of fixed size.
        QCOMPARE(form.minimumSize(), inner);
        QCOMPARE(form.maximumSize(), inner);
        QVERIFY(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));

        // The file dialog exists only while it asks.
        QVERIFY(!form.findChild<QFileDialog*>());
    }

    void tabOrderAndFirstFocus() {
        makePackage(package_, QStringLiteral("Beetle"));
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        form.show();
        // Active, not merely exposed: the focus widget is null until the window is the active one.
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Picture1"));
        QStringList reached;
        // Five steps for five controls, so the last one has to come back to Picture1, where the
        // focus began. Command2 is reached before Command3 although Command3 lies to its left.
        for (int i = 0; i < 5; ++i) {
            // Sent to whatever has the focus at that moment, as a real key would be, so each step
            // starts from where the last one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(reached,
                 QStringList({"Command1", "Command2", "Command3", "Filelist", "Picture1"}));
    }

    // Three buttons by three keys, nine rows in all. Return and the keypad's Enter are different
    // keys in Qt, so each is tried.
    void enterAndEscDoNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        for (const char* button : {"Command1", "Command2", "Command3"}) {
            for (auto [keyName, key] :
                 {std::pair{"Return", Qt::Key_Return}, std::pair{"Enter", Qt::Key_Enter},
                  std::pair{"Esc", Qt::Key_Escape}}) {
                QTest::addRow("%s %s", button, keyName) << button << int(key);
            }
        }
    }

    void enterAndEscDoNothing() {
        QFETCH(QString, button);
        QFETCH(int, key);
        makePackage(package_, QStringLiteral("Beetle"));
        Modals& modals = *modals_;
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        auto* target = control<QPushButton>(form, qPrintable(button));
        target->setFocus();
        // Pressed on the focused button first and then on the window itself, as a default button
        // or a dialog's handling of Esc would act at the window's level.
        QTest::keyClick(target, Qt::Key(key));
        QTest::keyClick(&form, Qt::Key(key));
        QCoreApplication::processEvents();
        // Each button would leave its own trace had a key pressed it: Cancel a closed window, Info
        // a message, Install a file dialog. The three checks together cover all of them.
        QVERIFY(form.isVisible());
        QVERIFY(modals.messages.isEmpty());
        QVERIFY(modals.dialogs.isEmpty());
    }

    void startUpFillsLabelAndList_data() {
        QTest::addColumn<QString>("carName");
        QTest::newRow("plain") << "Beetle";
        // In a label "&D" would be taken for a shortcut and "<b>" for markup. Both must be shown
        // as they are.
        QTest::newRow("ampersand and markup") << "R&D <b>Bug";
        // Shown right whatever the locale (the test runs under LC_ALL=C too).
        QTest::newRow("accents") << QString::fromUtf8("\xc5\xa0koda \xc3\x89lan");
    }

    // The name in the closed list sits in the middle of its field: about as much room above its
    // letters as below them, give or take the font's descent (also run under QT_SCALE_FACTOR=2).
    void closedListTextCentred() {
        makePackage(package_, QStringLiteral("Beetle"));
        TestForm1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);
        auto* list = control<FileList>(form, "Filelist");
        QStyleOptionComboBox option;
        // The style works out the place of the text field from the widget's size, state and font,
        // which initFrom copies into the option.
        option.initFrom(list);
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        const QImage image = list->grab().toImage();
        // The grabbed image is in device pixels while the field is in logical ones. At a ratio of
        // 2, a field that starts at 3 starts at row 6 of the image.
        const qreal ratio = image.devicePixelRatio();
        const int top = qRound(field.top() * ratio);
        // QRect's bottom is its last row, not the one after it, hence the added 1. The scaled
        // value is then the first row below the field.
        const int bottom = qRound((field.bottom() + 1) * ratio);
        // Taken near the right end of the field, where a name as short as Beetle.h does not reach.
        const QRgb background = image.pixel(qRound((field.right() - 2) * ratio),
                                            qRound(field.center().y() * ratio));
        int first = -1;
        int last = -1;
        // A row of the text differs from the background in some places; a line of the frame
        // differs all along.
        const int left = qRound((field.left() + 2) * ratio);
        const int right = qRound((field.right() - 2) * ratio);
        for (int y = top; y < bottom; ++y) {
            int differing = 0;
            for (int x = left; x < right; ++x) {
                differing += image.pixel(x, y) != background ? 1 : 0;
            }
            // In a strip 200 pixels wide, a row with 1 to 179 differing pixels counts as text;
            // from 180 on it is taken for a line of the frame. An empty row counts for neither.
            if (differing > 0 && differing < (right - left) * 9 / 10) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        QVERIFY2(first >= 0, "no text in the closed list");
        // Letters without descenders: centred, the room below them is at most the descent more.
        const int above = first - top;
        // bottom is one past the field's last row, so text that reaches the last row has 0 below
        // it.
        const int below = bottom - 1 - last;
        const int descent = qRound(list->fontMetrics().descent() * ratio);
        QVERIFY2(std::abs(above - below) <= descent + qRound(2 * ratio),
                 qPrintable(QStringLiteral("above %1, below %2, descent %3")
                                .arg(above)
                                .arg(below)
                                .arg(descent)));
    }

    // The open list is as wide as its longest name, so that two long names that differ only at
    // their ends can be told apart; closed, a long name is cut in its middle and is whole in the
    // tip.
    void fileListShowsLongNames() {
        const QString car = QString::fromUtf8(
            "\xc5\xa0koda Octavia RS Combi \xc3\x89lan Wagon Edition 2004");
        makePackage(package_, car);
        TestForm1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);
        auto* list = control<FileList>(form, "Filelist");
        const QString longest = car + "_Info.txt";
        const int longestWidth = list->view()->fontMetrics().horizontalAdvance(longest);
        // The rest of the test means something only if the name is too long for the closed list,
        // so this is checked first.
        QVERIFY(longestWidth > list->width());

        list->showPopup();
        QVERIFY(QTest::qWaitFor([&] { return list->view()->isVisible(); }, 2000));
        // The viewport is what is left for the names once the view's frame and any scroll bar have
        // taken their share.
        QVERIFY2(list->view()->viewport()->width() >= longestWidth,
                 qPrintable(QString::number(list->view()->viewport()->width())));
        // However long the name, the open list may not grow beyond the screen.
        QVERIFY(list->view()->window()->width() <= form.screen()->availableGeometry().width());
        list->hidePopup();

        // The value itself stays whole; only what closedText gives for painting is shortened.
        QCOMPARE(list->currentText(), car + ".h");
        const QString closed = list->closedText();
        // U+2026 is the ellipsis. Together with the checks on the beginning and the end, it shows
        // that the cut was made in the middle.
        QVERIFY2(closed.contains(QChar(0x2026)), qPrintable(closed));
        QVERIFY2(closed.startsWith(car.left(3)) && closed.endsWith(".h"), qPrintable(closed));
        QVERIFY(list->fontMetrics().horizontalAdvance(closed) < list->width());
        QCOMPARE(list->toolTip(), car + ".h");
    }

    void startUpFillsLabelAndList() {
        QFETCH(QString, carName);
        makePackage(package_, carName);
        // An additional file with a name unlike the car's, to show that the list holds whatever
        // files the folder has.
        writeFile(package_ + "/notes.txt", "notes");
        TestForm1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());

        auto* label2 = control<QLabel>(form, "Label2");
        QCOMPARE(label2->text(), "Car to be installed: " + carName);
        QCOMPARE(label2->textFormat(), Qt::PlainText);
        QCOMPARE(control<QLabel>(form, "Label3")->text(), QString());
        auto* list = control<QComboBox>(form, "Filelist");
        QStringList items;
        for (int i = 0; i < list->count(); ++i) {
            items.append(list->itemText(i));
        }
        QCOMPARE(items, listingOf(package_));
        // The file selected at the start is the car's header, wherever the sorting puts it, and
        // not simply the first item.
        QCOMPARE(list->currentIndex(), items.indexOf(carName + ".h"));
        QCOMPARE(form.beeps, 0);
    }

    void infoShowsMessageAndChangesNothing() {
        makePackage(package_, QStringLiteral("Beetle"));
        Modals& modals = *modals_;
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);
        // Taken once the window is up, so that the comparison covers what the button does and
        // nothing from loading.
        const auto before = snapshot(root_->path());
        const QString car = control<QLabel>(form, "Label2")->text();
        const int selected = control<QComboBox>(form, "Filelist")->currentIndex();

        control<QPushButton>(form, "Command3")->click();

        QCOMPARE(modals.messages.size(), 1);
        const Modals::Message& info = modals.messages.first();
        QCOMPARE(info.text, QStringLiteral("Thank you for Downloading this vehicle.\r\n"
                                           "\r\n"
                                           "To use the installer, Press the install button,\r\n"
                                           "then find your KVX4400.exe application in your\r\n"
                                           "Wreckfield KVX Folder\r\n"
                                           "\r\n"
                                           "Once you have it, the car will install correctly\r\n"
                                           "\r\n"
                                           "You can not install a car twice\r\n"
                                           "If you have an update, Copy the contents of the "
                                           "car's\r\n"
                                           "directory to the matching directory in Wreckfield"));
        QCOMPARE(info.title, caption);
        QCOMPARE(info.icon, QMessageBox::NoIcon);
        QVERIFY(!info.buttonIcon);
        QCOMPARE(info.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(form.isVisible());
        QCOMPARE(snapshot(root_->path()), before);
        // The setting lives in the config folder, outside the tree of the snapshot, and so needs a
        // check of its own.
        QVERIFY(!QFile::exists(settingFile()));
        QCOMPARE(control<QLabel>(form, "Label2")->text(), car);
        QCOMPARE(control<QLabel>(form, "Label3")->text(), QString());
        QCOMPARE(control<QComboBox>(form, "Filelist")->currentIndex(), selected);
    }

    void installThroughWindow_data() {
        QTest::addColumn<QString>("executable");
        QTest::newRow("upper case") << "KVX4400.exe";
        QTest::newRow("lower case") << "kvx4400.exe";
    }

    void installThroughWindow() {
        QFETCH(QString, executable);
        // makeGame's file already has the upper-case name, so the rename runs for the lower-case
        // row alone.
        QVERIFY(executable == "KVX4400.exe" || QDir(game_).rename("KVX4400.exe", executable));
        makePackage(package_, QStringLiteral("Beetle"));
        Modals& modals = *modals_;
        modals.choices = {game_ + "/" + executable};
        TestForm1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);
        QString statusAtEnd;
        // Begins as true, so that the test also fails if no message box ever appears to set it.
        bool closedWhileInstalling = true;
        // Runs while the success box is up and Install has not yet returned. The status has to be
        // read here, and a close tried at this moment must be refused: close gives false and the
        // window stays visible.
        modals.whileMessageShown = [&](const QString&) {
            statusAtEnd = control<QLabel>(form, "Label3")->text();
            closedWhileInstalling = form.close() || !form.isVisible();
        };

        control<QPushButton>(form, "Command1")->click();

        QCOMPARE(modals.dialogs.size(), 1);
        QCOMPARE(modals.dialogs.first().name, QStringLiteral("CD1"));
        QCOMPARE(modals.dialogs.first().title, QStringLiteral("Please locate KVX4400.exe"));
        QCOMPARE(modals.dialogs.first().filters,
                 QStringList{"KVX4400.exe (KVX4400.exe kvx4400.exe)"});
        QCOMPARE(modals.messageTexts(), QStringList{"Installation Successful!"});
        QCOMPARE(modals.messages.first().title, caption);
        const QStringList files = listingOf(package_);
        // The number of files fills both places of %1, so the last status counts up to the total.
        // It names the last file in the list's order, which shows that the files are copied in
        // that order.
        QCOMPARE(statusAtEnd,
                 QStringLiteral("Copying %1 of %1: %2").arg(files.size()).arg(files.last()));
        // The window does go away after a successful install, but not before the player has
        // answered the message.
        QVERIFY2(!closedWhileInstalling, "the window closed before Install returned");
        QVERIFY(!form.isVisible());
        QCOMPARE(form.exitStatus(), kvx::Done);
        QCOMPARE(form.beeps, 0);

        QCOMPARE(QDir(carFolder()).entryList(QDir::Files, QDir::Name),
                 QDir(package_).entryList(QDir::Files, QDir::Name));
        for (const QString& file : files) {
            QCOMPARE(readFile(carFolder() + "/" + file), readFile(package_ + "/" + file));
        }
        QVERIFY(readFile(game_ + "/assets/cars/Car_Descriptor.txt").contains("a9c4"));
        QVERIFY(readFile(game_ + "/assets/strings/uk/Car_Strings_UK.txt").startsWith("b1"));
        // Only the start is compared, since the file has a slash and a line end after the folder.
        QVERIFY(readFile(settingFile()).startsWith(QFile::encodeName(game_)));
    }

    // A file's share copied shows once it has begun, so that a big texture does not look hung.
    void copyProgressShowsHowFarABigFileHasGot() {
        makePackage(package_, QStringLiteral("Beetle"));
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        // At 0 the share is left out; from the second call on it follows the name. The window is
        // asked directly, without an install and without being shown.
        form.showCopyProgress(3, 12, "body.dds", 0);
        QCOMPARE(control<QLabel>(form, "Label3")->text(), QStringLiteral("Copying 3 of 12: body.dds"));
        form.showCopyProgress(3, 12, "body.dds", 45);
        QCOMPARE(control<QLabel>(form, "Label3")->text(),
                 QStringLiteral("Copying 3 of 12: body.dds, 45%"));
    }

    void installStopsWithStatus_data() { rowsOf(stoppedInstalls); }

    void installStopsWithStatus() {
        const StoppedInstall& c = fetched(stoppedInstalls);
        const QString choice = QString::fromUtf8(c.choice);
        const bool carThere = c.carThere;
        const QString status = QString::fromUtf8(c.status);
        makePackage(package_, QStringLiteral("Beetle"));
        // A file whose name differs from both accepted spellings only in the case of its letters.
        // It exists, so the dialog can return it and the refusal has to come from the installer.
        writeFile(game_ + "/Kvx4400.exe", "MZ not the game");
        if (carThere) {
            QVERIFY(QDir().mkpath(carFolder()));
        }
        // Taken after the file above and the car folder are in place, so that they do not count as
        // changes.
        const auto gameBefore = snapshot(game_);
        Modals& modals = *modals_;
        // An empty choice stays empty and cancels the dialog. With the folder put in front it
        // would no longer be empty and would be entered as a path.
        modals.choices = {choice.isEmpty() ? QString() : game_ + "/" + choice};
        TestForm1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);

        control<QPushButton>(form, "Command1")->click();

        QCOMPARE(modals.dialogs.size(), 1);
        QCOMPARE(control<QLabel>(form, "Label3")->text(), status);
        // The whole status on hover, or the way on from it.
        QCOMPARE(control<QLabel>(form, "Label3")->toolTip(),
                 *c.hint ? QString::fromUtf8(c.hint) : status);
        // A stopped install tells the player by the status and a single beep, with no message box,
        // and leaves the window open for another try.
        QCOMPARE(form.beeps, 1);
        QVERIFY(modals.messages.isEmpty());
        QVERIFY(form.isVisible());
        QCOMPARE(snapshot(game_), gameBefore);
    }

    // The program from start to end: which window and messages appear, the exit status, and
    // what is left written.
    void program_data() { rowsOf(programRuns); }

    void program() {
        // The table says which package to lay out, what the player does once the window is up, and
        // what must come of it.
        const ProgramRun& c = fetched(programRuns);
        const QString action = QString::fromUtf8(c.action);
        switch (c.package) {
        case Package::Complete:
            makePackage(package_, QStringLiteral("Beetle"));
            break;
        case Package::ShortInfoFile:
            // Twelve lines in the info file instead of the usual nineteen.
            makePackage(package_, QStringLiteral("Beetle"), 12);
            break;
        case Package::NoHeader:
            makePackage(package_, QStringLiteral("Beetle"));
            // The header is there but with a capital H, which must not pass for Beetle.h.
            QVERIFY(QFile::rename(package_ + "/Beetle.h", package_ + "/Beetle.H"));
            break;
        case Package::Missing:
            break;
        case Package::Zip:
            makePackage(package_, QStringLiteral("Beetle"));
            // The zip is made from the folder and put beside it in root_, before the snapshot, so
            // it belongs to the state that must stay unchanged.
            kvx::test::writePackageZip(QFile::encodeName(package_).toStdString(),
                                       QFile::encodeName(zip()).toStdString());
            break;
        }
        const auto before = snapshot(root_->path());
        Modals& modals = *modals_;
        // Loaded for every row. In runs that open no file dialog it simply stays unused.
        modals.choices = {game_ + "/KVX4400.exe"};
        // The action is either "close" or the object name of a button. The cast gives both arms of
        // the conditional the type void, as close returns a bool and click nothing.
        modals.whenFormShown = [&](Form1& form) {
            action == "close" ? void(form.close())
                              : control<QPushButton>(form, qPrintable(action))->click();
        };

        // Returns when the program has ended, so the move above has to lead to the window closing,
        // or the run would not come back.
        const int exitStatus = runProgram(
            QFile::encodeName(c.package == Package::Zip ? zip() : package_).toStdString());

        QCOMPARE(exitStatus, c.exitStatus);
        QCOMPARE(modals.formShows > 0, c.windowShown);
        const QStringList texts = modals.messageTexts();
        QCOMPARE(texts.size(), c.message ? 1 : 0);
        if (c.message) {
            const QString expected = QString::fromUtf8(c.message);
            // Some rows give the message in full and others just a part that it must contain. The
            // text itself is printed when the check fails.
            QVERIFY2(c.wholeMessage ? texts[0] == expected : texts[0].contains(expected),
                     qPrintable(texts[0]));
        }
        if (!c.writes) {
            // The snapshot covers the package, the game and the zip; the setting file is outside
            // root_ and is looked for separately.
            QCOMPARE(snapshot(root_->path()), before);
            QVERIFY(!QFile::exists(settingFile()));
        } else {
            QVERIFY(QFile::exists(settingFile()));
        }
    }
    // A player types the path and presses Enter: nothing of the dialog stays on the screen, and
    // one click on Cancel ends the program.
    void typedAnswerLeavesNoPopup() {
        makePackage(package_, QStringLiteral("Beetle"));
        // The dialog accepts this file because it exists, but the installer refuses it. So the
        // window is still open afterwards and Cancel has something to end.
        writeFile(game_ + "/Kvx4400.exe", "MZ not the game");
        Modals& modals = *modals_;
        modals.typeChoices = true;
        modals.choices = {game_ + "/Kvx4400.exe"};
        QString status;
        QStringList popupsAfterwards;
        bool endedByOneClick = false;
        modals.whenFormShown = [&](Form1& form) {
            QTest::mouseClick(control<QPushButton>(form, "Command1"), Qt::LeftButton);
            status = control<QLabel>(form, "Label3")->text();
            // Lets the hiding and deleting still under way finish, so that only a popup that
            // really stays is counted.
            QCoreApplication::processEvents();
            popupsAfterwards = visiblePopups();
            QTest::mouseClick(control<QPushButton>(form, "Command2"), Qt::LeftButton);
            endedByOneClick = !form.isVisible();
            // If the click on Cancel had no effect, this still ends runProgram, so the test
            // reports a failure instead of hanging.
            form.close();
        };

        QCOMPARE(runProgram(QFile::encodeName(package_).toStdString()), 0);

        QCOMPARE(modals.dialogs.size(), 1);
        QCOMPARE(status, QStringLiteral("Kvx4400.exe is not KVX4400.exe"));
        QVERIFY2(modals.popupWhileTyping, "typing showed no completion list");
        QCOMPARE(popupsAfterwards, QStringList());
        QVERIFY(endedByOneClick);
        QVERIFY(!QFile::exists(settingFile()));
    }

    // The game has moved since the last install: Install asks again, the dialog opens as near
    // as it can to where the game was, and the car goes into the new place.
    void goneGameFolderAsksAgain() {
        makePackage(package_, QStringLiteral("Beetle"));
        // Neither this folder nor its parent "old" is ever created, so the nearest folder that
        // exists is the root, and that is where the dialog is expected to open.
        const QString gone = root_->filePath(QStringLiteral("old/Wreckfield KVX/"));
        writeFile(settingFile(), QFile::encodeName(gone) + "\r\n");
        Modals& modals = *modals_;
        modals.choices = {game_ + "/KVX4400.exe"};
        modals.whenFormShown = [&](Form1& form) {
            control<QPushButton>(form, "Command1")->click();
        };

        QCOMPARE(runProgram(QFile::encodeName(package_).toStdString()), 0);

        QCOMPARE(modals.dialogs.size(), 1);
        QCOMPARE(modals.dialogs.first().folder, root_->path());
        QCOMPARE(modals.messageTexts(), QStringList{"Installation Successful!"});
        QCOMPARE(readFile(carFolder() + "/Beetle_Info.txt"),
                 readFile(package_ + "/Beetle_Info.txt"));
        // The new folder replaces the old one in the same form: the path, a slash, then CR LF.
        QCOMPARE(readFile(settingFile()), QFile::encodeName(game_) + "/\r\n");
    }

    // A text longer than its label keeps its fixed words; the path or name gives way in its
    // middle, and the tip holds the whole text.
    void longTextsKeepTheirFixedWords_data() {
        // head and tail are what the shown text must begin and end with; fixedHead and fixedTail
        // are the parts handed to the window as not to be cut. They can differ: a rejected file
        // has no fixed head, yet the start of its name must still show.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        // The message's parts as the core gives them: fixed words at its head and its tail.
        QTest::addColumn<QString>("fixedHead");
        QTest::addColumn<QString>("fixedTail");
        const QString folder = "/home/modder/.local/share/Steam/steamapps/common/Wreckfield/";
        const QString file = "python_texture_with_a_rather_long_name_for_the_left_door.dds";
        QTest::newRow("missing folder") << "Label3"
                                        << "Missing folder: " + folder << "Missing folder: "
                                        << "Wreckfield/" << "Missing folder: " << "";
        QTest::newRow("game folder") << "Label3"
                                     << "Path=" + folder << "Path="
                                     << "Wreckfield/" << "Path=" << "";
        QTest::newRow("progress") << "Label3"
                                  << "Copying 12 of 303: " + file << "Copying 12 of 303: "
                                  << "door.dds" << "Copying 12 of 303: " << "";
        QTest::newRow("progress of a big file") << "Label3"
                                                << "Copying 12 of 303: " + file + ", 45%"
                                                << "Copying 12 of 303: "
                                                << "door.dds, 45%" << "Copying 12 of 303: "
                                                << ", 45%";
        QTest::newRow("rejected file") << "Label3" << file + " is not KVX4400.exe"
                                       << "python_"
                                       << " is not KVX4400.exe" << "" << " is not KVX4400.exe";
        QTest::newRow("car there") << "Label3"
                                   << "Wreckfield Scrapyard Special Edition Taller R1 "
                                      "Already Exists!!!!"
                                   << "Wreckfield"
                                   << " Already Exists!!!!" << "" << " Already Exists!!!!";
        QTest::newRow("car name") << "Label2"
                                  << "Car to be installed: Wreckfield Scrapyard "
                                     "Special Edition Taller R1 with Roof Rack"
                                  << "Car to be installed: "
                                  << "Roof Rack" << "Car to be installed: " << "";
    }

    void longTextsKeepTheirFixedWords() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(QString, fixedHead);
        QFETCH(QString, fixedTail);
        // The middle part is what remains between the fixed ones. For "Path=" and an empty tail it
        // starts at character 5 and runs to the end.
        const kvx::Message message{
            fixedHead.toStdString(),
            text.mid(fixedHead.size(), text.size() - fixedHead.size() - fixedTail.size())
                .toStdString(),
            fixedTail.toStdString()};
        makePackage(package_, QStringLiteral("Beetle"));
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);
        auto* shown = control<QLabel>(form, qPrintable(label));

        // Each text goes in by the call that shows it in the program: the car's name, the progress
        // of a copy, or a status.
        if (label == "Label2") {
            form.setCarLabel(message);
        } else if (text.startsWith("Copying")) {
            // A share copied stays at the end, after the elided name.
            const qsizetype percentAt = text.lastIndexOf(QStringLiteral(", "));
            // For "…door.dds, 45%" the name ends at the last comma, and "45%" without its last
            // character gives 45. Without a share the length is -1, which takes the rest of the
            // text, and the percentage is 0.
            const bool withPercent = text.endsWith(QLatin1Char('%'));
            const QString name = text.mid(head.size(), withPercent ? percentAt - head.size() : -1);
            form.showCopyProgress(12, 303, name.toStdString(),
                                  withPercent ? text.mid(percentAt + 2).chopped(1).toUInt() : 0);
        } else {
            form.setStatus(message);
        }

        // What the label really holds, already shortened. The checks below are on this text, not
        // on the one passed in.
        const QString visible = shown->text();
        QVERIFY2(visible.startsWith(head), qPrintable(visible));
        QVERIFY2(visible.endsWith(tail), qPrintable(visible));
        QVERIFY2(visible.contains(QChar(0x2026)), qPrintable(visible));
        QVERIFY2(shown->fontMetrics().horizontalAdvance(visible) <= shown->contentsRect().width(),
                 qPrintable(visible));
        QCOMPARE(shown->toolTip(), text);
    }

    // No box is narrower than its caption, even for a one-word message.
    void messageBoxesAreAsWideAsTheirCaption() {
        makePackage(package_, QStringLiteral("Beetle"));
        QVERIFY(QFile::rename(package_ + "/Beetle.h", package_ + "/Beetle.H"));
        Modals& modals = *modals_;
        Form1 form(QFile::encodeName(package_).toStdString());
        // With no Beetle.h to find, load fails and shows its message box by itself; the main
        // window is not needed for this test.
        QVERIFY(!form.load());

        QCOMPARE(modals.messageTexts(), QStringList{"invalid archive"});
        // The title bar is drawn by the window manager, whose font the test does not know. The
        // application's font in bold stands for it.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        // The caption, and room beside it for the frame's icon and buttons.
        QVERIFY2(modals.messages.first().width >=
                     title.horizontalAdvance(caption) + 4 * title.height(),
                 qPrintable(QString::number(modals.messages.first().width)));
    }

    // Shift+F10 opens the window's menu, where Installed cars is, as a right click and the Menu
    // key do (that one through the window system: real_window_test presses it).
    void shiftF10OpensTheMenu() {
        makePackage(package_, QStringLiteral("Beetle"));
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);
        QStringList entries;
        // The menu may run its own event loop inside the key press, so the check for it has to be
        // under way beforehand. Every 10 ms the timer looks for an open menu, notes its entries
        // and closes it.
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* action : menu->actions())
                    entries.append(action->text());
                menu->close();
            }
        });
        watch.start(10);
        // Sent to the native window's handle and not to a widget, so that it takes the way of a
        // key from the window system, through which Qt turns Shift+F10 into a request for the
        // context menu.
        QTest::keyClick(form.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_COMPARE(entries, QStringList{QString::fromUtf8("Installed cars\u2026")});
    }

    // Installed cars opens over the main window, kept above it, which takes no input
    // meanwhile; the game chosen there with Change… is the one the next Installed cars and the
    // next Install work on.
    void installedCarsSetsTheGameForTheRun() {
        makePackage(package_, QStringLiteral("Beetle"));
        const QString other = root_->filePath(QStringLiteral("other game"));
        makeGame(other);
        // The first game is the saved one, so the window starts out on it and the change to the
        // other is a real one.
        writeFile(settingFile(), QFile::encodeName(game_ + "/") + "\r\n");
        // The first game must come out of this test untouched, which shows that the install at the
        // end went to the other one alone.
        const auto before = snapshot(game_);
        Form1 form(QFile::encodeName(package_).toStdString());
        QVERIFY(form.load());
        showAndWait(form);
        auto* entry = form.findChild<QAction*>(QStringLiteral("InstalledCarsEntry"));
        // On a real screen, once the window manager has framed and placed the window.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QTRY_VERIFY(form.frameGeometry() != form.geometry());

        entry->trigger();
        auto* window = form.findChild<InstalledCars*>();
        // trigger returns while the new window is still open, and the window is a child of the
        // form, which is how the test gets hold of it.
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowHandle()->transientParent(), form.windowHandle());
        QCOMPARE(window->windowModality(), Qt::WindowModal);
        // Centred, give or take the frame the window manager draws (a title bar is some 20
        // pixels): a window at the screen's corner is hundreds off.
        QTRY_VERIFY((window->geometry().center() - form.geometry().center()).manhattanLength() <=
                    16);
        modals_->choices = {other + "/KVX4400.exe"};
        control<QPushButton>(*window, "ChangeGame")->click();
        QCOMPARE(window->gameFolder(), kvx::pathFromUtf8((other + "/").toStdString()));
        window->close();
        // The closed window is deleted a little later, not within close, so its absence is waited
        // for. Otherwise the search after the next trigger could find the old one.
        QTRY_VERIFY(!form.findChild<InstalledCars*>());

        entry->trigger();
        window = form.findChild<InstalledCars*>();
        QVERIFY(window);
        // A new window, yet it opens on the game chosen in the last one: the choice was handed
        // back to the form.
        QCOMPARE(window->gameFolder(), kvx::pathFromUtf8((other + "/").toStdString()));
        window->close();
        QTRY_VERIFY(!form.findChild<InstalledCars*>());

        // The one answer was used up by the change of game. Had Install asked again, its dialog
        // would have been cancelled and the success message would be missing.
        QTest::mouseClick(control<QPushButton>(form, "Command1"), Qt::LeftButton);
        QCOMPARE(modals_->messageTexts(), QStringList{"Installation Successful!"});
        QCOMPARE(modals_->dialogs.size(), 1); // Change… asked; Install did not
        QVERIFY(QFileInfo(other + "/assets/cars/Beetle/Beetle.h").isFile());
        QCOMPARE(snapshot(game_), before);
    }

    // A whole repair from the car's package: Form1 opened from it, Installed cars from its
    // context menu, Repair; the two files the car folder lost come back byte for byte.
    void installedCarsRepairsFromTheFormsPackage() {
        const std::filesystem::path game = kvx::pathFromUtf8(game_.toStdString());
        const std::filesystem::path package = kvx::pathFromUtf8(package_.toStdString());
        // lostFilesGame lays out the game for itself, so the one from init is cleared away first.
        // It also fills the package folder, which is why makePackage is not called here.
        QDir(game_).removeRecursively();
        // What comes back is the state the repair must restore, to be compared with the game at
        // the end.
        const kvx::test::Snapshot installed = lostFilesGame(game, package);
        writeFile(settingFile(), QFile::encodeName(game_ + "/") + "\r\n");

        Form1 form(package);
        QVERIFY(form.load());
        showAndWait(form);
        auto* entry = form.findChild<QAction*>(QStringLiteral("InstalledCarsEntry"));
        QVERIFY(entry);
        entry->trigger();
        auto* window = form.findChild<InstalledCars*>();
        QVERIFY(window);
        auto* list = control<QTreeWidget>(*window, "CarList");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("files missing"));
        QCOMPARE(control<QLabel>(*window, "Status")->text(),
                 QStringLiteral("Beetle lacks files: Repair puts them back from this package."));
        auto* repair = control<QPushButton>(*window, "Repair");
        // With files missing, Repair is the button that Enter would press.
        QVERIFY(repair->isDefault());
        QTest::mouseClick(repair, Qt::LeftButton);

        QCOMPARE(modals_->messageTexts(),
                 QStringList{"Files put back into Beetle from its package: Beetle.xml, body.dds."});
        // The whole game is compared, not just the two files, so a repair that changed anything
        // else would show as well.
        QCOMPARE(kvx::test::snapshot(game), installed);
        // The item is asked for again and not kept from before, since a refreshed list may have
        // replaced its items.
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("in the game"));
        QCOMPARE(control<QLabel>(*window, "Status")->text(), QString());
        window->close();
    }
};

// Makes the QApplication, on which Modals and the windows depend, and runs the slots. The moc file
// is included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
