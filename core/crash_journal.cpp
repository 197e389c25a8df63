#include "crash_journal.h"

#include "file_system.h"
#include "install_error.h"

#include <array>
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
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (std::size_t t = 1; t < 8; ++t)
            tables[t][n] = tables[0][tables[t - 1][n] & 0xFF] ^ (tables[t - 1][n] >> 8);
    return tables;
}
constexpr std::array<std::array<std::uint32_t, 256>, 8> crcValues = crcTables();

std::uint32_t crcUpdate(std::uint32_t c, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const auto& t = crcValues;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t low = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                       std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

void putNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void putText(std::string& out, std::string_view text) {
    putNumber(out, text.size(), 4);
    out += text;
}

void putContent(std::string& out, const std::optional<Fingerprint>& content) {
    out += char(content ? 1 : 0);
    if (content) {
        putNumber(out, content->size, 8);
        putNumber(out, content->crc, 4);
    }
}

std::string pathText(const fs::path& path, const fs::path& gameFolder) {
    const fs::path game = gameFolder.lexically_normal();
    const fs::path relative = path.lexically_normal().lexically_relative(game);
    const bool inside = !game.empty() && !relative.empty() && *relative.begin() != "..";
    const std::u8string text = inside ? relative.u8string() : path.u8string();
    return std::string(text.begin(), text.end());
}

// Reads the fields of one payload; any field that runs past its end spoils the record.
struct PayloadReader {
    std::string_view bytes;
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
        if (!ok || bytes.size() < size) {
            ok = false;
            return {};
        }
        std::string value(bytes.substr(0, std::size_t(size)));
        bytes.remove_prefix(std::size_t(size));
        return value;
    }
    // insideOnly: the path must lie in the game folder, for what recovery removes unseen.
    fs::path path(const fs::path& gameFolder, bool insideOnly) {
        const std::string value = text();
        const fs::path path(std::u8string(value.begin(), value.end()));
        bool inside = !path.empty() && path.is_relative();
        for (const fs::path& component : path)
            inside = inside && component != "..";
        if (value.empty() || (insideOnly && !inside)) {
            ok = false;
            return {};
        }
        return path.is_absolute() ? path : gameFolder / path;
    }
    std::optional<Fingerprint> content() {
        const std::uint64_t present = number(1);
        if (present > 1)
            ok = false;
        if (!ok || present == 0)
            return std::nullopt;
        Fingerprint fingerprint;
        fingerprint.size = number(8);
        fingerprint.crc = std::uint32_t(number(4));
        return fingerprint;
    }
};

// A name the change put beside its target: one component, hidden.
bool isNameBeside(const std::string& name) {
    return name.size() > 1 && name.front() == '.' && name != ".." &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

std::optional<JournalRecord> decodePayload(std::string_view payload, const fs::path& gameFolder) {
    PayloadReader in{payload};
    JournalRecord record;
    record.kind = JournalRecord::Kind(char(in.number(1)));
    switch (record.kind) {
    case JournalRecord::Kind::Begin:
        record.what = in.text();
        break;
    case JournalRecord::Kind::FolderCreated:
    case JournalRecord::Kind::FileCreated:
        record.path = in.path(gameFolder, true);
        break;
    case JournalRecord::Kind::Replacing:
        record.path = in.path(gameFolder, false);
        record.temporaryName = in.text();
        record.keptName = in.text();
        record.content = in.content();
        if (!isNameBeside(record.temporaryName) ||
            (!record.keptName.empty() && !isNameBeside(record.keptName)))
            in.ok = false;
        break;
    case JournalRecord::Kind::Replaced:
        record.path = in.path(gameFolder, false);
        record.content = in.content();
        if (!record.content)
            in.ok = false;
        break;
    case JournalRecord::Kind::Moved:
        record.path = in.path(gameFolder, true);
        record.temporaryName = in.text();
        if (!isNameBeside(record.temporaryName))
            in.ok = false;
        break;
    case JournalRecord::Kind::Commit:
        break;
    default:
        in.ok = false;
    }
    if (!in.ok || !in.bytes.empty())
        return std::nullopt;
    return record;
}

std::string encodeAll(const std::vector<JournalRecord>& records, const fs::path& gameFolder) {
    std::string bytes;
    for (const JournalRecord& record : records)
        bytes += encodeRecord(record, gameFolder);
    return bytes;
}

} // namespace

