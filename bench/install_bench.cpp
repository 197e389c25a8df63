// How long the player waits: start-up on a big package, the merges on a big game, and a whole
// install. Run with: cmake -DKVX_BENCH=ON ... && build/bench/kvx_bench

#include "texts/descriptor_merge.h"
#include "platform/file_system.h"
#include "cars/install_sequence.h"
#include "texts/line_reader.h"
#include "start_up.h"
#include "texts/strings_merge.h"
#include "test_support.h"

#include <benchmark/benchmark.h>

using namespace kvx;
using namespace kvx::test;

namespace {

// 340 files of 102,400 bytes make 34,816,000 bytes, the figure the throughput of the install and
// copy benchmarks rests on.
constexpr int packageFileCount = 340;
constexpr std::size_t packageFileSize = 100 * 1024;
constexpr int gameTextLines = 20000;

std::string bigText(const std::string& prefix) {
    std::vector<std::string> lines;
    // The number makes each line distinct, from car0 to car19999 for the prefix "car".
    for (int i = 0; i < gameTextLines; ++i)
        lines.push_back(prefix + std::to_string(i) + " = some value of a typical length here");
    return crlfLines(lines);
}

// A package of many files and a game whose text files have grown with many cars.
struct BigWorld {
    // Must stay the first member: package and game are initialised from root.path, and members are
    // initialised in the order they are declared.
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";
    BigWorld() {
        makePackage(package);
        const std::string bytes(packageFileSize, 'x');
        for (int i = 0; i < packageFileCount; ++i)
            writeBytes(package / ("texture" + std::to_string(i) + ".dds"), bytes);
        resetGame();
    }
    // Removes the whole game, not just the texts, so that a car installed in one round is gone
    // before the next.
    void resetGame() {
        fs::remove_all(game);
        makeGame(game);
        writeBytes(game / "assets/cars/Car_Descriptor.txt", bigText("car"));
        for (const char* file : {"us/Car_Strings_US.txt", "us/Car_Strings_USzombie.txt",
                                 "uk/Car_Strings_UK.txt", "uk/Car_Strings_UKzombie.txt"})
            writeBytes(game / "assets/strings" / file, bigText("string"));
    }
};

struct QuietUi : RecordingUi {
    void showCopyProgress(std::size_t, std::size_t, const std::string&, unsigned) override {}
};

void startUpOnABigPackage(benchmark::State& state) {
    BigWorld world;
    for (auto _ : state)
        benchmark::DoNotOptimize(findCarName(scanPackage(world.package)));
}
BENCHMARK(startUpOnABigPackage)->Unit(benchmark::kMicrosecond);

void mergesOnABigGame(benchmark::State& state) {
    const std::string descriptor = bigText("car");
    const std::string strings = bigText("string");
    const std::string entry = "\r\n" + crlfLines(numbered("a", 9));
    for (auto _ : state) {
        // Each round needs readers that stand at the start of the text; making them is part of the
        // measured time.
        LineReader old = readerOnText(descriptor);
        LineReader us = readerOnText(strings);
        benchmark::DoNotOptimize(mergeDescriptor(old, entry));
        benchmark::DoNotOptimize(mergeStrings(us, entry));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(descriptor.size() + strings.size()));
}
BENCHMARK(mergesOnABigGame)->Unit(benchmark::kMicrosecond);

void wholeInstall(benchmark::State& state) {
    ScopedConfigHome config;
    BigWorld world;
    // runInstall gets a copy of this state in each round, so nothing it changes there reaches the
    // next one.
    const InstallState ready = readyState(world.package, world.game);
    for (auto _ : state) {
        InstallState run = ready;
        QuietUi ui;
        if (runInstall(run, ui) != InstallOutcome::Installed)
            state.SkipWithError("install failed");
        // Deleting the game and writing its five big texts again would otherwise count as install
        // time.
        state.PauseTiming();
        world.resetGame();
        state.ResumeTiming();
    }
    // Counts the texture files alone; the package's other files and the merged texts are left out
    // of the rate.
    state.SetBytesProcessed(state.iterations() * std::int64_t(packageFileCount * packageFileSize));
}
BENCHMARK(wholeInstall)->Unit(benchmark::kMillisecond);

enum class Durability { None, EachFile, FileSystem };

// Copying the whole package and making the copies durable: not at all, by syncing each file and
// both folders, or by one sync of the file system. Each round starts with nothing left to write.
void copiesMadeDurable(benchmark::State& state, Durability durability) {
    BigWorld world;
    const std::vector<std::string> files = scanPackage(world.package);
    const fs::path copies = world.root.path / "copies";
    for (auto _ : state) {
        // The clean-up is untimed, and the sync comes after it, so the cost of removing the last
        // round's copies does not fall into this round's time.
        state.PauseTiming();
        fs::remove_all(copies);
        fs::create_directory(copies);
        syncFileSystem(world.root.path);
        state.ResumeTiming();
        for (const std::string& name : files)
            copyFileReplacing(world.package / name, copies / name);
        if (durability == Durability::EachFile) {
            for (const std::string& name : files)
                syncFile(copies / name);
            // Syncing a file does not make its name in the folder durable, so the folder is synced
            // too, and then root, which holds the name of the copies folder itself.
            syncFolder(copies);
            syncFolder(world.root.path);
        } else if (durability == Durability::FileSystem) {
            syncFileSystem(copies);
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(packageFileCount * packageFileSize));
}
// The second argument only names the case, shown as copiesMadeDurable/none; the third is the value
// passed as durability.
BENCHMARK_CAPTURE(copiesMadeDurable, none, Durability::None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copiesMadeDurable, eachFile, Durability::EachFile)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copiesMadeDurable, fileSystem, Durability::FileSystem)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
