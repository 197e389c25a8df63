#include "cars/install_sequence.h"

#include "cars/car_receipt.h"
#include "change/game_change.h"
#include "change/package_copy.h"
#include "change/recovery.h"
#include "change/undo_list.h"
#include "game/car_folder_check.h"
#include "game/car_info.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "game/package_check.h"
#include "game/game_places.h"
#include "game/zip_package.h"
#include "install_error.h"
#include "platform/file_system.h"
#include "platform/work_threads.h"
#include "texts/descriptor_merge.h"
#include "texts/line_reader.h"
#include "texts/merged_text.h"
#include "texts/strings_merge.h"
#include "texts/text_stream.h"
#include "version.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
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

// The receipt of this install, its files left aside: the car's install sequence as given and the
// entries as the texts took them.
CarReceipt installReceipt(const InstallState& state, std::uint64_t sequence, CarEntries entries) {
    CarReceipt receipt;
    receipt.carName = state.carName;
    receipt.installedAt = receiptTime(std::chrono::system_clock::now());
    receipt.sequence = sequence;
    receipt.installerVersion = std::string(programVersion());
    receipt.entries = std::move(entries);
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

// What stands in the way of the car's folder, as the outcome it gives an Install.
InstallOutcome outcomeOf(CarFolderRefusal refusal) {
    switch (refusal) {
    case CarFolderRefusal::Exists:
        return InstallOutcome::CarFolderExists;
    case CarFolderRefusal::NotAFolder:
    case CarFolderRefusal::ReservedName:
    case CarFolderRefusal::NotOneName:
        return InstallOutcome::CarNameRefused;
    case CarFolderRefusal::MissingFolder:
    case CarFolderRefusal::None:
        break;
    }
    return InstallOutcome::CarFolderRefused;
}

// The car's folder as a look at assets/cars finds it: where it goes and, when something stands
// in its way, the outcome and the status that says why. An assets/cars that cannot be looked at
// refuses it too, its status the error's description; nothing has changed yet, and Install can be
// pressed again.
struct CarFolderLook {
    fs::path path;
    std::optional<InstallOutcome> refused;
    Message why;
};

CarFolderLook lookAtCarFolder(const InstallState& state) {
    try {
        CarFolderCheck check = checkCarFolder(state);
        if (check.refusal == CarFolderRefusal::None)
            return {std::move(check.path), std::nullopt, {}};
        return {std::move(check.path), outcomeOf(check.refusal), std::move(check.why)};
    } catch (const InstallError& error) {
        return {{}, InstallOutcome::CarFolderRefused, plain(error.description())};
    }
}

// The car's folder made as the change's step, where the look found its way free. When the system
// refuses, what came in the way since the look is looked at once more, so that the status tells
// the true reason; a journal that cannot be written is a refusal as well.
CarFolderLook createCarFolder(GameChange& change, const InstallState& state, const fs::path& path) {
    try {
        change.createFolder(path);
        return {path, std::nullopt, {}};
    } catch (const InstallError& error) {
        if (!error.cause())
            return {path, InstallOutcome::CarFolderRefused, plain(error.description())};
        CarFolderLook again = lookAtCarFolder(state);
        if (again.refused)
            return again;
        Message why = named("Cannot create ", state.carName, ": " + reasonOf(error.cause()));
        // A game under Program Files needs administrator rights to change.
        if (error.cause() == std::errc::permission_denied && !deniedFolderAdvice().empty())
            why.tail += ". " + std::string(deniedFolderAdvice());
        return {path, InstallOutcome::CarFolderRefused, std::move(why)};
    }
}

// An Install refused before anything changed: the status says why.
InstallOutcome refuse(ChangeUi& ui, const CarFolderLook& look) {
    ui.refuse(look.why);
    return *look.refused;
}

} // namespace

InstallOutcome installCar(const InstallState& state, ChangeUi& ui) {
    const fs::path& game = state.gameFolder;
    if (!folderExists(game)) {
        ui.refuse(missingFolderStatus(game));
        return InstallOutcome::CarFolderRefused;
    }
    // Waits for another installer of this game, then undoes whichever car's install a crash
    // interrupted before this one begins.
    GameChange change(game, "installation of " + state.carName, ui);
    // The one look at the car's folder. A car already in the game is refused before anything the
    // texts could say, as it always was.
    const CarFolderLook look = lookAtCarFolder(state);
    if (look.refused)
        return refuse(ui, look);
    // What check calls an error in the package's names stops the install before anything
    // changes, on every system, in check's words (the car's own name is the look's, above).
    if (const std::optional<Finding> error = firstNameError(state.packageFiles))
        throw InstallError("Invalid Archive: " + error->file + ": " + error->message + ".",
                           ErrorKind::InvalidArchive);
    // Their records go with the car folder's, in the change's first sync. Nothing is changed yet
    // when a text cannot be replaced.
    try {
        if (state.packageZip)
            checkRoomForZip(state, game);
        change.nameTexts(installTextFiles(game));
    } catch (const InstallError& error) {
        throw InstallError(error.description() + "\n\n" + undoReport({}, "Nothing was installed"),
                           error.kind());
    }
    const CarFolderLook carFolder = createCarFolder(change, state, look.path);
    if (carFolder.refused)
        return refuse(ui, carFolder);

    try {
        LineReader info = openInfoFile(state);
        const std::string descriptorEntry = readDescriptorEntry(info);
        const std::string stringsEntry = readStringsEntry(info);
        closeReader(info);
        // One more than the game's highest: the cars note's, where the change could trust it;
        // else from the heads of the other cars' receipts, read beside the texts and the copies,
        // as a game of thousands of cars has as many heads.
        std::future<std::uint64_t> sequence;
        if (const std::optional<std::uint64_t> highest = change.notedHighest())
            sequence = std::async(std::launch::deferred, [next = *highest + 1] { return next; });
        else
            sequence = std::async(std::launch::async, [&] {
                return nextSequenceInGame(carsFolderPath(game), utf8Of(carFolder.path.filename()));
            });
        change.replaceTexts(installTexts(state, descriptorEntry, stringsEntry));
        // Each file is fingerprinted from the bytes its copy reads: a second reading of the car
        // folder for the receipt cost a fifth of a small-file install.
        std::vector<Fingerprint> copied;
        change.copyIn({state.packageFolder, carFolder.path, state.packageFiles, &copied,
                       state.packageZip.get()});
        // What uninstall takes out again, and what repair and update go by; written as it is
        // formed, as a receipt of many files would take as much memory again as their names.
        const CarReceipt receipt =
            installReceipt(state, sequence.get(), {descriptorEntry, stringsEntry});
        change.giveSequence(receipt.sequence);
        change.writeFileInPieces(carFolder.path / receiptFileName, [&](TextSink& out) {
            writeReceipt(out, receipt, state.packageFiles, copied);
        });
        // The car is installed; where an old content cannot be removed, the journal, with its
        // commit, stays and has the next start remove what is left of them.
        (void)change.commit();
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = change.undo();
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was installed"),
                           error.kind());
    }
    ui.showMessage("Installation Successful!");
    return InstallOutcome::Installed;
}

InstallOutcome runInstall(InstallState& state, UserInterface& ui) {
    if (!state.gameFolderKnown && locateGame(state, ui) == LocateResult::Rejected)
        return InstallOutcome::NotTheGame;
    return installCar(state, ui);
}

} // namespace kvx
