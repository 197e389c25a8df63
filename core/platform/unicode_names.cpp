/*
 * Brings names to their canonical decomposition, so that an accented letter written as one code
 * point equals the same letter followed by its mark, and then compares them by the Windows rule. A
 * name is decoded to code points, each is decomposed, runs of marks are put in order, and the
 * result is encoded as UTF-8 again. Bytes that are not UTF-8 pass through all these steps
 * unchanged.
 */
#include "platform/unicode_names.h"

#include "platform/windows_names.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace kvx {

namespace {

// One step of a decomposition; second is 0 where a code point maps to a single other one. The
// table must be sorted by codePoint, since decompose searches it by halves.
struct CanonicalDecomposition {
    char32_t codePoint, first, second;
};
// Both ends belong to the range. The ranges must be sorted and must not overlap, and a code point
// outside them has class 0.
struct CombiningClassRange {
    char32_t first, last;
    std::uint8_t combiningClass;
};

#include "platform/unicode_tables.inc"

// A byte that is not part of UTF-8, carried beyond the code points so that it comes back as it was.
constexpr char32_t rawByte = 0x110000;

std::vector<char32_t> codePointsOf(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a continuation byte or a value from
        // 0xF8 up, which cannot begin a sequence.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                                 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                        : lead & 0x07;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next >> 6) == 0x2;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies past the last code point are not UTF-8.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below the 0x80 that two bytes must reach, so they are
        // refused. The length is known to be 1 to 4 once valid holds.
        valid = valid && point >= smallest[length] && point <= 0x10FFFF &&
                (point < 0xD800 || point > 0xDFFF);
        if (!valid) {
            // Only the lead byte is used up, and the next one is tried as a new start: C3 41 gives
            // a raw C3 and then the letter A.
            points.push_back(rawByte + lead);
            ++i;
            continue;
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

void appendUtf8(std::string& out, char32_t point) {
    // Raw bytes are tested first, since the last branch would otherwise encode them as four bytes.
    if (point >= rawByte) {
        out += static_cast<char>(point - rawByte);
    } else if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Appends the full decomposition of one code point. A table entry is a single step, so its parts
// are decomposed in turn: U+1EA5 gives U+00E2 and U+0301, and U+00E2 then gives a and U+0302.
void decompose(char32_t point, std::vector<char32_t>& out) {
    // Hangul syllables, by Unicode's formula.
    constexpr char32_t sBase = 0xAC00, lBase = 0x1100, vBase = 0x1161, tBase = 0x11A7;
    constexpr char32_t vCount = 21, tCount = 28, sCount = 19 * vCount * tCount;
    if (point >= sBase && point < sBase + sCount) {
        const char32_t index = point - sBase;
        out.push_back(lBase + index / (vCount * tCount));
        out.push_back(vBase + (index % (vCount * tCount)) / tCount);
        // A remainder of 0 means the syllable has no final consonant: U+AC00 gives U+1100 and
        // U+1161, while U+AC01 adds U+11A8.
        if (index % tCount != 0)
            out.push_back(tBase + index % tCount);
        return;
    }
    const auto found = std::lower_bound(
        std::begin(canonicalDecompositions), std::end(canonicalDecompositions), point,
        [](const CanonicalDecomposition& d, char32_t p) { return d.codePoint < p; });
    if (found == std::end(canonicalDecompositions) || found->codePoint != point) {
        out.push_back(point);
        return;
    }
    decompose(found->first, out);
    if (found->second != 0)
        decompose(found->second, out);
}

std::uint8_t combiningClassOf(char32_t point) {
    // Finds the first range that starts after the point, so only the one before it can hold the
    // point; its last value then rules out a gap between ranges.
    const auto found = std::upper_bound(
        std::begin(combiningClasses), std::end(combiningClasses), point,
        [](char32_t p, const CombiningClassRange& r) { return p < r.first; });
    if (found == std::begin(combiningClasses))
        return 0;
    const CombiningClassRange& range = *std::prev(found);
    return point <= range.last ? range.combiningClass : 0;
}

} // namespace

std::string decomposedName(std::string_view name) {
    std::vector<char32_t> points;
    for (const char32_t point : codePointsOf(name))
        decompose(point, points);
    // Marks in a row go by their combining classes, those of one class in their own order.
    for (std::size_t i = 0; i < points.size();) {
        if (combiningClassOf(points[i]) == 0) {
            ++i;
            continue;
        }
        // Marks are sorted only within their run, as a code point of class 0 must keep its place.
        // U+0301 (class 230) followed by U+0323 (class 220) changes places, so both typing orders
        // give one name. The sort must be stable, because the order of marks of one class carries
        // meaning.
        std::size_t end = i;
        while (end < points.size() && combiningClassOf(points[end]) != 0)
            ++end;
        std::stable_sort(points.begin() + std::ptrdiff_t(i), points.begin() + std::ptrdiff_t(end),
                         [](char32_t a, char32_t b) {
                             return combiningClassOf(a) < combiningClassOf(b);
                         });
        i = end;
    }
    std::string out;
    for (const char32_t point : points)
        appendUtf8(out, point);
    return out;
}

bool sameCarName(std::string_view a, std::string_view b) {
    // A name of ASCII alone is its own decomposition: the look for a car among thousands of
    // others, most of them named in ASCII, then decomposes none of them.
    const auto ascii = [](std::string_view name) {
        return std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // Both names must be ASCII for the short way: U+212A, the Kelvin sign, decomposes to a plain
    // K, so a name outside ASCII can still equal one within it.
    if (ascii(a) && ascii(b))
        return sameNameOnWindows(a, b);
    return sameNameOnWindows(decomposedName(a), decomposedName(b));
}

} // namespace kvx
