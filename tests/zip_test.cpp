// The zip reader and writer: hostile zips refused with their reason, good ones read byte for byte
// as the system's unzip and Python's zipfile read them, and the writer's zips the same each time.

#include "install_error.h"
#include "platform/zip_reader.h"
#include "platform/zip_writer.h"
#include "test_support.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace kvx::test {
namespace {

// Collects the pieces readZipEntry hands out; an InstallError it raises on the way passes through
// to the caller.
std::string contentOf(const ZipArchive& zip, const ZipEntry& entry) {
    std::string bytes;
    readZipEntry(zip, entry, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

// The description of what opening and reading every entry raises; empty when nothing does.
std::string refusalOf(const fs::path& file, const ZipLimits& limits = {}) {
    try {
        // Opening alone is not enough: a wrong CRC-32 or size shows only once the content is
        // unpacked, so each entry is read to its end. The first refusal ends the run.
        const ZipArchive zip = openZip(file, limits);
        for (const ZipEntry& entry : zip.entries)
            (void)contentOf(zip, entry);
    } catch (const InstallError& error) {
        return error.description();
    }
    return {};
}

// 20 bytes, which the declared sizes below build on. The line end is CR LF, so a translation of
// line ends anywhere on the way would show.
const std::string text = "a car file's bytes\r\n";
// 10 MiB of zeros, which deflate packs to about 10 KiB. The ratio bomb uses them whole, the
// writer's test only a part.
const std::string zeros(10 * 1024 * 1024, '\0');

// As each case's what also becomes the name of its zip file, it must be usable as a file name.
struct HostileCase {
    const char* what;
    std::vector<RawEntry> entries;
    const char* says;
};

// Each case is written to its own zip and read with the default limits. The refusal must hold both
// the expected reason and the zip's file name, so that the player learns which file is meant.
TEST(ZipRead, RefusesEveryHostileZipWithItsReason) {
    RawEntry tooShort{"short.txt", text, true};
    // Declares 29 bytes where the content has 20, so unpacking ends early; tooLong declares 5 and
    // is passed at the sixth byte.
    tooShort.declaredSize = std::uint32_t(text.size() + 9);
    RawEntry tooLong{"long.txt", text, true};
    tooLong.declaredSize = 5;
    RawEntry badCrc{"crc.txt", text};
    badCrc.declaredCrc = 1234;
    RawEntry link{"link", "../../victim.txt"};
    // 3 in the high byte means made on Unix, which makes the upper half of external a Unix file
    // mode. The type bits 0120000 stand for a symbolic link, and 0010000, used for fifo below, for
    // a named pipe.
    link.madeBy = 3 << 8;
    link.external = 0120777u << 16;
    RawEntry fifo{"fifo", ""};
    fifo.madeBy = 3 << 8;
    fifo.external = 0010644u << 16;
    RawEntry encrypted{"secret.txt", text};
    // Bit 0 of the flags marks an encrypted entry.
    encrypted.flags = 1;
    RawEntry bzip2{"b.txt", text};
    // The content is still plain text: in the zip format the method number alone says how to
    // unpack, 12 for bzip2, 14 for LZMA and 99 for AES encryption, so the refusal has to go by
    // that number.
    bzip2.method = 12;
    RawEntry lzma{"l.txt", text};
    lzma.method = 14;
    RawEntry aes{"aes.txt", text};
    aes.method = 99;
    // Bit 11 of the flags promises a UTF-8 name, but the byte E9 opens a three-byte sequence there
    // and a full stop follows it.
    RawEntry notUtf8{"caf\xE9.txt", text};
    notUtf8.flags = 1 << 11;
    RawEntry twin{"b.txt", text};
    twin.offset = 0; // the first entry's bytes, counted twice
    // The path cases cover names that mean different things on different systems.
    // Beetle/../../victim.txt enters one folder and climbs two; CON.txt is a device on Windows in
    // spite of its extension; Car/ and CAR/ are one folder where letter case does not count,
    // though the files in them have different names.
    const std::vector<HostileCase> cases = {
        {"parent folder", {{"../victim.txt", text}}, "could lead out"},
        {"deep parent", {{"Beetle/../../victim.txt", text}}, "could lead out"},
        {"absolute", {{"/tmp/victim.txt", text}}, "absolute path"},
        {"drive", {{"C:/victim.txt", text}}, "names a drive"},
        {"backslash", {{"Beetle\\..\\victim.txt", text}}, "backslash"},
        {"device", {{"Beetle/CON.txt", text}}, "name of a device"},
        {"colon", {{"Beetle/a:b.txt", text}}, "character :"},
        {"empty component", {{"Beetle//a.txt", text}}, "empty folder name"},
        {"duplicate", {{"a.txt", text}, {"a.txt", text}}, "twice"},
        {"letter case", {{"Beetle.h", text}, {"beetle.H", text}}, "only in letter case"},
        {"folder case", {{"Car/a.txt", text}, {"CAR/b.txt", text}}, "only in letter case"},
        {"file and folder", {{"a", text}, {"a/b.txt", text}}, "a file and a folder"},
        {"symbolic link", {link}, "symbolic link"},
        {"special file", {fifo}, "not an ordinary file"},
        {"encrypted", {encrypted}, "encrypted"},
        {"bzip2", {bzip2}, "bzip2"},
        {"LZMA", {lzma}, "LZMA"},
        {"AES", {aes}, "encrypted"},
        {"flagged UTF-8 that is not", {notUtf8}, "not UTF-8"},
        {"more than declared", {tooLong}, "more than the 5 bytes"},
        {"less than declared", {tooShort}, "but holds"},
        {"CRC-32", {badCrc}, "CRC-32"},
        {"ratio bomb", {{"zeros.bin", zeros, true}}, "zip bomb"},
        {"overlapping", {{"a.txt", text}, twin}, "overlap"},
    };
    TempDir dir;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path / (std::string(c.what) + ".zip");
        writeBytes(file, rawZip(c.entries));
        const std::string refusal = refusalOf(file);
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(genericUtf8(file.filename())), std::string::npos) << refusal;
    }
}

// The same two-entry zip is cut short, then read whole, then read under limits it just exceeds.
TEST(ZipRead, RefusesZipsCutShortSplitOrPastTheLimits) {
    TempDir dir;
    const std::string good = rawZip({{"Beetle/Beetle.h", text}, {"Beetle/a.txt", text, true}});
    const fs::path file = dir.path / "Beetle.zip";
    // A download cut anywhere: no end record, or a directory past the end.
    for (std::size_t size : {std::size_t(0), std::size_t(10), good.size() / 2, good.size() - 1}) {
        // A zip closes with its end record, so even a cut of one byte damages it. An empty file
        // and one of 10 bytes are too short to hold the record at all.
        writeBytes(file, good.substr(0, size));
        EXPECT_NE(refusalOf(file).find("is incomplete: download it again"), std::string::npos)
            << size;
    }
    writeBytes(file, rawZip({{"a.txt", text}}, 1));
    EXPECT_NE(refusalOf(file).find("several files"), std::string::npos);
    writeBytes(file, good);
    // Shows that the zip is accepted under the default limits, so the refusals below come from the
    // limits and not from the zip.
    EXPECT_EQ(refusalOf(file), "");
    ZipLimits limits;
    limits.maxEntries = 1;
    EXPECT_NE(refusalOf(file, limits).find("more than the installer takes"), std::string::npos);
    // Puts the entry limit back first, or it would refuse the zip before the total size is tested.
    limits = {};
    // The limit is 20 bytes and both entries hold 20, so each fits alone and only their sum of 40
    // is too much.
    limits.maxTotalSize = text.size();
    EXPECT_NE(refusalOf(file, limits).find("zip bomb"), std::string::npos);
}

// Names come out as UTF-8 whichever way they were stored: without bit 11 they are read as CP437,
// with it they are taken as UTF-8 already. The inner zip has to come back unopened.
TEST(ZipRead, DecodesNamesByTheFlagAndKeepsAZipInsideAsBytes) {
    TempDir dir;
    const std::string inner = rawZip({{"x.txt", text}});
    RawEntry utf8{"Beetle/\xC3\xA9t\xC3\xA9.txt", text};
    utf8.flags = 1 << 11;
    const fs::path file = dir.path / "names.zip";
    writeBytes(file, rawZip({{"Beetle/caf\x82.txt", text}, utf8, {"Beetle/inner.zip", inner}}));
    const ZipArchive zip = openZip(file);
    // ASSERT, since the lines below index the entries and must not run on a shorter list.
    ASSERT_EQ(zip.entries.size(), 3u);
    EXPECT_EQ(zip.entries[0].name, "Beetle/caf\xC3\xA9.txt"); // CP437 0x82 is é
    EXPECT_EQ(zip.entries[1].name, "Beetle/\xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(contentOf(zip, zip.entries[2]), inner);
}

// The system's zip tools, where this machine has them; the Windows build runs without.
bool havePeers() {
    // The shell's command -v succeeds only for a program it can find, and && asks for both. On
    // Windows the first test is false, so no shell is started.
    return !onWindows && std::system("command -v python3 >/dev/null && command -v unzip >/dev/null") == 0;
}

// Callers compare the result with 0 only: on POSIX systems it is a wait status and not the exit
// code, so an exit code of 1 comes back as 256.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Single quotes keep the shell from splitting the path at a space or expanding anything in it.
std::string quoted(const fs::path& path) {
    return "'" + genericUtf8(path) + "'";
}

// Each entry's name and bytes as a line of "name size crc", by our reader and by Python's.
std::string listingOf(const ZipArchive& zip) {
    std::string listing;
    for (const ZipEntry& entry : zip.entries) {
        // Size and checksum are worked out from the unpacked bytes and not taken from the zip's
        // records. The line must keep the format of the Python script below, as the two listings
        // are compared as whole strings.
        const std::string bytes = contentOf(zip, entry);
        listing += entry.name + " " + std::to_string(bytes.size()) + " " +
                   std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                        uInt(bytes.size()))) +
                   "\n";
    }
    return listing;
}

