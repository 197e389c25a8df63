#pragma once

// Checking a car package by the installer's own rules before it ships, without any game: what
// the installer will take as the car's name, whether the info file has its 19 lines, which names
// Windows cannot hold, and what will not be copied.

#include "platform/windows_names.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct Finding {
    enum class Severity { Note, Warning, Error };
    std::string file;     // a package file's bare name; empty for the package as a whole
    std::size_t line = 0; // 0 when the finding is about no one line
    Severity severity = Severity::Note;
    std::string message;
};

// Whether the package's own copies of the installer are checked, or pack puts this very installer
// in their place.
enum class InstallerCopies { Checked, ReplacedByPack };

// Every finding, in a fixed order: the car name, the info file, the names (sorted), what is not
// copied, the installer's copy, and the file count and size. Each is handed to report as it is
// found, so that what the check holds grows with the package's names alone (one list of them, as
// the install holds), not with its findings. InstallError when the folder cannot be listed.
// A package that is a zip file is checked as the install reads it (zip_package.h), from its
// package folder inside; a zip the installer refuses is one error, the refusal.
void checkPackage(const std::filesystem::path& packageFolder,
                  const std::function<void(const Finding&)>& report,
                  InstallerCopies installerCopies = InstallerCopies::Checked);
// The same findings, all together.
std::vector<Finding> checkPackage(const std::filesystem::path& packageFolder);

// What check says of a name that differs from first only in letter case.
std::string caseTwinProblem(const std::string& first);

// What check says of a package file named like one of the installer's own hidden files.
inline constexpr std::string_view installersOwnNameWords =
    "is named like one of the installer's own hidden files: it is not copied";

// The first of the package's names that check calls an error by its name alone (a name Windows
// cannot hold, two names that differ only in letter case), with check's words; nothing when none
// is. An install refuses such a package on every system before anything changes: the game reads
// its folders without regard to letter case on either.
std::optional<Finding> firstNameError(const std::vector<std::string>& names);

// "note", "warning" or "error".
const char* severityName(Finding::Severity severity);

} // namespace kvx
