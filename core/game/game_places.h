#pragma once

// Where this game and its installer keep things on each system: the copies of the game folder
// setting, the Steam libraries that may hold the game, and the advice a player gets when the
// system refuses a folder. The file-system layer offers the mechanism (the user's config folder,
// a registry text); the knowledge of names and places is here.

#include <filesystem>
#include <string_view>
#include <vector>

namespace kvx {

// One copy of the game folder setting, "KVX Car install.ini".
struct SettingFile {
    std::filesystem::path path;
    // A copy kept for other programs where the system allows it: a refused write is no error.
    bool optional = false;
};

// The copies of the setting in the order they are read; every one is written. On Linux one, in
// $XDG_CONFIG_HOME or ~/.config (none when the environment names neither). On Windows the one in
// %LOCALAPPDATA%, then the optional one at the root of drive C: that other installers share,
// which a standard user may not be allowed to write (the only one, and then required, when
// %LOCALAPPDATA% is not set).
std::vector<SettingFile> settingFiles();

// What a player can do when the account may not create a folder in the game, to follow the
// system's reason in the status line; empty where there is no such advice.
std::string_view deniedFolderAdvice();

// The "steamapps/common" folders of the places where Steam is usually installed on this system,
// most likely first; whether they exist is not tested.
std::vector<std::filesystem::path> steamCommonFolders();

} // namespace kvx
