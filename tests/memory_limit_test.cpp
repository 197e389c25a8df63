// Files of any size are read in bounded memory: each reading below runs in a child process whose
// address space may grow by no more than 64 MiB, on files of 256 MiB. A whole-file read fails
// there with std::bad_alloc. Install and uninstall hold no more than 24 MiB beyond what the
// program holds when it starts, whether the package has 50,000 files or the game's texts are
// 100 MiB each.

#include "cars/car_receipt.h"
#include "change/crash_journal.h"
#include "platform/fault_seam.h"
#include "platform/file_system.h"
#include "change/game_change.h"
#include "game/game_folder_setting.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "texts/line_reader.h"
#include "game/package_check.h"
#include "change/recovery.h"
#include "test_support.h"
#include "zip_fixtures.h"
#include "cars/uninstall.h"
#include "game/zip_package.h"
#include "start_up.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <new>

using namespace kvx;
using namespace kvx::test;

#if !defined(__SANITIZE_ADDRESS__)
namespace {

constexpr std::uintmax_t bigFile = std::uintmax_t(256) << 20;
constexpr rlim_t allowedGrowth = rlim_t(64) << 20;

// The address space the process holds now, from the system's own count.
rlim_t addressSpaceNow() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:"))
            return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Runs what in a child under the limit: 0 when it returned true, 2 when false, 3 on bad_alloc,
// 4 on any other exception.
int underTheLimit(const std::function<bool()>& what, rlim_t growth = allowedGrowth) {
    const pid_t child = fork();
    if (child == 0) {
        const rlim_t limit = addressSpaceNow() + growth;
        const rlimit space{limit, limit};
        if (setrlimit(RLIMIT_AS, &space) != 0)
            _exit(5);
        int status = 0;
        try {
            status = what() ? 0 : 2;
        } catch (const std::bad_alloc&) {
            status = 3;
        } catch (...) {
            status = 4;
        }
        _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A file that starts with bytes and is then filled with NUL bytes up to bigFile, without taking
// the disk space.
void writeBig(const fs::path& file, const std::string& bytes) {
    writeBytes(file, bytes);
    fs::resize_file(file, bigFile);
}

bool throwsInstallError(const std::function<void()>& what) {
    try {
        what();
    } catch (const InstallError&) {
        return true;
    }
    return false;
}

} // namespace
#endif

TEST(MemoryLimit, BigInfoSettingJournalAndReceiptFilesAreReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, "
                    "so no limit on the address space can be set under it";
#else
    TempDir dir;
    ScopedConfigHome config;
    const fs::path package = dir.path / "package";
    makePackage(package);
    const fs::path info = package / "Beetle_Info.txt";
    writeBig(info, readBytes(info));
    const fs::path game = dir.path / "game";
    makeGame(game);
    const fs::path carFolder = game / "assets" / "cars" / "Beetle";
    writeBig(carFolder / ".kvx-receipt", "KVX receipt\r\n");

    // The work outside the child's limit: making the files.
    const std::vector<std::pair<std::string, std::function<bool()>>> cases = {
        {"the install's read of the info file",
         [&] { return !readInfoFileEntries(package, "Beetle").descriptorEntry.empty(); }},
        {"check of the package",
         [&] {
             const std::vector<Finding> findings = checkPackage(package);
             for (const Finding& finding : findings)
                 if (finding.message.find("longer than 1 MiB") != std::string::npos)
                     return true;
             return false;
         }},
        {"the setting, naming the game before a long tail",
         [&] {
             writeBig(config.settingFile(), (game / "").string() + "\r\n");
             InstallState state;
             readGameFolderSetting(state);
             return state.gameFolderKnown;
         }},
        {"the setting, one long line",
         [&] {
             writeBig(config.settingFile(), "");
             InstallState state;
             readGameFolderSetting(state);
             return !state.gameFolderKnown;
         }},
        {"the receipt", [&] { return throwsInstallError([&] { readReceipt(carFolder); }); }},
        {"recovery of a journal",
         [&] {
             writeBig(journalPath(game), "");
             const RecoveryReport report = recoverGame(GameLock::take(game));
             return !report.journalSetAside.empty();
         }},
    };
    for (const auto& [name, what] : cases)
        EXPECT_EQ(underTheLimit(what), 0) << name;

    // The limit is real: a whole read of the same file does not fit under it.
    EXPECT_EQ(underTheLimit([&] { return !readFileBytes(info).empty(); }), 3);
#endif
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

constexpr rlim_t changeGrowth = rlim_t(24) << 20;
// Each thread's stack and the allocator's arena for it are address space set aside, whatever the
// work holds; the child makes them small and counts them apart from what the work holds.
constexpr std::size_t threadStack = 256 << 10;
constexpr rlim_t threadRoom = rlim_t(16) * threadStack;

// Also without syncs, which hold no memory and here only wait for the disk.
bool withSmallThreads(const std::function<bool()>& what) {
    faults::setSyncsSkipped(true);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0 ||
        pthread_attr_setstacksize(&attributes, threadStack) != 0 ||
        pthread_setattr_default_np(&attributes) != 0 || mallopt(M_ARENA_MAX, 1) != 1)
        return false;
    return what();
}

// A text of bytes and then filler lines, up to size bytes, written in pieces.
void writeLongText(const fs::path& file, const std::string& bytes, std::uintmax_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    std::string piece;
    for (int line = 0; piece.size() < (std::size_t(1) << 20); ++line)
        piece += "filler line " + std::to_string(line) + " of a text of a usual width\r\n";
    for (std::uintmax_t written = bytes.size(); written < size; written += piece.size())
        out << piece;
    ASSERT_TRUE(out.flush()) << file;
}

} // namespace
#endif

TEST(MemoryLimit, InstallUninstallAndCheckHoldTheSameMemoryForManyFilesAndLongTexts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, "
                    "so no limit on the address space can be set under it";
#else
    struct Case {
        const char* what;
        int extraFiles;
        std::uintmax_t textSize; // of the descriptor and each strings file; 0: as made
    };
    const Case cases[] = {
        {"a package of 50,000 files", 50000, 0},
        {"game texts of 100 MiB", 0, std::uintmax_t(100) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedConfigHome config;
        const fs::path package = dir.path / "package";
        makePackage(package);
        const std::string partBytes(1024, 'p');
        for (int i = 0; i < c.extraFiles; ++i)
            writeBytes(package / ("part" + std::to_string(i) + ".dds"), partBytes);
        const fs::path game = dir.path / "game";
        makeGame(game);
        makeStringsCopiesOfUs(game);
        if (c.textSize != 0) {
            writeLongText(descriptorPath(game), gameDescriptorBytes, c.textSize);
            for (const fs::path& file : stringsFilePaths(game))
                writeLongText(file, gameStringsUsBytes, c.textSize);
        }
        const std::map<std::string, std::string> before = snapshot(game);
        const fs::path carFolder = game / "assets" / "cars" / "Beetle";

        // check, as a modder runs it before shipping: every finding handed on as it comes.
        const int checked = underTheLimit(
            [&] {
                std::string summary;
                checkPackage(package, [&](const Finding& finding) { summary = finding.message; });
                return summary.starts_with(std::to_string(c.extraFiles + 5) + " files");
            },
            changeGrowth);
        EXPECT_EQ(checked, 0);

        const int installed = underTheLimit(
            [&] {
                return withSmallThreads([&] {
                    InstallState state = readyState(package, game);
                    QuietUi ui;
                    return installCar(state, ui) == InstallOutcome::Installed;
                });
            },
            changeGrowth + threadRoom);
        ASSERT_EQ(installed, 0);
        if (c.extraFiles != 0) {
            const std::string last = "part" + std::to_string(c.extraFiles - 1) + ".dds";
            EXPECT_EQ(readBytes(carFolder / last), partBytes);
        }
        EXPECT_EQ(readBytes(carFolder / "Beetle.h"), readBytes(package / "Beetle.h"));

        const int uninstalled = underTheLimit(
            [&] {
                return withSmallThreads([&] {
                    const std::optional<CarEntries> entries = readReceipt(carFolder);
                    return entries && uninstallCar(game, carFolder, *entries).empty();
                });
            },
            changeGrowth + threadRoom);
        ASSERT_EQ(uninstalled, 0);
        std::map<std::string, std::string> after = snapshot(game);
        after.erase(std::string(gameLockFileName)); // stays in the game for good
        EXPECT_TRUE(after == before) << "the game is not as it was before the install";

        // The limit is real: a whole read of one of the texts does not fit under it.
        if (c.textSize != 0) {
            EXPECT_EQ(underTheLimit([&] { return !readFileBytes(descriptorPath(game)).empty(); },
                                    changeGrowth + threadRoom),
                      3);
        }
    }
#endif
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// A zip of the package's small files and one stored entry of bigFile NUL bytes, written without
// holding the big entry in memory.
void writeZipWithBigEntry(const fs::path& zip, const fs::path& package) {
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
    };
    std::vector<Entry> entries;
    std::ofstream out(zip, std::ios::binary);
    std::uint64_t at = 0;
    const auto add = [&](const std::string& name, std::uint32_t crc, std::uint32_t size,
                         const std::function<void()>& bytes) {
        std::string header;
        put32(header, 0x04034b50);
        put16(header, 20);
        put16(header, 0);
        put16(header, 0);
        put32(header, 0);
        put32(header, crc);
        put32(header, size);
        put32(header, size);
        put16(header, std::uint32_t(name.size()));
        put16(header, 0);
        header += name;
        out.write(header.data(), std::streamsize(header.size()));
        bytes();
        entries.push_back({name, crc, size, std::uint32_t(at)});
        at += header.size() + size;
    };
    for (const std::string& name : {std::string("Beetle.h"), std::string("Beetle_Info.txt")}) {
        const std::string bytes = readBytes(package / name);
        add("Beetle/" + name,
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))),
            std::uint32_t(bytes.size()), [&] { out.write(bytes.data(), std::streamsize(bytes.size())); });
    }
    const std::string piece(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (std::uintmax_t i = 0; i < bigFile / piece.size(); ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(piece.size()));
    add("Beetle/big.dds", std::uint32_t(crc), std::uint32_t(bigFile), [&] {
        for (std::uintmax_t i = 0; i < bigFile / piece.size(); ++i)
            out.write(piece.data(), std::streamsize(piece.size()));
    });
    std::string directory;
    for (const Entry& e : entries) {
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, e.crc);
        put32(directory, e.size);
        put32(directory, e.size);
        put16(directory, std::uint32_t(e.name.size()));
        for (int i = 0; i < 4; ++i)
            put16(directory, 0);
        put32(directory, 0);
        put32(directory, e.offset);
        directory += e.name;
    }
    put32(directory, 0x06054b50);
    put32(directory, 0);
    put16(directory, std::uint32_t(entries.size()));
    put16(directory, std::uint32_t(entries.size()));
    put32(directory, std::uint32_t(directory.size() - 12));
    put32(directory, std::uint32_t(at));
    put16(directory, 0);
    out.write(directory.data(), std::streamsize(directory.size()));
}

} // namespace
#endif

