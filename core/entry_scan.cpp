#include "entry_scan.h"

#include "file_system.h"
#include "install_error.h"
#include "line_reader.h"

#include <algorithm>

namespace kvx {

namespace {

// The text in its written form, handed piece by piece to take.
void streamWritten(TextSource& text, const std::function<void(std::string_view)>& take) {
    TextSink pieces = textSink(take);
    if (!atEnd(text))
        copyRemainingLines(text, pieces);
    flushSink(pieces);
}

struct Matcher {
    const std::vector<SearchPattern>& patterns;
    std::size_t keep = 0;        // bytes kept from one piece to the next: a match may span them
    std::string window;          // the end of the stream seen so far
    std::uint64_t windowAt = 0;  // where window begins in the stream (CR LF in front included)
    std::uint64_t crs = 0;
    FingerprintInPieces print;
    TextScan scan;

    explicit Matcher(const std::vector<SearchPattern>& all) : patterns(all) {
        for (const SearchPattern& pattern : patterns)
            keep = std::max(keep, pattern.bytes.size());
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

    void take(std::string_view piece) {
        const std::size_t before = window.size();
        window += piece;
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            const std::string& bytes = patterns[p].bytes;
            if (scan.matchEnds[p] || bytes.empty())
                continue;
            // Only matches that end in the new piece: the others were looked at before.
            std::size_t from = before >= bytes.size() ? before - bytes.size() + 1 : 0;
            for (std::size_t found = window.find(bytes, from); found != std::string::npos;
                 found = window.find(bytes, found + 1)) {
                const std::uint64_t start = windowAt + found; // in the text, plus 2
                if (patterns[p].afterThirdLine &&
                    (!scan.thirdLineEnd || start < *scan.thirdLineEnd + 2))
                    continue;
                scan.matchEnds[p] = start + bytes.size() - 2;
                break;
            }
        }
        if (window.size() > keep) {
            const std::size_t drop = window.size() - keep;
            window.erase(0, drop);
            windowAt += drop;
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
    std::uint64_t position = 0;   // in the old text
    std::size_t next = 0;         // the next splice
    std::uint64_t skipping = 0;   // old bytes still to drop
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
