/*
 * Turns the records of a change into the journal's bytes and back, and computes the checksums and
 * content fingerprints they carry. A record goes through encodeRecord into a payload behind a
 * length and a CRC, and appendDurably writes it; decodeJournal walks the bytes again, checks each
 * CRC and hands the payload to decodePayload. Both sides must agree on field order and widths,
 * since the payload carries no field names. Paths are stored relative to the game folder and must
 * pass isJournalPathAllowed when read. A journal is started once, appended to while the change
 * runs, and ended when nothing is left to recover.
 */
#include "crash_journal.h"

#include "file_system.h"
#include "game_paths.h"
#include "install_error.h"
#include "side_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// Eight tables, so that the CRC of a game text file of 100 MB takes eight bytes a step: the
// same values as the one-table CRC-32, several times faster.
constexpr std::array<std::array<std::uint32_t, 256>, 8> crcTables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // One step per bit, lowest bit first, with the CRC-32 polynomial in its reflected form.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // Table t holds what byte n contributes once t zero bytes have followed it. Each entry is made
    // from table t - 1 by one more byte step, so t has to run upwards.
    for (std::uint32_t n = 0; n < 256; ++n)
        for (std::size_t t = 1; t < 8; ++t)
            tables[t][n] = tables[0][tables[t - 1][n] & 0xFF] ^ (tables[t - 1][n] >> 8);
    return tables;
}
constexpr std::array<std::array<std::uint32_t, 256>, 8> crcValues = crcTables();

