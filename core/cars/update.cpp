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
#include "game/zip_package.h"
#include "change/undo_list.h"
#include "cars/update_plan.h"
#include "platform/fingerprint.h"
#include "platform/windows_names.h"
#include "platform/work_threads.h"
#include "texts/text_stream.h"
#include "platform/unicode_names.h"
#include "version.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A file's size and XXH64, read without following a link.
Fingerprint contentOf(const fs::path& file) {
    FileReader reader = openFileReader(file, Links::Refused);
    FingerprintInPieces print;
    std::string piece(std::size_t(std::clamp<std::uintmax_t>(reader.sizeWhenOpened, 1, 1 << 20)),
                      '\0');
    while (const std::size_t got = readSome(reader, piece.data(), piece.size()))
        addPiece(print, std::string_view(piece.data(), got));
    return finished(print);
}

// Each file's content, read on a few threads: an update compares every file of both versions.
std::vector<Fingerprint> contentsOf(const std::vector<fs::path>& files) {
    std::vector<Fingerprint> contents(files.size());
    std::atomic<std::size_t> next{0};
    FirstFailure failure;
    const std::size_t threads = std::clamp<std::size_t>(files.size() / 4, 1, 4);
    std::vector<std::function<void()>> works(threads, [&] {
        for (std::size_t i = next++; i < files.size() && !failed(failure); i = next++)
            contents[i] = contentOf(files[i]);
    });
    runTogether(failure, works);
    rethrowFirst(failure);
    return contents;
}

// The package's files with their contents.
std::vector<ReceiptFile> packageContents(const fs::path& package,
                                         const std::vector<std::string>& names) {
    std::vector<fs::path> paths;
    for (const std::string& name : names)
        paths.push_back(package / pathFromUtf8(name));
    const std::vector<Fingerprint> contents = contentsOf(paths);
    std::vector<ReceiptFile> files;
    for (std::size_t i = 0; i < names.size(); ++i)
        files.push_back({names[i], contents[i].size, contents[i].hash});
    return files;
}

// The car folder's entries, with the content of each plain file whose name, in any letter case,
// is a package file's or the old receipt's: the ones the plan compares.
std::vector<FolderFile> folderContents(const fs::path& carFolder,
                                       const std::vector<std::string>& packageNames,
                                       const std::vector<ReceiptFile>& oldFiles) {
    std::set<std::string> compared;
    for (const std::string& name : packageNames)
        compared.insert(lowerAscii(name));
    for (const ReceiptFile& file : oldFiles)
        compared.insert(lowerAscii(file.path));
    std::vector<FolderFile> folder;
    std::vector<std::size_t> toRead;
    std::vector<fs::path> paths;
    for (const FolderEntry& entry : listFolderEntries(carFolder)) {
        folder.push_back({entry.name, entry.kind, std::nullopt});
        if (entry.kind == FolderEntry::Kind::File && compared.count(lowerAscii(entry.name))) {
            toRead.push_back(folder.size() - 1);
            paths.push_back(carFolder / pathFromUtf8(entry.name));
        }
    }
    const std::vector<Fingerprint> contents = contentsOf(paths);
    for (std::size_t i = 0; i < toRead.size(); ++i)
        folder[toRead[i]].content = contents[i];
    return folder;
}

// A file's new content: the bytes of from, which must still be those planned.
TextEdit copyOf(fs::path from, Fingerprint planned) {
    return [from = std::move(from), planned](TextSource&, TextSink& out) {
        FileReader reader = openFileReader(from, Links::Refused);
        FingerprintInPieces print;
        std::string piece(
            std::size_t(std::clamp<std::uintmax_t>(reader.sizeWhenOpened, 1, 1 << 20)), '\0');
        while (const std::size_t got = readSome(reader, piece.data(), piece.size())) {
            const std::string_view bytes(piece.data(), got);
            addPiece(print, bytes);
            put(out, bytes);
        }
        if (finished(print) != planned)
            throw InstallError("Cannot update from " + utf8Of(from) +
                               ": it was changed by another program while it was copied.");
    };
}

// At most this many files of the car folder staged at once: each is written on a thread of its
// own, and a version that changed every file of a big car would otherwise start one per file.
constexpr std::size_t filesPerReplacement = 32;

