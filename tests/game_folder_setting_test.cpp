#include "game_folder_setting.h"
#include "game_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvx::test;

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

TEST(GameFolderSetting, ReadStoresAFolderOnlyWhenTheSettingNamesOneThatExists) {
    ScopedConfigHome config;
    TempDir games;
    const std::string wreck = (games.path / "Wreck" / "").string();
    fs::create_directory(games.path / "Wreck");
    const std::string moved = (games.path / "Moved" / "").string();
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // none: no setting file
        bool known;
        std::string gone;
    };
    for (const Case& c :
         {Case{"missing", std::nullopt, false, ""}, Case{"empty", "", false, ""},
          Case{"blank line", "\r\n", false, ""}, Case{"folder", wreck + "\r\n", true, ""},
          Case{"folder that is gone", moved + "\r\n", false, moved}}) {
        fs::remove(config.settingFile());
        if (c.bytes)
            writeBytes(config.settingFile(), *c.bytes);
        InstallState state;
        state.gameFolder = "/before";
        readGameFolderSetting(state);
        EXPECT_EQ(state.gameFolderKnown, c.known) << c.name;
        EXPECT_EQ(state.gameFolder, c.known ? wreck : "/before") << c.name;
        EXPECT_EQ(state.goneGameFolder, c.gone) << c.name;
    }
}

TEST(GameFolderSetting, WriteIsOneLineAndAFolderWithoutFinalSeparatorStillJoins) {
    ScopedConfigHome config;
    writeGameFolderSetting("/games/Wreck, the Game/");
    EXPECT_EQ(readBytes(config.settingFile()), "/games/Wreck, the Game/\r\n");

    TempDir game;
    writeBytes(config.settingFile(), game.path.string() + "\r\n");
    InstallState state;
    readGameFolderSetting(state);
    ASSERT_TRUE(state.gameFolderKnown);
    EXPECT_EQ(descriptorPath(state.gameFolder), game.path / "assets/cars/Car_Descriptor.txt");
}

TEST(GameFolderSetting, WriteMakesAMissingConfigFolder) {
    ScopedConfigHome config;
    TempDir home;
    setEnvironment(configHomeVariable, home.path / "config");
    writeGameFolderSetting("/games/w/");
    EXPECT_EQ(readBytes(home.path / "config" / "KVX Car install.ini"), "/games/w/\r\n");
}
