#pragma once

// What the fuzz targets share: a check that stops the run loudly, the line rules written out
// afresh (so that the reader is judged against something other than itself), and the split of
// one input into the two files that a merge reads.

#include "car_info.h"
#include "install_error.h"
#include "line_reader.h"
#include "text_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kvx::fuzz {

// libFuzzer and the replay both see an abort as a finding, and the message says which rule broke.
#define KVX_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view()
                     : std::string_view(reinterpret_cast<const char*>(data), size);
}

// A line ends at CR, which takes a directly following LF with it; the last line needs no line end.
// The text after a UTF-8 byte order mark at its head: the installer never takes the mark for a
// part of the first line.
inline std::string_view withoutByteOrderMark(std::string_view bytes) {
    return bytes.starts_with(byteOrderMark) ? bytes.substr(byteOrderMark.size()) : bytes;
}

inline std::vector<std::string> referenceLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            line += bytes[i];
            open = true;
            continue;
        }
        lines.push_back(std::move(line));
        line.clear();
        open = false;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    if (open)
        lines.push_back(std::move(line));
    return lines;
}

// The bytes of a file whose every line, the last included, ends with CR LF.
inline std::string crlfFile(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

// A merge reads two files: the first two bytes give the length of the info file, which follows;
// the rest is the game's file. A length past the end takes everything.
struct TwoFiles {
    std::string info;
    std::string game;
};

inline TwoFiles splitInput(std::string_view input) {
    if (input.size() < 2)
        return {std::string(), std::string(input)};
    const std::size_t length = std::size_t(std::uint8_t(input[0])) << 8 | std::uint8_t(input[1]);
    const std::string_view rest = input.substr(2);
    const std::size_t cut = length < rest.size() ? length : rest.size();
    return {std::string(rest.substr(0, cut)), std::string(rest.substr(cut))};
}

inline constexpr std::size_t infoLineCount = 19;

struct InfoEntries {
    std::string descriptor;
    std::string strings;
};

// Both entries of an arbitrary info file, read as the install reads them before it touches the
// game; none exactly when the file is too short, and then the error names it.
inline std::optional<InfoEntries> readInfoEntries(const std::string& infoBytes) {
    const std::size_t lines = referenceLines(withoutByteOrderMark(infoBytes)).size();
    LineReader reader = readerOnText(infoBytes, "Beetle_Info.txt");
    InfoEntries entries;
    try {
        entries.descriptor = readDescriptorEntry(reader);
        entries.strings = readStringsEntry(reader);
    } catch (const InstallError& error) {
        KVX_FUZZ_CHECK(lines < infoLineCount);
        KVX_FUZZ_CHECK(error.description().find("Beetle_Info.txt") != std::string::npos);
        return std::nullopt;
    }
    KVX_FUZZ_CHECK(lines >= infoLineCount);
    return entries;
}

// The streamed merge the install runs, on the game file through buffers of the given size: the
// bytes it writes, or its error's description.
struct Streamed {
    std::optional<std::string> written;
    std::string error;
};

template <typename Merge>
Streamed streamedMerge(Merge merge, const std::string& game, const std::string& entry,
                       const std::string& name, std::size_t bufferSize) {
    TextSource source = textSourceOn(game, name, bufferSize);
    std::string written;
    TextSink sink = textSink([&](std::string_view bytes) { written += bytes; }, bufferSize);
    try {
        merge(source, entry, sink);
        flushSink(sink);
    } catch (const InstallError& error) {
        return {std::nullopt, error.description()};
    }
    return {written, {}};
}

// A buffer size from the input, so that buffer boundaries fall everywhere.
inline std::size_t bufferSizeFor(std::string_view input) {
    return 1 + input.size() % 13;
}

} // namespace kvx::fuzz
