#include "game_change.h"

#include "file_system.h"
#include "file_system_lock.h"
#include "game_paths.h"
#include "install_error.h"
#include "recovery.h"
#include "side_names.h"
#include "work_threads.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

constexpr auto lockWait = std::chrono::seconds(2);
constexpr auto lockRetry = std::chrono::milliseconds(50);

fs::path lockPath(const fs::path& gameFolder) {
    return gameFolder / pathFromUtf8(gameLockFileName);
}

// A leftover of ours at a derived hidden name (a crash's, found after recovery): it is ours, so it
// goes, but only the entry itself: a link there is removed, never what it names.
void clearLeftover(const fs::path& entry) {
    if (!entryExists(entry))
        return;
    std::error_code error;
    const bool folder = fs::is_directory(fs::symlink_status(entry, error));
    error = folder ? removeFolderTree(entry) : removeEntry(entry);
    if (error)
        throw InstallError("Cannot remove " + utf8Of(entry) + ": " + reasonOf(error) + ".");
}

// Each folder once, all at the same time: under load from other writers each sync waits behind
// them, and the waits then overlap instead of adding up.
void syncFolders(const std::vector<fs::path>& folders) {
    const std::set<fs::path> each(folders.begin(), folders.end());
    if (each.size() <= 1) {
        for (const fs::path& folder : each)
            syncFolder(folder);
        return;
    }
    FirstFailure failure;
    std::vector<std::function<void()>> syncs;
    for (const fs::path& folder : each)
        syncs.push_back([&folder] { syncFolder(folder); });
    runTogether(failure, syncs);
    rethrowFirst(failure);
}

// One text file of a replaceTexts call, from its preparation to its rename.
struct StagedText {
    Replacement replacement;
    std::size_t index = 0; // into the call's texts
    MergedContents contents;
    // The old file as the edit began to read it: a later change of time is a reason to look again.
    std::optional<fs::file_time_type> oldTime;
    bool staged = false; // the temporary file exists
    bool linked = false; // the old content is kept under its hidden name
    bool placed = false; // renamed over the target
};

// Whether the target still holds what the edit read: the same size and, unless its time is as
// it was, the same fingerprint.
bool stillAsRead(const StagedText& text) {
    const fs::path& target = text.replacement.target;
    if (!text.replacement.existed)
        return !entryExists(target);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(target, error);
    if (error || size != text.contents.oldContent.size)
        return false;
    const fs::file_time_type time = fs::last_write_time(target, error);
    if (!error && text.oldTime && time == *text.oldTime)
        return true;
    return fingerprintOfFile(target, text.contents.oldContent.method) == text.contents.oldContent;
}

// Undoes what replaceTexts began and did not finish: staged files and kept names of the texts not
// renamed in place. Never fails: each of these is the installer's own hidden file.
void abandonStaged(const std::vector<StagedText>& texts) {
    for (const StagedText& text : texts) {
        if (text.placed)
            continue;
        if (text.staged)
            (void)removeEntry(text.replacement.temporary);
        if (text.linked)
            (void)removeEntry(text.replacement.kept);
    }
}

} // namespace

GameLock::GameLock(fs::path gameFolder, std::unique_ptr<FileLock> lock)
    : gameFolder_(std::move(gameFolder)), lock_(std::move(lock)) {}
GameLock::GameLock(GameLock&&) noexcept = default;
GameLock& GameLock::operator=(GameLock&&) noexcept = default;
GameLock::~GameLock() = default;

std::unique_ptr<GameLock> GameLock::tryTake(const fs::path& gameFolder) {
    std::optional<FileLock> lock = tryLockFile(lockPath(gameFolder));
    if (!lock)
        return nullptr;
    return std::unique_ptr<GameLock>(
        new GameLock(gameFolder, std::make_unique<FileLock>(std::move(*lock))));
}

GameLock GameLock::take(const fs::path& gameFolder) {
    const auto giveUp = std::chrono::steady_clock::now() + lockWait;
    for (;;) {
        if (std::optional<FileLock> lock = tryLockFile(lockPath(gameFolder)))
            return GameLock(gameFolder, std::make_unique<FileLock>(std::move(*lock)));
        if (std::chrono::steady_clock::now() >= giveUp)
            throw InstallError("Another installer is changing this game (" + utf8Of(gameFolder) +
                               "). Wait for it to finish, then try again.");
        std::this_thread::sleep_for(lockRetry);
    }
}