// Works on the raw register: the caller starts it at 0xFFFFFFFF and inverts the result, so the
// value returned for one piece can be passed in with the next.
std::uint32_t crcUpdate(std::uint32_t c, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const auto& t = crcValues;
    for (; n >= 8; n -= 8, p += 8) {
        // The register is folded into the first four bytes, which are put together lowest first
        // whatever the processor's byte order. The first byte has seven more after it in this
        // step, so it takes table 7, and the last, p[7], takes table 0.
        const std::uint32_t low = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                       std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    // The last one to seven bytes, or all of a shorter input, go through the one-table step and
    // give the same register value.
    for (; n > 0; --n, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

// XXH64 as its authors publish it, a word at a time in portable code: four lanes of 64-bit
// multiply and rotate over each 32-byte stripe keep the processor's multipliers busy.
constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9u;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5u;
// The lanes of XXH64 for seed 0; 0 - prime1 wraps around in unsigned arithmetic, as the algorithm
// expects.
constexpr std::array<std::uint64_t, 4> initialLanes{prime1 + prime2, prime2, 0, 0 - prime1};

template <typename Number>
Number littleEndian(const char* p) {
    // Copied rather than read through a cast pointer, since p may stand at any address and need
    // not be aligned for Number.
    Number value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        // Moves the lowest byte of value to the top each time: 0x11223344 becomes 0x44332211.
        Number swapped = 0;
        for (std::size_t i = 0; i < sizeof value; ++i, value >>= 8)
            swapped = Number(swapped << 8 | (value & 0xFF));
        value = swapped;
    }
    return value;
}

std::uint64_t xxhRound(std::uint64_t lane, std::uint64_t input) {
    return std::rotl(lane + input * prime2, 31) * prime1;
}

std::uint64_t xxhMerge(std::uint64_t hash, std::uint64_t lane) {
    return (hash ^ xxhRound(0, lane)) * prime1 + prime4;
}

// Reads exactly 32 * stripes bytes from p. Each lane takes the same word of every stripe and does
// not depend on the other three; with no stripes the lanes come back unchanged.
void takeStripes(std::array<std::uint64_t, 4>& lanes, const char* p, std::size_t stripes) {
    std::uint64_t v1 = lanes[0], v2 = lanes[1], v3 = lanes[2], v4 = lanes[3];
    for (; stripes > 0; --stripes, p += 32) {
        v1 = xxhRound(v1, littleEndian<std::uint64_t>(p));
        v2 = xxhRound(v2, littleEndian<std::uint64_t>(p + 8));
        v3 = xxhRound(v3, littleEndian<std::uint64_t>(p + 16));
        v4 = xxhRound(v4, littleEndian<std::uint64_t>(p + 24));
    }
    lanes = {v1, v2, v3, v4};
}

// Keeps the hash independent of how the input is cut into pieces. An empty piece returns at once,
// because an empty view may carry a null pointer, which memcpy must not be given.
void xxhUpdate(FingerprintInPieces& print, const char* p, std::size_t n) {
    // Every byte added is either in a stripe taken or in the one still filling.
    if (n == 0)
        return;
    // The fill level of the buffered stripe is not stored but follows from the total size, so it
    // has to be read before size grows.
    const std::size_t filling = std::size_t(print.size % 32);
    // The first byte sets the lanes, so a print needs no preparation for XXH64 beyond a size of 0.
    if (print.size == 0)
        print.lanes = initialLanes;
    print.size += n;
    if (filling + n < 32) {
        std::memcpy(print.stripe.data() + filling, p, n);
        return;
    }
    // With 20 bytes waiting and a piece of 50, 12 bytes complete the stripe, one whole stripe is
    // taken straight from the piece, and 6 bytes stay in the buffer. The size is then 70, and 70 %
    // 32 is again 6.
    if (filling > 0) {
        const std::size_t rest = 32 - filling;
        std::memcpy(print.stripe.data() + filling, p, rest);
        takeStripes(print.lanes, print.stripe.data(), 1);
        p += rest;
        n -= rest;
    }
    takeStripes(print.lanes, p, n / 32);
    std::memcpy(print.stripe.data(), p + n / 32 * 32, n % 32);
}

// Leaves the print as it is, so more pieces can still be added afterwards.
std::uint64_t xxhFinished(const FingerprintInPieces& print) {
    const auto& v = print.lanes;
    std::uint64_t hash = prime5;
    // Below 32 bytes no stripe was taken and the lanes hold nothing of the input, so the hash
    // starts from prime5 alone.
    if (print.size >= 32) {
        hash = std::rotl(v[0], 1) + std::rotl(v[1], 7) + std::rotl(v[2], 12) + std::rotl(v[3], 18);
        for (const std::uint64_t lane : v)
            hash = xxhMerge(hash, lane);
    }
    hash += print.size;
    const char* p = print.stripe.data();
    // What never filled a stripe, in falling word sizes: an input of 45 bytes leaves 13, taken as
    // one 8-byte word, one 4-byte word and one single byte.
    std::size_t n = std::size_t(print.size % 32);
    for (; n >= 8; n -= 8, p += 8)
        hash = std::rotl(hash ^ xxhRound(0, littleEndian<std::uint64_t>(p)), 27) * prime1 + prime4;
    if (n >= 4) {
        hash = std::rotl(hash ^ littleEndian<std::uint32_t>(p) * prime1, 23) * prime2 + prime3;
        n -= 4;
        p += 4;
    }
    for (; n > 0; --n, ++p)
        hash = std::rotl(hash ^ static_cast<unsigned char>(*p) * prime5, 11) * prime1;
    // The closing shifts and multiplications spread each input bit over the whole result, so that
    // inputs that differ little get very different hashes.
    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    hash *= prime3;
    hash ^= hash >> 32;
    return hash;
}

// Writes the lowest byte first, so the journal reads the same on any processor: 300 in four bytes
// is 2C 01 00 00. Bits above the given width are dropped.
void putNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void putText(std::string& out, std::string_view text) {
    putNumber(out, text.size(), 4);
    out += text;
}

// The content tags; 2, in a 'R' record, leaves the old content to the 'N' record.
constexpr std::uint64_t noContent = 0;
constexpr std::uint64_t crcContent = 1;
constexpr std::uint64_t contentLater = 2;
constexpr std::uint64_t xxhContent = 3;

// Takes one byte for no content, 13 for a CRC fingerprint (tag, 8 of size, 4 of hash) and 17 for
// an XXH64 one. The tag tells the reader how wide the hash is.
void putContent(std::string& out, const std::optional<Fingerprint>& content) {
    if (!content) {
        out += char(noContent);
        return;
    }
    const bool crc = content->method == FingerprintMethod::Crc32;
    out += char(crc ? crcContent : xxhContent);
    putNumber(out, content->size, 8);
    putNumber(out, content->hash, crc ? 4 : 8);
}

// Compares the paths as text without looking at the disk, and returns UTF-8. A path outside the
// game folder is written whole; if it is absolute, PayloadReader::path refuses it on reading.
std::string pathText(const fs::path& path, const fs::path& gameFolder) {
    const fs::path game = gameFolder.lexically_normal();
    const fs::path relative = path.lexically_normal().lexically_relative(game);
    // lexically_relative gives an empty path when the two have nothing to compare, and the
    // emptiness test must come before begin() is dereferenced. For a game in /g, /h/x becomes
    // ../h/x and counts as outside.
    const bool inside = !game.empty() && !relative.empty() && *relative.begin() != "..";
    const std::u8string text = inside ? relative.u8string() : path.u8string();
    return std::string(text.begin(), text.end());
}

// Reads the fields of one payload; any field that runs past its end spoils the record.
struct PayloadReader {
    // What has not been read yet. Each field is taken off the front, so an empty view at the end
    // means that the payload held nothing more.
    std::string_view bytes;
    // Once false it stays false, and later reads give zero or empty values. A caller can therefore
    // read several fields in a row and test ok once, before it uses them.
    bool ok = true;

    std::uint64_t number(int size) {
        if (!ok || bytes.size() < std::size_t(size)) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t(static_cast<unsigned char>(bytes[std::size_t(i)])) << (8 * i);
        bytes.remove_prefix(std::size_t(size));
        return value;
    }
    std::string text() {
        const std::uint64_t size = number(4);
        // The length is checked against the bytes that are there before anything is copied, so a
        // damaged length cannot ask for a huge string.
        if (!ok || bytes.size() < size) {
            ok = false;
            return {};
        }
        std::string value(bytes.substr(0, std::size_t(size)));
        bytes.remove_prefix(std::size_t(size));
        return value;
    }
    // A path of the game, relative to its folder, that the rule allows; anything else spoils the
    // record, so that a damaged or planted journal never leads recovery elsewhere.
    fs::path path(const fs::path& gameFolder, JournalPathRule rule) {
        const std::string value = text();
        const fs::path path(std::u8string(value.begin(), value.end()));
        if (!ok || !isJournalPathAllowed(path, rule)) {
            ok = false;
            return {};
        }
        // Joined only after the check: operator/ drops the game folder when the right side is
        // absolute, and the rule has refused such a path by now.
        return gameFolder / path;
    }
    // later: set for a 'R' record, whose 2 says the old content comes with its 'N' record.
    std::optional<Fingerprint> content(bool* later = nullptr) {
        const std::uint64_t tag = number(1);
        if (tag == contentLater && later != nullptr) {
            *later = true;
            return std::nullopt;
        }
        // A tag of 2 where the caller passed no later pointer ends up here too and spoils the
        // record.
        if (tag != noContent && tag != crcContent && tag != xxhContent)
            ok = false;
        // No value means either that there was no content or that the record is spoiled; only ok
        // tells them apart.
        if (!ok || tag == noContent)
            return std::nullopt;
        Fingerprint fingerprint;
        const bool crc = tag == crcContent;
        fingerprint.method = crc ? FingerprintMethod::Crc32 : FingerprintMethod::Xxh64;
        fingerprint.size = number(8);
        fingerprint.hash = number(crc ? 4 : 8);
        return fingerprint;
    }
};

// True for an empty text as well, which is how nameBeside accepts a name without a number.
bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The hidden name recovery uses beside a file: the one the program derives from the file. Earlier
// versions added a number when that name was taken, or named a removed car folder after the car;
// a recorded name of exactly such a form is used, any other is ignored.
std::string nameBeside(const std::string& recorded, const std::string& derived,
                       const std::string& earlierForm) {
    // For a derived ".a.txt.kvx-new", a recorded ".a.txt.kvx-new2" is used, while
    // ".a.txt.kvx-new/x" is not, since only digits may follow. An empty earlier form is skipped,
    // because it would be a prefix of every name and let one made of digits alone through.
    for (const std::string& base : {derived, earlierForm})
        if (!base.empty() && recorded.starts_with(base) &&
            isDigits(std::string_view(recorded).substr(base.size())))
            return recorded;
    return derived;
}

// Reads the fields in the order encodeRecord writes them, and gives nothing if any of them fails.
// The CRC has been checked by then, but that shows only that the bytes are as written, not that
// the paths are allowed.
std::optional<JournalRecord> decodePayload(std::string_view payload, const fs::path& gameFolder) {
    PayloadReader in{payload};
    JournalRecord record;
    // Any byte value may arrive here; one that is no known kind falls to the default below and
    // spoils the record.
    record.kind = JournalRecord::Kind(char(in.number(1)));
    switch (record.kind) {
    case JournalRecord::Kind::Begin:
        record.what = in.text();
        break;
    case JournalRecord::Kind::FolderCreated:
        record.path = in.path(gameFolder, JournalPathRule::CarFolderOrBelow);
        break;
    case JournalRecord::Kind::FileCreated:
        record.path = in.path(gameFolder, JournalPathRule::InCarFolder);
        break;
    case JournalRecord::Kind::Replacing: {
        record.path = in.path(gameFolder, JournalPathRule::TextFile);
        const std::string temporary = in.text();
        const std::string kept = in.text();
        record.content = in.content(&record.oldContentInReplaced);
        // A spoiled record has no usable path, so no hidden names are derived from it.
        if (!in.ok)
            break;
        record.temporaryName =
            nameBeside(temporary, utf8Of(temporaryNameFor(record.path).filename()), {});
        // An empty kept name says that the old content was not kept, which is all it says.
        if (!kept.empty())
            record.keptName = nameBeside(kept, utf8Of(keptNameFor(record.path).filename()), {});
        break;
    }
    case JournalRecord::Kind::Replaced:
        record.path = in.path(gameFolder, JournalPathRule::TextFile);
        record.content = in.content();
        if (!record.content)
            in.ok = false;
        // The old content is an optional last field, recognized by bytes still being left; a
        // record that ends after the new content is complete.
        if (in.ok && !in.bytes.empty())
            record.oldContent = in.content();
        break;
    case JournalRecord::Kind::Moved: {
        record.path = in.path(gameFolder, JournalPathRule::CarFolder);
        const std::string hidden = in.text();
        if (in.ok)
            record.temporaryName =
                nameBeside(hidden, std::string(removedCarFolderName),
                           "." + utf8Of(record.path.filename()) + ".kvx-removed");
        break;
    }
    case JournalRecord::Kind::Commit:
        break;
    default:
        in.ok = false;
    }
    // Bytes left over mean that the payload was not written in this layout, so the record is
    // refused rather than half understood.
    if (!in.ok || !in.bytes.empty())
        return std::nullopt;
    return record;
}

// One string for all the records, so that the caller hands them to a single append.
std::string encodeAll(const std::vector<JournalRecord>& records, const fs::path& gameFolder) {
    std::string bytes;
    for (const JournalRecord& record : records)
        bytes += encodeRecord(record, gameFolder);
    return bytes;
}

// Changes only A to Z, whatever the locale; the bytes of other UTF-8 characters stay as they are.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

// Judges the text of the path alone. It does not look at the disk, so it says nothing about
// whether the entry exists or is a link.
bool isJournalPathAllowed(const fs::path& relative, JournalPathRule rule) {
    // Both roots are tested, because on Windows C:x has a root name but no root directory, and
    // would still leave the game folder when joined to it.
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory())
        return false;
    std::vector<std::string> parts; // in lower case, for the comparison with the game's names
    for (const fs::path& component : relative) {
        const std::string name = utf8Of(component);
        if (!isSingleName(name))
            return false;
        parts.push_back(lowerAscii(name));
    }
    // The game's own texts, as the game spells them in any letter case.
    static const std::vector<std::vector<std::string>> gameTexts{
        {"assets", "cars", "car_descriptor.txt"},
        {"assets", "strings", "us", "car_strings_us.txt"},
        {"assets", "strings", "us", "car_strings_uszombie.txt"},
        {"assets", "strings", "uk", "car_strings_uk.txt"},
        {"assets", "strings", "uk", "car_strings_ukzombie.txt"},
    };
    // The whole path has to match, part by part: Assets/Cars/Car_Descriptor.TXT is allowed, a file
    // below it is not.
    if (rule == JournalPathRule::TextFile &&
        std::find(gameTexts.begin(), gameTexts.end(), parts) != gameTexts.end())
        return true;
    // assets/cars/<car>/...: one car folder, never the place a removed car waits in.
    const bool inCars = parts.size() >= 3 && parts[0] == "assets" && parts[1] == "cars" &&
                        parts[2] != removedCarFolderName && parts[2] != "car_descriptor.txt";
    if (!inCars)
        return false;
    switch (rule) {
    case JournalPathRule::CarFolder:
        return parts.size() == 3;
    case JournalPathRule::CarFolderOrBelow:
        return true;
    case JournalPathRule::InCarFolder:
    case JournalPathRule::TextFile:
        return parts.size() >= 4;
    }
    return false;
}

fs::path journalPath(const fs::path& gameFolder) {
    return gameFolder / journalFileName;
}

// The usual CRC-32, with the register inverted at both ends: "123456789" gives 0xCBF43926.
std::uint32_t crc32(std::string_view bytes) {
    return crcUpdate(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu;
}

std::uint64_t xxh64(std::string_view bytes) {
    return fingerprintOf(bytes, FingerprintMethod::Xxh64).hash;
}

Fingerprint fingerprintOf(std::string_view bytes, FingerprintMethod method) {
    FingerprintInPieces print;
    print.method = method;
    addPiece(print, bytes);
    return finished(print);
}

// The method must be set before the first piece and stay the same until finished, since each
// method keeps its state in fields of its own.
void addPiece(FingerprintInPieces& print, std::string_view bytes) {
    if (print.method == FingerprintMethod::Xxh64) {
        xxhUpdate(print, bytes.data(), bytes.size());
        return;
    }
    print.size += bytes.size();
    print.crc = crcUpdate(print.crc, bytes);
}

// The CRC register is inverted here and not in addPiece, so that it can be carried from piece to
// piece.
Fingerprint finished(const FingerprintInPieces& print) {
    if (print.method == FingerprintMethod::Xxh64)
        return {print.size, xxhFinished(print), print.method};
    return {print.size, print.crc ^ 0xFFFFFFFFu, print.method};
}

// Reads 256 KiB at a time, so a big file is not held in memory whole. The size is counted from the
// bytes read, so size and hash describe the same bytes even if the file grows meanwhile.
Fingerprint fingerprintOfFile(const fs::path& file, FingerprintMethod method) {
    FileReader reader = openFileReader(file);
    FingerprintInPieces print;
    print.method = method;
    std::vector<char> buffer(256 * 1024);
    while (const std::size_t n = readSome(reader, buffer.data(), buffer.size()))
        addPiece(print, std::string_view(buffer.data(), n));
    return finished(print);
}

JournalRecord beginRecord(std::string what) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Begin;
    record.what = std::move(what);
    return record;
}

JournalRecord folderCreatedRecord(fs::path folder) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::FolderCreated;
    record.path = std::move(folder);
    return record;
}

