#include "change/recovery.h"

#include "change/cars_note.h"
#include "change/crash_journal.h"
#include "platform/file_system.h"
#include "install_error.h"
#include "texts/line_reader.h"
#include "change/side_names.h"
#include "platform/windows_names.h"

#include <algorithm>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A replaced text file: its Replacing record and, once the new content was complete, the
// fingerprint of that content from its Replaced record.
struct TextChange {
    const JournalRecord* replacing;
    std::optional<Fingerprint> newContent;
    std::optional<Fingerprint> oldContent; // from the Replaced record, where Replacing left it out
};

struct Recovery {
    RecoveryReport& report;
    fs::path gameFolder;
    std::set<fs::path> touchedFolders;
    bool worthRetrying = false;

    // permanent: trying again at the next start cannot change it.
    void failure(const std::string& text, bool permanent = false) {
        report.failures.push_back(text);
        worthRetrying = worthRetrying || !permanent;
    }

    // Each step is asked whether its work is still to do, so that a repeated recovery skips
    // what an interrupted one finished.
    bool exists(const fs::path& path) {
        try {
            return entryExists(path);
        } catch (const InstallError& error) {
            failure(error.description());
            return false;
        }
    }

    std::optional<FolderEntry::Kind> kindOf(const fs::path& path) {
        try {
            return entryKindOf(path);
        } catch (const InstallError& error) {
            failure(error.description());
            return std::nullopt;
        }
    }

    // A path in a car folder is reached through folders the installer made, never through a
    // link: one in their place may lead anywhere, and what it leads to is not the game's. The
    // cars folder itself may be a link to where the player keeps the cars.
    bool reachedWithoutLinks(const fs::path& path) {
        std::vector<fs::path> parts;
        for (const fs::path& component : path.lexically_relative(gameFolder))
            parts.push_back(component);
        if (parts.size() < 4 || lowerAscii(utf8Of(parts[1])) != "cars")
            return true;
        fs::path folder = gameFolder / parts[0] / parts[1];
        for (std::size_t i = 2; i + 1 < parts.size(); ++i) {
            folder /= parts[i];
            const std::optional<FolderEntry::Kind> kind = kindOf(folder);
            if (kind == FolderEntry::Kind::Link) {
                failure("Left alone " + utf8Of(path) + ": " + utf8Of(folder) +
                            " is a link, which the installer never makes, so what it leads to is "
                            "not the installer's.",
                        true);
                return false;
            }
        }
        return true;
    }

    // The installer makes folders, never links: one in a created folder's place is left alone.
    bool isFolderItMade(const fs::path& path) {
        const std::optional<FolderEntry::Kind> kind = kindOf(path);
        if (kind && *kind != FolderEntry::Kind::Folder)
            failure("Left alone " + utf8Of(path) + ": it is not the folder the installer made.",
                    true);
        return kind == FolderEntry::Kind::Folder && reachedWithoutLinks(path);
    }

    bool remove(const fs::path& path) {
        if (const std::error_code error = removeEntry(path)) {
            // A folder that holds what the journal does not name keeps it.
            failure("Cannot remove " + utf8Of(path) + ": " + reasonOf(error) + ".",
                    error == std::errc::directory_not_empty);
            return false;
        }
        touchedFolders.erase(path);
        touchedFolders.insert(path.parent_path());
        return true;
    }

    // A folder the change created, with all it holds: each entry removed itself, links too.
    void removeTree(const fs::path& folder) {
        if (kindOf(folder) != FolderEntry::Kind::Folder) {
            remove(folder);
            return;
        }
        std::size_t files = 0;
        try {
            forEachFolderEntry(folder, [&](const FolderEntry& entry) {
                files += entry.kind == FolderEntry::Kind::Folder ? 0 : 1;
            });
        } catch (const InstallError&) {
            // The count only feeds the report; a folder that cannot be listed cannot be removed
            // either, and that failure is reported just below with the system's reason.
        }
        if (const std::error_code error = removeFolderTree(folder)) {
            failure("Cannot remove " + utf8Of(folder) + ": " + reasonOf(error) + ".");
            return;
        }
        report.filesRemoved += files;
        report.foldersRemoved.push_back(folder);
        touchedFolders.erase(folder);
        touchedFolders.insert(folder.parent_path());
    }

    void removeIfPresent(const fs::path& path) {
        if (exists(path))
            remove(path);
    }

    bool moveKeptBack(const fs::path& kept, const fs::path& target) {
        if (const std::error_code error = restoreKeptFile({kept, target})) {
            failure("Cannot put back " + utf8Of(target) + ": " + reasonOf(error) + ".");
            return false;
        }
        touchedFolders.insert(target.parent_path());
        return true;
    }

