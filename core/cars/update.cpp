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
#include "platform/name_list.h"
#include "platform/unicode_names.h"
#include "version.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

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

// The content of each file that path(i) gives, i below count, read on a few threads into
// contents[i]: an update compares every file of both versions. Only the path being read is held.
void readContents(std::size_t count, const std::function<fs::path(std::size_t)>& path,
                  const std::function<bool(std::size_t)>& wanted, std::vector<FileContent>& contents) {
    contents.resize(count);
    std::atomic<std::size_t> next{0};
    FirstFailure failure;
    const std::size_t threads = std::clamp<std::size_t>(count / 4, 1, 4);
    std::vector<std::function<void()>> works(threads, [&] {
        for (std::size_t i = next++; i < count && !failed(failure); i = next++)
            if (wanted(i)) {
                const Fingerprint content = contentOf(path(i));
                contents[i] = {content.size, content.hash};
            }
    });
    runTogether(failure, works);
    rethrowFirst(failure);
}

// The package's files with their contents.
PackageFiles packageContents(const fs::path& package, NameList names) {
    PackageFiles files{std::move(names), {}};
    readContents(
        files.names.size(), [&](std::size_t i) { return package / pathFromUtf8(files.names[i]); },
        [](std::size_t) { return true; }, files.contents);
    return files;
}

// The car folder's entries, with the content of each plain file whose name, in any letter case,
// is a package file's or the old receipt's: the ones the plan compares.
FolderListing folderContents(const fs::path& carFolder, const NameList& packageNames,
                             const ReceiptFilesSource& oldFiles) {
    FolderListing folder;
    // Room for as many names as the package has and a few more (the receipt, the player's
    // files), what an update's folder mostly holds: a list that grows by doubling would hold
    // twice its names while it moves them.
    constexpr std::size_t fewMore = 64;
    folder.names.bytes.reserve(packageNames.bytes.size() + fewMore * 64);
    folder.names.ends.reserve(packageNames.size() + fewMore);
    folder.kinds.reserve(packageNames.size() + fewMore);
    forEachFolderEntry(carFolder, [&](const FolderEntry& entry) {
        folder.names.push_back(entry.name);
        folder.kinds.push_back(entry.kind);
    });
    folder.read = entriesToRead(folder, packageNames, oldFiles);
    readContents(
        folder.names.size(), [&](std::size_t i) { return carFolder / pathFromUtf8(folder.names[i]); },
        [&](std::size_t i) { return folder.read[i] != 0; }, folder.contents);
    return folder;
}