void recoverUnderLock(const GameLock& lock, UserInterface& ui) {
    recoverInterruptedChange(lock.gameFolder(), ui);
}

bool recoverIfFree(const fs::path& gameFolder, UserInterface& ui) {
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
    recoverUnderLock(*lock, ui);
    return true;
}

GameChange::GameChange(const fs::path& gameFolder, std::string what, UserInterface& ui)
    : GameChange(GameLock::take(gameFolder), std::move(what), ui) {}

GameChange::GameChange(GameLock lock, std::string what, UserInterface& ui)
    : lock_(std::move(lock)), what_(std::move(what)), ui_(ui) {
    recoverUnderLock(lock_, ui_);
}

GameChange::~GameChange() {
    if (finished_)
        return;
    try {
        (void)undo();
    } catch (...) {
        // Whatever was not put back is in the journal, which stays for the next start.
    }
}

void GameChange::journal(std::vector<JournalRecord> records) {
    const std::lock_guard lock(mutex_);
    records.insert(records.begin(), std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end()));
    pending_.clear();
    if (journalStarted_) {
        appendToJournal(gameFolder(), records);
        return;
    }
    records.insert(records.begin(), beginRecord(what_));
    startJournal(gameFolder(), records);
    journalStarted_ = true;
}

void GameChange::flushPending() {
    if (!pending_.empty())
        journal({});
}

bool GameChange::inCreatedFolder(const fs::path& file) const {
    for (const fs::path& folder : createdFolders_)
        if (file.parent_path() == folder)
            return true;
    return false;
}

std::error_code GameChange::createFolder(const fs::path& folder) {
    // Removed by recovery only while empty, until the folder is known to be this change's own.
    journal({folderCreatedRecord(folder)});
    if (const std::error_code error = kvx::createFolder(folder))
        return error;
    undoList_.steps.push_back({UndoList::Step::Kind::CreatedFolder, folder, {}});
    createdFolders_.push_back(folder);
    unsyncedFolders_.push_back(folder.parent_path());
    // Goes with the next records, before anything is put into the folder.
    pending_.push_back(newFolderTreeRecord(folder));
    return {};
}

void GameChange::copyIn(const FolderCopy& files) {
    if (std::find(createdFolders_.begin(), createdFolders_.end(), files.to) ==
        createdFolders_.end())
        throw InstallError("Cannot copy into " + utf8Of(files.to) +
                           ": not a folder this change created.");
    for (const std::string& name : files.names)
        if (!isSingleName(name))
            throw InstallError("Cannot copy the package file " + name +
                               ": it is not a plain name.");
    flushPending();
    FirstFailure failure;
    copyShowingProgress(files, copyThreadCount(typicalFileSize(files)), ui_, failure);
    rethrowFirst(failure);
}

void GameChange::copyInNew(const FolderCopy& files) {
    if (files.names.empty())
        return;
    std::vector<JournalRecord> records;
    for (const std::string& name : files.names) {
        if (!isSingleName(name))
            throw InstallError("Cannot copy the package file " + name +
                               ": it is not a plain name.");
        const fs::path to = files.to / pathFromUtf8(name);
        if (entryExists(to))
            throw InstallError("Cannot copy " + name + " to " + utf8Of(to) +
                               ": something of that name is there already.");
        records.push_back(fileCreatedRecord(to));
    }
    journal(std::move(records));
    FirstFailure failure;
    copyShowingProgress(files, copyThreadCount(typicalFileSize(files)), ui_, failure);
    // Every target that is there now is this change's (none was before the records), whole or
    // begun by a copy that failed; one that cannot be looked at may be, and an undo tries it.
    for (const std::string& name : files.names) {
        const fs::path to = files.to / pathFromUtf8(name);
        std::error_code error;
        if (fs::symlink_status(to, error).type() == fs::file_type::not_found)
            continue;
        undoList_.steps.push_back({UndoList::Step::Kind::ReplacedFile, to, {}});
        copiedFiles_.push_back(to);
        unsyncedFolders_.push_back(files.to);
    }
    rethrowFirst(failure);
}

