#include "cars/update.h"

#include "game/car_info.h"
#include "cars/car_receipt.h"
#include "cars/car_states.h"
#include "platform/file_system.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "message.h"
#include "cars/repair.h"
#include "change/side_names.h"
#include "game/package_scan.h"
#include "change/undo_list.h"
#include "cars/update_plan.h"
#include "version.h"

#include <chrono>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// The car folder's files by name; a folder, a link or anything else of the player's in it stops
// the update, which carries over plain files only.
std::vector<std::string> folderFiles(const fs::path& carFolder) {
    std::vector<std::string> files;
    for (const FolderEntry& entry : listFolderEntries(carFolder)) {
        if (entry.kind != FolderEntry::Kind::File)
            throw InstallError("Cannot update " + shownName(utf8Of(carFolder.filename())) + ": " +
                                   utf8Of(carFolder / pathFromUtf8(entry.name)) +
                                   " is not a plain file, and an update carries over only files. "
                                   "Move it out of the car folder, update, and put it back.",
                               ErrorKind::Refused);
        files.push_back(entry.name);
    }
    return files;
}

} // namespace

UpdateResult updateCar(GameLock lock, const fs::path& packageFolder, ChangeUi& ui) {
    const fs::path game = lock.gameFolder();
    const std::vector<std::string> packageNames = scanPackage(packageFolder);
    const std::optional<CarName> name = findCarName(packageNames);
    if (!name)
        throw InstallError("Invalid Archive: no \".h\" file in " + utf8Of(packageFolder) +
                               " names the car.",
                           ErrorKind::InvalidArchive);
    const std::vector<InstalledCar> cars = readInstalledCars(game);
    std::size_t car = cars.size();
    for (std::size_t c = 0; c < cars.size(); ++c) {
        if (cars[c].folderName != name->name)
            continue;
        // Counting it as not installed would have the player install it over itself.
        if (cars[c].receiptKind == ReceiptReading::Kind::Damaged)
            throw InstallError("Cannot update " + shownName(name->name) + ": " +
                                   cars[c].receiptProblem,
                               ErrorKind::Damaged);
        if (cars[c].hasReceipt())
            car = c;
    }
    if (car == cars.size())
        throw InstallError(shownName(name->name) +
                               " is not in the game with a receipt of this installer: install it "
                               "instead.",
                           ErrorKind::NoSuchCar);
    const fs::path carFolder = carsFolderPath(game) / pathFromUtf8(name->name);
    for (const std::string& file : packageNames)
        if (!isSingleName(file))
            throw InstallError("Cannot copy the package file " + file +
                               ": it is not a plain name.");

    // The package files' sizes and fingerprints come from their copies, each file read once.
    std::vector<ReceiptFile> packageFiles;
    packageFiles.reserve(packageNames.size());
    for (const std::string& file : packageNames)
        packageFiles.push_back({file, 0, 0});
    UpdatePlan plan =
        planUpdate(cars, scanGame(game, cars), car, readInfoFileEntries(packageFolder, name->name),
                   std::move(packageFiles), folderFiles(carFolder),
                   receiptTime(std::chrono::system_clock::now()), std::string(programVersion()));

    UpdateResult result;
    result.car = name->name;
    result.filesKept = plan.filesKept;
    GameChange change(std::move(lock), "update of " + name->name, ui);
    try {
        change.moveAway(carFolder);
        const fs::path oldFolder = carsFolderPath(game) / pathFromUtf8(removedCarFolderName);
        change.createFolder(carFolder);
        // The package's files, then the player's own kept from the old folder: two runs of
        // progress, each numbered from one.
        std::vector<Fingerprint> copied;
        change.copyIn({packageFolder, carFolder, plan.filesToCopy, &copied});
        for (std::size_t i = 0; i < copied.size(); ++i) {
            plan.receipt.files[i].size = copied[i].size;
            plan.receipt.files[i].hash = copied[i].hash;
        }
        change.copyIn({oldFolder, carFolder, plan.filesKept});
        change.writeFile(carFolder / receiptFileName, receiptBytes(plan.receipt));
        change.replaceTexts(repairedTexts(game, plan.descriptor, plan.strings));
        result.left = change.commit();
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = change.undo();
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was updated"),
                           error.kind());
    }
    return result;
}

std::string updateReport(const UpdateResult& result) {
    std::string text = shownName(result.car) + " updated.";
    if (!result.filesKept.empty()) {
        text += "\nYour own files in its folder were kept: ";
        for (std::size_t i = 0; i < result.filesKept.size(); ++i)
            text += (i ? ", " : "") + shownName(result.filesKept[i]);
        text += ".";
    }
    if (!result.left.empty())
        text += "\n" + result.left +
                "\nThe installer clears it away the next time it works on this game.";
    return text;
}

} // namespace kvx
