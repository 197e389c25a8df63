#include "texts/descriptor_merge.h"

#include "platform/file_system.h"
#include "install_error.h"

namespace kvx {

namespace {

[[noreturn]] void failNoPlace(const std::filesystem::path& path, bool loneLineFeeds) {
    // A file saved with LF alone is one line by the game's rules: say so, not only the count.
    if (loneLineFeeds)
        throw InstallError("Cannot add the car to " + utf8Of(path) +
                           ": the file has only line feeds (LF) as line ends; save it with "
                           "Windows line ends (CR LF).");
    throw InstallError("Cannot add the car to " + utf8Of(path) +
                       ": the file has fewer than four lines.");
}

} // namespace

std::string mergeDescriptor(LineReader& old, std::string_view entry) {
    std::string text;
    for (int i = 0; i < 3 && !atEnd(old); ++i) {
        text += readLine(old);
        text += CRLF;
    }
    if (atEnd(old))
        failNoPlace(old.path, old.loneLineFeedSeen);
    text += entry;
    text += readLine(old);
    text += CRLF;
    if (!atEnd(old))
        text += readRestJoined(old);
    return text;
}

void streamDescriptorMerge(TextSource& old, std::string_view entry, TextSink& out) {
    for (int i = 0; i < 3 && !atEnd(old); ++i)
        copyLine(old, out);
    if (atEnd(old))
        failNoPlace(old.path, old.loneLineFeedSeen);
    put(out, entry);
    copyLine(old, out);
    // After a fourth and last line, its line end is followed by the write's own.
    if (atEnd(old))
        put(out, CRLF);
    else
        copyRemainingLines(old, out);
}

} // namespace kvx
