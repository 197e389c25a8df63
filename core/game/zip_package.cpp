/*
 * Finds the car package inside a zip and gives access to its files by bare name. openZipPackage
 * settles once which folder of the zip is the package and builds the index from names to entries;
 * size sums, extraction and reads into memory then look names up through packageEntry.
 * PackageAsFolder builds on these to unpack the package into a temporary folder of its own, and
 * tracks in unpacked_ whether there is a copy it still has to remove.
 */
#include "game/zip_package.h"

#include "game/package_scan.h"
#include "install_error.h"
#include "platform/windows_names.h"

#include <algorithm>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A Mac's zip tool puts the resource forks in a folder of their own beside the package.
constexpr std::string_view macResourceFolder = "__MACOSX";

// The bare names of the files directly in the zip's folder, hidden ones aside, in Windows' order.
std::vector<std::string> filesIn(const ZipArchive& zip, const std::string& folder) {
    // The folder is "" or ends in "/", so cutting it off leaves a bare name for a direct file:
    // with "Beetle/", "Beetle/car.h" gives "car.h", while "Beetle/sub/x.h" leaves "sub/x.h" and is
    // dropped for its slash.
    std::vector<std::string> names;
    for (const ZipEntry& entry : zip.entries) {
        if (entry.isFolder() || !entry.name.starts_with(folder))
            continue;
        const std::string rest = entry.name.substr(folder.size());
        if (rest.find('/') == std::string::npos && rest.front() != '.')
            names.push_back(rest);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return comesBefore(a, b); });
    return names;
}

} // namespace

ZipPackage openZipPackage(const fs::path& zip) {
    ZipPackage package{openZip(zip), "", {}, {}, {}};
    package.files = filesIn(package.archive, "");
    // The root is tried first; a top folder is looked at only when no car is named there.
    if (!findCarName(package.files)) {
        std::set<std::string> top;
        for (const ZipEntry& entry : package.archive.entries) {
            const std::size_t slash = entry.name.find('/');
            // The slash is kept in the name, so that it serves as the prefix filesIn cuts off.
            // Files in the root have no slash and do not count, so a readme beside the single
            // folder does no harm.
            if (slash != std::string::npos && entry.name.substr(0, slash) != macResourceFolder)
                top.insert(entry.name.substr(0, slash + 1));
        }
        // With two or more top folders there is no telling which is meant, and the root's files
        // stay the package's.
        if (top.size() == 1) {
            std::vector<std::string> inside = filesIn(package.archive, *top.begin());
            if (findCarName(inside)) {
                package.folder = *top.begin();
                package.files = std::move(inside);
            }
        }
    }
    // These are views into the strings of package.files, so that vector must not change from here
    // until the loop ends.
    std::set<std::string_view> listed(package.files.begin(), package.files.end());
    for (std::size_t i = 0; i < package.archive.entries.size(); ++i) {
        const ZipEntry& entry = package.archive.entries[i];
        const std::string_view rest =
            entry.name.starts_with(package.folder)
                ? std::string_view(entry.name).substr(package.folder.size())
                : std::string_view();
        if (!rest.empty() && listed.count(rest) != 0)
            package.entryOf.emplace(std::string(rest), i);
        else if (!entry.isFolder() && !rest.empty())
            package.notCopied.push_back(entry.name);
    }
    return package;
}

const ZipEntry& packageEntry(const ZipPackage& package, const std::string& name) {
    const auto found = package.entryOf.find(name);
    if (found == package.entryOf.end())
        throw InstallError("Cannot read " + name + ": the zip " + utf8Of(package.archive.path) +
                           " holds no such file in " +
                           (package.folder.empty() ? std::string("its root") : package.folder) +
                           ".");
    // The reference points into package.archive and is valid only as long as the package is.
    return package.archive.entries[found->second];
}

std::uintmax_t declaredSizeOf(const ZipPackage& package, const std::vector<std::string>& names) {
    std::uintmax_t total = 0;
    // Adds up sizes without inflating anything; an unknown name throws from packageEntry, and an
    // empty list gives 0.
    for (const std::string& name : names)
        total += packageEntry(package, name).size;
    return total;
}

