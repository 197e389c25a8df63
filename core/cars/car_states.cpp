#include "cars/car_states.h"

#include "platform/file_system.h"
#include "platform/work_threads.h"
#include "game/game_paths.h"
#include "texts/line_reader.h"

#include <algorithm>
#include <functional>
#include <chrono>
#include <map>
#include <numeric>
#include <tuple>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// Empty when it cannot be told: the car is then listed without a time, and goes first among
// the cars whose install order only their times tell.
std::string modificationTime(const fs::path& file) {
    const std::optional<std::int64_t> time = modifiedTimeIfKnown(file);
    if (!time)
        return {};
    return receiptTime(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(*time))));
}

// Whether the car folder holds the file as a regular file, reached through real folders only: a
// link on the way leads out of the car folder, and what lies there is not the car's.
bool holdsFile(const fs::path& carFolder, std::string_view relative) {
    fs::path path = carFolder;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(relative.find('/', begin), relative.size());
        path /= pathFromUtf8(relative.substr(begin, end - begin));
        const std::optional<FolderEntry::Kind> kind = entryKindOf(path);
        if (end == relative.size())
            return kind == FolderEntry::Kind::File;
        if (kind != FolderEntry::Kind::Folder)
            return false;
        begin = end + 1;
    }
}

} // namespace

std::string_view stateWords(CarState state) {
    switch (state) {
    case CarState::InTheGame:
        return "in the game";
    case CarState::EntriesMissing:
        return "entries missing";
    case CarState::EntriesEdited:
        return "entries edited";
    case CarState::FilesMissing:
        return "files missing";
    case CarState::ReceiptDamaged:
        return "receipt damaged";
    case CarState::NoReceipt:
        break;
    }
    return "no receipt";
}

std::string_view gameTextName(std::size_t text) {
    constexpr std::array<std::string_view, gameTextCount> names{
        "Car_Descriptor.txt", "Car_Strings_US.txt", "Car_Strings_USzombie.txt",
        "Car_Strings_UK.txt", "Car_Strings_UKzombie.txt"};
    return names[text];
}

std::string keptFilesFolderName(const std::string& carName, int number) {
    return carName +
           (number == 1 ? " (your files)" : " (your files " + std::to_string(number) + ")");
}

