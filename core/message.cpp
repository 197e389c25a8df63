/*
 * Builds the messages shown to the player, with control characters and bytes that are not UTF-8
 * written out as escapes. shownName and shownText both go through escaped and differ only in
 * whether line ends stay; escaped asks sequenceLength how far each character beyond ASCII reaches.
 * named escapes the name alone and takes head and tail as they are, so text from outside belongs
 * in the name.
 */
#include "message.h"

#include <utility>

namespace kvx {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence at the head of text, or 0.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must hold at least one byte; escaped calls this only before its end.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The range allowed for the second byte, which some leads narrow below. E0 80 80 fails because
    // its second byte is under A0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

std::string escaped(std::string_view text, bool keepLineEnds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (keepLineEnds && (c == '\n' || c == '\r'))
                out += char(c);
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else
                appendByteEscape(out, c);
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(text.substr(i));
        // Only this one byte is escaped and the next is looked at afresh, so a good character
        // after a broken one survives: C3 41 comes out as \xc3A.
        if (length == 0) {
            appendByteEscape(out, c);
            ++i;
            continue;
        }
        // U+0080 to U+009F: the C1 controls, which some terminals obey as escapes.
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out += "\\u00";
            const auto point = static_cast<unsigned char>(text[i + 1]);
            out += hexDigits[point >> 4];
            out += hexDigits[point & 0xF];
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

} // namespace

std::string shownName(std::string_view name) {
    return escaped(name, false);
}

std::string shownText(std::string_view text) {
    return escaped(text, true);
}

Message named(std::string head, std::string_view name, std::string tail) {
    return {std::move(head), shownName(name), std::move(tail)};
}

Message plain(std::string_view text) {
    return {"", shownText(text), ""};
}

Message copyProgress(std::size_t number, std::size_t count, std::string_view fileName,
                     unsigned percent) {
    return named("Copying " + std::to_string(number) + " of " + std::to_string(count) + ": ",
                 fileName, percent > 0 ? ", " + std::to_string(percent) + "%" : "");
}

} // namespace kvx
