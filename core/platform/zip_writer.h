#pragma once

// Writing a zip that any tool opens (Explorer, 7-Zip, unzip) and that the same files always
// make byte for byte: each entry deflated at one fixed level, its name flagged as UTF-8, the one
// time given for every entry, fixed Unix permissions, no extra fields, and the CRC-32 and sizes
// in a data descriptor after the bytes, so that an entry is written in one pass through buffers
// of a fixed size. Entries and the whole zip stay below 4 GB (no ZIP64 records are written);
// past that adding an entry raises InstallError.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// Where the zip's bytes go, in order.
using ZipSink = std::function<void(std::string_view bytes)>;
// Hands an entry's bytes, piece by piece, to its argument.
using ZipSource = std::function<void(const std::function<void(std::string_view)>& piece)>;

// The time every entry carries, as the zip format keeps it (local time of 1980 to 2107, in two
// seconds): from seconds since 1970, read as UTC so that the zip is the same in every time zone.
struct ZipTime {
    std::uint16_t time = 0;
    std::uint16_t date = (1 << 5) | 1; // 1980-01-01
};
ZipTime zipTimeOf(std::int64_t secondsSince1970);

struct ZipWriter {
    ZipSink sink;
    ZipTime time;
    std::uint64_t written = 0;
    std::string directory; // the central directory, written by finishZip
    std::uint64_t entries = 0;
};

// A file entry: name is UTF-8 with "/" between folders; executable gives it mode 0755, else 0644.
void addZipFile(ZipWriter& zip, const std::string& name, bool executable,
                const ZipSource& source);
// The central directory and the end record.
void finishZip(ZipWriter& zip);

} // namespace kvx
