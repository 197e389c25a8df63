#pragma once

// Repair: after a game update or a file check put back the game's own texts, the entries of every
// car with a receipt go back in, oldest install first, so that the five texts come out byte for
// byte as if each car had been installed again in its original order. Planned from one scan of
// the texts; the plan is then written by streaming each text again.

#include "cars/car_states.h"
#include "texts/entry_scan.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// A text's new content: the scanned text with splices made.
struct TextRepair {
    bool needed = false; // whether the text is to be written at all
    std::vector<Splice> splices;
    Fingerprint scanned; // of the text the splices were planned on
};

// Writes the repaired text into out (which the caller flushes). old must be the text scanned;
// InstallError when another program changed it since.
void writeRepairedText(const TextRepair& repair, TextSource& old, TextSink& out);

struct CarFiles {
    std::string car;
    std::vector<std::string> files;
};

struct RepairPlan {
    TextRepair descriptor;
    // The US text with its missing entries put in: what all four strings files get, as every
    // install writes the US text into all four.
    TextRepair strings;
    std::vector<std::string> carsPutBack;
    // One message for each car left alone: which file's entry was edited, and what to do.
    std::vector<std::string> carsLeftAlone;
    std::vector<std::string> carsWithoutReceipt;
    // One message for each car whose receipt is damaged: left alone, with the way out.
    std::vector<std::string> carsWithDamagedReceipt;
    std::vector<CarFiles> missingFiles;
    // The scan's reading of each text (TextsScan::asRead), so that the writing need not read
    // again what it only copies over.
    std::array<std::optional<ContentAsRead>, gameTextCount> textsAsRead;

    bool changesTexts() const { return descriptor.needed || strings.needed; }
};

// cars and scan as readInstalledCars and scanGameTexts give them. InstallError when an entry has
// to go into a descriptor of fewer than four lines or into an empty US strings file, as an
// install would have raised; the error names the file.
RepairPlan planRepair(const std::vector<InstalledCar>& cars, const TextsScan& scan);

// Shared with the update: where a car's entry goes into text t (0 the descriptor, 1 the US
// strings file) when it is not there: just below the entry of the earliest car installed after
// it that is present in the text, else at the top. order is installOrder's; putIn tells which
// cars' entries go in now. The inserted bytes for each place, newest car first.
std::vector<Splice> insertionSplices(const std::vector<InstalledCar>& cars, const TextsScan& scan,
                                     const std::vector<std::size_t>& order,
                                     const std::vector<bool>& putIn, std::size_t t);

// The bytes a car's entry takes in text t: the descriptor entry, or the strings entry with the
// empty line after it.
std::string entryBytes(const CarEntries& entries, std::size_t t);

} // namespace kvx
