#pragma once

// What a change has done to the game so far, in memory, so that a failure can put every byte back
// while the program still runs. The journal on disk (crash_journal.h) says the same for a crash;
// both are kept by GameChange (game_change.h), the one way to change a game.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct UndoList {
    struct Step {
        enum class Kind {
            CreatedFolder, // path: a folder the change created; undone by removing all of it
            CopiedFile,    // path: a file the change copied where none was; undone by removing it
            ReplacedFile,  // path: a file renamed over; oldContentPath: its old content, hidden
                           // beside it (empty: the file did not exist before)
            MovedFolder,   // path: a folder moved away; oldContentPath: the hidden name it has now
        };
        Kind kind = Kind::CreatedFolder;
        std::filesystem::path path;
        std::filesystem::path oldContentPath;
    };
    std::vector<Step> steps; // oldest first
};

// Undoes every step, newest first, and returns the paths that could not be put back. Steps put
// back leave the list; the others stay, so that the list still says what is changed.
std::vector<std::filesystem::path> undo(UndoList& list);

// The folders whose entries an undo or a commit changed, to be synced before the journal goes.
std::vector<std::filesystem::path> foldersOf(const UndoList& list);

// What the player is told after an undo: whenNothingLeft ("Nothing was installed") where every
// change was put back, else every path left changed.
std::string undoReport(const std::vector<std::filesystem::path>& left,
                       std::string_view whenNothingLeft);

// Once the change is complete, removes the old contents kept and the folders moved away. The
// change stays complete: what cannot be removed is left, and what comes back names each such
// entry with the reason (empty when every one is gone).
std::string discardOldContents(UndoList& list);

} // namespace kvx
