#include "start_up.h"

#include "change/game_change.h"
#include "change/recovery.h"
#include "game/game_folder_setting.h"
#include "game/zip_copy.h"
#include "game/zip_package.h"
#include "platform/file_system.h"
#include "platform/windows_names.h"

#include <algorithm>
#include <memory>

namespace kvx {

StartUpResult openPackage(InstallState& state, ChangeUi& ui) {
    state.gameFolderKnown = false;
    readGameFolderSetting(state);
    // An install that a crash interrupted is put back before anything else is shown.
    if (state.gameFolderKnown && !state.gameFolder.empty())
        recoverIfFree(state.gameFolder, ui);

    // A zip given as the package is read as it is, its directory checked whole first.
    if (isZipPath(state.packageFolder) &&
        entryKindOf(state.packageFolder) == FolderEntry::Kind::File) {
        auto zip = std::make_shared<ZipPackage>(openZipPackage(state.packageFolder));
        state.packageFiles = zip->files;
        state.packageZip = std::move(zip);
    } else {
        state.packageFiles = scanPackage(state.packageFolder);
    }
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
