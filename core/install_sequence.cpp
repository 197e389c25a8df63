#include "install_sequence.h"

#include "car_info.h"
#include "car_receipt.h"
#include "crash_journal.h"
#include "descriptor_merge.h"
#include "file_system.h"
#include "game_locating.h"
#include "game_paths.h"
#include "game_places.h"
#include "install_error.h"
#include "install_journal.h"
#include "line_reader.h"
#include "merged_text.h"
#include "package_copy.h"
#include "recovery.h"
#include "strings_merge.h"
#include "text_stream.h"
#include "work_threads.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A game text file's new content, complete in its temporary file beside it, and what the
// journal knows of it.
struct TextChange {
    Replacement replacement;
    Fingerprint newContent;
};

// Removes the temporary files of changes that have not taken their file's place.
void removeTemporaries(const std::vector<TextChange>& changes, std::size_t from) {
    for (std::size_t i = from; i < changes.size(); ++i)
        (void)removeEntry(changes[i].replacement.temporary);
}

// Which of the five files to write: a strings file that is the same file as an earlier one (two
// names linked to one file) is written once, as all four take the same text. The descriptor's
// text cannot be shared with a strings file.
std::array<bool, 5> filesToWrite(const std::array<fs::path, 5>& files,
                                 const std::vector<Replacement>& replacements) {
    std::array<bool, 5> written{};
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i] = true;
        for (std::size_t j = 0; j < i && written[i]; ++j) {
            if (!written[j] || !replacements[i].existed ||
                !isSameFile(replacements[i].target, replacements[j].target))
                continue;
            if (j == 0)
                throw InstallError("Cannot write " + utf8Of(files[i]) + ": it is the same file as " +
                                   utf8Of(files[0]) + ", which takes another text.");
            written[i] = false;
        }
    }
    return written;
}

// All five new texts complete in temporary files beside the game's before the first one takes
// its place, so that a short info file, a missing game file or a full disk stops the install with
// no game file changed. The descriptor and the US strings file are merged as they are read, in
// the same memory whatever their size, each on a thread of its own; the other three strings
// files are the system's copies of the US one, made at the same time. Every file's names go into
// the journal before any temporary file is made, and a file's new content once its temporary file
// holds all of it, so that recovery can tell the new content from an edit made since: a journal
// sync for all five names, one for the descriptor's new content and one for the strings files'.
// A merged file's old content is noted with its new content, from the same read: recovery needs
// it only once the file may have been renamed over, which happens after that record. The first
// failure, here or in the work beside it that shares failure, stops the rest, and no temporary
// file outlives it.
std::vector<TextChange> writeNewTexts(const InstallState& state, FirstFailure& failure) {
    LineReader info = openReader(infoFilePath(state), Links::Refused);
    const std::string descriptorEntry = readDescriptorEntry(info);
    const std::string stringsEntry = readStringsEntry(info);
    closeReader(info);

    const fs::path& game = state.gameFolder;
    const auto stringsFiles = stringsFilePaths(game);
    const std::array<fs::path, 5> files{descriptorPath(game), stringsFiles[0], stringsFiles[1],
                                        stringsFiles[2], stringsFiles[3]};
    std::vector<Replacement> replacements;
    replacements.reserve(files.size());
    for (const fs::path& file : files)
        replacements.push_back(prepareReplacement(file, true, game));
    const std::array<bool, 5> written = filesToWrite(files, replacements);
    std::vector<JournalRecord> replacing;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!written[i])
            continue;
        const Replacement& replacement = replacements[i];
        const bool merged = i < 2;
        const std::string temporaryName = utf8Of(replacement.temporary.filename());
        const std::string keptName = utf8Of(replacement.kept.filename());
        if (merged && replacement.existed) {
            replacing.push_back(
                replacingRecordOldContentLater(replacement.target, temporaryName, keptName));
        } else {
            // A copied file's old content is read for nothing else, so it is read here.
            std::optional<Fingerprint> oldContent;
            if (replacement.existed)
                oldContent = fingerprintOfFile(replacement.target);
            replacing.push_back(
                replacingRecord(replacement.target, temporaryName, keptName, oldContent));
        }
    }
    appendToJournal(game, replacing);

    // Each file's change is noted here as soon as its temporary file is complete, before its
    // record, so that a failure after it removes the file.
    std::array<std::optional<TextChange>, 5> made;
    std::mutex journalMutex;
    const auto noteComplete = [&](const std::vector<JournalRecord>& replaced) {
        const std::lock_guard lock(journalMutex);
        appendToJournal(game, replaced);
    };
    const auto copyOfUs = [&](std::size_t i) {
        return [&, i] {
            stopIfOtherFailed(failure);
            copyReplacement(replacements[1], replacements[i]);
            made[i] = TextChange{replacements[i], made[1]->newContent};
        };
    };
    runTogether(
        failure,
        {[&] {
             stopIfOtherFailed(failure);
             const MergedContents contents =
                 writeMerged(replacements[0], streamDescriptorMerge, descriptorEntry);
             made[0] = TextChange{replacements[0], contents.newContent};
             noteComplete({replacedRecord(replacements[0].target, contents.newContent,
                                          contents.oldContent)});
         },
         [&] {
             stopIfOtherFailed(failure);
             const MergedContents contents =
                 writeMerged(replacements[1], streamStringsMerge, stringsEntry);
             made[1] = TextChange{replacements[1], contents.newContent};
             std::vector<std::function<void()>> copies;
             for (std::size_t i = 2; i < replacements.size(); ++i)
                 if (written[i])
                     copies.push_back(copyOfUs(i));
             runTogether(failure, std::move(copies));
             stopIfOtherFailed(failure);
             std::vector<JournalRecord> replaced{
                 replacedRecord(replacements[1].target, contents.newContent, contents.oldContent)};
             for (std::size_t i = 2; i < replacements.size(); ++i)
                 if (written[i])
                     replaced.push_back(replacedRecord(replacements[i].target, contents.newContent));
             noteComplete(replaced);
         }});
    if (failed(failure)) {
        for (const std::optional<TextChange>& change : made)
            if (change)
                (void)removeEntry(change->replacement.temporary);
        throw StoppedByOtherFailure{};
    }
    std::vector<TextChange> changes;
    for (std::size_t i = 0; i < made.size(); ++i)
        if (written[i])
            changes.push_back(std::move(*made[i]));
    return changes;
}

