#include "cars/install_sequence.h"

#include "game/car_info.h"
#include "cars/car_receipt.h"
#include "cars/car_states.h"
#include "texts/descriptor_merge.h"
#include "platform/file_system.h"
#include "change/game_change.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "game/game_places.h"
#include "install_error.h"
#include "texts/line_reader.h"
#include "texts/merged_text.h"
#include "change/package_copy.h"
#include "game/zip_package.h"
#include "change/recovery.h"
#include "texts/strings_merge.h"
#include "texts/text_stream.h"
#include "change/undo_list.h"
#include "version.h"
#include "platform/work_threads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// The five game texts an install replaces, the descriptor first.
std::vector<fs::path> installTextFiles(const fs::path& game) {
    std::vector<fs::path> files{descriptorPath(game)};
    for (const fs::path& file : stringsFilePaths(game))
        files.push_back(file);
    return files;
}

// The five game texts and their new contents. The descriptor and the US strings file are merged
// as they are read, in the same memory whatever their size, each on a thread of its own; the other
// three strings files take copies of the US one. A strings file that is the descriptor (two names
// linked to one file) is refused: the two take different texts.
std::vector<TextReplacement> installTexts(const InstallState& state,
                                          const std::string& descriptorEntry,
                                          const std::string& stringsEntry) {
    const std::vector<fs::path> files = installTextFiles(state.gameFolder);
    const fs::path& descriptor = files[0];
    for (std::size_t i = 1; i < files.size(); ++i)
        if (entryExists(descriptor) && entryExists(files[i]) && isSameFile(files[i], descriptor))
            throw InstallError("Cannot write " + utf8Of(files[i]) + ": it is the same file as " +
                               utf8Of(descriptor) + ", which takes another text.");
    std::vector<TextReplacement> texts;
    texts.push_back({files[0], [&](TextSource& old, TextSink& out) {
                         streamDescriptorMerge(old, descriptorEntry, out);
                     }});
    texts.push_back({files[1], [&](TextSource& old, TextSink& out) {
                         streamStringsMerge(old, stringsEntry, out);
                     }});
    for (std::size_t i = 2; i < files.size(); ++i)
        texts.push_back({files[i], {}, 1});
    return texts;
}

// The receipt of this install: the car's install sequence one more than the game's highest, the
// entries as the texts took them, and the files as their copies read them, by the index of their
// names, sorted by path.
CarReceipt installReceipt(const InstallState& state, CarEntries entries,
                          const std::vector<Fingerprint>& copied) {
    CarReceipt receipt;
    receipt.carName = state.carName;
    receipt.installedAt = receiptTime(std::chrono::system_clock::now());
    std::vector<CarReceipt> gameReceipts;
    for (InstalledCar& car : readInstalledCars(state.gameFolder))
        if (car.hasReceipt())
            gameReceipts.push_back(std::move(car.receipt));
    receipt.sequence = nextSequence(gameReceipts);
    receipt.installerVersion = std::string(programVersion());
    receipt.entries = std::move(entries);
    receipt.files.reserve(copied.size());
    for (std::size_t i = 0; i < copied.size(); ++i)
        receipt.files.push_back({state.packageFiles[i], copied[i].size, copied[i].hash});
    std::sort(receipt.files.begin(), receipt.files.end(),
              [](const ReceiptFile& a, const ReceiptFile& b) { return a.path < b.path; });
    return receipt;
}

// A zip's files are written as they inflate: the room they declare is looked for first, so that a
// zip that would fill the disk changes nothing.
void checkRoomForZip(const InstallState& state, const fs::path& game) {
    const std::uintmax_t needed = declaredSizeOf(*state.packageZip, state.packageFiles);
    const std::uintmax_t free = freeSpaceOf(game);
    if (needed > free)
        throw InstallError("Cannot install " + state.carName + " from " +
                           utf8Of(state.packageFolder) + ": its files take " +
                           std::to_string(needed) + " bytes, and the disk of " + utf8Of(game) +
                           " has " + std::to_string(free) + " bytes free.");
}

