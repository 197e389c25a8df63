#pragma once

// The one way to change a game: install, uninstall, repair and update are each a short function
// over a GameChange. It owns the game folder, the lock that keeps other installers out, the
// journal on disk (crash_journal.h) that lets the next start put the game back after a crash or a
// power cut, and the undo list (undo_list.h) that puts it back after a failure while the program
// runs. Either every step of a change is in the game, or none is.
//
// A change goes:   GameChange change(game, "installation of Beetle", ui);
//                  change.createFolder(car);  change.copyIn(files);  change.replaceTexts(edits);
//                  change.writeFile(receipt, bytes);  std::string left = change.commit();
// and a change dropped before commit() (an exception) is undone, newest step first.
//
// The order of syncs, so that a power cut at any moment leaves the game before or after:
//  - a record is on the disk before the step it names (records of one step go in one sync);
//  - every new text is complete and synced, and its fingerprint on the disk, before any is
//    renamed over its file;
//  - every old content kept (a second link, X -> .X.kvx-old) is on the disk, folder synced,
//    before any rename that would need it to be put back;
//  - the copies, the new folders, the removed files and the moves are on the disk before the
//    commit record. The texts' renames need not be: until the round after the commit a power cut
//    may keep any of them and lose the others, with or without the record. Without it, recovery
//    undoes the change from the kept old contents, as before any commit. With it, recovery
//    finishes the change: a text whose rename was lost still holds its old content, and its new
//    content is complete under its temporary name, fingerprinted in its record and synced in the
//    round before the first rename, so recovery renames it in place (only over the old content:
//    a text changed since is left alone and named); a recovery interrupted there finds the
//    rename made, or makes it again. A copy, a folder, a removal or a move cannot be finished so
//    without what it came from, hence the round before the record;
//  - the kept old contents and moved folders go after the commit, and their removal and the
//    texts' renames are on the disk before the journal goes. The journal's removal itself need
//    not be synced: a committed journal found again only has its leftovers removed, and there
//    are none.
// What may go to the disk in any order is grouped into one round of syncs: where the game's
// texts, the car folder and the journal lie on one file system, one sync of that file system
// (it makes durable everything written before it), elsewhere each file and folder, all at once.

#include "change/crash_journal.h"
#include "change/game_lock.h"
#include "platform/file_system.h"
#include "texts/merged_text.h"
#include "change/package_copy.h"
#include "change/undo_list.h"
#include "user_interface.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// One of the game's text files and its new content.
struct TextReplacement {
    std::filesystem::path file;
    TextEdit edit;
    // Set instead of edit: the file takes the same new content as the replacement of that index
    // in the same call (copied by the system, not edited again). Its old content still counts.
    std::size_t sameContentAs = noIndex;
    static constexpr std::size_t noIndex = std::numeric_limits<std::size_t>::max();
    // With sameContentAs: the file's old content as the caller read it (every byte), so that it
    // is not read once more for its fingerprint. A file changed since that read is refused
    // before its rename, as one changed after the copy is.
    std::optional<ContentAsRead> oldContentRead = std::nullopt;
};

class GameChange {
public:
    // Takes the game's lock, waiting for another installer a while, then puts back or finishes,
    // under that lock, whatever change a crash interrupted (recovery.h): only then does a car
    // operation look at the game, inside its change. Names the change for the player
    // ("installation of Beetle", "removal of Beetle", "repair of 3 cars"): the journal begins with
    // that name once the first step is about to happen. Then reads the cars note (cars_note.h).
    // Raises InstallError from the lock, and where a note stands there but cannot be read.
    GameChange(const std::filesystem::path& gameFolder, std::string what, ChangeUi& ui);
    // Dropped without commit() or undo(): every step is undone, newest first; the journal goes
    // once the undo is on the disk (it stays, for the next start, where something could not be
    // put back). Never throws.
    ~GameChange();
    GameChange(const GameChange&) = delete;
    GameChange& operator=(const GameChange&) = delete;

    const std::filesystem::path& gameFolder() const { return lock_.gameFolder(); }
    // What the change is, once the look inside it has found out ("repair of 3 cars"): before its
    // first step only, since the journal begins with it.
    void describe(std::string what);
    ChangeUi& ui() { return ui_; }

