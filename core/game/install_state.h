#pragma once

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
// CarFolderRefused: the car's folder could not be made (it exists, its name cannot be one, or
// something else stands in its way); the status says why and the game is unchanged.
enum class InstallOutcome { NotTheGame, CarFolderRefused, Installed };

} // namespace kvx