    void undoText(const TextChange& change) {
        const JournalRecord& record = *change.replacing;
        const fs::path& target = record.path;
        const fs::path folder = target.parent_path();
        if (!reachedWithoutLinks(target))
            return;
        const fs::path kept =
            record.keptName.empty() ? fs::path() : folder / pathFromUtf8(record.keptName);
        removeIfPresent(folder / pathFromUtf8(record.temporaryName));
        try {
            const bool now = entryExists(target);
            // The target fingerprinted by the method of each fingerprint it is set against (a
            // journal of an earlier version names CRC-32), read at most once for each.
            std::map<FingerprintMethod, Fingerprint> taken;
            const auto holds = [&](const std::optional<Fingerprint>& content) {
                if (!now || !content)
                    return false;
                auto print = taken.find(content->method);
                if (print == taken.end())
                    print = taken.emplace(content->method,
                                          fingerprintOfFile(target, content->method)).first;
                return print->second == *content;
            };
            const bool existed = record.content || record.oldContentInReplaced;
            const std::optional<Fingerprint> old =
                record.oldContentInReplaced ? change.oldContent : record.content;
            // Without its Replaced record a merged target has not been renamed over yet: what it
            // holds is its old content, or an edit made since, theirs either way.
            const bool untouched = record.oldContentInReplaced && !change.newContent;
            const bool isNew = holds(change.newContent);
            const bool isOld = now && (untouched || holds(old));
            // The installer keeps an old content as a file: a link or anything else at that name
            // is not it, and only the entry itself goes, never what a link names.
            const std::optional<FolderEntry::Kind> keptKind =
                kept.empty() ? std::nullopt : kindOf(kept);
            if (keptKind && *keptKind != FolderEntry::Kind::File)
                remove(kept);
            const bool keptThere = keptKind == FolderEntry::Kind::File;
            if (isOld) {
                // Never changed, or already put back; the kept name may be a second link to
                // the same file, which renaming over it would leave in place.
                if (keptThere)
                    remove(kept);
            } else if (isNew || (!now && existed)) {
                if (existed && keptThere) {
                    if (moveKeptBack(kept, target))
                        report.putBack.push_back(target);
                } else if (!existed) {
                    if (remove(target))
                        report.putBack.push_back(target);
                } else {
                    // No later start can find it again.
                    failure("Cannot put back " + utf8Of(target) +
                                ": its old content is no longer kept.",
                            true);
                }
            } else if (now) {
                // Changed by someone else since: theirs to keep. The kept name is worth naming
                // only while it holds the old content (a second link shares every edit).
                fs::path keptOld;
                // An old content that is not known is not given up on a guess.
                if (keptThere && (!old || fingerprintOfFile(kept, old->method) == *old))
                    keptOld = kept;
                else if (keptThere)
                    remove(kept);
                report.leftAlone.emplace_back(target, keptOld);
            }
        } catch (const InstallError& error) {
            failure(error.description());
        }
    }

    // A committed change's text: where its rename did not reach the disk (the renames and the
    // commit record go to it in one round, game_change.h), the new content, complete and synced
    // under its temporary name, is renamed over the old content now. Only over the old content:
    // a target changed since the crash is theirs, and stays. Then the leftovers go.
    void finishText(const TextChange& change) {
        const JournalRecord& record = *change.replacing;
        if (!reachedWithoutLinks(record.path))
            return;
        const fs::path& target = record.path;
        const fs::path folder = target.parent_path();
        const fs::path temporary = folder / pathFromUtf8(record.temporaryName);
        try {
            if (change.newContent && kindOf(temporary) == FolderEntry::Kind::File &&
                fingerprintOfFile(temporary, change.newContent->method) == *change.newContent) {
                const bool existed = record.content || record.oldContentInReplaced;
                const std::optional<Fingerprint> old =
                    record.oldContentInReplaced ? change.oldContent : record.content;
                const bool now = entryExists(target);
                const bool holdsOld =
                    existed ? now && old && fingerprintOfFile(target, old->method) == *old : !now;
                if (holdsOld) {
                    // Both names stay for the next start when the rename fails.
                    if (const std::error_code error = restoreKeptFile({temporary, target})) {
                        failure("Cannot put " + utf8Of(temporary) + " in place of " +
                                utf8Of(target) + ": " + reasonOf(error) + ".");
                        return;
                    }
                    touchedFolders.insert(folder);
                } else if (!now || fingerprintOfFile(target, change.newContent->method) !=
                                       *change.newContent) {
                    report.leftAlone.emplace_back(target, fs::path());
                }
            }
        } catch (const InstallError& error) {
            failure(error.description());
        }
        removeIfPresent(temporary);
        if (!record.keptName.empty())
            removeIfPresent(folder / pathFromUtf8(record.keptName));
    }

