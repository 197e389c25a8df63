#pragma once

// What the fuzz targets share: a check that stops the run loudly, the line rules written out
// afresh (so that the reader is judged against something other than itself), and the split of
// one input into the two files that a merge reads.

#include "game/car_info.h"
#include "install_error.h"
#include "texts/line_reader.h"
#include "texts/text_stream.h"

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

// One of the two merges of an install: into which game file, with which entry, and how many
// lines that file needs at the least.
struct MergeTarget {
    const char* fileName;
    std::string InfoEntries::*entry;
    std::string (*merge)(LineReader&, std::string_view);
    void (*stream)(TextSource&, std::string_view, TextSink&);
    std::size_t fewestLines;
    // The file's byte order mark is kept apart from its lines (and stays at the head of the
    // text), rather than being a part of its first line.
    bool markApart;
};

// An input merged whole and streamed: the lines of both files and the bytes the install writes,
// once both ways are checked to write the same bytes; nothing when the info file is too short,
// or when the game file is and both ways refused it alike, naming it.
struct Merged {
    std::vector<std::string> info; // after the info file's byte order mark, if any
    std::vector<std::string> old;
    bool marked = false; // the game file began with a byte order mark, kept apart
    std::string written;
};

inline std::optional<Merged> mergeBothWays(const MergeTarget& target, std::string_view input) {
    const TwoFiles files = splitInput(input);
    const std::optional<InfoEntries> entries = readInfoEntries(files.info);
    if (!entries)
        return std::nullopt;
    const std::string& entry = (*entries).*target.entry;
    Merged result;
    result.info = referenceLines(withoutByteOrderMark(files.info));
    result.marked = target.markApart && files.game.starts_with(byteOrderMark);
    result.old = referenceLines(target.markApart ? withoutByteOrderMark(files.game)
                                                 : std::string_view(files.game));

    LineReader oldReader = readerOnText(files.game, target.fileName);
    // The install streams the merge; it writes the same bytes and fails alike.
    const Streamed streamed =
        streamedMerge(target.stream, files.game, entry, target.fileName, bufferSizeFor(input));
    std::string merged;
    try {
        merged = target.merge(oldReader, entry);
    } catch (const InstallError& error) {
        KVX_FUZZ_CHECK(!streamed.written && streamed.error == error.description());
        KVX_FUZZ_CHECK(result.old.size() < target.fewestLines);
        KVX_FUZZ_CHECK(error.description().find(target.fileName) != std::string::npos);
        return std::nullopt;
    }
    KVX_FUZZ_CHECK(result.old.size() >= target.fewestLines);
    result.written = textFileBytes(merged);
    KVX_FUZZ_CHECK(streamed.written == result.written);
    return result;
}

// The bytes written are exactly these lines, each ended with CR LF.
inline void checkWrittenLines(const Merged& merged, const std::vector<std::string>& expected) {
    KVX_FUZZ_CHECK(referenceLines(merged.written) == expected);
    KVX_FUZZ_CHECK(merged.written == crlfFile(expected));
}

} // namespace kvx::fuzz
