#include "cars/repair.h"

#include "cars/car_states.h"
#include "platform/file_system.h"
#include "platform/fingerprint.h"
#include "game/package_scan.h"
#include "game/zip_package.h"
#include "cars/uninstall.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "message.h"
#include "change/undo_list.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace kvx {

namespace {

std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + shownName(name);
    return text;
}

// The package file's fingerprint, read through a file opened without following a link; an empty
// answer with the reason when the package holds something else there (a link, a folder, a device,
// nothing). A file that is there and fails to read, or cannot be looked at, raises InstallError:
// the repair then stops.
std::optional<Fingerprint> packageFilePrint(const fs::path& file, std::string& reason) {
    const std::optional<FolderEntry::Kind> kind = entryKindOf(file);
    if (!kind)
        return std::nullopt;
    if (*kind != FolderEntry::Kind::File) {
        reason = utf8Of(file) + " is not a plain file (a link, a folder or a device).";
        return std::nullopt;
    }
    FileReader reader = openFileReader(file, Links::Refused);
    FingerprintInPieces print;
    std::string piece(1 << 16, '\0');
    while (const std::size_t got = readSome(reader, piece.data(), piece.size()))
        addPiece(print, std::string_view(piece.data(), got));
    return finished(print);
}

// The receipt's files by path, so that each lost file is found at once: a car that lost tens of
// thousands of files would otherwise be searched from the start for each.
std::unordered_map<std::string_view, const ReceiptFile*> receiptFilesByPath(const InstalledCar& car) {
    std::unordered_map<std::string_view, const ReceiptFile*> files;
    files.reserve(car.receipt.files.size());
    for (const ReceiptFile& file : car.receipt.files)
        files.emplace(file.path, &file);
    return files;
}

// Which of the package's car's missing files can come from the package; the rest stay in
// result.missingFiles, and those the package holds otherwise are named in result.filesRefused.
struct FileRestore {
    std::filesystem::path from, to;
    std::vector<std::string> names;
    std::vector<ReceiptFile> expected; // one for each copy
    std::size_t carIndex = 0;          // into result.missingFiles
};

FileRestore planFileRestore(const fs::path& game, const fs::path& package,
                            const std::vector<InstalledCar>& cars, RepairResult& result) {
    FileRestore restore;
    const std::optional<CarName> name = findCarName(scanPackage(package));
    if (!name)
        throw InstallError("Invalid Archive: no \".h\" file in " + utf8Of(package) +
                               " names the car.",
                           ErrorKind::InvalidArchive);
    const std::optional<fs::path> folder = findCarFolder(game, name->name);
    if (!folder)
        return restore;
    const std::string folderName = utf8Of(folder->filename());
    const auto car = std::find_if(cars.begin(), cars.end(), [&](const InstalledCar& c) {
        return c.folderName == folderName;
    });
    const auto missing =
        std::find_if(result.missingFiles.begin(), result.missingFiles.end(),
                     [&](const CarFiles& files) { return files.car == folderName; });
    if (car == cars.end() || missing == result.missingFiles.end())
        return restore;
    restore.carIndex = static_cast<std::size_t>(missing - result.missingFiles.begin());
    CarFiles putBack{missing->car, {}};
    std::vector<std::string> stillMissing;
    const std::unordered_map<std::string_view, const ReceiptFile*> receiptFiles =
        receiptFilesByPath(*car);
    for (const std::string& path : missing->files) {
        const auto found = receiptFiles.find(path);
        const ReceiptFile* expected = found == receiptFiles.end() ? nullptr : found->second;
        // The package is one folder of plain names, as an install copies it.
        if (!expected || !isSingleName(path)) {
            stillMissing.push_back(path);
            continue;
        }
        // A link or a folder where the file goes is not the car's to replace: named, and the
        // rest of the repair goes on.
        const fs::path to = *folder / pathFromUtf8(path);
        if (entryExists(to)) {
            result.filesRefused.push_back(
                shownName(path) + " of " + shownName(folderName) + " was not put back: " +
                utf8Of(to) + " is a link or a folder, not the file; move it out of the car " +
                "folder and repair again.");
            stillMissing.push_back(path);
            continue;
        }
        const fs::path from = package / pathFromUtf8(path);
        std::string reason;
        const std::optional<Fingerprint> print = packageFilePrint(from, reason);
        if (!print) {
            if (!reason.empty())
                result.filesRefused.push_back(shownName(path) + " of " + shownName(folderName) +
                                              " was not copied from the package: " + reason);
            stillMissing.push_back(path);
            continue;
        }
        if (print->size != expected->size || print->hash != expected->hash) {
            result.filesRefused.push_back(
                shownName(path) + " of " + shownName(folderName) + " was not copied: " +
                utf8Of(from) + " is not the file its receipt names (another size or content).");
            stillMissing.push_back(path);
            continue;
        }
        restore.from = package;
        restore.to = *folder;
        restore.names.push_back(path);
        restore.expected.push_back(*expected);
        putBack.files.push_back(path);
    }
    if (!putBack.files.empty())
        result.filesPutBack.push_back(std::move(putBack));
    missing->files = std::move(stillMissing);
    if (missing->files.empty())
        result.missingFiles.erase(missing);
    return restore;
}

