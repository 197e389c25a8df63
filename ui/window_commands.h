#pragma once

// What the window's Load step and its Install button come to, whatever the toolkit draws them:
// the core's results and errors turned into whether the window is shown, stays open or closes,
// and the exit status the program ends with.

#include "exit_status.h"
#include "game/install_state.h"
#include "user_interface.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kvx {

// What a window keeps of its run between commands.
struct WindowRun {
    InstallState state;
    bool installing = false; // Install runs: no other command is taken, and the window stays
    bool ended = false;      // the window has closed, or is never to be shown
    ExitStatus exitStatus = Done;
    // How the last Install ended, once one has.
    std::optional<InstallOutcome> lastInstall;

    bool takesCommands() const { return !installing && !ended; }
};

// Start-up before the window is first shown. False when the window must never be shown: the
// package holds no car (InvalidArchive), or an error, whose description has been shown (Failed).
bool loadWindow(WindowRun& run, UserInterface& ui);

// The Install command; nothing while a command runs or once the window has ended. True when the
// window closes now: installed, or failed (the error's description has been shown, and the exit
// status is Failed).
bool pressInstall(WindowRun& run, UserInterface& ui);

// What the status line shows on hover after the last Install, beside its own text: for a car
// that "Already Exists!!!!", the way to update or remove it. Empty otherwise.
std::string statusHint(const WindowRun& run);

// Whether the Installed cars window may open now: not while Install runs, and only once the game
// folder is known, located here if need be (as Install locates it).
bool gameReadyForInstalledCars(WindowRun& run, UserInterface& ui);

// The game the player chose with Change… in the Installed cars window: the game of the rest of
// the run, so that the next Install and the next Installed cars work on it without asking.
void useChosenGame(WindowRun& run, const std::filesystem::path& gameFolder);

} // namespace kvx
