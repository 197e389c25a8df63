/*
 * Puts back entries of installed cars that the game's texts have lost, and words the outcome for
 * the player. A plan made from the installed cars and a scan of the game decides what is done; the
 * text changes it asks for become a list of replacements, carried out as one change that is undone
 * if an InstallError stops it. What was found but not repaired travels in the result to the
 * report.
 */
#include "repair.h"

#include "car_states.h"
#include "game_paths.h"
#include "install_error.h"
#include "message.h"
#include "undo_list.h"

namespace fs = std::filesystem;

namespace kvx {

namespace {

std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + shownName(name);
    return text;
}

} // namespace

RepairResult repairGame(GameLock lock, UserInterface& ui) {
    const fs::path game = lock.gameFolder();
    const std::vector<InstalledCar> cars = readInstalledCars(game);
    const RepairPlan plan = planRepair(cars, scanGame(game, cars));
    RepairResult result;
    result.carsLeftAlone = plan.carsLeftAlone;
    result.carsWithoutReceipt = plan.carsWithoutReceipt;
    result.missingFiles = plan.missingFiles;
    // Returning with carsPutBack still empty is what makes the report say that nothing was
    // changed; the lists filled above are reported all the same.
    if (!plan.changesTexts())
        return result;

    const std::size_t count = plan.carsPutBack.size();
    // The lock moves into the change here, so the game folder has to be read from it before this.
    GameChange change(std::move(lock),
                      count == 1 ? "repair of " + plan.carsPutBack.front()
                                 : "repair of " + std::to_string(count) + " cars",
                      ui);
    try {
        change.replaceTexts(repairedTexts(game, plan.descriptor, plan.strings));
        result.left = change.commit();
    } catch (const InstallError& error) {
        const std::vector<fs::path> left = change.undo();
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was repaired"));
    }
    result.carsPutBack = plan.carsPutBack;
    return result;
}

std::string repairReport(const RepairResult& result) {
    std::string text;
    const auto line = [&text](const std::string& part) {
        if (!text.empty())
            text += '\n';
        text += part;
    };
    if (result.carsPutBack.empty())
        line("No car's entries were missing: nothing was changed.");
    else
        line("Entries put back: " + joinedNames(result.carsPutBack) + ".");
    for (const std::string& alone : result.carsLeftAlone)
        line(alone);
    if (!result.carsWithoutReceipt.empty())
        line("Without a receipt, so left alone (not installed by this installer): " +
             joinedNames(result.carsWithoutReceipt) + ".");
    for (const CarFiles& car : result.missingFiles)
        line(shownName(car.car) + " lacks files of its package: " + joinedNames(car.files) +
             ". Install its package again to get them back.");
    if (!result.left.empty())
        line(result.left + "\nThe installer clears it away the next time it works on this game.");
    return text;
}

// The writers hold references to descriptor and strings, so both must outlive the returned list;
// in repairGame the plan is declared before the change and so outlives it.
std::vector<TextReplacement> repairedTexts(const fs::path& game, const TextRepair& descriptor,
                                           const TextRepair& strings) {
    std::vector<TextReplacement> texts;
    if (descriptor.needed)
        texts.push_back({descriptorPath(game), [&descriptor](TextSource& old, TextSink& out) {
                             writeRepairedText(descriptor, old, out);
                         }});
    if (strings.needed) {
        const auto stringsFiles = stringsFilePaths(game);
        // Position of the first strings file in the list: 1 when the descriptor is there too, else
        // 0. The other strings files carry this index in place of a writer.
        const std::size_t us = texts.size();
        texts.push_back({stringsFiles[0], [&strings](TextSource& old, TextSink& out) {
                             writeRepairedText(strings, old, out);
                         }});
        for (std::size_t i = 1; i < stringsFiles.size(); ++i)
            texts.push_back({stringsFiles[i], {}, us});
    }
    return texts;
}

} // namespace kvx
