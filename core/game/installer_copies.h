#pragma once

// The copies of the installer a car package ships, as check reports them: which file each is,
// whether it is this very build (by the version marker in its bytes, see version.h), and whether
// players on Windows find the .exe they need.

#include "game/package_check.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// The Windows program's and the Linux program's names in a package.
inline constexpr const char* windowsProgramName = "kvx-car-installer.exe";
inline constexpr const char* linuxProgramName = "kvx-car-installer";

// The build that the version marker in a package file names (buildMarkedIn), read from the
// package's folder or its zip; InstallError when the file cannot be read.
using BuildOfFile = std::function<std::optional<std::string>(const std::string& name)>;

// One finding for each installer copy among the package's files (names as listed, any order;
// the findings follow the names' sorted order), then a warning when no copy is the .exe. A copy
// that cannot be read is an error naming it.
void checkInstallerCopies(const BuildOfFile& buildOf, const std::vector<std::string>& sortedNames,
                          std::vector<Finding>& findings);

} // namespace kvx