// The status that refuses the car's folder at a look alone, if one does.
std::optional<Message> carFolderRefused(const InstallState& state) {
    try {
        CarFolderCheck check = checkCarFolder(state);
        if (check.refusal != CarFolderRefusal::None)
            return std::move(check.why);
    } catch (const InstallError& error) {
        return plain(error.description());
    }
    return std::nullopt;
}

} // namespace

CarFolder createCarFolder(const InstallState& state, GameChange* change) {
    CarFolder result;
    try {
        const CarFolderCheck check = checkCarFolder(state);
        result.path = check.path;
        result.refusal = check.refusal;
        result.whyNot = check.why;
        if (check.refusal != CarFolderRefusal::None)
            return result;
        const std::error_code error =
            change ? change->createFolder(result.path) : createFolder(result.path);
        if (!error) {
            result.created = true;
            return result;
        }
        // Something came in the way between the look and the creating: looked at again.
        const CarFolderCheck again = checkCarFolder(state);
        result.refusal = again.refusal;
        result.whyNot = again.why;
        if (again.refusal != CarFolderRefusal::None)
            return result;
        result.whyNot = named("Cannot create ", state.carName, ": " + reasonOf(error));
        // A game under Program Files needs administrator rights to change.
        if (error == std::errc::permission_denied && !deniedFolderAdvice().empty())
            result.whyNot.tail += ". " + std::string(deniedFolderAdvice());
    } catch (const InstallError& error) {
        // Nothing has changed yet; the status line tells why and Install can be pressed again.
        result.whyNot = plain(error.description());
    }
    return result;
}

InstallOutcome runInstall(InstallState& state, UserInterface& ui) {
    if (!state.gameFolderKnown && locateGame(state, ui) == LocateResult::Rejected)
        return InstallOutcome::NotTheGame;
    const fs::path& game = state.gameFolder;
    if (!folderExists(game)) {
        ui.beep();
        ui.setStatus(missingFolderStatus(game));
        return InstallOutcome::CarFolderRefused;
    }
    // Waits for another installer of this game, then undoes whichever car's install a crash
    // interrupted before this one begins.
    GameChange change(game, "installation of " + state.carName, ui);
    // A car already in the game is refused before anything the texts could say, as it always was;
    // the folder is looked at once more as it is made.
    if (const std::optional<Message> refused = carFolderRefused(state)) {
        ui.beep();
        ui.setStatus(*refused);
        return InstallOutcome::CarFolderRefused;
    }
    // Their records go with the car folder's, in the change's first sync. Nothing is changed yet
    // when a text cannot be replaced.
    try {
        if (state.packageZip)
            checkRoomForZip(state, game);
        change.nameTexts(installTextFiles(game));
    } catch (const InstallError& error) {
        throw InstallError(error.description() + "\n\n" + undoReport({}, "Nothing was installed"));
    }
    const CarFolder carFolder = createCarFolder(state, &change);
    if (!carFolder.created) {
        ui.beep();
        ui.setStatus(carFolder.whyNot);
        return InstallOutcome::CarFolderRefused;
    }

    try {
        LineReader info = openInfoFile(state);
        const std::string descriptorEntry = readDescriptorEntry(info);
        const std::string stringsEntry = readStringsEntry(info);
        closeReader(info);
        change.replaceTexts(installTexts(state, descriptorEntry, stringsEntry));
        // Each file is fingerprinted from the bytes its copy reads: a second reading of the car
        // folder for the receipt cost a fifth of a small-file install.
        std::vector<Fingerprint> copied;
        change.copyIn({state.packageFolder, carFolder.path, state.packageFiles, &copied,
                       state.packageZip.get()});
        // What uninstall takes out again, and what repair and update go by; the entries are the
        // info file's, read once more.
        change.writeFile(carFolder.path / receiptFileName,
                         receiptBytes(installReceipt(state, {descriptorEntry, stringsEntry}, copied)));
        // The car is installed; where an old content cannot be removed, the journal, with its
        // commit, stays and has the next start remove what is left of them.
        (void)change.commit();
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = change.undo();
        throw InstallError(error.description() + "\n\n" +
                           undoReport(left, "Nothing was installed"));
    }
    ui.showMessage("Installation Successful!");
    return InstallOutcome::Installed;
}

} // namespace kvx
