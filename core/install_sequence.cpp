#include "install_sequence.h"

#include "car_info.h"
#include "car_receipt.h"
#include "descriptor_merge.h"
#include "file_system.h"
#include "game_locating.h"
#include "game_paths.h"
#include "install_error.h"
#include "install_journal.h"
#include "line_reader.h"
#include "progress_pace.h"
#include "strings_merge.h"
#include "text_stream.h"

#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A name from the package becomes exactly one folder or file name in the game, never a way out
// of the car folder.
bool isSingleName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (isFolderSeparator(c))
            return false;
    return fs::path(name).filename() == fs::path(name);
}

// The new text of one game file, streamed from the old file straight into its temporary file.
NewContent mergedContent(const fs::path& file,
                         void (*merge)(TextSource&, std::string_view, TextSink&),
                         std::string_view entry) {
    FileReader reader = openFileReader(file);
    NewContent content = startNewContent(file);
    TextSource old = textSource(
        [&reader](char* into, std::size_t size) { return readSome(reader, into, size); }, file);
    TextSink sink = textSink([&content](std::string_view bytes) { writeNewContent(content, bytes); });
    merge(old, entry, sink);
    flushSink(sink);
    completeNewContent(content);
    return content;
}

// Writes all five new texts into temporary files beside the game's, reading and checking
// everything before the game's first text file is touched: a short info file or a missing game
// file stops the install with nothing changed, and the temporary files go with the failure.
std::vector<NewContent> writeNewTexts(const InstallState& state) {
    LineReader info = openReader(infoFilePath(state));
    const std::string descriptorEntry = readDescriptorEntry(info);
    const std::string stringsEntry = readStringsEntry(info);
    closeReader(info);

    std::vector<NewContent> texts;
    texts.push_back(
        mergedContent(descriptorPath(state.gameFolder), streamDescriptorMerge, descriptorEntry));
    const auto stringsFiles = stringsFilePaths(state.gameFolder);
    texts.push_back(mergedContent(stringsFiles[0], streamStringsMerge, stringsEntry));
    // The game keeps the other three as copies of the US file: the merged text is written once.
    for (std::size_t i = 1; i < stringsFiles.size(); ++i)
        texts.push_back(copyNewContent(stringsFiles[i], texts[1]));
    return texts;
}

void putTextsInPlace(std::vector<NewContent>& texts, InstallJournal& journal) {
    for (NewContent& text : texts) {
        // Noted only once in place: a failed replacement leaves the old file untouched.
        KeptFile kept = putNewContentInPlace(text, true);
        journal.replacedFiles.push_back({text.target, text.existed, std::move(kept)});
    }
}

void copyPackageFiles(const InstallState& state, const fs::path& carFolder, InstallJournal& journal,
                      UserInterface& ui) {
    const std::size_t count = state.packageFiles.size();
    ProgressPace pace;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = state.packageFiles[i];
        if (!isSingleName(name))
            throw InstallError("Cannot copy the package file " + name +
                               ": it is not a plain name.");
        if (timeToShow(pace, i == 0 || i + 1 == count))
            ui.showCopyProgress(i + 1, count, name, 0);
        const fs::path target = carFolder / name;
        journal.copiedFiles.push_back(target);
        // A big file shows how far it has got, so that it does not look like a hang.
        copyFileReplacing(state.packageFolder / name, target,
                          [&](std::uintmax_t copied, std::uintmax_t total) {
                              if (timeToShow(pace))
                                  ui.showCopyProgress(i + 1, count, name, percentOf(copied, total));
                          });
    }
}

std::string undoReport(const std::vector<fs::path>& left) {
    if (left.empty())
        return "Nothing was installed: the game was left as it was.";
    std::string report = "The game could not be put back as it was. Left changed:";
    for (const fs::path& path : left) {
        report += '\n';
        report += path.string();
    }
    return report;
}

// Names the first folder of the way to the car folder that is missing.
std::string missingFolderStatus(const fs::path& gameFolder) {
    const fs::path assets = gamePath(gameFolder, {"assets"});
    const fs::path cars = carsFolderPath(gameFolder);
    if (!entryExists(gameFolder))
        return "Missing folder: " + gameFolder.string();
    if (!entryExists(assets))
        return "Missing folder: " + assets.filename().string();
    return "Missing folder: " + (assets.filename() / cars.filename()).string();
}

} // namespace

CarFolder createCarFolder(const InstallState& state) {
    CarFolder result;
    const std::string alreadyExists = state.carName + " Already Exists!!!!";
    try {
        if (!isSingleName(state.carName)) {
            result.whyNot = state.carName + " is not a usable folder name";
            return result;
        }
        const fs::path cars = carsFolderPath(state.gameFolder);
        result.path = cars / state.carName;
        if (entryExists(result.path) || findNameIgnoringCase(cars, state.carName)) {
            result.whyNot = alreadyExists;
            return result;
        }
        const std::error_code error = createFolder(result.path);
        if (!error)
            result.created = true;
        else if (error == std::errc::file_exists)
            result.whyNot = alreadyExists;
        else if (error == std::errc::no_such_file_or_directory)
            result.whyNot = missingFolderStatus(state.gameFolder);
        else
            result.whyNot = "Cannot create " + state.carName + ": " + reasonOf(error);
    } catch (const InstallError& error) {
        // Nothing has changed yet; the status line tells why and Install can be pressed again.
        result.whyNot = error.description();
    }
    return result;
}

InstallOutcome runInstall(InstallState& state, UserInterface& ui) {
    if (!state.gameFolderKnown && locateGame(state, ui) == LocateResult::Rejected)
        return InstallOutcome::NotTheGame;

    const CarFolder carFolder = createCarFolder(state);
    if (!carFolder.created) {
        ui.beep();
        ui.setStatus(carFolder.whyNot);
        return InstallOutcome::AlreadyExists;
    }

    InstallJournal journal;
    journal.carFolder = carFolder.path;
    try {
        std::vector<NewContent> texts = writeNewTexts(state);
        putTextsInPlace(texts, journal);
        copyPackageFiles(state, carFolder.path, journal, ui);
        // What uninstall takes out again; the entries are the info file's, read once more.
        writeReceipt(carFolder.path, readInfoFileEntries(state.packageFolder, state.carName),
                     journal);
    } catch (const InstallError& error) {
        throw InstallError(error.description() + "\n\n" + undoReport(undo(journal)));
    } catch (...) {
        undo(journal);
        throw;
    }
    // The car is in the game; an old copy left beside a game file is said, not undone.
    const std::string left = discardKeptFiles(journal);
    if (!left.empty())
        throw InstallError("The car is installed. " + left);

    ui.showMessage("Installation Successful!");
    return InstallOutcome::Installed;
}

} // namespace kvx
