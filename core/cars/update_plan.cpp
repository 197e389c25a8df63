#include "cars/update_plan.h"

#include "install_error.h"
#include "message.h"
#include "platform/windows_names.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace kvx {

namespace {

TextRepair textUpdate(const std::vector<InstalledCar>& cars, const TextsScan& scan,
                      const std::vector<std::size_t>& order, std::size_t car,
                      const CarEntries& newEntries, std::size_t t) {
    TextRepair update;
    update.scanned = scan.texts[t].content;
    const std::string oldBytes = entryBytes(cars[car].receipt.entries, t);
    const std::string newBytes = entryBytes(newEntries, t);
    const std::optional<std::size_t> sharer = entrySharedWith(cars, scan, car, t);
    if (scan.presence[car][t] == EntryPresence::Present && !sharer) {
        if (oldBytes != newBytes) {
            const std::uint64_t end = scan.entryEnds[car][t];
            update.splices.push_back({end - oldBytes.size(), oldBytes.size(), newBytes});
        }
    } else {
        // Put in like a repair, with the new entries standing for the old.
        std::vector<InstalledCar> withNew = cars;
        withNew[car].receipt.entries = newEntries;
        std::vector<bool> putIn(cars.size(), false);
        putIn[car] = true;
        // The one copy of lines that another car has too stays, as that car's.
        TextsScan asItStands = scan;
        if (sharer) {
            asItStands.presence[car][t] = EntryPresence::Missing;
            asItStands.presence[*sharer][t] = EntryPresence::Present;
            asItStands.entryEnds[*sharer][t] = scan.entryEnds[car][t];
        }
        update.splices = insertionSplices(withNew, asItStands, order, putIn, t);
    }
    update.needed = !update.splices.empty();
    return update;
}

// The folder entry a package file's name stands for: the one spelt exactly so, else the lowest
// of its spellings.
std::uint32_t spellingIn(const FolderListing& folder, const std::vector<std::uint32_t>& order,
                         std::string_view name) {
    const IndexRange spellings = spellingsOf(folder.names, order, name);
    if (spellings.empty())
        return FilesUpdate::none;
    for (const std::uint32_t* e = spellings.first; e != spellings.last; ++e)
        if (folder.names[*e] == name)
            return *e;
    return *spellings.first;
}

bool holds(const FolderListing& folder, std::uint32_t entry, const FileContent& content) {
    return folder.kinds[entry] == FolderEntry::Kind::File && folder.read[entry] &&
           folder.contents[entry] == content;
}

// What the plan finds of each folder entry, one byte each.
enum Mark : std::uint8_t {
    OldSeen = 1,  // the old receipt lists it, in some letter case
    OldExact = 2, // spelt exactly so
    HoldsOld = 4, // and the folder holds the bytes the receipt lists (the best spelling's)
    Matched = 8,  // a package file stands for it
};

} // namespace

std::string_view receiptPath(const FilesUpdate& update, const PackageFiles& package,
                             const FolderListing& folder, std::uint32_t packageFile) {
    const std::uint32_t entry = update.spelling[packageFile];
    return entry == FilesUpdate::none ? package.names[packageFile] : folder.names[entry];
}

std::vector<char> entriesToRead(const FolderListing& folder, const NameList& packageNames,
                                const ReceiptFilesSource& oldFiles) {
    const std::vector<std::uint32_t> order = orderIgnoringAsciiCase(folder.names);
    std::vector<char> toRead(folder.names.size(), 0);
    const auto mark = [&](std::string_view name) {
        const IndexRange spellings = spellingsOf(folder.names, order, name);
        for (const std::uint32_t* e = spellings.first; e != spellings.last; ++e)
            toRead[*e] = folder.kinds[*e] == FolderEntry::Kind::File;
    };
    for (std::size_t i = 0; i < packageNames.size(); ++i)
        mark(packageNames[i]);
    oldFiles([&](ReceiptFile&& file) { mark(file.path); });
    return toRead;
}

