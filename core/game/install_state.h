#pragma once

#include "install_error.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kvx {

struct ZipPackage;

// The record of one run, owned by the window from start-up until it closes.
struct InstallState {
    // From the name of the package's first ".h" file; set only by start-up.
    std::string carName;
    // Game paths are built on it component by component, so it works with or without a final
    // separator.
    std::filesystem::path gameFolder;
    // True only when start-up read a game folder from the setting; locating leaves it alone, so
    // a second Install in the same run asks again.
    bool gameFolderKnown = false;
    // The folder a setting named that no longer exists (the game moved or was deleted, its disk
    // unmounted). Such a setting counts as none, so Install asks again; the dialog opens near it.
    std::filesystem::path goneGameFolder;
    // The package's folder; or a zip, which start-up opens into packageZip.
    std::filesystem::path packageFolder;
    // When the package is a zip: its checked directory and the folder in it that is the package,
    // from which packageFiles are read and copied.
    std::shared_ptr<const ZipPackage> packageZip;
    // Bare names in the order Windows lists them (scanPackage), as the window's list shows them.
    std::vector<std::string> packageFiles;
    std::size_t carFileIndex = 0;
};

enum class StartUpResult { Ready, InvalidArchive };
enum class LocateResult { Located, Rejected };
// What an Install came to. Each but Installed leaves the game unchanged, with the status saying
// why: the game was not located, a folder of the car's name is there already, the car's name
// cannot be its folder, or something else stands in the way of the car's folder (a missing
// assets/cars, the system's refusal).
enum class InstallOutcome {
    NotTheGame,
    CarFolderExists,
    CarNameRefused,
    CarFolderRefused,
    Installed
};

// The kind of a refusal, for its exit status; Installed has none (FileFailure is given).
[[nodiscard]] constexpr ErrorKind kindOf(InstallOutcome outcome) {
    switch (outcome) {
    case InstallOutcome::NotTheGame:
        return ErrorKind::NotTheGame;
    case InstallOutcome::CarFolderExists:
        return ErrorKind::CarFolderExists;
    case InstallOutcome::CarNameRefused:
        return ErrorKind::CarNameRefused;
    case InstallOutcome::CarFolderRefused:
    case InstallOutcome::Installed:
        break;
    }
    return ErrorKind::FileFailure;
}

} // namespace kvx
