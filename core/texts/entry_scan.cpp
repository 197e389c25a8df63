#include "texts/entry_scan.h"

#include "platform/file_system.h"
#include "install_error.h"
#include "texts/line_reader.h"

#include <algorithm>
#include <cstring>
#include <bit>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

namespace kvx {

namespace {

// The text after its byte order mark, line by line in its written form, handed piece by piece to
// take.
void streamLines(TextSource& text, const std::function<void(std::string_view)>& take) {
    TextSink pieces = textSink(take);
    if (!atEnd(text))
        copyRemainingLines(text, pieces);
    flushSink(pieces);
}

// The whole text in its written form: its mark, then its lines.
void streamWritten(TextSource& text, const std::function<void(std::string_view)>& take) {
    if (skipByteOrderMark(text))
        take(byteOrderMark);
    streamLines(text, take);
}

// Adds the CRs and the LFs of bytes to crs and lfs. Counted in one-byte lanes over blocks short
// enough that no lane overflows, which the compiler turns into wide compares: a count kept in a
// 64-bit number per byte (std::count) runs over ten times slower.
void countLineEnds(const char* bytes, std::size_t size, std::uint64_t& crs, std::uint64_t& lfs) {
    constexpr std::size_t block = 240; // 16 lanes of 15 each at the most
    std::size_t i = 0;
    for (; i + block <= size; i += block) {
        unsigned char cr = 0;
        unsigned char lf = 0;
        for (std::size_t j = 0; j < block; ++j) {
            cr = static_cast<unsigned char>(cr + (bytes[i + j] == '\r'));
            lf = static_cast<unsigned char>(lf + (bytes[i + j] == '\n'));
        }
        crs += cr;
        lfs += lf;
    }
    for (; i < size; ++i) {
        crs += bytes[i] == '\r';
        lfs += bytes[i] == '\n';
    }
}

// A pattern's lines, as SearchPattern tells them: what lies between the CR LFs after its first.
std::vector<std::string_view> partsOf(const SearchPattern& pattern) {
    std::vector<std::string_view> parts;
    const std::string_view bytes = pattern.bytes;
    if (bytes.size() < 2 || bytes.substr(0, 2) != CRLF)
        return parts;
    std::size_t begin = 2;
    while (true) {
        const std::size_t end = bytes.find(CRLF, begin);
        parts.push_back(bytes.substr(begin, end - begin));
        if (end == std::string_view::npos)
            return parts;
        begin = end + 2;
    }
}

// Every pattern begins with a line end, so it can only begin where a line does: each line of the
// text is looked up once among the patterns' lines, and only a pattern whose first line it is
// gets compared whole. The window holds what a comparison or an unfinished line still needs.
struct Matcher {
    const std::vector<SearchPattern>& patterns;
    std::unordered_multimap<std::string_view, std::size_t> byFirstLine;
    // The patterns' telltale lines: which pattern, and which of its lines.
    std::unordered_multimap<std::string_view, std::pair<std::size_t, std::size_t>> byLine;
    std::vector<std::size_t> wholeLines; // of each pattern
    std::vector<std::size_t> telltales;  // of each pattern
    std::size_t longestLooked = 0;       // the longest line worth looking up
    std::string window;         // the stream from windowAt on
    std::uint64_t windowAt = 0; // where window begins in the stream (CR LF in front included)
    std::uint64_t lineAt = 2;   // the next line start to look at, in the stream
    std::uint64_t lineNumber = 0; // of the line that begins at lineAt
    bool inLongLine = false;    // lineAt is within a line passed over
    struct Candidate {
        std::uint64_t at; // where the pattern would begin, in the stream
        std::size_t pattern;
        std::uint64_t line;
    };
    std::vector<Candidate> candidates;
    // Resemblances still gathering lines, by (their last whole line, pattern, first line).
    std::map<std::tuple<std::uint64_t, std::size_t, std::uint64_t>, std::uint64_t> gathering;
    std::uint64_t firstCrs = 0; // up to the third
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    FingerprintInPieces print;
    TextScan scan;

