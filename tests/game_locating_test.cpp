#include "game_locating.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvx::test;

TEST(GameLocating, OnlyTheTwoExactSpellingsAreTheGame) {
    for (const char* name : {"KVX4400.exe", "kvx4400.exe"})
        EXPECT_TRUE(isGameExecutableName(name)) << name;
    for (const char* name : {"Kvx4400.exe", "KVX4400.EXE", "KVX4400.exe ", "kvx4400", "", "x.exe"})
        EXPECT_FALSE(isGameExecutableName(name)) << name;
}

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
    ui.answers.push_back({"/games/Wreck/Kvx4400.exe", "Kvx4400.exe"});
    EXPECT_EQ(locateGame(state, ui), LocateResult::Rejected);
    EXPECT_EQ(ui.calls,
              (std::vector<std::string>{"status: ", "ask: Please locate KVX4400.exe", "beep",
                                        "status: Kvx4400.exe is not KVX4400.exe"}));
    EXPECT_TRUE(state.gameFolder.empty());
    EXPECT_FALSE(fs::exists(config.settingFile()));

    RecordingUi cancelled;
    EXPECT_EQ(locateGame(state, cancelled), LocateResult::Rejected);
    EXPECT_EQ(cancelled.calls.back(), "status:  is not KVX4400.exe");
}

TEST(GameLocating, AnAcceptedNameSetsTheFolderAndWritesTheSetting) {
    ScopedConfigHome config;
    InstallState state;
    RecordingUi ui;
    ui.answers.push_back({"/d/G/kvx4400.exe", "kvx4400.exe"});
    EXPECT_EQ(locateGame(state, ui), LocateResult::Located);
    EXPECT_EQ(ui.calls.back(), "status: Path=/d/G/");
    EXPECT_EQ(state.gameFolder, "/d/G/");
    EXPECT_FALSE(state.gameFolderKnown);
    EXPECT_EQ(readBytes(config.settingFile()), "/d/G/\r\n");
}
