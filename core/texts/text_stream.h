#pragma once

// Text passed through fixed buffers, so that a merge takes the same memory for a game text file of
// any size. The line rules are those of line_reader.h; a source only ever holds one buffer of the
// file, and a sink one buffer of what is written.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

inline constexpr std::size_t textBufferSize = 256 * 1024;

// Bytes taken in pieces from fill, which returns how many it put in (0 at the end of the text).
struct TextSource {
    std::function<std::size_t(char* into, std::size_t size)> fill;
    std::filesystem::path path; // named in errors; empty for a text that came from memory
    std::vector<char> buffer;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool finished = false;
    std::size_t linesRead = 0;
    bool loneLineFeedSeen = false; // a line copied by copyLine holds an LF without a CR before it
};

// Bytes gathered into a buffer and handed to drain whenever it is full, and by flushSink.
struct TextSink {
    std::function<void(std::string_view bytes)> drain;
    std::vector<char> buffer;
    std::size_t used = 0;
};

TextSource textSource(std::function<std::size_t(char*, std::size_t)> fill,
                      std::filesystem::path nameForErrors, std::size_t bufferSize = textBufferSize);
// A source on bytes in memory (which must outlive it), taken bufferSize at a time.
TextSource textSourceOn(std::string_view bytes, std::filesystem::path nameForErrors = {},
                        std::size_t bufferSize = textBufferSize);
TextSink textSink(std::function<void(std::string_view)> drain,
                  std::size_t bufferSize = textBufferSize);

bool atEnd(TextSource& source);
void put(TextSink& sink, std::string_view bytes);
void flushSink(TextSink& sink);

// Takes a byte order mark at the head of the text, before anything else is read from it; whether
// there was one. Bytes that turn out not to be one stay to be read.
bool skipByteOrderMark(TextSource& source);

// One line and CRLF, as readLine gives it followed by CRLF. Raises InstallError at the end of the
// text, as readLine does.
void copyLine(TextSource& source, TextSink& sink);
// Every remaining line, each followed by CRLF: what readRestJoined gives plus the CRLF that
// writeTextFile adds. Runs without a line end to change go to the sink as they are.
void copyRemainingLines(TextSource& source, TextSink& sink);

} // namespace kvx
