/*
 * Puts an entry between the third and fourth lines of a text, either as a string that lacks the
 * final CRLF or streamed with it. Both forms refuse a text without a fourth line before adding the
 * entry, but the streamed one has by then put the lines it found into out.
 */
#include "texts/descriptor_merge.h"

#include "platform/file_system.h"
#include "install_error.h"
#include "texts/entry_place.h"

namespace kvx {

namespace {

[[noreturn]] void failNoPlace(const std::filesystem::path& path, std::size_t lines,
                              bool loneLineFeeds) {
    throw InstallError("Cannot add the car to " + utf8Of(path) + ": " +
                       descriptorNoPlace(lines, loneLineFeeds) + ".");
}

} // namespace

std::string mergeDescriptor(LineReader& old, std::string_view entry) {
    std::string text;
    for (int i = 0; i < 3 && !atEnd(old); ++i) {
        text += readLine(old);
        text += CRLF;
    }
    if (atEnd(old))
        failNoPlace(old.path, old.linesRead, old.loneLineFeedSeen);
    text += entry;
    text += readLine(old);
    text += CRLF;
    // readRestJoined raises at the end of the text, so a text of exactly four lines must skip it.
    if (!atEnd(old))
        text += readRestJoined(old);
    return text;
}

void streamDescriptorMerge(TextSource& old, std::string_view entry, TextSink& out) {
    for (int i = 0; i < 3 && !atEnd(old); ++i)
        copyLine(old, out);
    if (atEnd(old))
        failNoPlace(old.path, old.linesRead, old.loneLineFeedSeen);
    put(out, entry);
    copyLine(old, out);
    // After a fourth and last line, its line end is followed by the write's own.
    if (atEnd(old))
        put(out, CRLF);
    else
        copyRemainingLines(old, out);
}

} // namespace kvx
