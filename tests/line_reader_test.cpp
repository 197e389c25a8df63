/*
 * Checks how text is split into lines and joined again, and how a text file is overwritten. A
 * reader comes from memory or from a file and keeps its position, so each readLine, joinLines or
 * readRestJoined goes on where the last call stopped. Failures arrive as InstallError, and the
 * tests compare their wording where it has to lead a user to the file and line.
 */
#include "install_error.h"
#include "texts/line_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace kvx;
using namespace kvx::test;

namespace {

// Some bytes and the lines expected from them, without their line ends.
struct LineCase {
    std::string bytes;
    std::vector<std::string> lines;
};

// Empties the reader. atEnd has to be asked before each line, because reading at the end throws.
std::vector<std::string> allLines(LineReader& reader) {
    std::vector<std::string> lines;
    while (!atEnd(reader))
        lines.push_back(readLine(reader));
    return lines;
}

} // namespace

TEST(LineReader, SplitsLinesByTheLineEndRules) {
    // CR LF or a CR alone ends a line, while an LF alone is ordinary text and stays in it. A line
    // end at the very end opens no further line, so "\r\n" is one empty line and "" is none. The
    // last case gives its lengths because a plain C string would stop at the zero byte.
    const std::vector<LineCase> cases = {
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\r\nB", {"A", "B"}},
        {"A\rB", {"A", "B"}},
        {"A\nB", {"A\nB"}},
        {"A\r\n\r\n", {"A", ""}},
        {"A\n\r\n", {"A\n"}},
        {"\r\n", {""}},
        {"\r\r", {"", ""}},
        {"", {}},
        {std::string("A\0B\xff\r\n", 6), {std::string("A\0B\xff", 4)}},
    };
    for (const LineCase& c : cases) {
        LineReader reader = readerOnText(c.bytes);
        EXPECT_EQ(allLines(reader), c.lines) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(atEnd(reader));
    }
}

TEST(LineReader, ReadingPastTheEndNamesTheFileAndTheLine) {
    TempDir dir;
    writeBytes(dir.path / "two.txt", "A\r\nB\r\n");
    LineReader reader = openReader(dir.path / "two.txt");
    EXPECT_EQ(joinLines(reader, 2), "A\r\nB");
    try {
        readLine(reader);
        FAIL() << "read past the end";
    } catch (const InstallError& error) {
        EXPECT_NE(error.description().find("line 3"), std::string::npos) << error.description();
        EXPECT_NE(error.description().find("two.txt"), std::string::npos) << error.description();
    }

    // On an empty text even the rest cannot be read: it needs at least one line and does not come
    // back as an empty string. Likewise joinLines throws when lines run out instead of returning
    // fewer.
    LineReader empty = readerOnText("");
    EXPECT_THROW(readLine(empty), InstallError);
    EXPECT_THROW(readRestJoined(empty), InstallError);
    LineReader one = readerOnText("A");
    EXPECT_THROW(joinLines(one, 2), InstallError);
}

TEST(LineReader, JoinsWithCrLfBetweenLinesOnly) {
    // The lines are a, "b\nc", d, an empty one and e. The CR after a becomes CR LF on joining, and
    // the LF inside the second line stays.
    LineReader reader = readerOnText("a\rb\nc\r\nd\r\n\r\ne");
    EXPECT_EQ(joinLines(reader, 2), "a\r\nb\nc");
    EXPECT_EQ(readRestJoined(reader), "d\r\n\r\ne");
}

TEST(LineReader, OpeningAMissingFileFails) {
    TempDir dir;
    EXPECT_THROW(openReader(dir.path / "missing.txt"), InstallError);
    EXPECT_THROW(openReader(dir.path / "no-folder" / "missing.txt"), InstallError);
    // On POSIX systems a folder can be opened for reading and fails at the first read, yet here
    // the opening itself must fail.
    EXPECT_THROW(openReader(dir.path), InstallError);
}

TEST(WriteTextFile, WritesTheTextAndOneCrLfOverWhatWasThere) {
    TempDir dir;
    const fs::path file = dir.path / "out.txt";
    writeTextFile(file, "X");
    EXPECT_EQ(readBytes(file), "X\r\n");
    // An empty text still gets its line end, so the file holds one empty line and not zero bytes.
    writeTextFile(file, "");
    EXPECT_EQ(readBytes(file), "\r\n");
    EXPECT_EQ(snapshot(dir.path).size(), 1u) << "no temporary file is left beside it";
    EXPECT_THROW(writeTextFile(dir.path / "no-folder" / "out.txt", "X"), InstallError);
}

TEST(WriteTextFile, KeepsPermissionsAndReplacesTheFileALinkNames) {
    if (onWindows)
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and files there have no "
                        "permission bits";
    TempDir dir;
    const fs::path real = dir.path / "real.txt";
    const fs::path link = dir.path / "link.txt";
    writeBytes(real, "old\r\n");
    // These bits differ from what a new file commonly gets, so a replacement that failed to carry
    // them over would show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("real.txt", link);

    writeTextFile(link, "new");

    // symlink_status looks at the link itself and status at the file behind it, so together they
    // show that the link survived and the real file was rewritten.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(readBytes(real), "new\r\n");
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(snapshot(dir.path).size(), 2u);
}

