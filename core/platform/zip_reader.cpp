/*
 * Reads zip archives in two stages. openZip finds the directory from the end of the file, turns
 * its records into ZipEntry values and refuses the whole archive if one name, size, method or
 * position breaks the rules. readZipEntry then takes one of these entries, compares it with its
 * local header and hands out its bytes piece by piece, stored or inflated. It relies on what
 * openZip left in the entry, above all spaceEnd, the limit its bytes must keep to. Problems with
 * the archive end in an InstallError of the kind InvalidArchive.
 */
#include "platform/zip_reader.h"

#include "install_error.h"
#include "platform/windows_names.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// Each signature is read little-endian, so the letters "PK" that begin it in the file (50 4B) are
// the low half, 0x4B50.
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
// The sizes are those of the fixed part of each record; names, extra fields and comments follow it
// and are counted apart.
constexpr std::size_t endSize = 22;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t zip64EndSize = 56;
constexpr std::size_t centralSize = 46;
constexpr std::size_t localSize = 30;
constexpr std::size_t maxCommentSize = 0xFFFF;

// Bits of the general purpose flags in a directory record; openZip refuses an entry that has one
// of the three that concern encryption.
constexpr std::uint16_t flagEncrypted = 1u << 0;
constexpr std::uint16_t flagStrongEncryption = 1u << 6;
constexpr std::uint16_t flagUtf8 = 1u << 11;
constexpr std::uint16_t flagMaskedHeader = 1u << 13;

// The bytes of one piece read or inflated at a time.
constexpr std::size_t pieceSize = 256 * 1024;

// CP437's upper half as Unicode code points: the names of zips written without the UTF-8 flag.
constexpr std::array<char16_t, 128> cp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Put together byte by byte, so that neither the machine's byte order nor the alignment of p
// matters. The bytes 50 4B give 0x4B50. The caller must have checked that the bytes are there.
std::uint16_t le16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint64_t le64(const unsigned char* p) {
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

// Declared noreturn, as incomplete is, so the checks that call it go on in the knowledge that
// their condition was met.
[[noreturn]] void refuse(const fs::path& zip, const std::string& why) {
    throw InstallError("Cannot install from the zip " + utf8Of(zip) + ": " + why,
                       ErrorKind::InvalidArchive);
}

[[noreturn]] void incomplete(const fs::path& zip) {
    throw InstallError("The zip " + utf8Of(zip) + " is incomplete: download it again.",
                       ErrorKind::InvalidArchive);
}

// Exactly size bytes at offset, or the zip is cut short.
std::string readAt(FileReader& file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    seekReader(file, offset);
    std::size_t got = 0;
    // readSome may give fewer bytes than asked for, so it is called until the string is full; only
    // zero bytes mean that the file has ended.
    while (got < size) {
        const std::size_t n = readSome(file, bytes.data() + got, size - got);
        if (n == 0)
            incomplete(file.path);
        got += n;
    }
    return bytes;
}

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Writes three bytes at most, which is enough for the 16-bit code points of cp437High. U+20A7
// becomes E2 82 A7.
void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xC0 | (point >> 6));
        out += char(0x80 | (point & 0x3F));
    } else {
        out += char(0xE0 | (point >> 12));
        out += char(0x80 | ((point >> 6) & 0x3F));
        out += char(0x80 | (point & 0x3F));
    }
}

