#include "version.h"

#include "build_version.h"
#include "platform/file_system.h"

#include <algorithm>
#include <functional>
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

namespace {

// The search for the first marker in bytes that come in pieces: each piece is searched together
// with the end of the one before it, so that a marker split between two pieces is still found
// whole.
struct MarkerSearch {
    static constexpr std::size_t keep = markerName.size() + longestBuild + 1;
    std::string held;
    std::optional<std::string> found;
};

void search(MarkerSearch& search, std::string_view piece, bool atEnd) {
    if (search.found)
        return;
    search.held.append(piece);
    const std::string_view text(search.held);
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
        if (end > start && end - start <= longestBuild) {
            search.found = std::string(text.substr(start, end - start));
            return;
        }
        from = at + 1;
    }
    // Keep the tail, where a marker may have begun.
    if (search.held.size() > MarkerSearch::keep)
        search.held.erase(0, search.held.size() - MarkerSearch::keep);
}

} // namespace

std::optional<std::string> buildMarkedIn(const std::filesystem::path& file) {
    FileReader reader = openFileReader(file);
    constexpr std::size_t pieceSize = 64 * 1024;
    std::vector<char> buffer(pieceSize);
    MarkerSearch found;
    bool atEnd = false;
    while (!atEnd && !found.found) {
        const std::size_t got = readSome(reader, buffer.data(), pieceSize);
        atEnd = got == 0;
        search(found, std::string_view(buffer.data(), got), atEnd);
    }
    return found.found;
}

std::optional<std::string> buildMarkedIn(
    const std::function<void(const std::function<void(std::string_view)>&)>& bytes) {
    MarkerSearch found;
    bytes([&](std::string_view piece) {
        // In pieces of the file's size at most, so that the held bytes stay small.
        constexpr std::size_t pieceSize = 64 * 1024;
        while (!piece.empty()) {
            search(found, piece.substr(0, pieceSize), false);
            piece.remove_prefix(std::min(piece.size(), pieceSize));
        }
    });
    search(found, {}, true);
    return found.found;
}

} // namespace kvx
