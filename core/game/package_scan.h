#pragma once

// What a package folder holds, as every part of the installer lists it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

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
