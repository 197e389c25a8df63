/*
 * Checks the one-line setting that holds the game folder: how its text is parsed, when a folder
 * read from it is accepted, and how it is written and removed. rememberGameFolder writes the
 * folder, and readGameFolderSetting takes it back into an InstallState, which then either has the
 * folder as known or has the one it turned down in goneGameFolder. The tests that touch the
 * setting make a ScopedConfigHome first and look at the file itself as well as at the state.
 */
#include "platform/fault_seam.h"
#include "game/game_folder_setting.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "texts/line_reader.h"
#include "seam_reset.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvx::test;

// A lone \r ends the line just as \n and \r\n do, so "/games/w/\rrest" gives "/games/w/", and the
// end of the text will do as well. Spaces before the folder are dropped, but one at its end stays,
// as a folder's name can end in a space.
TEST(GameFolderSetting, ParsesTheWholeFirstLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"D:\\Games\\Wreck\\\r\n", "D:\\Games\\Wreck\\"},
        {"/home/p/Games/Wreck/\r\nsecond line\r\n", "/home/p/Games/Wreck/"},
        {"/games/Wreck, the Game/\r\n", "/games/Wreck, the Game/"},
        {"   /games/w/\n", "/games/w/"},
        {"/games/w/", "/games/w/"},
        {"/games/w/\rrest", "/games/w/"},
        {"/games/w /\r\n", "/games/w /"},
        {"", ""},
        {"\r\n", ""},
        {"    ", ""},
    };
    for (const auto& [bytes, folder] : cases)
        EXPECT_EQ(parseGameFolderSetting(bytes), folder) << testing::PrintToString(bytes);
}

TEST(GameFolderSetting, ReadStoresAFolderOnlyWhenTheSettingNamesOneThatHoldsTheGame) {
    ScopedConfigHome config;
    TempDir games;
    // Joining an empty component gives the path its final separator.
    const std::string wreck = (games.path / "Wreck" / "").string();
    makeGame(games.path / "Wreck");
    // Folders where a KVX4400.exe was picked that are not the game's: a player would be stuck
    // with "Missing folder" on every Install if one were taken.
    const std::string noAssets = (games.path / "NoAssets" / "").string();
    writeBytes(games.path / "NoAssets" / "KVX4400.exe", "MZ");
    const std::string noCars = (games.path / "NoCars" / "").string();
    writeBytes(games.path / "NoCars" / "kvx4400.exe", "MZ");
    fs::create_directories(games.path / "NoCars" / "Assets" / "strings");
    const std::string noExe = (games.path / "NoExe" / "").string();
    fs::create_directories(games.path / "NoExe" / "assets" / "cars");
    const std::string otherCase = (games.path / "OtherCase" / "").string();
    writeBytes(games.path / "OtherCase" / "Kvx4400.EXE", "MZ");
    fs::create_directories(games.path / "OtherCase" / "ASSETS" / "Cars");
    const std::string moved = (games.path / "Moved" / "").string();
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // none: no setting file
        bool known;
        std::string gone;
    };
    // A folder that is named but turned down lands in goneGameFolder even if it exists, as
    // NoAssets does. An empty, blank or overlong first line leaves goneGameFolder empty.
    for (const Case& c :
         {Case{"missing", std::nullopt, false, ""}, Case{"empty", "", false, ""},
          Case{"blank line", "\r\n", false, ""}, Case{"folder", wreck + "\r\n", true, ""},
          Case{"folder that is gone", moved + "\r\n", false, moved},
          Case{"folder without assets", noAssets + "\r\n", false, noAssets},
          Case{"folder without assets/cars", noCars + "\r\n", false, noCars},
          Case{"folder without KVX4400.exe", noExe + "\r\n", false, noExe},
          Case{"game in other letter cases", otherCase + "\r\n", true, ""},
          Case{"a first line longer than a line can be",
               std::string(longestLine + 10, 'x') + "\r\n", false, ""}}) {
        fs::remove(config.settingFile());
        if (c.bytes)
            writeBytes(config.settingFile(), *c.bytes);
        InstallState state;
        // None of the cases names this folder, so finding it afterwards shows that a refused
        // setting leaves gameFolder as it was.
        state.gameFolder = "/before";
        readGameFolderSetting(state);
        EXPECT_EQ(state.gameFolderKnown, c.known) << c.name;
        // Cutting two characters takes off the \r\n. It is done only for known cases, which have
        // bytes, so an empty optional is not read.
        EXPECT_EQ(state.gameFolder,
                  c.known ? fs::path(c.bytes->substr(0, c.bytes->size() - 2)) : fs::path("/before"))
            << c.name;
        EXPECT_EQ(state.goneGameFolder, c.gone) << c.name;
    }
}