    // A new folder (a car folder) whose parent exists: one journal record, whatever it will hold;
    // recovery removes it whole. Raises InstallError when the journal cannot be written, and when
    // the system refuses the folder (an existing one too), with the system's error as its cause.
    void createFolder(const std::filesystem::path& folder);
    // Files copied into a folder this change created, several threads at once, progress to the
    // change's ChangeUi; no further records. A name that is not one plain name stops it
    // before anything is copied. Raises the first failure (InstallError), after every copy has
    // stopped. (Copying over existing files elsewhere is not offered yet.)
    void copyIn(const FolderCopy& files);
    // New files copied into a car folder that exists (files it lost, put back): one record each,
    // all on the disk in one sync before the first copy, so that recovery removes each. A target
    // that is there already (a file, a folder, a link) stops the call before any record, with
    // InstallError naming it. Raises the first failure of a copy, after every copy has stopped.
    void copyInNew(const FolderCopy& files);
    // A small file written into the game durably: into a folder this change created as a plain
    // new file; elsewhere as a replacement whose old content is kept until the commit.
    void writeFile(const std::filesystem::path& file, std::string_view bytes);
    // The same for a file whose bytes write puts into the sink as it forms them, so that a large
    // one (the receipt of a car of many files) is never held whole: into a new folder's file a
    // buffer of the sink at a time as it fills, the first creating the file; elsewhere as the
    // text of a replacement. The same point of the change, with the same syncs, as writeFile.
    void writeFileInPieces(const std::filesystem::path& file,
                           const std::function<void(TextSink& out)>& write);
    // One or more text files get new contents. All are staged first (complete, synced,
    // fingerprinted, the old content fingerprinted in the same pass that the edit reads it), and
    // none is renamed over its file before every one is. A file that is a second name of an
    // earlier one (two names linked to one file) is written once, by the earlier. Just before
    // each rename the file is checked to still hold what the edit read (size and fingerprint),
    // else InstallError: "Cannot replace <file>: it was changed by another program while
    // installing." Any failure leaves no staged file behind; what was renamed stays in the undo
    // list. A file is replaced at most once per change (a second time raises InstallError): put
    // every edit of it into one call. The time of the file is looked at first: the fingerprint
    // is taken again only when the size is the same and the time has moved.
    void replaceTexts(const std::vector<TextReplacement>& texts);
    // The files of a replaceTexts call to come, named before the change's first step, so that
    // their records go into the journal with the first ones and the change begins with one
    // round of syncs. Creates nothing; raises InstallError, as replaceTexts would, for a file
    // that cannot be replaced.
    void nameTexts(const std::vector<std::filesystem::path>& files);
    // Files of a car folder taken out (an update's files that the new version no longer has),
    // each with its content as the caller found it: one record each, with that content, all on
    // the disk in one sync; then each is kept under its hidden name beside it (a second link),
    // made durable, and only then removed. Until the commit an undo or a recovery puts each back;
    // after it the kept names go. A link, a folder or a read-only file is refused before any
    // record, with InstallError naming it.
    void removeFiles(const std::vector<std::filesystem::path>& files,
                     const std::vector<Fingerprint>& contents);
    // A folder moved to the hidden removedCarFolderName beside it; deleted after the commit.
    // Raises InstallError naming the folder when it cannot be moved.
    void moveAway(const std::filesystem::path& folder);

    // Everything durable but the texts' renames (the order of syncs above), then the commit
    // record; then the kept old contents and moved folders are removed, and that and the renames
    // made durable; then the cars note is written again (notedHighest, giveSequence), a hint
    // whose failure leaves no note to trust and is not the change's. Returns what could not be
    // cleared (named; the journal then stays, and the next start removes what is left). A failure
    // before the commit record raises InstallError and the change is still undone when dropped.
    [[nodiscard]] std::string commit();
    // Undoes now and returns the paths that could not be put back (empty: the game is as it was).
    [[nodiscard]] std::vector<std::filesystem::path> undo();
    // The highest install sequence the game's receipts hold, as the cars note (cars_note.h) told
    // it at the start of this change, under the lock and after recovery: where there is one, the
    // next install's sequence is one more and no receipt need be read. Nothing where the note
    // could not be trusted: the receipts tell it (nextSequenceInGame).
    std::optional<std::uint64_t> notedHighest() const { return notedHighest_; }
    // The install sequence this change gives a car, one more than the game's highest (from the
    // note or from every receipt): the note written after the commit holds it. A change that
    // gives one without a new folder in the cars folder (an update giving a car of a first
    // receipt its sequence) leaves the folder's stamp as it was, so the note goes now, before the
    // receipt is written: until the commit writes it again, the receipts are read.
    void giveSequence(std::uint64_t sequence);

    // Whether any step has changed what the game holds (a folder made, a file renamed over, a
    // folder moved), for a message that says "Nothing was changed" only when that is so.
    bool changedAnything() const { return !undoList_.steps.empty(); }

private:
    // The records (after the pending ones) appended and synced now, or appended for the next
    // round of syncs to make durable.
    enum class JournalSync { Now, InNextRound };
    void journal(std::vector<JournalRecord> records, JournalSync sync = JournalSync::Now);
    bool inCreatedFolder(const std::filesystem::path& file) const;
    void flushPending();
    // One round of syncs: the bytes of files, the entries of folders, and trees (folders this
    // change created, with every file in them) durable, all at once.
    void syncRound(const std::vector<std::filesystem::path>& files,
                   const std::vector<std::filesystem::path>& folders,
                   const std::vector<std::filesystem::path>& trees = {});

    // What nameTexts named: the files, a replacement for each file written, and for each file the
    // replacement that writes it (a second name of an earlier file is written by that one).
    struct NamedTexts {
        std::vector<std::filesystem::path> files;
        std::vector<Replacement> replacements;
        std::vector<std::size_t> writer;
    };
    NamedTexts nameTargets(const std::vector<std::filesystem::path>& files);

    // After the commit: the cars note written again where it was trusted at the start or where
    // the change gave a sequence; a change that gave none and found no note to trust leaves it.
    void refreshCarsNote();

    GameLock lock_;
    std::string what_;
    ChangeUi& ui_;
    std::mutex mutex_;
    bool journalStarted_ = false;
    bool finished_ = false; // committed or undone
    std::vector<JournalRecord> pending_;
    std::optional<NamedTexts> named_;
    UndoList undoList_;
    std::vector<std::filesystem::path> createdFolders_;
    std::vector<std::filesystem::path> copiedFiles_; // into existing folders, synced at commit
    std::vector<std::filesystem::path> unsyncedFolders_;
    std::optional<std::uint64_t> notedHighest_;
    std::optional<std::uint64_t> givenSequence_;
};

} // namespace kvx
