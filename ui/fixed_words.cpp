/*
 * Measures the fixed words at both ends of a label's text with two patterns, one tied to its start
 * and one to its end.
 */
#include "fixed_words.h"

#include <algorithm>
#include <regex>
#include <string>

namespace kvx::layout {

FixedWords fixedWordsOf(std::string_view text) {
    static const std::regex head(
        "^(Car to be installed: |Path=|Missing folder: |No folder in |Copying \\d+ of \\d+: )");
    static const std::regex tail(
        "( is not KVX4400\\.exe| Already Exists!!!!| is not a usable folder name|, \\d+%)$");
    const std::string whole(text);
    FixedWords words;
    std::smatch match;
    if (std::regex_search(whole, match, head)) {
        words.head = std::size_t(match.length(0));
    }
    if (std::regex_search(whole, match, tail)) {
        // Head and tail can share a space: in "Car to be installed: Already Exists!!!!", 39 long,
        // the head takes 21, so the tail's 19 is cut to 18.
        words.tail = std::min(std::size_t(match.length(0)), whole.size() - words.head);
    }
    return words;
}

} // namespace kvx::layout