JournalRecord fileCreatedRecord(fs::path file) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::FileCreated;
    record.path = std::move(file);
    return record;
}

// An empty keptName stays empty through writing and reading, whereas a name of an unexpected form
// comes back as the derived one.
JournalRecord replacingRecord(fs::path target, std::string temporaryName, std::string keptName,
                              std::optional<Fingerprint> oldContent) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Replacing;
    record.path = std::move(target);
    record.temporaryName = std::move(temporaryName);
    record.keptName = std::move(keptName);
    record.content = oldContent;
    return record;
}

JournalRecord replacingRecordOldContentLater(fs::path target, std::string temporaryName,
                                             std::string keptName) {
    JournalRecord record = replacingRecord(std::move(target), std::move(temporaryName),
                                           std::move(keptName), std::nullopt);
    // Without this flag encodeRecord would write tag 0, and a reader could not tell old content
    // not yet fingerprinted from none at all.
    record.oldContentInReplaced = true;
    return record;
}

// The new content is not optional, because decodePayload refuses such a record without it.
JournalRecord replacedRecord(fs::path target, Fingerprint newContent,
                             std::optional<Fingerprint> oldContent) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Replaced;
    record.path = std::move(target);
    record.content = newContent;
    record.oldContent = oldContent;
    return record;
}

