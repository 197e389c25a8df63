/*
 * Takes an install back from its journal, or drops the kept old contents once the install stands,
 * and words the outcome for the player. The two ways exclude each other: undo restores from the
 * very files that discardKeptFiles removes.
 */
#include "install_journal.h"

#include "file_system.h"
#include "install_error.h"

namespace kvx {

std::vector<std::filesystem::path> undo(const InstallJournal& journal) {
    std::vector<std::filesystem::path> left;
    // A removal that fails is noted and the loop goes on, so one stuck file does not keep the rest
    // from being undone.
    for (auto it = journal.copiedFiles.rbegin(); it != journal.copiedFiles.rend(); ++it)
        if (removeEntry(*it))
            left.push_back(*it);
    // Backwards, so that if a path was replaced twice, its oldest content is restored last and
    // stays.
    for (auto it = journal.replacedFiles.rbegin(); it != journal.replacedFiles.rend(); ++it) {
        // Whatever cannot be put back is reported by name in the install's error, with the
        // failure that started the undo.
        if (it->existed ? restoreKeptFile(it->kept) : removeEntry(it->path))
            left.push_back(it->path);
    }
    // The folder comes after the files copied into it.
    if (!journal.carFolder.empty() && removeEntry(journal.carFolder))
        left.push_back(journal.carFolder);
    return left;
}

std::string discardKeptFiles(InstallJournal& journal) {
    std::string left;
    for (InstallJournal::ReplacedFile& file : journal.replacedFiles) {
        // An empty path means there is no kept content to remove.
        if (file.kept.kept.empty())
            continue;
        if (const std::error_code error = removeEntry(file.kept.kept)) {
            left += '\n';
            left += utf8Of(file.kept.kept);
            left += ": ";
            left += reasonOf(error);
            left += '.';
        }
        // Cleared even when the removal failed, so a second call neither tries nor reports the
        // file again.
        file.kept.kept.clear();
    }
    if (left.empty())
        return left;
    return "These copies of old game files could not be removed:" + left;
}

std::string undoReport(const std::vector<std::filesystem::path>& left,
                       std::string_view whenNothingLeft) {
    if (left.empty())
        return std::string(whenNothingLeft) + ": the game was left as it was.";
    std::string report = "The game could not be put back as it was. Left changed:";
    for (const std::filesystem::path& path : left) {
        report += '\n';
        report += utf8Of(path);
    }
    return report;
}

} // namespace kvx