fs::path journalPath(const fs::path& gameFolder) {
    return gameFolder / journalFileName;
}

std::uint32_t crc32(std::string_view bytes) {
    return crcUpdate(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu;
}

Fingerprint fingerprintOf(std::string_view bytes) {
    return {bytes.size(), crc32(bytes)};
}

void addPiece(FingerprintInPieces& print, std::string_view bytes) {
    print.size += bytes.size();
    print.state = crcUpdate(print.state, bytes);
}

Fingerprint finished(const FingerprintInPieces& print) {
    return {print.size, print.state ^ 0xFFFFFFFFu};
}

Fingerprint fingerprintOfFile(const fs::path& file) {
    FileReader reader = openFileReader(file);
    FingerprintInPieces print;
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

JournalRecord replacedRecord(fs::path target, Fingerprint newContent) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Replaced;
    record.path = std::move(target);
    record.content = newContent;
    return record;
}

JournalRecord movedRecord(fs::path folder, std::string hiddenName) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Moved;
    record.path = std::move(folder);
    record.temporaryName = std::move(hiddenName);
    return record;
}

JournalRecord commitRecord() {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Commit;
    return record;
}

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
        putContent(payload, record.content);
        break;
    case JournalRecord::Kind::Replaced:
        putText(payload, pathText(record.path, gameFolder));
        putContent(payload, record.content);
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

JournalContents decodeJournal(std::string_view bytes, const fs::path& gameFolder) {
    JournalContents contents;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        PayloadReader header{bytes.substr(offset)};
        const std::uint64_t length = header.number(4);
        const std::uint32_t crc = std::uint32_t(header.number(4));
        std::optional<JournalRecord> record;
        if (header.ok && length <= header.bytes.size()) {
            const std::string_view payload = header.bytes.substr(0, std::size_t(length));
            if (crc32(payload) == crc)
                record = decodePayload(payload, gameFolder);
        }
        // A journal begins with its Begin record and holds no other.
        const bool isBegin = record && record->kind == JournalRecord::Kind::Begin;
        if (!record || isBegin != contents.records.empty()) {
            contents.unreadableFrom = offset;
            break;
        }
        contents.records.push_back(std::move(*record));
        offset += 8 + std::size_t(length);
    }
    return contents;
}

void startJournal(const fs::path& gameFolder, const std::vector<JournalRecord>& records) {
    const fs::path journal = journalPath(gameFolder);
    // One that recovery could not remove describes a change not yet undone; it stays.
    if (entryExists(journal))
        throw InstallError("Cannot write " + utf8Of(journal) +
                           ": an earlier change to the game is still to be put back.");
    try {
        appendDurably(journal, encodeAll(records, gameFolder), true);
        syncFolder(gameFolder);
    } catch (const InstallError&) {
        // Nothing has changed yet, so a journal begun here goes with the failure.
        (void)removeEntry(journal);
        throw;
    }
}

void appendToJournal(const fs::path& gameFolder, const std::vector<JournalRecord>& records) {
    appendDurably(journalPath(gameFolder), encodeAll(records, gameFolder), false);
}

void endJournal(const fs::path& gameFolder) {
    const fs::path journal = journalPath(gameFolder);
    if (const std::error_code error = removeEntry(journal))
        throw InstallError("Cannot remove " + utf8Of(journal) + ": " + reasonOf(error) + ".");
    syncFolder(gameFolder);
}

} // namespace kvx
