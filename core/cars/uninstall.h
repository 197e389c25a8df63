#pragma once

// Taking a car out of the game: its folder, and the entries its install added to the descriptor
// and to each of the four strings files, as one change that either happens whole or not at all.
// The strings files' own text of other languages does not come back: an install writes the US
// text into all four files, and removing the car's entry leaves that US text.

#include "cars/car_receipt.h"
#include "change/game_change.h"
#include "texts/text_stream.h"
#include "user_interface.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// The descriptor text without the entry, which an install put in after the third line and later
// installs pushed further down: the first place after the third line end that holds its bytes
// exactly. Nothing when it is not there.
std::optional<std::string> removeDescriptorEntry(std::string_view descriptor,
                                                 std::string_view entry);

// The strings text without the entry and the empty line after it, found as whole lines: the first
// place that holds them exactly. Nothing when it is not there.
std::optional<std::string> removeStringsEntry(std::string_view strings, std::string_view entry);

// The same two removals streamed, in the memory of a buffer and the entry whatever the text's
// size, as uninstall runs them: the text less the entry goes to out, and false says the entry was
// not found (out then holds part of the text, to be thrown away).
bool streamDescriptorEntryRemoval(TextSource& descriptor, std::string_view entry, TextSink& out);
bool streamStringsEntryRemoval(TextSource& strings, std::string_view entry, TextSink& out);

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

// Removes the car, as one game change (game_change.h) like an install: the five text files are
// replaced with their old contents kept, the car folder is moved to a hidden name beside it, and
// only after the commit is the moved folder deleted. An entry not found
// exactly as it was added, in any of the five files, raises InstallError naming that file before
// anything has changed; any failure before the commit puts every byte back and raises
// InstallError saying so, and a crash is put back by the next start. When clearing up after the
// commit fails, the return value names what is left (hidden) and the car counts as removed: the
// journal stays, and the next start removes it.
// With the lock taken (and recovery done under it) by the caller, who then found the car; the
// change's messages go to ui.
std::string uninstallCar(GameLock lock, const std::filesystem::path& carFolder,
                         const CarEntries& entries, ChangeUi& ui);
// Takes the lock itself; a recovery's message, if any, is not shown.
std::string uninstallCar(const std::filesystem::path& gameFolder,
                         const std::filesystem::path& carFolder, const CarEntries& entries);

} // namespace kvx
