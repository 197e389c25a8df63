#include "cars/uninstall.h"

#include "platform/file_system.h"
#include "change/game_change.h"
#include "game/car_folder_check.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "message.h"
#include "texts/line_reader.h"
#include "texts/text_stream.h"
#include "change/side_names.h"
#include "change/undo_list.h"
#include "platform/fingerprint.h"
#include "platform/name_list.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A car folder's name; a hidden one is the installer's own, a car folder on its way out.
bool isPlainName(const std::string& name) {
    return isSingleName(name) && name.front() != '.';
}

} // namespace

RemovalPlan planRemoval(const std::vector<InstalledCar>& cars, const TextsScan& scan,
                        std::size_t car, const fs::path& gameFolder) {
    const InstalledCar& removed = cars[car];
    const std::array<fs::path, gameTextCount> files = gameTextPaths(gameFolder);
    RemovalPlan plan;
    for (std::size_t t = 0; t < gameTextCount; ++t) {
        TextRepair& text = plan.texts[t];
        text.scanned = scan.texts[t].content;
        const std::string name(gameTextName(t));
        switch (scan.presence[car][t]) {
        case EntryPresence::Edited:
            throw InstallError("Cannot remove " + shownName(removed.folderName) +
                               ": its entry in " + utf8Of(files[t]) +
                               " is not there as it was installed (the file has been edited). "
                               "Nothing was changed. Put the entry back as the car's info file "
                               "has it, or take it out of the file yourself, and remove the car "
                               "again.");
        case EntryPresence::Missing:
            plan.textsWithout.push_back(name);
            continue;
        case EntryPresence::Present:
            break;
        }
        const std::string bytes = entryBytes(removed.receipt.entries, t);
        if (entrySharedWith(cars, scan, car, t)) {
            plan.textsShared.push_back(name);
            continue;
        }
        const std::uint64_t end = scan.entryEnds[car][t];
        text.splices.push_back({end - bytes.size(), bytes.size(), {}});
        text.needed = true;
    }
    return plan;
}

std::vector<GameCar> listGameCars(const fs::path& gameFolder) {
    const fs::path cars = carsFolderPath(gameFolder);
    std::vector<GameCar> found;
    for (std::string& name : listSubfolders(cars)) {
        // A leading dot hides nothing on Windows, but such a folder is the installer's own (a
        // car folder on its way out) and never one that can be uninstalled.
        if (!isPlainName(name) || isKeptFilesFolder(name))
            continue;
        const bool receipt = hasReceipt(cars / pathFromUtf8(name));
        found.push_back({std::move(name), receipt});
    }
    std::sort(found.begin(), found.end(),
              [](const GameCar& a, const GameCar& b) { return a.name < b.name; });
    return found;
}

std::optional<fs::path> findCarFolder(const fs::path& gameFolder, const std::string& carName) {
    if (!isPlainName(carName) || isKeptFilesFolder(carName))
        return std::nullopt;
    const fs::path cars = carsFolderPath(gameFolder);
    fs::path folder = cars / pathFromUtf8(carName);
    if (!entryExists(folder)) {
        const std::optional<std::string> other = findCarEntry(cars, carName);
        if (!other)
            return std::nullopt;
        folder = cars / pathFromUtf8(*other);
    }
    if (entryKindOf(folder) != FolderEntry::Kind::Folder)
        return std::nullopt;
    return folder;
}

namespace {

// A car folder's entries, their names held compactly (name_list.h), so that a car of 200,000
// files takes a few MB, not a string and an entry each; with their order by name for a lookup.
struct CompactListing {
    NameList names;
    std::vector<FolderEntry::Kind> kinds;
    std::vector<std::uintmax_t> sizes;
    std::vector<std::uint32_t> byName; // the entries' indices in the order of their names

    std::optional<std::size_t> find(std::string_view wanted) const {
        const auto at = std::lower_bound(
            byName.begin(), byName.end(), wanted,
            [&](std::uint32_t e, std::string_view name) { return names[e] < name; });
        if (at == byName.end() || names[*at] != wanted)
            return std::nullopt;
        return *at;
    }
};

CompactListing compactListing(const fs::path& folder) {
    CompactListing listing;
    forEachFolderEntry(folder, [&](const FolderEntry& entry) {
        listing.names.push_back(entry.name);
        listing.kinds.push_back(entry.kind);
        listing.sizes.push_back(entry.size);
    });
    listing.byName.resize(listing.names.size());
    std::iota(listing.byName.begin(), listing.byName.end(), 0u);
    std::sort(listing.byName.begin(), listing.byName.end(), [&](std::uint32_t a, std::uint32_t b) {
        return listing.names[a] < listing.names[b];
    });
    return listing;
}

} // namespace

