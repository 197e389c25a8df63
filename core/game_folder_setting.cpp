#include "game_folder_setting.h"

#include "file_system.h"
#include "install_error.h"
#include "line_reader.h"

#include <algorithm>

namespace kvx {

std::string parseGameFolderSetting(std::string_view bytes) {
    const std::size_t start = std::min(bytes.find_first_not_of(' '), bytes.size());
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    const std::string_view folder = bytes.substr(start, end - start);
    // The system cuts a path at a NUL byte, so a setting that holds one (a file zeroed by a crash)
    // names no folder, and Install asks for the game instead of failing on every try.
    if (folder.find('\0') != std::string_view::npos)
        return {};
    return std::string(folder);
}

void readGameFolderSetting(InstallState& state) {
    const std::filesystem::path file = settingFilePath();
    if (file.empty())
        return;
    std::string folder;
    try {
        folder = parseGameFolderSetting(readFileBytes(file));
    } catch (const InstallError&) {
        // No setting yet, or one that cannot be read: Install will ask for the game instead.
        return;
    }
    if (folder.empty())
        return;
    // A game that has moved would fail every Install with "Missing folder"; asking again lets the
    // player point at its new place, which locating then remembers.
    if (!folderExists(folder)) {
        state.goneGameFolder = folder;
        return;
    }
    state.gameFolder = folder;
    state.gameFolderKnown = true;
}

void writeGameFolderSetting(const std::filesystem::path& folder) {
    const std::filesystem::path file = settingFilePath();
    if (file.empty())
        throw InstallError("Cannot save the game folder: neither XDG_CONFIG_HOME nor HOME names a "
                           "folder for the file KVX Car install.ini.");
    // A fresh account may have no configuration folder yet; a failure here shows in the write.
    if (!entryExists(file.parent_path()))
        createFolder(file.parent_path());
    writeTextFile(file, folder.string());
}

} // namespace kvx
