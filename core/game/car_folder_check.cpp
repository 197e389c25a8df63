#include "game/car_folder_check.h"

#include "platform/file_system.h"
#include "game/game_paths.h"
#include "platform/unicode_names.h"
#include "platform/windows_names.h"

namespace fs = std::filesystem;

namespace kvx {

Message missingFolderStatus(const fs::path& gameFolder) {
    const fs::path assets = gamePath(gameFolder, {"assets"});
    const fs::path cars = carsFolderPath(gameFolder);
    if (!entryExists(gameFolder))
        return named("Missing folder: ", utf8Of(gameFolder), "");
    if (!entryExists(assets))
        return named("Missing folder: ", utf8Of(assets.filename()), "");
    return named("Missing folder: ", utf8Of(assets.filename() / cars.filename()), "");
}

std::optional<std::string> findCarEntry(const fs::path& carsFolder, std::string_view carName) {
    if (!entryExists(carsFolder))
        return std::nullopt;
    // By name alone: a look at each of thousands of cars would cost an install as many calls.
    std::optional<std::string> found;
    forEachFolderName(carsFolder, [&](const std::string& name) {
        if (!found && sameCarName(name, carName))
            found = name;
    });
    return found;
}

CarFolderCheck checkCarFolder(const InstallState& state) {
    using enum CarFolderRefusal;
    const std::string& car = state.carName;
    if (!isSingleName(car))
        return {NotOneName, {}, named("", car, " is not a usable folder name")};
    const fs::path cars = carsFolderPath(state.gameFolder);
    const fs::path path = cars / pathFromUtf8(car);
    // Windows opens the device in place of the folder, and reaches no folder whose name ends in a
    // dot or a space but through the long form of its path; the game under wine would do the same.
    // Refused on every system, in check's words.
    if (isReservedName(car))
        return {ReservedName, path,
                named("", car, " is a device name on Windows, not a usable folder name")};
    if (const std::string problem = windowsNameProblem(car); !problem.empty())
        return {ReservedName, path,
                named("The car name ", car, " is the car's folder name, and " + problem)};
    fs::path standing;
    if (entryExists(path))
        standing = path;
    else if (const auto other = findCarEntry(cars, car))
        standing = cars / pathFromUtf8(*other);
    if (!standing.empty()) {
        if (folderExists(standing))
            return {Exists, path, named("", car, " Already Exists!!!!")};
        return {NotAFolder, path,
                named("", car, " in assets/cars is no folder (a file, or a link to nothing)")};
    }
    if (!entryExists(cars))
        return {MissingFolder, path, missingFolderStatus(state.gameFolder)};
    return {None, path, {}};
}

} // namespace kvx
