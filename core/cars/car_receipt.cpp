#include "cars/car_receipt.h"

#include "game/car_info.h"
#include "platform/file_system.h"
#include "platform/fingerprint.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "texts/line_reader.h"
#include "texts/text_stream.h"
#include "platform/work_threads.h"

#include <algorithm>
#include <exception>
#include <array>
#include <atomic>
#include <charconv>
#include <functional>
#include <numeric>
#include <ctime>

namespace fs = std::filesystem;

namespace kvx {

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const std::string_view code = text.substr(i + 1, 2);
        if (code == "25")
            out += '%';
        else if (code == "0D")
            out += '\r';
        else if (code == "0A")
            out += '\n';
        else
            return std::nullopt;
        i += 2;
    }
    return out;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> hex16(std::string_view text) {
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

std::string hexOf(std::uint64_t value) {
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = "0123456789abcdef"[value & 15];
    return text;
}

// A path in the car folder: components that are each one plain name.
bool isCarFilePath(std::string_view path) {
    if (path.empty())
        return false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string component(path.substr(begin, end - begin));
        if (!isSingleName(component))
            return false;
        if (end == path.size())
            return true;
        begin = end + 1;
    }
}

struct NotAReceipt {};
// A failure of the caller's own, raised while it was handed a file: it goes on as it was raised,
// never taken for the receipt's damage.
struct FromEachFile {
    std::exception_ptr failure;
};

std::string field(LineReader& reader, std::string_view key) {
    std::string line = readLine(reader);
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ' ')
        throw NotAReceipt{};
    return line.substr(key.size() + 1);
}

template <typename T> T valid(std::optional<T> value) {
    if (!value)
        throw NotAReceipt{};
    return std::move(*value);
}

CarReceipt parseFields(LineReader& reader, const EachReceiptFile& each) {
    CarReceipt receipt;
    const std::string header = readLine(reader);
    if (header == receiptHeader) {
        receipt.version = 1;
        receipt.entries.descriptorEntry = readDescriptorEntry(reader);
        receipt.entries.stringsEntry = readStringsEntry(reader);
        return receipt;
    }
    if (header != receiptHeaderV2)
        throw NotAReceipt{};
    receipt.version = 2;
    receipt.carName = valid(unescaped(field(reader, "car")));
    if (!isSingleName(receipt.carName))
        throw NotAReceipt{};
    receipt.installedAt = field(reader, "installed");
    if (!isReceiptTime(receipt.installedAt))
        throw NotAReceipt{};
    receipt.sequence = valid(decimal(field(reader, "sequence")));
    receipt.installerVersion = field(reader, "installer");
    receipt.entries.descriptorEntry = readDescriptorEntry(reader);
    receipt.entries.stringsEntry = readStringsEntry(reader);
    const std::uint64_t count = valid(decimal(field(reader, "files")));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string line = readLine(reader);
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            throw NotAReceipt{};
        ReceiptFile file;
        file.size = valid(decimal(std::string_view(line).substr(0, first)));
        file.hash = valid(hex16(std::string_view(line).substr(first + 1, second - first - 1)));
        file.path = valid(unescaped(std::string_view(line).substr(second + 1)));
        if (!isCarFilePath(file.path))
            throw NotAReceipt{};
        if (each) {
            try {
                each(std::move(file));
            } catch (...) {
                throw FromEachFile{std::current_exception()};
            }
        }
        else
            receipt.files.push_back(std::move(file));
    }
    return receipt;
}

// A whole receipt from reader, to its end. A version 2 receipt cut short at a line end would
// still read: its last line end tells, which is still in the reader's bytes just before where
// reading stands.
CarReceipt parseWhole(LineReader& reader, const EachReceiptFile& each = {}) {
    CarReceipt receipt = parseFields(reader, each);
    const bool whole = reader.position >= CRLF.size() &&
                       std::string_view(reader.bytes).substr(reader.position - CRLF.size(),
                                                             CRLF.size()) == CRLF;
    if (!atEnd(reader) || (receipt.version >= 2 && !whole))
        throw NotAReceipt{};
    return receipt;
}

