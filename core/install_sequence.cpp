#include "install_sequence.h"

#include "car_info.h"
#include "car_receipt.h"
#include "crash_journal.h"
#include "descriptor_merge.h"
#include "file_system.h"
#include "game_locating.h"
#include "game_paths.h"
#include "install_error.h"
#include "install_journal.h"
#include "line_reader.h"
#include "recovery.h"
#include "strings_merge.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

struct TextChange {
    fs::path path;
    std::optional<std::string> oldBytes;
    std::string newBytes;
};

// A name from the package becomes exactly one folder or file name in the game, never a way out
// of the car folder.
bool isSingleName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (isFolderSeparator(c))
            return false;
    return fs::path(name).filename() == fs::path(name);
}

std::optional<std::string> readIfPresent(const fs::path& file) {
    if (!entryExists(file))
        return std::nullopt;
    return readFileBytes(file);
}

// Reads and checks everything the install needs before the game's first text file is touched, so
// that a short info file or a missing game file stops it with nothing changed.
std::vector<TextChange> planTextChanges(const InstallState& state) {
    LineReader info = openReader(infoFilePath(state));
    const std::string descriptorEntry = readDescriptorEntry(info);
    const std::string stringsEntry = readStringsEntry(info);
    closeReader(info);

    std::vector<TextChange> changes;
    LineReader descriptor = openReader(descriptorPath(state.gameFolder));
    std::string descriptorText = textFileBytes(mergeDescriptor(descriptor, descriptorEntry));
    changes.push_back({descriptor.path, std::move(descriptor.bytes), std::move(descriptorText)});

    const auto stringsFiles = stringsFilePaths(state.gameFolder);
    LineReader us = openReader(stringsFiles[0]);
    const std::string stringsText = textFileBytes(mergeStrings(us, stringsEntry));
    changes.push_back({us.path, std::move(us.bytes), stringsText});
    for (std::size_t i = 1; i < stringsFiles.size(); ++i)
        changes.push_back({stringsFiles[i], readIfPresent(stringsFiles[i]), stringsText});
    return changes;
}

// Each file's names go into the journal before the step that creates them, and its new
// content once the temporary file holds all of it, so that recovery can tell the new content
// from an edit made since.
void applyTextChanges(const std::vector<TextChange>& changes, const fs::path& gameFolder,
                      InstallJournal& journal) {
    for (const TextChange& change : changes) {
        const Replacement replacement = prepareReplacement(change.path, true);
        std::optional<Fingerprint> oldContent;
        if (change.oldBytes)
            oldContent = fingerprintOf(*change.oldBytes);
        appendToJournal(gameFolder, {replacingRecord(replacement.target,
                                                     replacement.temporary.filename().string(),
                                                     replacement.kept.filename().string(),
                                                     oldContent)});
        writeReplacement(replacement, change.newBytes);
        try {
            appendToJournal(gameFolder,
                            {replacedRecord(replacement.target, fingerprintOf(change.newBytes))});
        } catch (const InstallError&) {
            (void)removeEntry(replacement.temporary);
            throw;
        }
        // Noted only once in place: a failed replacement leaves the old file untouched.
        completeReplacement(replacement);
        journal.replacedFiles.push_back(
            {change.path, change.oldBytes, KeptFile{replacement.kept, replacement.target}});
    }
}

void copyPackageFiles(const InstallState& state, const fs::path& carFolder, InstallJournal& journal,
                      UserInterface& ui) {
    const std::size_t count = state.packageFiles.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = state.packageFiles[i];
        if (!isSingleName(name))
            throw InstallError("Cannot copy the package file " + name +
                               ": it is not a plain name.");
        ui.showCopyProgress(i + 1, count, name);
        const fs::path target = carFolder / name;
        journal.copiedFiles.push_back(target);
        copyFileReplacing(state.packageFolder / name, target);
    }
}

std::string undoReport(const std::vector<fs::path>& left) {
    if (left.empty())
        return "Nothing was installed: the game was left as it was.";
    std::string report = "The game could not be put back as it was. Left changed:";
    for (const fs::path& path : left) {
        report += '\n';
        report += path.string();
    }
    return report;
}

// Names the first folder of the way to the car folder that is missing.
std::string missingFolderStatus(const fs::path& gameFolder) {
    const fs::path assets = gamePath(gameFolder, {"assets"});
    const fs::path cars = carsFolderPath(gameFolder);
    if (!entryExists(gameFolder))
        return "Missing folder: " + gameFolder.string();
    if (!entryExists(assets))
        return "Missing folder: " + assets.filename().string();
    return "Missing folder: " + (assets.filename() / cars.filename()).string();
}

// What the journal says before the car folder is made: the folder and every file that will be
// copied into it, so that a crash at any later moment leaves nothing it does not name.
std::vector<JournalRecord> installRecords(const InstallState& state, const fs::path& carFolder) {
    std::vector<JournalRecord> records{beginRecord("installation of " + state.carName),
                                       folderCreatedRecord(carFolder)};
    for (const std::string& name : state.packageFiles)
        if (isSingleName(name))
            records.push_back(fileCreatedRecord(carFolder / name));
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
    const std::string alreadyExists = state.carName + " Already Exists!!!!";
    try {
        if (!isSingleName(state.carName)) {
            result.whyNot = state.carName + " is not a usable folder name";
            return result;
        }
        const fs::path cars = carsFolderPath(state.gameFolder);
        result.path = cars / state.carName;
        if (entryExists(result.path) || findNameIgnoringCase(cars, state.carName)) {
            result.whyNot = alreadyExists;
            return result;
        }
        if (!entryExists(cars)) {
            result.whyNot = missingFolderStatus(state.gameFolder);
            return result;
        }
        if (beforeCreating)
            beforeCreating(result.path);
        const std::error_code error = createFolder(result.path);
        if (!error)
            result.created = true;
        else if (error == std::errc::file_exists)
            result.whyNot = alreadyExists;
        else if (error == std::errc::no_such_file_or_directory)
            result.whyNot = missingFolderStatus(state.gameFolder);
        else
            result.whyNot = "Cannot create " + state.carName + ": " + reasonOf(error);
    } catch (const InstallError& error) {
        // Nothing has changed yet; the status line tells why and Install can be pressed again.
        result.whyNot = error.description();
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
        return InstallOutcome::AlreadyExists;
    }

    InstallJournal journal;
    journal.carFolder = carFolder.path;
    try {
        applyTextChanges(planTextChanges(state), game, journal);
        copyPackageFiles(state, carFolder.path, journal, ui);
        // What uninstall takes out again; the entries are the info file's, read once more.
        writeReceipt(carFolder.path, readInfoFileEntries(state.packageFolder, state.carName),
                     journal);
        makeCopiesDurable(carFolder.path, journal);
        // The commit: from here on the install is complete, and a crash is finished, not undone.
        appendToJournal(game, {commitRecord()});
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = undo(journal);
        endAfterUndo(game, journal, left.empty());
        throw InstallError(error.description() + "\n\n" + undoReport(left));
    } catch (...) {
        endAfterUndo(game, journal, undo(journal).empty());
        throw;
    }

    try {
        discardKeptFiles(journal);
        for (const fs::path& folder : changedFolders(journal))
            syncFolder(folder);
        endJournal(game);
    } catch (const InstallError&) {
        // The car is installed; the journal, with its commit, has the next start remove what is
        // left of the old contents.
    }
    ui.showMessage("Installation Successful!");
    return InstallOutcome::Installed;
}

} // namespace kvx
