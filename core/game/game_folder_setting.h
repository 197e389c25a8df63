#pragma once

// The one setting: which folder holds the game. It is a text file of one line, the folder as
// locating found it in UTF-8, shared by every copy of the installer of this user. Where the
// system keeps more than one copy (settingFiles), the first that names a folder is read and each
// is written.

#include "game/install_state.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

// The folder named by a setting file's bytes: its first line up to CR, LF or the end, with leading
// spaces skipped. Empty when the file names none, as when that line holds a NUL byte.
std::string parseGameFolderSetting(std::string_view bytes);

// Start-up's read. When the setting names a folder that holds the game (gameFolderLack), stores it
// in gameFolder and sets gameFolderKnown; a missing, unreadable or empty setting leaves both alone
// and says nothing, and so does one whose folder is gone or is not the game's, which is kept in
// goneGameFolder instead. Only the head of each copy is read, whatever its size.
void readGameFolderSetting(InstallState& state);

// Every copy of the setting names the folder from now on: as locating or --game found it, or for
// a player who points the installer at another game. A copy that already says so is left as it
// is. Raises InstallError when a copy that is not optional cannot be written.
void rememberGameFolder(const std::filesystem::path& folder);
// Every copy of the setting is removed, so that the next Install asks where the game is. Raises
// InstallError when a copy that is not optional cannot be removed; one that is not there is none.
void forgetGameFolder();

// The one-line setting cannot keep a path with a line break: it would be remembered cut there, and
// the next run would change another folder. Such a folder is refused wherever it is given, in
// these words and what to do next, and the setting is never written for it.
inline constexpr std::string_view lineBreakInGamePath =
    "The game folder's path holds a line break, which the installer cannot remember: rename the "
    "folder without it";
bool holdsLineBreak(std::string_view path);

} // namespace kvx