JournalRecord movedRecord(fs::path folder, std::string hiddenName) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Moved;
    record.path = std::move(folder);
    // The hidden name of a moved folder travels in temporaryName; keptName is not written for this
    // kind.
    record.temporaryName = std::move(hiddenName);
    return record;
}

JournalRecord commitRecord() {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Commit;
    return record;
}

// Lays a record out as four bytes of payload length, four of the payload's CRC, then the payload,
// whose first byte is the kind. A Commit record is thus 9 bytes long. A change to the fields here
// needs the same change in decodePayload.
std::string encodeRecord(const JournalRecord& record, const fs::path& gameFolder) {
    std::string payload(1, char(record.kind));
    switch (record.kind) {
    case JournalRecord::Kind::Begin:
        putText(payload, record.what);
        break;
    case JournalRecord::Kind::FolderCreated:
    case JournalRecord::Kind::FileCreated:
        putText(payload, pathText(record.path, gameFolder));
        break;
    case JournalRecord::Kind::Replacing:
        putText(payload, pathText(record.path, gameFolder));
        putText(payload, record.temporaryName);
        putText(payload, record.keptName);
        if (record.oldContentInReplaced)
            payload += char(contentLater);
        else
            putContent(payload, record.content);
        break;
    case JournalRecord::Kind::Replaced:
        putText(payload, pathText(record.path, gameFolder));
        putContent(payload, record.content);
        if (record.oldContent)
            putContent(payload, record.oldContent);
        break;
    case JournalRecord::Kind::Moved:
        putText(payload, pathText(record.path, gameFolder));
        putText(payload, record.temporaryName);
        break;
    case JournalRecord::Kind::Commit:
        break;
    }
    std::string bytes;
    putNumber(bytes, payload.size(), 4);
    putNumber(bytes, crc32(payload), 4);
    return bytes + payload;
}