    // Where an uninstall's car folder waits; what stands there is the installer's only when it
    // is a folder. A link there is removed itself, never followed.
    std::optional<fs::path> movedFolder(const JournalRecord& record, bool* linkRemoved) {
        const fs::path moved = record.path.parent_path() / pathFromUtf8(record.temporaryName);
        const std::optional<FolderEntry::Kind> kind = kindOf(moved);
        if (!kind)
            return std::nullopt;
        if (*kind == FolderEntry::Kind::Folder)
            return moved;
        if (*kind == FolderEntry::Kind::Link && remove(moved))
            *linkRemoved = true;
        else if (*kind != FolderEntry::Kind::Link)
            failure("Left alone " + utf8Of(moved) +
                        ": it is not the folder the installer moved "
                        "there.",
                    true);
        return std::nullopt;
    }

    // An uninstall's car folder, moved to a hidden name: back where it was, unless something has
    // taken its place since.
    void moveFolderBack(const JournalRecord& record) {
        bool linkRemoved = false;
        const std::optional<fs::path> moved = movedFolder(record, &linkRemoved);
        if (linkRemoved)
            failure("Cannot put back " + utf8Of(record.path) + ": in its place stood a link, " +
                        "not the folder the installer moved; the link was removed.",
                    true);
        if (!moved || exists(record.path))
            return;
        if (const std::error_code error = moveEntry(*moved, record.path)) {
            failure("Cannot put back " + utf8Of(record.path) + ": " + reasonOf(error) + ".");
            return;
        }
        touchedFolders.insert(record.path.parent_path());
        report.putBack.push_back(record.path);
    }

    void removeMovedFolder(const JournalRecord& record) {
        bool linkRemoved = false;
        const std::optional<fs::path> moved = movedFolder(record, &linkRemoved);
        if (linkRemoved)
            touchedFolders.insert(record.path.parent_path());
        if (!moved)
            return;
        if (const std::error_code error = removeFolderTree(*moved)) {
            failure("Cannot remove " + utf8Of(*moved) + ": " + reasonOf(error) + ".");
            return;
        }
        touchedFolders.insert(record.path.parent_path());
    }

    // A folder the change created where it had first moved the folder of that name away (an
    // update's new car folder) is its own only while the old one still waits at its hidden name:
    // once that is gone, what stands at the name is the old folder, never moved (the move did
    // not reach the disk) or moved back already (by a recovery that was itself interrupted).
    bool createdAfterMovingAway(const JournalContents& contents, const fs::path& folder) {
        for (const JournalRecord& record : contents.records)
            if (record.kind == JournalRecord::Kind::Moved && record.path == folder) {
                const fs::path moved = folder.parent_path() / pathFromUtf8(record.temporaryName);
                return kindOf(moved) == FolderEntry::Kind::Folder;
            }
        return true;
    }

    void run(const JournalContents& contents) {
        std::vector<TextChange> texts;
        for (const JournalRecord& record : contents.records) {
            switch (record.kind) {
            case JournalRecord::Kind::Begin:
                report.what = record.what;
                break;
            case JournalRecord::Kind::Replacing:
                texts.push_back({&record, std::nullopt, std::nullopt});
                break;
            case JournalRecord::Kind::Replaced:
                for (auto it = texts.rbegin(); it != texts.rend(); ++it)
                    if (it->replacing->path == record.path && !it->newContent) {
                        it->newContent = record.content;
                        it->oldContent = record.oldContent;
                        break;
                    }
                break;
            case JournalRecord::Kind::Commit:
                report.completed = true;
                break;
            default:
                break;
            }
        }

        const auto& records = contents.records;
        if (report.completed) {
            for (const TextChange& text : texts)
                finishText(text);
            for (const JournalRecord& record : records)
                if (record.kind == JournalRecord::Kind::Moved)
                    removeMovedFolder(record);
            return;
        }
        // Newest first, as the change was made.
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            undoText(*it);
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->kind == JournalRecord::Kind::FileCreated && reachedWithoutLinks(it->path) &&
                exists(it->path) && remove(it->path))
                ++report.filesRemoved;
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->kind == JournalRecord::Kind::NewFolderTree &&
                createdAfterMovingAway(contents, it->path) && isFolderItMade(it->path))
                removeTree(it->path);
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->kind == JournalRecord::Kind::FolderCreated &&
                createdAfterMovingAway(contents, it->path) && isFolderItMade(it->path) &&
                remove(it->path))
                report.foldersRemoved.push_back(it->path);
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->kind == JournalRecord::Kind::Moved)
                moveFolderBack(*it);
    }

    // What was undone is on the disk before the journal that describes it goes.
    void syncTouchedFolders() {
        for (const fs::path& folder : touchedFolders) {
            try {
                syncFolder(folder);
            } catch (const InstallError& error) {
                failure(error.description());
            }
        }
    }
};

