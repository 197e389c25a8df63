#include "file_system.h"
#include "install_error.h"
#include "progress_pace.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    EXPECT_TRUE(timeToShow(pace, true));
    pace.interval = std::chrono::steady_clock::duration::zero();
    EXPECT_TRUE(timeToShow(pace));

    EXPECT_EQ(percentOf(0, 2'000'000'000), 0u);
    EXPECT_EQ(percentOf(900'000'000, 2'000'000'000), 45u);
    EXPECT_EQ(percentOf(1'999'999'999, 2'000'000'000), 99u);
    EXPECT_EQ(percentOf(7, 7), 100u);
    EXPECT_EQ(percentOf(0, 0), 100u);
}
