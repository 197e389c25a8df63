#pragma once

// Reading a zip, the form in which cars reach players. A zip comes from anywhere, so it is taken
// as hostile: opening it reads and checks its whole directory before anything is written, and
// refuses, with InstallError naming the zip and the reason, whatever an install could not take
// whole and safely:
//  - a zip cut short (no end record, or a directory past its end): "download it again";
//  - a name that leaves its folder or the zip ("..", "/" or a drive first, "\"), a name Windows
//    cannot hold, two names Windows takes for one (the same, or but for letter case), a file
//    and a folder of one name;
//  - an entry that is a symbolic link or another special file (its Unix mode bits), an
//    encrypted one, one of another method than stored and deflate (named), a folder with bytes;
//  - a zip spread over several files, entries whose bytes overlap (the bytes of one counted
//    twice, as bombs do), more entries or a bigger directory than the limits, a declared size
//    past the output limit or a ratio past the ratio limit.
// Names are decoded by the zip's flag: UTF-8 where it says so (and checked to be UTF-8), CP437
// otherwise, as the zip tools of old wrote them. ZIP64 records are read, for zips and entries
// past 4 GB. Data descriptors are allowed: the directory's sizes and CRC-32 are the ones taken.
//
// Reading an entry inflates it in pieces through buffers of a fixed size, stops as soon as it
// gives more bytes than its directory declares, and checks the count and the CRC-32 at the end.
// A zip inside the zip is an entry like any other, never opened.

#include "platform/file_system.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct ZipEntry {
    std::string name; // UTF-8, components joined by "/"; a folder's ends in "/"
    std::uint16_t method = 0; // 0 stored, 8 deflate
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t spaceEnd = 0; // where the next entry's bytes (or the directory) begin
    std::uint16_t rawNameLength = 0;

    bool isFolder() const { return !name.empty() && name.back() == '/'; }
};

// What a zip may hold before it is refused: enough for any car, small enough that the directory
// and what it declares fit in memory and on a disk.
struct ZipLimits {
    std::uint64_t maxEntries = 100'000;
    std::uint64_t maxDirectoryBytes = 32 * 1024 * 1024;
    std::uint64_t maxTotalSize = 64ull * 1024 * 1024 * 1024; // the sum of the declared sizes
    // An entry past ratioFloor bytes may inflate to at most maxRatio times its stored bytes.
    // Deflate reaches about 1030 on one repeated byte; real car files stay far below 100.
    std::uint64_t maxRatio = 200;
    std::uint64_t ratioFloor = 1024 * 1024;
};

struct ZipArchive {
    std::filesystem::path path;
    std::vector<ZipEntry> entries; // in the directory's order
};

// Whether the path names a zip by its extension, whatever the letter case.
bool isZipPath(const std::filesystem::path& path);

// Reads and checks the directory; every refusal above is an InstallError.
ZipArchive openZip(const std::filesystem::path& zip, const ZipLimits& limits = {});

// The entry's bytes, piece by piece, each once and in order. progress, when given, is told the
// bytes given so far against the entry's size. InstallError when the zip has changed or is
// damaged: a local header that does not match the directory, bytes that do not inflate, more or
// fewer bytes than declared, a CRC-32 that does not match.
void readZipEntry(const ZipArchive& zip, const ZipEntry& entry, const CopiedBytes& piece,
                  const CopyProgress& progress = {});

// The whole entry in memory, for a small one (an info file); InstallError past maxSize bytes.
std::string readZipEntryBytes(const ZipArchive& zip, const ZipEntry& entry, std::size_t maxSize);

// "stored", "deflate", "bzip2", ... or "method N".
std::string zipMethodName(std::uint16_t method);

} // namespace kvx
