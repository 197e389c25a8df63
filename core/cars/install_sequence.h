#pragma once

#include "game/car_folder_check.h"
#include "change/game_change.h"
#include "game/install_state.h"
#include "user_interface.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kvx {

// The Install command: locate the game if need be, create the car folder, merge both text entries
// and copy every package file. Either the whole car is in the game, or the game is left as it was
// and InstallError says so (the setting written by locating stays).
InstallOutcome runInstall(InstallState& state, UserInterface& ui);

// What creating the car folder came to: created, or the status that says why not.
struct CarFolder {
    bool created = false;
    std::filesystem::path path;
    CarFolderRefusal refusal = CarFolderRefusal::None; // None when created or the system refused
    Message whyNot;
};

// Never raises: what stands in the way (checkCarFolder) gives its status, as does any other
// failure, naming the missing folder or the system's reason. With a change, the folder is created
// as its step (journal first), else plainly; an InstallError from the journal is a status as well.
CarFolder createCarFolder(const InstallState& state, GameChange* change = nullptr);

} // namespace kvx
