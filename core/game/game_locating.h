#pragma once

// Asking the player where the game is, when the setting did not say: the answer is accepted by its
// bare file name alone, and the game folder is the folder that holds it.

#include "game/install_state.h"
#include "user_interface.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

inline constexpr std::string_view gameExecutableName = "KVX4400.exe";
inline constexpr std::string_view locateDialogTitle = "Please locate KVX4400.exe";

// Exactly "KVX4400.exe" or "kvx4400.exe": no other spelling.
bool isGameExecutableName(std::string_view bareName);

// What keeps the folder from being the game's, to follow "<folder> is not the game folder: "
// ("it holds no KVX4400.exe", "its folder assets holds no folder cars"); empty when it holds
// KVX4400.exe and assets/cars, each in any letter case.
std::string gameFolderLack(const std::filesystem::path& folder);

// The folder part of a full path, up to and including its last separator before the final
// character; empty when there is none.
std::string folderOfPath(std::string_view fullPath);

// Where the dialog asking for KVX4400.exe opens, where the game most probably is: the remembered
// game folder that is gone, or its nearest existing parent short of the root; else the first of
// the Steam "common" folders that exists; else home. Empty when none of them exists.
std::filesystem::path locateDialogFolder(const std::filesystem::path& goneGameFolder,
                                         const std::vector<std::filesystem::path>& steamCommons,
                                         const std::filesystem::path& home);

// The same for this run: its gone setting, this system's Steam folders and the user's home.
std::filesystem::path locateDialogFolder(const InstallState& state);

// Clears the status, asks for the executable and, when it is accepted, shows "Path=" and the
// folder, stores it in gameFolder and writes the setting (InstallError when that fails).
// gameFolderKnown is left alone. A folder that is not the game's (gameFolderLack), or whose path
// holds a line break, which the one-line setting cannot keep, is refused with a status saying so.
[[nodiscard]] LocateResult locateGame(InstallState& state, UserInterface& ui);

} // namespace kvx