std::string lines(const std::vector<fs::path>& paths) {
    std::string text;
    for (const fs::path& path : paths) {
        text += '\n';
        text += utf8Of(path);
    }
    return text;
}

} // namespace

namespace {

// Why a journal cannot be used at all, or empty when it can; bytes gets what it holds.
std::string unusableJournal(const fs::path& journal, FolderEntry::Kind kind, std::string& bytes) {
    switch (kind) {
    case FolderEntry::Kind::File:
        break;
    case FolderEntry::Kind::Folder:
        return "it is a folder, where the installer writes a file";
    case FolderEntry::Kind::Link:
        return "it is a link, which the installer never writes";
    case FolderEntry::Kind::Other:
        return "it is not an ordinary file";
    }
    try {
        // One more byte than the largest tells a journal that is too large, without reading it.
        bytes = readFileStart(journal, largestJournal + 1);
    } catch (const InstallError& error) {
        return error.description();
    }
    if (bytes.size() > largestJournal)
        return "it is larger than " + std::to_string(largestJournal / (1024 * 1024)) +
               " MiB, more than the installer ever writes";
    return {};
}

// Moves the journal to the first free ".kvx-journal.unreadable-<n>" beside it, so that it no
// longer stops every change to the game and is still there to be looked at.
void setJournalAside(const fs::path& gameFolder, RecoveryReport& report, Recovery& recovery) {
    const fs::path journal = journalPath(gameFolder);
    for (int n = 1; n <= 1000; ++n) {
        const fs::path aside = gameFolder / pathFromUtf8(std::string(journalFileName) +
                                                         ".unreadable-" + std::to_string(n));
        try {
            if (entryExists(aside))
                continue;
        } catch (const InstallError& error) {
            recovery.failure(error.description());
            break;
        }
        if (const std::error_code error = moveEntry(journal, aside)) {
            recovery.failure("Cannot move " + utf8Of(journal) + " to " + utf8Of(aside) + ": " +
                             reasonOf(error) + ".");
            break;
        }
        report.journalSetAside = aside;
        recovery.touchedFolders.insert(gameFolder);
        recovery.syncTouchedFolders();
        return;
    }
    report.journalKept = true;
}

// The cars note's temporary file, where a crash came while the note was written, or a power cut
// kept the file and lost its rename (the note is written after the commit, without a sync, and
// the journal's removal may reach the disk first): the installer's own hidden file, it goes. It
// is looked at with one call that never fails; one that cannot be removed is left, and the next
// writing of the note replaces it.
void clearCarsNoteLeftover(const fs::path& gameFolder) {
    const fs::path temporary = temporaryNameFor(carsNotePath(gameFolder));
    if (nothingAt(temporary))
        return;
    try {
        if (entryKindOf(temporary) == FolderEntry::Kind::File)
            (void)removeEntry(temporary);
    } catch (const InstallError&) {
        // Left for the next writing of the note, as above.
    }
}

} // namespace

RecoveryReport recoverGame(const GameLock& held) {
    const fs::path& gameFolder = held.gameFolder();
    RecoveryReport report;
    Recovery recovery{report, gameFolder, {}, false};
    const fs::path journal = journalPath(gameFolder);
    std::optional<FolderEntry::Kind> kind;
    try {
        kind = entryKindOf(journal);
    } catch (const InstallError& error) {
        report.found = true;
        recovery.failure(error.description());
        report.journalKept = true;
        return report;
    }
    clearCarsNoteLeftover(gameFolder);
    if (!kind)
        return report;
    report.found = true;
    std::string bytes;
    report.unusableJournal = unusableJournal(journal, *kind, bytes);
    if (!report.unusableJournal.empty()) {
        setJournalAside(gameFolder, report, recovery);
        return report;
    }
    const JournalContents contents = decodeJournal(bytes, gameFolder);
    bytes.clear();
    report.unreadableFrom = contents.unreadableFrom;
    recovery.run(contents);
    recovery.syncTouchedFolders();

    // A failure the system may not repeat is tried again at the next start; a journal that
    // cannot be read further is not going to tell more then.
    if (recovery.worthRetrying && !report.unreadableFrom) {
        report.journalKept = true;
        return report;
    }
    try {
        endJournal(gameFolder);
    } catch (const InstallError& error) {
        recovery.failure(error.description());
        report.journalKept = true;
    }
    return report;
}

