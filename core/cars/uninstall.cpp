#include "cars/uninstall.h"

#include "platform/file_system.h"
#include "change/game_change.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "message.h"
#include "texts/line_reader.h"
#include "texts/text_stream.h"
#include "change/undo_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A car folder's name; a hidden one is the installer's own, a car folder on its way out.
bool isPlainName(const std::string& name) {
    return isSingleName(name) && name.front() != '.';
}

} // namespace

RemovalPlan planRemoval(const std::vector<InstalledCar>& cars, const TextsScan& scan,
                        std::size_t car, const fs::path& gameFolder) {
    const InstalledCar& removed = cars[car];
    const std::array<fs::path, gameTextCount> files = gameTextPaths(gameFolder);
    RemovalPlan plan;
    for (std::size_t t = 0; t < gameTextCount; ++t) {
        TextRepair& text = plan.texts[t];
        text.scanned = scan.texts[t].content;
        const std::string name(gameTextName(t));
        switch (scan.presence[car][t]) {
        case EntryPresence::Edited:
            throw InstallError("Cannot remove " + shownName(removed.folderName) +
                               ": its entry in " + utf8Of(files[t]) +
                               " is not there as it was installed (the file has been edited). "
                               "Nothing was changed. Put the entry back as the car's info file "
                               "has it, or take it out of the file yourself, and remove the car "
                               "again.");
        case EntryPresence::Missing:
            plan.textsWithout.push_back(name);
            continue;
        case EntryPresence::Present:
            break;
        }
        const std::string bytes = entryBytes(removed.receipt.entries, t);
        const bool shared = std::any_of(cars.begin(), cars.end(), [&](const InstalledCar& other) {
            const std::size_t d = std::size_t(&other - cars.data());
            return d != car && other.hasReceipt() &&
                   scan.presence[d][t] == EntryPresence::Missing &&
                   entryBytes(other.receipt.entries, t) == bytes;
        });
        if (shared) {
            plan.textsShared.push_back(name);
            continue;
        }
        const std::uint64_t end = scan.entryEnds[car][t];
        text.splices.push_back({end - bytes.size(), bytes.size(), {}});
        text.needed = true;
    }
    return plan;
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

RemovalResult removeCar(GameLock lock, const fs::path& carFolder, const CarEntries& entries,
                        ChangeUi& ui) {
    const fs::path gameFolder = lock.gameFolder();
    const std::string carName = utf8Of(carFolder.filename());
    // The car is looked for in the texts with the entries given, among all the game's cars, so
    // that lines that are another car's are never taken for its.
    std::vector<InstalledCar> cars = readInstalledCars(gameFolder);
    auto found = std::find_if(cars.begin(), cars.end(),
                              [&](const InstalledCar& car) { return car.folderName == carName; });
    if (found == cars.end()) {
        cars.push_back({});
        found = cars.end() - 1;
        found->folderName = carName;
    }
    if (!found->hasReceipt()) {
        found->receiptKind = ReceiptReading::Kind::Found;
        found->receipt = {};
        found->receipt.version = 1;
    }
    found->receipt.entries = entries;
    const std::size_t car = std::size_t(found - cars.begin());
    const RemovalPlan plan = planRemoval(cars, scanGame(gameFolder, cars), car, gameFolder);
    const std::array<fs::path, gameTextCount> files = gameTextPaths(gameFolder);
    std::vector<TextReplacement> texts;
    for (std::size_t t = 0; t < gameTextCount; ++t)
        if (plan.texts[t].needed)
            texts.push_back({files[t], [&plan, t](TextSource& old, TextSink& out) {
                                 writeRepairedText(plan.texts[t], old, out);
                             }});

    RemovalResult result;
    result.textsWithout = plan.textsWithout;
    result.textsShared = plan.textsShared;
    GameChange change(std::move(lock), "removal of " + carName, ui);
    try {
        if (!texts.empty())
            change.replaceTexts(texts);
        change.moveAway(carFolder);
        // What cannot be removed after the commit stays named in the journal, and the next start
        // removes it.
        result.left = change.commit();
    } catch (const InstallError& error) {
        const bool changed = change.changedAnything();
        const std::vector<fs::path> left = change.undo();
        if (!changed)
            throw;
        throw InstallError(error.description() + "\n\n" + undoReport(left, "Nothing was removed"),
                           error.kind());
    }
    return result;
}

std::string removalReport(const std::string& car, const RemovalResult& result) {
    std::string text = shownName(car) + " removed.";
    const auto names = [](const std::vector<std::string>& files) {
        std::string joined;
        for (const std::string& file : files)
            joined += (joined.empty() ? "" : ", ") + file;
        return joined;
    };
    if (!result.textsWithout.empty())
        text += "\nIts entries were no longer in " + names(result.textsWithout) +
                " (a game update takes them out), so nothing was taken out there.";
    if (!result.textsShared.empty())
        text += "\nIts entry in " + names(result.textsShared) +
                " stayed: another car in the game has the same lines and no copy of its own.";
    if (!result.left.empty())
        text += "\n" + result.left +
                "\nThe installer clears it away the next time it works on this game.";
    return text;
}

std::string uninstallCar(GameLock lock, const fs::path& carFolder, const CarEntries& entries,
                         ChangeUi& ui) {
    return removeCar(std::move(lock), carFolder, entries, ui).left;
}
std::string uninstallCar(const fs::path& gameFolder, const fs::path& carFolder,
                         const CarEntries& entries) {
    QuietUi ui;
    return uninstallCar(GameLock::take(gameFolder), carFolder, entries, ui);
}

} // namespace kvx
