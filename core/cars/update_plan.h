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
#include "platform/name_list.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kvx {

// A file's size and XXH64, as a receipt lists them.
struct FileContent {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileContent&) const = default;
};

// The new version's files: their names in the package's order, each with its content. A car of
// 200,000 files holds each name once, compactly (name_list.h).
struct PackageFiles {
    NameList names;
    std::vector<FileContent> contents; // one for each name
};

// The car folder's entries as they stand, in any order, the receipt among them or not.
struct FolderListing {
    NameList names;
    std::vector<FolderEntry::Kind> kinds; // one for each name
    // Whether the entry is a plain file whose content was read (its name, in any letter case, is
    // a package file's or the old receipt's: the ones the plan compares), and that content.
    std::vector<char> read;
    std::vector<FileContent> contents;
};

// The old receipt's files, handed to each one at a time in the receipt's order, as often as it is
// called: a car of many files is not held a second time as its receipt. It raises InstallError
// when the receipt no longer reads whole.
using ReceiptFilesSource = std::function<void(const EachReceiptFile& each)>;

// What happens to the car folder's files, by index: folder entries (FolderListing) and package
// files (PackageFiles). Names are as the folder spells them, except where a file is new; the
// package's files and the folder's are matched without regard to letter case, as the game and
// Windows match them, the exact spelling first, else the lowest of the others by their bytes.
struct FilesUpdate {
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    struct Replaced {
        std::uint32_t folderEntry; // the file replaced, its name kept
        std::uint32_t packageFile; // the package file it takes the content of
    };
    struct KeptAside {
        std::uint32_t folderEntry; // the player's file in the way of a package file
        std::string keptAs;        // the new name it is kept under, beside it
    };
    // Package files whose folder entry already holds the new version's bytes: how many (they are
    // the ones matched, spelling not none, and not replaced).
    std::size_t unchanged = 0;
    std::vector<std::uint32_t> added;     // package files the folder lacks, copied in new
    std::vector<Replaced> replaced;       // the installer's old bytes, replaced by the new
    // Folder entries holding the installer's bytes, which the new version drops; each one's
    // content is the folder's.
    std::vector<std::uint32_t> removed;
    std::vector<KeptAside> keptAside;  // kept under a name that says so, then replaced
    std::vector<std::string> kept;     // the player's (own, or a package file changed), sorted
    // For each package file, the folder entry whose spelling it keeps, or none where it is added.
    std::vector<std::uint32_t> spelling;
    // The package files in the order of their paths in the new receipt (receiptPath).
    std::vector<std::uint32_t> receiptOrder;
};

// The path under which the new receipt lists a package file: the folder's spelling, or the
// package's where it is added.
std::string_view receiptPath(const FilesUpdate& update, const PackageFiles& package,
                             const FolderListing& folder, std::uint32_t packageFile);

// The suffix of a player's file kept aside: "tune.ini" becomes "tune.ini.yours" (then
// "tune.ini.yours-2", and so on, where that name is taken).
inline constexpr std::string_view keptAsideSuffix = ".yours";

// Which of the folder's entries the plan compares, and whose content must be read: the plain
// files whose name, in any letter case, is a package file's or one of the old receipt's.
std::vector<char> entriesToRead(const FolderListing& folder, const NameList& packageNames,
                                const ReceiptFilesSource& oldFiles);

// oldFiles the receipt's list (none for a version 1 receipt: nothing in the folder is then
// provably the installer's); package the new version's files with their contents; folder every
// entry of the car folder. InstallError, before anything changes, when a package file's name is
// taken by a folder, a link or anything else that is not a plain file: the update would have to
// go through or past it.
FilesUpdate planFiles(const std::string& car, const ReceiptFilesSource& oldFiles,
                      const PackageFiles& package, const FolderListing& folder);

struct UpdatePlan {
    TextRepair descriptor;
    TextRepair strings; // the US text, for all four strings files
    FilesUpdate files;
    // The receipt the update leaves; its files are files' (receiptOrder), written with it, not
    // held in receipt.files.
    CarReceipt receipt;
};

// cars and scan as readInstalledCars and scanGameTexts give them; car is the one updated, which
// has a receipt. oldFiles (that receipt's files), package and folder as for planFiles. An entry not as installed in any of
// the five texts raises InstallError naming the car and the file, before anything is changed; an
// entry that is missing goes in where a repair would put it.
UpdatePlan planUpdate(const std::vector<InstalledCar>& cars, const TextsScan& scan, std::size_t car,
                      const CarEntries& newEntries, const ReceiptFilesSource& oldFiles,
                      const PackageFiles& package, const FolderListing& folder,
                      std::string installedAt, std::string installerVersion);

} // namespace kvx
