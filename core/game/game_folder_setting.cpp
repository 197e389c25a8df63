#include "game/game_folder_setting.h"

#include "platform/file_system.h"
#include "game/game_locating.h"
#include "game/game_places.h"
#include "install_error.h"
#include "texts/line_reader.h"

#include <algorithm>
#include <vector>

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
    for (const SettingFile& file : settingFiles()) {
        std::string folder;
        try {
            // A path is far shorter than a line can be; a longer one names no folder.
            folder = parseGameFolderSetting(readFileStart(file.path, longestLine + 1));
            if (folder.size() > longestLine)
                folder.clear();
        } catch (const InstallError&) {
            // No setting yet, or one that cannot be read: the next copy, or else Install will ask
            // for the game.
            continue;
        }
        if (folder.empty())
            continue;
        // A game that has moved would fail every Install with "Missing folder"; asking again lets
        // the player point at its new place, which locating then remembers. Another copy may
        // still name one that is there.
        // A folder that is not the game's (a KVX4400.exe picked elsewhere) would fail the same
        // way, and is asked again for the same reason.
        const std::filesystem::path path = pathFromUtf8(folder);
        if (!gameFolderLack(path).empty()) {
            if (state.goneGameFolder.empty())
                state.goneGameFolder = path;
            continue;
        }
        state.gameFolder = path;
        state.gameFolderKnown = true;
        state.goneGameFolder.clear();
        return;
    }
}

namespace {

bool holdsAlready(const std::filesystem::path& file, const std::string& bytes) {
    try {
        return readFileStart(file, bytes.size() + 1) == bytes;
    } catch (const InstallError&) {
        // Missing or unreadable: written, and a failure to write is what the player hears of.
        return false;
    }
}

} // namespace

bool holdsLineBreak(std::string_view path) {
    return path.find_first_of("\r\n") != std::string_view::npos;
}

void rememberGameFolder(const std::filesystem::path& folder) {
    if (holdsLineBreak(utf8Of(folder)))
        throw InstallError(std::string(lineBreakInGamePath) + ": " + utf8Of(folder) + ".",
                           ErrorKind::NotTheGame);
    const std::vector<SettingFile> files = settingFiles();
    if (files.empty())
        throw InstallError("Cannot save the game folder: neither XDG_CONFIG_HOME nor HOME names a "
                           "folder for the file KVX Car install.ini.");
    const std::string text = utf8Of(folder);
    const std::string bytes = textFileBytes(text);
    for (const SettingFile& file : files) {
        // A setting that says it already is left as it is: written again, it would cost two syncs
        // of the disk on every install from the command line.
        if (holdsAlready(file.path, bytes))
            continue;
        try {
            // A fresh account may have no configuration folder yet.
            const std::filesystem::path folder = file.path.parent_path();
            if (!entryExists(folder))
                if (const std::error_code error = createFolder(folder);
                    error && error != std::errc::file_exists)
                    throw InstallError("Cannot create " + utf8Of(folder) + ": " + reasonOf(error) +
                                           ".",
                                       ErrorKind::FileFailure, error);
            writeTextFile(file.path, text);
        } catch (const InstallError&) {
            if (!file.optional)
                throw;
        }
    }
}

void forgetGameFolder() {
    for (const SettingFile& file : settingFiles()) {
        const std::error_code error = removeEntry(file.path);
        if (error && error != std::errc::no_such_file_or_directory && !file.optional)
            throw InstallError("Cannot remove " + utf8Of(file.path) + ": " + reasonOf(error) + ".");
    }
}

} // namespace kvx