UpdateResult updateFromFolder(const fs::path& game, const fs::path& packageFolder, ChangeUi& ui) {
    const std::vector<std::string> packageNames = scanPackage(packageFolder);
    const std::optional<CarName> name = findCarName(packageNames);
    if (!name)
        throw InstallError("Invalid Archive: no \".h\" file in " + utf8Of(packageFolder) +
                               " names the car.",
                           ErrorKind::InvalidArchive);
    // The game is looked at inside the change: locked, and put back after a crash, first.
    GameChange change(game, "update of " + name->name, ui);
    // The other cars' receipts place the entries; their files are theirs, and not looked at.
    const std::vector<InstalledCar> cars = readInstalledCars(game, CarFilesLook::NotLooked);
    std::size_t car = cars.size();
    // The car in the game by the rule of install's Already Exists: in any letter case and any
    // Unicode form; its folder keeps the spelling it has.
    for (std::size_t c = 0; c < cars.size(); ++c) {
        if (!sameCarName(cars[c].folderName, name->name))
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
    const fs::path carFolder = carsFolderPath(game) / pathFromUtf8(cars[car].folderName);
    for (const std::string& file : packageNames)
        if (!isSingleName(file))
            throw InstallError("Cannot copy the package file " + file +
                               ": it is not a plain name.");

    // Both versions' files compared by their contents, each read once, before anything changes.
    const CarReceipt& oldReceipt = cars[car].receipt;
    const TextsScan scan = scanGame(game, cars);
    UpdatePlan plan = planUpdate(
        cars, scan, car, readInfoFileEntries(packageFolder, name->name),
        packageContents(packageFolder, packageNames),
        folderContents(carFolder, packageNames, oldReceipt.files),
        receiptTime(std::chrono::system_clock::now()), std::string(programVersion()));
    const FilesUpdate& files = plan.files;

    UpdateResult result;
    result.car = cars[car].folderName;
    if (result.car != name->name)
        result.packageSpelling = name->name;
    result.filesKept = files.kept;
    for (const FilesUpdate::KeptAside& aside : files.keptAside)
        result.filesKeptAside.push_back({aside.name, aside.keptAs});
    result.filesWritten = files.added.size() + files.replaced.size();
    result.filesUnchanged = files.unchanged.size();
    result.filesRemoved = files.removed.size();

    // The new files and the replaced ones, each with the content the plan found in the package;
    // the player's files in the way copied to their new names first, in the same call as their
    // replacement or an earlier one, so that each copy reads the player's bytes.
    std::vector<TextReplacement> fileReplacements;
    for (const FilesUpdate::KeptAside& aside : files.keptAside)
        fileReplacements.push_back({carFolder / pathFromUtf8(aside.keptAs),
                                    copyOf(carFolder / pathFromUtf8(aside.name), aside.content)});
    for (const FilesUpdate::Replaced& replaced : files.replaced)
        fileReplacements.push_back(
            {carFolder / pathFromUtf8(replaced.folderName),
             copyOf(packageFolder / pathFromUtf8(replaced.packageName), replaced.content)});
    std::vector<fs::path> removed;
    for (const std::string& file : files.removed)
        removed.push_back(carFolder / pathFromUtf8(file));
    std::map<std::string, Fingerprint> planned;
    for (const ReceiptFile& file : files.receiptFiles)
        planned[file.path] = {file.size, file.hash};

    try {
        // A car of a first receipt gets its sequence now (the plan's, one more than the game's
        // highest); any other keeps its own.
        if (oldReceipt.version < 2)
            change.giveSequence(plan.receipt.sequence);
        std::vector<Fingerprint> copied;
        change.copyInNew({packageFolder, carFolder, files.added, &copied});
        for (std::size_t i = 0; i < copied.size(); ++i)
            if (copied[i] != planned[files.added[i]])
                throw InstallError("Cannot update from " +
                                   utf8Of(packageFolder / pathFromUtf8(files.added[i])) +
                                   ": it was changed by another program while it was copied.");
        change.removeFiles(removed, files.removedContents);
        // The texts and the receipt go with the last files, in one round of syncs.
        std::size_t done = 0;
        while (fileReplacements.size() - done > filesPerReplacement) {
            change.replaceTexts({fileReplacements.begin() + std::ptrdiff_t(done),
                                 fileReplacements.begin() +
                                     std::ptrdiff_t(done + filesPerReplacement)});
            done += filesPerReplacement;
        }
        std::vector<TextReplacement> last =
            repairedTexts(game, plan.descriptor, plan.strings, scan.asRead);
        const std::string receipt = receiptBytes(plan.receipt);
        last.push_back({carFolder / receiptFileName,
                        [&receipt](TextSource&, TextSink& out) { put(out, receipt); }});
        last.insert(last.end(), fileReplacements.begin() + std::ptrdiff_t(done),
                    fileReplacements.end());
        change.replaceTexts(last);
        result.left = change.commit();
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = change.undo();
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was updated"),
                           error.kind());
    }
    return result;
}

} // namespace

UpdateResult updateCar(const fs::path& game, const fs::path& package, ChangeUi& ui) {
    // A zip's files are compared and copied as those of its unpacked folder.
    PackageAsFolder unpacked(package);
    UpdateResult result;
    try {
        result = updateFromFolder(game, unpacked.folder(), ui);
    } catch (const InstallError& error) {
        unpacked.rethrowAfterRemoving(error);
    }
    // The car is updated whatever becomes of the unpacked copy; a copy left is only told.
    result.unpackedLeft = unpacked.removeUnpacked();
    return result;
}

std::string updateReport(const UpdateResult& result) {
    std::string text = shownName(result.car) + " updated.";
    if (!result.packageSpelling.empty())
        text += "\nThe package spells it " + shownName(result.packageSpelling) +
                "; it is the same car, and its folder keeps the name " + shownName(result.car) +
                ".";
    if (!result.filesKept.empty()) {
        text += "\nYour own files in its folder were kept: ";
        for (std::size_t i = 0; i < result.filesKept.size(); ++i)
            text += (i ? ", " : "") + shownName(result.filesKept[i]);
        text += ".";
    }
    if (!result.filesKeptAside.empty()) {
        text += "\nYour own files in the way of the new version's were kept under new names: ";
        for (std::size_t i = 0; i < result.filesKeptAside.size(); ++i)
            text += (i ? ", " : "") + shownName(result.filesKeptAside[i].name) + " as " +
                    shownName(result.filesKeptAside[i].keptAs);
        text += ".";
    }
    if (!result.left.empty())
        text += "\n" + result.left +
                "\nThe installer clears it away the next time it works on this game.";
    if (!result.unpackedLeft.empty())
        text += "\n" + result.unpackedLeft;
    return text;
}

} // namespace kvx