void GameChange::writeFile(const fs::path& file, std::string_view bytes) {
    if (inCreatedFolder(file)) {
        flushPending();
        // A new file in a new folder: made whole in one go, with no temporary file that a crash
        // could leave beside it; recovery removes it with the folder.
        appendDurably(file, bytes, true);
        return;
    }
    const std::string content(bytes);
    replaceTexts({{file, [content](TextSource&, TextSink& out) { put(out, content); }}});
}

void GameChange::replaceTexts(const std::vector<TextReplacement>& texts) {
    std::vector<StagedText> staged;
    staged.reserve(texts.size());
    // For each text, the staged file that writes it (a second name of a file is written once).
    std::vector<std::size_t> writer(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TextReplacement& text = texts[i];
        if (!text.edit && (text.sameContentAs >= i || !texts[text.sameContentAs].edit))
            throw InstallError("Cannot write " + utf8Of(text.file) +
                               ": no content is given for it.");
        Replacement replacement = prepareReplacement(text.file, true, gameFolder());
        writer[i] = staged.size();
        for (std::size_t j = 0; j < i; ++j) {
            const Replacement& earlier = staged[writer[j]].replacement;
            if (replacement.existed && earlier.existed &&
                isSameFile(replacement.target, earlier.target))
                writer[i] = writer[j];
        }
        if (writer[i] != staged.size())
            continue;
        // One kept old content per file and change: the first is what an undo puts back.
        for (const UndoList::Step& step : undoList_.steps)
            if (step.kind == UndoList::Step::Kind::ReplacedFile && step.path == replacement.target)
                throw InstallError("Cannot write " + utf8Of(text.file) +
                                   ": it was replaced once already in this change.");
        // The hidden names follow from the file, so that recovery finds them without the journal.
        replacement.temporary = temporaryNameFor(replacement.target);
        replacement.kept = replacement.existed ? keptNameFor(replacement.target) : fs::path();
        clearLeftover(replacement.temporary);
        if (replacement.existed)
            clearLeftover(replacement.kept);
        staged.push_back({std::move(replacement), i, {}, {}, false, false, false});
    }

    // Every name before any file is made: one sync.
    std::vector<JournalRecord> replacing;
    for (const StagedText& text : staged) {
        const Replacement& r = text.replacement;
        const std::string temporaryName = utf8Of(r.temporary.filename());
        if (r.existed)
            replacing.push_back(
                replacingRecordOldContentLater(r.target, temporaryName, utf8Of(r.kept.filename())));
        else
            replacing.push_back(replacingRecord(r.target, temporaryName, {}, std::nullopt));
    }
    journal(std::move(replacing));

    try {
        // Each edit on a thread of its own; a copied content as soon as its source is complete.
        // A copied file's old content is read for nothing but its fingerprint.
        FirstFailure failure;
        std::vector<std::function<void()>> edits;
        for (StagedText& text : staged) {
            if (!texts[text.index].edit)
                continue;
            edits.push_back([&] {
                stopIfOtherFailed(failure);
                std::error_code error;
                if (text.replacement.existed) {
                    const fs::file_time_type time =
                        fs::last_write_time(text.replacement.target, error);
                    if (!error)
                        text.oldTime = time;
                }
                text.contents = writeEdited(text.replacement, texts[text.index].edit);
                text.staged = true;
                std::vector<std::function<void()>> copies;
                for (StagedText& copy : staged) {
                    if (texts[copy.index].edit ||
                        staged[writer[texts[copy.index].sameContentAs]].index != text.index)
                        continue;
                    copies.push_back([&] {
                        stopIfOtherFailed(failure);
                        const Replacement& r = copy.replacement;
                        std::error_code timeError;
                        if (r.existed) {
                            const fs::file_time_type time =
                                fs::last_write_time(r.target, timeError);
                            if (!timeError)
                                copy.oldTime = time;
                        }
                        copyReplacement(text.replacement, r);
                        copy.staged = true;
                        copy.contents.newContent = text.contents.newContent;
                        if (r.existed)
                            copy.contents.oldContent = fingerprintOfFile(r.target);
                    });
                }
                runTogether(failure, copies);
            });
        }
        runTogether(failure, edits);
        rethrowFirst(failure);

        // Every new content complete and synced; its fingerprint, and the old one, in one sync.
        std::vector<JournalRecord> replaced;
        for (const StagedText& text : staged) {
            std::optional<Fingerprint> old;
            if (text.replacement.existed)
                old = text.contents.oldContent;
            replaced.push_back(
                replacedRecord(text.replacement.target, text.contents.newContent, old));
        }
        journal(std::move(replaced));

        // Every old content kept and on the disk before the first rename, so that no rename can
        // reach the disk without the old content it replaces.
        std::vector<fs::path> folders;
        for (StagedText& text : staged) {
            keepOldContent(text.replacement);
            text.linked = text.replacement.existed;
            folders.push_back(text.replacement.target.parent_path());
        }
        syncFolders(folders);

        for (StagedText& text : staged) {
            if (!stillAsRead(text))
                throw InstallError("Cannot replace " + utf8Of(text.replacement.target) +
                                   ": it was changed by another program while installing.");
            putReplacementInPlace(text.replacement);
            text.placed = true;
            undoList_.steps.push_back({UndoList::Step::Kind::ReplacedFile, text.replacement.target,
                                       text.replacement.kept});
        }
        syncFolders(folders);
        // What else changed in these folders (a new car folder beside the descriptor) is on the
        // disk with them.
        std::erase_if(unsyncedFolders_, [&](const fs::path& folder) {
            return std::find(folders.begin(), folders.end(), folder) != folders.end();
        });
    } catch (...) {
        abandonStaged(staged);
        throw;
    }
}