TEST(MemoryLimit, AnInstallFromAZipHoldsNoEntryWholeInMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, "
                    "so no limit on the address space can be set under it";
#else
    TempDir dir;
    ScopedConfigHome config;
    const fs::path package = dir.path / "package";
    makePackage(package);
    const fs::path zip = dir.path / "Beetle.zip";
    writeZipWithBigEntry(zip, package);
    const fs::path game = dir.path / "game";
    makeGame(game);
    const int installed = underTheLimit(
        [&] {
            return withSmallThreads([&] {
                InstallState state;
                state.packageFolder = zip;
                QuietUi ui;
                if (openPackage(state, ui) != StartUpResult::Ready)
                    return false;
                state.gameFolder = game;
                state.gameFolderKnown = true;
                return installCar(state, ui) == InstallOutcome::Installed;
            });
        },
        changeGrowth + threadRoom);
    ASSERT_EQ(installed, 0);
    EXPECT_EQ(fs::file_size(game / "assets" / "cars" / "Beetle" / "big.dds"), bigFile);
    // The limit is real: the entry read whole does not fit under it.
    EXPECT_EQ(underTheLimit(
                  [&] {
                      const ZipPackage whole = openZipPackage(zip);
                      return !packageFileBytes(whole, "big.dds", bigFile).empty();
                  },
                  changeGrowth + threadRoom),
              3);
#endif
}