bool isUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3
                                                           : (c >> 3) == 0x1E ? 4
                                                                              : 0;
        // The length is checked against what is left first, so that the loop below cannot read
        // past the end of a name cut off inside a character.
        if (length == 0 || i + length > s.size())
            return false;
        // The mask keeps the lead byte's own bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t point = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past Unicode's last are not UTF-8.
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // least is indexed by the length, so C0 80 decodes to 0, is below 0x80 and is refused.
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Gives the entry's name as UTF-8 whichever way the zip wrote it. A name marked as UTF-8 is
// refused if it is not, rather than read as CP437, since the rest of the reader compares and shows
// names as UTF-8.
std::string nameOf(const fs::path& zip, std::string_view raw, bool utf8) {
    if (utf8) {
        if (!isUtf8(raw))
            refuse(zip, "an entry's name is marked as UTF-8 but is not UTF-8.");
        return std::string(raw);
    }
    std::string name;
    for (char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // The table holds only the upper half, so byte 0x80 reads its element 0 and byte 0xFF its
        // element 127.
        appendUtf8(name, byte < 0x80 ? char32_t(byte) : char32_t(cp437High[byte - 0x80]));
    }
    return name;
}

// Why the name cannot be a path inside the car's folder; empty when it can.
std::string nameProblem(const std::string& name) {
    // Comes first because front and back below need at least one character.
    if (name.empty())
        return "an entry has no name.";
    if (name.find('\\') != std::string::npos)
        return "the entry " + name + " holds a backslash, which could lead out of its folder.";
    if (name.front() == '/')
        return "the entry " + name + " is an absolute path.";
    if (name.size() >= 2 && name[1] == ':')
        return "the entry " + name + " names a drive.";
    // The one slash that marks a folder entry is taken off, or "cars/" would seem to end in an
    // empty component.
    const std::string_view path = name.back() == '/'
                                      ? std::string_view(name).substr(0, name.size() - 1)
                                      : std::string_view(name);
    std::size_t start = 0;
    // Goes through the path one component at a time, as Windows' rules hold for each folder as
    // well as for the file: "aux/skin.dds" is refused for its folder. "a//b" gives "a", then an
    // empty component, and is refused there.
    for (;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string component(path.substr(start, end - start));
        if (component.empty())
            return "the entry " + name + " has an empty folder name in it.";
        if (component == "." || component == "..")
            return "the entry " + name + " names " + component +
                   ", which could lead out of its folder.";
        // This also refuses control characters, the zero byte among them, which lets
        // checkNamesApart use that byte as its own mark.
        if (const std::string problem = windowsNameProblem(component); !problem.empty())
            return "the entry " + name + ": " + problem + ".";
        if (end == path.size())
            return {};
        start = end + 1;
    }
}

// Method numbers as the zip format names them, for the refusal of each.
std::string methodName(std::uint16_t method) {
    switch (method) {
    case 0:
        return "stored";
    case 1:
        return "shrink";
    // The format has four numbers for reduce, one for each of its compression factors.
    case 2:
    case 3:
    case 4:
    case 5:
        return "reduce";
    case 6:
        return "implode";
    case 8:
        return "deflate";
    case 9:
        return "deflate64";
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 93:
        return "Zstandard";
    case 95:
        return "XZ";
    case 96:
        return "JPEG";
    case 97:
        return "WavPack";
    case 98:
        return "PPMd";
    case 99:
        return "AES encryption";
    }
    // A number without a name here is shown as it is: 7 gives "method 7".
    return "method " + std::to_string(method);
}

// The sizes and offset that a ZIP64 extra field gives in place of those at their maximum, in
// the order the format fixes.
void readZip64Extra(const fs::path& zip, std::string_view extra, ZipEntry& entry, bool wantSize,
                    bool wantCompressed, bool wantOffset) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::size_t at = 0;
    // An extra field is a row of blocks, each with a two-byte id, a two-byte length and then its
    // data. Blocks with another id are stepped over by their length.
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = le16(p + at);
        const std::uint16_t length = le16(p + at + 2);
        // A block that claims more than is left ends the search; whether that matters is decided
        // after the loop, by whether a value was still wanted.
        if (at + 4 + length > extra.size())
            break;
        if (id == 0x0001) {
            std::size_t field = at + 4;
            const std::size_t end = field + length;
            // Takes the next eight bytes of the block, and refuses one too short for them. Only
            // the wanted values are present, so their places shift: if only the offset is wanted,
            // it is the first value and not the third.
            const auto take = [&](std::uint64_t& value) {
                if (field + 8 > end)
                    refuse(zip, "the ZIP64 record of " + entry.name + " is too short.");
                value = le64(p + field);
                field += 8;
            };
            if (wantSize)
                take(entry.size);
            if (wantCompressed)
                take(entry.compressedSize);
            if (wantOffset)
                take(entry.localHeaderOffset);
            return;
        }
        at += 4 + length;
    }
    if (wantSize || wantCompressed || wantOffset)
        refuse(zip, "the entry " + entry.name + " lacks its ZIP64 record.");
}

