/*
 * Builds zips as byte strings. rawZip goes through the entries once and grows two strings side by
 * side: the local headers with their bytes, and the directory records that point back at them. The
 * directory and the end records then follow. Numbers go out through put16, put32 and put64, each
 * made of two calls to the next narrower one. writePackageZip feeds rawZip the files of a scanned
 * folder.
 */
#include "zip_fixtures.h"

#include "game/package_scan.h"
#include "test_support.h"

#include <zlib.h>

namespace kvx::test {

void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
// Low half first: 0x04034b50 goes out as the bytes 50 4b 03 04.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

namespace {

void put64(std::string& out, std::uint64_t v) {
    put32(out, std::uint32_t(v));
    put32(out, std::uint32_t(v >> 32));
}

} // namespace

std::string rawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits ask zlib for a bare stream; its header and checksum would otherwise be
    // taken for entry data.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst case for these settings, so a single deflate call with Z_FINISH
    // can end the stream.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string rawZip(const std::vector<RawEntry>& entries, std::uint16_t disk, bool zip64End) {
    std::string zip;
    std::string directory;
    for (const RawEntry& e : entries) {
        const std::string stored = e.deflate ? rawDeflate(e.data) : e.data;
        const std::uint32_t crc = e.declaredCrc.value_or(
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))));
        const std::uint32_t size = e.declaredSize.value_or(std::uint32_t(e.data.size()));
        const std::uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
        // Read before this entry is appended, so it is where its local header starts.
        const std::uint32_t offset = e.offset.value_or(std::uint32_t(zip.size()));
        // The fields that the local header and the directory record have in the same order, from
        // the flags to the extra field's length.
        std::string common;
        put16(common, e.flags);
        put16(common, method);
        put32(common, 0); // time and date
        put32(common, crc);
        put32(common, std::uint32_t(stored.size()));
        put32(common, size);
        put16(common, std::uint32_t(e.name.size()));
        put16(common, 0);
        put32(zip, 0x04034b50);
        put16(zip, 20);
        zip += common + e.name + stored;
        put32(directory, 0x02014b50);
        put16(directory, e.madeBy);
        put16(directory, 20);
        directory += common;
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0);
        put32(directory, e.external);
        put32(directory, offset);
        directory += e.name;
    }
    const std::uint32_t at = std::uint32_t(zip.size());
    zip += directory;
    const std::uint32_t count = zip64End ? 0xFFFF : std::uint32_t(entries.size());
    if (zip64End) {
        // Kept for the locator below, which points back at this record.
        const std::uint64_t record = zip.size();
        put32(zip, 0x06064b50);
        // The record's length after this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
        put64(zip, 44);
        put16(zip, 45);
        put16(zip, 45);
        put32(zip, 0);
        put32(zip, 0);
        put64(zip, entries.size());
        put64(zip, entries.size());
        put64(zip, directory.size());
        put64(zip, at);
        put32(zip, 0x07064b50);
        put32(zip, 0);
        put64(zip, record);
        put32(zip, 1);
    }
    put32(zip, 0x06054b50);
    put16(zip, disk);
    put16(zip, disk);
    put16(zip, count);
    put16(zip, count);
    put32(zip, zip64End ? 0xFFFFFFFF : std::uint32_t(directory.size()));
    put32(zip, zip64End ? 0xFFFFFFFF : at);
    put16(zip, 0);
    return zip;
}


void writePackageZip(const std::filesystem::path& folder, const std::filesystem::path& zip) {
    std::vector<RawEntry> entries;
    for (const std::string& name : scanPackage(folder))
        entries.push_back({"Beetle/" + name, readBytes(folder / name)});
    writeBytes(zip, rawZip(entries));
}

} // namespace kvx::test
