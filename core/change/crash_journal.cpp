#include "change/crash_journal.h"

#include "platform/file_system.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "change/side_names.h"
#include "platform/windows_names.h"
#include "platform/work_threads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// A path of the game as its components joined by "/", whichever system writes it, so that the
// Linux program recovers what the Windows one left, and the other way round.
std::string pathText(const fs::path& path, const fs::path& gameFolder) {
    const fs::path game = gameFolder.lexically_normal();
    const fs::path relative = path.lexically_normal().lexically_relative(game);
    const bool inside = !game.empty() && !relative.empty() && *relative.begin() != "..";
    if (!inside)
        return utf8Of(path);
    // Appended piece by piece: GCC 12 takes "/" + a component for an overlapping copy and warns
    // (-Wrestrict) where none is.
    std::string text;
    for (const fs::path& component : relative) {
        if (!text.empty())
            text += '/';
        text += utf8Of(component);
    }
    return text;
}

// The components of a path's text: joined by "/"; or, in a journal that an earlier Windows
// version wrote, by "\\" alone. No name of the game holds either on Windows, and every path a
// journal names has several components, so a text without "/" is of that form.
fs::path pathOfText(std::string_view text) {
    const char separator = text.find('/') == std::string_view::npos ? '\\' : '/';
    // A root stays one, for the rules to refuse.
    if (text.empty() || text.front() == separator)
        return pathFromUtf8(text);
    fs::path path;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        path /= pathFromUtf8(text.substr(start, end - start));
        if (end == text.size())
            return path;
        start = end + 1;
    }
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
    // A path of the game, relative to its folder, that the rule allows; anything else spoils the
    // record, so that a damaged or planted journal never leads recovery elsewhere.
    fs::path path(const fs::path& gameFolder, JournalPathRule rule) {
        const std::string value = text();
        const fs::path path = pathOfText(value);
        if (!ok || !isJournalPathAllowed(path, rule)) {
            ok = false;
            return {};
        }
        return gameFolder / path;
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

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The hidden name recovery uses beside a file: the one the program derives from the file. Earlier
// versions added a number when that name was taken, or named a removed car folder after the car;
// a recorded name of exactly such a form is used, any other is ignored.
std::string nameBeside(const std::string& recorded, const std::string& derived,
                       const std::string& earlierForm) {
    for (const std::string& base : {derived, earlierForm})
        if (!base.empty() && recorded.starts_with(base) &&
            isDigits(std::string_view(recorded).substr(base.size())))
            return recorded;
    return derived;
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
        record.path = in.path(gameFolder, JournalPathRule::CarFolderOrBelow);
        break;
    case JournalRecord::Kind::NewFolderTree:
        record.path = in.path(gameFolder, JournalPathRule::CarFolder);
        break;
    case JournalRecord::Kind::FileCreated:
        record.path = in.path(gameFolder, JournalPathRule::InCarFolder);
        break;
    case JournalRecord::Kind::Replacing: {
        record.path = in.path(gameFolder, JournalPathRule::TextFile);
        const std::string temporary = in.text();
        const std::string kept = in.text();
        record.content = in.content(&record.oldContentInReplaced);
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
        if (in.ok && !in.bytes.empty())
            record.oldContent = in.content();
        break;
    case JournalRecord::Kind::Moved: {
        record.path = in.path(gameFolder, JournalPathRule::CarFolder);
        const std::string hidden = in.text();
        if (in.ok)
            record.temporaryName =
                nameBeside(hidden, std::string(removedCarFolderName),
                           utf8Of(hiddenNameBeside(record.path, ".kvx-removed").filename()));
        break;
    }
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

// A record that names one path and nothing more.
JournalRecord pathRecord(JournalRecord::Kind kind, fs::path path) {
    JournalRecord record;
    record.kind = kind;
    record.path = std::move(path);
    return record;
}

} // namespace

bool isJournalPathAllowed(const fs::path& relative, JournalPathRule rule) {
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

JournalRecord beginRecord(std::string what) {
    JournalRecord record;
    record.kind = JournalRecord::Kind::Begin;
    record.what = std::move(what);
    return record;
}

JournalRecord folderCreatedRecord(fs::path folder) {
    return pathRecord(JournalRecord::Kind::FolderCreated, std::move(folder));
}

JournalRecord newFolderTreeRecord(fs::path folder) {
    return pathRecord(JournalRecord::Kind::NewFolderTree, std::move(folder));
}

JournalRecord fileCreatedRecord(fs::path file) {
    return pathRecord(JournalRecord::Kind::FileCreated, std::move(file));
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

namespace {

// The journal's bytes with these appended stay within what recovery reads back.
void checkRoom(const fs::path& journal, std::uintmax_t now, std::size_t more) {
    if (now + more > largestJournal)
        throw InstallError("Cannot write " + utf8Of(journal) + ": the records of this change would "
                               "take more than " + std::to_string(largestJournal / (1024 * 1024)) +
                               " MiB, the most the installer reads back after a crash, so a change "
                               "this large is not made.",
                           ErrorKind::Refused);
}

// A size that cannot be told raises: taken for 0, it would let the journal grow past what
// recovery reads back. One that is gone is refused by the append.
std::uintmax_t journalSize(const fs::path& journal) {
    return fileSizeIfThere(journal).value_or(0);
}

} // namespace

void startJournal(const fs::path& gameFolder, const std::vector<JournalRecord>& records) {
    const fs::path journal = journalPath(gameFolder);
    // One that recovery could not remove describes a change not yet undone; it stays.
    if (entryExists(journal))
        throw InstallError("Cannot write " + utf8Of(journal) +
                           ": an earlier change to the game is still to be put back.");
    const std::string bytes = encodeAll(records, gameFolder);
    checkRoom(journal, 0, bytes.size());
    try {
        appendBytes(journal, bytes, AppendTo::NewFile);
        // The bytes and the entry, at the same time: under load each sync waits behind other
        // writers, and the two waits overlap instead of adding up.
        FirstFailure failure;
        runTogether(failure, {[&] { syncFile(journal); }, [&] { syncFolder(gameFolder); }});
        rethrowFirst(failure);
    } catch (const InstallError&) {
        // Nothing has changed yet, so a journal begun here goes with the failure.
        (void)removeEntry(journal);
        throw;
    }
}

void appendToJournal(const fs::path& gameFolder, const std::vector<JournalRecord>& records) {
    const fs::path journal = journalPath(gameFolder);
    const std::string bytes = encodeAll(records, gameFolder);
    checkRoom(journal, journalSize(journal), bytes.size());
    appendDurably(journal, bytes, AppendTo::ExistingFile);
}

void addToJournal(const fs::path& gameFolder, const std::vector<JournalRecord>& records) {
    const fs::path journal = journalPath(gameFolder);
    const std::string bytes = encodeAll(records, gameFolder);
    checkRoom(journal, journalSize(journal), bytes.size());
    appendBytes(journal, bytes, AppendTo::ExistingFile);
}

void endJournal(const fs::path& gameFolder) {
    const fs::path journal = journalPath(gameFolder);
    if (const std::error_code error = removeEntry(journal))
        throw InstallError("Cannot remove " + utf8Of(journal) + ": " + reasonOf(error) + ".");
    syncFolder(gameFolder);
}

} // namespace kvx