// Where the directory lies and how many entries it holds, from the end record and, where that
// says so, the ZIP64 one.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

// Searches for the end record from the back of the file, then prefers the ZIP64 record if a
// locator points to one. On return the directory lies wholly before the record that described it,
// so its offset and size can be used to read without going past the file's end.
Directory findDirectory(FileReader& file, std::uint64_t fileSize) {
    const fs::path& zip = file.path;
    if (fileSize < endSize)
        incomplete(zip);
    // The end record is 22 bytes and its comment at most 65535, so it must begin within the last
    // 65557 bytes.
    const std::size_t tail = std::size_t(std::min<std::uint64_t>(fileSize, endSize + maxCommentSize));
    const std::uint64_t tailStart = fileSize - tail;
    const std::string bytes = readAt(file, tailStart, tail);
    const unsigned char* p = bytesOf(bytes);
    // The last end record whose comment reaches exactly to the end of the file.
    std::size_t at = tail - endSize + 1;
    bool found = false;
    // The decrement happens before the body, so the first place tried is tail - 22. In a zip of
    // 100 bytes with a comment of 10, the search starts at 78 and ends at 68, where 68 + 22 + 10
    // is 100. The length has to fit as well, since the signature's bytes could also occur inside a
    // comment.
    while (at-- > 0) {
        if (le32(p + at) == endSignature && at + endSize + le16(p + at + 20) == tail) {
            found = true;
            break;
        }
    }
    if (!found)
        incomplete(zip);
    const unsigned char* end = p + at;
    const std::uint64_t endOffset = tailStart + at;
    // Both disk numbers must be 0, and the count of entries on this disk must equal the count of
    // all.
    if (le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != le16(end + 10))
        refuse(zip, "it is one part of a zip spread over several files.");
    // Given in the order of the struct's fields, offset, size and entries, which is the reverse of
    // their order in the record.
    Directory directory{le32(end + 16), le32(end + 12), le16(end + 10)};
    // A ZIP64 locator, where there is one, stands just before the end record.
    bool zip64 = false;
    if (endOffset >= zip64LocatorSize) {
        const std::string locator = readAt(file, endOffset - zip64LocatorSize, zip64LocatorSize);
        const unsigned char* l = bytesOf(locator);
        if (le32(l) == zip64LocatorSignature) {
            zip64 = true;
            // The record must be on the first disk, and the disks must number one at most.
            if (le32(l + 4) != 0 || le32(l + 16) > 1)
                refuse(zip, "it is one part of a zip spread over several files.");
            const std::uint64_t recordOffset = le64(l + 8);
            // The 56 bytes of the record have to fit between its offset and the locator. The
            // offset is compared first, so that the subtraction cannot go below zero.
            if (recordOffset > endOffset - zip64LocatorSize ||
                endOffset - zip64LocatorSize - recordOffset < zip64EndSize)
                refuse(zip, "its ZIP64 end record lies outside the zip.");
            const std::string record = readAt(file, recordOffset, zip64EndSize);
            const unsigned char* r = bytesOf(record);
            if (le32(r) != zip64EndSignature)
                refuse(zip, "its ZIP64 end record is missing.");
            if (le32(r + 16) != 0 || le32(r + 20) != 0 || le64(r + 24) != le64(r + 32))
                refuse(zip, "it is one part of a zip spread over several files.");
            // The ZIP64 values replace all three from the end record, whose narrower fields may
            // hold only their maximum.
            directory = {le64(r + 48), le64(r + 40), le64(r + 32)};
            // The directory must end where this record begins or earlier. Written with a
            // subtraction because the sum of two 64-bit values from the file could wrap around and
            // look small.
            if (directory.offset > recordOffset || recordOffset - directory.offset < directory.size)
                incomplete(zip);
            return directory;
        }
    }
    if (!zip64 && (directory.offset > endOffset || endOffset - directory.offset < directory.size))
        incomplete(zip);
    return directory;
}

