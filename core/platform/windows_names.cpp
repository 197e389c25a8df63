/*
 * Judges file names as Windows would: whether it can hold a name, whether two names are one, and
 * which is listed first. The two comparisons read both names through Utf16Units and put each unit
 * through upperUnit, so that they agree on what letter case is. The refusals work on the UTF-8
 * bytes instead, as the forbidden characters and device names are all ASCII.
 */
#include "platform/windows_names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace kvx {

namespace {

// The part of a name Windows compares with its device names: before the first dot, without
// trailing spaces, in upper case.
std::string upperStem(std::string_view name) {
    // Without a dot, find gives npos and substr takes the whole name. "nul .tar.gz" is cut to "nul
    // " and ends as "NUL".
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return stem;
}

// The upper case of one UTF-16 code unit, for the letters of the Latin, Greek and Cyrillic
// alphabets as Windows' own table maps them.
char16_t upperUnit(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: upper and lower case side by side.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return char16_t(c & ~1u);
    // In these two ranges the capitals have the odd numbers: 0x13A becomes 0x139, while 0x139
    // stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1u) ? c : char16_t(c - 1);
    // The final sigma 0x3C2 is left out, as 0x20 below it no letter stands; it shares the capital
    // 0x3A3 with the ordinary sigma 0x3C3.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

// The UTF-16 code units of a UTF-8 name, one by one.
struct Utf16Units {
    std::string_view text;
    std::size_t at = 0;
    char16_t pending = 0; // the low surrogate of a pair whose high one was given

    bool done() const { return at >= text.size() && pending == 0; }

    char16_t next() {
        // A low surrogate is at least 0xDC00, so zero can stand for "none pending".
        if (pending != 0)
            return std::exchange(pending, char16_t(0));
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1Fu
                         : length == 3 ? lead & 0x0Fu
                                       : lead & 0x07u;
        for (std::size_t i = 1; i < length; ++i) {
            if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            point = (point << 6) | (byte(at + i) & 0x3Fu);
        }
        // A code point has to need the length it was written in, so E0 80 80 is malformed even
        // though its bytes have the right pattern.
        const bool wellFormed =
            length == 1 || (length == 2 && point >= 0x80) ||
            (length == 3 && point >= 0x800 && (point < 0xD800 || point > 0xDFFF)) ||
            (length == 4 && point >= 0x10000 && point <= 0x10FFFF);
        // Only one byte is used up, so reading starts afresh at the very next one. A stray 0x80
        // gives 0xDC80, a unit no well-formed name gives at the start of a character.
        if (!wellFormed) {
            ++at;
            return char16_t(0xDC00 + lead);
        }
        at += length;
        if (point < 0x10000)
            return char16_t(point);
        // U+1F600 leaves 0xF600 here: the low surrogate 0xDE00 waits in pending and the high one
        // 0xD83D is given first.
        point -= 0x10000;
        pending = char16_t(0xDC00 + (point & 0x3FF));
        return char16_t(0xD800 + (point >> 10));
    }
};

} // namespace

bool comesBefore(std::string_view a, std::string_view b) {
    Utf16Units left{a};
    Utf16Units right{b};
    while (!left.done() && !right.done()) {
        const char16_t l = upperUnit(left.next());
        const char16_t r = upperUnit(right.next());
        if (l != r)
            return l < r;
    }
    // Where one name is the beginning of the other, the shorter comes first.
    if (left.done() != right.done())
        return left.done();
    return a < b;
}

bool sameNameOnWindows(std::string_view a, std::string_view b) {
    Utf16Units left{a};
    Utf16Units right{b};
    while (!left.done() && !right.done())
        if (upperUnit(left.next()) != upperUnit(right.next()))
            return false;
    // Both must be used up, or "car" would equal "cars".
    return left.done() && right.done();
}

bool isReservedName(std::string_view name) {
    const std::string stem = upperStem(name);
    static const std::array<std::string_view, 4> devices = {"CON", "PRN", "AUX", "NUL"};
    const bool numbered = stem.size() == 4 &&
                          (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
                          stem[3] <= '9';
    return numbered || std::find(devices.begin(), devices.end(), stem) != devices.end();
}

std::string windowsNameProblem(const std::string& name) {
    // The bytes are taken as unsigned so that those of non-ASCII letters, 0x80 and up, do not
    // count as below 0x20.
    for (unsigned char c : name) {
        if (c < 0x20)
            return "Windows cannot hold this name: it holds a control character";
        if (std::string_view("<>:\"/\\|?*").find(char(c)) != std::string_view::npos)
            return std::string("Windows cannot hold this name: it holds the character ") + char(c);
    }
    if (!name.empty() && name.back() == '.')
        return "Windows cannot hold this name: it ends in a dot";
    if (!name.empty() && name.back() == ' ')
        return "Windows cannot hold this name: it ends in a space";
    if (isReservedName(name))
        return "Windows cannot hold this name: " + upperStem(name) + " is the name of a device";
    return {};
}

std::string lowerAscii(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace kvx
