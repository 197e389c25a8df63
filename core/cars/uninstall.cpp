#include "cars/uninstall.h"

#include "platform/file_system.h"
#include "change/game_change.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "texts/line_reader.h"
#include "texts/text_stream.h"
#include "change/undo_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

bool startsLine(std::string_view text, std::size_t position) {
    if (position == 0)
        return true;
    if (text[position - 1] == '\n')
        return position >= 2 && text[position - 2] == '\r';
    return text[position - 1] == '\r' && text[position] != '\n';
}

// After the third line end, or nothing when the text has fewer line ends.
std::optional<std::size_t> afterThirdLine(std::string_view text) {
    std::size_t position = 0;
    for (int line = 0; line < 3; ++line) {
        position = text.find('\r', position);
        if (position == std::string_view::npos)
            return std::nullopt;
        ++position;
        if (position < text.size() && text[position] == '\n')
            ++position;
    }
    return position;
}

std::string without(std::string_view text, std::size_t position, std::size_t length) {
    std::string result(text.substr(0, position));
    result += text.substr(position + length);
    return result;
}

// The source copied to a sink but for the first place that holds pattern and that allowed
// accepts, holding no more than one source buffer and the pattern at a time. Written bytes are
// counted, and the last two kept, so that a place can be judged by the bytes before it.
struct StreamedRemoval {
    TextSource& source;
    TextSink& out;
    std::string window; // read, not yet written
    std::uint64_t written = 0;
    char last[2] = {0, 0}; // last[1]: the byte written last

    bool fill() {
        if (atEnd(source))
            return false;
        window.append(source.buffer.data() + source.begin, source.end - source.begin);
        source.begin = source.end;
        return true;
    }
    void write(std::size_t size) {
        put(out, std::string_view(window).substr(0, size));
        for (std::size_t i = size > 2 ? size - 2 : 0; i < size; ++i) {
            last[0] = last[1];
            last[1] = window[i];
        }
        written += size;
        window.erase(0, size);
    }
    // The byte k places before window[at] (k is 1 or 2); nothing before the text's start.
    std::optional<char> before(std::size_t at, std::size_t k) const {
        if (at >= k)
            return window[at - k];
        const std::size_t back = k - at; // into what is written
        if (back > 2 || back > written)
            return std::nullopt;
        return last[2 - back];
    }
    // As startsLine, at window[at].
    bool startsLineAt(std::size_t at) const {
        const std::optional<char> one = before(at, 1);
        if (!one)
            return true;
        if (*one == '\n') {
            const std::optional<char> two = before(at, 2);
            return two && *two == '\r';
        }
        return *one == '\r' && window[at] != '\n';
    }
    // Past the third line end, each a CR and the LF after it if there is one.
    bool copyThreeLines() {
        for (int line = 0; line < 3; ++line) {
            std::size_t cr;
            while ((cr = window.find('\r')) == std::string::npos) {
                write(window.size());
                if (!fill())
                    return false;
            }
            write(cr + 1);
            if (window.empty())
                fill();
            if (!window.empty() && window.front() == '\n')
                write(1);
        }
        return true;
    }
    bool copyWithout(std::string_view pattern, bool atLineStart) {
        for (;;) {
            for (std::size_t at = window.find(pattern); at != std::string::npos;
                 at = window.find(pattern, at + 1)) {
                if (atLineStart && !startsLineAt(at))
                    continue;
                write(at);
                window.erase(0, pattern.size());
                write(window.size());
                while (fill())
                    write(window.size());
                return true;
            }
            // A place that begins in the last pattern size - 1 bytes is not whole yet.
            if (window.size() >= pattern.size())
                write(window.size() - (pattern.size() - 1));
            if (!fill())
                return false;
        }
    }
};

// The edit that takes the car's entry out of one text file, or stops the removal when the entry
// is not there as it was installed.
TextReplacement removal(const fs::path& file, const std::string& carName,
                        bool (*remove)(TextSource&, std::string_view, TextSink&),
                        const std::string& entry) {
    if (!entryExists(file))
        throw InstallError("Cannot remove " + carName + ": " + utf8Of(file) +
                           " is missing, so its entry cannot be taken out. Nothing was changed.");
    return {file, [file, carName, remove, &entry](TextSource& old, TextSink& out) {
                if (!remove(old, entry, out))
                    throw InstallError("Cannot remove " + carName + ": its entry in " +
                                       utf8Of(file) +
                                       " is not there as it was installed (the file has been "
                                       "edited). Nothing was changed.");
            }};
}

