/*
 * Drives the Qt window InstalledCars against a throwaway game folder and checks its rows, buttons,
 * messages and the files it leaves behind. TestWindow stands in for the player: it answers from
 * fields the test sets and keeps what was said, so no dialog blocks the run. Tests pass in either
 * the core's actions or small lambdas that record what the window handed over. The environment is
 * set once, before the first window; the game is built anew before each test and data row, while
 * the configuration folder lasts for the whole run.
 */
#include "cars/car_receipt.h"
#include "form1.h"
#include "installed_cars.h"
#include "installed_cars_layout.h"
#include "test_support.h"
#include "window_scenarios.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <ctime>

namespace {

namespace table = kvx::layout::installed_cars;
using kvx::test::window::entriesOf;
using kvx::test::window::stringsFiles;

// Parent folders are made first, so callers can name a nested path such as "Beetle/Beetle.h"
// directly. WriteOnly empties a file that is already there. A failed check marks the test as
// failed but returns from this function only, so the caller still goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Goes through the file system's own byte encoding, so names that are not ASCII reach
// std::filesystem as the same bytes Qt uses on disk.
std::filesystem::path pathOf(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The game as the shared snapshot sees it (the game's lock file left out).
std::map<std::string, std::string> snapshot(const QString& root) {
    return kvx::test::snapshot(pathOf(root));
}

// The three cars cover three states: Beetle is in the game, Golf is missing after a game update,
// and Mustang has no receipt. Tests rely on Golf to make Repair the default button.
void makeGame(const QString& folder) {
    kvx::test::window::makeThreeCarGame(pathOf(folder));
}

QByteArray bytesOf(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// The window with the player's answers given by the test, and its messages kept.
class TestWindow : public InstalledCars {
public:
    using InstalledCars::InstalledCars;
    QStringList messages;
    QStringList questions;
    // Holds for every question until the test changes it, so a test can refuse first and agree
    // later on the same window.
    bool answer = true;
    // What the file dialog would have returned; set it before pressing ChangeGame.
    QString executable;
    // Runs while a question is asked.
    std::function<void()> whileAsked;

    void showMessage(const std::string& text) override {
        messages.append(QString::fromStdString(text));
    }

protected:
    // The question is recorded before whileAsked runs, and the answer is read after it, so the
    // hook may look at the question or even change the answer.
    bool confirm(const QString& question) override {
        questions.append(question);
        if (whileAsked)
            whileAsked();
        return answer;
    }
    QString askForGameExecutable() override { return executable; }
};

// Looks through all descendants of the window by object name and type. A missing control ends the
// whole test program through qFatal, because callers use the result without a null check. The
// view's length is passed on, since a string_view need not end in a null character.
template <typename T> T* control(QWidget& window, std::string_view name) {
    auto* widget = window.findChild<T*>(QString::fromUtf8(name.data(), qsizetype(name.size())));
    if (!widget)
        qFatal("no control %s", std::string(name).c_str());
    return widget;
}

// One string for each row, in the order of the list, with the three columns joined by bars. A car
// without a date ends in a bare bar, as in "Mustang|not installed by this installer|".
QStringList rowsOf(QWidget& window) {
    QStringList rows;
    auto* list = control<QTreeWidget>(window, "CarList");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.append(item->text(0) + "|" + item->text(1) + "|" + item->text(2));
    }
    return rows;
}

// Makes the car's row the current one by an exact match on the first column. If the car is not
// listed, the check fails and returns from here, leaving the selection as it was.
void select(QWidget& window, const QString& car) {
    auto* list = control<QTreeWidget>(window, "CarList");
    const QList<QTreeWidgetItem*> found = list->findItems(car, Qt::MatchExactly, 0);
    QVERIFY(!found.isEmpty());
    list->setCurrentItem(found.front());
}

} // namespace

class InstalledCarsTest : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Held by pointer so that init can put a new folder in its place; destroying the old
    // QTemporaryDir deletes the files of the test before.
    std::unique_ptr<QTemporaryDir> root_;
    QString game_;

private slots:
    // Runs once before the first test. Both variables must be set before a window is built, as the
    // remembered game is read and written below the configuration folder and dates are shown in
    // local time.
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        // The player's time zone: an hour east of UTC, all year.
        qputenv("TZ", "CET-1");
        // The C library keeps the time zone it has read; without this call a change of TZ might go
        // unnoticed. In TZ the sign counts west of UTC, so -1 means one hour east and 12:00 UTC is
        // shown as 13:00.
        tzset();
    }

