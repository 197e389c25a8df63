#pragma once

// What an install has changed in the game so far, kept so that a failure can put every byte back.

#include "file_system.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct InstallJournal {
    struct ReplacedFile {
        std::filesystem::path path;
        bool existed = true; // false: the install created the file
        KeptFile kept;       // the old content, while it is still kept
    };

    std::filesystem::path carFolder; // created by this install
    std::vector<ReplacedFile> replacedFiles;
    std::vector<std::filesystem::path> copiedFiles; // noted before each copy starts
};

// Undoes the journal, newest change first, and returns what could not be put back.
std::vector<std::filesystem::path> undo(const InstallJournal& journal);

// What the player is told after an undo: whenNothingLeft ("Nothing was installed") where every
// change was put back, else every path left changed.
std::string undoReport(const std::vector<std::filesystem::path>& left,
                       std::string_view whenNothingLeft);

// Once everything is in place, removes the kept old contents. The change is complete by then and
// stays so: a kept file that cannot be removed is left, and what comes back names each such file
// with the reason (empty when every one is gone).
std::string discardKeptFiles(InstallJournal& journal);

} // namespace kvx
