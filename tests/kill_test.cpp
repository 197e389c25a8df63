// The real core, killed for real: a program installs a package of a few hundred MB and is
// killed at a random moment; the next start must leave the game as it was, or wholly installed.

#include "change/crash_journal.h"
#include "change/game_change.h"
#include "game/game_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kvx;
using namespace kvx::test;

namespace {

#ifndef _WIN32
constexpr int bigFiles = 20;
constexpr std::size_t bigFileSize = std::size_t(10) << 20;
constexpr int killedRuns = 4;

// Each entry's size and hash, so that a game holding 200 MB compares cheaply.
std::map<std::string, std::string> digest(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& [name, bytes] : timeless(snapshot(folder))) {
        const Fingerprint print = fingerprintOf(bytes);
        entries[name] = std::to_string(print.size) + ":" + std::to_string(print.hash);
    }
    return entries;
}

// Starts the driver with its output in a file.
pid_t startDriver(const char* command, const fs::path& package, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const std::string driver = KVX_CRASH_DRIVER;
    const std::string folder = package.string();
    char* argv[] = {const_cast<char*>(driver.c_str()), const_cast<char*>(command),
                    const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, driver.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

#endif

// A package and a game in a temporary folder, the setting of their own, and a file for what the
// driver prints.
struct Kill : testing::Test {
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";
    fs::path output = root.path / "output.txt";
};

} // namespace

TEST_F(Kill, AnInstallKilledAtRandomMomentsIsPutBackOrFinishedByTheNextStart) {
#ifdef _WIN32
    GTEST_SKIP() << "the driver is started and killed with POSIX calls";
#else
    makePackage(package);
    std::string bytes(bigFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    for (int i = 0; i < bigFiles; ++i) {
        bytes[0] = char(i);
        writeBytes(package / ("texture" + std::to_string(i) + ".dds"), bytes);
    }
    makeGame(game);
    // With a final separator, as locating writes it.
    writeBytes(config.settingFile(), game.string() + "/\r\n");
    const auto before = timeless(snapshot(game));
    const auto beforeDigest = digest(game);

    // One whole install gives the end state and how long an install takes here.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(waitFor(startDriver("install", package, output)), 0) << readBytes(output);
    const auto whole = std::chrono::steady_clock::now() - start;
    const auto installedDigest = digest(game);
    restoreSnapshot(game, before);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(
        1, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    for (int run = 0; run < killedRuns; ++run) {
        const auto wait = std::chrono::microseconds(moment(random));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run) +
                     ": killed after " + std::to_string(wait.count()) + " us");
        const pid_t installer = startDriver("install", package, output);
        ASSERT_GT(installer, 0);
        std::this_thread::sleep_for(wait);
        kill(installer, SIGKILL);
        waitFor(installer);

        ASSERT_EQ(waitFor(startDriver("start", package, output)), 0) << readBytes(output);
        const auto after = digest(game);
        ASSERT_TRUE(after == beforeDigest || after == installedDigest) << readBytes(output);
        if (after == installedDigest)
            restoreSnapshot(game, before);
    }
    // Whatever happened before, the car installs.
    ASSERT_EQ(waitFor(startDriver("install", package, output)), 0) << readBytes(output);
    EXPECT_TRUE(digest(game) == installedDigest);
#endif
}

#ifndef _WIN32
namespace {

// A second car's package, Wasp, for a second installer of the same game.
fs::path makeWaspPackage(const fs::path& root) {
    const fs::path wasp = root / "wasp";
    writeBytes(wasp / "Wasp.h", "");
    writeBytes(wasp / "Wasp_Info.txt", crlfLines(numbered("w", 19)));
    return wasp;
}

bool holdsLine(const fs::path& file, const std::string& line) {
    return readBytes(file).find("\r\n" + line + "\r\n") != std::string::npos;
}

} // namespace
#endif

// Two players' double-clicks: two installers of two cars start at once on one game. Each either
// installs its car whole or says that another installer is changing the game; neither undoes the
// other's live change.
TEST_F(Kill, TwoInstallersStartedTogetherOnOneGameEachInstallWholeOrSayTheOtherIsAtWork) {
#ifdef _WIN32
    GTEST_SKIP() << "the driver is started with POSIX calls";
#else
    const fs::path& beetle = package;
    makePackage(beetle);
    const fs::path wasp = makeWaspPackage(root.path);
    makeGame(game);
    writeBytes(config.settingFile(), game.string() + "\r\n");
    const auto before = timeless(snapshot(game));
    struct Car {
        const char* name;
        fs::path package;
        const char* descriptorLine; // its entry's first line in the descriptor
        fs::path output;
    };
    const Car cars[] = {{"Beetle", beetle, "a1", root.path / "beetle.txt"},
                        {"Wasp", wasp, "w1", root.path / "wasp.txt"}};
    const std::string busy = "error: Another installer is changing this game (" + game.string() +
                             "). Wait for it to finish, then try again.";
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        restoreSnapshot(game, before);
        const pid_t first = startDriver("install", cars[0].package, cars[0].output);
        const pid_t second = startDriver("install", cars[1].package, cars[1].output);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        const int statuses[] = {waitFor(first), waitFor(second)};
        for (int i = 0; i < 2; ++i) {
            const Car& car = cars[i];
            const std::string said = readBytes(car.output);
            SCOPED_TRACE(std::string(car.name) + " said: " + said);
            const fs::path folder = game / "assets" / "cars" / car.name;
            const bool installed = statuses[i] == 0;
            ASSERT_TRUE(installed || (statuses[i] == 1 && said.find(busy) != std::string::npos));
            EXPECT_EQ(fs::exists(folder / ".kvx-receipt"), installed);
            EXPECT_EQ(fs::exists(folder), installed);
            EXPECT_EQ(holdsLine(descriptorPath(game), car.descriptorLine), installed);
            EXPECT_EQ(said.find("did not finish"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(journalPath(game)));
    }
#endif
}

// While one installer holds the game, another neither recovers its live journal at its start nor
// changes the game: it waits, then says so.
TEST_F(Kill, AnInstallerWaitsForTheOneHoldingTheGameAndLeavesItsJournalAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "the driver is started with POSIX calls";
#else
    makePackage(package);
    makeGame(game);
    writeBytes(config.settingFile(), game.string() + "\r\n");
    // A live change of this process: a car folder begun, named in its journal.
    const GameLock lock = GameLock::take(game);
    const fs::path car = game / "assets" / "cars" / "Wasp";
    startJournal(game, {beginRecord("installation of Wasp"), newFolderTreeRecord(car)});
    fs::create_directory(car);
    writeBytes(car / "Wasp.h", "");
    const auto held = timeless(snapshot(game));

    ASSERT_EQ(waitFor(startDriver("start", package, output)), 0) << readBytes(output);
    EXPECT_EQ(readBytes(output), "");
    EXPECT_EQ(timeless(snapshot(game)), held);
    ASSERT_EQ(waitFor(startDriver("install", package, output)), 1) << readBytes(output);
    EXPECT_EQ(readBytes(output), "error: Another installer is changing this game (" +
                                     game.string() + "). Wait for it to finish, then try again.\n");
    EXPECT_EQ(timeless(snapshot(game)), held);
#endif
}
