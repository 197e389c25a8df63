/*
 * Checks the version marker from two sides: the one this build carries, and the search that finds
 * a marker in another file's bytes. A marker is a fixed name followed directly by the build, which
 * is version, plus sign and commit. The search test writes files with the marker at chosen offsets
 * and compares what buildMarkedIn gives with the expected build, or with nothing. A missing file
 * raises InstallError instead, which keeps it apart from a readable file without a marker.
 */
#include "install_error.h"
#include "test_support.h"
#include "version.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kvx;
using namespace kvx::test;

namespace {

const std::string name = "KVX-CAR-INSTALLER-VERSION=";

} // namespace

TEST(Version, TheMarkerNamesThisBuild) {
    EXPECT_EQ(std::string(versionMarker()), name + std::string(programBuild()));
    EXPECT_EQ(std::string(programBuild()),
              std::string(programVersion()) + "+" + std::string(programCommit()));
    // The commit is the word unknown or all 40 lower-case hex digits; a shortened hash fails here.
    const std::string commit(programCommit());
    EXPECT_TRUE(
        commit == "unknown" ||
        (commit.size() == 40 && commit.find_first_not_of("0123456789abcdef") == std::string::npos))
        << commit;
}

TEST(Version, TheBuildIsReadFromAnywhereInTheFile) {
    // Reads go in pieces of 64 kB: markers across and beside that boundary are the faults a
    // piece-wise search makes.
    const std::size_t piece = 64 * 1024;
    const std::string other = name + "0.9+0123abc";
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> build;
    };
    // A piece is 65536 bytes. Filler 5 bytes short of that leaves KVX-C in the first piece and the
    // rest of the name in the second; filler short by the name and 3 more leaves 0.9 before the
    // boundary and +0123abc after it.
    const std::vector<Case> cases = {
        {"empty", "", std::nullopt},
        {"no marker", std::string(3 * piece, 'x'), std::nullopt},
        {"the marker alone", other, "0.9+0123abc"},
        {"ended by a NUL", std::string("MZ\0\1", 4) + other + std::string("\0rest", 5),
         "0.9+0123abc"},
        {"the name split between pieces", std::string(piece - 5, 'x') + other + '\0',
         "0.9+0123abc"},
        {"the build split between pieces", std::string(piece - name.size() - 3, 'x') + other,
         "0.9+0123abc"},
        {"the build ends where a piece ends", std::string(piece - other.size(), 'x') + other + "\n",
         "0.9+0123abc"},
        {"a name with no build, then a marker", name + '\0' + name + "\n" + other, "0.9+0123abc"},
        {"the name alone at the end", std::string(10, 'x') + name, std::nullopt},
        {"a build too long to be one", name + std::string(200, '7'), std::nullopt},
        {"the first of two markers", other + '\0' + name + "2.0+ffff", "0.9+0123abc"},
        {"far into the file", std::string(5 * piece + 17, '\0') + other, "0.9+0123abc"},
    };
    TempDir temp;
    for (const Case& c : cases) {
        const fs::path file = temp.path / "copy";
        writeBytes(file, c.bytes);
        EXPECT_EQ(buildMarkedIn(file), c.build) << c.what;
    }
}

TEST(Version, AnUnreadableCopyIsAnError) {
    TempDir temp;
    EXPECT_THROW(buildMarkedIn(temp.path / "missing"), InstallError);
}
