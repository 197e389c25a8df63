#include "texts/entry_place.h"

namespace kvx {

std::string descriptorNoPlace(std::uint64_t lineCount, bool loneLineFeeds) {
    if (lineCount >= 4)
        return {};
    // A file saved with LF alone is one line by the game's rules: say so, not only the count.
    if (loneLineFeeds)
        return "the file has only line feeds (LF) as line ends; save it with Windows line ends "
               "(CR LF)";
    return "the file has fewer than four lines";
}

std::string stringsNoPlace(std::uint64_t lineCount) {
    return lineCount == 0 ? "the file is empty" : "";
}

} // namespace kvx
