#pragma once

// Where the installer's files lie in the game folder. A game copied from Windows keeps whatever
// letter case its names had, so where the file system tells case apart, each component without an
// exact match is found in any case.

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kvx {

// The game folder with the components appended; a component found nowhere is kept as given, so
// that the error of the operation on it names it.
std::filesystem::path gamePath(const std::filesystem::path& gameFolder,
                               std::initializer_list<std::string_view> components);

std::filesystem::path carsFolderPath(const std::filesystem::path& gameFolder);
std::filesystem::path descriptorPath(const std::filesystem::path& gameFolder);
// US, US zombie, UK, UK zombie: the order in which they are written.
std::array<std::filesystem::path, 4> stringsFilePaths(const std::filesystem::path& gameFolder);

// A name from a package or a command line becomes exactly one folder or file name in the game,
// never a way out of its folder: not empty, not "." or "..", no separator, and on Windows no
// drive ("C:name" would leave the folder it is appended to).
bool isSingleName(const std::string& name);

} // namespace kvx
