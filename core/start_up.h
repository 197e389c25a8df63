#pragma once

#include "install_state.h"
#include "user_interface.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// Reads the setting, recovers an interrupted install in that game (see recovery.h), lists the
// package into the window and names the car. On InvalidArchive
// "invalid archive" has been shown and the window must never appear. A package folder that cannot
// be listed raises InstallError.
StartUpResult startUp(InstallState& state, UserInterface& ui);

// The ordinary files of the package folder, by name in the order Windows lists them (comesBefore),
// so that the car's name, the window's list and what is copied are the same on every system.
std::vector<std::string> scanPackage(const std::filesystem::path& folder);

struct CarName {
    std::string name;
    std::size_t index; // position of the ".h" file in the list
};

// The first name ending in exactly ".h" (lower case) with something before it.
std::optional<CarName> findCarName(const std::vector<std::string>& files);

} // namespace kvx