std::vector<std::string> playersFiles(const fs::path& carFolder, const fs::path& packageFolder) {
    // Each file the receipt hands, one at a time, is looked up in the folder's listing: a car of
    // many files is held once, as its listing, not a second time as its receipt.
    const CompactListing listing = compactListing(carFolder);
    std::vector<char> mine(listing.names.size(), 0);
    // Only a file of the expected size is read.
    const auto matches = [&](std::size_t e, const Fingerprint& expected) {
        if (listing.kinds[e] != FolderEntry::Kind::File || expected.size != listing.sizes[e])
            return false;
        const Fingerprint here = fingerprintOfFile(carFolder / pathFromUtf8(listing.names[e]));
        return here.size == expected.size && here.hash == expected.hash;
    };
    const ReceiptReading reading = readCarReceipt(carFolder, [&](ReceiptFile&& file) {
        const std::optional<std::size_t> e = listing.find(file.path);
        if (e && !mine[*e])
            mine[*e] = matches(*e, {file.size, file.hash});
    });
    // Files handed by a receipt that did not read whole are no evidence.
    if (reading.kind != ReceiptReading::Kind::Found)
        std::fill(mine.begin(), mine.end(), 0);
    std::vector<std::string> players;
    // By name: in one order on every system, for the player to read.
    for (const std::uint32_t e : listing.byName) {
        const std::string name(listing.names[e]);
        if (name == receiptFileName)
            continue;
        if (!mine[e] && !packageFolder.empty() && isSingleName(name)) {
            const fs::path packaged = packageFolder / pathFromUtf8(name);
            if (entryKindOf(packaged) == FolderEntry::Kind::File)
                mine[e] = matches(e, fingerprintOfFile(packaged));
        }
        if (!mine[e])
            players.push_back(name);
    }
    return players;
}

namespace {

// The kept files' folder for the car: the first of its names that is free, in any letter case.
fs::path keptFolderFor(const fs::path& gameFolder, const std::string& carName) {
    const fs::path cars = carsFolderPath(gameFolder);
    for (int n = 1;; ++n) {
        const std::string name = keptFilesFolderName(carName, n);
        if (!entryExists(cars / pathFromUtf8(name)) && !findNameIgnoringCase(cars, name))
            return cars / pathFromUtf8(name);
    }
}

} // namespace