// Unix's file kinds in the upper half of the external attributes, where a Unix tool wrote them.
constexpr std::uint32_t unixKindMask = 0170000;
constexpr std::uint32_t unixRegular = 0100000;
constexpr std::uint32_t unixFolder = 0040000;
constexpr std::uint32_t unixLink = 0120000;

// Refuses links, devices and the like, going by the Unix mode if there is one. Archives made on
// other systems pass, and so does a mode without a file kind.
void checkKind(const fs::path& zip, const ZipEntry& entry, std::uint16_t madeBy,
               std::uint32_t external) {
    const unsigned system = madeBy >> 8;
    // Unix (3) and macOS (19) keep the mode bits there.
    if (system != 3 && system != 19)
        return;
    // The mode is the upper 16 bits: 0xA1FF0000 gives 0xA1FF, and the mask leaves 0xA000, which is
    // 0120000 in octal, a link.
    const std::uint32_t kind = (external >> 16) & unixKindMask;
    if (kind == unixLink)
        refuse(zip, "the entry " + entry.name + " is a symbolic link.");
    if (kind != 0 && kind != unixRegular && kind != unixFolder)
        refuse(zip, "the entry " + entry.name + " is not an ordinary file.");
    if (kind == unixFolder && !entry.isFolder())
        refuse(zip, "the entry " + entry.name + " is a folder with a file's name.");
}

// Refuses two names that Windows takes for one, and a file whose name is a folder's: the names
// sorted in Windows' order, so that such names stand side by side.
void checkNamesApart(const fs::path& zip, const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        // Every folder a name lies in counts as a folder entry, written or not.
        const std::string& name = entry.name;
        // "a/b/c.txt" adds "a/" and "a/b/" before itself. The test of slash + 1 leaves out the
        // last slash of a folder entry, whose full name is added below.
        for (std::size_t slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size();
             slash = name.find('/', slash + 1))
            names.push_back(name.substr(0, slash + 1));
        names.push_back(name);
    }
    // A folder's name without its "/", so that a file of that name stands beside it.
    for (std::string& name : names)
        if (name.back() == '/')
            name.back() = '\0';
    // The zero byte sorts before every other unit, so nothing can come between the file "a" and
    // the folder "a": with "a/b.txt" and "a-b.txt" beside them they are still neighbours. The loop
    // below, which looks only at neighbours, depends on this.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return comesBefore(a, b); });
    // A folder that holds a hundred files was added a hundred times; one copy is kept, so that it
    // is not reported as a clash with itself.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const auto shown = [](std::string name) {
        if (name.back() == '\0')
            name.back() = '/';
        return name;
    };
    for (std::size_t i = 1; i < names.size(); ++i) {
        const std::string& a = names[i - 1];
        const std::string& b = names[i];
        const bool aFolder = a.back() == '\0';
        const bool bFolder = b.back() == '\0';
        // The marks are left off for the comparison, or a file and a folder of one name would
        // count as different.
        const std::string_view aName(a.data(), a.size() - (aFolder ? 1 : 0));
        const std::string_view bName(b.data(), b.size() - (bFolder ? 1 : 0));
        if (!sameNameOnWindows(aName, bName))
            continue;
        if (aFolder != bFolder)
            refuse(zip, "the entry " + std::string(aFolder ? bName : aName) +
                            " is a file and a folder at once.");
        if (aName == bName)
            refuse(zip, "the entry " + shown(a) + " is in it twice.");
        refuse(zip, "the entries " + shown(a) + " and " + shown(b) +
                        " differ only in letter case: on Windows one would replace the other.");
    }
    // Two entries of exactly one name collapse into one above; they are counted here.
    std::vector<const std::string*> exact;
    // Pointers to the names are sorted, which spares copying them and leaves the entries in the
    // directory's order.
    exact.reserve(entries.size());
    for (const ZipEntry& entry : entries)
        exact.push_back(&entry.name);
    std::sort(exact.begin(), exact.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    for (std::size_t i = 1; i < exact.size(); ++i)
        if (*exact[i - 1] == *exact[i])
            refuse(zip, "the entry " + *exact[i] + " is in it twice.");
}

