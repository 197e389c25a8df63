#pragma once

#include "game/install_state.h"
#include "user_interface.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kvx {

// The Install command: locate the game if need be, create the car folder, merge both text entries
// and copy every package file. Either the whole car is in the game, or the game is left as it was
// and InstallError says so (the setting written by locating stays).
// The car's folder is looked at once (checkCarFolder): what stands in its way gives the outcome
// and the status, with nothing changed.
[[nodiscard]] InstallOutcome runInstall(InstallState& state, UserInterface& ui);

} // namespace kvx