std::string damagedDescription(const fs::path& file) {
    return "The receipt " + utf8Of(file) +
           " is damaged: it is not a receipt this installer writes. The car can still be "
           "removed with its entries taken from its package: uninstall " +
           utf8Of(file.parent_path().filename()) +
           " --package DIR, with DIR the car's package folder, then install it again.";
}

} // namespace

CarEntries readInfoFileEntries(const fs::path& packageFolder, const std::string& carName) {
    LineReader info =
        openReader(packageFolder / pathFromUtf8(carName + "_Info.txt"), Links::Refused);
    CarEntries entries;
    entries.descriptorEntry = readDescriptorEntry(info);
    entries.stringsEntry = readStringsEntry(info);
    closeReader(info);
    return entries;
}

std::string receiptBytes(const CarEntries& entries) {
    std::string text(receiptHeader);
    // The descriptor entry begins with its own line end.
    text += entries.descriptorEntry;
    text += CRLF;
    text += entries.stringsEntry;
    return textFileBytes(text);
}

namespace {

// A version 2 receipt's bytes, its files given one at a time by file(i, text) for i below count,
// formed in text. Where out is given, text goes to it whenever it holds pieceSize bytes or more,
// and at the end, and is left empty; else text holds the receipt whole. Built once in its final
// form, so that a car of many files is not held a second time, and, in pieces, not held at all.
void formReceipt(std::string& text, const CarReceipt& receipt, std::size_t count,
                 const std::function<void(std::size_t, std::string&)>& file,
                 const std::function<void(std::string_view)>& out = {},
                 std::size_t pieceSize = 0) {
    text += receiptHeaderV2;
    text += CRLF;
    text += "car " + escaped(receipt.carName) + std::string(CRLF);
    text += "installed " + receipt.installedAt + std::string(CRLF);
    text += "sequence " + std::to_string(receipt.sequence) + std::string(CRLF);
    text += "installer " + escaped(receipt.installerVersion);
    text += receipt.entries.descriptorEntry;
    text += CRLF;
    text += receipt.entries.stringsEntry;
    text += CRLF;
    text += "files " + std::to_string(count);
    for (std::size_t i = 0; i < count; ++i) {
        text += CRLF;
        file(i, text);
        if (out && text.size() >= pieceSize) {
            out(text);
            text.clear();
        }
    }
    text += CRLF;
    if (out) {
        out(text);
        text.clear();
    }
}

// The same held whole.
std::string receiptBytesOf(const CarReceipt& receipt, std::size_t count, std::size_t pathBytes,
                           const std::function<void(std::size_t, std::string&)>& file) {
    std::string text;
    // Room for it all at once: a string that grows by doubling would hold up to twice the
    // receipt of a car of many files.
    text.reserve(1024 + receipt.carName.size() + receipt.entries.descriptorEntry.size() +
                 receipt.entries.stringsEntry.size() + pathBytes + count * 40);
    formReceipt(text, receipt, count, file);
    return text;
}

void appendFileLine(std::string& text, std::uint64_t size, std::uint64_t hash,
                    std::string_view path) {
    text += std::to_string(size);
    text += ' ';
    text += hexOf(hash);
    text += ' ';
    text += escaped(path);
}

} // namespace

std::string receiptBytes(const CarReceipt& receipt) {
    std::size_t pathBytes = 0;
    for (const ReceiptFile& file : receipt.files)
        pathBytes += file.path.size();
    return receiptBytesOf(receipt, receipt.files.size(), pathBytes,
                          [&](std::size_t i, std::string& text) {
        appendFileLine(text, receipt.files[i].size, receipt.files[i].hash, receipt.files[i].path);
    });
}

namespace {

// The order of paths, by path, as an index: the names are not copied to be sorted.
std::vector<std::uint32_t> orderByPath(const std::vector<std::string>& paths) {
    std::vector<std::uint32_t> byPath(paths.size());
    std::iota(byPath.begin(), byPath.end(), 0u);
    std::sort(byPath.begin(), byPath.end(),
              [&](std::uint32_t a, std::uint32_t b) { return paths[a] < paths[b]; });
    return byPath;
}

} // namespace

