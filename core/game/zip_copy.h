#pragma once

// A package run from inside a zip: Explorer copies the program it starts out of a zip into a
// folder of its own under the user's temporary folder (...\Temp\Temp1_<name>.zip\), often without
// the rest of the package. The installer then finds no car; the player is told how to unpack it.

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view unpackFirstAdvice =
    "Unpack the whole package first (right-click, Extract All) and run the installer from the "
    "unpacked folder.";

// Whether the package folder lies under the temporary folder in a folder whose name ends in
// ".zip" (letter case aside), as Explorer's copy of a zip does. Paths as UTF-8, with either
// separator.
bool looksLikeZipCopy(std::string_view packageFolder, std::string_view temporaryFolder);

// "invalid archive", and on a line of its own the advice when the package folder looks like
// Explorer's copy of a zip under this system's temporary folder.
std::string invalidArchiveMessage(const std::filesystem::path& packageFolder);

} // namespace kvx