bool isKeptFilesFolder(std::string_view folderName) {
    if (folderName.ends_with(" (your files)"))
        return true;
    const std::size_t open = folderName.rfind(" (your files ");
    if (open == std::string_view::npos || !folderName.ends_with(")"))
        return false;
    const std::string_view number =
        folderName.substr(open + 13, folderName.size() - open - 14);
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<InstalledCar> readInstalledCars(const fs::path& gameFolder, CarFilesLook files) {
    const fs::path carsFolder = carsFolderPath(gameFolder);
    std::vector<InstalledCar> cars;
    for (std::string& name : listSubfolders(carsFolder)) {
        if (!isSingleName(name) || name.front() == '.' || isKeptFilesFolder(name))
            continue;
        const fs::path folder = carsFolder / pathFromUtf8(name);
        InstalledCar car;
        car.folderName = std::move(name);
        // Looked at as the receipt hands them, one at a time: a car of 200,000 files is never
        // held as its list, only its missing files are.
        std::vector<ReceiptFile> missing;
        const EachReceiptFile lookAt = [&](ReceiptFile&& file) {
            if (!holdsFile(folder, file.path))
                missing.push_back(std::move(file));
        };
        ReceiptReading reading;
        if (files == CarFilesLook::Looked)
            reading = readCarReceipt(folder, lookAt);
        else if (files == CarFilesLook::NotKept)
            reading = readCarReceipt(folder, noReceiptFiles);
        else
            reading = readCarReceipt(folder);
        car.receiptKind = reading.kind;
        car.receiptProblem = std::move(reading.problem);
        if (car.hasReceipt()) {
            car.receipt = std::move(reading.receipt);
            car.installedAt = car.receipt.version >= 2 ? car.receipt.installedAt
                                                       : modificationTime(folder / receiptFileName);
            if (files == CarFilesLook::Looked) {
                for (const ReceiptFile& file : missing)
                    car.missingFiles.push_back(file.path);
                car.receipt.files = std::move(missing);
            }
        }
        cars.push_back(std::move(car));
    }
    std::sort(cars.begin(), cars.end(), [](const InstalledCar& a, const InstalledCar& b) {
        return a.folderName < b.folderName;
    });
    return cars;
}

namespace {

// The patterns of every car with a receipt in text t: its entry as its install wrote it, with the
// line end in front that every pattern begins with.
std::vector<SearchPattern> entryPatterns(const std::vector<InstalledCar>& cars, std::size_t t) {
    std::vector<SearchPattern> patterns(cars.size());
    for (std::size_t c = 0; c < cars.size(); ++c) {
        if (!cars[c].hasReceipt())
            continue;
        const CarEntries& entries = cars[c].receipt.entries;
        // The descriptor entry begins with the line end of the line above it.
        patterns[c] = t == 0 ? SearchPattern{entries.descriptorEntry, true}
                             : SearchPattern{std::string(CRLF) + entries.stringsEntry +
                                                 std::string(CRLF) + std::string(CRLF),
                                             false};
    }
    return patterns;
}

struct LineSpan {
    std::uint64_t first = 0, end = 0; // lines [first, end)
    bool meets(const LineSpan& other) const { return first < other.end && other.first < end; }
};

bool meetsAny(const std::vector<LineSpan>& spans, const LineSpan& span) {
    return std::any_of(spans.begin(), spans.end(),
                       [&](const LineSpan& s) { return s.meets(span); });
}

// A resemblance with the lines that stand in entries taken by their cars left out: the lines it
// still has, and their span.
struct Likeness {
    LineSpan span;
    std::size_t alike = 0;
};

Likeness likeness(const Resemblance& resemblance, const std::vector<LineSpan>& taken) {
    Likeness result{{resemblance.firstLine, resemblance.firstLine}, 0};
    for (std::size_t i = 0; i < 64; ++i) {
        if ((resemblance.alike >> i & 1) == 0)
            continue;
        const std::uint64_t line = resemblance.firstLine + i;
        if (meetsAny(taken, {line, line + 1}))
            continue;
        ++result.alike;
        result.span.end = line + 1;
    }
    return result;
}

// Which match of the text is each car's entry. The cars go newest first, as the installs left
// their entries from the top: each takes the first match at or after the entry of the car before
// it that no other car took, so that of two cars with the same lines each takes the copy at its
// own place. A match that is the beginning of another car's longer match at the same place (one
// car's ninth descriptor line the start of the other's) is taken only when nothing else is left.
// A car without its entry is "edited" when lines that no car took stand as more than half of its
// own do, and stand so for no other car as well.
void placeEntries(const std::vector<InstalledCar>& cars, const std::vector<SearchPattern>& patterns,
                  const TextScan& text, const std::vector<std::size_t>& order, std::size_t t,
                  TextsScan& scan) {
    std::map<std::uint64_t, std::size_t> longestAt; // the longest match's bytes at each line
    for (std::size_t c = 0; c < cars.size(); ++c)
        for (const PatternMatch& match : text.matches[c]) {
            std::size_t& longest = longestAt[match.firstLine];
            longest = std::max(longest, patterns[c].bytes.size());
        }
    std::vector<LineSpan> taken;
    std::vector<bool> placed(cars.size(), false);
    for (std::size_t c = 0; c < cars.size(); ++c) {
        scan.presence[c][t] = EntryPresence::Missing;
        scan.entryEnds[c][t] = 0;
    }
    for (const bool evenShorter : {false, true}) {
        std::uint64_t next = 0; // the first line after the last entry taken in order
        for (auto i = order.rbegin(); i != order.rend(); ++i) {
            const std::size_t c = *i;
            if (placed[c])
                continue;
            const std::size_t lines = linesTaken(patterns[c]);
            for (const bool inOrder : {true, false}) {
                for (const PatternMatch& match : text.matches[c]) {
                    const LineSpan span{match.firstLine, match.firstLine + lines};
                    if ((inOrder && span.first < next) || meetsAny(taken, span) ||
                        (!evenShorter && longestAt[match.firstLine] > patterns[c].bytes.size()))
                        continue;
                    taken.push_back(span);
                    placed[c] = true;
                    scan.presence[c][t] = EntryPresence::Present;
                    scan.entryEnds[c][t] = match.end;
                    if (inOrder)
                        next = span.end;
                    break;
                }
                if (placed[c])
                    break;
            }
        }
    }

    for (std::size_t c = 0; c < cars.size(); ++c) {
        if (placed[c] || !cars[c].hasReceipt())
            continue;
        const std::size_t telltales = telltaleLines(patterns[c]);
        for (const Resemblance& resemblance : text.resemblances[c]) {
            const Likeness mine = likeness(resemblance, taken);
            if (mine.alike * 2 <= telltales)
                continue;
            // Lines that stand as well, or better, for another car's entry are not this car's.
            bool another = false;
            for (std::size_t d = 0; d < cars.size() && !another; ++d) {
                if (d == c || placed[d] || !cars[d].hasReceipt())
                    continue;
                const std::size_t theirs = telltaleLines(patterns[d]);
                for (const Resemblance& other : text.resemblances[d]) {
                    const Likeness likeThem = likeness(other, taken);
                    if (likeThem.alike * 2 > theirs && likeThem.span.meets(mine.span) &&
                        likeThem.alike * telltales >= mine.alike * theirs) {
                        another = true;
                        break;
                    }
                }
            }
            if (!another) {
                scan.presence[c][t] = EntryPresence::Edited;
                break;
            }
        }
    }
}

// The cars with a receipt, oldest first by their receipts alone: version 2 receipts by their
// sequence numbers, in the places the install times give them among the rest.
std::vector<std::size_t> receiptOrder(const std::vector<InstalledCar>& cars);

} // namespace

TextsScan scanGameTexts(std::array<TextSource*, gameTextCount> texts,
                        const std::vector<InstalledCar>& cars) {
    std::array<std::vector<SearchPattern>, gameTextCount> patterns;
    TextsScan scan;
    scan.presence.resize(cars.size());
    scan.entryEnds.resize(cars.size());
    // Each text on a thread of its own: a repair's five texts are read at once, as a copy of
    // them would be, where one after another they took five times the longest.
    FirstFailure failure;
    std::vector<std::function<void()>> scans;
    for (std::size_t t = 0; t < gameTextCount; ++t)
        scans.push_back([&, t] {
            patterns[t] = entryPatterns(cars, t);
            scan.texts[t] = scanText(*texts[t], patterns[t]);
        });
    runTogether(failure, scans);
    rethrowFirst(failure);
    // The entries are placed by the receipts' order first; that places the descriptor's entries,
    // whose places then settle the order by which every text's entries are placed.
    const std::vector<std::size_t> byReceipts = receiptOrder(cars);
    for (std::size_t t = 0; t < gameTextCount; ++t)
        placeEntries(cars, patterns[t], scan.texts[t], byReceipts, t, scan);
    const std::vector<std::size_t> order = installOrder(cars, scan);
    for (std::size_t t = 0; t < gameTextCount; ++t)
        placeEntries(cars, patterns[t], scan.texts[t], order, t, scan);
    return scan;
}

TextSource gameTextSource(const fs::path& file, std::shared_ptr<FileReader>& reader) {
    if (!entryExists(file))
        return textSource([](char*, std::size_t) { return std::size_t(0); }, file);
    reader = std::make_shared<FileReader>(openFileReader(file));
    FileReader* const open = reader.get();
    return textSource([open](char* into, std::size_t size) { return readSome(*open, into, size); },
                      file);
}

std::array<fs::path, gameTextCount> gameTextPaths(const fs::path& gameFolder) {
    std::array<fs::path, gameTextCount> files;
    files[0] = descriptorPath(gameFolder);
    const std::array<fs::path, 4> strings = stringsFilePaths(gameFolder);
    std::copy(strings.begin(), strings.end(), files.begin() + 1);
    return files;
}

TextsScan scanGame(const fs::path& gameFolder, const std::vector<InstalledCar>& cars) {
    const std::array<fs::path, gameTextCount> files = gameTextPaths(gameFolder);
    std::array<std::shared_ptr<FileReader>, gameTextCount> readers;
    std::array<TextSource, gameTextCount> sources;
    std::array<TextSource*, gameTextCount> pointers{};
    std::array<std::optional<std::int64_t>, gameTextCount> times;
    std::array<std::uint64_t, gameTextCount> bytesRead{};
    for (std::size_t t = 0; t < gameTextCount; ++t) {
        // The time before the read: a write after it moves the time, and is seen.
        times[t] = modifiedTimeIfKnown(files[t]);
        sources[t] = gameTextSource(files[t], readers[t]);
        if (readers[t])
            sources[t].fill = [fill = std::move(sources[t].fill), &read = bytesRead[t]](
                                  char* into, std::size_t size) {
                const std::size_t n = fill(into, size);
                read += n;
                return n;
            };
        pointers[t] = &sources[t];
    }
    TextsScan scan = scanGameTexts(pointers, cars);
    // The written form only ever adds bytes to a file (a lone CR's LF, the last line's end), so a
    // file of its written form's size is that form byte for byte.
    for (std::size_t t = 0; t < gameTextCount; ++t)
        if (readers[t] && bytesRead[t] == scan.texts[t].content.size)
            scan.asRead[t] = ContentAsRead{scan.texts[t].content, times[t]};
    return scan;
}

std::optional<std::size_t> entrySharedWith(const std::vector<InstalledCar>& cars,
                                           const TextsScan& scan, std::size_t car, std::size_t t) {
    if (scan.presence[car][t] != EntryPresence::Present)
        return std::nullopt;
    const auto bytesOf = [t](const CarEntries& entries) {
        return t == 0 ? entries.descriptorEntry
                      : entries.stringsEntry + std::string(CRLF) + std::string(CRLF);
    };
    const std::string mine = bytesOf(cars[car].receipt.entries);
    for (std::size_t d = 0; d < cars.size(); ++d)
        if (d != car && cars[d].hasReceipt() && scan.presence[d][t] == EntryPresence::Missing &&
            bytesOf(cars[d].receipt.entries) == mine)
            return d;
    return std::nullopt;
}

std::vector<CarStatus> carStates(const std::vector<InstalledCar>& cars, const TextsScan& scan) {
    std::vector<CarStatus> states;
    for (std::size_t c = 0; c < cars.size(); ++c) {
        CarStatus status;
        status.name = cars[c].folderName;
        status.installedAt = cars[c].installedAt;
        if (cars[c].receiptKind == ReceiptReading::Kind::Damaged) {
            status.state = CarState::ReceiptDamaged;
            status.receiptProblem = cars[c].receiptProblem;
        }
        if (cars[c].hasReceipt()) {
            for (std::size_t t = 0; t < gameTextCount; ++t) {
                if (scan.presence[c][t] == EntryPresence::Missing)
                    status.textsMissing.emplace_back(gameTextName(t));
                else if (scan.presence[c][t] == EntryPresence::Edited)
                    status.textsEdited.emplace_back(gameTextName(t));
            }
            status.missingFiles = cars[c].missingFiles;
            status.state = !status.textsEdited.empty()    ? CarState::EntriesEdited
                           : !status.textsMissing.empty() ? CarState::EntriesMissing
                           : !status.missingFiles.empty() ? CarState::FilesMissing
                                                          : CarState::InTheGame;
        }
        states.push_back(std::move(status));
    }
    return states;
}

namespace {

// The places held by the cars that pass, handed out again among them in a better order.
template <typename Passes, typename Before>
void reorder(std::vector<std::size_t>& order, Passes passes, Before before) {
    std::vector<std::size_t> places;
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (passes(order[i])) {
            places.push_back(i);
            chosen.push_back(order[i]);
        }
    std::stable_sort(chosen.begin(), chosen.end(), before);
    for (std::size_t i = 0; i < places.size(); ++i)
        order[places[i]] = chosen[i];
}

std::vector<std::size_t> receiptOrder(const std::vector<InstalledCar>& cars) {
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < cars.size(); ++c)
        if (cars[c].hasReceipt())
            order.push_back(c);
    auto byTime = [&](std::size_t a, std::size_t b) {
        return std::tie(cars[a].installedAt, cars[a].receipt.sequence, cars[a].folderName) <
               std::tie(cars[b].installedAt, cars[b].receipt.sequence, cars[b].folderName);
    };
    std::sort(order.begin(), order.end(), byTime);
    reorder(
        order, [&](std::size_t c) { return cars[c].receipt.version >= 2; },
        [&](std::size_t a, std::size_t b) {
            return cars[a].receipt.sequence < cars[b].receipt.sequence;
        });
    return order;
}

} // namespace

std::vector<std::size_t> installOrder(const std::vector<InstalledCar>& cars,
                                      const TextsScan& scan) {
    std::vector<std::size_t> order = receiptOrder(cars);
    reorder(
        order, [&](std::size_t c) { return scan.presence[c][0] == EntryPresence::Present; },
        [&](std::size_t a, std::size_t b) { return scan.entryEnds[a][0] > scan.entryEnds[b][0]; });
    return order;
}

} // namespace kvx