// Python writes its listing to a file opened in binary and encodes the names as UTF-8, so no
// console encoding or line end translation comes between the two listings.
std::string pythonListing(const fs::path& zip, const fs::path& out) {
    const fs::path script = out.parent_path() / "list.py";
    writeBytes(script, "import sys, zipfile, zlib\n"
                       "with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[2], 'wb') as o:\n"
                       "    for i in z.infolist():\n"
                       "        b = z.read(i)\n"
                       "        o.write(('%s %d %d\\n' % (i.filename, len(b), zlib.crc32(b))).encode())\n");
    EXPECT_EQ(run("python3 " + quoted(script) + " " + quoted(zip) + " " + quoted(out)), 0);
    return readBytes(out);
}

// Entry order counts as well: both listings follow the zip's own directory, and an entry out of
// place makes them differ.
TEST(ZipRead, ReadsWhatPythonWritesAsPythonReadsIt) {
    if (!havePeers())
        GTEST_SKIP() << "python3 and unzip are not on this system";
    TempDir dir;
    const fs::path script = dir.path / "make.py";
    // ZIP64 records for every entry; data descriptors, as a zip written to a pipe has them; a
    // UTF-8 name; an empty file; a folder entry.
    writeBytes(script,
               "import sys, zipfile\n"
               "def fill(z):\n"
               "    z.writestr('Beetle/', b'')\n"
               "    z.writestr('Beetle/Beetle.h', b'')\n"
               "    z.writestr('Beetle/Beetle_Info.txt', b'line\\r\\n' * 300, zipfile.ZIP_DEFLATED)\n"
               "    z.writestr('Beetle/caf\\u00e9.dds', bytes(range(256)) * 50, zipfile.ZIP_DEFLATED)\n"
               "    z.writestr('Beetle/stored.bin', bytes(range(256)) * 3)\n"
               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
               "    z.open('Beetle/big.txt', 'w', force_zip64=True).write(b'x' * 1000)\n"
               "    fill(z)\n"
               "with open(sys.argv[2], 'wb') as f:\n"
               "    with zipfile.ZipFile(f, 'w') as z: fill(z)\n"
               "import subprocess\n"
               "with open(sys.argv[3], 'wb') as f:\n"
               "    p = subprocess.run([sys.executable, '-c', 'import sys, zipfile\\n'\n"
               "        'z = zipfile.ZipFile(sys.stdout.buffer, \"w\")\\n'\n"
               "        'z.writestr(\"Beetle/a.txt\", b\"abc\" * 999, zipfile.ZIP_DEFLATED)\\n'\n"
               "        'z.close()'], stdout=f, check=True)\n");
    const fs::path zip64 = dir.path / "zip64.zip";
    const fs::path plain = dir.path / "plain.zip";
    const fs::path piped = dir.path / "piped.zip";
    // The script takes the three paths in this order, as its arguments 1 to 3.
    ASSERT_EQ(run("python3 " + quoted(script) + " " + quoted(zip64) + " " + quoted(plain) + " " +
                  quoted(piped)),
              0);
    // Names without the UTF-8 flag, which Python reads as CP437.
    const fs::path cp437 = dir.path / "cp437.zip";
    // In CP437 the bytes 82, 9C and E1 are é, £ and ß, so a reader that took them for Latin-1
    // would list other names.
    writeBytes(cp437, rawZip({{"Beetle/caf\x82\x9C.txt", text}, {"Beetle/\xE1.h", ""}}));
    const fs::path zip64End = dir.path / "zip64-end.zip";
    writeBytes(zip64End, rawZip({{"Beetle/Beetle.h", ""}, {"Beetle/a.txt", text, true}}, 0, true));
    for (const fs::path& file : {zip64, plain, piped, cp437, zip64End}) {
        SCOPED_TRACE(genericUtf8(file.filename()));
        EXPECT_EQ(listingOf(openZip(file)), pythonListing(file, dir.path / "python.txt"));
    }
}

