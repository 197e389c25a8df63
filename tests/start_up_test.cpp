/*
 * Checks how a package folder becomes a file list and a car name, and what start-up leaves in the
 * InstallState and asks of the window. The first tests give findCarName plain lists and compare
 * the order scanPackage returns; the later ones run startUp whole on temporary folders with a
 * RecordingUi, whose calls are compared as text. Those make a ScopedConfigHome first, so that the
 * setting is read from a folder of the test's own, and a setting has to be written before startUp
 * runs. The last test carries the same state on into runInstall.
 */
#include "platform/file_system.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "start_up.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace kvx;
using namespace kvx::test;

TEST(FindCarName, TheFirstLowerCaseHeaderWithANameWins) {
    struct Case {
        std::vector<std::string> files;
        std::optional<std::string> name;
        // Position in files; compared only when a name is found, so the 0 beside nullopt is a
        // filler.
        std::size_t index;
    };
    // The ending is matched by case and to the last character: "Beetle.H", "a.h.txt" and "b.h "
    // with its trailing space give no car. In {".h", "x.hh", "Beetle.h"} the first has nothing
    // before the ending and the second ends otherwise, so the car is found at index 2.
    const std::vector<Case> cases = {
        {{"Beetle_Info.txt", "Beetle.h"}, "Beetle", 1}, {{"Beetle.H"}, std::nullopt, 0},
        {{"Zebra.h", "Beetle.h"}, "Zebra", 0},          {{".h", "x.hh", "Beetle.h"}, "Beetle", 2},
        {{"a.h.txt", "b.h "}, std::nullopt, 0},         {{}, std::nullopt, 0},
        {{"Fun & <Games>.h"}, "Fun & <Games>", 0},
    };
    for (const Case& c : cases) {
        const std::optional<CarName> car = findCarName(c.files);
        ASSERT_EQ(car.has_value(), c.name.has_value()) << testing::PrintToString(c.files);
        if (car) {
            EXPECT_EQ(car->name, *c.name);
            EXPECT_EQ(car->index, c.index);
        }
    }
}

// One order on every system, as Windows lists names: without regard to case, on the upper case
// of each UTF-16 unit, so "_" comes after the letters and an accented letter after all of A to Z;
// the first ".h" in it names the car.
TEST(ScanPackage, ListsByNameAsWindowsOrdersNames) {
    struct Case {
        const char* what;
        std::vector<std::string> expected; // created in another order
        std::string car;
        bool needsCaseSensitiveNames = false;
    };
    // In the digits case "Car1.h" comes first because "." sorts before "0", and "car10.h" precedes
    // "car2.h" because "1" sorts before "2": numbers are not read as numbers. The accented name is
    // split into two literals because the "c" of "cole" would otherwise be read as one more hex
    // digit of the escape.
    const std::vector<Case> cases = {
        {"mixed case", {"Alpha.txt", "alpha1.txt", "ALPHA2.txt", "beta.h"}, "beta"},
        {"underscore after the letters", {"beetle.h", "BeetleX.dds", "Beetle_Info.txt"}, "beetle"},
        {"accents after the letters",
         {"Eagle.dds", "Zebra.h",
          "\xc3\xa9"
          "cole.txt",
          "\xc3\x89lan.h"},
         "Zebra"},
        {"digits by character", {"Car1.h", "car10.h", "car2.h"}, "Car1"},
        {"cyrillic",
         {"\xd0\xb6\xd0\xb0\xd0\xb1\xd0\xb0.txt", "\xd0\x96\xd1\x83\xd0\xba.h"},
         "\xd0\x96\xd1\x83\xd0\xba"},
        {"two headers: the first by name wins",
         {"Mustang.h", "Mustang_Info.txt", "Zonda.h"},
         "Mustang"},
        {"only the case differs: by the bytes", {"B.h", "b.h"}, "B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Where names ignore case, "B.h" and "b.h" would be one file, and the folder could not
        // hold both.
        if (c.needsCaseSensitiveNames && onWindows)
            continue;
        TempDir package;
        // Created last to first, so that a listing in order of creation cannot pass for a sorted
        // one.
        for (auto name = c.expected.rbegin(); name != c.expected.rend(); ++name)
            writeBytes(package.path / pathFromUtf8(*name), *name);
        const std::vector<std::string> listed = scanPackage(package.path);
        EXPECT_EQ(listed, c.expected);
        const std::optional<CarName> car = findCarName(listed);
        ASSERT_TRUE(car);
        EXPECT_EQ(car->name, c.car);
    }
}

TEST(StartUp, NamesTheCarAndListsThePackageInListingOrder) {
    ScopedConfigHome config;
    TempDir package;
    makePackage(package.path);
    // Names ending in ".h" that the listing must leave out. This one would sort before "Beetle.h",
    // as "." precedes the letters, and so would name the car if it were listed.
    writeBytes(package.path / ".hidden.h", "");
    fs::create_directory(package.path / "textures.h");
#ifdef _WIN32
    // A leading dot hides nothing there; the attributes do.
    addAttributes(package.path / ".hidden.h", FILE_ATTRIBUTE_HIDDEN);
    writeBytes(package.path / "system.h", "");
    addAttributes(package.path / "system.h", FILE_ATTRIBUTE_SYSTEM);
#else
    // Making a link does not need its target to exist, so the test does not depend on that file.
    fs::create_symlink("/etc/hostname", package.path / "link.h");
#endif

    InstallState state;
    state.packageFolder = package.path;
    RecordingUi ui;
    ASSERT_EQ(startUp(state, ui), StartUpResult::Ready);

    const std::vector<std::string> listed = scanPackage(package.path);
    EXPECT_EQ(state.packageFiles, listed);
    // Compared as a set, since only the contents matter here; the order has its own test above.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"Beetle.h", "Beetle_Info.txt", "body.dds", "Beetle.xml",
                                     "kvx-car-installer"}));
    // The whole record must match: the items in listing order, then the label, then the selection.
    // The selected index counts positions in the list, so the items have to be there before it. A
    // stray status, beep or message would fail the comparison too.
    std::vector<std::string> expected;
    for (const std::string& name : listed)
        expected.push_back("item: " + name);
    expected.push_back("label: Car to be installed: Beetle");
    expected.push_back("select: " + std::to_string(state.carFileIndex));
    EXPECT_EQ(ui.calls, expected);
    EXPECT_EQ(listed.at(state.carFileIndex), "Beetle.h");
    EXPECT_EQ(state.carName, "Beetle");
    // Nothing was written to the setting's folder, so start-up has no game folder to offer.
    EXPECT_FALSE(state.gameFolderKnown);
}

