#include "cars/car_states.h"

#include "platform/file_system.h"
#include "game/game_paths.h"
#include "texts/line_reader.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <tuple>

namespace fs = std::filesystem;

namespace kvx {

namespace {

enum Pattern : std::size_t { Exact, Trace, patternsPerCar };

std::vector<std::string_view> linesOf(std::string_view joined) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = joined.find(CRLF, begin);
        lines.push_back(joined.substr(begin, end - begin));
        if (end == std::string_view::npos)
            return lines;
        begin = end + 2;
    }
}

// A whole line of the entry that is not its last (which shares its line with the text that
// follows): an edit elsewhere in the entry leaves it standing. Empty when all such lines are.
std::string traceOf(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (!lines[i].empty())
            return std::string(CRLF) + std::string(lines[i]) + std::string(CRLF);
    return {};
}

std::string modificationTime(const fs::path& file) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(file, error);
    if (error)
        return {};
    return receiptTime(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(time)));
}

// Whether the car folder holds the file as a regular file, reached through real folders only: a
// link on the way leads out of the car folder, and what lies there is not the car's.
bool holdsFile(const fs::path& carFolder, std::string_view relative) {
    fs::path path = carFolder;
    std::size_t begin = 0;
    std::error_code error;
    while (true) {
        const std::size_t end = std::min(relative.find('/', begin), relative.size());
        path /= pathFromUtf8(relative.substr(begin, end - begin));
        const fs::file_status status = fs::symlink_status(path, error);
        if (end == relative.size())
            return !error && fs::is_regular_file(status);
        if (error || !fs::is_directory(status))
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

std::vector<InstalledCar> readInstalledCars(const fs::path& gameFolder) {
    const fs::path carsFolder = carsFolderPath(gameFolder);
    std::vector<InstalledCar> cars;
    for (std::string& name : listSubfolders(carsFolder)) {
        if (!isSingleName(name) || name.front() == '.')
            continue;
        const fs::path folder = carsFolder / pathFromUtf8(name);
        InstalledCar car;
        car.folderName = std::move(name);
        ReceiptReading reading = readCarReceipt(folder);
        car.receiptKind = reading.kind;
        car.receiptProblem = std::move(reading.problem);
        if (car.hasReceipt()) {
            car.receipt = std::move(reading.receipt);
            car.installedAt = car.receipt.version >= 2 ? car.receipt.installedAt
                                                       : modificationTime(folder / receiptFileName);
            for (const ReceiptFile& file : car.receipt.files)
                if (!holdsFile(folder, file.path))
                    car.missingFiles.push_back(file.path);
        }
        cars.push_back(std::move(car));
    }
    std::sort(cars.begin(), cars.end(), [](const InstalledCar& a, const InstalledCar& b) {
        return a.folderName < b.folderName;
    });
    return cars;
}

TextsScan scanGameTexts(std::array<TextSource*, gameTextCount> texts,
                        const std::vector<InstalledCar>& cars) {
    std::vector<SearchPattern> descriptorPatterns(cars.size() * patternsPerCar);
    std::vector<SearchPattern> stringsPatterns(cars.size() * patternsPerCar);
    for (std::size_t c = 0; c < cars.size(); ++c) {
        if (!cars[c].hasReceipt())
            continue;
        const CarEntries& entries = cars[c].receipt.entries;
        // The entry begins with the line end of the line above it.
        std::vector<std::string_view> lines = linesOf(entries.descriptorEntry);
        lines.erase(lines.begin());
        descriptorPatterns[c * patternsPerCar + Exact] = {entries.descriptorEntry, true};
        descriptorPatterns[c * patternsPerCar + Trace] = {traceOf(lines), true};
        const std::string block =
            std::string(CRLF) + entries.stringsEntry + std::string(CRLF) + std::string(CRLF);
        stringsPatterns[c * patternsPerCar + Exact] = {block, false};
        // The strings entry's last line is followed by its own empty line: every line counts.
        std::vector<std::string_view> stringsLines = linesOf(entries.stringsEntry);
        stringsLines.emplace_back();
        stringsPatterns[c * patternsPerCar + Trace] = {traceOf(stringsLines), false};
    }

    TextsScan scan;
    scan.presence.resize(cars.size());
    scan.entryEnds.resize(cars.size());
    for (std::size_t t = 0; t < gameTextCount; ++t) {
        scan.texts[t] = scanText(*texts[t], t == 0 ? descriptorPatterns : stringsPatterns);
        const TextScan& text = scan.texts[t];
        for (std::size_t c = 0; c < cars.size(); ++c) {
            const std::optional<std::uint64_t>& exact = text.matchEnds[c * patternsPerCar + Exact];
            const std::optional<std::uint64_t>& trace = text.matchEnds[c * patternsPerCar + Trace];
            scan.presence[c][t] = exact   ? EntryPresence::Present
                                  : trace ? EntryPresence::Edited
                                          : EntryPresence::Missing;
            scan.entryEnds[c][t] = exact.value_or(0);
        }
    }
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

TextsScan scanGame(const fs::path& gameFolder, const std::vector<InstalledCar>& cars) {
    std::array<fs::path, gameTextCount> files;
    files[0] = descriptorPath(gameFolder);
    const std::array<fs::path, 4> strings = stringsFilePaths(gameFolder);
    std::copy(strings.begin(), strings.end(), files.begin() + 1);
    std::array<std::shared_ptr<FileReader>, gameTextCount> readers;
    std::array<TextSource, gameTextCount> sources;
    std::array<TextSource*, gameTextCount> pointers{};
    for (std::size_t t = 0; t < gameTextCount; ++t) {
        sources[t] = gameTextSource(files[t], readers[t]);
        pointers[t] = &sources[t];
    }
    return scanGameTexts(pointers, cars);
}

std::vector<CarStatus> carStates(const std::vector<InstalledCar>& cars, const TextsScan& scan) {
    std::vector<CarStatus> states;
    for (std::size_t c = 0; c < cars.size(); ++c) {
        CarStatus status;
        status.name = cars[c].folderName;
        status.installedAt = cars[c].installedAt;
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

std::vector<std::size_t> installOrder(const std::vector<InstalledCar>& cars,
                                      const TextsScan& scan) {
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < cars.size(); ++c)
        if (cars[c].hasReceipt())
            order.push_back(c);
    auto byTime = [&](std::size_t a, std::size_t b) {
        return std::tie(cars[a].installedAt, cars[a].receipt.sequence, cars[a].folderName) <
               std::tie(cars[b].installedAt, cars[b].receipt.sequence, cars[b].folderName);
    };
    std::sort(order.begin(), order.end(), byTime);

    // The places held by the cars that pass, handed out again among them in a better order.
    auto reorder = [&](auto passes, auto before) {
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
    };
    reorder([&](std::size_t c) { return cars[c].receipt.version >= 2; },
            [&](std::size_t a, std::size_t b) {
                return cars[a].receipt.sequence < cars[b].receipt.sequence;
            });
    reorder(
        [&](std::size_t c) { return scan.presence[c][0] == EntryPresence::Present; },
        [&](std::size_t a, std::size_t b) { return scan.entryEnds[a][0] > scan.entryEnds[b][0]; });
    return order;
}

} // namespace kvx
