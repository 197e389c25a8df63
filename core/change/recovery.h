#pragma once

// Putting the game back after a change that a crash or a power cut interrupted: the journal
// (crash_journal.h) names everything the change had begun, and recovery undoes exactly that.
// It touches nothing the journal does not name, and of that only what is the installer's: the
// game's five texts and what lies in a car folder, reached without following a link, with the
// hidden names beside them derived by the program. A change that reached its commit is finished
// instead: a text whose rename was lost (the commit record may reach the disk with the renames,
// game_change.h) gets its new content, complete and synced under its temporary name, renamed in
// place, where the text still holds its old content. Every step can be repeated, so a recovery
// that is itself interrupted is finished by the next.

#include "change/game_lock.h"
#include "user_interface.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx {


struct RecoveryReport {
    bool found = false;     // there was a journal
    std::string what;       // what the change was, as its journal says ("installation of Beetle")
    bool completed = false; // it had reached its commit: finished, and its leftovers removed
    std::vector<std::filesystem::path> putBack; // text files holding their old content again
    std::size_t filesRemoved = 0;               // files the change had created, removed
    std::vector<std::filesystem::path> foldersRemoved;
    // Text files changed by someone else since, left alone; each with where its old content is
    // kept, if it is.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> leftAlone;
    std::vector<std::string> failures;         // what could not be undone, and why
    std::optional<std::size_t> unreadableFrom; // where the journal stopped making sense
    bool journalKept = false;                  // left for the next start to try again
    // Why the journal could not be used at all (not a file, unreadable, too large), and where it
    // was moved so that it no longer stops the installer; nothing was undone from it.
    std::string unusableJournal;
    std::filesystem::path journalSetAside;
};

// Recovers the journal of the game whose lock is held, if there is one: a journal is only ever
// recovered under the lock, since one under another installer's lock is live. Never raises.
RecoveryReport recoverGame(const GameLock& held);

// What to tell the player; empty when there is nothing to tell.
std::string recoveryMessage(const RecoveryReport& report, const std::filesystem::path& gameFolder);

// Recovers under the lock held and shows the message, if any: what a GameChange does first.
void recoverHoldingLock(const GameLock& held, ChangeUi& ui);

// For a start that only looks at the game (the window's start, list): takes the lock without
// waiting and recovers under it, or leaves the game alone when another installer holds it, since
// its journal is live; false then, so that what is shown can say that a change is under way.
// Never raises; a game folder that cannot be locked is not recovered here, and the change that
// follows says why.
bool recoverIfLockFree(const std::filesystem::path& gameFolder, ChangeUi& ui);

} // namespace kvx
