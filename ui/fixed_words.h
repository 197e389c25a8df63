#pragma once

// The window's status and car label texts are fixed words with a name, path or count in them. A
// label too narrow for the whole text shows its fixed words at the start and at the end whole and
// cuts what lies between them in its middle, so that it never loses what the message says.

#include <cstddef>
#include <string_view>

namespace kvx::layout {

struct FixedWords {
    std::size_t head = 0; // length of the fixed words at the start
    std::size_t tail = 0; // length of the fixed words at the end; never overlaps the head
};

// For any text; a text with no fixed words has none at either end. The fixed words are ASCII, so
// the lengths are the same in UTF-8 and UTF-16.
FixedWords fixedWordsOf(std::string_view text);

} // namespace kvx::layout
