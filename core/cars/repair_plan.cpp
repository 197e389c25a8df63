/*
 * Sorts the cars by state into those whose entries go back and those only reported, then works out
 * the insertions for the descriptor and the US strings text. planRepair marks cars in putIn,
 * insertionSplices turns the marks into splices, and writeRepairedText applies them later while
 * streaming the text. Splice places are offsets in the text as scanned, so its fingerprint travels
 * with them. One car index serves cars, the states, putIn and the scan's presence and entryEnds.
 */
#include "cars/repair_plan.h"

#include "install_error.h"
#include "message.h"
#include "texts/entry_place.h"
#include "texts/line_reader.h"

#include <algorithm>
#include <map>

namespace kvx {

namespace {

// Every cause of an edited entry, named with its files, and what the player can do.
std::string leftAloneMessage(const CarStatus& status) {
    std::string files;
    for (const std::string& file : status.textsEdited)
        files += (files.empty() ? "" : ", ") + file;
    return status.name + " was left alone: its entry in " + files +
           " is not as its install wrote it (edited by hand or by another tool). Put the entry "
           "back as the car's info file has it, or take it out so that Repair can put it back.";
}

} // namespace

void writeRepairedText(const TextRepair& repair, TextSource& old, TextSink& out) {
    writeSpliced(old, repair.splices, repair.scanned, out);
}

std::string entryBytes(const CarEntries& entries, std::size_t t) {
    if (t == 0)
        return entries.descriptorEntry;
    // The removal steps back by this length from the entry's end to find its start, so both line
    // ends count as part of the entry.
    return entries.stringsEntry + std::string(CRLF) + std::string(CRLF);
}

std::vector<Splice> insertionSplices(const std::vector<InstalledCar>& cars, const TextsScan& scan,
                                     const std::vector<std::size_t>& order,
                                     const std::vector<bool>& putIn, std::size_t t) {
    const TextScan& text = scan.texts[t];
    // Keyed by offset, so that the splices come out in ascending order and cars with the same
    // place share one splice.
    std::map<std::uint64_t, std::string> inserted;
    std::optional<std::uint64_t> below; // the end of the earliest present entry seen so far
    // Decides on the closing line end below, which is added once however many cars go in at the
    // top.
    bool atTop = false;
    // Newest first: each car that goes in lands below the cars installed after it.
    for (auto i = order.rbegin(); i != order.rend(); ++i) {
        const std::size_t c = *i;
        // Tested before putIn, so a car missing from one text only is not put a second time into a
        // text that still has it.
        if (scan.presence[c][t] == EntryPresence::Present) {
            below = scan.entryEnds[c][t];
            continue;
        }
        if (!putIn[c])
            continue;
        // A strings entry at the top stands after the text's byte order mark.
        std::uint64_t at = text.headEnd;
        // With A, B, C installed in that order and only B present, ending at 500, C goes to the
        // top and A to 500.
        if (below)
            at = *below;
        else if (t == 0) {
            const std::string why = descriptorNoPlace(text.lineCount, text.loneLineFeeds);
            if (!why.empty() || !text.thirdLineEnd)
                throw InstallError("Cannot put " + cars[c].folderName + " back into " +
                                   std::string(gameTextName(t)) + ": " + why + ".");
            at = *text.thirdLineEnd;
            atTop = true;
        } else if (const std::string why = stringsNoPlace(text.lineCount); !why.empty()) {
            throw InstallError("Cannot put " + cars[c].folderName + " back into " +
                               std::string(gameTextName(t)) + ": " + why + ".");
        }
        inserted[at] += entryBytes(cars[c].receipt.entries, t);
    }
    std::vector<Splice> splices;
    for (auto& [at, bytes] : inserted)
        splices.push_back({at, 0, std::move(bytes)});
    // An entry merged into a descriptor of four lines is followed by one more line end than the
    // rest of the file: the merge's layout, kept byte for byte.
    if (atTop && text.lineCount == 4)
        splices.push_back({text.content.size, 0, std::string(CRLF)});
    return splices;
}

RepairPlan planRepair(const std::vector<InstalledCar>& cars, const TextsScan& scan) {
    RepairPlan plan;
    const std::vector<CarStatus> states = carStates(cars, scan);
    std::vector<bool> putIn(cars.size(), false);
    for (std::size_t c = 0; c < cars.size(); ++c) {
        const CarStatus& status = states[c];
        if (status.state == CarState::ReceiptDamaged) {
            plan.carsWithDamagedReceipt.push_back(shownName(status.name) + " was left alone: " +
                                                  status.receiptProblem);
            continue;
        }
        if (status.state == CarState::NoReceipt) {
            plan.carsWithoutReceipt.push_back(status.name);
            continue;
        }
        // Lost files are reported whatever the state of the entries, even for a car left alone.
        if (!status.missingFiles.empty())
            plan.missingFiles.push_back({status.name, status.missingFiles});
        if (status.state == CarState::EntriesEdited)
            plan.carsLeftAlone.push_back(leftAloneMessage(status));
        else if (status.state == CarState::EntriesMissing) {
            putIn[c] = true;
            plan.carsPutBack.push_back(status.name);
        }
    }
    // Holds more than the cars going in: those still present fix the places of the others.
    const std::vector<std::size_t> order = installOrder(cars, scan);
    plan.textsAsRead = scan.asRead;

    plan.descriptor.scanned = scan.texts[0].content;
    plan.descriptor.splices = insertionSplices(cars, scan, order, putIn, 0);
    plan.descriptor.needed = !plan.descriptor.splices.empty();

    plan.strings.scanned = scan.texts[1].content;
    plan.strings.splices = insertionSplices(cars, scan, order, putIn, 1);
    // Not read off the splices: an entry present in the US text but missing from another strings
    // file gives no splice, yet the US text must still be copied over that file.
    for (std::size_t c = 0; c < cars.size(); ++c)
        for (std::size_t t = 1; t < gameTextCount; ++t)
            if (putIn[c] && scan.presence[c][t] == EntryPresence::Missing)
                plan.strings.needed = true;
    return plan;
}

} // namespace kvx
