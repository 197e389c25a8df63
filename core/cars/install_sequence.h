#pragma once

#include "game/install_state.h"
#include "user_interface.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kvx {

// Installs the package's car into the game state names, as one change: the car folder, both
// text entries merged into the five texts, every package file copied, the receipt. Either the
// whole car is in the game, or the game is left as it was and InstallError says so. The car's
// folder is looked at once (checkCarFolder): what stands in its way gives the outcome and the
// status, with nothing changed. What the command line's install runs, and the window's Install
// after locating.
[[nodiscard]] InstallOutcome installCar(const InstallState& state, ChangeUi& ui);

// The window's Install: locates the game when no setting named it (the setting written by
// locating stays), then installCar.
[[nodiscard]] InstallOutcome runInstall(InstallState& state, UserInterface& ui);

} // namespace kvx
