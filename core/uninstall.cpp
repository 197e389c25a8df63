#include "uninstall.h"

#include "crash_journal.h"
#include "file_system.h"
#include "game_paths.h"
#include "install_error.h"
#include "game_change.h"
#include "text_stream.h"
#include "undo_list.h"
#include "line_reader.h"

#include <algorithm>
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

// The text's whole content, as the edit takes it out of the stream.
std::string wholeText(TextSource& source) {
    std::string text;
    while (!atEnd(source)) {
        text.append(source.buffer.data() + source.begin, source.end - source.begin);
        source.begin = source.end;
    }
    return text;
}

// The edit that takes the car's entry out of one text file, or stops the removal when the entry
// is not there as it was installed.
TextReplacement removal(const fs::path& file, const std::string& carName,
                        std::optional<std::string> (*remove)(std::string_view, std::string_view),
                        const std::string& entry) {
    if (!entryExists(file))
        throw InstallError("Cannot remove " + carName + ": " + utf8Of(file) +
                           " is missing, so its entry cannot be taken out. Nothing was changed.");
    return {file, [file, carName, remove, &entry](TextSource& old, TextSink& out) {
                const std::optional<std::string> changed = remove(wholeText(old), entry);
                if (!changed)
                    throw InstallError("Cannot remove " + carName + ": its entry in " +
                                       utf8Of(file) +
                                       " is not there as it was installed (the file has been "
                                       "edited). Nothing was changed.");
                put(out, *changed);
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
    texts.push_back(
        removal(descriptorPath(gameFolder), carName, removeDescriptorEntry, entries.descriptorEntry));
    for (const fs::path& file : stringsFilePaths(gameFolder))
        texts.push_back(removal(file, carName, removeStringsEntry, entries.stringsEntry));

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
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was removed"));
    }
}

namespace {
// Takes nothing in and shows nothing: for a removal whose caller has no window.
struct QuietUi final : UserInterface {
    void setCarLabel(const std::string&) override {}
    void setStatus(const std::string&) override {}
    void addListItem(const std::string&) override {}
    void selectListItem(std::size_t) override {}
    void beep() override {}
    void showMessage(const std::string&) override {}
    FileChoice askForFile(const std::string&) override { return {}; }
    void showCopyProgress(std::size_t, std::size_t, const std::string&, unsigned) override {}
};
} // namespace

std::string uninstallCar(const fs::path& gameFolder, const fs::path& carFolder,
                         const CarEntries& entries) {
    QuietUi ui;
    return uninstallCar(GameLock::take(gameFolder), carFolder, entries, ui);
}

} // namespace kvx
