#include "cars/update_plan.h"

#include "install_error.h"

#include <algorithm>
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
    if (scan.presence[car][t] == EntryPresence::Present) {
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
        update.splices = insertionSplices(withNew, scan, order, putIn, t);
    }
    update.needed = !update.splices.empty();
    return update;
}

} // namespace

UpdatePlan planUpdate(const std::vector<InstalledCar>& cars, const TextsScan& scan, std::size_t car,
                      const CarEntries& newEntries, std::vector<ReceiptFile> packageFiles,
                      const std::vector<std::string>& folderFiles, std::string installedAt,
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

    std::sort(packageFiles.begin(), packageFiles.end(),
              [](const ReceiptFile& a, const ReceiptFile& b) { return a.path < b.path; });
    std::set<std::string> inPackage;
    for (const ReceiptFile& file : packageFiles) {
        inPackage.insert(file.path);
        plan.filesToCopy.push_back(file.path);
    }
    std::set<std::string> oldVersion;
    for (const ReceiptFile& file : installed.receipt.files)
        oldVersion.insert(file.path);
    std::vector<std::string> inFolder(folderFiles.begin(), folderFiles.end());
    std::sort(inFolder.begin(), inFolder.end());
    for (const std::string& file : inFolder) {
        if (file == receiptFileName || inPackage.count(file) != 0)
            continue;
        // A version 1 receipt lists no files: whatever the package lacks may be the player's.
        if (oldVersion.count(file) != 0)
            plan.filesToRemove.push_back(file);
        else
            plan.filesKept.push_back(file);
    }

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
    plan.receipt.files = std::move(packageFiles);
    return plan;
}

} // namespace kvx