// Each entry's local header and bytes must end before the next entry's begin: entries that share
// bytes make a small zip inflate to many times its size.
void checkApart(const fs::path& zip, std::vector<ZipEntry>& entries, std::uint64_t directoryOffset) {
    std::vector<ZipEntry*> byOffset;
    byOffset.reserve(entries.size());
    for (ZipEntry& entry : entries)
        byOffset.push_back(&entry);
    // Sorted through pointers, so that the entries keep their order while each gets its spaceEnd.
    std::sort(byOffset.begin(), byOffset.end(), [](const ZipEntry* a, const ZipEntry* b) {
        return a->localHeaderOffset < b->localHeaderOffset;
    });
    for (std::size_t i = 0; i < byOffset.size(); ++i) {
        ZipEntry& entry = *byOffset[i];
        // Each entry may use the space up to the next header, and the last one up to the
        // directory. readZipEntry holds to the same limit later.
        entry.spaceEnd = i + 1 < byOffset.size() ? byOffset[i + 1]->localHeaderOffset
                                                 : directoryOffset;
        // The local header's extra field is not read yet, so this is the least the entry can take.
        // With a header at 0, a name of 5 bytes and 100 bytes of data it is 135 in all; a next
        // entry at 140 passes, one at 130 is refused. Two entries at one offset leave no space and
        // are refused too.
        const std::uint64_t least = localSize + entry.rawNameLength;
        if (entry.localHeaderOffset > entry.spaceEnd ||
            entry.spaceEnd - entry.localHeaderOffset < least ||
            entry.spaceEnd - entry.localHeaderOffset - least < entry.compressedSize)
            refuse(zip, "the bytes of the entry " + entry.name +
                            " overlap another's: the zip is damaged or built to deceive.");
    }
}

} // namespace

bool isZipPath(const fs::path& path) {
    // lowerAscii makes ".ZIP" and ".Zip" count as well.
    return lowerAscii(utf8Of(path.extension())) == ".zip";
}

std::string zipMethodName(std::uint16_t method) {
    return methodName(method);
}