// Returns the records up to the first one that does not hold, and where that one starts. Nothing
// after it is read, since the start of the next record follows from a length that can no longer be
// relied on. Empty input gives no records and no unreadable place.
JournalContents decodeJournal(std::string_view bytes, const fs::path& gameFolder) {
    JournalContents contents;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        PayloadReader header{bytes.substr(offset)};
        const std::uint64_t length = header.number(4);
        const std::uint32_t crc = std::uint32_t(header.number(4));
        std::optional<JournalRecord> record;
        // An append cut short by a crash shows here: the header may promise 60 bytes where only 40
        // follow.
        if (header.ok && length <= header.bytes.size()) {
            const std::string_view payload = header.bytes.substr(0, std::size_t(length));
            if (crc32(payload) == crc)
                record = decodePayload(payload, gameFolder);
        }
        // A journal begins with its Begin record and holds no other.
        const bool isBegin = record && record->kind == JournalRecord::Kind::Begin;
        // For the first record the list is empty, so it must be a Begin; later the list is not
        // empty, so a Begin is refused. A single comparison covers both cases.
        if (!record || isBegin != contents.records.empty()) {
            contents.unreadableFrom = offset;
            break;
        }
        contents.records.push_back(std::move(*record));
        // Moves on by at least the 8 bytes of the header, so the loop ends even for a length of 0.
        offset += 8 + std::size_t(length);
    }
    return contents;
}

