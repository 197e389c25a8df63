#include "cars/update_plan.h"

#include "install_error.h"
#include "message.h"
#include "platform/windows_names.h"

#include <algorithm>
#include <map>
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

// The entries of a list by name without regard to letter case, each name's spellings in order.
template <typename T>
std::map<std::string, std::vector<const T*>> byFoldedName(const std::vector<T>& items,
                                                         std::string T::*name) {
    std::map<std::string, std::vector<const T*>> found;
    for (const T& item : items)
        found[lowerAscii(item.*name)].push_back(&item);
    return found;
}

// The one of a name's spellings that is spelt exactly so, else the first.
template <typename T>
const T* bestMatch(const std::map<std::string, std::vector<const T*>>& index,
                   const std::string& name, std::string T::*field) {
    const auto found = index.find(lowerAscii(name));
    if (found == index.end())
        return nullptr;
    for (const T* item : found->second)
        if (item->*field == name)
            return item;
    return found->second.front();
}

bool holds(const FolderFile& file, const ReceiptFile& content) {
    return file.kind == FolderEntry::Kind::File && file.content &&
           file.content->size == content.size && file.content->hash == content.hash;
}

} // namespace

FilesUpdate planFiles(const std::string& car, const std::vector<ReceiptFile>& oldFiles,
                      const std::vector<ReceiptFile>& packageFiles,
                      const std::vector<FolderFile>& folder) {
    const auto oldIndex = byFoldedName(oldFiles, &ReceiptFile::path);
    const auto folderIndex = byFoldedName(folder, &FolderFile::name);
    // Every name the folder will hold, so that a name kept aside takes none of them.
    std::set<std::string> taken;
    for (const FolderFile& file : folder)
        taken.insert(lowerAscii(file.name));
    for (const ReceiptFile& file : packageFiles)
        taken.insert(lowerAscii(file.path));

    FilesUpdate update;
    std::set<const FolderFile*> matched;
    for (const ReceiptFile& package : packageFiles) {
        const FolderFile* there = bestMatch(folderIndex, package.path, &FolderFile::name);
        if (!there) {
            update.added.push_back(package.path);
            update.receiptFiles.push_back(package);
            continue;
        }
        matched.insert(there);
        if (there->kind != FolderEntry::Kind::File)
            throw InstallError("Cannot update " + shownName(car) + ": " + there->name +
                                   " in its folder is not a plain file (a folder or a link), and "
                                   "the new version has a file of that name. Nothing was "
                                   "changed. Move it out of the car folder, update, and put it "
                                   "back.",
                               ErrorKind::Refused);
        // The folder's spelling stays: to the game and to Windows it is the same file.
        update.receiptFiles.push_back({there->name, package.size, package.hash});
        if (holds(*there, package)) {
            update.unchanged.push_back(there->name);
            continue;
        }
        const ReceiptFile* old = bestMatch(oldIndex, there->name, &ReceiptFile::path);
        const Fingerprint content{package.size, package.hash};
        if (old && holds(*there, *old)) {
            update.replaced.push_back({there->name, package.path, content});
            continue;
        }
        // The player's own file, or a package file the player changed: kept under a name that
        // says so, and the new version's file put in its place.
        std::string keptAs = there->name + std::string(keptAsideSuffix);
        for (int n = 2; taken.count(lowerAscii(keptAs)) != 0; ++n)
            keptAs = there->name + std::string(keptAsideSuffix) + "-" + std::to_string(n);
        taken.insert(lowerAscii(keptAs));
        update.keptAside.push_back({there->name, keptAs, *there->content});
        update.replaced.push_back({there->name, package.path, content});
    }
    for (const FolderFile& file : folder) {
        if (matched.count(&file) != 0 || file.name == receiptFileName)
            continue;
        const ReceiptFile* old = bestMatch(oldIndex, file.name, &ReceiptFile::path);
        if (old && holds(file, *old)) {
            update.removed.push_back(file.name);
            update.removedContents.push_back({old->size, old->hash});
        } else {
            update.kept.push_back(file.name);
        }
    }
    std::sort(update.kept.begin(), update.kept.end());
    std::sort(update.receiptFiles.begin(), update.receiptFiles.end(),
              [](const ReceiptFile& a, const ReceiptFile& b) { return a.path < b.path; });
    return update;
}

UpdatePlan planUpdate(const std::vector<InstalledCar>& cars, const TextsScan& scan, std::size_t car,
                      const CarEntries& newEntries, const std::vector<ReceiptFile>& packageFiles,
                      const std::vector<FolderFile>& folder, std::string installedAt,
                      std::string installerVersion) {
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
    plan.files = planFiles(installed.folderName, installed.receipt.files, packageFiles, folder);

    plan.receipt.version = 2;
    plan.receipt.carName = installed.folderName;
    plan.receipt.installedAt = std::move(installedAt);
    std::vector<CarReceipt> receipts;
    for (const InstalledCar& other : cars)
        if (other.hasReceipt())
            receipts.push_back(other.receipt);
    plan.receipt.sequence =
        installed.receipt.version >= 2 ? installed.receipt.sequence : nextSequence(receipts);
    plan.receipt.installerVersion = std::move(installerVersion);
    plan.receipt.entries = newEntries;
    plan.receipt.files = plan.files.receiptFiles;
    return plan;
}

} // namespace kvx
