#include "car_list.h"

#include "cars/repair.h"
#include "cars/update.h"

#include "platform/file_system.h"
#include "game/game_folder_setting.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "change/recovery.h"
#include "start_up.h"
#include "cars/uninstall.h"

namespace fs = std::filesystem;

namespace kvx {

CarList readCarList(const fs::path& gameFolder) {
    const std::vector<InstalledCar> cars = readInstalledCars(gameFolder);
    CarList list;
    for (CarStatus& status : carStates(cars, scanGame(gameFolder, cars))) {
        list.somethingMissing = list.somethingMissing || status.state == CarState::EntriesMissing ||
                                status.state == CarState::FilesMissing;
        list.rows.push_back({std::move(status.name), std::string(stateWords(status.state)),
                             std::move(status.installedAt), status.state});
    }
    return list;
}

RowTexts rowTexts(const CarRow& row) {
    return {row.name, row.state, row.installedAt};
}

std::string updatingStatus(std::string_view car) {
    return "Updating " + std::string(car) + "\u2026";
}

std::string removingStatus(std::string_view car) {
    return "Removing " + std::string(car) + "\u2026";
}

std::string removeQuestion(std::string_view car) {
    return "Remove " + std::string(car) +
           " from the game? Its folder and its entries in the game's texts are taken out.";
}

std::optional<std::string> updatableCar(const fs::path& gameFolder, const fs::path& packageFolder) {
    const std::optional<CarName> car = findCarName(scanPackage(packageFolder));
    if (!car)
        return std::nullopt;
    const std::optional<fs::path> folder = findCarFolder(gameFolder, car->name);
    if (!folder || readCarReceipt(*folder).kind != ReceiptReading::Kind::Found)
        return std::nullopt;
    return utf8Of(folder->filename());
}

std::string listStatus(const CarList& list, const std::optional<std::string>& updatable) {
    const CarRow* lacking = nullptr;
    for (const CarRow& row : list.rows)
        if (row.carState == CarState::FilesMissing && (!lacking || row.name == updatable))
            lacking = &row;
    return lacking ? lostFilesStatus(lacking->name, lacking->name == updatable) : std::string();
}

fs::path repairPackage(const std::optional<fs::path>& packageFolder,
                       const std::optional<std::string>& updatable) {
    return packageFolder && updatable ? *packageFolder : fs::path();
}

CarActions coreCarActions() {
    CarActions actions;
    actions.repair = [](const fs::path& game, const fs::path& package, ChangeUi& ui) {
        GameLock lock = GameLock::take(game);
        recoverUnderLock(lock, ui);
        return repairReport(repairGame(std::move(lock), ui, package));
    };
    actions.update = [](const fs::path& game, const fs::path& package, ChangeUi& ui) {
        GameLock lock = GameLock::take(game);
        recoverUnderLock(lock, ui);
        return updateReport(updateCar(std::move(lock), package, ui));
    };
    actions.remove = [](const fs::path& game, const std::string& car, ChangeUi& ui) {
        recoverInterruptedChange(game, ui);
        const std::optional<fs::path> folder = findCarFolder(game, car);
        if (!folder)
            throw InstallError("No car named " + car + " in " + utf8Of(carsFolderPath(game)) + ".");
        const std::optional<CarEntries> entries = readReceipt(*folder);
        if (!entries)
            throw InstallError(car + " has no receipt, so this installer did not install it: "
                                     "remove it with the command line's uninstall and the car's "
                                     "package (--package DIR).");
        return uninstallCar(game, *folder, *entries);
    };
    return actions;
}

GameChoice rememberChosenGame(const std::string& fullPath) {
    const std::filesystem::path folder = pathFromUtf8(folderOfPath(fullPath));
    const std::string bare = utf8Of(pathFromUtf8(fullPath).filename());
    if (!isGameExecutableName(bare) || !folderExists(carsFolderPath(folder)))
        return {{}, utf8Of(folder) + " does not hold the game: pick KVX4400.exe in the game's "
                                     "folder, the one with the assets folder."};
    try {
        rememberGameFolder(folder);
    } catch (const InstallError& error) {
        return {{}, error.description()};
    }
    return {folder, {}};
}

std::string outcomeOf(const std::function<std::string()>& action) {
    try {
        return action();
    } catch (const InstallError& error) {
        return error.description();
    }
}

} // namespace kvx