std::string written(const std::vector<std::pair<std::string, std::string>>& files,
                    std::int64_t time) {
    std::string bytes;
    ZipWriter zip;
    zip.sink = [&](std::string_view piece) { bytes.append(piece); };
    // Set before the first file is added, because a zip entry's header carries its time. With the
    // time passed in, nothing here depends on the clock.
    zip.time = zipTimeOf(time);
    // The third argument is true for an .exe, which is what gives it the permissions 0755 in the
    // listing checked below.
    for (const auto& [name, content] : files)
        addZipFile(zip, name, name.ends_with(".exe"),
                   [&](const auto& piece) { piece(content); });
    finishZip(zip);
    return bytes;
}

TEST(ZipWrite, WritesTheSameBytesEachTimeThatEveryReaderReadsAlike) {
    // The sizes go past 64 KiB, and the .dds is nearly all zeros: it packs very small, yet our own
    // reader must not refuse it as a zip bomb.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Beetle/Beetle.h", ""},
        {"Beetle/Beetle_Info.txt", std::string(70000, 'i')},
        {"Beetle/caf\xC3\xA9.dds", zeros.substr(0, 600000) + text},
        {"Beetle/kvx-car-installer.exe", "MZ" + text},
    };
    const std::string first = written(files, 1700000000);
    EXPECT_EQ(written(files, 1700000000), first);
    // Two seconds is the smallest step a zip's time can hold, so this is the least change that
    // must show in the bytes.
    EXPECT_NE(written(files, 1700000002), first);
    TempDir dir;
    const fs::path file = dir.path / "Beetle.zip";
    writeBytes(file, first);
    const ZipArchive zip = openZip(file);
    ASSERT_EQ(zip.entries.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(zip.entries[i].name, files[i].first);
        EXPECT_EQ(contentOf(zip, zip.entries[i]), files[i].second);
    }
    // Returns instead of skipping, because the checks above have already run and should count as
    // passed.
    if (!havePeers())
        return;
    // unzip -t unpacks each entry and checks its CRC-32; its exit code is 0 only when it finds no
    // error.
    EXPECT_EQ(run("unzip -tq " + quoted(file) + " >/dev/null"), 0);
    EXPECT_EQ(pythonListing(file, dir.path / "python.txt"), listingOf(zip));
    // The times and permissions as unzip shows them: 2023-11-14 22:13 UTC, 0644 and 0755.
    ASSERT_EQ(run("unzip -Z " + quoted(file) + " > " + quoted(dir.path / "z.txt")), 0);
    const std::string listing = readBytes(dir.path / "z.txt");
    EXPECT_NE(listing.find("-rw-r--r--"), std::string::npos) << listing;
    EXPECT_NE(listing.find("-rwxr-xr-x"), std::string::npos) << listing;
    EXPECT_NE(listing.find("23-Nov-14 22:13"), std::string::npos) << listing;
}

TEST(ZipWrite, TimesAreTheCalendarsInTwoSeconds) {
    // A zip date packs the years since 1980 from bit 9 up, the month from bit 5 and the day below.
    // Second 0 lies in 1970, which cannot be held, so 1980-01-01 stands in: 0, 1 and 1 give 33.
    EXPECT_EQ(zipTimeOf(0).date, (1 << 5) | 1); // before 1980: its first day
    const ZipTime t = zipTimeOf(951782399);     // 2000-02-28 23:59:59, two-second steps
    EXPECT_EQ(t.date, ((2000 - 1980) << 9) | (2 << 5) | 28);
    // The seconds are stored halved and rounded down, so 59 becomes 29.
    EXPECT_EQ(t.time, (23 << 11) | (59 << 5) | 29);
    // 2000 is a leap year because it divides by 400, so this time, one day and one second after
    // the one above, is 1 March.
    EXPECT_EQ(zipTimeOf(951868800).date, ((2000 - 1980) << 9) | (3 << 5) | 1); // after 29 Feb
}

} // namespace
} // namespace kvx::test
