#pragma once

// What a package folder holds, as every part of the installer lists it.

#include "platform/name_list.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// The ordinary files of the package folder, by name in the order Windows lists them (comesBefore),
// so that the car's name, the window's list and what is copied are the same on every system.
// A file named like one of the installer's own hidden files is left out on every system, as it is
// on Linux, where such a name is hidden: copied into a car folder it would stand where the
// installer writes its own (the receipt), or be taken for one of its leftovers.
std::vector<std::string> scanPackage(const std::filesystem::path& folder);
// The same list held compactly, each name once, never as a vector of strings: a package of
// 200,000 files takes little more than their names.
NameList scanPackageNames(const std::filesystem::path& folder);

// Whether the name, in any letter case, is one the installer gives its own hidden files:
// ".kvx-" and what follows (the lock, the journal, the receipt, a folder on its way out), or a
// file's hidden name beside it (".X.kvx-new", ".X.kvx-old").
bool isInstallersOwnName(std::string_view name);

struct CarName {
    std::string name;
    std::size_t index; // position of the ".h" file in the list
};

// The first name ending in exactly ".h" (lower case) with something before it.
std::optional<CarName> findCarName(const std::vector<std::string>& files);
std::optional<CarName> findCarName(const NameList& files);

} // namespace kvx
