#pragma once

// The line rules of every text file the installer reads or writes. Text is a byte string that
// passes through unchanged; only line ends are special. A line ends at CR, and an LF right after
// that CR belongs to the line end; an LF on its own is an ordinary byte. The last line needs no
// line end, and a final line end does not start an empty line.

#include "platform/file_system.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view CRLF = "\r\n";

// The first N lines of a text held whole (a file's head), each ended by CRLF, taken off its front;
// nothing when it holds fewer.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> takeLines(std::string_view& text) {
    std::array<std::string_view, N> lines;
    for (std::string_view& line : lines) {
        const std::size_t end = text.find(CRLF);
        if (end == std::string_view::npos)
            return std::nullopt;
        line = text.substr(0, end);
        text.remove_prefix(end + CRLF.size());
    }
    return lines;
}

// The longest line a file the installer reads line by line may hold: no car's entry, receipt or
// setting comes near it, and a file that goes past it is not one of them. Reading stops there, so
// that a file of any size takes no more memory than this.
inline constexpr std::size_t longestLine = 1024 * 1024;

// The UTF-8 byte order mark that some editors put at the head of a text.
inline constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A text read line by line: bytes in memory, or a file read in pieces as its lines are taken.
struct LineReader {
    std::filesystem::path path; // named in errors; empty for a text that came from memory
    std::string bytes;          // the text, or the part of the file read and not yet taken
    std::size_t position = 0;
    std::size_t linesRead = 0;
    std::shared_ptr<FileReader> file; // the rest of the file; empty once it is all in bytes
    bool loneLineFeedSeen = false;    // a line read so far holds an LF without a CR before it
};

// A package's file (the info file) is read with Links::Refused.
LineReader openReader(const std::filesystem::path& path, Links links = Links::Followed);
LineReader readerOnText(std::string bytes, std::filesystem::path nameForErrors = {});
void closeReader(LineReader& reader);

bool atEnd(LineReader& reader);
// What reading past the end of a text says: that the file is empty, or which line is missing.
// loneLineFeeds: the lines read held LFs alone, which is why there are fewer than expected.
std::string pastTheEndDescription(const std::filesystem::path& path, std::size_t linesRead,
                                  bool loneLineFeeds = false);
// Raises InstallError at the end of the text, naming the line that is missing, and for a line
// longer than longestLine, naming it.
std::string readLine(LineReader& reader);
// Exactly n lines joined with CRLF, none after the last.
std::string joinLines(LineReader& reader, std::size_t n);
// Every remaining line (at least one) joined with CRLF, none after the last.
std::string readRestJoined(LineReader& reader);
// Takes a byte order mark at the head of the text, before the first line is read; whether there
// was one.
bool skipByteOrderMark(LineReader& reader);

// Up to limit bytes from the head of a file, read in pieces; the rest is never read.
std::string readFileStart(const std::filesystem::path& file, std::size_t limit);

// The bytes writeTextFile puts in a file: the text and one CRLF.
std::string textFileBytes(std::string_view text);
// Replaces the file's content with text and one CRLF, atomically.
void writeTextFile(const std::filesystem::path& path, std::string_view text);

} // namespace kvx
