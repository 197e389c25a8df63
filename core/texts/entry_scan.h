#pragma once

// Finding cars' entries in a game text, and writing the text with entries put in or taken out,
// both streamed through fixed buffers whatever the text's size. Both work on the text as a merge
// writes it: a UTF-8 byte order mark at its head kept as it is, then every line end CR LF, the
// last line too (copyRemainingLines). Offsets count bytes of that text, the mark included. An
// install leaves a text in that form, so for a text written by the installer they are plain file
// offsets.
//
// The mark is not part of the first line: an entry at the head of a text with a mark stands right
// after it, as the strings merge puts it there.

#include "platform/fingerprint.h"
#include "texts/text_stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// Bytes looked for in the text with one CR LF put in front of it: each pattern begins with CR LF
// and so matches only at a line start, the text's first line included. A pattern that does not
// begin so is never found, nor one without a whole line (every entry has several): its lines are
// looked up as whole lines of the text.
struct SearchPattern {
    std::string bytes;
    // The match itself (without what the added CR LF stands for) must begin after the text's
    // third line end: the descriptor's first three lines are never part of an entry.
    bool afterThirdLine = false;
};

// A pattern's lines are what lies between its CR LFs: all of them whole lines of the text but
// the last, which only begins its line (a descriptor entry's ninth line shares its line with the
// text after it; a strings entry's last CR LF ends its empty line).
struct PatternMatch {
    std::uint64_t firstLine = 0; // the text's line that holds the pattern's first line, from 0
    std::uint64_t end = 0;       // just after the match
};

// Lines of the text standing as a pattern's lines stand in it, one line apart as there, where
// the whole pattern is not: what is left of an entry that was edited. Only the pattern's whole
// lines that are not empty count.
struct Resemblance {
    std::uint64_t firstLine = 0; // where the pattern's first line would be
    std::uint64_t alike = 0;     // bit i: the pattern's line i is there as it is in the pattern
};

// How many lines of a pattern count towards a resemblance: its whole lines that are not empty.
std::size_t telltaleLines(const SearchPattern& pattern);
// The lines a pattern takes in the text from its first line on: its whole lines.
std::size_t linesTaken(const SearchPattern& pattern);

struct TextScan {
    Fingerprint content;        // of the text in its written form
    bool byteOrderMark = false; // the text begins with one
    bool loneLineFeeds = false; // it holds an LF without a CR before it
    std::uint64_t lineCount = 0;               // its line ends
    std::optional<std::uint64_t> thirdLineEnd; // the offset just after it
    std::uint64_t headEnd = 0;                 // where its first line begins: after the mark
    // For each pattern, its matches in the order of their places (the first matchesKept of
    // them); none for an empty pattern.
    std::vector<std::vector<PatternMatch>> matches;
    // For each pattern, where more than half its telltale lines stand (the first matchesKept).
    std::vector<std::vector<Resemblance>> resemblances;
};

// No car's entry stands more often than this in a text the installer wrote; a text that repeats
// one beyond it is searched no further for it, so that any text takes the same memory.
inline constexpr std::size_t matchesKept = 64;

TextScan scanText(TextSource& text, const std::vector<SearchPattern>& patterns);

// At offset at, removed bytes of the old text are dropped and inserted is written in their place.
struct Splice {
    std::uint64_t at = 0;
    std::uint64_t removed = 0;
    std::string inserted;
};

// The text in its written form with the splices (sorted by offset, not overlapping) made. The old
// text must be the one scanned: when its fingerprint differs, InstallError says that another
// program changed the file, and nothing of the result is to be kept.
void writeSpliced(TextSource& old, const std::vector<Splice>& splices, const Fingerprint& scanned,
                  TextSink& out);

} // namespace kvx
