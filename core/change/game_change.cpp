#include "change/game_change.h"

#include "platform/file_system.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "change/cars_note.h"
#include "change/recovery.h"
#include "change/side_names.h"
#include "platform/work_threads.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A leftover of ours at a derived hidden name (a crash's, found after recovery): it is ours, so it
// goes, but only the entry itself: a link there is removed, never what it names.
void clearLeftover(const fs::path& entry) {
    const std::optional<FolderEntry::Kind> kind = entryKindOf(entry);
    if (!kind)
        return;
    const std::error_code error =
        kind == FolderEntry::Kind::Folder ? removeFolderTree(entry) : removeEntry(entry);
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
    std::optional<std::int64_t> oldTime;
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
    const std::optional<std::uintmax_t> size = fileSizeIfThere(target);
    if (!size || *size != text.contents.oldContent.size)
        return false;
    const std::optional<std::int64_t> time = modifiedTimeIfKnown(target);
    if (time && text.oldTime && *time == *text.oldTime)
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

GameChange::GameChange(const fs::path& gameFolder, std::string what, ChangeUi& ui)
    : lock_(GameLock::take(gameFolder)), what_(std::move(what)), ui_(ui) {
    recoverHoldingLock(lock_, ui_);
    notedHighest_ = trustedHighest(gameFolder);
}

void GameChange::giveSequence(std::uint64_t sequence) {
    givenSequence_ = std::max(givenSequence_.value_or(0), sequence);
    if (!notedHighest_ || sequence <= *notedHighest_)
        return;
    const fs::path cars = carsFolderPath(gameFolder());
    const bool newCarFolder =
        std::any_of(createdFolders_.begin(), createdFolders_.end(),
                    [&](const fs::path& f) { return f.parent_path() == cars; });
    if (!newCarFolder)
        forgetCarsNote(gameFolder());
}

void GameChange::refreshCarsNote() {
    if (!notedHighest_ && !givenSequence_)
        return;
    const std::uint64_t highest = std::max(notedHighest_.value_or(0), givenSequence_.value_or(0));
    try {
        writeCarsNote(gameFolder(), highest);
    } catch (const InstallError&) {
        // The change is complete; a note not written costs the next install one reading of the
        // receipts, since the note left (if any) names the cars folder as it was before this
        // change, and the failure is no reason to call the change failed. Where it cannot be
        // written, it cannot be relied on either: it goes, if it can.
        try {
            forgetCarsNote(gameFolder());
        } catch (const InstallError&) {
            // What stays is a note of the folder before this change, which no longer matches.
        }
    }
}

void GameChange::describe(std::string what) {
    if (journalStarted_)
        throw InstallError("Cannot rename the " + what_ + " to " + what +
                           ": its record has begun already.");
    what_ = std::move(what);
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

void GameChange::journal(std::vector<JournalRecord> records, JournalSync sync) {
    const std::lock_guard lock(mutex_);
    records.insert(records.begin(), std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end()));
    pending_.clear();
    if (journalStarted_) {
        if (sync == JournalSync::Now)
            appendToJournal(gameFolder(), records);
        else
            addToJournal(gameFolder(), records);
        return;
    }
    records.insert(records.begin(), beginRecord(what_));
    startJournal(gameFolder(), records);
    journalStarted_ = true;
}

void GameChange::syncRound(const std::vector<fs::path>& files, const std::vector<fs::path>& folders,
                           const std::vector<fs::path>& trees) {
    // One sync of the file system makes durable everything written on it before, the other
    // writers' data too; it is one wait, where a sync per file is one each under load.
    std::set<fs::path> places{gameFolder()};
    for (const fs::path& file : files)
        places.insert(file.parent_path());
    places.insert(folders.begin(), folders.end());
    places.insert(trees.begin(), trees.end());
    if (onOneFileSystem({places.begin(), places.end()}) && syncFileSystem(gameFolder()))
        return;
    for (const fs::path& tree : trees)
        forEachFolderEntry(tree, [&](const FolderEntry& entry) {
            if (entry.kind == FolderEntry::Kind::File)
                syncFile(tree / pathFromUtf8(entry.name));
        });
    // Each once, however it is spelled (a text's folder reached through a link's target).
    std::set<fs::path> eachFile, eachFolder;
    for (const fs::path& file : files)
        eachFile.insert(file.lexically_normal());
    for (const fs::path& folder : folders)
        eachFolder.insert(folder.lexically_normal());
    for (const fs::path& tree : trees)
        eachFolder.insert(tree.lexically_normal());
    // A few files at the same time, as their waits overlap; many one after another, since a
    // thread each would cost more than it saves.
    if (eachFile.size() > 16) {
        for (const fs::path& file : eachFile)
            syncFile(file);
        syncFolders({eachFolder.begin(), eachFolder.end()});
        return;
    }
    FirstFailure failure;
    std::vector<std::function<void()>> syncs;
    for (const fs::path& file : eachFile)
        syncs.push_back([&file] { syncFile(file); });
    for (const fs::path& folder : eachFolder)
        syncs.push_back([&folder] { syncFolder(folder); });
    runTogether(failure, syncs);
    rethrowFirst(failure);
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

void GameChange::createFolder(const fs::path& folder) {
    // A folder of that name that this change moved away (an update's old car folder): the move is
    // on the disk before the record that says the name is the change's, else a power cut could
    // keep the record and lose the move, and the old folder would stand where the record names
    // the new one.
    const fs::path parent = folder.parent_path();
    const bool movedAway =
        std::any_of(undoList_.steps.begin(), undoList_.steps.end(), [&](const UndoList::Step& step) {
            return step.kind == UndoList::Step::Kind::MovedFolder && step.path == folder;
        });
    if (movedAway && std::find(unsyncedFolders_.begin(), unsyncedFolders_.end(), parent) !=
                         unsyncedFolders_.end()) {
        syncRound({}, {parent});
        std::erase(unsyncedFolders_, parent);
    }
    // Removed by recovery only while empty, until the folder is known to be this change's own.
    journal({folderCreatedRecord(folder)});
    if (const std::error_code error = kvx::createFolder(folder))
        throw InstallError("Cannot create " + utf8Of(folder) + ": " + reasonOf(error) + ".",
                           ErrorKind::FileFailure, error);
    undoList_.steps.push_back({UndoList::Step::Kind::CreatedFolder, folder, {}});
    createdFolders_.push_back(folder);
    unsyncedFolders_.push_back(folder.parent_path());
    // Goes with the next records, before anything is put into the folder.
    pending_.push_back(newFolderTreeRecord(folder));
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
        if (nothingAt(to))
            continue;
        undoList_.steps.push_back({UndoList::Step::Kind::CopiedFile, to, {}});
        copiedFiles_.push_back(to);
        unsyncedFolders_.push_back(files.to);
    }
    rethrowFirst(failure);
}

void GameChange::writeFile(const fs::path& file, std::string_view bytes) {
    if (inCreatedFolder(file)) {
        flushPending();
        // A new file in a new folder: made whole in one go, with no temporary file that a crash
        // could leave beside it; recovery removes it with the folder. The commit's round of
        // syncs makes it durable with the folder's other files.
        appendBytes(file, bytes, AppendTo::NewFile);
        return;
    }
    const std::string content(bytes);
    replaceTexts({{file, [content](TextSource&, TextSink& out) { put(out, content); }}});
}

void GameChange::writeFileInPieces(const fs::path& file,
                                   const std::function<void(TextSink& out)>& write) {
    if (!inCreatedFolder(file)) {
        replaceTexts({{file, [&](TextSource&, TextSink& out) { write(out); }}});
        return;
    }
    flushPending();
    // As writeFile: a new file in a new folder, made by its first piece and with no temporary
    // file beside it; the commit's round of syncs makes it durable. A failure part way leaves a
    // part of it, which goes with the folder, as a failed writeFile leaves one.
    AppendTo to = AppendTo::NewFile;
    TextSink sink = textSink([&](std::string_view piece) {
        appendBytes(file, piece, to);
        to = AppendTo::ExistingFile;
    });
    write(sink);
    flushSink(sink);
    if (to == AppendTo::NewFile)
        appendBytes(file, {}, AppendTo::NewFile);
}

GameChange::NamedTexts GameChange::nameTargets(const std::vector<fs::path>& files) {
    NamedTexts named{files, {}, std::vector<std::size_t>(files.size())};
    for (std::size_t i = 0; i < files.size(); ++i) {
        Replacement replacement = prepareReplacement(files[i], gameFolder());
        named.writer[i] = named.replacements.size();
        for (std::size_t j = 0; j < i; ++j) {
            const Replacement& earlier = named.replacements[named.writer[j]];
            if (replacement.existed && earlier.existed &&
                isSameFile(replacement.target, earlier.target))
                named.writer[i] = named.writer[j];
        }
        if (named.writer[i] != named.replacements.size())
            continue;
        // One kept old content per file and change: the first is what an undo puts back.
        for (const UndoList::Step& step : undoList_.steps)
            if ((step.kind == UndoList::Step::Kind::ReplacedFile ||
                 step.kind == UndoList::Step::Kind::CopiedFile) &&
                step.path == replacement.target)
                throw InstallError("Cannot write " + utf8Of(files[i]) +
                                   ": it was replaced once already in this change.");
        // The hidden names follow from the file, so that recovery finds them without the journal.
        replacement.temporary = temporaryNameFor(replacement.target);
        replacement.kept = replacement.existed ? keptNameFor(replacement.target) : fs::path();
        // Synced in one round with the kept names and the records, before the first rename.
        replacement.syncLater = true;
        clearLeftover(replacement.temporary);
        if (replacement.existed)
            clearLeftover(replacement.kept);
        named.replacements.push_back(std::move(replacement));
    }
    return named;
}

namespace {

// Every name before any file is made.
std::vector<JournalRecord> replacingRecords(const std::vector<Replacement>& replacements) {
    std::vector<JournalRecord> records;
    for (const Replacement& r : replacements) {
        const std::string temporaryName = utf8Of(r.temporary.filename());
        if (r.existed)
            records.push_back(
                replacingRecordOldContentLater(r.target, temporaryName, utf8Of(r.kept.filename())));
        else
            records.push_back(replacingRecord(r.target, temporaryName, {}, std::nullopt));
    }
    return records;
}

} // namespace

void GameChange::nameTexts(const std::vector<fs::path>& files) {
    NamedTexts named = nameTargets(files);
    std::vector<JournalRecord> records = replacingRecords(named.replacements);
    pending_.insert(pending_.end(), std::make_move_iterator(records.begin()),
                    std::make_move_iterator(records.end()));
    named_ = std::move(named);
}

void GameChange::replaceTexts(const std::vector<TextReplacement>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TextReplacement& text = texts[i];
        if (!text.edit && (text.sameContentAs >= i || !texts[text.sameContentAs].edit))
            throw InstallError("Cannot write " + utf8Of(text.file) +
                               ": no content is given for it.");
    }
    std::vector<fs::path> files;
    for (const TextReplacement& text : texts)
        files.push_back(text.file);
    NamedTexts named;
    if (named_ && named_->files == files) {
        // Their records are in the journal, or still pending and written now; other pending
        // records (the new car folder's) go with the next round.
        named = std::move(*named_);
        named_.reset();
        if (std::any_of(pending_.begin(), pending_.end(), [](const JournalRecord& record) {
                return record.kind == JournalRecord::Kind::Replacing;
            }))
            flushPending();
    } else {
        named = nameTargets(files);
        journal(replacingRecords(named.replacements));
    }
    std::vector<StagedText> staged;
    staged.reserve(named.replacements.size());
    const std::vector<std::size_t>& writer = named.writer;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (writer[i] == staged.size())
            staged.push_back(
                {std::move(named.replacements[writer[i]]), i, {}, {}, false, false, false});

    try {
        // Each edit on a thread of its own; a copied content as soon as its source is complete.
        // A copied file's old content is read for nothing but its fingerprint, unless the caller
        // read it already.
        FirstFailure failure;
        std::vector<std::function<void()>> edits;
        for (StagedText& text : staged) {
            if (!texts[text.index].edit)
                continue;
            edits.push_back([&] {
                stopIfOtherFailed(failure);
                if (text.replacement.existed)
                    text.oldTime = modifiedTimeIfKnown(text.replacement.target);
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
                        const std::optional<ContentAsRead>& read =
                            texts[copy.index].oldContentRead;
                        if (r.existed)
                            copy.oldTime =
                                read ? read->timeBefore : modifiedTimeIfKnown(r.target);
                        copyReplacement(text.replacement, r);
                        copy.staged = true;
                        copy.contents.newContent = text.contents.newContent;
                        if (r.existed)
                            copy.contents.oldContent =
                                read ? read->content : fingerprintOfFile(r.target);
                    });
                }
                runTogether(failure, copies);
            });
        }
        runTogether(failure, edits);
        rethrowFirst(failure);

        // One round of syncs before the first rename: every new content complete, its
        // fingerprint and the old one (with the new car folder's record, if it is pending), and
        // every old content kept, so that no rename can reach the disk without the old content
        // it replaces or the records that put it back.
        std::vector<JournalRecord> replaced;
        for (const StagedText& text : staged) {
            std::optional<Fingerprint> old;
            if (text.replacement.existed)
                old = text.contents.oldContent;
            replaced.push_back(
                replacedRecord(text.replacement.target, text.contents.newContent, old));
        }
        journal(std::move(replaced), JournalSync::InNextRound);
        std::vector<fs::path> unsynced{journalPath(gameFolder())};
        std::vector<fs::path> folders;
        for (StagedText& text : staged) {
            keepOldContent(text.replacement);
            text.linked = text.replacement.existed;
            unsynced.push_back(text.replacement.temporary);
            folders.push_back(text.replacement.target.parent_path());
        }
        syncRound(unsynced, folders);
        // What changed in those folders before is on the disk now (a new car folder's mkdir).
        std::erase_if(unsyncedFolders_, [&](const fs::path& folder) {
            return std::find(folders.begin(), folders.end(), folder) != folders.end();
        });

        for (StagedText& text : staged) {
            if (!stillAsRead(text))
                throw InstallError("Cannot replace " + utf8Of(text.replacement.target) +
                                   ": it was changed by another program while installing.");
            putReplacementInPlace(text.replacement);
            text.placed = true;
            undoList_.steps.push_back({UndoList::Step::Kind::ReplacedFile, text.replacement.target,
                                       text.replacement.kept});
        }
        // The renames go to the disk after the commit record, with the removal of the kept old
        // contents beside them (commit).
    } catch (...) {
        abandonStaged(staged);
        throw;
    }
}