    // Qt Test calls this before each test function and again before each row of a test with data,
    // so changes a test makes to the game do not reach the next one.
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        game_ = root_->filePath("game");
        makeGame(game_);
    }

    // Takes its expected places from the same table the window is built from, so a changed table
    // needs no change here. The second half shows the window, because focus and Tab need a window
    // on screen.
    void isBuiltFromTheLayoutTable() {
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        QCOMPARE(window.objectName(), QStringLiteral("InstalledCars"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Installed cars"));
        QCOMPARE(window.font().pointSize(), 8);
        // Equal limits mean that the player cannot resize the window.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        // The expected pixels are worked out for the resolution the window itself reports, so the
        // test is not tied to one screen.
        const int dpiX = window.logicalDpiX();
        const int dpiY = window.logicalDpiY();
        for (const table::Control& c : table::controls) {
            const kvx::layout::Pixels p = kvx::layout::toPixels(c.rect, dpiX, dpiY);
            // The window's own entry gives a size alone: where it stands on the screen is not
            // checked, and there is no child of that name to look up.
            if (c.kind == table::Kind::Window) {
                QCOMPARE(window.size(), QSize(p.width, p.height));
                continue;
            }
            // Asked for as a plain QWidget, since the table mixes kinds; the casts below then pick
            // out the buttons and labels for their own checks.
            QWidget* widget = control<QWidget>(window, c.name);
            QCOMPARE(widget->geometry(), QRect(p.left, p.top, p.width, p.height));
            if (auto* button = qobject_cast<QPushButton*>(widget))
                QCOMPARE(button->text(), QString::fromUtf8(c.text));
            // A fixed text fits its label whole.
            if (auto* label = qobject_cast<QLabel*>(widget); label && !c.text.empty())
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                             label->contentsRect().width(),
                         c.name.data());
        }
        QCOMPARE(control<QLabel>(window, "GameLabel")->text(), QStringLiteral("Game folder:"));
        QCOMPARE(control<QLabel>(window, "GameFolder")->text(), game_);
        QCOMPARE(control<QPushButton>(window, "ChangeGame")->text(),
                 QString::fromUtf8("Change\u2026"));
        auto* list = control<QTreeWidget>(window, "CarList");
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Car"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("State"));
        QCOMPARE(list->headerItem()->text(2), QStringLiteral("Installed or updated"));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // On a real screen the window manager hands the focus over a moment after the window shows.
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // Tab goes through the table's order and comes round again; a button that is not there
        // or not enabled is passed over.
        QStringList reachable;
        // Built from the state at this moment. Update, for one, is disabled because the window was
        // opened without a package, so it is left out here and Tab must skip it.
        for (const std::string_view name : table::tabOrder) {
            QWidget* widget = control<QWidget>(window, name);
            if (widget->isVisible() && widget->isEnabled())
                reachable.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
        }
        // Golf's missing entries should have enabled Repair. This also keeps the loop below from
        // passing with nothing to go through.
        QVERIFY(reachable.contains("Repair"));
        // The focus starts on the list, the first reachable control, so the first Tab must land on
        // index 1. The remainder brings the last step back to the start: with four controls the
        // expected indexes are 1, 2, 3 and 0.
        for (qsizetype i = 1; i <= reachable.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), reachable[i % reachable.size()]);
        }
    }

    void listsEachCarWithItsStateAndRepairIsTheDefault() {
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        const QStringList rows = rowsOf(window);
        // Must hold before the rows are indexed; on failure QCOMPARE leaves the test here.
        QCOMPARE(rows.size(), 3);
        // Compared by its start only, which leaves Beetle's date out of the check.
        QVERIFY2(rows[0].startsWith("Beetle|in the game|"), qPrintable(rows[0]));
        // The receipt's UTC in the player's time zone, an hour east.
        QCOMPARE(rows[1], QStringLiteral("Golf|missing after a game update|1 Mar 2026, 13:00"));
        QCOMPARE(rows[2], QStringLiteral("Mustang|not installed by this installer|"));
        QCOMPARE(control<QLabel>(window, "Status")->text(),
                 QStringLiteral(
                     "Golf is missing from the game, probably after a game update: press Repair."));

        // Only repair is filled in and it does nothing, which shows that the default button
        // follows from the state of the cars and not from work done.
        kvx::CarActions actions;
        actions.repair = [](const std::filesystem::path&, const std::filesystem::path&,
                            kvx::ChangeUi&) { return std::string(); };
        TestWindow withRepair(pathOf(game_), std::nullopt, actions);
        QVERIFY(control<QPushButton>(withRepair, "Repair")->isDefault());
        QVERIFY(!control<QPushButton>(withRepair, "Close")->isDefault());
    }

    // The fake repair looks at the window from inside its own run and writes down what it sees.
    // Comparing the whole list at the end checks the order of these observations and, through its
    // length, that the action ran once.
    void repairRunsOnceRefusingToCloseAndTellsWhatIsLeft() {
        QStringList seen;
        // The lambda has to exist before the window it looks at, so it reaches the window through
        // this pointer, which is set right after construction and before the click.
        TestWindow* shown = nullptr;
        kvx::CarActions actions;
        actions.repair = [&](const std::filesystem::path& game, const std::filesystem::path&,
                             kvx::ChangeUi& ui) {
            seen.append(QFile::decodeName(QByteArray::fromStdString(game.string())));
            // The player tries to close the window while the work runs.
            shown->close();
            seen.append(shown->isVisible() ? "still open" : "closed");
            seen.append(control<QPushButton>(*shown, "Close")->isEnabled() ? "Close enabled"
                                                                           : "Close disabled");
            // The bar is read straight after the call, with no event loop in between, so the value
            // must have been set by the time showCopyProgress returns.
            ui.showCopyProgress(1, 2, "body.dds", 50);
            seen.append(QString::number(control<QProgressBar>(*shown, "Progress")->value()));
            // Text returned by an action is what the window shows as its message; an empty string
            // shows none, as the tests with recording lambdas rely on.
            return std::string("Beetle was left alone: its entry in Car_Descriptor.txt ...");
        };
        TestWindow window(pathOf(game_), std::nullopt, actions);
        shown = &window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(control<QPushButton>(window, "Repair"), Qt::LeftButton);
        QCOMPARE(seen, (QStringList{game_, "still open", "Close disabled", "50"}));
        QCOMPARE(window.messages,
                 QStringList{"Beetle was left alone: its entry in Car_Descriptor.txt ..."});
        // The refusal to close lasts no longer than the action: once it has returned, the button
        // works again and the same window closes.
        QVERIFY(control<QPushButton>(window, "Close")->isEnabled());
        QTest::mouseClick(control<QPushButton>(window, "Close"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }

    // The whole of a repair through the window, on the core: Golf's entries go back below
    // Beetle's, since Golf's receipt says March and Beetle's (version 1) file is newer; Mustang,
    // without a receipt, is named.
    void repairThroughTheWindowPutsTheEntriesBack() {
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(control<QPushButton>(window, "Repair"), Qt::LeftButton);
        // Checked before the first message is read below.
        QCOMPARE(window.messages.size(), 1);
        QVERIFY2(window.messages[0].startsWith("Entries put back: Golf.\n"),
                 qPrintable(window.messages[0]));
        QVERIFY2(window.messages[0].contains("Mustang"), qPrintable(window.messages[0]));

        const kvx::CarEntries beetle = entriesOf("Beetle");
        const kvx::CarEntries golf = entriesOf("Golf");
        // The entries belong between the third and fourth line of the file, Beetle's before
        // Golf's, and the lines around them stay byte for byte, CRLF included.
        QCOMPARE(readFile(game_ + "/assets/cars/Car_Descriptor.txt"),
                 bytesOf("desc1\r\ndesc2\r\ndesc3\r\n" + beetle.descriptorEntry +
                         golf.descriptorEntry + "desc4\r\ndesc5\r\n"));
        // In the strings files the entries come first, each followed by an empty line, and the
        // text the bare game had follows unchanged. The same bytes are expected in every language
        // file of the list.
        const QByteArray strings = bytesOf(beetle.stringsEntry + "\r\n\r\n" + golf.stringsEntry +
                                           "\r\n\r\n" + kvx::test::window::bareStrings);
        for (const char* file : stringsFiles)
            QCOMPARE(readFile(game_ + "/assets/strings/" + file), strings);
        const QStringList rows = rowsOf(window);
        QCOMPARE(rows.size(), 3);
        // The state changes but the date does not: a repair leaves the March date of Golf's
        // receipt in place.
        QCOMPARE(rows[1], QStringLiteral("Golf|in the game|1 Mar 2026, 13:00"));
        // Nothing is missing now: Close is the default again.
        QVERIFY(!control<QPushButton>(window, "Repair")->isDefault());
    }

    // Update names the package's car, and is there but disabled, saying why on hover, where it
    // cannot update it.
    void updateNamesItsCarOrSaysWhyNot_data() {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");
        QTest::newRow("an installed car") << "Beetle" << "Update Beetle from this package" << "";
        QTest::newRow("a car without a receipt")
            << "Mustang" << "Update Mustang from this package"
            << "Mustang in this game was not installed by this installer";
        QTest::newRow("a car not in the game")
            << "Jeep" << "Update Jeep from this package" << "Jeep is not in this game";
        QTest::newRow("no package")
            << "" << "Update from this package" << "not opened from a car's package";
    }
    void updateNamesItsCarOrSaysWhyNot() {
        QFETCH(QString, opened);
        QFETCH(QString, text);
        QFETCH(QString, why);
        std::optional<std::filesystem::path> package;
        if (!opened.isEmpty()) {
            // A header named after its folder is enough for the window to tell which car the
            // package holds. For "Jeep" this makes Jeep/Jeep.h, a car that the game does not have.
            writeFile(root_->filePath(opened + "/" + opened + ".h"), "// car\r\n");
            package = pathOf(root_->filePath(opened));
        }
        std::vector<std::filesystem::path> updated;
        kvx::CarActions actions;
        actions.update = [&](const std::filesystem::path&, const std::filesystem::path& from,
                             kvx::ChangeUi&) {
            updated.push_back(from);
            return std::string();
        };
        TestWindow window(pathOf(game_), package, actions);
        auto* update = control<QPushButton>(window, "Update");
        // The window is not shown in this test, so isVisible would be false whatever the button's
        // state; isHidden tells whether the button itself was hidden.
        QVERIFY(!update->isHidden());
        QCOMPARE(update->text(), text);
        QCOMPARE(update->isEnabled(), why.isEmpty());
        QVERIFY2(why.isEmpty() ? update->toolTip().isEmpty() : update->toolTip().contains(why),
                 qPrintable(update->toolTip()));
        // click does nothing on a disabled button, so the count below is 1 for the enabled case
        // and 0 for the three others.
        update->click();
        QCOMPARE(updated.size(), why.isEmpty() ? 1u : 0u);
    }

    // No text is cut without the whole of it on hover: the game folder keeps its own name, cut
    // in its middle; the status line is cut at its end; a long car name in its middle, and the
    // columns fit the list's width, without a scroll bar across, whatever the number of cars.
    void noTextIsCutWithoutTheWholeOnHover() {
        // Six times 22 characters give a folder name of 132, far too wide for the label but still
        // short enough for a file system that allows 255 bytes in a name.
        const QString deep =
            root_->filePath(QString("very long folder name ").repeated(6) + "/Wreckfield KVX");
        kvx::test::window::makeBareGame(pathOf(deep));
        const QString longName = "Skoda Octavia RS Combi Elan Wagon Edition 2004 Phase Two";
        // Splitting on an empty separator yields an empty string at both ends, which the check
        // skips. One long name and the fourteen letters A to N make the fifteen cars counted
        // below.
        for (const QString& car : QStringList{longName} + QString("ABCDEFGHIJKLMN").split(""))
            if (!car.isEmpty())
                QVERIFY(QDir().mkpath(deep + "/assets/cars/" + car));
        TestWindow window(pathOf(deep), std::nullopt, kvx::coreCarActions());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* folder = control<QLabel>(window, "GameFolder");
        // The end of the path survives and an ellipsis stands somewhere before it, which together
        // show that the cut is not at the end.
        QVERIFY2(folder->text().endsWith("Wreckfield KVX"), qPrintable(folder->text()));
        QVERIFY(folder->text().contains(QChar(0x2026)));
        QVERIFY(folder->fontMetrics().horizontalAdvance(folder->text()) <=
                folder->contentsRect().width());
        QCOMPARE(folder->toolTip(), deep);

        auto* status = control<QLabel>(window, "Status");
        const QString said = QString("A status far longer than its line can hold. ").repeated(4);
        window.setStatus(kvx::plain(said.toStdString()));
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <=
                status->contentsRect().width());
        QCOMPARE(status->toolTip(), said);
        // A text that fits must also clear the tooltip, or the long status before it would still
        // appear on hover.
        window.setStatus(kvx::plain("Short."));
        QCOMPARE(status->text(), QStringLiteral("Short."));
        QCOMPARE(status->toolTip(), QString());

        auto* list = control<QTreeWidget>(window, "CarList");
        QCOMPARE(list->topLevelItemCount(), 15);
        // The bar has to be there for the width check to mean anything: it takes room from the
        // viewport, and the columns must fit into what is left.
        QVERIFY(list->verticalScrollBar()->isVisible());
        int across = 0;
        for (int i = 0; i < list->columnCount(); ++i)
            across += list->header()->sectionSize(i);
        QVERIFY2(across <= list->viewport()->width(), qPrintable(QString::number(across)));
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        // The row keeps its whole name as text and the cut happens in painting, so an exact search
        // for the long name still finds it.
        const QList<QTreeWidgetItem*> found = list->findItems(longName, Qt::MatchExactly, 0);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.front()->toolTip(0), longName);
    }

    // Repair takes its lost files from the package the window came from, and only from a
    // package whose car is installed with a receipt: the window manage opens comes from the
    // program's own folder, which holds no car.
    void repairIsGivenThePackageOfAnInstalledCar_data() {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("given");
        QTest::newRow("no package") << QString() << false;
        QTest::newRow("a folder without a car") << "program" << false;
        QTest::newRow("a car without a receipt") << "mustang-package" << false;
        QTest::newRow("an installed car") << "beetle-package" << true;
    }
    void repairIsGivenThePackageOfAnInstalledCar() {
        QFETCH(QString, opened);
        QFETCH(bool, given);
        // The three folders are written for each row, and "opened" picks one of them or none.
        writeFile(root_->filePath("beetle-package/Beetle.h"), "// car\r\n");
        writeFile(root_->filePath("mustang-package/Mustang.h"), "// car\r\n");
        writeFile(root_->filePath("program/kvx-car-installer"), "ELF");
        std::vector<std::filesystem::path> packages;
        kvx::CarActions actions;
        actions.repair = [&](const std::filesystem::path&, const std::filesystem::path& package,
                             kvx::ChangeUi&) {
            packages.push_back(package);
            return std::string();
        };
        const std::optional<std::filesystem::path> from =
            opened.isEmpty() ? std::nullopt : std::optional(pathOf(root_->filePath(opened)));
        TestWindow window(pathOf(game_), from, actions);
        control<QPushButton>(window, "Repair")->click();
        // One call is expected in each row. A package that does not qualify reaches the action as
        // an empty path, so the action must take an empty path to mean that there is no source for
        // lost files.
        QCOMPARE(packages,
                 std::vector<std::filesystem::path>{given ? *from : std::filesystem::path()});
        QCOMPARE(window.messages, QStringList());
    }

    // Goes through one removal twice, first refused and then agreed to, comparing snapshots of the
    // whole game. The end state must equal a game that never had the car.
    void removeAsksFirstAndThenTakesTheCarOut() {
        // Without Beetle, as the game was before its install.
        QTemporaryDir before;
        const QString bare = before.filePath("game");
        QDir(game_).removeRecursively();
        kvx::test::window::makeBareGame(pathOf(bare));
        makeGame(game_);
        // Golf's entries are already missing from the game's files, and Mustang is dropped by its
        // folder too. With both gone, Beetle is the one difference from the bare game.
        QDir(game_ + "/assets/cars/Golf").removeRecursively();
        QDir(game_ + "/assets/cars/Mustang").removeRecursively();
        const auto installed = snapshot(game_);

        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        select(window, "Beetle");
        window.answer = false;
        control<QPushButton>(window, "Remove")->click();
        QCOMPARE(window.questions.size(), 1);
        QVERIFY(window.questions[0].startsWith("Remove Beetle from the game?"));
        // It names the player's files, which the removal keeps aside.
        QVERIFY2(window.questions[0].endsWith("Your own files in its folder are kept, in a folder "
                                              "beside the cars:\n    body.dds"),
                 qPrintable(window.questions[0]));
        // A refused question must leave the game as it was, to the byte.
        QCOMPARE(snapshot(game_), installed);

        window.answer = true;
        control<QPushButton>(window, "Remove")->click();
        // And says where they went.
        QCOMPARE(window.messages.size(), 1);
        QVERIFY2(window.messages[0].startsWith("Beetle removed.\nYour own files in its folder were "
                                               "kept, in ") &&
                     window.messages[0].endsWith("Beetle (your files): body.dds."),
                 qPrintable(window.messages[0]));
        // A receipt of the first version lists no files: body.dds is kept, as the player's may be.
        const std::filesystem::path kept = pathOf(game_) / "assets/cars/Beetle (your files)";
        QCOMPARE(kvx::test::readBytes(kept / "body.dds"), std::string("dds"));
        // The bare game has no such folder, so it is taken away before the two games are compared.
        std::filesystem::remove_all(kept);
        QCOMPARE(snapshot(game_), snapshot(bare));
        // The kept files are no car.
        QCOMPARE(rowsOf(window), QStringList());
        // With no car left there is nothing to select, and so nothing to remove.
        QVERIFY(!control<QPushButton>(window, "Remove")->isEnabled());
        QCOMPARE(control<QLabel>(window, "Status")->text(),
                 QStringLiteral("Beetle was removed from the game."));
    }

    void changeFindsTheGameAgainAndRemembersIt() {
        const QString other = root_->filePath("other game");
        // The second game needs little: the executable, by which it is found, and one car folder
        // without a receipt.
        writeFile(other + "/KVX4400.exe", "MZ game");
        QVERIFY(QDir().mkpath(other + "/assets/cars/Jeep"));
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());

        // A file of another name is refused with a message, and the window stays on the game it
        // had.
        window.executable = root_->filePath("notes.txt");
        control<QPushButton>(window, "ChangeGame")->click();
        QCOMPARE(window.messages.size(), 1);
        QCOMPARE(window.gameFolder(), pathOf(game_));

        window.executable = other + "/KVX4400.exe";
        control<QPushButton>(window, "ChangeGame")->click();
        // The folder now ends in a slash, as it was taken from the executable's path. The slash
        // matters here, since std::filesystem::path compares "game" and "game/" as different.
        QCOMPARE(window.gameFolder(), pathOf(other + "/"));
        QCOMPARE(rowsOf(window), QStringList{"Jeep|not installed by this installer|"});
        QCOMPARE(control<QLabel>(window, "Status")->text(),
                 QString::fromUtf8(kvx::gameChangedStatus.data(),
                                   qsizetype(kvx::gameChangedStatus.size())));
        // The setting is the folder with its closing slash and a CRLF. It is read from config_,
        // which shows that XDG_CONFIG_HOME was followed.
        QCOMPARE(readFile(config_.filePath("KVX Car install.ini")),
                 QFile::encodeName(other + "/") + "\r\n");
    }

    // Enter presses the default button wherever the focus is, a focused button presses
    // itself, and Esc closes the window.
    void enterPressesTheDefaultButtonAndEscCloses_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("Enter on the list") << "CarList" << int(Qt::Key_Return) << "Repair";
        QTest::newRow("keypad Enter on the list") << "CarList" << int(Qt::Key_Enter) << "Repair";
        QTest::newRow("Enter on Close") << "Close" << int(Qt::Key_Return) << "closed";
        QTest::newRow("Esc on the list") << "CarList" << int(Qt::Key_Escape) << "closed";
        QTest::newRow("Esc on Repair") << "Repair" << int(Qt::Key_Escape) << "closed";
    }
    void enterPressesTheDefaultButtonAndEscCloses() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        QStringList seen;
        kvx::CarActions actions;
        actions.repair = [&](const std::filesystem::path&, const std::filesystem::path&,
                             kvx::ChangeUi&) {
            seen.append("Repair");
            return std::string();
        };
        TestWindow window(pathOf(game_), std::nullopt, actions);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The temporary string lives until the call has returned, which is as long as the view of
        // its name is needed.
        QWidget* target = control<QWidget>(window, focus.toStdString());
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        if (!window.isVisible())
            seen.append("closed");
        // The comparison covers the whole list, so Enter on Close fails the test if it closes the
        // window and also runs the default Repair.
        QCOMPARE(seen, QStringList{pressed});
    }

    // After a question or a dialog the window is active again with the focus where it was, though
    // something else took it meanwhile.
    void theFocusComesBackAfterAQuestion() {
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        QWidget elsewhere;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Remove needs a selected car to be enabled, and a disabled button could not take the
        // focus below.
        select(window, "Beetle");
        auto* remove = control<QPushButton>(window, "Remove");
        remove->setFocus();
        // The answer is no so that Beetle stays and Remove stays enabled; after a removal the
        // focus could not come back to it.
        window.answer = false;
        // Waits until the other window is really active before the question returns. Otherwise the
        // focus might not have left yet, and the check afterwards would prove nothing.
        window.whileAsked = [&] {
            elsewhere.show();
            elsewhere.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &elsewhere);
        };
        QTest::keyClick(remove, Qt::Key_Return);
        QCOMPARE(window.questions.size(), 1);
        // Activation passes through the window system and may arrive late, so it is retried; the
        // focus inside the window is then checked at once.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), remove);
    }

    // Starts at the main window: a package with its header and info file, a remembered game, then
    // the menu entry. No InstalledCars is built here by hand.
    void form1sContextMenuOpensTheWindowOnTheRememberedGame() {
        const QString package = root_->filePath("package");
        writeFile(package + "/Beetle.h", "// car\r\n");
        QByteArray info;
        // Nineteen numbered lines, "info1" to "info19", for the info file that load reads.
        for (int i = 1; i <= 19; ++i)
            info += "info" + QByteArray::number(i) + "\r\n";
        writeFile(package + "/Beetle_Info.txt", info);
        // Written in the form that Change leaves it in, folder with slash and CRLF. It also
        // replaces whatever an earlier test left in the shared configuration folder.
        writeFile(config_.filePath("KVX Car install.ini"), QFile::encodeName(game_ + "/") + "\r\n");

        Form1 form(pathOf(package));
        QVERIFY(form.load());
        // Under this policy Qt builds the context menu from the widget's own actions. Being a
        // child of the form is therefore not enough, and the entry is looked for in actions() too.
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);
        auto* entry = form.findChild<QAction*>(QStringLiteral("InstalledCarsEntry"));
        QVERIFY(entry);
        QVERIFY(form.actions().contains(entry));
        QCOMPARE(entry->text(), QString::fromUtf8("Installed cars\u2026"));
        // Triggered directly, since opening the menu itself would wait in a loop of its own.
        entry->trigger();
        // The window is a child of the form, which is how the test gets hold of it.
        auto* window = form.findChild<InstalledCars*>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->gameFolder(), pathOf(game_ + "/"));
        QCOMPARE(rowsOf(*window).size(), 3);
        // Opened from Beetle's package, whose car is installed with a receipt.
        QVERIFY(control<QPushButton>(*window, "Update")->isEnabled());
        window->close();
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The class with Q_OBJECT
// lives in a .cpp file, so the generated .moc has to be included after it.
QTEST_MAIN(InstalledCarsTest)
#include "installed_cars_test.moc"