    explicit Matcher(const std::vector<SearchPattern>& all) : patterns(all) {
        wholeLines.resize(patterns.size());
        telltales.resize(patterns.size());
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            const std::vector<std::string_view> parts = partsOf(patterns[p]);
            // A first line that only begins its line of the text is none to look up.
            if (parts.size() < 2)
                continue;
            byFirstLine.emplace(parts.front(), p);
            longestLooked = std::max(longestLooked, parts.front().size());
            wholeLines[p] = parts.size() - 1;
            // Lines beyond the 64 a mask holds are no telltale: no entry comes near them.
            for (std::size_t i = 0; i + 1 < parts.size() && i < 64; ++i)
                if (!parts[i].empty()) {
                    byLine.emplace(parts[i], std::make_pair(p, i));
                    longestLooked = std::max(longestLooked, parts[i].size());
                    ++telltales[p];
                }
        }
        scan.matches.resize(patterns.size());
        scan.resemblances.resize(patterns.size());
    }

    // The line ends counted by whole blocks: the first three found one by one (the third's place
    // is kept), the rest counted at once. In the written form every CR is followed by its LF, so
    // the text holds a lone LF exactly when it holds more LFs than CRs: counted too, by blocks,
    // instead of looking at each byte and the one before it.
    void takeText(std::string_view piece) {
        addPiece(print, piece);
        const char* const bytes = piece.data();
        const std::size_t size = piece.size();
        std::size_t from = 0;
        while (firstCrs < 3 && from < size) {
            const void* found = std::memchr(bytes + from, '\r', size - from);
            if (!found)
                break;
            const std::size_t i = std::size_t(static_cast<const char*>(found) - bytes);
            if (++firstCrs == 3)
                // Just after its LF, in the text; in the stream, the CR LF in front adds the 2.
                scan.thirdLineEnd = windowAt + window.size() + i;
            from = i + 1;
        }
        countLineEnds(bytes, size, crs, lfs);
        take(piece);
    }

    void settle(const Candidate& candidate) {
        const std::string& bytes = patterns[candidate.pattern].bytes;
        std::vector<PatternMatch>& matches = scan.matches[candidate.pattern];
        if (matches.size() >= matchesKept)
            return;
        if (window.compare(std::size_t(candidate.at - windowAt), bytes.size(), bytes) != 0)
            return;
        if (patterns[candidate.pattern].afterThirdLine &&
            (!scan.thirdLineEnd || candidate.at < *scan.thirdLineEnd + 2))
            return;
        matches.push_back({candidate.line, candidate.at + bytes.size() - 2});
    }

    // Compares the candidates whose bytes are all in the window; the matches of each pattern
    // come in the order of their places, as the candidates do.
    void settleComplete() {
        std::size_t kept = 0;
        for (const Candidate& candidate : candidates) {
            if (candidate.at + patterns[candidate.pattern].bytes.size() <= windowAt + window.size())
                settle(candidate);
            else
                candidates[kept++] = candidate;
        }
        candidates.resize(kept);
    }

    void keep(std::size_t pattern, std::uint64_t firstLine, std::uint64_t alike) {
        std::vector<Resemblance>& found = scan.resemblances[pattern];
        if (std::size_t(std::popcount(alike)) * 2 > telltales[pattern] &&
            found.size() < matchesKept)
            found.push_back({firstLine, alike});
    }

    // The resemblances whose whole lines have all gone by, up to line last.
    void finishGathering(std::uint64_t last) {
        while (!gathering.empty() && std::get<0>(gathering.begin()->first) <= last) {
            const auto& [key, alike] = *gathering.begin();
            keep(std::get<1>(key), std::get<2>(key), alike);
            gathering.erase(gathering.begin());
        }
    }

    void lookUpLine(std::string_view line) {
        if (line.size() <= longestLooked) {
            const auto [from, to] = byFirstLine.equal_range(line);
            for (auto i = from; i != to; ++i)
                if (scan.matches[i->second].size() < matchesKept)
                    candidates.push_back({lineAt - 2, i->second, lineNumber});
            const auto [lineFrom, lineTo] = byLine.equal_range(line);
            for (auto i = lineFrom; i != lineTo; ++i) {
                const auto [pattern, part] = i->second;
                if (lineNumber < part)
                    continue;
                const std::uint64_t first = lineNumber - part;
                // The descriptor's fourth line is the first an entry's first line can stand on.
                if (patterns[pattern].afterThirdLine && first < 4)
                    continue;
                gathering[{first + wholeLines[pattern] - 1, pattern, first}] |= std::uint64_t(1)
                                                                               << part;
            }
        }
        finishGathering(lineNumber);
    }

