/*
 * Reads text line by line, from memory or from a file taken in pieces of 64 KiB, so that the
 * buffer need not hold a whole file. Lines are taken through atEnd and readMore, which drops the
 * bytes already taken and adds a piece behind the rest; once the file gives nothing more it is
 * released, and both sources behave alike. A byte order mark has to be skipped before the first
 * readLine. The joined texts leave off the final CRLF, which the write helpers add.
 */
#include "texts/line_reader.h"

#include "platform/file_system.h"
#include "install_error.h"

#include <algorithm>
#include <utility>

namespace kvx {

namespace {

constexpr std::size_t pieceSize = 64 * 1024;

// Reads the next piece of the file behind the bytes not yet taken; false at the file's end.
bool readMore(LineReader& reader) {
    if (!reader.file)
        return false;
    // Moves the untaken bytes to the front, so an index into bytes from before this call no longer
    // holds.
    reader.bytes.erase(0, reader.position);
    reader.position = 0;
    const std::size_t had = reader.bytes.size();
    reader.bytes.resize(had + pieceSize);
    const std::size_t n = readSome(*reader.file, reader.bytes.data() + had, pieceSize);
    reader.bytes.resize(had + n);
    if (n == 0)
        reader.file.reset();
    return n > 0;
}

[[noreturn]] void failLongLine(const LineReader& reader) {
    const std::string name = reader.path.empty() ? "the text" : utf8Of(reader.path);
    throw InstallError("Cannot read line " + std::to_string(reader.linesRead + 1) + " of " + name +
                       ": the line is longer than " + std::to_string(longestLine / (1024 * 1024)) +
                       " MiB, which no line of this file can be.");
}

} // namespace

LineReader openReader(const std::filesystem::path& path, Links links) {
    LineReader reader{path, {}, 0, 0, std::make_shared<FileReader>(openFileReader(path, links)),
                      false};
    readMore(reader);
    return reader;
}

LineReader readerOnText(std::string bytes, std::filesystem::path nameForErrors) {
    return LineReader{std::move(nameForErrors), std::move(bytes), 0, 0, nullptr, false};
}

// Afterwards atEnd is true and readLine raises as at the end of the text; linesRead is kept.
void closeReader(LineReader& reader) {
    reader.bytes.clear();
    reader.bytes.shrink_to_fit();
    reader.position = 0;
    reader.file.reset();
}

bool atEnd(LineReader& reader) {
    while (reader.position >= reader.bytes.size())
        if (!readMore(reader))
            return true;
    return false;
}

std::string pastTheEndDescription(const std::filesystem::path& path, std::size_t linesRead,
                                  bool loneLineFeeds) {
    const std::string name = path.empty() ? "the text" : utf8Of(path);
    if (linesRead == 0)
        return "Cannot read " + name + ": the file is empty.";
    if (loneLineFeeds)
        return "Cannot read line " + std::to_string(linesRead + 1) + " of " + name +
               ": the file has only line feeds (LF) as line ends; save it with Windows line ends "
               "(CR LF).";
    return "Cannot read line " + std::to_string(linesRead + 1) + " of " + name +
           ": the file has only " + std::to_string(linesRead) +
           (linesRead == 1 ? " line." : " lines.");
}

std::string readLine(LineReader& reader) {
    if (atEnd(reader))
        throw InstallError(
            pastTheEndDescription(reader.path, reader.linesRead, reader.loneLineFeedSeen));
    // Each byte is looked at once, however many pieces the line spans.
    std::size_t searched = reader.position;
    std::size_t end = std::string::npos;
    for (;;) {
        end = reader.bytes.find('\r', searched);
        if (end != std::string::npos && end - reader.position > longestLine)
            failLongLine(reader);
        if (end != std::string::npos)
            break;
        // With no CR found yet, the length is checked before another piece is read, so an endless
        // line in a file stops here.
        if (reader.bytes.size() - reader.position > longestLine)
            failLongLine(reader);
        // Kept as a distance from position, because readMore drops what lies before it: with
        // position 10 and 50 bytes, the search goes on at 40, the first new byte.
        searched = reader.bytes.size() - reader.position;
        if (!readMore(reader)) {
            // The last line has no line end; the size is taken after readMore, which may have
            // shifted the bytes.
            end = reader.bytes.size();
            break;
        }
        searched += reader.position; // readMore moved what is left to the front
    }
    std::string line = reader.bytes.substr(reader.position, end - reader.position);
    reader.position = end;
    if (reader.position < reader.bytes.size()) {
        ++reader.position;
        // The LF of a CR LF may be the first byte of the next piece.
        if (reader.position == reader.bytes.size())
            readMore(reader);
        // The LF is optional: "A", CR, "B" reads as two lines.
        if (reader.position < reader.bytes.size() && reader.bytes[reader.position] == '\n')
            ++reader.position;
    }
    ++reader.linesRead;
    // The line was cut at its first CR, so an LF inside it has none before it.
    if (line.find('\n') != std::string::npos)
        reader.loneLineFeedSeen = true;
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

// The first line is read without asking atEnd, so a text already used up raises InstallError
// instead of giving an empty string.
std::string readRestJoined(LineReader& reader) {
    std::string text;
    do {
        text += readLine(reader);
        if (!atEnd(reader))
            text += CRLF;
    } while (!atEnd(reader));
    return text;
}

bool skipByteOrderMark(LineReader& reader) {
    if (reader.linesRead != 0)
        return false;
    // A read may bring fewer bytes than the mark has, so pieces are added until there are enough
    // or the file ends; a shorter text compares unequal.
    while (reader.bytes.size() - reader.position < byteOrderMark.size() && readMore(reader)) {
    }
    if (std::string_view(reader.bytes).substr(reader.position, byteOrderMark.size()) !=
        byteOrderMark)
        return false;
    reader.position += byteOrderMark.size();
    return true;
}

std::string readFileStart(const std::filesystem::path& file, std::size_t limit) {
    FileReader reader = openFileReader(file);
    std::string bytes;
    while (bytes.size() < limit) {
        const std::size_t had = bytes.size();
        // The last request is cut to what is left: a limit of 100 KiB asks for 64, then 36 if the
        // first came in full.
        const std::size_t want = std::min(pieceSize, limit - had);
        bytes.resize(had + want);
        const std::size_t n = readSome(reader, bytes.data() + had, want);
        bytes.resize(had + n);
        if (n == 0)
            break;
    }
    return bytes;
}

std::string textFileBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + CRLF.size());
    bytes.append(text);
    bytes.append(CRLF);
    return bytes;
}

// A text that already ends with CRLF gains an empty line here.
void writeTextFile(const std::filesystem::path& path, std::string_view text) {
    replaceFile(path, textFileBytes(text));
}

} // namespace kvx