void extractPackageFile(const ZipPackage& package, const std::string& name, const fs::path& to,
                        const CopyProgress& progress, const CopiedBytes& copied) {
    // Looked up before the writer is created, so that an unknown name throws without touching the
    // target.
    const ZipEntry& entry = packageEntry(package, name);
    FileWriter writer = createFileWriter(to);
    readZipEntry(
        package.archive, entry,
        [&](std::string_view piece) {
            // Written first, so that copied sees only pieces whose write did not throw.
            writeToFile(writer, piece);
            if (copied)
                copied(piece);
        },
        progress);
    finishFile(writer);
}

std::string packageFileBytes(const ZipPackage& package, const std::string& name,
                             std::size_t maxSize) {
    return readZipEntryBytes(package.archive, packageEntry(package, name), maxSize);
}

// folder_ starts as the given path, which is already the answer when the package is no zip file;
// unpacked_ then stays false and nothing is ever removed.
PackageAsFolder::PackageAsFolder(const fs::path& package) : package_(package), folder_(package) {
    if (!isZipPath(package) || entryKindOf(package) != FolderEntry::Kind::File)
        return;
    const ZipPackage zip = openZipPackage(package);
    const fs::path temporary = temporaryFolder();
    if (temporary.empty())
        throw InstallError("Cannot unpack " + utf8Of(package) +
                           ": the system names no folder for temporary files.");
    // Checked before the folder is created, so that a lack of room leaves nothing to remove.
    const std::uintmax_t needed = declaredSizeOf(zip, zip.files);
    if (needed > freeSpaceOf(temporary))
        throw InstallError("Cannot unpack " + utf8Of(package) + " into " + utf8Of(temporary) +
                           ": its files take " + std::to_string(needed) +
                           " bytes, more than the disk has free.");
    std::random_device random;
    for (int tries = 0;; ++tries) {
        const fs::path folder = temporary / ("kvx-unpacked-" + std::to_string(random()));
        const std::error_code error = createFolder(folder);
        if (!error) {
            folder_ = folder;
            break;
        }
        // Only a name already taken is worth another number; any other error ends the search at
        // once, and so does the 101st taken name.
        if (error != std::errc::file_exists || tries == 100)
            throw InstallError("Cannot unpack " + utf8Of(package) + " into " + utf8Of(folder) +
                               ": " + reasonOf(error));
    }
    // Set only once the folder is known to be newly created here, since removal deletes the whole
    // tree at folder_. It must precede the extraction, or removeUnpacked would do nothing after a
    // failure.
    unpacked_ = true;
    try {
        for (const std::string& name : zip.files)
            extractPackageFile(zip, name, folder_ / pathFromUtf8(name));
    } catch (const InstallError& error) {
        // C++ runs no destructor for an object whose constructor throws, so the half-filled folder
        // has to be removed here.
        rethrowAfterRemoving(error);
    }
}

PackageAsFolder::~PackageAsFolder() {
    // Reached with the copy still there only while an error that is not the installer's goes
    // past, which is what the player is told: only the installer's own copy, in the system's
    // temporary folder.
    if (unpacked_)
        (void)removeFolderTree(folder_);
}

std::string PackageAsFolder::removeUnpacked() {
    if (!unpacked_)
        return {};
    // Cleared before the attempt, so that removal is tried once: after a failure neither a second
    // call nor the destructor repeats it.
    unpacked_ = false;
    const std::error_code error = removeFolderTree(folder_);
    if (!error)
        return {};
    return "The copy of " + utf8Of(package_) + " unpacked into " + utf8Of(folder_) +
           " could not be removed: " + reasonOf(error) +
           ". It is no part of the game: delete that folder yourself.";
}

void PackageAsFolder::rethrowAfterRemoving(const InstallError& error) {
    const std::string left = removeUnpacked();
    // Rethrows the exception being handled, unchanged; outside a handler this would end the
    // program.
    if (left.empty())
        throw;
    // The new error keeps the kind and cause of the first, and only its description grows.
    throw InstallError(error.description() + "\n\n" + left, error.kind(), error.cause());
}

} // namespace kvx
