/*
 * Turns the player's answer to a file dialog into the game folder and vets folders against the
 * disk. locateGame checks the executable's bare name, cuts the folder out of the full path,
 * refuses line breaks and then asks gameFolderLack. Each refusal beeps, leaves its reason in the
 * status and returns before the state is touched. The setting's reader applies gameFolderLack too,
 * so a remembered folder and a picked one pass the same test.
 */
#include "game/game_locating.h"

#include "platform/file_system.h"
#include "game/game_folder_setting.h"
#include "game/game_paths.h"
#include "game/game_places.h"
#include "install_error.h"

namespace kvx {

std::string gameFolderLack(const std::filesystem::path& folder) {
    if (!folderExists(folder))
        return "it does not exist";
    try {
        if (!entryExists(folder / pathFromUtf8(gameExecutableName)) &&
            !findNameIgnoringCase(folder, gameExecutableName))
            return "it holds no " + std::string(gameExecutableName);
        // Carries the spelling found on disk, so the refusal about cars names the folder as the
        // player sees it.
        const std::filesystem::path assets = gamePath(folder, {"assets"});
        if (!folderExists(assets))
            return "it holds no folder assets";
        if (!folderExists(gamePath(folder, {"assets", "cars"})))
            return "its folder " + utf8Of(assets.filename()) + " holds no folder cars";
    } catch (const InstallError& error) {
        // A folder that cannot be looked into counts as lacking, with the error's own words as the
        // reason.
        return error.description();
    }
    return {};
}

bool isGameExecutableName(std::string_view bareName) {
    return bareName == "KVX4400.exe" || bareName == "kvx4400.exe";
}

std::string folderOfPath(std::string_view fullPath) {
    // The search starts before the last character, so a final separator does not count: "/a/b/"
    // gives "/a/", and "/a/KVX4400.exe" gives "/a/" too.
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
        // For a gone /mnt/disk/KVX this tries that folder, then /mnt/disk, then /mnt. An empty
        // path never enters the loop.
        if (folderExists(folder))
            return folder;
    }
    for (const std::filesystem::path& common : steamCommons) {
        if (folderExists(common))
            return common;
    }
    return folderExists(home) ? home : std::filesystem::path();
}

std::filesystem::path locateDialogFolder(const InstallState& state) {
    return locateDialogFolder(state.goneGameFolder, steamCommonFolders(), homeFolder());
}

LocateResult locateGame(InstallState& state, UserInterface& ui) {
    ui.setStatus({});
    const FileChoice choice = ui.askForFile(std::string(locateDialogTitle));
    if (!isGameExecutableName(choice.bareName)) {
        ui.beep();
        ui.setStatus(named("", choice.bareName, " is not KVX4400.exe"));
        return LocateResult::Rejected;
    }
    const std::string folder = folderOfPath(choice.fullPath);
    if (folder.empty()) {
        // A dialog answers with a full path; a bare name would make every game path relative to
        // wherever the installer happens to run.
        ui.beep();
        ui.setStatus(named("No folder in ", choice.fullPath, ""));
        return LocateResult::Rejected;
    }
    // rememberGameFolder would throw for such a folder; caught here, it is a plain refusal and the
    // state keeps its old folder.
    if (holdsLineBreak(folder)) {
        ui.beep();
        ui.setStatus(Message{std::string(lineBreakInGamePath) + " and locate the game again.", "",
                             ""});
        return LocateResult::Rejected;
    }
    if (const std::string lack = gameFolderLack(pathFromUtf8(folder)); !lack.empty()) {
        ui.beep();
        ui.setStatus(named("", folder, " is not the game folder: " + lack + "."));
        return LocateResult::Rejected;
    }
    ui.setStatus(named("Path=", folder, ""));
    state.gameFolder = pathFromUtf8(folder);
    // The state is set first: if saving throws, gameFolder already holds the new folder and the
    // error goes on to the caller.
    rememberGameFolder(state.gameFolder);
    return LocateResult::Located;
}

} // namespace kvx