// A car folder's name; a hidden one is the installer's own, a car folder on its way out.
bool isPlainName(const std::string& name) {
    return isSingleName(name) && name.front() != '.';
}

} // namespace

std::optional<std::string> removeDescriptorEntry(std::string_view descriptor,
                                                 std::string_view entry) {
    const std::optional<std::size_t> start = afterThirdLine(descriptor);
    if (!start || entry.empty())
        return std::nullopt;
    // The entry begins with a line end, so wherever it stands it begins right after a line.
    const std::size_t found = descriptor.find(entry, *start);
    if (found == std::string_view::npos)
        return std::nullopt;
    return without(descriptor, found, entry.size());
}

std::optional<std::string> removeStringsEntry(std::string_view strings, std::string_view entry) {
    std::string block(entry);
    block += CRLF;
    block += CRLF;
    for (std::size_t found = strings.find(block); found != std::string_view::npos;
         found = strings.find(block, found + 1))
        if (startsLine(strings, found))
            return without(strings, found, block.size());
    return std::nullopt;
}

bool streamDescriptorEntryRemoval(TextSource& descriptor, std::string_view entry, TextSink& out) {
    StreamedRemoval removal{descriptor, out, {}, 0, {0, 0}};
    return !entry.empty() && removal.copyThreeLines() && removal.copyWithout(entry, false);
}

bool streamStringsEntryRemoval(TextSource& strings, std::string_view entry, TextSink& out) {
    std::string block(entry);
    block += CRLF;
    block += CRLF;
    StreamedRemoval removal{strings, out, {}, 0, {0, 0}};
    return removal.copyWithout(block, true);
}

std::vector<GameCar> listGameCars(const fs::path& gameFolder) {
    const fs::path cars = carsFolderPath(gameFolder);
    std::vector<GameCar> found;
    for (std::string& name : listSubfolders(cars)) {
        // A leading dot hides nothing on Windows, but such a folder is the installer's own (a
        // car folder on its way out) and never one that can be uninstalled.
        if (!isPlainName(name))
            continue;
        const bool receipt = hasReceipt(cars / pathFromUtf8(name));
        found.push_back({std::move(name), receipt});
    }
    std::sort(found.begin(), found.end(),
              [](const GameCar& a, const GameCar& b) { return a.name < b.name; });
    return found;
}

std::optional<fs::path> findCarFolder(const fs::path& gameFolder, const std::string& carName) {
    if (!isPlainName(carName))
        return std::nullopt;
    const fs::path cars = carsFolderPath(gameFolder);
    fs::path folder = cars / pathFromUtf8(carName);
    if (!entryExists(folder)) {
        const std::optional<std::string> other = findNameIgnoringCase(cars, carName);
        if (!other)
            return std::nullopt;
        folder = cars / pathFromUtf8(*other);
    }
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return std::nullopt;
    return folder;
}

std::string uninstallCar(GameLock lock, const fs::path& carFolder, const CarEntries& entries,
                         UserInterface& ui) {
    const fs::path gameFolder = lock.gameFolder();
    const std::string carName = utf8Of(carFolder.filename());
    // Every file is there before the first change; each edit checks its entry as it reads.
    std::vector<TextReplacement> texts;
    texts.push_back(removal(descriptorPath(gameFolder), carName, streamDescriptorEntryRemoval,
                            entries.descriptorEntry));
    for (const fs::path& file : stringsFilePaths(gameFolder))
        texts.push_back(removal(file, carName, streamStringsEntryRemoval, entries.stringsEntry));

    GameChange change(std::move(lock), "removal of " + carName, ui);
    try {
        change.replaceTexts(texts);
        change.moveAway(carFolder);
        // What cannot be removed after the commit stays named in the journal, and the next start
        // removes it.
        return change.commit();
    } catch (const InstallError& error) {
        const bool changed = change.changedAnything();
        const std::vector<fs::path> left = change.undo();
        if (!changed)
            throw;
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was removed"),
                           error.kind());
    }
}

std::string uninstallCar(const fs::path& gameFolder, const fs::path& carFolder,
                         const CarEntries& entries) {
    QuietUi ui;
    return uninstallCar(GameLock::take(gameFolder), carFolder, entries, ui);
}

} // namespace kvx
