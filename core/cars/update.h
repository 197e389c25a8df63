#pragma once

// Updating an installed car from a new version of its package, as one game change, in the car
// folder as it stands: only what changed is written (update_plan.h). New files are copied in,
// changed ones replaced with their old bytes kept aside until the commit, dropped ones removed
// the same way, the new receipt written and the old entries in the five texts replaced by the
// new ones where they stood. The player's files are kept, and named; one in the way of a new
// file is kept under a name that says so. Until the commit a crash or a failure puts the old
// files and the old texts back; after it the kept old bytes go.

#include "change/game_change.h"
#include "user_interface.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kvx {

struct UpdateResult {
    std::string car; // as its folder spells it, which it keeps
    // The package's spelling of the car, where it is another (letter case, Unicode form).
    std::string packageSpelling;
    // The player's own files, and package files the player changed, left as they are.
    std::vector<std::string> filesKept;
    // The player's files in the way of a file of the new version: each kept under a new name.
    struct KeptAside {
        std::string name, keptAs;
    };
    std::vector<KeptAside> filesKeptAside;
    std::size_t filesWritten = 0;   // copied in or replaced
    std::size_t filesUnchanged = 0; // the folder held them as the new version has them
    std::size_t filesRemoved = 0;   // the old version's, which the new one dropped
    std::string left; // what could not be cleared after the commit (the next start does it)
    // A zip's unpacked copy that could not be removed after the update, named with the reason.
    std::string unpackedLeft;
};

// Opens its change first (the lock, and recovery under it), and looks at the game inside it. The
// package's car must be in the game with its own receipt. InstallError, before anything changes, when it is not, when an
// entry is not as installed (named with the file), or when a folder or a link stands where the
// new version has a file (named); InstallError saying so when the change failed and was undone.
[[nodiscard]] UpdateResult updateCar(const std::filesystem::path& gameFolder,
                                     const std::filesystem::path& packageFolder, ChangeUi& ui);

// The player's summary.
std::string updateReport(const UpdateResult& result);

} // namespace kvx