RemovalResult removeCar(const fs::path& gameFolder, const std::string& carNameGiven,
                        const CarEntriesOf& entriesOf, ChangeUi& ui, PlayersFiles players,
                        const fs::path& packageFolder) {
    // The game is looked at inside the change: locked, and put back after a crash, first.
    GameChange change(gameFolder, "removal of " + carNameGiven, ui);
    const std::optional<fs::path> folderFound = findCarFolder(gameFolder, carNameGiven);
    if (!folderFound)
        throw InstallError("No car named " + shownName(carNameGiven) + " in " +
                               utf8Of(carsFolderPath(gameFolder)) + ".",
                           ErrorKind::NoSuchCar);
    const fs::path& carFolder = *folderFound;
    const std::string carName = utf8Of(carFolder.filename());
    change.describe("removal of " + carName);
    const CarEntries entries = entriesOf(carFolder);
    // The car is looked for in the texts with the entries given, among all the game's cars, so
    // that lines that are another car's are never taken for its.
    std::vector<InstalledCar> cars = readInstalledCars(gameFolder, CarFilesLook::NotKept);
    auto found = std::find_if(cars.begin(), cars.end(),
                              [&](const InstalledCar& car) { return car.folderName == carName; });
    if (found == cars.end()) {
        cars.push_back({});
        found = cars.end() - 1;
        found->folderName = carName;
    }
    if (!found->hasReceipt()) {
        found->receiptKind = ReceiptReading::Kind::Found;
        found->receipt = {};
        found->receipt.version = 1;
    }
    found->receipt.entries = entries;
    const std::size_t car = std::size_t(found - cars.begin());
    const RemovalPlan plan = planRemoval(cars, scanGame(gameFolder, cars), car, gameFolder);
    const std::array<fs::path, gameTextCount> files = gameTextPaths(gameFolder);
    std::vector<TextReplacement> texts;
    for (std::size_t t = 0; t < gameTextCount; ++t)
        if (plan.texts[t].needed)
            texts.push_back({files[t], [&plan, t](TextSource& old, TextSink& out) {
                                 writeRepairedText(plan.texts[t], old, out);
                             }});

    RemovalResult result;
    result.car = carName;
    result.textsWithout = plan.textsWithout;
    result.textsShared = plan.textsShared;
    const std::vector<std::string> own = playersFiles(carFolder, packageFolder);
    if (players == PlayersFiles::Deleted)
        result.filesDeleted = own;
    else if (!own.empty()) {
        std::map<std::string, FolderEntry::Kind> kinds;
        for (const FolderEntry& entry : listFolderEntries(carFolder))
            kinds[entry.name] = entry.kind;
        // The first by name, on every system alike.
        for (const std::string& name : own)
            if (kinds[name] != FolderEntry::Kind::File)
                throw InstallError("Cannot remove " + shownName(carName) + ": " +
                                       utf8Of(carFolder / pathFromUtf8(name)) +
                                       " is not the car's but yours, and not a plain file, which "
                                       "is all a removal keeps. Nothing was changed. Move it out "
                                       "of the car folder and remove the car again.",
                                   ErrorKind::Refused);
        result.filesKept = own;
        result.keptIn = keptFolderFor(gameFolder, carName);
    }
    try {
        if (!texts.empty())
            change.replaceTexts(texts);
        change.moveAway(carFolder);
        if (!result.filesKept.empty()) {
            // Made by this change, so that an undo or a recovery takes it away whole.
            change.createFolder(result.keptIn);
            change.copyIn({carFolder.parent_path() / pathFromUtf8(removedCarFolderName),
                           result.keptIn, result.filesKept});
        }
        // What cannot be removed after the commit stays named in the journal, and the next start
        // removes it.
        result.left = change.commit();
    } catch (const InstallError& error) {
        const bool changed = change.changedAnything();
        const std::vector<fs::path> left = change.undo();
        if (!changed)
            throw;
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was removed"),
                           error.kind());
    }
    return result;
}

std::string removalReport(const std::string& car, const RemovalResult& result) {
    std::string text = shownName(car) + " removed.";
    const auto names = [](const std::vector<std::string>& files) {
        std::string joined;
        for (const std::string& file : files)
            joined += (joined.empty() ? "" : ", ") + file;
        return joined;
    };
    if (!result.textsWithout.empty())
        text += "\nIts entries were no longer in " + names(result.textsWithout) +
                " (a game update takes them out), so nothing was taken out there.";
    const auto files = [](const std::vector<std::string>& names) {
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : ", ") + shownName(name);
        return joined;
    };
    if (!result.filesKept.empty())
        text += "\nYour own files in its folder were kept, in " + utf8Of(result.keptIn) + ": " +
                files(result.filesKept) + ".";
    if (!result.filesDeleted.empty())
        text += "\nYour own files in its folder were deleted with it, as asked: " +
                files(result.filesDeleted) + ".";
    if (!result.textsShared.empty())
        text += "\nIts entry in " + names(result.textsShared) +
                " stayed: another car in the game has the same lines and no copy of its own.";
    if (!result.left.empty())
        text += "\n" + result.left +
                "\nThe installer clears it away the next time it works on this game.";
    return text;
}

CarEntries receiptEntries(const fs::path& carFolder) {
    ReceiptReading reading = readCarReceipt(carFolder, noReceiptFiles);
    const std::string folderName = shownName(utf8Of(carFolder.filename()));
    switch (reading.kind) {
    case ReceiptReading::Kind::Found:
        return std::move(reading.receipt.entries);
    case ReceiptReading::Kind::Damaged:
        throw InstallError(reading.problem, ErrorKind::Damaged);
    case ReceiptReading::Kind::OtherCar:
        throw InstallError(reading.problem +
                               " Give the car's package with --package DIR, whose info file "
                               "names its entries.",
                           ErrorKind::Damaged);
    case ReceiptReading::Kind::None:
        break;
    }
    throw InstallError(folderName +
                           " has no receipt, so this installer did not install it: give the car's "
                           "package with --package DIR, whose info file names its entries.",
                       ErrorKind::Refused);
}

std::string uninstallCar(const fs::path& gameFolder, const fs::path& carFolder,
                         const CarEntries& entries) {
    QuietUi ui;
    return removeCar(gameFolder, utf8Of(carFolder.filename()),
                     [&](const fs::path&) { return entries; }, ui)
        .left;
}

} // namespace kvx
