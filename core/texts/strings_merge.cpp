#include "texts/strings_merge.h"

namespace kvx {

// A byte order mark heads the file, so it stays at the head, before the car's entry.
std::string mergeStrings(LineReader& us, std::string_view entry) {
    std::string text = skipByteOrderMark(us) ? std::string(byteOrderMark) : std::string();
    text += entry;
    text += CRLF;
    text += CRLF;
    text += readRestJoined(us);
    return text;
}

void streamStringsMerge(TextSource& us, std::string_view entry, TextSink& out) {
    if (skipByteOrderMark(us))
        put(out, byteOrderMark);
    put(out, entry);
    put(out, CRLF);
    put(out, CRLF);
    copyRemainingLines(us, out);
}

} // namespace kvx
