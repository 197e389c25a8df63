#pragma once

// Whether the car's folder can be made in the game's assets/cars, and if not, what stands in the
// way, told apart so that the player reads the true reason and the command line ends with its
// own exit status for each.

#include "game/install_state.h"
#include "message.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

enum class CarFolderRefusal {
    None,
    Exists,        // a folder (or a link to one) of the car's name, in any letter case
    NotAFolder,    // a file or a link to nothing of that name
    ReservedName,  // a name Windows cannot hold (a device's, one ending in a dot or a space, ...)
    NotOneName,    // not one plain name: a separator, "..", nothing at all
    MissingFolder, // the game folder, its assets or assets/cars is missing
};

struct CarFolderCheck {
    CarFolderRefusal refusal = CarFolderRefusal::None;
    std::filesystem::path path; // where the car's folder goes; empty for NotOneName
    Message why;                // the status that says why not
};

// The entry of assets/cars that is the car's, by the rule that makes one car of two spellings:
// its name in any letter case, or in another Unicode form (sameCarName). Nothing when there is
// none, or no assets/cars. Raises InstallError when the folder cannot be listed.
std::optional<std::string> findCarEntry(const std::filesystem::path& carsFolder,
                                        std::string_view carName);

// Looks only; raises InstallError when assets/cars cannot be looked at.
[[nodiscard]] CarFolderCheck checkCarFolder(const InstallState& state);

// The status for an assets/cars that is missing, naming the first folder of the way to it that is
// missing.
Message missingFolderStatus(const std::filesystem::path& gameFolder);

} // namespace kvx