// The answer is a clause that locateGame puts after "is not the game folder: ", and an empty one
// means nothing is missing. Each folder here lacks one thing, except "gone", which is never
// created.
TEST(GameFolderSetting, GameFolderLackNamesWhatIsMissing) {
    TempDir games;
    writeBytes(games.path / "a" / "KVX4400.exe", "MZ");
    writeBytes(games.path / "b" / "KVX4400.exe", "MZ");
    fs::create_directories(games.path / "b" / "assets");
    fs::create_directories(games.path / "c" / "assets" / "cars");
    makeGame(games.path / "d");
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {games.path / "a", "it holds no folder assets"},
        {games.path / "b", "its folder assets holds no folder cars"},
        {games.path / "c", "it holds no KVX4400.exe"},
        {games.path / "gone", "it does not exist"},
        {games.path / "d", ""},
    };
    for (const auto& [folder, lack] : cases)
        EXPECT_EQ(gameFolderLack(folder), lack) << folder;
}

TEST(GameFolderSetting, ForgetRemovesEveryCopyAndRememberWritesThem) {
    ScopedConfigHome config;
    TempDir game;
    makeGame(game.path);
    forgetGameFolder(); // nothing to remove is no failure
    rememberGameFolder(game.path / "");
    InstallState state;
    readGameFolderSetting(state);
    EXPECT_TRUE(state.gameFolderKnown);
    forgetGameFolder();
    EXPECT_FALSE(fs::exists(config.settingFile()));
    // A fresh state is needed here: the first one already has gameFolderKnown set from the earlier
    // read.
    InstallState after;
    readGameFolderSetting(after);
    EXPECT_FALSE(after.gameFolderKnown);
    EXPECT_TRUE(after.goneGameFolder.empty());
}

TEST(GameFolderSetting, WriteIsOneLineAndAFolderWithoutFinalSeparatorStillJoins) {
    ScopedConfigHome config;
    rememberGameFolder("/games/Wreck, the Game/");
    EXPECT_EQ(readBytes(config.settingFile()), "/games/Wreck, the Game/\r\n");

    TempDir game;
    makeGame(game.path);
    // Written directly, as a path without its final separator: plain string joining would then run
    // the folder's name and "assets" together.
    writeBytes(config.settingFile(), game.path.string() + "\r\n");
    InstallState state;
    readGameFolderSetting(state);
    ASSERT_TRUE(state.gameFolderKnown);
    EXPECT_EQ(descriptorPath(state.gameFolder), game.path / "assets/cars/Car_Descriptor.txt");
}

// The command line remembers its --game on every install: the same folder again is not written.
TEST(GameFolderSetting, TheFolderAlreadyRememberedIsNotWrittenAgain) {
    ScopedConfigHome config;
    SeamReset seamReset;
    // Done before the hook is set, so the steps of this first write are not counted.
    rememberGameFolder("/games/w/");
    std::vector<faults::Step> changes;
    faults::setHook([&](faults::Step step, const fs::path&) {
        if (step != faults::Step::Open && step != faults::Step::Read && step != faults::Step::Status)
            changes.push_back(step);
        // No error is returned, so each step goes on as usual and the hook only watches.
        return std::error_code();
    });
    rememberGameFolder("/games/w/");
    EXPECT_TRUE(changes.empty());
    // A different folder must show up in changes; otherwise the empty list above could just mean
    // that the hook sees no writes.
    rememberGameFolder("/games/w2/");
    EXPECT_FALSE(changes.empty());
    EXPECT_EQ(readBytes(config.settingFile()), "/games/w2/\r\n");
}

TEST(GameFolderSetting, WriteMakesAMissingConfigFolder) {
    ScopedConfigHome config;
    TempDir home;
    // The config folder named here is not created by the test, so the write has to make it before
    // the file can exist.
    setEnvironment(configHomeVariable, home.path / "config");
    rememberGameFolder("/games/w/");
    EXPECT_EQ(readBytes(home.path / "config" / "KVX Car install.ini"), "/games/w/\r\n");
}
