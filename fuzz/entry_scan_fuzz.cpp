// Arbitrary patterns looked for in an arbitrary game text, as every change and list read a text:
// the scan says what a reading of the text's written form line by line finds (its mark, its lone
// LFs, its line ends, each match at the bytes it names and every resemblance), through buffers
// of any size, and with the text's pieces breaking at any byte of it. The text written through
// writeSpliced without splices is that written form, and a splice at a match takes out its bytes.
//
// The input: as for a merge (splitInput), the first file holds the patterns, separated by NUL
// bytes, each given the CR LF in front that makes it findable (an empty one stays empty, and is
// never found, as is one without a whole line); every second one must begin after the third
// line. The second file is the text.

#include "fuzz_support.h"

#include "texts/entry_scan.h"

#include <bit>

using namespace kvx;
using namespace kvx::fuzz;

namespace {

std::vector<SearchPattern> patternsOf(std::string_view bytes) {
    std::vector<SearchPattern> patterns;
    while (patterns.size() < 4) {
        const std::size_t nul = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, nul);
        patterns.push_back({piece.empty() ? std::string() : std::string(CRLF) + std::string(piece),
                            patterns.size() % 2 == 1});
        if (nul == std::string_view::npos)
            break;
        bytes.remove_prefix(nul + 1);
    }
    return patterns;
}

// A pattern's lines, what lies between the CR LFs after its first, written out afresh.
std::vector<std::string> partsOf(const std::string& pattern) {
    std::vector<std::string> parts;
    if (!pattern.starts_with(CRLF))
        return parts;
    std::size_t begin = 2;
    while (true) {
        const std::size_t end = pattern.find(CRLF, begin);
        parts.push_back(pattern.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 2;
    }
}

// What the scan must find in a text of these lines (by the line rules), after a mark or not.
TextScan expectedScan(bool mark, const std::vector<std::string>& lines,
                      const std::vector<SearchPattern>& patterns, std::string& written) {
    TextScan scan;
    scan.byteOrderMark = mark;
    scan.headEnd = scan.byteOrderMark ? byteOrderMark.size() : 0;
    const std::string body = crlfFile(lines);
    written = (scan.byteOrderMark ? std::string(byteOrderMark) : std::string()) + body;
    scan.content = fingerprintOf(written);
    scan.lineCount = lines.size();
    // Where each line begins in the body; the line after the last begins at its end.
    std::vector<std::uint64_t> starts{0};
    for (const std::string& line : lines) {
        starts.push_back(starts.back() + line.size() + 2);
        scan.loneLineFeeds |= line.find('\n') != std::string::npos;
    }
    if (lines.size() >= 3)
        scan.thirdLineEnd = scan.headEnd + starts[3];
    // The body with the CR LF in front that each pattern's first CR LF stands for at the head.
    const std::string stream = std::string(CRLF) + body;
    for (const SearchPattern& pattern : patterns) {
        std::vector<PatternMatch> matches;
        const std::vector<std::string> parts = partsOf(pattern.bytes);
        for (std::uint64_t line = 0; parts.size() >= 2 && line < lines.size(); ++line) {
            // The pattern's CR LF is the one before the line, at starts[line] in the stream.
            const std::uint64_t at = starts[line];
            if (stream.compare(at, pattern.bytes.size(), pattern.bytes) != 0)
                continue;
            if (pattern.afterThirdLine && (!scan.thirdLineEnd || at < starts[3] + 2))
                continue;
            if (matches.size() < matchesKept)
                matches.push_back({line, scan.headEnd + at + pattern.bytes.size() - 2});
        }
        scan.matches.push_back(std::move(matches));

        std::vector<Resemblance> resemblances;
        std::size_t telltales = 0;
        const std::size_t whole = parts.empty() ? 0 : parts.size() - 1;
        for (std::size_t i = 0; i < whole && i < 64; ++i)
            telltales += parts[i].empty() ? 0 : 1;
        for (std::uint64_t first = pattern.afterThirdLine ? 4 : 0; first < lines.size(); ++first) {
            std::uint64_t alike = 0;
            for (std::size_t i = 0; i < whole && i < 64 && first + i < lines.size(); ++i)
                if (!parts[i].empty() && lines[std::size_t(first + i)] == parts[i])
                    alike |= std::uint64_t(1) << i;
            if (std::size_t(std::popcount(alike)) * 2 > telltales &&
                resemblances.size() < matchesKept)
                resemblances.push_back({first, alike});
        }
        scan.resemblances.push_back(std::move(resemblances));
    }
    return scan;
}

bool sameMatches(const std::vector<std::vector<PatternMatch>>& a,
                 const std::vector<std::vector<PatternMatch>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& m, const auto& n) {
            return m.firstLine == n.firstLine && m.end == n.end;
        });
    });
}

