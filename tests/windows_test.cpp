// What only Windows has: UTF-16 names, file attributes, files held open by other programs, and the
// setting's two copies.

#include "platform/fault_seam.h"
#include "platform/file_system.h"
#include "game/game_folder_setting.h"
#include "install_error.h"
#include "cars/car_receipt.h"
#include "cars/install_sequence.h"
#include "cars/repair.h"
#include "cars/uninstall.h"
#include "change/game_change.h"
#include "seam_reset.h"
#include "start_up.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

using namespace kvx;
using namespace kvx::test;

namespace {

// "Škoda", "Räder.dds" and a game folder "Spiele Ü", in UTF-8.
const std::string skoda = "\xc5\xa0koda";
// The literal is in two parts because a hex escape takes every hex digit after it: in one piece,
// the d and e of "der" would be read as part of \xa4.
const std::string raeder = "R\xc3\xa4"
                           "der.dds";
const std::string spiele = "Spiele \xc3\x9c";

// A package and a game found through the setting, as start-up leaves them.
struct Windows : testing::Test {
    // Members are built in this order and destroyed in reverse: root exists before package and
    // game take their paths from it, and seamReset, declared last, goes before the folders do.
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";
    RecordingUi ui;
    InstallState state;
    SeamReset seamReset;

    void SetUp() override {
        makePackage(package);
        makeGame(game);
        writeBytes(config.settingFile(), utf8Of(game / "") + "\r\n");
    }
    void startUpHere() {
        state.packageFolder = package;
        ASSERT_EQ(startUp(state, ui), StartUpResult::Ready);
    }
    // The description of the install's InstallError; empty when there was none.
    std::string installError() {
        try {
            (void)runInstall(state, ui);
        } catch (const InstallError& error) {
            return error.description();
        }
        return {};
    }
};

} // namespace

TEST_F(Windows, NonAsciiPackageCarAndGameNamesInstall) {
    fs::remove_all(package);
    fs::remove_all(game);
    package = root.path / pathFromUtf8("Paket " + skoda);
    game = root.path / pathFromUtf8(spiele);
    makeGame(game);
    // The setting from SetUp names the game folder that was just removed, so start-up would not
    // find the new one without this.
    writeBytes(config.settingFile(), utf8Of(game / "") + "\r\n");
    writeBytes(package / pathFromUtf8(skoda + ".h"), "// header\r\n");
    writeBytes(package / pathFromUtf8(skoda + "_Info.txt"),
               crlfLines(numbered("a", 9)) + crlfLines(numbered("b", 10)));
    // The count of 7 keeps the bytes after the NUL: "DDS " is 4, the NUL 1 and the last two bytes
    // 2. Without it the string would end at the NUL.
    writeBytes(package / pathFromUtf8(raeder), std::string("DDS \0\xc3\xa4", 7));

    startUpHere();
    EXPECT_EQ(state.carName, skoda);
    EXPECT_EQ(state.gameFolder, game / "");
    // Compared as sets, so the order in which the folder is listed does not matter.
    EXPECT_EQ(std::set<std::string>(state.packageFiles.begin(), state.packageFiles.end()),
              (std::set<std::string>{skoda + ".h", skoda + "_Info.txt", raeder}));
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "item: " + raeder), ui.calls.end());
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "label: Car to be installed: " + skoda),
              ui.calls.end());

    // An ASSERT, because the checks below read files that exist only after a successful install.
    ASSERT_EQ(installError(), "");
    EXPECT_EQ(ui.calls.back(), "message: Installation Successful!");
    const fs::path car = game / "assets" / "cars" / pathFromUtf8(skoda);
    for (const std::string& name : state.packageFiles)
        EXPECT_EQ(readBytes(car / pathFromUtf8(name)), readBytes(package / pathFromUtf8(name)))
            << name;
    // The 16 bytes are three lines of 4 bytes each, an empty line of 2, and a1, where the car's
    // own lines begin.
    EXPECT_EQ(readBytes(game / "assets" / "cars" / "Car_Descriptor.txt").substr(0, 16),
              "c1\r\nc2\r\nc3\r\n\r\na1");
}

TEST_F(Windows, ASecondCopyReplacesTheTarget) {
    const fs::path target = root.path / "copy.dds";
    copyFileReplacing(package / "body.dds", target);
    copyFileReplacing(package / "Beetle.xml", target);
    // The compare is exact: the second file's bytes alone, neither appended to the first file's
    // nor written over part of them.
    EXPECT_EQ(readBytes(target), "<car/>\n");
}

