#pragma once

// Checking a car package by the installer's own rules before it ships, without any game: what
// the installer will take as the car's name, whether the info file has its 19 lines, which names
// Windows cannot hold, and what will not be copied.

#include "platform/windows_names.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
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

// "note", "warning" or "error".
const char* severityName(Finding::Severity severity);

} // namespace kvx