std::string receiptBytes(const CarReceipt& receipt, const std::vector<std::string>& paths,
                         const std::vector<Fingerprint>& contents) {
    const std::vector<std::uint32_t> byPath = orderByPath(paths);
    std::size_t pathBytes = 0;
    for (const std::string& path : paths)
        pathBytes += path.size();
    return receiptBytesOf(receipt, paths.size(), pathBytes, [&](std::size_t i, std::string& text) {
        const std::uint32_t f = byPath[i];
        appendFileLine(text, contents[f].size, contents[f].hash, paths[f]);
    });
}

void writeReceipt(TextSink& out, const CarReceipt& receipt, const std::vector<std::string>& paths,
                  const std::vector<Fingerprint>& contents) {
    const std::vector<std::uint32_t> byPath = orderByPath(paths);
    writeReceipt(out, receipt, paths.size(), [&](std::size_t i) {
        const std::uint32_t f = byPath[i];
        return ReceiptFileView{paths[f], contents[f].size, contents[f].hash};
    });
}

void writeReceipt(TextSink& out, const CarReceipt& receipt, std::size_t count,
                  const std::function<ReceiptFileView(std::size_t)>& file) {
    // A piece a little over the sink's buffer, which put then hands on without a copy.
    const std::size_t pieceSize = out.buffer.size();
    std::string text;
    text.reserve(pieceSize + 1024 + receipt.carName.size() +
                 receipt.entries.descriptorEntry.size() + receipt.entries.stringsEntry.size());
    formReceipt(
        text, receipt, count,
        [&](std::size_t i, std::string& line) {
            const ReceiptFileView f = file(i);
            appendFileLine(line, f.size, f.hash, f.path);
        },
        [&](std::string_view piece) { put(out, piece); }, pieceSize);
}

CarReceipt parseCarReceipt(std::string bytes, const fs::path& file) {
    LineReader reader = readerOnText(std::move(bytes), file);
    try {
        return parseWhole(reader);
    } catch (const NotAReceipt&) {
    } catch (const InstallError&) {
    }
    throw InstallError(damagedDescription(file), ErrorKind::Damaged);
}

CarEntries parseReceipt(std::string bytes, const fs::path& file) {
    return parseCarReceipt(std::move(bytes), file).entries;
}