// The first of the records must be a Begin, or decodeJournal will read nothing back. The game may
// be changed only once this has returned, when the journal is on disk.
void startJournal(const fs::path& gameFolder, const std::vector<JournalRecord>& records) {
    const fs::path journal = journalPath(gameFolder);
    // One that recovery could not remove describes a change not yet undone; it stays.
    if (entryExists(journal))
        throw InstallError("Cannot write " + utf8Of(journal) +
                           ": an earlier change to the game is still to be put back.");
    try {
        appendDurably(journal, encodeAll(records, gameFolder), true);
        // Syncing the file's bytes does not make its name in the folder last; without this a power
        // cut could leave a changed game with no journal.
        syncFolder(gameFolder);
    } catch (const InstallError&) {
        // Nothing has changed yet, so a journal begun here goes with the failure.
        (void)removeEntry(journal);
        // The first failure is the one reported; whether the removal worked is deliberately not
        // looked at.
        throw;
    }
}

// A step has to be recorded before it is made: if the order were turned round, a crash in between
// would leave a change that recovery knows nothing of.
void appendToJournal(const fs::path& gameFolder, const std::vector<JournalRecord>& records) {
    appendDurably(journalPath(gameFolder), encodeAll(records, gameFolder), false);
}

// Once the journal is gone a crash can no longer be recovered from, so this comes last, after the
// change or its undo has reached the disk.
void endJournal(const fs::path& gameFolder) {
    const fs::path journal = journalPath(gameFolder);
    if (const std::error_code error = removeEntry(journal))
        throw InstallError("Cannot remove " + utf8Of(journal) + ": " + reasonOf(error) + ".");
    // Makes the removal itself last. Otherwise a power cut could bring the journal back, and the
    // next start would act on a change that is already over.
    syncFolder(gameFolder);
}

} // namespace kvx