// Returns an archive only if every entry has passed; the first broken rule throws. The checks of
// one entry come as its record is read, and those that compare entries with each other wait until
// all are known. No file data is read here.
ZipArchive openZip(const fs::path& zip, const ZipLimits& limits) {
    FileReader file = openFileReader(zip, Links::Followed);
    const Directory directory = findDirectory(file, file.sizeWhenOpened);
    // The counts and sizes come from the file, so they are held to the limits before the memory
    // for them is asked for.
    if (directory.entries > limits.maxEntries)
        refuse(zip, "it holds " + std::to_string(directory.entries) +
                        " entries, more than the installer takes (" +
                        std::to_string(limits.maxEntries) + ").");
    if (directory.size > limits.maxDirectoryBytes)
        refuse(zip, "its directory is bigger than the installer takes.");
    // A record takes at least 46 bytes, so a directory of 460 bytes cannot hold more than 10
    // entries.
    if (directory.entries * centralSize > directory.size)
        incomplete(zip);

    ZipArchive archive{zip, {}};
    archive.entries.reserve(std::size_t(directory.entries));
    const std::string bytes = readAt(file, directory.offset, std::size_t(directory.size));
    const unsigned char* p = bytesOf(bytes);
    std::size_t at = 0;
    std::uint64_t total = 0;
    // Each round reads one record at the offset at and moves it past the record's fixed part,
    // name, extra field and comment.
    for (std::uint64_t n = 0; n < directory.entries; ++n) {
        if (at + centralSize > bytes.size() || le32(p + at) != centralSignature)
            refuse(zip, "its directory is damaged.");
        const unsigned char* h = p + at;
        const std::uint16_t madeBy = le16(h + 4);
        const std::uint16_t flags = le16(h + 8);
        ZipEntry entry;
        entry.method = le16(h + 10);
        entry.crc = le32(h + 16);
        entry.compressedSize = le32(h + 20);
        entry.size = le32(h + 24);
        const std::uint16_t nameLength = le16(h + 28);
        const std::uint16_t extraLength = le16(h + 30);
        const std::uint16_t commentLength = le16(h + 32);
        const std::uint16_t diskStart = le16(h + 34);
        const std::uint32_t external = le32(h + 38);
        entry.localHeaderOffset = le32(h + 42);
        entry.rawNameLength = nameLength;
        // The three lengths are tested together before the views of name and extra field are made,
        // which would otherwise reach past the directory.
        if (at + centralSize + nameLength + extraLength + commentLength > bytes.size())
            refuse(zip, "its directory is damaged.");
        const std::string_view raw(bytes.data() + at + centralSize, nameLength);
        const std::string_view extra(bytes.data() + at + centralSize + nameLength, extraLength);
        at += centralSize + nameLength + extraLength + commentLength;

        // Set before the remaining checks because their messages, and those of readZip64Extra,
        // name the entry.
        entry.name = nameOf(zip, raw, (flags & flagUtf8) != 0);
        if (const std::string problem = nameProblem(entry.name); !problem.empty())
            refuse(zip, problem);
        if ((flags & (flagEncrypted | flagStrongEncryption | flagMaskedHeader)) != 0 ||
            entry.method == 99)
            refuse(zip, "the entry " + entry.name +
                            " is encrypted: the installer takes no password.");
        if (entry.method != 0 && entry.method != 8)
            refuse(zip, "the entry " + entry.name + " is compressed with " +
                            methodName(entry.method) +
                            ", which the installer does not read (only stored and deflate).");
        // A field with all its bits set says that the true value is in the ZIP64 extra field. The
        // three are noted before readZip64Extra overwrites them.
        const bool wantSize = entry.size == 0xFFFFFFFF;
        const bool wantCompressed = entry.compressedSize == 0xFFFFFFFF;
        const bool wantOffset = entry.localHeaderOffset == 0xFFFFFFFF;
        if (wantSize || wantCompressed || wantOffset || diskStart == 0xFFFF)
            readZip64Extra(zip, extra, entry, wantSize, wantCompressed, wantOffset);
        else if (diskStart != 0)
            refuse(zip, "it is one part of a zip spread over several files.");
        checkKind(zip, entry, madeBy, external);
        // Tested after the ZIP64 values are in, as are the checks below, so that they judge the
        // true sizes and not the placeholders.
        if (entry.isFolder() && entry.size != 0)
            refuse(zip, "the folder entry " + entry.name + " holds bytes.");
        if (entry.method == 0 && entry.size != entry.compressedSize)
            refuse(zip, "the stored entry " + entry.name +
                            " declares a size other than the bytes it holds.");
        // Small files may be packed as tightly as they like, up to ratioFloor. Above it the
        // whole-number quotient must stay below maxRatio: 1000 bytes from 10 give 100, which a
        // limit of 100 refuses. The max keeps an entry with no compressed bytes from dividing by
        // zero.
        if (entry.size > limits.ratioFloor &&
            entry.size / std::max<std::uint64_t>(entry.compressedSize, 1) >= limits.maxRatio)
            refuse(zip, "the entry " + entry.name + " would inflate to " +
                            std::to_string(entry.size) + " bytes from " +
                            std::to_string(entry.compressedSize) +
                            ": no car file packs so tightly, this is a zip bomb.");
        total += entry.size;
        // If the sum wraps around, it comes out smaller than the value just added; the second test
        // catches that.
        if (total > limits.maxTotalSize || total < entry.size)
            refuse(zip, "its files would take more than " +
                            std::to_string(limits.maxTotalSize / (1024 * 1024 * 1024)) +
                            " GB: more than any car, this is a zip bomb.");
        archive.entries.push_back(std::move(entry));
    }
    checkNamesApart(zip, archive.entries);
    // Comes last, as it needs every offset, and fills in the spaceEnd without which readZipEntry
    // cannot read an entry.
    checkApart(zip, archive.entries, directory.offset);
    return archive;
}