FilesUpdate planFiles(const std::string& car, const ReceiptFilesSource& oldFiles,
                      const PackageFiles& package, const FolderListing& folder) {
    std::vector<std::uint32_t> folderOrder = orderIgnoringAsciiCase(folder.names);
    std::vector<std::uint8_t> marks(folder.names.size(), 0);
    // Each folder entry against the receipt's file of its name: the exact spelling, else the
    // first in the receipt's order.
    oldFiles([&](ReceiptFile&& old) {
        const IndexRange spellings = spellingsOf(folder.names, folderOrder, old.path);
        for (const std::uint32_t* e = spellings.first; e != spellings.last; ++e) {
            std::uint8_t& mark = marks[*e];
            const bool exact = folder.names[*e] == old.path;
            if ((mark & OldExact) || (!exact && (mark & OldSeen)))
                continue;
            mark = std::uint8_t(OldSeen | (exact ? OldExact : 0) |
                                (holds(folder, *e, {old.size, old.hash}) ? HoldsOld : 0));
        }
    });

    // Whether a name kept aside would take one the folder will hold. The package's names are
    // put in order only when the first file is kept aside.
    std::vector<std::uint32_t> packageOrder;
    std::set<std::string> keptAsNames; // without regard to letter case
    const auto taken = [&](const std::string& name) {
        if (!spellingsOf(folder.names, folderOrder, name).empty())
            return true;
        if (packageOrder.size() != package.names.size())
            packageOrder = orderIgnoringAsciiCase(package.names);
        return !spellingsOf(package.names, packageOrder, name).empty() ||
               keptAsNames.count(lowerAscii(name)) != 0;
    };

    FilesUpdate update;
    update.spelling.assign(package.names.size(), FilesUpdate::none);
    for (std::uint32_t p = 0; p < package.names.size(); ++p) {
        const std::uint32_t there = spellingIn(folder, folderOrder, package.names[p]);
        if (there == FilesUpdate::none) {
            update.added.push_back(p);
            continue;
        }
        marks[there] |= Matched;
        if (folder.kinds[there] != FolderEntry::Kind::File)
            throw InstallError("Cannot update " + shownName(car) + ": " +
                                   std::string(folder.names[there]) +
                                   " in its folder is not a plain file (a folder or a link), and "
                                   "the new version has a file of that name. Nothing was "
                                   "changed. Move it out of the car folder, update, and put it "
                                   "back.",
                               ErrorKind::Refused);
        // The folder's spelling stays: to the game and to Windows it is the same file.
        update.spelling[p] = there;
        if (holds(folder, there, package.contents[p])) {
            ++update.unchanged;
            continue;
        }
        if (marks[there] & HoldsOld) {
            update.replaced.push_back({there, p});
            continue;
        }
        // The player's own file, or a package file the player changed: kept under a name that
        // says so, and the new version's file put in its place.
        const std::string name(folder.names[there]);
        std::string keptAs = name + std::string(keptAsideSuffix);
        for (int n = 2; taken(keptAs); ++n)
            keptAs = name + std::string(keptAsideSuffix) + "-" + std::to_string(n);
        keptAsNames.insert(lowerAscii(keptAs));
        update.keptAside.push_back({there, keptAs});
        update.replaced.push_back({there, p});
    }
    for (std::uint32_t e = 0; e < folder.names.size(); ++e) {
        if ((marks[e] & Matched) || folder.names[e] == receiptFileName)
            continue;
        if (marks[e] & HoldsOld)
            update.removed.push_back(e);
        else
            update.kept.emplace_back(folder.names[e]);
    }
    std::sort(update.kept.begin(), update.kept.end());
    // The receipt's order is made once the indexes above are gone.
    std::vector<std::uint32_t>().swap(folderOrder);
    std::vector<std::uint32_t>().swap(packageOrder);
    std::vector<std::uint8_t>().swap(marks);
    update.receiptOrder.resize(package.names.size());
    std::iota(update.receiptOrder.begin(), update.receiptOrder.end(), 0u);
    std::sort(update.receiptOrder.begin(), update.receiptOrder.end(),
              [&](std::uint32_t a, std::uint32_t b) {
                  return receiptPath(update, package, folder, a) <
                         receiptPath(update, package, folder, b);
              });
    return update;
}

UpdatePlan planUpdate(const std::vector<InstalledCar>& cars, const TextsScan& scan, std::size_t car,
                      const CarEntries& newEntries, const ReceiptFilesSource& oldFiles,
                      const PackageFiles& package, const FolderListing& folder,
                      std::string installedAt, std::string installerVersion) {
    const InstalledCar& installed = cars[car];
    for (std::size_t t = 0; t < gameTextCount; ++t)
        if (scan.presence[car][t] == EntryPresence::Edited)
            throw InstallError("Cannot update " + installed.folderName + ": its entry in " +
                               std::string(gameTextName(t)) +
                               " is not as its install wrote it (edited by hand or by another "
                               "tool). Nothing was changed. Put the entry back as it was, or "
                               "remove the car and install the new version.");

    const std::vector<std::size_t> order = installOrder(cars, scan);
    UpdatePlan plan;
    plan.descriptor = textUpdate(cars, scan, order, car, newEntries, 0);
    plan.strings = textUpdate(cars, scan, order, car, newEntries, 1);
    // The other strings files get the US text whenever it changes, or lack the entry.
    for (std::size_t t = 2; t < gameTextCount; ++t)
        if (scan.presence[car][t] == EntryPresence::Missing)
            plan.strings.needed = true;
    plan.files = planFiles(installed.folderName, oldFiles, package, folder);

    plan.receipt.version = 2;
    plan.receipt.carName = installed.folderName;
    plan.receipt.installedAt = std::move(installedAt);
    plan.receipt.sequence = installed.receipt.sequence;
    if (installed.receipt.version < 2) {
        // A car of version 1 gets the game's next number, as a new install would.
        std::vector<CarReceipt> receipts;
        for (const InstalledCar& other : cars)
            if (other.hasReceipt()) {
                receipts.emplace_back();
                receipts.back().sequence = other.receipt.sequence;
            }
        plan.receipt.sequence = nextSequence(receipts);
    }
    plan.receipt.installerVersion = std::move(installerVersion);
    plan.receipt.entries = newEntries;
    return plan;
}

} // namespace kvx
