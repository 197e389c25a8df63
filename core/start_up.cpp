#include "start_up.h"

#include "change/game_change.h"
#include "change/recovery.h"
#include "game/game_folder_setting.h"
#include "game/zip_copy.h"
#include "platform/file_system.h"
#include "platform/windows_names.h"

#include <algorithm>

namespace kvx {

StartUpResult openPackage(InstallState& state, ChangeUi& ui) {
    state.gameFolderKnown = false;
    readGameFolderSetting(state);
    // An install that a crash interrupted is put back before anything else is shown.
    if (state.gameFolderKnown && !state.gameFolder.empty())
        recoverIfFree(state.gameFolder, ui);

    state.packageFiles = scanPackage(state.packageFolder);
    const std::optional<CarName> car = findCarName(state.packageFiles);
    if (!car) {
        ui.showMessage(invalidArchiveMessage(state.packageFolder));
        return StartUpResult::InvalidArchive;
    }
    state.carName = car->name;
    state.carFileIndex = car->index;
    return StartUpResult::Ready;
}

StartUpResult startUp(InstallState& state, UserInterface& ui) {
    if (openPackage(state, ui) == StartUpResult::InvalidArchive)
        return StartUpResult::InvalidArchive;
    for (const std::string& name : state.packageFiles)
        ui.addListItem(name);
    ui.setCarLabel(named("Car to be installed: ", state.carName, ""));
    ui.selectListItem(state.carFileIndex);
    return StartUpResult::Ready;
}

} // namespace kvx
