#include "platform/fault_seam.h"
#include "platform/file_system.h"
#include "platform/fingerprint.h"
#include "install_error.h"
#include "change/package_copy.h"
#include "change/progress_pace.h"
#include "seam_reset.h"
#include "test_support.h"
#include "user_interface.h"
#include "platform/work_threads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace kvx;
using namespace kvx::test;

// Bytes and permissions of the source; a target that exists is replaced, not written through.
TEST(CopyFile, CopiesTheBytesAndModeAndReplacesATargetWithoutFollowingIt) {
    if (onWindows)
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and files there have no "
                        "permission bits";
    TempDir dir;
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4096);
    writeBytes(dir.path / "body.dds", bytes);
    fs::permissions(dir.path / "body.dds", fs::perms(0640));
    writeBytes(dir.path / "elsewhere", "untouched");
    fs::create_symlink(dir.path / "elsewhere", dir.path / "copy");

    copyFileReplacing(dir.path / "body.dds", dir.path / "copy");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir.path / "copy")));
    EXPECT_EQ(readBytes(dir.path / "copy"), bytes);
    EXPECT_EQ(readBytes(dir.path / "elsewhere"), "untouched");
    const mode_t umaskNow = umask(0);
    umask(umaskNow);
    EXPECT_EQ(fs::status(dir.path / "copy").permissions(), fs::perms(0640 & ~umaskNow));

    writeBytes(dir.path / "empty", "");
    copyFileReplacing(dir.path / "empty", dir.path / "copy");
    EXPECT_EQ(readBytes(dir.path / "copy"), "");
}

// A link in place of the source is refused, whatever it points to, and leaves no target.
TEST(CopyFile, RefusesASourceThatIsALink) {
    if (onWindows)
        GTEST_SKIP() << "symbolic links need a privilege on Windows; the listing leaves out every "
                        "reparse point there";
    TempDir dir;
    writeBytes(dir.path / "secret", "secret");
    fs::create_symlink(dir.path / "secret", dir.path / "link.dds");
    EXPECT_THROW(copyFileReplacing(dir.path / "link.dds", dir.path / "copy"), InstallError);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "copy")));
}

// A big file tells how far it has got, up to its whole size.
TEST(CopyFile, ABigFileReportsItsProgress) {
    TempDir dir;
    const std::string bytes(20 * 1024 * 1024, 'x');
    writeBytes(dir.path / "big.dds", bytes);
    std::vector<std::uintmax_t> reports;
    copyFileReplacing(dir.path / "big.dds", dir.path / "copy",
                      [&](std::uintmax_t copied, std::uintmax_t total) {
                          EXPECT_EQ(total, bytes.size());
                          reports.push_back(copied);
                      });
    EXPECT_EQ(readBytes(dir.path / "copy"), bytes);
    // A file system that clones the file copies it in one step, with nothing to report.
    if (!reports.empty()) {
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), bytes.size());
    }
}

