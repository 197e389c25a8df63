/*
 * Brings the program from launch to a named car: setting, recovery, package list, then name.
 * startUp fills InstallState in that order, and findCarName works on the list scanPackage sorted,
 * so the index it returns fits both state.packageFiles and the rows added to the window.
 */
#include "start_up.h"

#include "file_system.h"
#include "game_folder_setting.h"
#include "game_change.h"
#include "recovery.h"
#include "windows_names.h"
#include "zip_copy.h"

#include <algorithm>

namespace kvx {

std::vector<std::string> scanPackage(const std::filesystem::path& folder) {
    std::vector<std::string> files = listOrdinaryFiles(folder);
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return comesBefore(a, b); });
    return files;
}

std::optional<CarName> findCarName(const std::vector<std::string>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        // A bare ".h" is two bytes long and is passed over, as it would give an empty name.
        // "viper.h" at position 3 gives {"viper", 3}.
        if (name.size() > 2 && name.ends_with(".h"))
            return CarName{name.substr(0, name.size() - 2), i};
    }
    return std::nullopt;
}

StartUpResult startUp(InstallState& state, UserInterface& ui) {
    // Cleared before the setting is read, so that a value left in state cannot set off a recovery.
    state.gameFolderKnown = false;
    readGameFolderSetting(state);
    // An install that a crash interrupted is put back before anything else is shown.
    if (state.gameFolderKnown && !state.gameFolder.empty())
        recoverIfFree(state.gameFolder, ui);

    state.packageFiles = scanPackage(state.packageFolder);
    for (const std::string& name : state.packageFiles)
        ui.addListItem(name);

    const std::optional<CarName> car = findCarName(state.packageFiles);
    if (!car) {
        ui.showMessage(invalidArchiveMessage(state.packageFolder));
        return StartUpResult::InvalidArchive;
    }
    state.carName = car->name;
    ui.setCarLabel(named("Car to be installed: ", state.carName, ""));
    state.carFileIndex = car->index;
    ui.selectListItem(state.carFileIndex);
    return StartUpResult::Ready;
}

} // namespace kvx
