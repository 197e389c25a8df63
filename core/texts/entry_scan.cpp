#include "texts/entry_scan.h"

#include "platform/file_system.h"
#include "install_error.h"
#include "texts/line_reader.h"

#include <algorithm>
#include <unordered_map>

namespace kvx {

namespace {

// The text in its written form, handed piece by piece to take.
void streamWritten(TextSource& text, const std::function<void(std::string_view)>& take) {
    TextSink pieces = textSink(take);
    if (!atEnd(text))
        copyRemainingLines(text, pieces);
    flushSink(pieces);
}

// Every pattern begins with a line end, so it can only begin where a line does: each line of the
// text is looked up once among the patterns' first lines, and only a pattern whose first line it
// is gets compared whole. The window holds what a comparison or an unfinished line still needs.
struct Matcher {
    const std::vector<SearchPattern>& patterns;
    std::unordered_multimap<std::string_view, std::size_t> byFirstLine;
    std::size_t longestFirstLine = 0;
    std::string window;         // the stream from windowAt on
    std::uint64_t windowAt = 0; // where window begins in the stream (CR LF in front included)
    std::uint64_t lineAt = 2;   // the next line start to look at, in the stream
    bool inLongLine = false;    // lineAt is within a line passed over
    struct Candidate {
        std::uint64_t at; // where the pattern would begin, in the stream
        std::size_t pattern;
    };
    std::vector<Candidate> candidates;
    std::uint64_t crs = 0;
    FingerprintInPieces print;
    TextScan scan;

    explicit Matcher(const std::vector<SearchPattern>& all) : patterns(all) {
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            const std::string_view bytes = patterns[p].bytes;
            if (bytes.size() < 2 || bytes.substr(0, 2) != CRLF)
                continue;
            const std::string_view first = bytes.substr(2, bytes.find('\r', 2) - 2);
            byFirstLine.emplace(first, p);
            longestFirstLine = std::max(longestFirstLine, first.size());
        }
        scan.matchEnds.resize(patterns.size());
    }

    void takeText(std::string_view piece) {
        addPiece(print, piece);
        for (std::size_t i = 0; i < piece.size(); ++i)
            if (piece[i] == '\r' && ++crs == 3)
                // Just after its LF, in the text; in the stream, the CR LF in front adds the 2.
                scan.thirdLineEnd = windowAt + window.size() + i;
        take(piece);
    }

    void settle(const Candidate& candidate) {
        const std::string& bytes = patterns[candidate.pattern].bytes;
        std::optional<std::uint64_t>& end = scan.matchEnds[candidate.pattern];
        if (end)
            return;
        if (window.compare(std::size_t(candidate.at - windowAt), bytes.size(), bytes) != 0)
            return;
        if (patterns[candidate.pattern].afterThirdLine &&
            (!scan.thirdLineEnd || candidate.at < *scan.thirdLineEnd + 2))
            return;
        end = candidate.at + bytes.size() - 2;
    }

    // Compares the candidates whose bytes are all in the window; the first match of each pattern
    // is the one that begins first, and candidates come in the order of their places.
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

    void take(std::string_view piece) {
        window += piece;
        const std::uint64_t windowEnd = windowAt + window.size();
        while (lineAt < windowEnd) {
            const std::size_t start = std::size_t(lineAt - windowAt);
            const std::size_t cr = window.find('\r', start);
            if (cr == std::string::npos) {
                // A line longer than every first line is none of them: passed over to its end.
                if (inLongLine || window.size() - start > longestFirstLine) {
                    inLongLine = true;
                    lineAt = windowEnd;
                }
                break;
            }
            const std::size_t length = cr - start;
            if (!inLongLine && length <= longestFirstLine) {
                const auto [from, to] =
                    byFirstLine.equal_range(std::string_view(window).substr(start, length));
                for (auto i = from; i != to; ++i)
                    if (!scan.matchEnds[i->second])
                        candidates.push_back({lineAt - 2, i->second});
            }
            inLongLine = false;
            // The next line begins after the CR LF; its LF may not be here yet.
            lineAt = windowAt + cr + 2;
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

TextScan scanText(TextSource& text, const std::vector<SearchPattern>& patterns) {
    Matcher matcher(patterns);
    matcher.take(CRLF);
    streamWritten(text, [&](std::string_view piece) { matcher.takeText(piece); });
    matcher.scan.content = finished(matcher.print);
    matcher.scan.lineCount = matcher.crs;
    return std::move(matcher.scan);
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