TEST(ProgressPace, ShowsWhatMustBeShownAndOtherwiseOncePerInterval) {
    ProgressPace pace;
    pace.interval = std::chrono::hours(1);
    EXPECT_TRUE(timeToShow(pace));
    EXPECT_FALSE(timeToShow(pace));
    EXPECT_TRUE(timeToShow(pace, Showing::Always));
    pace.interval = std::chrono::steady_clock::duration::zero();
    EXPECT_TRUE(timeToShow(pace));

    EXPECT_EQ(percentOf(0, 2'000'000'000), 0u);
    EXPECT_EQ(percentOf(900'000'000, 2'000'000'000), 45u);
    EXPECT_EQ(percentOf(1'999'999'999, 2'000'000'000), 99u);
    EXPECT_EQ(percentOf(7, 7), 100u);
    EXPECT_EQ(percentOf(0, 0), 100u);
}

// What a receipt's fingerprints are taken from: every byte copied, once, in order, for files
// smaller than one piece of the copy, of several pieces, and empty.
TEST(CopyFile, TheBytesCopiedAreHandedOnOnceInOrder) {
    TempDir dir;
    for (const std::size_t size : {std::size_t(0), std::size_t(17), std::size_t(256 * 1024),
                                   std::size_t(3 * 1024 * 1024 + 17)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = char(i * 13 + i / 1000);
        writeBytes(dir.path / "body.dds", bytes);
        std::string handed;
        copyFileReplacing(dir.path / "body.dds", dir.path / "copy", {},
                          [&](std::string_view piece) { handed += piece; });
        EXPECT_EQ(handed, bytes);
        EXPECT_EQ(readBytes(dir.path / "copy"), bytes);
    }
}

// The copy of a package takes each file's fingerprint as it copies it, by the file's index.
TEST(PackageCopy, EachFilesFingerprintIsTakenFromItsCopy) {
    TempDir dir;
    fs::create_directories(dir.path / "package");
    fs::create_directories(dir.path / "car");
    const std::vector<std::string> names = {"a.dds", "b.dds", "empty.dds", "c.dds"};
    const std::vector<std::string> contents = {std::string(5 * 1024 * 1024, 'a'), "b", "",
                                               std::string(300 * 1024, 'c')};
    for (std::size_t i = 0; i < names.size(); ++i)
        writeBytes(dir.path / "package" / names[i], contents[i]);
    std::vector<Fingerprint> prints;
    QuietUi ui;
    FirstFailure failure;
    copyShowingProgress({dir.path / "package", dir.path / "car", names, &prints}, 3, ui, failure);
    rethrowFirst(failure);
    ASSERT_EQ(prints.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(prints[i], fingerprintOf(contents[i])) << names[i];
        EXPECT_EQ(readBytes(dir.path / "car" / names[i]), contents[i]) << names[i];
    }
}

// A folder of big files, removed by several threads, and of small ones, by one: all of it goes,
// a link in it goes as itself and what it names outside stays byte for byte.
TEST(RemoveFolderTree, WithThreadsEverythingGoesAndALinkAsItself) {
    TempDir dir;
    const fs::path outside = dir.path / "outside";
    fs::create_directories(outside);
    writeBytes(outside / "victim.txt", "the player's");
    const Snapshot outsideBefore = snapshot(outside);
    for (const std::size_t size : {std::size_t(128 * 1024), std::size_t(100)}) {
        SCOPED_TRACE(size);
        const fs::path folder = dir.path / ".kvx-removing";
        fs::create_directories(folder / "inner");
        for (int i = 0; i < 12; ++i)
            writeBytes(folder / ("part" + std::to_string(i) + ".dds"), std::string(size, 'p'));
        writeBytes(folder / "inner" / "deep.dds", "deep");
        if (!onWindows)
            fs::create_directory_symlink(outside, folder / "link");
        EXPECT_EQ(removeFolderTree(folder, 4), std::error_code());
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
        EXPECT_EQ(snapshot(outside), outsideBefore);
    }
}

// A removal that fails stops the removal and is what it returns; the folder, and the file that
// could not go, stay.
TEST(RemoveFolderTree, TheFirstFailureIsReturnedAndTheFolderStays) {
    SeamReset seamReset;
    TempDir dir;
    for (const std::size_t size : {std::size_t(128 * 1024), std::size_t(100)}) {
        SCOPED_TRACE(size);
        const fs::path folder = dir.path / ".kvx-removing";
        fs::create_directories(folder);
        for (int i = 0; i < 12; ++i)
            writeBytes(folder / ("part" + std::to_string(i) + ".dds"), std::string(size, 'p'));
        faults::setHook([](faults::Step step, const fs::path& path) -> std::error_code {
            if (step == faults::Step::Remove && path.filename() == "part5.dds")
                return std::make_error_code(std::errc::permission_denied);
            return {};
        });
        EXPECT_EQ(removeFolderTree(folder, 4), std::make_error_code(std::errc::permission_denied));
        faults::setHook(nullptr);
        EXPECT_TRUE(fs::exists(folder / "part5.dds"));
        fs::remove_all(folder);
    }
}

#ifndef _WIN32
// A folder a player made read-only in a tree being removed is emptied and goes too, as its owner
// may make it writable: a removal stopped there would leave the tree, and its change's journal,
// for good. Permission bits do not stop root, so the removal runs as an ordinary user.
TEST(RemoveFolderTree, AReadOnlyFolderOfTheOwnersIsEmptiedAndGoes) {
    TempDir dir;
    const fs::path tree = dir.path / "Beetle";
    writeBytes(tree / "body.dds", "body");
    writeBytes(tree / "mine" / "kept.dds", "kept");
    fs::create_directory(tree / "sealed");
    for (const fs::path& entry : {dir.path, tree, tree / "body.dds", tree / "mine",
                                  tree / "mine" / "kept.dds", tree / "sealed"})
        ASSERT_EQ(lchown(entry.c_str(), 65534, 65534), 0) << entry;
    fs::permissions(tree / "mine", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(tree / "sealed", fs::perms::none);
    const auto removeAsPlayer = [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            std::_Exit(2);
        std::_Exit(removeFolderTree(tree) ? 1 : 0);
    };
    EXPECT_EXIT(removeAsPlayer(), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(tree));
}
#endif