    void take(std::string_view piece) {
        window += piece;
        const std::uint64_t windowEnd = windowAt + window.size();
        while (lineAt < windowEnd) {
            const std::size_t start = std::size_t(lineAt - windowAt);
            const std::size_t cr = window.find('\r', start);
            if (cr == std::string::npos) {
                // A line longer than every line looked for is none of them: passed over to its
                // end.
                if (inLongLine || window.size() - start > longestLooked) {
                    inLongLine = true;
                    lineAt = windowEnd;
                }
                break;
            }
            if (inLongLine)
                finishGathering(lineNumber);
            else
                lookUpLine(std::string_view(window).substr(start, cr - start));
            inLongLine = false;
            // The next line begins after the CR LF; its LF may not be here yet.
            lineAt = windowAt + cr + 2;
            ++lineNumber;
        }
        // Candidates in the order of their places, whichever line found them.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.at < b.at; });
        settleComplete();

        // What is still needed: the unfinished line with the CR LF before it, and every
        // candidate's bytes.
        std::uint64_t needed = inLongLine ? windowEnd : std::min(lineAt - 2, windowEnd);
        for (const Candidate& candidate : candidates)
            needed = std::min(needed, candidate.at);
        if (needed > windowAt) {
            window.erase(0, std::size_t(needed - windowAt));
            windowAt = needed;
        }
    }
};

} // namespace

std::size_t telltaleLines(const SearchPattern& pattern) {
    const std::vector<std::string_view> parts = partsOf(pattern);
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < parts.size() && i < 64; ++i)
        count += parts[i].empty() ? 0 : 1;
    return count;
}

std::size_t linesTaken(const SearchPattern& pattern) {
    const std::vector<std::string_view> parts = partsOf(pattern);
    if (parts.empty())
        return 0;
    return parts.size() - (parts.back().empty() ? 1 : 0);
}

TextScan scanText(TextSource& text, const std::vector<SearchPattern>& patterns) {
    Matcher matcher(patterns);
    const bool mark = skipByteOrderMark(text);
    if (mark)
        addPiece(matcher.print, byteOrderMark);
    matcher.take(CRLF);
    streamLines(text, [&](std::string_view piece) { matcher.takeText(piece); });
    matcher.finishGathering(std::numeric_limits<std::uint64_t>::max());
    TextScan scan = std::move(matcher.scan);
    scan.content = finished(matcher.print);
    scan.lineCount = matcher.crs;
    scan.loneLineFeeds = matcher.lfs > matcher.crs;
    scan.byteOrderMark = mark;
    if (mark) {
        const std::uint64_t shift = byteOrderMark.size();
        scan.headEnd = shift;
        if (scan.thirdLineEnd)
            *scan.thirdLineEnd += shift;
        for (std::vector<PatternMatch>& matches : scan.matches)
            for (PatternMatch& match : matches)
                match.end += shift;
    }
    return scan;
}

void writeSpliced(TextSource& old, const std::vector<Splice>& splices, const Fingerprint& scanned,
                  TextSink& out) {
    FingerprintInPieces print;
    std::uint64_t position = 0; // in the old text
    std::size_t next = 0;       // the next splice
    std::uint64_t skipping = 0; // old bytes still to drop
    auto emitDue = [&] {
        while (next < splices.size() && splices[next].at == position && skipping == 0) {
            put(out, splices[next].inserted);
            skipping = splices[next].removed;
            ++next;
            if (skipping != 0)
                break;
        }
    };
    streamWritten(old, [&](std::string_view piece) {
        addPiece(print, piece);
        while (!piece.empty()) {
            emitDue();
            if (skipping != 0) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(skipping, piece.size()));
                skipping -= n;
                position += n;
                piece.remove_prefix(n);
                continue;
            }
            const std::uint64_t until =
                next < splices.size() ? splices[next].at - position : piece.size();
            const std::size_t n = std::size_t(std::min<std::uint64_t>(until, piece.size()));
            put(out, piece.substr(0, n));
            position += n;
            piece.remove_prefix(n);
        }
    });
    emitDue();
    if (finished(print) != scanned || next != splices.size() || skipping != 0)
        throw InstallError(utf8Of(old.path) +
                           " was changed by another program while the installer worked on it. "
                           "Nothing was changed; try again.");
}

} // namespace kvx
