#pragma once

// Updating an installed car from a new version of its package, as one game change: the old car
// folder is moved aside, a new one made and filled with the package's files and the player's own
// files from the old one, the new receipt written, and the old entries in the five texts replaced
// by the new ones where they stood (update_plan.h). Until the commit a crash or a failure puts
// the old folder and the old texts back; after it the old folder is deleted.

#include "change/game_change.h"
#include "user_interface.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kvx {

struct UpdateResult {
    std::string car;
    std::vector<std::string> filesKept; // the player's own files, kept in the new folder
    std::string left; // what could not be cleared after the commit (the next start does it)
};

// Opens its change first (the lock, and recovery under it). The package's car must be in
// the game with its own receipt. InstallError, before anything changes, when it is not, when an
// entry is not as installed (named with the file), or when the car folder holds a folder or a
// link of the player's (named: the update would not carry it over); InstallError saying so when
// the change failed and was undone.
UpdateResult updateCar(const std::filesystem::path& gameFolder,
                       const std::filesystem::path& packageFolder,
                       ChangeUi& ui);

// The player's summary.
std::string updateReport(const UpdateResult& result);

} // namespace kvx
