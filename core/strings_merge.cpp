/*
 * Writes the entry first, then two line ends, then the old text's remaining lines, built in memory
 * or streamed.
 */
#include "strings_merge.h"

namespace kvx {

std::string mergeStrings(LineReader& us, std::string_view entry) {
    std::string text(entry);
    text += CRLF;
    text += CRLF;
    text += readRestJoined(us);
    return text;
}

void streamStringsMerge(TextSource& us, std::string_view entry, TextSink& out) {
    put(out, entry);
    put(out, CRLF);
    put(out, CRLF);
    copyRemainingLines(us, out);
}

} // namespace kvx