void GameChange::removeFiles(const std::vector<fs::path>& files,
                             const std::vector<Fingerprint>& contents) {
    if (files.empty())
        return;
    std::vector<Replacement> removals;
    std::vector<JournalRecord> records;
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Replacement removal = prepareReplacement(files[i]);
        if (!removal.existed)
            continue;
        for (const UndoList::Step& step : undoList_.steps)
            if (step.path == removal.target)
                throw InstallError("Cannot remove " + utf8Of(files[i]) +
                                   ": it was changed once already in this change.");
        // The hidden names follow from the file, so that recovery finds them without the journal;
        // nothing is ever written at the temporary one.
        removal.temporary = temporaryNameFor(removal.target);
        removal.kept = keptNameFor(removal.target);
        clearLeftover(removal.kept);
        records.push_back(replacingRecord(removal.target, utf8Of(removal.temporary.filename()),
                                          utf8Of(removal.kept.filename()), contents[i]));
        folders.push_back(removal.target.parent_path());
        removals.push_back(std::move(removal));
    }
    journal(std::move(records));
    // A kept name of a file still in place is a second link to it, which an undo's rename over
    // the file would leave behind: until its file is removed, it is taken away here.
    const auto dropKept = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            (void)removeEntry(removals[i].kept);
    };
    std::size_t linked = 0;
    try {
        for (const Replacement& removal : removals) {
            keepOldContent(removal);
            ++linked;
        }
        // Every old content kept on the disk before any removal that would need it put back.
        syncRound({}, folders);
    } catch (...) {
        dropKept(0, linked);
        throw;
    }
    for (std::size_t i = 0; i < removals.size(); ++i) {
        if (const std::error_code error = removeEntry(removals[i].target)) {
            dropKept(i, removals.size());
            throw InstallError("Cannot remove " + utf8Of(removals[i].target) + ": " +
                               reasonOf(error) + ".");
        }
        undoList_.steps.push_back(
            {UndoList::Step::Kind::ReplacedFile, removals[i].target, removals[i].kept});
    }
    unsyncedFolders_.insert(unsyncedFolders_.end(), folders.begin(), folders.end());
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
    // Every copy, new folder, removal and move on the disk before the commit record, in one
    // round. The texts' renames need not be: recovery finishes a committed change whose rename
    // was lost (recovery.h); they reach the disk in the round after the commit, with the removal
    // of the kept old contents beside them, before the journal goes.
    if (!copiedFiles_.empty() || !unsyncedFolders_.empty() || !createdFolders_.empty())
        syncRound(copiedFiles_, unsyncedFolders_, createdFolders_);
    unsyncedFolders_.clear();
    // The commit: from here on the change is complete, and a crash is finished, not undone.
    journal({commitRecord()});
    finished_ = true;

    const std::vector<fs::path> folders = foldersOf(undoList_);
    std::string left = discardOldContents(undoList_);
    if (!left.empty())
        return left;
    try {
        // Their removal, and the texts' renames, on the disk before the journal goes, which then
        // needs no sync: a committed journal found again has nothing left to do.
        syncRound({}, folders);
    } catch (const InstallError& error) {
        return error.description();
    }
    refreshCarsNote();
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