bool sameResemblances(const std::vector<std::vector<Resemblance>>& a,
                      const std::vector<std::vector<Resemblance>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& r, const auto& s) {
            return r.firstLine == s.firstLine && r.alike == s.alike;
        });
    });
}

void checkScan(std::string_view text, const std::vector<std::string>& lines,
               const std::vector<SearchPattern>& patterns, std::size_t bufferSize,
               bool withWrite) {
    std::string written;
    const TextScan expected =
        expectedScan(text.starts_with(byteOrderMark), lines, patterns, written);
    TextSource source = textSourceOn(text, "Car_Strings_US.txt", bufferSize);
    const TextScan scan = scanText(source, patterns);
    KVX_FUZZ_CHECK(scan.byteOrderMark == expected.byteOrderMark);
    KVX_FUZZ_CHECK(scan.headEnd == expected.headEnd);
    KVX_FUZZ_CHECK(scan.loneLineFeeds == expected.loneLineFeeds);
    KVX_FUZZ_CHECK(scan.lineCount == expected.lineCount);
    KVX_FUZZ_CHECK(scan.thirdLineEnd == expected.thirdLineEnd);
    KVX_FUZZ_CHECK(scan.content == expected.content);
    KVX_FUZZ_CHECK(sameMatches(scan.matches, expected.matches));
    KVX_FUZZ_CHECK(sameResemblances(scan.resemblances, expected.resemblances));
    if (!withWrite)
        return;

    // The written form, and a splice at the first match found, against the bytes scanned.
    std::vector<Splice> splices;
    std::string spliced = written;
    for (std::size_t p = 0; p < patterns.size() && splices.empty(); ++p)
        if (!scan.matches[p].empty()) {
            const std::uint64_t removed = patterns[p].bytes.size() - 2;
            const std::uint64_t at = scan.matches[p].front().end - removed;
            splices.push_back({at, removed, "<entry>"});
            spliced.replace(std::size_t(at), std::size_t(removed), "<entry>");
        }
    for (const bool withSplice : {false, true}) {
        TextSource old = textSourceOn(text, "Car_Strings_US.txt", bufferSize);
        std::string out;
        TextSink sink = textSink([&out](std::string_view bytes) { out += bytes; }, bufferSize);
        writeSpliced(old, withSplice ? splices : std::vector<Splice>{}, scan.content, sink);
        flushSink(sink);
        KVX_FUZZ_CHECK(out == (withSplice ? spliced : written));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = bytesOf(data, size);
    const TwoFiles files = splitInput(input);
    const std::vector<SearchPattern> patterns = patternsOf(files.info);
    std::vector<std::string> lines = referenceLines(withoutByteOrderMark(files.game));
    checkScan(files.game, lines, patterns, bufferSizeFor(input), true);
    // A game text is read in pieces of textBufferSize: its first line made long enough that a
    // piece ends inside the text, at a byte the input chooses, the scan carries across. The
    // padding only lengthens the first line.
    if (!files.game.empty()) {
        const std::size_t mark = files.game.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
        const std::string padding(textBufferSize - (1 + input.size() % files.game.size()), 'x');
        std::string padded = files.game;
        padded.insert(mark, padding);
        if (lines.empty())
            lines.emplace_back();
        lines.front().insert(0, padding);
        checkScan(padded, lines, patterns, textBufferSize, false);
    }
    return 0;
}
