#include "crash_journal.h"

#include "file_system.h"
#include "install_error.h"

#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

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
    // later: set for a 'R' record, whose 2 says the old content comes with its 'N' record.
    std::optional<Fingerprint> content(bool* later = nullptr) {
        const std::uint64_t tag = number(1);
        if (tag == contentLater && later != nullptr) {
            *later = true;
            return std::nullopt;
        }
        if (tag != noContent && tag != crcContent && tag != xxhContent)
            ok = false;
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
    case JournalRecord::Kind::NewFolderTree:
    case JournalRecord::Kind::FileCreated:
        record.path = in.path(gameFolder, true);
        break;
    case JournalRecord::Kind::Replacing:
        record.path = in.path(gameFolder, false);
        record.temporaryName = in.text();
        record.keptName = in.text();
        record.content = in.content(&record.oldContentInReplaced);
        if (!isNameBeside(record.temporaryName) ||
            (!record.keptName.empty() && !isNameBeside(record.keptName)))
            in.ok = false;
        break;
    case JournalRecord::Kind::Replaced:
        record.path = in.path(gameFolder, false);
        record.content = in.content();
        if (!record.content)
            in.ok = false;
        if (in.ok && !in.bytes.empty())
            record.oldContent = in.content();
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

JournalRecord newFolderTreeRecord(fs::path folder) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::NewFolderTree;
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

JournalRecord replacingRecordOldContentLater(fs::path target, std::string temporaryName,
                                             std::string keptName) {
    JournalRecord record = replacingRecord(std::move(target), std::move(temporaryName),
                                           std::move(keptName), std::nullopt);
    record.oldContentInReplaced = true;
    return record;
}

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
    case JournalRecord::Kind::NewFolderTree:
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
