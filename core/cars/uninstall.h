#pragma once

// Taking a car out of the game: its folder, and the entries its install added to the descriptor
// and to each of the four strings files, as one change that either happens whole or not at all.
// The strings files' own text of other languages does not come back: an install writes the US
// text into all four files, and removing the car's entry leaves that US text.

#include "cars/car_receipt.h"
#include "cars/car_states.h"
#include "cars/repair_plan.h"
#include "change/game_change.h"
#include "texts/text_stream.h"
#include "user_interface.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// What taking a car's entries out does to the five texts, from one scan of them (car_states.h):
// in each text that holds the car's entry as its install wrote it, that entry goes, at the car's
// place in the install order, and nothing else of the text changes. A text without the entry is
// left as it is: a car whose entries a game update took out is removed all the same. Where another
// car's entry is the same lines and that car has no copy of its own in the text, the one copy is
// that car's too and stays.
struct RemovalPlan {
    std::array<TextRepair, gameTextCount> texts;
    std::vector<std::string> textsWithout; // by gameTextName: the entry was not there
    std::vector<std::string> textsShared;  // the entry stayed, as another car's
};

// cars and scan as readInstalledCars and scanGameTexts give them; car is the one removed, which
// has a receipt (or the entries of its package in place of one). InstallError naming the car and
// the file, before anything changes, when an entry is edited (not as installed, yet recognisably
// this car's): which lines to take out is the player's to say.
// The error names the file in gameFolder.
RemovalPlan planRemoval(const std::vector<InstalledCar>& cars, const TextsScan& scan,
                        std::size_t car, const std::filesystem::path& gameFolder);

struct GameCar {
    std::string name;
    bool hasReceipt = false; // installed by this installer
};

// The car folders under assets/cars, sorted by name.
std::vector<GameCar> listGameCars(const std::filesystem::path& gameFolder);

// The folder of the car in assets/cars, matched in any letter case; nothing when there is none or
// the name is not a plain folder name.
std::optional<std::filesystem::path> findCarFolder(const std::filesystem::path& gameFolder,
                                                   const std::string& carName);

// The entries of a car folder that are the player's, not its install's: everything but the
// receipt that is not a plain file whose size and XXH64 are those its receipt lists for that name
// (a file the player added, or a package file the player changed). The package's files, when
// given, count as the install's as well: the way to tell them where the receipt lists no files
// (version 1) or is damaged. Names sorted; a folder or a link is named too.
std::vector<std::string> playersFiles(const std::filesystem::path& carFolder,
                                      const std::filesystem::path& packageFolder = {});


enum class PlayersFiles {
    Kept,    // moved into the kept files folder, and named
    Deleted, // removed with the car, as the player asked
};

// Removes the car, as one game change (game_change.h) like an install: the texts that hold its
// entry are replaced with their old contents kept (planRemoval), the car folder is moved to a
// hidden name beside it, and only after the commit is the moved folder deleted. An edited entry
// raises InstallError naming that file before anything has changed; any failure before the commit
// puts every byte back and raises InstallError saying so, and a crash is put back by the next
// start. When clearing up after the commit fails, the return value names what is left (hidden) and
// the car counts as removed: the journal stays, and the next start removes it.
// The change opens first (the lock, and recovery under it); then, inside it, the car's folder is
// found by its name in any letter case (InstallError of kind NoSuchCar when there is none) and
// entriesOf gives the entries to take out of the texts: the receipt's (receiptEntries), or the
// package's info file's where the receipt cannot be read. It raises InstallError to stop before
// anything changes. The change's messages go to ui.
// The player's files (playersFiles) are kept unless the player said otherwise; keeping them needs
// them to be plain files: a folder or a link of the player's stops the removal before anything
// changes, named.
struct RemovalResult {
    std::string car;  // the car's folder, as it is spelled in the game
    std::string left; // what could not be cleared after the commit (the next start does it)
    std::vector<std::string> filesKept;    // the player's files, kept in keptIn
    std::filesystem::path keptIn;          // empty when nothing was kept
    std::vector<std::string> filesDeleted; // the player's files, deleted as asked
    std::vector<std::string> textsWithout; // the texts that no longer held its entry
    std::vector<std::string> textsShared;  // where its entry stayed, as another car's
};
using CarEntriesOf = std::function<CarEntries(const std::filesystem::path& carFolder)>;
RemovalResult removeCar(const std::filesystem::path& gameFolder, const std::string& carName,
                        const CarEntriesOf& entriesOf, ChangeUi& ui,
                        PlayersFiles players = PlayersFiles::Kept,
                        const std::filesystem::path& packageFolder = {});
// The entries of an install's receipt in the car folder: InstallError, naming the folder, when
// it has none (NoSuchCar) or it cannot be read (Damaged).
CarEntries receiptEntries(const std::filesystem::path& carFolder);
// The player's summary of a removal: what was removed, and what of the texts was left and why.
std::string removalReport(const std::string& car, const RemovalResult& result);

// With the folder and its entries known, returning what is left; a recovery's message, if any,
// is not shown.
[[nodiscard]] std::string uninstallCar(const std::filesystem::path& gameFolder,
                         const std::filesystem::path& carFolder, const CarEntries& entries);

} // namespace kvx
