#pragma once

#include "game/install_state.h"
#include "game/package_scan.h"
#include "user_interface.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// Reads the setting, recovers an interrupted install in that game (see recovery.h), lists the
// package into the window and names the car. A package folder that is a zip file is opened as
// one (zip_package.h); a zip it refuses raises InstallError. On InvalidArchive
// "invalid archive" has been shown and the window must never appear. A package folder that cannot
// be listed raises InstallError.
StartUpResult startUp(InstallState& state, UserInterface& ui);

} // namespace kvx