TEST(StartUp, APackageWithoutLowerCaseHeaderIsAnInvalidArchive) {
    ScopedConfigHome config;
    TempDir package;
    writeBytes(package.path / "Beetle.H", "");
    writeBytes(package.path / "Beetle_Info.txt", "");
    InstallState state;
    state.packageFolder = package.path;
    RecordingUi ui;
    EXPECT_EQ(startUp(state, ui), StartUpResult::InvalidArchive);
    EXPECT_EQ(ui.calls.back(), "message: invalid archive");
    // Together with the check of the last call this means one message, after everything else.
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "message: invalid archive"), 1);
    // Items may be listed before the message, but no label may be set and nothing selected, as
    // there is no car.
    for (const std::string& call : ui.calls)
        EXPECT_TRUE(call.starts_with("item: ") || call == "message: invalid archive") << call;
}

TEST(StartUp, ReadsTheSettingAndFailsLoudlyOnAnUnreadablePackage) {
    ScopedConfigHome config;
    TempDir game;
    makeGame(game.path);
    // Appending an empty component leaves a separator at the end. The setting file holds this text
    // plus CR LF, and start-up must return it with the separator but without the line end.
    const std::string folder = (game.path / "").string();
    writeBytes(config.settingFile(), folder + "\r\n");
    TempDir package;
    makePackage(package.path);
    InstallState state;
    state.packageFolder = package.path;
    RecordingUi ui;
    ASSERT_EQ(startUp(state, ui), StartUpResult::Ready);
    EXPECT_TRUE(state.gameFolderKnown);
    EXPECT_EQ(state.gameFolder, folder);
    EXPECT_TRUE(state.goneGameFolder.empty());

    // A fresh state, so that nothing the first start-up filled in can hide the failure. The folder
    // was never made, and the error must reach the caller instead of becoming an InvalidArchive
    // result.
    InstallState missing;
    missing.packageFolder = package.path / "gone";
    EXPECT_THROW((void)startUp(missing, ui), InstallError);
}

TEST(StartUp, ASettingWhoseFolderIsGoneCountsAsNoneAndInstallAsksAgain) {
    ScopedConfigHome config;
    TempDir root;
    // This folder is never created; only its name is written to the setting.
    const std::string gone = (root.path / "old place" / "").string();
    writeBytes(config.settingFile(), gone + "\r\n");
    const fs::path game = root.path / "new place";
    makeGame(game);
    TempDir package;
    makePackage(package.path);
    InstallState state;
    state.packageFolder = package.path;
    RecordingUi ui;
    ASSERT_EQ(startUp(state, ui), StartUpResult::Ready);
    EXPECT_FALSE(state.gameFolderKnown);
    EXPECT_TRUE(state.gameFolder.empty());
    // The old path is kept apart from gameFolder, so it can still be told although it counts as no
    // setting.
    EXPECT_EQ(state.goneGameFolder, gone);

    // The single answer to the question for the game's program. The queue being empty afterwards
    // shows that the install did ask, and the new folder must then replace the old one in the
    // setting.
    ui.answers.push_back({(game / "KVX4400.exe").string(), "KVX4400.exe"});
    EXPECT_EQ(runInstall(state, ui), InstallOutcome::Installed);
    EXPECT_TRUE(ui.answers.empty());
    EXPECT_TRUE(fs::is_directory(game / "assets" / "cars" / "Beetle"));
    EXPECT_EQ(readBytes(config.settingFile()), (game / "").string() + "\r\n");
}
