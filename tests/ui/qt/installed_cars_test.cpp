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
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

namespace table = kvx::layout::installed_cars;
using kvx::test::window::entriesOf;
using kvx::test::window::stringsFiles;

void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

std::filesystem::path pathOf(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The game as the shared snapshot sees it (the game's lock file left out).
std::map<std::string, std::string> snapshot(const QString& root) {
    return kvx::test::snapshot(pathOf(root));
}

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
    bool answer = true;
    QString executable;
    // Runs while a question is asked.
    std::function<void()> whileAsked;

    void showMessage(const std::string& text) override {
        messages.append(QString::fromStdString(text));
    }

protected:
    bool confirm(const QString& question) override {
        questions.append(question);
        if (whileAsked)
            whileAsked();
        return answer;
    }
    QString askForGameExecutable() override { return executable; }
};

template <typename T> T* control(QWidget& window, std::string_view name) {
    auto* widget = window.findChild<T*>(QString::fromUtf8(name.data(), qsizetype(name.size())));
    if (!widget)
        qFatal("no control %s", std::string(name).c_str());
    return widget;
}

QStringList rowsOf(QWidget& window) {
    QStringList rows;
    auto* list = control<QTreeWidget>(window, "CarList");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.append(item->text(0) + "|" + item->text(1) + "|" + item->text(2));
    }
    return rows;
}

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
    std::unique_ptr<QTemporaryDir> root_;
    QString game_;

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit()); }

    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        game_ = root_->filePath("game");
        makeGame(game_);
    }

    void isBuiltFromTheLayoutTable() {
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        QCOMPARE(window.objectName(), QStringLiteral("InstalledCars"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Installed cars"));
        QCOMPARE(window.font().pointSize(), 8);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        const int dpiX = window.logicalDpiX();
        const int dpiY = window.logicalDpiY();
        for (const table::Control& c : table::controls) {
            const kvx::layout::Pixels p = kvx::layout::toPixels(c.rect, dpiX, dpiY);
            if (c.kind == table::Kind::Window) {
                QCOMPARE(window.size(), QSize(p.width, p.height));
                continue;
            }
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
        QCOMPARE(list->headerItem()->text(2), QStringLiteral("Installed"));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(QApplication::focusWidget(), list);
        // Tab goes through the table's order and comes round again; a button that is not there
        // or not enabled is passed over.
        QStringList reachable;
        for (const std::string_view name : table::tabOrder) {
            QWidget* widget = control<QWidget>(window, name);
            if (widget->isVisible() && widget->isEnabled())
                reachable.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
        }
        QVERIFY(reachable.contains("Repair"));
        for (qsizetype i = 1; i <= reachable.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), reachable[i % reachable.size()]);
        }
    }

    void listsEachCarWithItsStateAndRepairIsTheDefault() {
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        const QStringList rows = rowsOf(window);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[0].startsWith("Beetle|in the game|"), qPrintable(rows[0]));
        QCOMPARE(rows[1], QStringLiteral("Golf|entries missing|2026-03-01T12:00:00Z"));
        QCOMPARE(rows[2], QStringLiteral("Mustang|no receipt|"));

        kvx::CarActions actions;
        actions.repair = [](const std::filesystem::path&, const std::filesystem::path&,
                            kvx::UserInterface&) { return std::string(); };
        TestWindow withRepair(pathOf(game_), std::nullopt, actions);
        QVERIFY(control<QPushButton>(withRepair, "Repair")->isDefault());
        QVERIFY(!control<QPushButton>(withRepair, "Close")->isDefault());
        // Opened from no package, there is nothing to update.
        QVERIFY(control<QPushButton>(withRepair, "Update")->isHidden());
    }

    void repairRunsOnceRefusingToCloseAndTellsWhatIsLeft() {
        QStringList seen;
        TestWindow* shown = nullptr;
        kvx::CarActions actions;
        actions.repair = [&](const std::filesystem::path& game, const std::filesystem::path&,
                             kvx::UserInterface& ui) {
            seen.append(QFile::decodeName(QByteArray::fromStdString(game.string())));
            // The player tries to close the window while the work runs.
            shown->close();
            seen.append(shown->isVisible() ? "still open" : "closed");
            seen.append(control<QPushButton>(*shown, "Close")->isEnabled() ? "Close enabled"
                                                                           : "Close disabled");
            ui.showCopyProgress(1, 2, "body.dds", 50);
            seen.append(QString::number(control<QProgressBar>(*shown, "Progress")->value()));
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
        QCOMPARE(window.messages.size(), 1);
        QVERIFY2(window.messages[0].startsWith("Entries put back: Golf.\n"),
                 qPrintable(window.messages[0]));
        QVERIFY2(window.messages[0].contains("Mustang"), qPrintable(window.messages[0]));

        const kvx::CarEntries beetle = entriesOf("Beetle");
        const kvx::CarEntries golf = entriesOf("Golf");
        QCOMPARE(readFile(game_ + "/assets/cars/Car_Descriptor.txt"),
                 bytesOf("desc1\r\ndesc2\r\ndesc3\r\n" + beetle.descriptorEntry +
                         golf.descriptorEntry + "desc4\r\ndesc5\r\n"));
        const QByteArray strings = bytesOf(beetle.stringsEntry + "\r\n\r\n" + golf.stringsEntry +
                                           "\r\n\r\n" + kvx::test::window::bareStrings);
        for (const char* file : stringsFiles)
            QCOMPARE(readFile(game_ + "/assets/strings/" + file), strings);
        const QStringList rows = rowsOf(window);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], QStringLiteral("Golf|in the game|2026-03-01T12:00:00Z"));
        // Nothing is missing now: Close is the default again.
        QVERIFY(!control<QPushButton>(window, "Repair")->isDefault());
    }

    void updateIsThereForThePackagesInstalledCar() {
        const QString beetle = root_->filePath("beetle-package");
        writeFile(beetle + "/Beetle.h", "// car\r\n");
        const QString mustang = root_->filePath("mustang-package");
        writeFile(mustang + "/Mustang.h", "// car\r\n");
        std::vector<std::filesystem::path> updated;
        kvx::CarActions actions;
        actions.update = [&](const std::filesystem::path&, const std::filesystem::path& package,
                             kvx::UserInterface&) {
            updated.push_back(package);
            return std::string();
        };
        // Mustang is in the game but has no receipt: this installer cannot update it.
        TestWindow fromMustang(pathOf(game_), pathOf(mustang), actions);
        QVERIFY(control<QPushButton>(fromMustang, "Update")->isHidden());

        TestWindow fromBeetle(pathOf(game_), pathOf(beetle), actions);
        auto* update = control<QPushButton>(fromBeetle, "Update");
        QVERIFY(!update->isHidden());
        QVERIFY(update->isEnabled());
        update->click();
        QCOMPARE(updated, std::vector<std::filesystem::path>{pathOf(beetle)});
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
        writeFile(root_->filePath("beetle-package/Beetle.h"), "// car\r\n");
        writeFile(root_->filePath("mustang-package/Mustang.h"), "// car\r\n");
        writeFile(root_->filePath("program/kvx-car-installer"), "ELF");
        std::vector<std::filesystem::path> packages;
        kvx::CarActions actions;
        actions.repair = [&](const std::filesystem::path&, const std::filesystem::path& package,
                             kvx::UserInterface&) {
            packages.push_back(package);
            return std::string();
        };
        const std::optional<std::filesystem::path> from =
            opened.isEmpty() ? std::nullopt : std::optional(pathOf(root_->filePath(opened)));
        TestWindow window(pathOf(game_), from, actions);
        control<QPushButton>(window, "Repair")->click();
        QCOMPARE(packages,
                 std::vector<std::filesystem::path>{given ? *from : std::filesystem::path()});
        QCOMPARE(window.messages, QStringList());
    }

    void removeAsksFirstAndThenTakesTheCarOut() {
        // Without Beetle, as the game was before its install.
        QTemporaryDir before;
        const QString bare = before.filePath("game");
        QDir(game_).removeRecursively();
        kvx::test::window::makeBareGame(pathOf(bare));
        makeGame(game_);
        QDir(game_ + "/assets/cars/Golf").removeRecursively();
        QDir(game_ + "/assets/cars/Mustang").removeRecursively();
        const auto installed = snapshot(game_);

        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        select(window, "Beetle");
        window.answer = false;
        control<QPushButton>(window, "Remove")->click();
        QCOMPARE(window.questions.size(), 1);
        QVERIFY(window.questions[0].startsWith("Remove Beetle from the game?"));
        QCOMPARE(snapshot(game_), installed);

        window.answer = true;
        control<QPushButton>(window, "Remove")->click();
        QCOMPARE(window.messages, QStringList());
        QCOMPARE(snapshot(game_), snapshot(bare));
        QCOMPARE(rowsOf(window), QStringList());
        QVERIFY(!control<QPushButton>(window, "Remove")->isEnabled());
    }

    void changeFindsTheGameAgainAndRemembersIt() {
        const QString other = root_->filePath("other game");
        writeFile(other + "/KVX4400.exe", "MZ game");
        QVERIFY(QDir().mkpath(other + "/assets/cars/Jeep"));
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());

        window.executable = root_->filePath("notes.txt");
        control<QPushButton>(window, "ChangeGame")->click();
        QCOMPARE(window.messages.size(), 1);
        QCOMPARE(window.gameFolder(), pathOf(game_));

        window.executable = other + "/KVX4400.exe";
        control<QPushButton>(window, "ChangeGame")->click();
        QCOMPARE(window.gameFolder(), pathOf(other + "/"));
        QCOMPARE(rowsOf(window), QStringList{"Jeep|no receipt|"});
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
                             kvx::UserInterface&) {
            seen.append("Repair");
            return std::string();
        };
        TestWindow window(pathOf(game_), std::nullopt, actions);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* target = control<QWidget>(window, focus.toStdString());
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        if (!window.isVisible())
            seen.append("closed");
        QCOMPARE(seen, QStringList{pressed});
    }

    // After a question or a dialog the window is active again with the focus where it was, though
    // something else took it meanwhile.
    void theFocusComesBackAfterAQuestion() {
        TestWindow window(pathOf(game_), std::nullopt, kvx::coreCarActions());
        QWidget elsewhere;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        select(window, "Beetle");
        auto* remove = control<QPushButton>(window, "Remove");
        remove->setFocus();
        window.answer = false;
        window.whileAsked = [&] {
            elsewhere.show();
            elsewhere.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &elsewhere);
        };
        QTest::keyClick(remove, Qt::Key_Return);
        QCOMPARE(window.questions.size(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), remove);
    }

    void form1sContextMenuOpensTheWindowOnTheRememberedGame() {
        const QString package = root_->filePath("package");
        writeFile(package + "/Beetle.h", "// car\r\n");
        QByteArray info;
        for (int i = 1; i <= 19; ++i)
            info += "info" + QByteArray::number(i) + "\r\n";
        writeFile(package + "/Beetle_Info.txt", info);
        writeFile(config_.filePath("KVX Car install.ini"), QFile::encodeName(game_ + "/") + "\r\n");

        Form1 form(pathOf(package));
        QVERIFY(form.load());
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);
        auto* entry = form.findChild<QAction*>(QStringLiteral("InstalledCarsEntry"));
        QVERIFY(entry);
        QVERIFY(form.actions().contains(entry));
        QCOMPARE(entry->text(), QString::fromUtf8("Installed cars\u2026"));
        entry->trigger();
        auto* window = form.findChild<InstalledCars*>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->gameFolder(), pathOf(game_ + "/"));
        QCOMPARE(rowsOf(*window).size(), 3);
        // Opened from Beetle's package, whose car is installed with a receipt.
        QVERIFY(!control<QPushButton>(*window, "Update")->isHidden());
        window->close();
    }
};

QTEST_MAIN(InstalledCarsTest)
#include "installed_cars_test.moc"
