/*
 * Carries out a window's commands on a WindowRun, talking to the player through UserInterface.
 * loadWindow decides whether the run goes on; pressInstall keeps its outcome in lastInstall, from
 * which statusHint makes its text. Failures thrown as InstallError become a message and an exit
 * status.
 */
#include "window_commands.h"

#include "cars/install_sequence.h"
#include "game/game_locating.h"
#include "install_error.h"
#include "installed_cars_layout.h"
#include "message.h"
#include "start_up.h"

#include <functional>

namespace kvx {

namespace {

// Runs a command over the core. An InstallError is shown to the player and makes the run end
// with Failed; false then.
bool succeeds(WindowRun& run, UserInterface& ui, const std::function<void()>& command) {
    // Other exceptions than InstallError pass on to the caller.
    try {
        command();
        return true;
    } catch (const InstallError& error) {
        ui.showMessage(error.description());
        run.exitStatus = exitStatusOf(error.kind());
        return false;
    }
}

} // namespace

bool loadWindow(WindowRun& run, UserInterface& ui) {
    bool ready = false;
    // Not ready without an InstallError means no status was set yet, hence InvalidArchive; after
    // an error, the status from succeeds stands.
    if (succeeds(run, ui, [&] { ready = startUp(run.state, ui) == StartUpResult::Ready; }) &&
        !ready)
        run.exitStatus = InvalidArchive;
    run.ended = !ready;
    return ready;
}

bool pressInstall(WindowRun& run, UserInterface& ui) {
    if (!run.takesCommands())
        return false;
    bool installed = false;
    run.installing = true;
    // An install that throws leaves this empty, so statusHint does not speak of an earlier
    // attempt.
    run.lastInstall.reset();
    const bool ran = succeeds(run, ui, [&] {
        run.lastInstall = runInstall(run.state, ui);
        installed = run.lastInstall == InstallOutcome::Installed;
    });
    run.installing = false;
    // True after an install or an InstallError; false for other outcomes, such as CarFolderExists.
    return installed || !ran;
}

std::string statusHint(const WindowRun& run) {
    if (run.lastInstall != InstallOutcome::CarFolderExists)
        return {};
    return shownName(run.state.carName) +
           " is in this game already. To update it or remove it, right-click this window (or "
           "press Shift+F10) and choose " +
           std::string(layout::installed_cars::menuEntry);
}

bool gameReadyForInstalledCars(WindowRun& run, UserInterface& ui) {
    // locateGame runs only while the game folder is unknown.
    return run.takesCommands() &&
           (run.state.gameFolderKnown || locateGame(run.state, ui) == LocateResult::Located);
}

void useChosenGame(WindowRun& run, const std::filesystem::path& gameFolder) {
    run.state.gameFolder = gameFolder;
    run.state.gameFolderKnown = true;
    run.state.goneGameFolder.clear();
}

} // namespace kvx
