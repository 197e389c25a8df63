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

// Reads the setting, recovers an interrupted change in that game (see recovery.h), lists the
// package and names the car, into state: what the window and the command line both start with.
// On InvalidArchive "invalid archive" has been shown and nothing is to be installed. A package
// folder that cannot be listed raises InstallError. A package folder that is a zip file is opened
// as one (zip_package.h); a zip it refuses raises InstallError (ErrorKind::InvalidArchive).
[[nodiscard]] StartUpResult openPackage(InstallState& state, ChangeUi& ui);

// The window's start: openPackage, then the package's files into the window's list, the car's
// file selected and its name on the label. Started from Explorer's copy of a lone installer out
// of a zip (zip_copy.h), the zip it came from is the package: the one found where downloads land
// that holds this very program, or the one the player picks when asked "Please locate
// <name>.zip". On InvalidArchive the window must never appear, and
// is given nothing.
[[nodiscard]] StartUpResult startUp(InstallState& state, UserInterface& ui);

} // namespace kvx
