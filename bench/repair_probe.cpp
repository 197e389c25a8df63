// A repair of many cars after a game update reset its texts: the scan of the five texts, the
// plan, and the five repaired texts streamed into files beside them, timed beside a copy of the
// same bytes by cp. Neither syncs.
//   kvx_repair_probe DIR [CARS] [TEXT_BYTES]   (defaults: 50 cars, 1 MB texts)

#include "cars/car_states.h"
#include "platform/file_system.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "texts/line_reader.h"
#include "probe_support.h"
#include "cars/repair.h"
#include "cars/repair_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace kvx;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds whole lines until the size is reached, so the text can end up to one line past bytes:
// asking for 1 byte gives the full first line, and 0 gives an empty text.
std::string gameText(const std::string& prefix, std::size_t bytes) {
    std::string text;
    for (int line = 1; text.size() < bytes; ++line)
        text += prefix + " line " + std::to_string(line) + " of the game's own text\r\n";
    return text;
}

// Binary mode keeps each \r\n as given. The stream is a temporary, so the file is closed before
// the function returns.
void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: kvx_repair_probe DIR [CARS] [TEXT_BYTES]\n");
        return 2;
    }
    const fs::path game = fs::path(argv[1]) / "game";
    // atoi gives 0 for a word that is no number, and the run then has no cars to put back.
    const int carCount = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::size_t textBytes = argc > 3 ? std::size_t(std::atoll(argv[3])) : 1000000;
    // Deletes whatever DIR/game held, so that a run does not start from texts an earlier one
    // repaired.
    fs::remove_all(game);
    write(game / "KVX4400.exe", "MZ");
    // Index 0 is the descriptor and the strings files follow from 1; the choice of plan further
    // down relies on this order.
    std::array<fs::path, gameTextCount> files{descriptorPath(game)};
    const auto strings = stringsFilePaths(game);
    std::copy(strings.begin(), strings.end(), files.begin() + 1);
    for (std::size_t t = 0; t < gameTextCount; ++t)
        write(files[t], gameText(std::string(gameTextName(t)), textBytes));
    // Writes receipts only, while the texts above hold no car's lines: the state after an update
    // reset them. In the descriptor entry a line break stands before each line ("\r\nCar1 d1" to
    // "\r\nCar1 d9"); in the strings entry it stands only between lines, so that one starts with
    // "Car1 s1".
    for (int c = 1; c <= carCount; ++c) {
        CarReceipt receipt;
        receipt.carName = "Car" + std::to_string(c);
        receipt.installedAt = "2026-03-01T12:00:00Z";
        receipt.sequence = std::uint64_t(c);
        receipt.installerVersion = "bench";
        for (int i = 1; i <= 9; ++i)
            receipt.entries.descriptorEntry += "\r\n" + receipt.carName + " d" + std::to_string(i);
        for (int i = 1; i <= 10; ++i)
            receipt.entries.stringsEntry +=
                (i > 1 ? "\r\n" : "") + receipt.carName + " s" + std::to_string(i);
        write(carsFolderPath(game) / receipt.carName / ".kvx-receipt", receiptBytes(receipt));
    }

    try {
        // Starts once the data is made; the time covers reading the receipts, the scan, the plan,
        // the five streamed texts and the renames.
        const Clock::time_point start = Clock::now();
        const std::vector<InstalledCar> cars = readInstalledCars(game);
        const RepairPlan plan = planRepair(cars, scanGame(game, cars));
        std::uintmax_t written = 0;
        auto writeRepaired = [&](const TextRepair& repair, const fs::path& from,
                                 const fs::path& to) {
            // Declared before the source that is made with it, so it is destroyed after that
            // source.
            std::shared_ptr<FileReader> reader;
            TextSource old = gameTextSource(from, reader);
            std::ofstream out(to, std::ios::binary);
            TextSink sink = textSink([&](std::string_view bytes) {
                out.write(bytes.data(), std::streamsize(bytes.size()));
                written += bytes.size();
            });
            writeRepairedText(repair, old, sink);
            // Passes on what the sink still holds while out is open; without it the end of the
            // text could be missing from the file and from written.
            flushSink(sink);
        };
        std::array<fs::path, gameTextCount> repaired;
        for (std::size_t t = 0; t < gameTextCount; ++t) {
            repaired[t] = files[t];
            // += lengthens the file name itself, as in "a.txt.repaired", where / would name an
            // entry inside it.
            repaired[t] += ".repaired";
            writeRepaired(t == 0 ? plan.descriptor : plan.strings, t == 0 ? files[0] : files[1],
                          repaired[t]);
        }
        // The renames wait for a loop of their own because files[1] is the source for each strings
        // text: renamed at once, it would already hold the cars when the next one is written from
        // it.
        for (std::size_t t = 0; t < gameTextCount; ++t)
            fs::rename(repaired[t], files[t]);
        const double repair = secondsSince(start);

        const Clock::time_point copyStart = Clock::now();
        std::string command = "cp";
        for (const fs::path& file : files)
            command += " '" + file.string() + "'";
        command += " '" + (fs::path(argv[1]) / "copies").string() + "'";
        // cp with several sources needs its target to be an existing folder. The folder is made
        // inside the timed part.
        fs::create_directories(fs::path(argv[1]) / "copies");
        if (std::system(command.c_str()) != 0)
            return 1;
        const double copy = secondsSince(copyStart);
        // A ratio above 1 means the repair was slower: 0.06 s against 0.04 s prints 1.50.
        std::printf("repair of %zu cars into five texts of %zu bytes: %.4f s (%ju bytes written); "
                    "cp of the five repaired texts: %.4f s; ratio %.2f\n",
                    plan.carsPutBack.size(), textBytes, repair, written, copy, repair / copy);

        // The same repair as the program makes it: one durable game change (synced, journaled,
        // old contents kept until the commit), beside cp then mv of the same five texts.
        for (std::size_t t = 0; t < gameTextCount; ++t)
            write(files[t], gameText(std::string(gameTextName(t)), textBytes));
        // The texts are back to their state without cars and the receipts were not touched, so
        // repairGame starts from the same game as the first repair.
        const Clock::time_point changeStart = Clock::now();
        bench::QuietUi quiet;
        const RepairResult result = repairGame(game, quiet);
        const double change = secondsSince(changeStart);
        const Clock::time_point peerStart = Clock::now();
        // One shell command for all the texts, joined by && so that the first failure stops it and
        // gives a non-zero status. The sources are the repaired texts that cp saved above, found
        // by file name alone, so those names must differ.
        std::string peer;
        for (std::size_t t = 0; t < gameTextCount; ++t) {
            const std::string from = (fs::path(argv[1]) / "copies" / files[t].filename()).string();
            const std::string to = files[t].string();
            peer += (t ? " && " : "") + std::string("cp '") + from + "' '" + to + ".new' && mv '" +
                    to + ".new' '" + to + "'";
        }
        if (std::system(peer.c_str()) != 0)
            return 1;
        const double peerTime = secondsSince(peerStart);
        std::printf("repair of %zu cars as one game change: %.4f s; cp then mv of the five texts: "
                    "%.4f s; ratio %.2f\n",
                    result.carsPutBack.size(), change, peerTime, change / peerTime);
    } catch (const InstallError& error) {
        std::fprintf(stderr, "%s\n", error.description().c_str());
        return 1;
    }
    return 0;
}
