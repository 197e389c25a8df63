#include "start_up.h"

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
        recoverIfLockFree(state.gameFolder, ui);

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

namespace {

// Explorer's copy of a lone installer out of a zip: the zip it came from, found where downloads
// land or picked by the player, becomes the package. A copy that holds the car (Explorer copied
// the whole zip) installs as it is; a cancelled dialog leaves the copy, which is then an invalid
// archive with the advice to unpack.
void useZipOfCopy(InstallState& state, UserInterface& ui) {
    const std::filesystem::path temporary = temporaryFolder();
    if (temporary.empty() || !folderExists(state.packageFolder))
        return;
    const std::string zipName = zipNameOfCopy(utf8Of(state.packageFolder), utf8Of(temporary));
    if (zipName.empty() || findCarName(scanPackage(state.packageFolder)))
        return;
    if (const auto zip = findZipOfCopy(zipName, downloadFolders(), programFile())) {
        state.packageFolder = *zip;
        return;
    }
    const FileChoice choice = ui.askForZip(zipName);
    if (!choice.bareName.empty() && isZipPath(pathFromUtf8(choice.fullPath)))
        state.packageFolder = pathFromUtf8(choice.fullPath);
}

} // namespace

StartUpResult startUp(InstallState& state, UserInterface& ui) {
    useZipOfCopy(state, ui);
    if (openPackage(state, ui) == StartUpResult::InvalidArchive)
        return StartUpResult::InvalidArchive;
    for (const std::string& name : state.packageFiles)
        ui.addListItem(name);
    ui.setCarLabel(named("Car to be installed: ", state.carName, ""));
    ui.selectListItem(state.carFileIndex);
    return StartUpResult::Ready;
}

} // namespace kvx
