#pragma once

// A package run from inside a zip: Explorer copies the program it starts out of a zip into a
// folder of its own under the user's temporary folder (...\Temp\Temp1_<name>.zip\), often without
// the rest of the package. The installer then looks for that zip where downloads land and installs
// from it; where it finds none and the player does not pick it, the player is told how to unpack.
// (The archive tools of Linux desktops name their temporary folders after no zip: there the zip
// is given to the installer as its argument.)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

inline constexpr std::string_view unpackFirstAdvice =
    "Unpack the whole package first (right-click, Extract All) and run the installer from the "
    "unpacked folder.";

// Whether the package folder lies under the temporary folder in a folder whose name ends in
// ".zip" (letter case aside), as Explorer's copy of a zip does. Paths as UTF-8, with either
// separator.
bool looksLikeZipCopy(std::string_view packageFolder, std::string_view temporaryFolder);

// The zip's name that Explorer's copy carries: "Beetle.zip" for ...\Temp\Temp1_Beetle.zip\ (the
// "TempN_" that Explorer puts before it left out); empty when the folder is no such copy.
std::string zipNameOfCopy(std::string_view packageFolder, std::string_view temporaryFolder);

// Where a player's downloads land: the Downloads folder, the Desktop and Documents in the user's
// home folder, in that order.
std::vector<std::filesystem::path> downloadFolders();

// The first of the folders' zips of that name whose package holds a file equal byte for byte to
// program: the zip the running copy came from. A zip that cannot be read, or that the installer
// refuses, is not that zip, and the search goes on; nothing when no zip is.
std::optional<std::filesystem::path> findZipOfCopy(const std::string& zipName,
                                                   const std::vector<std::filesystem::path>& folders,
                                                   const std::filesystem::path& program);

// "invalid archive", and on a line of its own the advice when the package folder looks like
// Explorer's copy of a zip under this system's temporary folder.
std::string invalidArchiveMessage(const std::filesystem::path& packageFolder);

} // namespace kvx