TEST_F(Windows, HiddenAndSystemFilesAreLeftOutAndALeadingDotHidesNothing) {
    const fs::path folder = root.path / "listed";
    struct Entry {
        const char* name;
        DWORD attributes;
        bool listed;
    };
    // Hidden or system is enough by itself to leave a file out. Read-only and archive are ordinary
    // attributes, and a leading dot means nothing here.
    const Entry entries[] = {
        {"plain.dds", 0, true},
        {".dotted.dds", 0, true},
        {"read-only.dds", FILE_ATTRIBUTE_READONLY, true},
        {"archive.dds", FILE_ATTRIBUTE_ARCHIVE, true},
        {"hidden.dds", FILE_ATTRIBUTE_HIDDEN, false},
        {"system.dds", FILE_ATTRIBUTE_SYSTEM, false},
        {"both.dds", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
    };
    std::set<std::string> expected;
    for (const Entry& entry : entries) {
        writeBytes(folder / entry.name, entry.name);
        if (entry.attributes != 0)
            addAttributes(folder / entry.name, entry.attributes);
        if (entry.listed)
            expected.insert(entry.name);
    }
    // A folder with a file's extension is not added to expected, so listing it would fail the
    // test.
    fs::create_directory(folder / "folder.dds");
    const std::vector<std::string> listed = listOrdinaryFiles(folder);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    // Windows can refuse to delete a read-only file, so the attribute is cleared before the folder
    // is cleaned up.
    SetFileAttributesW((folder / "read-only.dds").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Windows, AReadOnlyGameFileIsRefusedWithTheGameUnchanged) {
    const fs::path uk = game / "assets" / "strings" / "uk" / "Car_Strings_UK.txt";
    addAttributes(uk, FILE_ATTRIBUTE_READONLY);
    startUpHere();
    // Taken after start-up, so the later compare covers the install alone. Start-up is Ready in
    // spite of the read-only file; the refusal comes from the install.
    const auto before = snapshot(game);
    const std::string error = installError();
    // Cleared as soon as the attempt is over, ahead of the second snapshot and the removal of the
    // folder.
    SetFileAttributesW(uk.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(error.find("Cannot write " + utf8Of(uk) + ": Permission denied."), std::string::npos)
        << error;
    EXPECT_NE(error.find("the game was left as it was"), std::string::npos) << error;
    EXPECT_EQ(snapshot(game), before);
}

// A package file with the read-only attribute (from a disc, or some archives) is copied as an
// ordinary file; the uninstall then takes the car away whole, and a read-only file of the
// player's in the car folder goes with it when asked, instead of leaving a moved folder and a
// committed journal that would stop every later change.
TEST_F(Windows, AReadOnlyPackageFileIsCopiedWithoutTheAttributeAndTheCarRemovedWhole) {
    addAttributes(package / "body.dds", FILE_ATTRIBUTE_READONLY);
    startUpHere();
    EXPECT_EQ(installError(), "");
    SetFileAttributesW((package / "body.dds").c_str(), FILE_ATTRIBUTE_NORMAL);
    const fs::path car = game / "assets" / "cars" / "Beetle";
    const DWORD copied = GetFileAttributesW((car / "body.dds").c_str());
    ASSERT_NE(copied, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(copied & FILE_ATTRIBUTE_READONLY, 0u);
    writeBytes(car / "mine.dds", "mine");
    addAttributes(car / "mine.dds", FILE_ATTRIBUTE_READONLY);
    const RemovalResult removed =
        removeCar(game, "Beetle", receiptEntries, ui, PlayersFiles::Deleted);
    EXPECT_EQ(removed.left, "");
    EXPECT_FALSE(fs::exists(car));
    EXPECT_FALSE(fs::exists(game / "assets" / "cars" / ".kvx-removing"));
    EXPECT_FALSE(fs::exists(journalPath(game)));
}

TEST_F(Windows, AGameFileHeldOpenIsRefusedAsInUseAfterTheRetries) {
    const fs::path descriptor = game / "assets" / "cars" / "Car_Descriptor.txt";
    startUpHere();
    const auto before = snapshot(game);
    // As the game holds its files: others may read and write, but not delete or rename over.
    HANDLE held = CreateFileW(descriptor.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto start = std::chrono::steady_clock::now();
    const std::string error = installError();
    const auto waited = std::chrono::steady_clock::now() - start;
    CloseHandle(held);

    EXPECT_NE(error.find(utf8Of(descriptor) +
                         ": the file is in use by another program; close the game and try "
                         "again."),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("the game was left as it was"), std::string::npos) << error;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_EQ(snapshot(game), before);

    // Once the game lets go, Install works.
    fs::remove(game / "assets" / "cars" / "Beetle");
    EXPECT_EQ(installError(), "");
    EXPECT_EQ(ui.calls.back(), "message: Installation Successful!");
}

// A game text held with no sharing at all (the game running, a virus scanner): a repair and an
// uninstall, which read it first, wait for it as the install does, then stop with the same words.
TEST_F(Windows, ATextHeldWithoutSharingStopsEveryChangeWithTheSameWords) {
    startUpHere();
    ASSERT_EQ(installError(), "");
    const fs::path cars = game / "assets" / "cars";
    const fs::path descriptor = cars / "Car_Descriptor.txt";
    // A game update put its own descriptor back: a repair has something to do.
    writeBytes(descriptor, gameDescriptorBytes);
    const auto before = snapshot(game);
    HANDLE held = CreateFileW(descriptor.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"repair",
         [&] {
             QuietUi quiet;
             (void)repairGame(game, quiet);
         }},
        {"uninstall",
         [&] { (void)uninstallCar(game, cars / "Beetle", *readReceipt(cars / "Beetle")); }},
    };
    for (const auto& [name, change] : changes) {
        const auto start = std::chrono::steady_clock::now();
        try {
            change();
            ADD_FAILURE() << name << " went on";
        } catch (const InstallError& error) {
            EXPECT_NE(error.description().find(utf8Of(descriptor) +
                                               ": the file is in use by another program; close "
                                               "the game and try again."),
                      std::string::npos)
                << name << ": " << error.description();
            EXPECT_EQ(error.kind(), ErrorKind::InUse) << name;
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << name;
    }
    // The held file cannot be read to compare until it is let go.
    CloseHandle(held);
    EXPECT_EQ(snapshot(game), before);
}

TEST_F(Windows, ACarFolderTheAccountMayNotCreateAsksForAnAdministrator) {
    startUpHere();
    // An error code from the hook makes that step fail with it; an empty one lets the step go
    // ahead. The hook is set after start-up, so only the install meets it.
    faults::setHook([](faults::Step step, const fs::path&) -> std::error_code {
        return step == faults::Step::Mkdir ? std::make_error_code(std::errc::permission_denied)
                                           : std::error_code();
    });
    // This refusal is a returned outcome with a status line, not an InstallError, so a caller can
    // tell it from a failed install.
    EXPECT_EQ(runInstall(state, ui), InstallOutcome::CarFolderRefused);
    EXPECT_EQ(ui.calls.back(), "status: Cannot create Beetle: Permission denied. Run the installer "
                               "as administrator to install into this game folder.");
}

TEST(WindowsSetting, IsWrittenToBothCopiesAndReadFromLocalAppDataFirst) {
    ScopedConfigHome config;
    TempDir games;
    const fs::path own = games.path / pathFromUtf8(spiele) / "";
    const fs::path shared = games.path / "Shared" / "";
    // A remembered folder counts only when it holds the game.
    makeGame(own);
    makeGame(shared);
    rememberGameFolder(own);
    EXPECT_EQ(readBytes(config.settingFile()), utf8Of(own) + "\r\n");
    EXPECT_EQ(readBytes(config.sharedSettingFile()), utf8Of(own) + "\r\n");

    writeBytes(config.sharedSettingFile(), utf8Of(shared) + "\r\n");
    InstallState state;
    readGameFolderSetting(state);
    EXPECT_EQ(state.gameFolder, own);

    // What other installers wrote is found when this user has no copy of its own yet, or when
    // the own copy names a game that has gone.
    for (const char* ownCopy : {"none", "gone"}) {
        fs::remove(config.settingFile());
        if (ownCopy == std::string("gone"))
            writeBytes(config.settingFile(), utf8Of(games.path / "Gone") + "\r\n");
        state = {};
        readGameFolderSetting(state);
        EXPECT_TRUE(state.gameFolderKnown) << ownCopy;
        EXPECT_EQ(state.gameFolder, shared) << ownCopy;
        EXPECT_TRUE(state.goneGameFolder.empty()) << ownCopy;
    }
}

TEST(WindowsSetting, ARefusedSharedCopyIsNoErrorButARefusedOwnCopyIs) {
    ScopedConfigHome config;
    SeamReset seamReset;
    TempDir game;
    makeGame(game.path);
    const fs::path refused = config.sharedSettingFile();
    faults::setHook([&](faults::Step, const fs::path& path) -> std::error_code {
        if (path.parent_path() == refused.parent_path() && path != refused.parent_path())
            return std::make_error_code(std::errc::permission_denied);
        return {};
    });
    rememberGameFolder(game.path);
    EXPECT_EQ(readBytes(config.settingFile()), utf8Of(game.path) + "\r\n");
    EXPECT_FALSE(fs::exists(refused));
    InstallState state;
    readGameFolderSetting(state);
    EXPECT_EQ(state.gameFolder, game.path);

    faults::setHook([&](faults::Step step, const fs::path&) -> std::error_code {
        return step == faults::Step::Create ? std::make_error_code(std::errc::permission_denied)
                                            : std::error_code();
    });
    EXPECT_THROW(rememberGameFolder(game.path / "moved"), InstallError);
}
