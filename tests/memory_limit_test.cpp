// Files of any size are read in bounded memory: each reading below runs in a child process whose
// address space may grow by no more than 64 MiB, on files of 256 MiB. A whole-file read fails
// there with std::bad_alloc.

#include "car_receipt.h"
#include "crash_journal.h"
#include "file_system.h"
#include "game_folder_setting.h"
#include "install_error.h"
#include "line_reader.h"
#include "package_check.h"
#include "recovery.h"
#include "test_support.h"

#include <gtest/gtest.h>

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
int underTheLimit(const std::function<bool()>& what) {
    const pid_t child = fork();
    if (child == 0) {
        const rlim_t limit = addressSpaceNow() + allowedGrowth;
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
             const RecoveryReport report = recoverGame(game);
             return !report.journalSetAside.empty();
         }},
    };
    for (const auto& [name, what] : cases)
        EXPECT_EQ(underTheLimit(what), 0) << name;

    // The limit is real: a whole read of the same file does not fit under it.
    EXPECT_EQ(underTheLimit([&] { return !readFileBytes(info).empty(); }), 3);
#endif
}
