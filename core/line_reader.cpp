/*
 * Holds a whole text in memory and hands it out line by line, with a position that moves past each
 * line and a count of lines that serves the error messages. The joining functions are built on
 * readLine, so they fail as it does when the text runs out. Writing goes the other way and ends
 * the text with one CRLF.
 */
#include "line_reader.h"

#include "file_system.h"
#include "install_error.h"

#include <utility>

namespace kvx {

LineReader openReader(const std::filesystem::path& path) {
    return readerOnText(readFileBytes(path, Links::Refused), path);
}

LineReader readerOnText(std::string bytes, std::filesystem::path nameForErrors) {
    return LineReader{std::move(nameForErrors), std::move(bytes), 0, 0};
}

void closeReader(LineReader& reader) {
    reader.bytes.clear();
    reader.bytes.shrink_to_fit();
    // With no bytes left, position 0 counts as the end, so a later readLine throws instead of
    // returning old text.
    reader.position = 0;
}

bool atEnd(const LineReader& reader) {
    return reader.position >= reader.bytes.size();
}

std::string pastTheEndDescription(const std::filesystem::path& path, std::size_t linesRead) {
    const std::string name = path.empty() ? "the text" : utf8Of(path);
    if (linesRead == 0)
        return "Cannot read " + name + ": the file is empty.";
    return "Cannot read line " + std::to_string(linesRead + 1) + " of " + name +
           ": the file has only " + std::to_string(linesRead) +
           (linesRead == 1 ? " line." : " lines.");
}

std::string readLine(LineReader& reader) {
    if (atEnd(reader))
        throw InstallError(pastTheEndDescription(reader.path, reader.linesRead));
    const std::string& bytes = reader.bytes;
    // Only CR ends a line, and an LF right after it is skipped; an LF on its own stays in the
    // line. "a\r\n" is one line, with no empty line after it.
    std::size_t end = bytes.find('\r', reader.position);
    if (end == std::string::npos)
        end = bytes.size();
    std::string line = bytes.substr(reader.position, end - reader.position);
    reader.position = end;
    if (reader.position < bytes.size()) {
        ++reader.position;
        if (reader.position < bytes.size() && bytes[reader.position] == '\n')
            ++reader.position;
    }
    ++reader.linesRead;
    return line;
}

std::string joinLines(LineReader& reader, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            text += CRLF;
        text += readLine(reader);
    }
    return text;
}

std::string readRestJoined(LineReader& reader) {
    std::string text;
    // The first read comes before any check, so a reader already at its end throws. The last
    // line's ending is dropped: "a\r\nb\r\n" gives "a\r\nb", and textFileBytes puts one back.
    do {
        text += readLine(reader);
        if (!atEnd(reader))
            text += CRLF;
    } while (!atEnd(reader));
    return text;
}

std::string textFileBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + CRLF.size());
    bytes.append(text);
    bytes.append(CRLF);
    return bytes;
}

void writeTextFile(const std::filesystem::path& path, std::string_view text) {
    replaceFile(path, textFileBytes(text));
}

} // namespace kvx