// Takes an entry that openZip returned for this zip. The pieces go out before the size and the
// CRC-32 are fully checked, so the caller may count them as the entry's bytes only once this
// returns; if it throws, what was received is to be thrown away. Each call opens the zip with a
// reader of its own.
void readZipEntry(const ZipArchive& zip, const ZipEntry& entry, const CopiedBytes& piece,
                  const CopyProgress& progress) {
    const std::string name = utf8Of(zip.path) + " (" + entry.name + ")";
    const auto damaged = [&](const std::string& why) {
        throw InstallError("Cannot install from the zip " + name + ": " + why,
                           ErrorKind::InvalidArchive);
    };
    FileReader file = openFileReader(zip.path, Links::Followed);
    const std::string header = readAt(file, entry.localHeaderOffset, localSize);
    const unsigned char* h = bytesOf(header);
    if (le32(h) != localSignature)
        damaged("its local header is missing; the zip is damaged or changed since it was read.");
    const std::uint16_t nameLength = le16(h + 26);
    const std::uint16_t extraLength = le16(h + 28);
    // The zip may have changed since openZip read it, and the data could not be found or unpacked
    // rightly from a header that tells another story.
    if (nameLength != entry.rawNameLength || le16(h + 8) != entry.method)
        damaged("its local header does not match the directory.");
    // The extra field's length is taken from the local header because it may differ from the one
    // in the directory; this is the part that checkApart could not count.
    const std::uint64_t dataStart = entry.localHeaderOffset + localSize + nameLength + extraLength;
    if (dataStart > entry.spaceEnd || entry.spaceEnd - dataStart < entry.compressedSize)
        damaged("its bytes overlap another entry's.");
    seekReader(file, dataStart);

    std::unique_ptr<char[]> in(new char[pieceSize]);
    // Stored bytes go out straight from the input buffer, so only deflate needs a second one.
    std::unique_ptr<char[]> out(entry.method == 8 ? new char[pieceSize] : nullptr);
    z_stream stream{};
    // The negative window size asks zlib for raw deflate data, without the zlib header and
    // checksum, which is how a zip holds it.
    if (entry.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        damaged("there is not enough memory to inflate it.");
    // Frees the inflater on every way out, also when a callback or damaged throws. For a stored
    // entry the pointer is null and inflateEnd is not called.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(
        entry.method == 8 ? &stream : nullptr, inflateEnd);
    std::uint64_t left = entry.compressedSize;
    std::uint64_t given = 0;
    std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
    // True from the start for a stored entry, which skips the last inflating loop.
    bool streamEnded = entry.method != 8;
    const auto give = [&](const char* bytes, std::size_t size) {
        // inflate may take in bytes without giving any out; the caller then gets no empty piece.
        if (size == 0)
            return;
        // Tested before the bytes go out, so the caller never receives more than the declared
        // size. given cannot exceed entry.size, so the difference does not go below zero.
        if (size > entry.size - given)
            damaged("it inflates to more than the " + std::to_string(entry.size) +
                    " bytes it declares.");
        crc = std::uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(size)));
        given += size;
        piece(std::string_view(bytes, size));
        if (progress)
            progress(given, entry.size);
    };
    while (left > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(left, pieceSize));
        std::size_t got = 0;
        // Fills the piece before it is used, as readSome may give less than asked for; zero bytes
        // here mean that the file ended inside the entry.
        while (got < want) {
            const std::size_t n = readSome(file, in.get() + got, want - got);
            if (n == 0)
                throw InstallError("The zip " + name + " is incomplete: download it again.",
                                   ErrorKind::InvalidArchive);
            got += n;
        }
        left -= got;
        if (entry.method == 0) {
            give(in.get(), got);
            continue;
        }
        // The deflate stream ended exactly with an earlier piece, yet more bytes are counted as
        // the entry's.
        if (streamEnded)
            damaged("it holds bytes past the end of its compressed data.");
        stream.next_in = reinterpret_cast<Bytef*>(in.get());
        stream.avail_in = uInt(got);
        // One piece of input can inflate to many pieces of output, so the output buffer is emptied
        // and offered again until the input is used up or the stream ends.
        while (stream.avail_in > 0 && !streamEnded) {
            stream.next_out = reinterpret_cast<Bytef*>(out.get());
            stream.avail_out = uInt(pieceSize);
            const int result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible in this call, and zlib can go on
            // after it.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                damaged("its compressed bytes are damaged" +
                        std::string(stream.msg ? std::string(" (") + stream.msg + ")" : "") + ".");
            // avail_out is the room left over, so the difference is what this call wrote.
            give(out.get(), pieceSize - stream.avail_out);
            streamEnded = result == Z_STREAM_END;
        }
        // The stream must end with the last of the compressedSize bytes, neither in the middle of
        // a piece nor with pieces still to read.
        if (streamEnded && (stream.avail_in > 0 || left > 0))
            damaged("it holds bytes past the end of its compressed data.");
    }
    // What is left in the inflater once every byte is in.
    while (!streamEnded) {
        // There is no more input; the output buffer may have been full when the last of it was
        // taken in, so some output can still be waiting.
        stream.next_in = nullptr;
        stream.avail_in = 0;
        stream.next_out = reinterpret_cast<Bytef*>(out.get());
        stream.avail_out = uInt(pieceSize);
        const int result = inflate(&stream, Z_FINISH);
        give(out.get(), pieceSize - stream.avail_out);
        // A call that neither ends the stream nor writes a byte will not do better next time, so
        // it is taken as the end of cut-off data; without that case the loop would not finish.
        if (result == Z_STREAM_END)
            streamEnded = true;
        else if (pieceSize == stream.avail_out)
            damaged("its compressed bytes end too soon.");
    }
    // Too many bytes were stopped in give, so here it can only be too few.
    if (given != entry.size)
        damaged("it declares " + std::to_string(entry.size) + " bytes but holds " +
                std::to_string(given) + ".");
    // crc was carried along over the bytes given out, after inflating, which is what the
    // directory's CRC-32 covers.
    if (crc != entry.crc)
        damaged("its bytes are damaged (their CRC-32 does not match).");
}

std::string readZipEntryBytes(const ZipArchive& zip, const ZipEntry& entry, std::size_t maxSize) {
    // Judged by the declared size, before memory is reserved; readZipEntry gives out no more than
    // that, so the string stays within maxSize.
    if (entry.size > maxSize)
        throw InstallError("Cannot read " + entry.name + " in the zip " + utf8Of(zip.path) +
                           ": it is bigger than " + std::to_string(maxSize) + " bytes.",
                           ErrorKind::InvalidArchive);
    std::string bytes;
    bytes.reserve(std::size_t(entry.size));
    readZipEntry(zip, entry, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

} // namespace kvx
