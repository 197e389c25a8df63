/*
 * Asks the player for the game's executable, judges the answer by its bare name and cuts the game
 * folder from its full path. An accepted folder goes into the install state first and then into
 * the setting file; a rejected answer changes neither. The dialog's starting folder is worked out
 * separately, from places that still exist.
 */
#include "game_locating.h"

#include "file_system.h"
#include "game_places.h"
#include "game_folder_setting.h"

namespace kvx {

bool isGameExecutableName(std::string_view bareName) {
    return bareName == "KVX4400.exe" || bareName == "kvx4400.exe";
}

std::string folderOfPath(std::string_view fullPath) {
    // Starting one short of the end leaves a final separator out of the search: "/games/kvx/"
    // gives "/games/", not itself.
    std::size_t length = fullPath.empty() ? 0 : fullPath.size() - 1;
    while (length > 0 && !isFolderSeparator(fullPath[length - 1]))
        --length;
    return std::string(fullPath.substr(0, length));
}

std::filesystem::path locateDialogFolder(const std::filesystem::path& goneGameFolder,
                                         const std::vector<std::filesystem::path>& steamCommons,
                                         const std::filesystem::path& home) {
    // A root says nothing of where the game went; a Steam library says more.
    for (std::filesystem::path folder = goneGameFolder; folder.has_relative_path();
         folder = folder.parent_path()) {
        // Climbs to the nearest parent that still exists: with /games/old/kvx and /games/old gone,
        // the third pass returns /games.
        if (folderExists(folder))
            return folder;
    }
    for (const std::filesystem::path& common : steamCommons) {
        if (folderExists(common))
            return common;
    }
    // An empty path means that no candidate exists.
    return folderExists(home) ? home : std::filesystem::path();
}

std::filesystem::path locateDialogFolder(const InstallState& state) {
    return locateDialogFolder(state.goneGameFolder, steamCommonFolders(), homeFolder());
}

LocateResult locateGame(InstallState& state, UserInterface& ui) {
    ui.setStatus("");
    const FileChoice choice = ui.askForFile(std::string(locateDialogTitle));
    if (!isGameExecutableName(choice.bareName)) {
        ui.beep();
        ui.setStatus(choice.bareName + " is not KVX4400.exe");
        return LocateResult::Rejected;
    }
    const std::string folder = folderOfPath(choice.fullPath);
    if (folder.empty()) {
        // A dialog answers with a full path; a bare name would make every game path relative to
        // wherever the installer happens to run.
        ui.beep();
        ui.setStatus("No folder in " + choice.fullPath);
        return LocateResult::Rejected;
    }
    ui.setStatus("Path=" + folder);
    // Set before the write, so gameFolder keeps the new folder even when saving it throws.
    state.gameFolder = pathFromUtf8(folder);
    writeGameFolderSetting(state.gameFolder);
    return LocateResult::Located;
}

} // namespace kvx