void putTextsInPlace(const std::vector<TextChange>& changes, InstallJournal& journal) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Replacement& replacement = changes[i].replacement;
        try {
            completeReplacement(replacement);
        } catch (...) {
            removeTemporaries(changes, i + 1);
            throw;
        }
        // Noted only once in place: a failed replacement leaves the old file untouched.
        journal.replacedFiles.push_back({replacement.target, replacement.existed,
                                         KeptFile{replacement.kept, replacement.target}});
    }
}

// The package files and where each goes; a name that is not one plain name stops the install
// before anything is copied.
std::vector<FileCopy> packageCopies(const InstallState& state, const fs::path& carFolder) {
    std::vector<FileCopy> copies;
    copies.reserve(state.packageFiles.size());
    for (const std::string& name : state.packageFiles) {
        if (!isSingleName(name))
            throw InstallError("Cannot copy the package file " + name +
                               ": it is not a plain name.");
        const fs::path file = pathFromUtf8(name);
        copies.push_back({state.packageFolder / file, carFolder / file, name});
    }
    return copies;
}

// What the journal says before the car folder is made: the folder and every file that will be
// copied into it, so that a crash at any later moment leaves nothing it does not name.
std::vector<JournalRecord> installRecords(const InstallState& state, const fs::path& carFolder) {
    std::vector<JournalRecord> records{beginRecord("installation of " + state.carName),
                                       folderCreatedRecord(carFolder)};
    for (const std::string& name : state.packageFiles)
        if (isSingleName(name))
            records.push_back(fileCreatedRecord(carFolder / pathFromUtf8(name)));
    records.push_back(fileCreatedRecord(carFolder / receiptFileName));
    return records;
}

// Every copied file on the disk before the commit: one sync of the whole file system where the
// system has one (far cheaper than one per file, see README), else each file and both folders.
void makeCopiesDurable(const fs::path& carFolder, const InstallJournal& journal) {
    if (syncFileSystem(carFolder))
        return;
    for (const fs::path& file : journal.copiedFiles)
        syncFile(file);
    syncFolder(carFolder);
    syncFolder(carFolder.parent_path());
}

std::set<fs::path> changedFolders(const InstallJournal& journal) {
    std::set<fs::path> folders;
    for (const InstallJournal::ReplacedFile& file : journal.replacedFiles)
        folders.insert(file.kept.target.parent_path());
    if (!journal.carFolder.empty())
        folders.insert(journal.carFolder.parent_path());
    return folders;
}

