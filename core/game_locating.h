#pragma once

// Asking the player where the game is, when the setting did not say: the answer is accepted by its
// bare file name alone, and the game folder is the folder that holds it.

#include "install_state.h"
#include "user_interface.h"

#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view gameExecutableName = "KVX4400.exe";
inline constexpr std::string_view locateDialogTitle = "Please locate KVX4400.exe";

// Exactly "KVX4400.exe" or "kvx4400.exe": no other spelling.
bool isGameExecutableName(std::string_view bareName);

// The folder part of a full path, up to and including its last separator before the final
// character; empty when there is none.
std::string folderOfPath(std::string_view fullPath);

// Clears the status, asks for the executable and, when it is accepted, shows "Path=" and the
// folder, stores it in gameFolder and writes the setting (InstallError when that fails).
// gameFolderKnown is left alone.
LocateResult locateGame(InstallState& state, UserInterface& ui);

} // namespace kvx