TEST(WriteTextFile, RefusesAReadOnlyFileAndWhatIsNoFile) {
    TempDir dir;
    const fs::path file = dir.path / "locked.txt";
    writeBytes(file, "old\r\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder is open to everyone, so a new file could be made and renamed over the old one.
    // The refusal must therefore come from the file's own permissions.
    fs::permissions(dir.path, fs::perms::all);
#ifdef _WIN32
    // The read-only attribute stops every account.
    try {
        writeTextFile(file, "new");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const InstallError& error) {
        EXPECT_NE(error.description().find("Permission denied"), std::string::npos)
            << error.description();
    }
#else
    // Permission bits do not stop root, so the write is tried as an ordinary user.
    const auto tryWrite = [&] {
        // EXPECT_EXIT runs this in a child process, so giving up root there leaves the test
        // process as it is. The exit codes tell the results apart: 0 for the expected refusal, 1
        // for a write that went through, 2 when root could not be given up, 3 for another error.
        if (geteuid() == 0 && setuid(65534) != 0)
            std::_Exit(2);
        try {
            writeTextFile(file, "new");
        } catch (const InstallError& error) {
            std::_Exit(error.description().find("Permission denied") != std::string::npos ? 0 : 3);
        }
        std::_Exit(1);
    };
    EXPECT_EXIT(tryWrite(), testing::ExitedWithCode(0), "");
#endif
    EXPECT_EQ(readBytes(file), "old\r\n");
    EXPECT_EQ(snapshot(dir.path).size(), 1u);

    fs::create_directory(dir.path / "folder.txt");
    EXPECT_THROW(writeTextFile(dir.path / "folder.txt", "new"), InstallError);
}

// A file is read in pieces as its lines are taken: lines that span pieces, and a CR LF split
// between two, read as from memory; a line longer than any the installer reads is refused by
// number, and an LF-only file is named as the cause of the lines it lacks.
TEST(LineReader, AFileReadInPiecesGivesTheLinesOfTheSameBytesInMemory) {
    TempDir dir;
    const std::size_t piece = 64 * 1024;
    // The lengths place line ends around the 64 KiB mark: a CR as the last byte before it with the
    // LF after it, a CR LF ending exactly on it, and a CR there that also ends the file. The
    // others span several pieces, reach the longest line allowed, and start with a byte order
    // mark.
    const std::vector<std::string> texts = {
        std::string(piece - 1, 'a') + "\r\nb\r\n",
        std::string(piece - 2, 'a') + "\r\n\r\n",
        std::string(piece - 1, 'a') + "\r",
        std::string(3 * piece + 7, 'l') + "\rnext\r\nlast",
        std::string(longestLine, 'x') + "\r\ny",
        "\xEF\xBB\xBF" + std::string(piece, 'z'),
    };
    for (const std::string& bytes : texts) {
        writeBytes(dir.path / "file.txt", bytes);
        LineReader file = openReader(dir.path / "file.txt");
        LineReader memory = readerOnText(bytes);
        EXPECT_EQ(allLines(file), allLines(memory)) << bytes.size();
    }

    writeBytes(dir.path / "long.txt", "one\r\n" + std::string(longestLine + 1, 'x') + "\r\n");
    LineReader longLine = openReader(dir.path / "long.txt");
    readLine(longLine);
    try {
        readLine(longLine);
        FAIL() << "a line longer than any the installer reads";
    } catch (const InstallError& error) {
        EXPECT_EQ(error.description(), "Cannot read line 2 of " + utf8Of(dir.path / "long.txt") +
                                           ": the line is longer than 1 MiB, which no line of "
                                           "this file can be.");
    }

    writeBytes(dir.path / "lf.txt", "a1\na2\na3\n");
    LineReader lf = openReader(dir.path / "lf.txt");
    try {
        joinLines(lf, 9);
        FAIL() << "nine lines from an LF-only file";
    } catch (const InstallError& error) {
        EXPECT_EQ(error.description(), "Cannot read line 2 of " + utf8Of(dir.path / "lf.txt") +
                                           ": the file has only line feeds (LF) as line ends; "
                                           "save it with Windows line ends (CR LF).");
    }
}

TEST(LineReader, AByteOrderMarkIsTakenOnlyWholeAndOnlyAtTheHead) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string part = bom.substr(0, 2);
    // Each case gives the bytes, whether a mark was taken, and the first line left. When none is
    // taken nothing may be consumed, so a partial mark stays in the line.
    const std::vector<std::pair<std::string, std::pair<bool, std::string>>> cases = {
        {bom + "a\r\n", {true, "a"}},
        {part + "a\r\n", {false, part + "a"}},
        {bom.substr(0, 1), {false, bom.substr(0, 1)}},
        {"a" + bom + "\r\n", {false, "a" + bom}},
        {bom, {true, ""}},
    };
    for (const auto& [bytes, expected] : cases) {
        LineReader reader = readerOnText(bytes);
        EXPECT_EQ(skipByteOrderMark(reader), expected.first) << testing::PrintToString(bytes);
        // A mark alone leaves the reader at its end, where readLine would throw, so an empty
        // string stands in.
        EXPECT_EQ(atEnd(reader) ? std::string() : readLine(reader), expected.second)
            << testing::PrintToString(bytes);
    }
}