// After a failure the game is as it was once the undo is on the disk; only then may the journal
// go. Where the undo left something changed, the journal stays for the next start to retry.
void endAfterUndo(const fs::path& gameFolder, const InstallJournal& journal, bool undoComplete) {
    if (!undoComplete)
        return;
    try {
        for (const fs::path& folder : changedFolders(journal))
            syncFolder(folder);
        endJournal(gameFolder);
    } catch (const InstallError&) {
        // The journal stays; the next start finds the game as it was and removes it.
    }
}

} // namespace

CarFolder createCarFolder(const InstallState& state,
                          const std::function<void(const fs::path&)>& beforeCreating) {
    CarFolder result;
    try {
        const CarFolderCheck check = checkCarFolder(state);
        result.path = check.path;
        result.refusal = check.refusal;
        result.whyNot = check.why;
        if (check.refusal != CarFolderRefusal::None)
            return result;
        if (beforeCreating)
            beforeCreating(result.path);
        const std::error_code error = createFolder(result.path);
        if (!error) {
            result.created = true;
            return result;
        }
        // Something came in the way between the look and the creating: looked at again.
        const CarFolderCheck again = checkCarFolder(state);
        result.refusal = again.refusal;
        result.whyNot = again.why;
        if (again.refusal != CarFolderRefusal::None)
            return result;
        result.whyNot = named("Cannot create ", state.carName, ": " + reasonOf(error));
        // A game under Program Files needs administrator rights to change.
        if (error == std::errc::permission_denied && !deniedFolderAdvice().empty())
            result.whyNot.tail += ". " + std::string(deniedFolderAdvice());
    } catch (const InstallError& error) {
        // Nothing has changed yet; the status line tells why and Install can be pressed again.
        result.whyNot = plain(error.description());
    }
    return result;
}

InstallOutcome runInstall(InstallState& state, UserInterface& ui) {
    if (!state.gameFolderKnown && locateGame(state, ui) == LocateResult::Rejected)
        return InstallOutcome::NotTheGame;
    // Whichever car's install was interrupted, it is undone before this one begins.
    recoverInterruptedChange(state.gameFolder, ui);

    const fs::path& game = state.gameFolder;
    bool journalStarted = false;
    const CarFolder carFolder = createCarFolder(state, [&](const fs::path& folder) {
        startJournal(game, installRecords(state, folder));
        journalStarted = true;
    });
    if (!carFolder.created) {
        if (journalStarted)
            endAfterUndo(game, InstallJournal{}, true);
        ui.beep();
        ui.setStatus(carFolder.whyNot);
        return InstallOutcome::CarFolderRefused;
    }

    InstallJournal journal;
    journal.carFolder = carFolder.path;
    try {
        const std::vector<FileCopy> copies = packageCopies(state, carFolder.path);
        // Every file is noted before any is copied, as several are copied at once; undoing one
        // never made removes nothing.
        for (const FileCopy& copy : copies)
            journal.copiedFiles.push_back(copy.to);
        FirstFailure failure;
        {
            // The texts on a thread of their own while the package is copied: the journal names
            // every copy already, so their records and renames may come in any order with the
            // copies. Only the texts' thread changes journal.replacedFiles until it has ended.
            const std::jthread texts([&] {
                runKeepingFailure(failure, [&] {
                    putTextsInPlace(writeNewTexts(state, failure), journal);
                });
            });
            copyShowingProgress(copies, copyThreadCount(), ui, failure);
        }
        rethrowFirst(failure);
        // What uninstall takes out again; the entries are the info file's, read once more.
        writeReceipt(carFolder.path, readInfoFileEntries(state.packageFolder, state.carName),
                     journal);
        makeCopiesDurable(carFolder.path, journal);
        // The commit: from here on the install is complete, and a crash is finished, not undone.
        appendToJournal(game, {commitRecord()});
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = undo(journal);
        endAfterUndo(game, journal, left.empty());
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was installed"));
    } catch (...) {
        endAfterUndo(game, journal, undo(journal).empty());
        throw;
    }

    // The car is installed; where an old content cannot be removed, the journal, with its
    // commit, stays and has the next start remove what is left of them.
    try {
        if (discardKeptFiles(journal).empty()) {
            for (const fs::path& folder : changedFolders(journal))
                syncFolder(folder);
            endJournal(game);
        }
    } catch (const InstallError&) {
    }
    ui.showMessage("Installation Successful!");
    return InstallOutcome::Installed;
}

} // namespace kvx
