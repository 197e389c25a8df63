#pragma once

// Updating an installed car from a new version of its package: its old entries out of the five
// texts and the new ones in, where the old ones stood so that the car keeps its place in the
// install order, and the car folder brought to the new version file by file. Only what changed
// is written: a file the folder holds as both versions have it stays where it is. The installer
// replaces or removes only bytes it put there (a file whose size and fingerprint are its
// receipt's); everything else in the car folder is the player's, kept and named.

#include "cars/car_states.h"
#include "cars/repair_plan.h"
#include "platform/file_system.h"
#include "platform/fingerprint.h"

#include <optional>
#include <string>
#include <vector>

namespace kvx {

// An entry of the car folder as it stands.
struct FolderFile {
    std::string name;
    FolderEntry::Kind kind = FolderEntry::Kind::File;
    // Of a plain file whose content is to be compared (its name is a package file's or the
    // receipt's); nothing otherwise.
    std::optional<Fingerprint> content;
};

// What happens to the car folder's files. Names are as the folder spells them, except where a
// file is new; the package's files and the folder's are matched without regard to letter case,
// as the game and Windows match them, the exact spelling first.
struct FilesUpdate {
    struct Replaced {
        std::string folderName;  // the file replaced, its name kept
        std::string packageName; // the package file it takes the content of
        Fingerprint content;     // that package file's
    };
    struct KeptAside {
        std::string name;   // the player's file in the way of a package file
        std::string keptAs; // the new name it is kept under, beside it
        Fingerprint content;
    };
    std::vector<std::string> unchanged;    // stay as they are: the new version's bytes already
    std::vector<std::string> added;        // package files the folder lacks, copied in new
    std::vector<Replaced> replaced;        // the installer's old bytes, replaced by the new
    std::vector<std::string> removed;      // the installer's bytes that the new version drops
    std::vector<Fingerprint> removedContents; // theirs, one for each
    std::vector<KeptAside> keptAside;      // kept under a name that says so, then replaced
    std::vector<std::string> kept;         // the player's (own, or a package file changed) stay
    std::vector<ReceiptFile> receiptFiles; // the new receipt's list, sorted by path
};

// The suffix of a player's file kept aside: "tune.ini" becomes "tune.ini.yours" (then
// "tune.ini.yours-2", and so on, where that name is taken).
inline constexpr std::string_view keptAsideSuffix = ".yours";

// oldFiles the receipt's list (empty for a version 1 receipt: nothing in the folder is then
// provably the installer's); packageFiles the new version's files with their sizes and
// fingerprints; folder every entry of the car folder, the receipt among them or not. InstallError,
// before anything changes, when a package file's name is taken by a folder, a link or anything
// else that is not a plain file: the update would have to go through or past it.
FilesUpdate planFiles(const std::string& car, const std::vector<ReceiptFile>& oldFiles,
                      const std::vector<ReceiptFile>& packageFiles,
                      const std::vector<FolderFile>& folder);

struct UpdatePlan {
    TextRepair descriptor;
    TextRepair strings; // the US text, for all four strings files
    FilesUpdate files;
    CarReceipt receipt; // the receipt the update leaves
};

// cars and scan as readInstalledCars and scanGameTexts give them; car is the one updated, which
// has a receipt. packageFiles and folder as for planFiles. An entry not as installed in any of
// the five texts raises InstallError naming the car and the file, before anything is changed; an
// entry that is missing goes in where a repair would put it.
UpdatePlan planUpdate(const std::vector<InstalledCar>& cars, const TextsScan& scan, std::size_t car,
                      const CarEntries& newEntries, const std::vector<ReceiptFile>& packageFiles,
                      const std::vector<FolderFile>& folder, std::string installedAt,
                      std::string installerVersion);

} // namespace kvx
