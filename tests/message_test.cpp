/*
 * Checks the words and names shown to the user, and the checks of a car's folder name that produce
 * some of them. A message is a name between two fixed texts, and the name is escaped when the
 * message is built, so a comparison of messages covers the escaping too. The folder checks run on
 * a game made in a temporary folder and compare both the kind of refusal and its message.
 */
#include "game/car_folder_check.h"
#include "platform/file_system.h"
#include "message.h"
#include "test_support.h"
#include "platform/windows_names.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvx::test;

// What a name may show on a terminal or in a window: nothing that moves the cursor, starts an
// escape sequence or breaks the line, and nothing that is not UTF-8; everything else as it is.
TEST(ShownName, EscapesControlCharactersAndBytesThatAreNotUtf8) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Beetle", "Beetle"},
        {"Two\nCars", "Two\\nCars"},
        {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {"tab\there\r", "tab\\there\\r"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"\xc5\xa0koda \xc3\x89lan", "\xc5\xa0koda \xc3\x89lan"},
        {"csi\xc2\x9b" "2J", "csi\\u009b2J"},
        {"lone\x9b" "2J", "lone\\x9b2J"},
        {"cut\xc3", "cut\\xc3"},
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
        {"emoji\xf0\x9f\x9a\x97", "emoji\xf0\x9f\x9a\x97"},
        {"C:\\Games\\", "C:\\Games\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownName(c.name), c.shown) << c.shown;
        EXPECT_EQ(named("Path=", c.name, "").text(), "Path=" + c.shown);
    }
    // A text of several lines keeps its line ends.
    EXPECT_EQ(shownText("Cannot copy \x1b[1mx:\n\nNothing was installed.\r\n"),
              "Cannot copy \\x1b[1mx:\n\nNothing was installed.\r\n");
}

TEST(CopyProgress, FixedWordsAroundTheFileName) {
    // At 0 percent the message ends with the file name; from the other cases on, a comma and the
    // percentage follow, up to 100.
    const struct {
        std::size_t number, count;
        unsigned percent;
        Message message;
    } cases[] = {
        {1, 1, 0, {"Copying 1 of 1: ", "body.dds", ""}},
        {12, 303, 45, {"Copying 12 of 303: ", "body.dds", ", 45%"}},
        {303, 303, 100, {"Copying 303 of 303: ", "body.dds", ", 100%"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copyProgress(c.number, c.count, "body.dds", c.percent), c.message);
    // The name field already holds the escaped form, so code that shows the parts separately gets
    // no raw line break.
    EXPECT_EQ(copyProgress(2, 3, "a\nb", 0).name, "a\\nb");
}

TEST(ReservedName, DeviceNamesInAnyCaseAndWithAnyExtension) {
    // The part before the first dot decides, so "lpt5.tar.gz" counts as LPT5, and a space before
    // the dot does not help: "nul .dds" is still NUL.
    for (const char* name : {"CON", "con", "PRN", "AUX", "Aux.h", "NUL.txt", "nul .dds", "COM1",
                             "com9.x", "LPT1", "lpt5.tar.gz"})
        EXPECT_TRUE(isReservedName(name)) << name;
    // COM and LPT need exactly one digit from 1 to 9, so COM0, COM10 and a bare LPT are ordinary
    // names. An empty name is not reserved.
    for (const char* name : {"CONSOLE", "COM0", "COM10", "LPT", "AUXX.h", "xCON", "Beetle", ""})
        EXPECT_FALSE(isReservedName(name)) << name;
}

// Only a folder of the car's name is "Already Exists!!!!"; anything else in the way, and a name
// that cannot be a folder, is told as what it is.
TEST(CheckCarFolder, TellsWhatStandsInTheWay) {
    using enum CarFolderRefusal;
    // ReservedName covers more than device names: a final dot and a control character give the
    // same refusal with other words, so the message is compared as well. "MUSTANG" must be found
    // although the folder is called Mustang, even where the file system tells case apart, and the
    // message repeats the name as the car gives it.
    const struct {
        const char* what;
        std::string car;
        CarFolderRefusal refusal;
        Message why;
    } cases[] = {
        {"free", "Beetle", None, {}},
        {"a folder", "Mustang", Exists, {"", "Mustang", " Already Exists!!!!"}},
        {"a folder in another case", "MUSTANG", Exists, {"", "MUSTANG", " Already Exists!!!!"}},
        {"a file", "Notes", NotAFolder,
         {"", "Notes", " in assets/cars is no folder (a file, or a link to nothing)"}},
        {"a device name", "AUX", ReservedName,
         {"", "AUX", " is a device name on Windows, not a usable folder name"}},
        {"a device name with an extension", "con.car", ReservedName,
         {"", "con.car", " is a device name on Windows, not a usable folder name"}},
        {"a path", "../Beetle", NotOneName, {"", "../Beetle", " is not a usable folder name"}},
        {"a name ending in a dot", "Beetle.", ReservedName,
         {"The car name ", "Beetle.",
          " is the car's folder name, and Windows cannot hold this name: it ends in a dot"}},
        {"a name to escape", "Two\nCars", ReservedName,
         {"The car name ", "Two\\nCars",
          " is the car's folder name, and Windows cannot hold this name: it holds a control "
          "character"}},
    };
    TempDir game;
    makeGame(game.path);
    const fs::path cars = game.path / "assets" / "cars";
    // The folder and the file that the "Mustang" and "Notes" cases run into; the cases share this
    // one game.
    fs::create_directory(cars / "Mustang");
    writeBytes(cars / "Notes", "notes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (onWindows && c.car.find('\n') != std::string::npos)
            continue;
        // A new state for each case, so nothing carries over from the one before; the check is
        // given just the game folder and the car name.
        InstallState state;
        state.gameFolder = game.path;
        state.carName = c.car;
        const CarFolderCheck check = checkCarFolder(state);
        EXPECT_EQ(check.refusal, c.refusal);
        EXPECT_EQ(check.why, c.why);
    }
}

#ifndef _WIN32
// A plain test for existence follows the link, finds no target and would call the name free. The
// check has to notice the link itself and refuse it.
TEST(CheckCarFolder, ALinkToNothingIsNoFolderAndItsTargetStaysUnmade) {
    TempDir root;
    const fs::path game = root.path / "game";
    makeGame(game);
    // The victim: a folder outside the game that the link's target would be made in.
    const fs::path victim = root.path / "victim";
    writeBytes(victim / "keep.txt", "keep");
    // Taken before the link is made, which changes nothing here: the link lies in the game and its
    // target is never created.
    const auto before = snapshot(victim);
    // The first argument is the target, which does not exist, and the second is the link, standing
    // where the car's folder would go.
    fs::create_directory_symlink(victim / "Beetle", game / "assets" / "cars" / "Beetle");

    InstallState state;
    state.gameFolder = game;
    state.carName = "Beetle";
    const CarFolderCheck check = checkCarFolder(state);
    EXPECT_EQ(check.refusal, CarFolderRefusal::NotAFolder);
    EXPECT_EQ(check.why.text(),
              "Beetle in assets/cars is no folder (a file, or a link to nothing)");
    // Had the check made a folder through the link, "Beetle" would now appear beside keep.txt.
    EXPECT_EQ(snapshot(victim), before);
}
#endif
