#pragma once

// A car package that is a zip, installed as it is: the package is the folder in the zip that
// holds the ".h" file naming the car, the zip's root or else its one top folder (a "__MACOSX"
// folder of a Mac's resource forks aside). Its files are that folder's own entries; entries in
// deeper folders are not copied, as a package folder's subfolders are not. Each file is written
// straight from the zip into the car folder, and the zip is checked whole (zip_reader.h) before
// anything is.

#include "install_error.h"
#include "platform/file_system.h"
#include "platform/zip_reader.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kvx {

struct ZipPackage {
    ZipArchive archive;
    std::string folder; // the package's folder in the zip: "" (the root) or "Name/"
    // The package's files, bare names in the order Windows lists them, as scanPackage gives a
    // folder's; hidden ones (a leading ".") left out, as on Linux.
    std::vector<std::string> files;
    std::map<std::string, std::size_t, std::less<>> entryOf; // a file's index in archive.entries
    // The entries of the zip that are not the package's files, for the check: deeper folders' and
    // hidden ones, by their names in the zip.
    std::vector<std::string> notCopied;
};

// Opens and checks the zip (InstallError for every refusal of openZip) and finds its package:
// the root when a ".h" file there names a car, else the one top folder; the root when neither
// holds one (the car's name is then missing, as in a folder without a ".h").
ZipPackage openZipPackage(const std::filesystem::path& zip);

// The package file's entry; InstallError naming it when the package has none of that name.
const ZipEntry& packageEntry(const ZipPackage& package, const std::string& name);

// The sum of the sizes of the named files, as their entries declare them.
std::uintmax_t declaredSizeOf(const ZipPackage& package, const std::vector<std::string>& names);

// Writes the package's file to the path, replacing what is there, its bytes handed to copied
// as they pass and its progress told; InstallError (the target named) when the entry does not
// inflate whole to its declared size and CRC-32 or the file cannot be written.
void extractPackageFile(const ZipPackage& package, const std::string& name,
                        const std::filesystem::path& to, const CopyProgress& progress = {},
                        const CopiedBytes& copied = {});

// The package file's bytes in memory (an info file), at most maxSize of them.
std::string packageFileBytes(const ZipPackage& package, const std::string& name,
                             std::size_t maxSize);

// A package to be read as a folder, for update and repair, which compare and read a package's
// files more than once: the folder itself, or a zip's package files unpacked into a fresh folder
// under the system's temporary folder (the room they declare looked for first). InstallError when
// the zip is refused or cannot be unpacked; one whose unpacked files cannot be removed again says
// so too.
//
// The caller removes the unpacked copy with removeUnpacked once it is done with it and tells the
// player what it returns, or with rethrowAfterRemoving when it fails; only an error that is not
// the installer's own (out of memory) leaves the copy to the destructor, which removes it quietly.
class PackageAsFolder {
public:
    explicit PackageAsFolder(const std::filesystem::path& package);
    ~PackageAsFolder();
    PackageAsFolder(const PackageAsFolder&) = delete;
    PackageAsFolder& operator=(const PackageAsFolder&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

    // Removes the unpacked folder with everything in it. Empty when it went (or a folder was
    // given); else a sentence for the player naming the folder and the system's reason.
    [[nodiscard]] std::string removeUnpacked();
    // In a handler of error: removes the unpacked folder and rethrows the error, with the
    // sentence of removeUnpacked added when the folder could not be removed.
    [[noreturn]] void rethrowAfterRemoving(const InstallError& error);

private:
    std::filesystem::path package_;
    std::filesystem::path folder_;
    bool unpacked_ = false;
};

} // namespace kvx
