#include "start_up.h"

#include "platform/file_system.h"
#include "game/game_folder_setting.h"
#include "change/recovery.h"
#include "platform/windows_names.h"
#include "game/zip_copy.h"

#include <algorithm>

namespace kvx {

StartUpResult startUp(InstallState& state, UserInterface& ui) {
    state.gameFolderKnown = false;
    readGameFolderSetting(state);
    // An install that a crash interrupted is put back before anything else is shown.
    if (state.gameFolderKnown && !state.gameFolder.empty())
        recoverIfLockFree(state.gameFolder, ui);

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