std::string receiptTime(std::chrono::system_clock::time_point time) {
    const std::tm utc = utcTimeOf(std::chrono::system_clock::to_time_t(time));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool isReceiptTime(std::string_view text) {
    constexpr std::string_view shape = "0000-00-00T00:00:00Z";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '0' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

std::uint64_t nextSequence(const std::vector<CarReceipt>& gameReceipts) {
    std::uint64_t highest = 0;
    for (const CarReceipt& receipt : gameReceipts)
        highest = std::max(highest, receipt.sequence);
    return highest + 1;
}

namespace {

// The head's bytes hold the header, car, time and sequence lines of any receipt the installer
// writes: a car name is one component, at most 255 units, and "%" in it takes three bytes.
constexpr std::size_t receiptHeadSize = 4096;

// The sequence number a receipt's head gives the car of folderName; nothing when the head is a
// version 1 receipt's, another car's or no receipt's.
std::optional<std::uint64_t> sequenceInHead(std::string_view head, std::string_view folderName) {
    const std::optional<std::array<std::string_view, 4>> read = takeLines<4>(head);
    if (!read)
        return std::nullopt;
    const std::array<std::string_view, 4>& lines = *read;
    const auto value = [](std::string_view line, std::string_view key) {
        return line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' '
                   ? std::optional(line.substr(key.size() + 1))
                   : std::nullopt;
    };
    const std::optional<std::string_view> car = value(lines[1], "car");
    const std::optional<std::string_view> time = value(lines[2], "installed");
    const std::optional<std::string_view> sequence = value(lines[3], "sequence");
    if (lines[0] != receiptHeaderV2 || !car || !time || !isReceiptTime(*time) || !sequence)
        return std::nullopt;
    if (unescaped(*car) != std::optional<std::string>(folderName))
        return std::nullopt;
    return decimal(*sequence);
}

std::uint64_t sequenceOfFolder(const fs::path& carsFolder, const std::string& name) {
    const std::optional<std::string> head =
        readFileHead(carsFolder / pathFromUtf8(name) / receiptFileName, receiptHeadSize);
    return head ? sequenceInHead(*head, name).value_or(0) : 0;
}

} // namespace

std::uint64_t nextSequenceInGame(const fs::path& carsFolder, std::string_view installing) {
    std::vector<std::string> names;
    for (std::string& name : listSubfolders(carsFolder))
        if (isSingleName(name) && name.front() != '.' && name != installing)
            names.push_back(std::move(name));
    // Opening a small file is mostly waiting on the system; a few threads overlap the waits.
    const std::size_t threads = std::clamp<std::size_t>(names.size() / 256, 1, 8);
    std::vector<std::uint64_t> highest(threads, 0);
    std::atomic<std::size_t> next{0};
    FirstFailure failure;
    std::vector<std::function<void()>> works;
    for (std::size_t t = 0; t < threads; ++t)
        works.push_back([&, t] {
            for (std::size_t i = next++; i < names.size() && !failed(failure); i = next++)
                highest[t] = std::max(highest[t], sequenceOfFolder(carsFolder, names[i]));
        });
    runTogether(failure, works);
    rethrowFirst(failure);
    return *std::max_element(highest.begin(), highest.end()) + 1;
}

ReceiptReading readCarReceipt(const fs::path& carFolder) { return readCarReceipt(carFolder, {}); }

ReceiptReading readCarReceipt(const fs::path& carFolder, const EachReceiptFile& each) {
    const fs::path file = carFolder / receiptFileName;
    ReceiptReading reading;
    const std::optional<FolderEntry::Kind> kind = entryKindOf(file);
    if (!kind)
        return reading;
    if (*kind != FolderEntry::Kind::File) {
        reading.kind = ReceiptReading::Kind::Damaged;
        reading.problem = damagedDescription(file);
        return reading;
    }
    // Read line by line as it is parsed, so that a receipt of any size the installer writes
    // reads back, in no more memory than what it holds. A receipt that cannot be read is no
    // damaged receipt: the car would pass for one without, and be left out of a repair without
    // a word.
    LineReader reader{file, {}, 0, 0,
                      std::make_shared<FileReader>(openFileReader(file, Links::Refused)), false};
    bool damaged = false;
    try {
        reading.receipt = parseWhole(reader, each);
    } catch (const FromEachFile& from) {
        std::rethrow_exception(from.failure);
    } catch (const NotAReceipt&) {
        damaged = true;
    } catch (const InstallError& lines) {
        // The system's failure to read it goes on; the line rules' refusal is damage.
        if (lines.cause())
            throw;
        damaged = true;
    }
    if (damaged) {
        reading.kind = ReceiptReading::Kind::Damaged;
        reading.problem = damagedDescription(file);
        return reading;
    }
    // A folder copied under another name keeps the receipt of the car it was copied from, whose
    // entries are not this folder's to remove.
    const bool mine =
        reading.receipt.version == 1 || reading.receipt.carName == utf8Of(carFolder.filename());
    reading.kind = mine ? ReceiptReading::Kind::Found : ReceiptReading::Kind::OtherCar;
    if (!mine)
        reading.problem = "The receipt " + utf8Of(file) + " is the receipt of " +
                          reading.receipt.carName + ", not of " + utf8Of(carFolder.filename()) +
                          ": the folder was copied, so its receipt is ignored.";
    return reading;
}

std::optional<CarEntries> readReceipt(const fs::path& carFolder) {
    ReceiptReading reading = readCarReceipt(carFolder);
    switch (reading.kind) {
    case ReceiptReading::Kind::Found:
        return std::move(reading.receipt.entries);
    case ReceiptReading::Kind::Damaged:
        throw InstallError(reading.problem, ErrorKind::Damaged);
    case ReceiptReading::Kind::None:
    case ReceiptReading::Kind::OtherCar:
        break;
    }
    return std::nullopt;
}

bool hasReceipt(const fs::path& carFolder) {
    const ReceiptReading::Kind kind = readCarReceipt(carFolder).kind;
    return kind == ReceiptReading::Kind::Found || kind == ReceiptReading::Kind::Damaged;
}

} // namespace kvx
