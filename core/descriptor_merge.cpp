/*
 * Rebuilds the old text with entry put at the start of its fourth line, right before what stood
 * there.
 */
#include "descriptor_merge.h"

#include "file_system.h"
#include "install_error.h"

namespace kvx {

std::string mergeDescriptor(LineReader& old, std::string_view entry) {
    std::string text;
    for (int i = 0; i < 3 && !atEnd(old); ++i) {
        text += readLine(old);
        text += CRLF;
    }
    if (atEnd(old))
        throw InstallError("Cannot add the car to " + utf8Of(old.path) +
                           ": the file has fewer than four lines.");
    // No CRLF follows entry here, so a break it needs must be part of it.
    text += entry;
    text += readLine(old);
    text += CRLF;
    if (!atEnd(old))
        text += readRestJoined(old);
    return text;
}

} // namespace kvx
