#pragma once

// What an install has changed in the game so far, kept so that a failure can put every byte back.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

struct InstallJournal {
    struct ReplacedFile {
        std::filesystem::path path;
        std::optional<std::string> oldBytes; // none: the install created the file
    };

    std::filesystem::path carFolder; // created by this install
    std::vector<ReplacedFile> replacedFiles;
    std::vector<std::filesystem::path> copiedFiles; // noted before each copy starts
};

// Undoes the journal, newest change first, and returns what could not be put back.
std::vector<std::filesystem::path> undo(const InstallJournal& journal);

} // namespace kvx
