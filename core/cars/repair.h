#pragma once

// Repair as one game change: after a game update or a file check put back the game's own texts,
// every car with a receipt whose entries are missing gets them back, oldest install first, so
// that the five texts come out as if each car had been installed again in its original order
// (repair_plan.h). Cars with an edited entry and cars without a receipt are left alone and named;
// a car folder that lost files is named with them, and gets them back from its package when that
// is given and holds them exactly as the receipt names them.

#include "change/game_change.h"
#include "cars/repair_plan.h"
#include "user_interface.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct RepairResult {
    std::vector<std::string> carsPutBack;
    std::vector<std::string> carsLeftAlone; // one message each, naming the car and the file
    std::vector<std::string> carsWithoutReceipt;
    std::vector<std::string> carsWithDamagedReceipt; // one message each, with the way out
    std::vector<CarFiles> missingFiles; // still missing after the repair
    std::vector<CarFiles> filesPutBack; // copied from the package
    std::vector<std::string> filesRefused; // one message each, naming the car, file and reason
    std::string left; // what could not be cleared after the commit (the next start does it)
    // A zip's unpacked copy that could not be removed after the repair, named with the reason.
    std::string unpackedLeft;

    bool changedTexts() const { return !carsPutBack.empty(); }
    bool whole() const {
        return carsLeftAlone.empty() && carsWithDamagedReceipt.empty() && missingFiles.empty();
    }
};

// Opens its change first (the lock, and recovery under it), then plans from one scan of the five
// texts, then writes the descriptor and the repaired US text into all four strings files as one
// change; a text changed by another program since the scan stops the change. InstallError when
// the plan cannot be made or the change failed and was undone (the message says so).
//
// With packageFolder given, the missing files of the package's car are copied from it as new
// files in the same change: only a regular file of the package, opened without following a link,
// whose size and fingerprint are the receipt's; any other is not copied and is named.
[[nodiscard]] RepairResult repairGame(const std::filesystem::path& gameFolder, ChangeUi& ui,
                                     const std::filesystem::path& packageFolder = {});

// What brings a car folder's lost files back: a repair given the car's package.
inline constexpr std::string_view lostFilesNextStep =
    "Repair with the car's package puts them back: open Installed cars from the package, or run "
    "repair --package DIR.";

// The player's summary: what was put back, what was left alone and why, what is missing and
// what brings it back (nextStep: the window says it in its own words).
std::string repairReport(const RepairResult& result,
                         std::string_view nextStep = lostFilesNextStep);

// The same for the Installed cars window's one status line, naming the car; fromItsPackage when
// the window was opened from that car's package, so that its Repair takes the files from there.
std::string lostFilesStatus(std::string_view car, bool fromItsPackage);

// The game texts a repair or an update writes: the descriptor and the US text by their repairs,
// where needed, and the other three strings files the US text's new content, as every install
// writes it into all four. asRead: the texts as the plan's scan read them (TextsScan::asRead),
// so that the three copied over are not read again for their old contents.
std::vector<TextReplacement> repairedTexts(
    const std::filesystem::path& gameFolder, const TextRepair& descriptor,
    const TextRepair& strings,
    const std::array<std::optional<ContentAsRead>, gameTextCount>& asRead = {});

} // namespace kvx
