#pragma once

// Updating an installed car from a new version of its package: its old entries out of the five
// texts and the new ones in, where the old ones stood so that the car keeps its place in the
// install order, and the car folder's files replaced by the package's. Files the player added to
// the car folder stay, and are named.

#include "cars/car_states.h"
#include "cars/repair_plan.h"

#include <string>
#include <vector>

namespace kvx {

struct UpdatePlan {
    TextRepair descriptor;
    TextRepair strings;                     // the US text, for all four strings files
    std::vector<std::string> filesToCopy;   // every package file, over what the folder holds
    std::vector<std::string> filesToRemove; // files of the old version that the new one lacks
    std::vector<std::string> filesKept;     // files of neither version: the player's own
    CarReceipt receipt;                     // the receipt the update leaves
};

// cars and scan as readInstalledCars and scanGameTexts give them; car is the one updated, which
// has a receipt. packageFiles are the new package's files, whose sizes and fingerprints may be
// filled in later, as the files are copied: receipt.files lists them in the order of filesToCopy.
// folderFiles are every file now in the car folder (receipt included or not), "/" between
// components. An entry not as installed in any of the five texts raises InstallError naming the
// car and the file, before anything is changed; an entry that is missing goes in where a repair
// would put it.
UpdatePlan planUpdate(const std::vector<InstalledCar>& cars, const TextsScan& scan, std::size_t car,
                      const CarEntries& newEntries, std::vector<ReceiptFile> packageFiles,
                      const std::vector<std::string>& folderFiles, std::string installedAt,
                      std::string installerVersion);

} // namespace kvx
