#include "uninstall.h"

#include "crash_journal.h"
#include "file_system.h"
#include "game_paths.h"
#include "install_error.h"
#include "install_journal.h"
#include "line_reader.h"

#include <algorithm>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

struct TextChange {
    fs::path path;
    std::string oldBytes;
    std::string newBytes;
};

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

TextChange planRemoval(const fs::path& file, const std::string& carName,
                       std::optional<std::string> (*remove)(std::string_view, std::string_view),
                       std::string_view entry) {
    if (!entryExists(file))
        throw InstallError("Cannot remove " + carName + ": " + utf8Of(file) +
                           " is missing, so its entry cannot be taken out. Nothing was changed.");
    std::string bytes = readFileBytes(file);
    std::optional<std::string> changed = remove(bytes, entry);
    if (!changed)
        throw InstallError("Cannot remove " + carName + ": its entry in " + utf8Of(file) +
                           " is not there as it was installed (the file has been edited). "
                           "Nothing was changed.");
    return {file, std::move(bytes), std::move(*changed)};
}

// A hidden name beside the folder, free for the car folder to move to until it is deleted.
fs::path removalName(const fs::path& carFolder) {
    const std::string base = "." + utf8Of(carFolder.filename()) + ".kvx-removed";
    fs::path candidate = carFolder.parent_path() / pathFromUtf8(base);
    for (int n = 1; entryExists(candidate); ++n)
        candidate = carFolder.parent_path() / pathFromUtf8(base + std::to_string(n));
    return candidate;
}

// Each file's names go into the journal before the step that creates them, and its new content
// once the temporary file holds all of it, so that recovery can tell the new content from an
// edit made since.
void replaceNotingInJournal(const fs::path& gameFolder, const TextChange& change,
                            InstallJournal& journal) {
    const Replacement replacement = prepareReplacement(change.path, true, gameFolder);
    appendToJournal(
        gameFolder,
        {replacingRecord(replacement.target, utf8Of(replacement.temporary.filename()),
                         utf8Of(replacement.kept.filename()), fingerprintOf(change.oldBytes))});
    writeReplacement(replacement, change.newBytes);
    try {
        appendToJournal(gameFolder,
                        {replacedRecord(replacement.target, fingerprintOf(change.newBytes))});
    } catch (const InstallError&) {
        (void)removeEntry(replacement.temporary);
        throw;
    }
    completeReplacement(replacement);
    journal.replacedFiles.push_back(
        {change.path, true, KeptFile{replacement.kept, replacement.target}});
}

std::set<fs::path> changedFolders(const InstallJournal& journal, const fs::path& carsFolder) {
    std::set<fs::path> folders{carsFolder};
    for (const InstallJournal::ReplacedFile& file : journal.replacedFiles)
        folders.insert(file.kept.target.parent_path());
    return folders;
}

// The change is over, done or undone: once that is on the disk the journal goes. Should that
// fail, the next start finds nothing to do and removes it.
void endQuietly(const fs::path& gameFolder, const std::set<fs::path>& folders) {
    try {
        for (const fs::path& folder : folders)
            syncFolder(folder);
        endJournal(gameFolder);
    } catch (const InstallError&) {
    }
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

std::string uninstallCar(const fs::path& gameFolder, const fs::path& carFolder,
                         const CarEntries& entries) {
    const std::string carName = utf8Of(carFolder.filename());
    // Every file is read and checked before the first change.
    std::vector<TextChange> changes;
    changes.push_back(planRemoval(descriptorPath(gameFolder), carName, removeDescriptorEntry,
                                  entries.descriptorEntry));
    for (const fs::path& file : stringsFilePaths(gameFolder))
        changes.push_back(planRemoval(file, carName, removeStringsEntry, entries.stringsEntry));

    const fs::path cars = carFolder.parent_path();
    const fs::path removed = removalName(carFolder);
    startJournal(gameFolder, {beginRecord("removal of " + carName),
                              movedRecord(carFolder, utf8Of(removed.filename()))});
    if (const std::error_code error = moveEntry(carFolder, removed)) {
        endQuietly(gameFolder, {});
        throw InstallError("Cannot remove " + utf8Of(carFolder) + ": " + reasonOf(error) +
                           ". Nothing was changed.");
    }

    InstallJournal journal;
    try {
        for (const TextChange& change : changes)
            replaceNotingInJournal(gameFolder, change, journal);
        syncFolder(cars);
        // The commit: from here on the car is out, and a crash is finished, not undone.
        appendToJournal(gameFolder, {commitRecord()});
    } catch (...) {
        std::vector<fs::path> left = undo(journal);
        if (moveEntry(removed, carFolder))
            left.push_back(carFolder);
        // Where something could not be put back, the journal stays for the next start.
        if (left.empty())
            endQuietly(gameFolder, changedFolders(journal, cars));
        // Rethrown to tell an InstallError, which takes the undo report along, from any other.
        try {
            throw;
        } catch (const InstallError& error) {
            throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was removed"));
        }
    }

    // What cannot be removed now stays named in the journal, and the next start removes it.
    std::string left = discardKeptFiles(journal);
    if (const std::error_code error = removeFolderTree(removed))
        left += (left.empty() ? "" : "\n") + ("The car's old folder could not be deleted: " +
                                              utf8Of(removed) + ": " + reasonOf(error) + ".");
    if (left.empty())
        endQuietly(gameFolder, changedFolders(journal, cars));
    return left;
}

} // namespace kvx
