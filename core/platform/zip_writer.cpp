/*
 * Streams a zip to a sink: an entry's local header, deflated bytes and descriptor go out as they
 * are made, while its directory record is gathered in the writer and goes out last. The writer's
 * running byte count doubles as the offset of whatever comes next, so bytes sent to the sink
 * without being counted would shift the offsets recorded later. Entries are added one after
 * another, and the finishing call comes once, after the last of them.
 */
#include "platform/zip_writer.h"

#include "install_error.h"

#include <zlib.h>

#include <limits>
#include <memory>

namespace kvx {

namespace {

constexpr std::uint16_t flagDataDescriptor = 1u << 3;
constexpr std::uint16_t flagUtf8 = 1u << 11;
constexpr std::uint16_t versionNeeded = 20; // deflate, data descriptors
constexpr std::uint16_t madeByUnix = (3u << 8) | 20;
constexpr std::uint64_t zip32Limit = 0xFFFFFFFF;
constexpr std::size_t pieceSize = 256 * 1024;
// The level every entry is deflated at: zlib's own default, which its versions have kept.
constexpr int deflateLevel = 6;

// Low byte first, as zip stores its numbers: the signature 0x04034b50 put through put32 comes out
// as the bytes 50 4B 03 04, which begin with "PK".
void put16(std::string& out, std::uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

void emit(ZipWriter& zip, std::string_view bytes) {
    zip.sink(bytes);
    zip.written += bytes.size();
}

[[noreturn]] void tooBig(const std::string& name) {
    throw InstallError("Cannot add " + name +
                       " to the zip: a zip of this installer holds less than 4 GB.");
}

} // namespace

ZipTime zipTimeOf(std::int64_t seconds) {
    if (seconds < 315532800) // 1980-01-01, the first time a zip can hold
        return {};
    // Days since 1970 to a civil date (Howard Hinnant's algorithm).
    const std::int64_t days = seconds / 86400;
    const std::int64_t rest = seconds % 86400;
    // Days are counted from 1 March of year 0, so that a leap day falls at the end of its year:
    // day 11016 gives dayOfEra 146096, dayOfYear 365 and mp 11, which is 29 February 2000.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Seven bits of year end at 1980 + 127, so later times become the last one that fits,
    // 2107-12-31 23:59:58.
    if (year > 2107)
        return {std::uint16_t((23 << 11) | (59 << 5) | 29),
                std::uint16_t((127 << 9) | (12 << 5) | 31)};
    ZipTime time;
    time.time = std::uint16_t(((rest / 3600) << 11) | (((rest / 60) % 60) << 5) | ((rest % 60) / 2));
    time.date = std::uint16_t(((year - 1980) << 9) | (month << 5) | day);
    return time;
}

void addZipFile(ZipWriter& zip, const std::string& name, bool executable,
                const ZipSource& source) {
    if (name.size() > 0xFFFF)
        throw InstallError("Cannot add " + name + " to the zip: its name is too long.");
    const std::uint64_t offset = zip.written;
    if (offset > zip32Limit)
        tooBig(name);
    const std::uint16_t flags = flagDataDescriptor | flagUtf8;
    std::string header;
    put32(header, 0x04034b50);
    put16(header, versionNeeded);
    put16(header, flags);
    put16(header, 8);
    put16(header, zip.time.time);
    put16(header, zip.time.date);
    put32(header, 0); // CRC-32 and sizes: in the data descriptor
    put32(header, 0);
    put32(header, 0);
    put16(header, std::uint16_t(name.size()));
    put16(header, 0);
    header += name;
    emit(zip, header);

    z_stream stream{};
    if (deflateInit2(&stream, deflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw InstallError("Cannot add " + name + " to the zip: not enough memory to deflate it.");
    // Frees zlib's state on every way out, including an exception from source or the sink.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, deflateEnd);
    std::unique_ptr<char[]> out(new char[pieceSize]);
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
    // One call may fill the output buffer several times: a full buffer means deflate may hold
    // more, so it is called again with the buffer emptied. Finishing goes on until Z_STREAM_END,
    // since the last block must be out before the descriptor.
    const auto run = [&](const char* bytes, std::size_t length, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream.avail_in = uInt(length);
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.get());
            stream.avail_out = uInt(pieceSize);
            result = deflate(&stream, flush);
            const std::size_t made = pieceSize - stream.avail_out;
            compressed += made;
            emit(zip, std::string_view(out.get(), made));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    };
    source([&](std::string_view piece) {
        while (!piece.empty()) {
            // Capped so that the length fits zlib's uInt whatever the source hands over: 600 KiB
            // goes in as 256, 256 and 88.
            const std::size_t length = std::min(piece.size(), pieceSize);
            crc = std::uint32_t(
                crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(length)));
            size += length;
            run(piece.data(), length, Z_NO_FLUSH);
            piece.remove_prefix(length);
        }
    });
    run(nullptr, 0, Z_FINISH);
    // The totals are known only now, so a refusal here comes with the entry's bytes already in the
    // sink and no directory record for them.
    if (size > zip32Limit || compressed > zip32Limit || zip.written > zip32Limit)
        tooBig(name);

    std::string descriptor;
    put32(descriptor, 0x08074b50);
    put32(descriptor, crc);
    put32(descriptor, std::uint32_t(compressed));
    put32(descriptor, std::uint32_t(size));
    emit(zip, descriptor);

    std::string& central = zip.directory;
    put32(central, 0x02014b50);
    put16(central, madeByUnix);
    put16(central, versionNeeded);
    put16(central, flags);
    put16(central, 8);
    put16(central, zip.time.time);
    put16(central, zip.time.date);
    put32(central, crc);
    put32(central, std::uint32_t(compressed));
    put32(central, std::uint32_t(size));
    put16(central, std::uint16_t(name.size()));
    put16(central, 0); // extra
    put16(central, 0); // comment
    put16(central, 0); // disk
    put16(central, 0); // internal attributes
    // madeByUnix makes readers take the upper half as a Unix mode: 0100000 marks a regular file,
    // so an executable one gives 0x81ED0000.
    put32(central, std::uint32_t((executable ? 0100755u : 0100644u) << 16));
    put32(central, std::uint32_t(offset));
    central += name;
    ++zip.entries;
}

void finishZip(ZipWriter& zip) {
    if (zip.entries > 0xFFFF)
        throw InstallError("Cannot finish the zip: it would hold more than 65535 files.");
    // Taken before the directory goes out, as the end record must point at its first byte.
    const std::uint64_t offset = zip.written;
    if (offset + zip.directory.size() > zip32Limit)
        tooBig("the directory");
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, std::uint16_t(zip.entries));
    put16(end, std::uint16_t(zip.entries));
    put32(end, std::uint32_t(zip.directory.size()));
    put32(end, std::uint32_t(offset));
    put16(end, 0);
    emit(zip, zip.directory);
    emit(zip, end);
    zip.directory = {};
}

} // namespace kvx
