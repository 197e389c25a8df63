#include "change/cars_note.h"

#include "change/side_names.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "texts/line_reader.h"

#include <array>
#include <charconv>
#include <system_error>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A note is under a hundred bytes; more than this is no note, and is not read further.
constexpr std::size_t mostNoteBytes = 512;

// A whole decimal number of the type, nothing before or after: "+", spaces and leading text are
// no number.
template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The words of a line that begins with key and a space, split at single spaces.
template <std::size_t count>
std::optional<std::array<std::string_view, count>> fields(std::string_view line,
                                                          std::string_view key) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ')
        return std::nullopt;
    line.remove_prefix(key.size() + 1);
    std::array<std::string_view, count> words;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t space = line.find(' ');
        if ((space == std::string_view::npos) != (i + 1 == count))
            return std::nullopt;
        words[i] = line.substr(0, space);
        line.remove_prefix(i + 1 == count ? line.size() : space + 1);
    }
    return words;
}

} // namespace

fs::path carsNotePath(const fs::path& gameFolder) {
    return gameFolder / pathFromUtf8(carsNoteFileName);
}

std::string carsNoteBytes(const CarsNote& note) {
    const FolderStamp& s = note.stamp;
    std::string bytes(carsNoteHeader);
    bytes += CRLF;
    bytes += "highest " + std::to_string(note.highest);
    bytes += CRLF;
    bytes += "stamp " + std::to_string(s.written) + " " + std::to_string(s.changed) + " " +
             std::to_string(s.volume) + " " + std::to_string(s.identity) + " " +
             std::to_string(s.links);
    bytes += CRLF;
    return bytes;
}

std::optional<CarsNote> parseCarsNote(std::string_view bytes) {
    const std::optional<std::array<std::string_view, 3>> read = takeLines<3>(bytes);
    if (!read || !bytes.empty() || (*read)[0] != carsNoteHeader)
        return std::nullopt;
    const std::array<std::string_view, 3>& lines = *read;
    const auto highest = fields<1>(lines[1], "highest");
    const auto stamp = fields<5>(lines[2], "stamp");
    if (!highest || !stamp)
        return std::nullopt;
    const auto value = number<std::uint64_t>((*highest)[0]);
    const auto written = number<std::int64_t>((*stamp)[0]);
    const auto changed = number<std::int64_t>((*stamp)[1]);
    const auto volume = number<std::uint64_t>((*stamp)[2]);
    const auto identity = number<std::uint64_t>((*stamp)[3]);
    const auto links = number<std::uint64_t>((*stamp)[4]);
    if (!value || !written || !changed || !volume || !identity || !links)
        return std::nullopt;
    return CarsNote{*value, {*written, *changed, *volume, *identity, *links}};
}

std::optional<std::uint64_t> trustedHighest(const fs::path& gameFolder) {
    const std::optional<std::string> bytes = readFileHead(carsNotePath(gameFolder), mostNoteBytes);
    if (!bytes || bytes->size() >= mostNoteBytes)
        return std::nullopt;
    const std::optional<CarsNote> note = parseCarsNote(*bytes);
    if (!note || folderStamp(carsFolderPath(gameFolder)) != note->stamp)
        return std::nullopt;
    return note->highest;
}

void writeCarsNote(const fs::path& gameFolder, std::uint64_t highest) {
    const std::optional<FolderStamp> stamp = folderStamp(carsFolderPath(gameFolder));
    if (!stamp)
        return;
    Replacement replacement = prepareReplacement(carsNotePath(gameFolder));
    replacement.temporary = temporaryNameFor(replacement.target);
    // A leftover there, a link among them, goes itself: the new bytes are never written through it.
    if (!nothingAt(replacement.temporary))
        if (const std::error_code error = removeEntry(replacement.temporary))
            throw InstallError("Cannot remove " + utf8Of(replacement.temporary) + ": " +
                               reasonOf(error) + ".");
    // A hint: a note lost or torn by a power cut reads as none, or as one whose stamp is no
    // longer the folder's.
    replacement.syncLater = true;
    writeReplacement(replacement, carsNoteBytes({highest, *stamp}));
    putReplacementInPlace(replacement);
}

void forgetCarsNote(const fs::path& gameFolder) {
    const fs::path note = carsNotePath(gameFolder);
    if (const std::error_code error = removeEntry(note))
        throw InstallError("Cannot remove " + utf8Of(note) + ": " + reasonOf(error) + ".");
}

} // namespace kvx
