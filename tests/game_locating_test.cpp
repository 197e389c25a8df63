/*
 * Checks how the player's pick of the game's executable becomes the game folder, and where the
 * dialog for that pick opens. locateGame asks through the user interface, judges the file's name
 * and then its folder, and either stores the folder in the state and the setting or beeps and says
 * why not. RecordingUi supplies the answers and keeps the calls in order, so the tests can compare
 * the whole exchange. The smaller functions for names, paths and the dialog's folder are also
 * tested on their own.
 */
#include "game/game_locating.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvx::test;

// Stricter than reading the setting, which accepts a folder whose file is spelled Kvx4400.EXE:
// here other letter cases and a trailing space are refused.
TEST(GameLocating, OnlyTheTwoExactSpellingsAreTheGame) {
    for (const char* name : {"KVX4400.exe", "kvx4400.exe"})
        EXPECT_TRUE(isGameExecutableName(name)) << name;
    for (const char* name : {"Kvx4400.exe", "KVX4400.EXE", "KVX4400.exe ", "kvx4400", "", "x.exe"})
        EXPECT_FALSE(isGameExecutableName(name)) << name;
}

// The separator is kept in the result, so a file in the root gives "/" and a bare file name gives
// an empty folder. A separator at the very end does not count as the last one: "/games/Wreck/"
// gives "/games/".
TEST(GameLocating, TheFolderIsEverythingUpToTheLastSeparator) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/games/Wreck/KVX4400.exe", "/games/Wreck/"},
        {"/KVX4400.exe", "/"},
        {"/games/Wreck/", "/games/"},
        {"/games/a\\b/KVX4400.exe", "/games/a\\b/"},
        {"KVX4400.exe", ""},
        {"", ""},
    };
    for (const auto& [fullPath, folder] : cases)
        EXPECT_EQ(folderOfPath(fullPath), folder) << fullPath;
}

TEST(GameLocating, ARejectedNameChangesNothing) {
    ScopedConfigHome config;
    InstallState state;
    RecordingUi ui;
    // An answer is the full path followed by the file name alone; the refusal quotes the latter.
    ui.answers.push_back({"/games/Wreck/Kvx4400.exe", "Kvx4400.exe"});
    EXPECT_EQ(locateGame(state, ui), LocateResult::Rejected);
    EXPECT_EQ(ui.calls,
              (std::vector<std::string>{"status: ", "ask: Please locate KVX4400.exe", "beep",
                                        "status: Kvx4400.exe is not KVX4400.exe"}));
    EXPECT_TRUE(state.gameFolder.empty());
    EXPECT_FALSE(fs::exists(config.settingFile()));

    // With no answer queued the name comes back empty, which is refused like a wrong name and
    // leaves two spaces in the status.
    RecordingUi cancelled;
    EXPECT_EQ(locateGame(state, cancelled), LocateResult::Rejected);
    EXPECT_EQ(cancelled.calls.back(), "status:  is not KVX4400.exe");
}

TEST(GameLocating, AnAcceptedNameSetsTheFolderAndWritesTheSetting) {
    ScopedConfigHome config;
    TempDir games;
    makeGame(games.path / "G");
    const std::string folder = (games.path / "G" / "").string();
    InstallState state;
    RecordingUi ui;
    ui.answers.push_back({folder + "kvx4400.exe", "kvx4400.exe"});
    EXPECT_EQ(locateGame(state, ui), LocateResult::Located);
    EXPECT_EQ(ui.calls.back(), "status: Path=" + folder);
    EXPECT_EQ(state.gameFolder, folder);
    // Locating sets gameFolder but leaves this flag alone; readGameFolderSetting is what sets it.
    EXPECT_FALSE(state.gameFolderKnown);
    EXPECT_EQ(readBytes(config.settingFile()), folder + "\r\n");
}

// A folder that is not the game's, or one the one-line setting cannot hold, is refused at once:
// remembered, it would fail every later Install.
TEST(GameLocating, AFolderThatIsNotTheGamesOrHoldsALineBreakIsRefused) {
    ScopedConfigHome config;
    TempDir games;
    writeBytes(games.path / "Desktop" / "KVX4400.exe", "MZ");
    // Refused by the path alone: such a folder cannot even exist on Windows.
    const std::string desktop = (games.path / "Desktop" / "").string();
    // The setting's first line ends at \n or \r, so this folder would be read back cut off after
    // "Line". Neither of the two folders is created, yet the status expected is the one about the
    // line break, so that check has to come before the one for a missing folder.
    const std::string lineBreak = (games.path / "Line\nBreak" / "").string();
    const std::string carriageReturn = (games.path / "Carriage\rReturn" / "").string();
    const std::string lineBreakStatus = "status: The game folder's path holds a line break, which "
                                        "the installer cannot remember: rename the folder without "
                                        "it and locate the game again.";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {desktop, "status: " + desktop + " is not the game folder: it holds no folder assets."},
        {lineBreak, lineBreakStatus},
        {carriageReturn, lineBreakStatus},
    };
    // The executable's name is a correct one in each case, so the refusal can only come from the
    // folder.
    for (const auto& [folder, status] : cases) {
        InstallState state;
        RecordingUi ui;
        ui.answers.push_back({folder + "KVX4400.exe", "KVX4400.exe"});
        EXPECT_EQ(locateGame(state, ui), LocateResult::Rejected) << folder;
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"status: ", "ask: Please locate KVX4400.exe",
                                                      "beep", status}));
        EXPECT_TRUE(state.gameFolder.empty());
        EXPECT_FALSE(fs::exists(config.settingFile()));
    }
}

TEST(GameLocating, TheDialogOpensWhereTheGameProbablyIs) {
    TempDir root;
    const fs::path home = root.path / "home";
    const fs::path steam = home / ".steam" / "steam" / "steamapps" / "common";
    const fs::path shareSteam = home / ".local" / "share" / "Steam" / "steamapps" / "common";
    const fs::path games = root.path / "games";
    fs::create_directories(games);
    // This also creates home, which lies above it, while steam stays missing, so commons holds one
    // library that does not exist followed by one that does.
    fs::create_directories(shareSteam);
    const std::vector<fs::path> commons = {steam, shareSteam};
    struct Case {
        const char* name;
        fs::path gone;
        std::vector<fs::path> commons;
        fs::path home;
        fs::path opens;
    };
    // The order tried is the gone folder or its nearest existing parent, then the first existing
    // library, then home, then an empty path. For games/a/b/Wreck the search climbs past b and a,
    // which do not exist, and stops at games. A climb that ends at the root counts as finding
    // nothing, so "/no-such-kvx-folder/Wreck/" falls through to shareSteam.
    for (const Case& c : {
             Case{"the gone folder's nearest parent", games / "Wreck" / "", commons, home, games},
             Case{"a gone folder that exists again", games / "", commons, home, games / ""},
             Case{"a parent further up", games / "a" / "b" / "Wreck", commons, home, games},
             Case{"nothing short of the root", "/no-such-kvx-folder/Wreck/", commons, home,
                  shareSteam},
             Case{"no setting: the Steam library that exists", "", commons, home, shareSteam},
             Case{"the first Steam library that exists", "", {shareSteam, games}, home, shareSteam},
             Case{"no Steam library: home", "", {steam}, home, home},
             Case{"nothing exists", "", {steam}, root.path / "nobody", ""},
         })
        EXPECT_EQ(locateDialogFolder(c.gone, c.commons, c.home), c.opens) << c.name;
}
