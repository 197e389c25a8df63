#include "install_journal.h"

#include "file_system.h"
#include "install_error.h"

namespace kvx {

std::vector<std::filesystem::path> undo(const InstallJournal& journal) {
    std::vector<std::filesystem::path> left;
    for (auto it = journal.copiedFiles.rbegin(); it != journal.copiedFiles.rend(); ++it)
        if (removeEntry(*it))
            left.push_back(*it);
    for (auto it = journal.replacedFiles.rbegin(); it != journal.replacedFiles.rend(); ++it) {
        if (!it->kept.kept.empty() && !restoreKeptFile(it->kept))
            continue;
        if (!it->oldBytes) {
            if (removeEntry(it->path))
                left.push_back(it->path);
            continue;
        }
        try {
            replaceFile(it->path, *it->oldBytes);
        } catch (const InstallError&) {
            // Reported by name in the install's error, with the failure that started the undo.
            left.push_back(it->path);
        }
    }
    if (!journal.carFolder.empty() && removeEntry(journal.carFolder))
        left.push_back(journal.carFolder);
    return left;
}

void discardKeptFiles(InstallJournal& journal) {
    for (InstallJournal::ReplacedFile& file : journal.replacedFiles) {
        if (file.kept.kept.empty())
            continue;
        if (const std::error_code error = removeEntry(file.kept.kept))
            throw InstallError("Cannot remove " + utf8Of(file.kept.kept) + ": " + reasonOf(error) +
                               ".");
        file.kept.kept.clear();
    }
}

} // namespace kvx
