#include "version.h"

#include "build_version.h"
#include "platform/file_system.h"

#include <algorithm>
#include <vector>

namespace kvx {

namespace {

// The one literal that holds the marker's name: a second one (its name alone) would be found in
// the program's bytes too, as a marker with nothing after it.
constexpr std::string_view marker =
    "KVX-CAR-INSTALLER-VERSION=" KVX_BUILD_VERSION "+" KVX_BUILD_COMMIT;
constexpr std::string_view markerName = marker.substr(0, marker.find('=') + 1);

// A build's name is at most this long: a version, '+' and a commit name of up to 64 characters.
constexpr std::size_t longestBuild = 96;

bool inBuildName(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-';
}

} // namespace

std::string_view programVersion() {
    return KVX_BUILD_VERSION;
}

std::string_view programCommit() {
    return KVX_BUILD_COMMIT;
}

std::string_view programBuild() {
    return marker.substr(markerName.size());
}

std::string_view versionMarker() {
    return marker;
}

std::optional<std::string> buildMarkedIn(const std::filesystem::path& file) {
    FileReader reader = openFileReader(file);
    // Each piece is searched together with the end of the one before it, so that a marker split
    // between two reads is still found whole.
    constexpr std::size_t keep = markerName.size() + longestBuild + 1;
    constexpr std::size_t pieceSize = 64 * 1024;
    std::vector<char> buffer(keep + pieceSize);
    std::size_t held = 0;
    bool atEnd = false;
    while (!atEnd) {
        const std::size_t got = readSome(reader, buffer.data() + held, pieceSize);
        atEnd = got == 0;
        held += got;
        const std::string_view text(buffer.data(), held);
        std::size_t from = 0;
        while (true) {
            const std::size_t at = text.find(markerName, from);
            if (at == std::string_view::npos)
                break;
            const std::size_t start = at + markerName.size();
            std::size_t end = start;
            while (end < text.size() && end - start <= longestBuild && inBuildName(text[end]))
                ++end;
            // A name that runs to the end of what is held may go on in the next piece.
            if (end == text.size() && !atEnd)
                break;
            if (end > start && end - start <= longestBuild)
                return std::string(text.substr(start, end - start));
            from = at + 1;
        }
        // Keep the tail, where a marker may have begun.
        const std::size_t tail = std::min(held, keep);
        std::copy(buffer.begin() + std::ptrdiff_t(held - tail),
                  buffer.begin() + std::ptrdiff_t(held), buffer.begin());
        held = tail;
    }
    return std::nullopt;
}

} // namespace kvx