void GameChange::moveAway(const fs::path& folder) {
    const fs::path hidden = folder.parent_path() / pathFromUtf8(removedCarFolderName);
    clearLeftover(hidden);
    journal({movedRecord(folder, std::string(removedCarFolderName))});
    if (const std::error_code error = moveEntry(folder, hidden))
        throw InstallError("Cannot remove " + utf8Of(folder) + ": " + reasonOf(error) + ".");
    undoList_.steps.push_back({UndoList::Step::Kind::MovedFolder, folder, hidden});
    unsyncedFolders_.push_back(folder.parent_path());
}

std::string GameChange::commit() {
    if (!journalStarted_ && pending_.empty()) {
        finished_ = true;
        return {};
    }
    flushPending();
    // Every copy on the disk: one sync of the whole file system where the system has one (far
    // cheaper than one per file), else each file and its folder.
    for (const fs::path& folder : createdFolders_) {
        if (syncFileSystem(folder))
            continue;
        forEachFolderEntry(folder, [&](const FolderEntry& entry) {
            if (entry.kind == FolderEntry::Kind::File)
                syncFile(folder / pathFromUtf8(entry.name));
        });
        syncFolder(folder);
    }
    if (!copiedFiles_.empty() && !syncFileSystem(copiedFiles_.front()))
        for (const fs::path& file : copiedFiles_)
            syncFile(file);
    syncFolders(unsyncedFolders_);
    unsyncedFolders_.clear();
    // The commit: from here on the change is complete, and a crash is finished, not undone.
    journal({commitRecord()});
    finished_ = true;

    const std::vector<fs::path> folders = foldersOf(undoList_);
    std::string left = discardOldContents(undoList_);
    if (!left.empty())
        return left;
    try {
        // Their removal on the disk before the journal goes, which then needs no sync: a
        // committed journal found again has nothing left to remove.
        syncFolders(folders);
    } catch (const InstallError& error) {
        return error.description();
    }
    if (const std::error_code error = removeEntry(journalPath(gameFolder())))
        return "Cannot remove " + utf8Of(journalPath(gameFolder())) + ": " + reasonOf(error) + ".";
    return {};
}

std::vector<fs::path> GameChange::undo() {
    if (finished_)
        return {};
    finished_ = true;
    std::vector<fs::path> folders = foldersOf(undoList_);
    const std::vector<fs::path> left = kvx::undo(undoList_);
    if (!journalStarted_ || !left.empty())
        return left; // where something is left changed, the journal stays for the next start
    try {
        syncFolders(folders);
        endJournal(gameFolder());
    } catch (const InstallError&) {
        // The journal stays; the next start finds the game as it was and removes it.
    }
    return left;
}

} // namespace kvx
