#include "strings_merge.h"

namespace kvx {

std::string mergeStrings(LineReader& us, std::string_view entry) {
    std::string text(entry);
    text += CRLF;
    text += CRLF;
    text += readRestJoined(us);
    return text;
}

} // namespace kvx