// The old receipt's files, read again from the car folder each time they are asked for: under
// the game's lock, so the same receipt readInstalledCars read whole, unless something outside
// the installer damaged it since.
ReceiptFilesSource receiptFilesOf(const fs::path& carFolder, const std::string& car) {
    return [carFolder, car](const EachReceiptFile& each) {
        const ReceiptReading reading = readCarReceipt(carFolder, each);
        if (reading.kind != ReceiptReading::Kind::Found)
            throw InstallError("Cannot update " + shownName(car) + ": " +
                                   (reading.problem.empty() ? "its receipt is no longer there."
                                                            : reading.problem),
                               ErrorKind::Damaged);
    };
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
    // Each name held once, compactly: a car of many files is held as little more than its names.
    NameList packageNames = scanPackageNames(packageFolder);
    const std::optional<CarName> name = findCarName(packageNames);
    if (!name)
        throw InstallError("Invalid Archive: no \".h\" file in " + utf8Of(packageFolder) +
                               " names the car.",
                           ErrorKind::InvalidArchive);
    // The game is looked at inside the change: locked, and put back after a crash, first.
    GameChange change(game, "update of " + name->name, ui);
    // The other cars' receipts place the entries; their files are theirs, and not looked at. The
    // car's own files are read from its receipt as they are needed, one at a time.
    const std::vector<InstalledCar> cars = readInstalledCars(game, CarFilesLook::NotKept);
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
    for (std::size_t i = 0; i < packageNames.size(); ++i)
        if (const std::string file(packageNames[i]); !isSingleName(file))
            throw InstallError("Cannot copy the package file " + file + ": it is not a plain name.");

    // Both versions' files compared by their contents, each read once, before anything changes.
    const ReceiptFilesSource oldFiles = cars[car].receipt.version >= 2
                                            ? receiptFilesOf(carFolder, cars[car].folderName)
                                            : ReceiptFilesSource([](const EachReceiptFile&) {});
    FolderListing folder = folderContents(carFolder, packageNames, oldFiles);
    const PackageFiles package = packageContents(packageFolder, std::move(packageNames));
    const TextsScan scan = scanGame(game, cars);
    UpdatePlan plan = planUpdate(cars, scan, car,
                                 readInfoFileEntries(packageFolder, name->name), oldFiles, package,
                                 folder, receiptTime(std::chrono::system_clock::now()),
                                 std::string(programVersion()));
    const FilesUpdate& files = plan.files;

    UpdateResult result;
    result.car = cars[car].folderName;
    if (result.car != name->name)
        result.packageSpelling = name->name;
    result.filesKept = files.kept;
    for (const FilesUpdate::KeptAside& aside : files.keptAside)
        result.filesKeptAside.push_back(
            {std::string(folder.names[aside.folderEntry]), aside.keptAs});
    result.filesWritten = files.added.size() + files.replaced.size();
    result.filesUnchanged = files.unchanged;
    result.filesRemoved = files.removed.size();

    const auto inFolder = [&](std::uint32_t entry) {
        return carFolder / pathFromUtf8(folder.names[entry]);
    };
    const auto fingerprint = [](const FileContent& content) {
        return Fingerprint{content.size, content.hash};
    };
    // The new files and the replaced ones, each with the content the plan found in the package;
    // the player's files in the way copied to their new names first, in the same call as their
    // replacement or an earlier one, so that each copy reads the player's bytes.
    std::vector<TextReplacement> fileReplacements;
    for (const FilesUpdate::KeptAside& aside : files.keptAside)
        fileReplacements.push_back(
            {carFolder / pathFromUtf8(aside.keptAs),
             copyOf(inFolder(aside.folderEntry), fingerprint(folder.contents[aside.folderEntry]))});
    for (const FilesUpdate::Replaced& replaced : files.replaced)
        fileReplacements.push_back(
            {inFolder(replaced.folderEntry),
             copyOf(packageFolder / pathFromUtf8(package.names[replaced.packageFile]),
                    fingerprint(package.contents[replaced.packageFile]))});
    std::vector<fs::path> removed;
    std::vector<Fingerprint> removedContents;
    for (const std::uint32_t entry : files.removed) {
        removed.push_back(inFolder(entry));
        removedContents.push_back(fingerprint(folder.contents[entry]));
    }
    std::vector<std::string> added;
    for (const std::uint32_t p : files.added)
        added.emplace_back(package.names[p]);
    // What the writing no longer needs goes before it: the receipt is written from the names and
    // the package's contents alone.
    std::vector<FileContent>().swap(folder.contents);

    try {
        // A car of a first receipt gets its sequence now (the plan's, one more than the game's
        // highest); any other keeps its own.
        if (cars[car].receipt.version < 2)
            change.giveSequence(plan.receipt.sequence);
        std::vector<Fingerprint> copied;
        change.copyInNew({packageFolder, carFolder, added, &copied});
        for (std::size_t i = 0; i < copied.size(); ++i)
            if (copied[i] != fingerprint(package.contents[files.added[i]]))
                throw InstallError("Cannot update from " +
                                   utf8Of(packageFolder / pathFromUtf8(added[i])) +
                                   ": it was changed by another program while it was copied.");
        change.removeFiles(removed, removedContents);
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
        // The receipt formed as it is written, a buffer at a time, from the names held.
        last.push_back({carFolder / receiptFileName, [&](TextSource&, TextSink& out) {
                            writeReceipt(out, plan.receipt, files.receiptOrder.size(),
                                         [&](std::size_t i) {
                                             const std::uint32_t p = files.receiptOrder[i];
                                             return ReceiptFileView{
                                                 receiptPath(files, package, folder, p),
                                                 package.contents[p].size,
                                                 package.contents[p].hash};
                                         });
                        }});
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