// The copies hold what the receipt names: the package file could have changed after its check.
void checkCopies(const FileRestore& restore) {
    for (std::size_t i = 0; i < restore.names.size(); ++i) {
        const fs::path to = restore.to / pathFromUtf8(restore.names[i]);
        const Fingerprint print = fingerprintOfFile(to);
        if (print.size != restore.expected[i].size || print.hash != restore.expected[i].hash)
            throw InstallError("Cannot put back " + utf8Of(to) + ": " +
                               utf8Of(restore.from / pathFromUtf8(restore.names[i])) +
                               " was changed by another program while it was copied.");
    }
}

RepairResult repairFromFolder(const fs::path& game, ChangeUi& ui, const fs::path& packageFolder) {
    // The game is looked at inside the change: locked, and put back after a crash, first.
    GameChange change(game, "repair", ui);
    const std::vector<InstalledCar> cars = readInstalledCars(game);
    const RepairPlan plan = planRepair(cars, scanGame(game, cars));
    RepairResult result;
    result.carsLeftAlone = plan.carsLeftAlone;
    result.carsWithoutReceipt = plan.carsWithoutReceipt;
    result.carsWithDamagedReceipt = plan.carsWithDamagedReceipt;
    result.missingFiles = plan.missingFiles;
    const FileRestore restore = packageFolder.empty()
                                    ? FileRestore{}
                                    : planFileRestore(game, packageFolder, cars, result);
    if (!plan.changesTexts() && restore.names.empty())
        return result;

    const std::size_t count = plan.carsPutBack.size();
    change.describe(count == 0   ? "repair of " + result.filesPutBack.front().car
                    : count == 1 ? "repair of " + plan.carsPutBack.front()
                                 : "repair of " + std::to_string(count) + " cars");
    try {
        change.copyInNew({restore.from, restore.to, restore.names});
        checkCopies(restore);
        if (plan.changesTexts())
            change.replaceTexts(
                repairedTexts(game, plan.descriptor, plan.strings, plan.textsAsRead));
        result.left = change.commit();
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = change.undo();
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was repaired"),
                           error.kind());
    }
    result.carsPutBack = plan.carsPutBack;
    return result;
}

} // namespace

RepairResult repairGame(const fs::path& game, ChangeUi& ui, const fs::path& package) {
    // A zip's files are put back as those of its unpacked folder.
    PackageAsFolder unpacked(package);
    RepairResult result;
    try {
        result = repairFromFolder(game, ui, unpacked.folder());
    } catch (const InstallError& error) {
        unpacked.rethrowAfterRemoving(error);
    }
    // The repair is done whatever becomes of the unpacked copy; a copy left is only told.
    result.unpackedLeft = unpacked.removeUnpacked();
    return result;
}

std::string repairReport(const RepairResult& result, std::string_view nextStep) {
    std::string text;
    const auto line = [&text](const std::string& part) {
        if (!text.empty())
            text += '\n';
        text += part;
    };
    if (result.carsPutBack.empty() && result.filesPutBack.empty())
        line("No car's entries were missing: nothing was changed.");
    else if (!result.carsPutBack.empty())
        line("Entries put back: " + joinedNames(result.carsPutBack) + ".");
    for (const CarFiles& car : result.filesPutBack)
        line("Files put back into " + shownName(car.car) + " from its package: " +
             joinedNames(car.files) + ".");
    for (const std::string& refused : result.filesRefused)
        line(refused);
    for (const std::string& alone : result.carsLeftAlone)
        line(alone);
    for (const std::string& damaged : result.carsWithDamagedReceipt)
        line(damaged);
    if (!result.carsWithoutReceipt.empty())
        line("Not installed by this installer, so left alone: " +
             joinedNames(result.carsWithoutReceipt) +
             ". To have Repair look after such a car, remove it with its package on the command "
             "line (uninstall CAR --package DIR), then install it again with this installer.");
    for (const CarFiles& car : result.missingFiles)
        line(shownName(car.car) + " lacks files of its package: " + joinedNames(car.files) + ". " +
             std::string(nextStep));
    if (!result.left.empty())
        line(result.left + "\nThe installer clears it away the next time it works on this game.");
    if (!result.unpackedLeft.empty())
        line(result.unpackedLeft);
    return text;
}

std::string lostFilesStatus(std::string_view car, bool fromItsPackage) {
    return shownName(car) + (fromItsPackage
                                 ? " lacks files: Repair puts them back from this package."
                                 : " lacks files: open this window from its package and press "
                                   "Repair.");
}

std::vector<TextReplacement> repairedTexts(
    const fs::path& game, const TextRepair& descriptor, const TextRepair& strings,
    const std::array<std::optional<ContentAsRead>, gameTextCount>& asRead) {
    std::vector<TextReplacement> texts;
    if (descriptor.needed)
        texts.push_back({descriptorPath(game), [&descriptor](TextSource& old, TextSink& out) {
                             writeRepairedText(descriptor, old, out);
                         }});
    if (strings.needed) {
        const auto stringsFiles = stringsFilePaths(game);
        const std::size_t us = texts.size();
        texts.push_back({stringsFiles[0], [&strings](TextSource& old, TextSink& out) {
                             writeRepairedText(strings, old, out);
                         }});
        // The strings files are texts 1 to 4.
        for (std::size_t i = 1; i < stringsFiles.size(); ++i)
            texts.push_back({stringsFiles[i], {}, us, asRead[i + 1]});
    }
    return texts;
}

} // namespace kvx