std::string recoveryMessage(const RecoveryReport& report, const fs::path& gameFolder) {
    if (!report.found)
        return {};
    if (!report.unusableJournal.empty()) {
        const fs::path journal = journalPath(gameFolder);
        std::string text = "The installer found the record of a change to the game that did not "
                           "finish, " +
                           utf8Of(journal) + ", and cannot use it: " + report.unusableJournal +
                           ". Nothing was undone from it.";
        if (!report.journalSetAside.empty())
            text += "\n\nIt has been moved to " + utf8Of(report.journalSetAside) +
                    ", so that it no longer stops the installer. If the installation or removal "
                    "of a car was interrupted, the game may still hold part of it: install or "
                    "uninstall that car again. The moved file can then be deleted.";
        else
            text += "\n\nIt could not be moved aside, so the installer cannot change this game "
                    "until it is gone: delete or rename it.";
        for (const std::string& failure : report.failures)
            text += "\n" + failure;
        return text;
    }
    const bool didSomething =
        !report.putBack.empty() || report.filesRemoved > 0 || !report.foldersRemoved.empty();
    const bool hasNews =
        !report.leftAlone.empty() || !report.failures.empty() || report.unreadableFrom.has_value();
    if (!didSomething && !hasNews)
        return {};
    // The first lines say no more than was done: what was not is named further down.
    const bool allOfIt = report.failures.empty() && !report.unreadableFrom;
    const std::string what = report.what.empty() ? "last change to the game" : report.what;
    std::string text;
    if (report.completed) {
        text = "The " + what + " had finished when the installer was stopped. " +
               (allOfIt ? "Its leftover temporary files have been removed; the game is complete."
                        : "The game is complete, but not all of its leftover temporary files "
                          "could be removed.");
    } else {
        text =
            "The " + what + " did not finish: the installer was stopped part way, by a " +
            "crash or a power cut. " +
            (allOfIt && report.leftAlone.empty() ? "The game has been put back as it was before it."
             : allOfIt ? "The game has been put back as it was before it, except for the "
                         "files changed since, named below."
                       : "Not all of it could be put back: see below.");
        if (!report.putBack.empty())
            text += "\n\nPut back as they were:" + lines(report.putBack);
        if (!report.foldersRemoved.empty() || report.filesRemoved > 0) {
            const std::size_t files = report.filesRemoved;
            const std::size_t folders = report.foldersRemoved.size();
            text += "\n\nRemoved " + std::to_string(files) + (files == 1 ? " file" : " files") +
                    " it had copied";
            if (folders > 0)
                text += std::string(" and the ") + (folders == 1 ? "folder" : "folders") +
                        " it had created:" + lines(report.foldersRemoved);
            else
                text += ".";
        }
    }
    if (!report.leftAlone.empty()) {
        text += "\n\nLeft as they are, because they were changed after the installer stopped:";
        for (const auto& [file, kept] : report.leftAlone) {
            text += '\n';
            text += utf8Of(file);
            if (!kept.empty())
                text += " (its content from before is kept in " + utf8Of(kept) + ")";
        }
    }
    if (report.unreadableFrom) {
        text += "\n\nThe end of the record of that change, " + utf8Of(journalPath(gameFolder)) +
                ", from byte " + std::to_string(*report.unreadableFrom) + " on, could not be " +
                "read, so what it noted there could not be undone and may still be changed.";
    }
    if (!report.failures.empty()) {
        text += report.completed ? "\n\nCould not be removed:" : "\n\nCould not be put back:";
        for (const std::string& failure : report.failures) {
            text += '\n';
            text += failure;
        }
    }
    if (report.journalKept)
        text += "\n\nThe installer will try again the next time it starts.";
    return text;
}

void recoverHoldingLock(const GameLock& held, ChangeUi& ui) {
    const std::string message = recoveryMessage(recoverGame(held), held.gameFolder());
    if (!message.empty())
        ui.showMessage(message);
}

bool recoverIfLockFree(const fs::path& gameFolder, ChangeUi& ui) {
    std::unique_ptr<GameLock> lock;
    try {
        lock = GameLock::tryTake(gameFolder);
    } catch (const InstallError&) {
        // A folder that cannot hold the lock file (gone, read-only): the change that follows
        // meets the same and says so; there is nothing to tell the player yet.
        return true;
    }
    if (!lock)
        return false;
    recoverHoldingLock(*lock, ui);
    return true;
}

} // namespace kvx
