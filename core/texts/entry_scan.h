#pragma once

// Finding cars' entries in a game text, and writing the text with entries put in or taken out,
// both streamed through fixed buffers whatever the text's size. Both work on the text as a merge
// writes it: every line end CR LF, the last line too (copyRemainingLines). Offsets count bytes of
// that text. An install leaves a text in that form, so for a text written by the installer they
// are plain file offsets.

#include "platform/fingerprint.h"
#include "texts/text_stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// Bytes looked for in the text with one CR LF put in front of it: each pattern begins with CR LF
// and so matches only at a line start, the text's first line included. A pattern that does not
// begin so is never found.
struct SearchPattern {
    std::string bytes;
    // The match itself (without what the added CR LF stands for) must begin after the text's
    // third line end: the descriptor's first three lines are never part of an entry.
    bool afterThirdLine = false;
};

struct TextScan {
    Fingerprint content;                       // of the text in its written form
    std::uint64_t lineCount = 0;               // its line ends
    std::optional<std::uint64_t> thirdLineEnd; // the offset just after it
    // For each pattern, where its first match ends; nothing when there is none (always for an
    // empty pattern).
    std::vector<std::optional<std::uint64_t>> matchEnds;
};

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
