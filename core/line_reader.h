#pragma once

// The line rules of every text file the installer reads or writes. Text is a byte string that
// passes through unchanged; only line ends are special. A line ends at CR, and an LF right after
// that CR belongs to the line end; an LF on its own is an ordinary byte. The last line needs no
// line end, and a final line end does not start an empty line.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::string_view CRLF = "\r\n";

// A text read line by line. The whole file is read when it is opened, so a reader holds no
// system resource and closing it is only a matter of form.
struct LineReader {
    std::filesystem::path path; // named in errors; empty for a text that came from memory
    std::string bytes;
    std::size_t position = 0;
    std::size_t linesRead = 0;
};

LineReader openReader(const std::filesystem::path& path);
LineReader readerOnText(std::string bytes, std::filesystem::path nameForErrors = {});
void closeReader(LineReader& reader);

bool atEnd(const LineReader& reader);
// What reading past the end of a text says: that the file is empty, or which line is missing.
std::string pastTheEndDescription(const std::filesystem::path& path, std::size_t linesRead);
// Raises InstallError at the end of the text, naming the line that is missing.
std::string readLine(LineReader& reader);
// Exactly n lines joined with CRLF, none after the last.
std::string joinLines(LineReader& reader, std::size_t n);
// Every remaining line (at least one) joined with CRLF, none after the last.
std::string readRestJoined(LineReader& reader);

// The bytes writeTextFile puts in a file: the text and one CRLF.
std::string textFileBytes(std::string_view text);
// Replaces the file's content with text and one CRLF, atomically.
void writeTextFile(const std::filesystem::path& path, std::string_view text);

} // namespace kvx
