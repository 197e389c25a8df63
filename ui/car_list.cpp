/*
 * Turns the state of a game folder into the words a window of installed cars shows, and supplies
 * the actions behind its buttons. readCarList joins the receipts with a scan of the game into
 * rows, and listStatus picks the one status line those rows call for. updateChoice decides whether
 * the opened package can update a car in the game; updatableCar reduces that to a name, which
 * listStatus and repairPackage then take. The actions return the text to show and let an
 * InstallError escape, and outcomeOf turns such an error into text.
 */
#include "car_list.h"

#include "cars/repair.h"
#include "cars/update.h"

#include "cars/uninstall.h"
#include "change/recovery.h"
#include "game/game_folder_setting.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "platform/file_system.h"
#include "start_up.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <map>

namespace fs = std::filesystem;

namespace kvx {

CarList readCarList(const fs::path& gameFolder) {
    const std::vector<InstalledCar> cars = readInstalledCars(gameFolder);
    // The kind of each receipt is kept by folder name, because shownState needs it to tell the
    // NoReceipt cases apart.
    std::map<std::string, ReceiptReading::Kind> receipts;
    for (const InstalledCar& car : cars)
        receipts[car.folderName] = car.receiptKind;
    CarList list;
    for (CarStatus& status : carStates(cars, scanGame(gameFolder, cars))) {
        // Once set the flag stays set, so one car with missing entries or files is enough for the
        // whole list.
        list.somethingMissing = list.somethingMissing || status.state == CarState::EntriesMissing ||
                                status.state == CarState::FilesMissing;
        // Must come before the row is built, which moves the name out of status.
        const std::string state(shownState(status.state, receipts[status.name]));
        list.rows.push_back(
            {std::move(status.name), state, std::move(status.installedAt), status.state});
    }
    return list;
}

RowTexts rowTexts(const CarRow& row) {
    return {row.name, row.state, shownTime(row.installedAt)};
}

// receipt matters only for NoReceipt: a damaged receipt and one of another car get their own words
// there, and other kinds count as not installed by this installer.
std::string_view shownState(CarState state, ReceiptReading::Kind receipt) {
    switch (state) {
    case CarState::InTheGame:
        return "in the game";
    case CarState::EntriesMissing:
        return "missing after a game update";
    case CarState::EntriesEdited:
        return "changed by hand";
    case CarState::FilesMissing:
        return "files missing";
    case CarState::ReceiptDamaged:
        return "receipt damaged";
    case CarState::NoReceipt:
        if (receipt == ReceiptReading::Kind::Damaged)
            return "receipt damaged";
        if (receipt == ReceiptReading::Kind::OtherCar)
            return "receipt of another car";
        return "not installed by this installer";
    default:
        // A state this window has no words of its own for yet.
        return stateWords(state);
    }
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long year, unsigned month, unsigned day) {
    // January and February are counted with the year before, so a leap day falls at the very end
    // of a year and shifts no later month. 2000-02-29 becomes day 29 of the last month of 1999.
    year -= month <= 2;
    // An era is 400 years. Division in C++ rounds towards zero, so 399 is taken off a negative
    // year first to round down and keep yearOfEra within 0 to 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    // Months run from March as 0 to February as 11, and (153 * m + 2) / 5 is the number of days
    // before month m: 31 for April, 337 for February. So 2000-02-29 is day 337 + 29 - 1 = 365 of
    // its year.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 2000-02-29, era 4 and day 146096 of it give 584388 + 146096 - 719468 = 11016.
    return era * 146097 + (long long)dayOfEra - 719468;
}

} // namespace

// Shows a receipt's UTC time in the machine's own time zone, without the seconds. A text that is
// not a receipt time, or that localtime cannot convert, is returned as it stands.
std::string shownTime(std::string_view receiptTime) {
    if (!isReceiptTime(receiptTime))
        return std::string(receiptTime);
    // Reads digits at fixed places without checking them, so it may run only after isReceiptTime
    // has accepted the text.
    const auto number = [receiptTime](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (receiptTime[i] - '0');
        return value;
    };
    const long long days =
        daysFromCivil(number(0, 4), unsigned(number(5, 2)), unsigned(number(8, 2)));
    // 14 November 2023, 22:13:20 is day 19675, and 19675 * 86400 + 79200 + 780 + 20 makes
    // 1700000000.
    const std::time_t utc =
        std::time_t(days * 86400 + number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2));
    // One thread asks, and the text is taken before anything could ask again.
    const std::tm* local = std::localtime(&utc);
    if (!local)
        return std::string(receiptTime);
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[48];
    // tm_mon counts from 0 and tm_year from 1900. In a zone on UTC the example above reads "14 Nov
    // 2023, 22:13".
    std::snprintf(text, sizeof text, "%d %s %d, %02d:%02d", local->tm_mday,
                  months[std::size_t(local->tm_mon) % 12], local->tm_year + 1900, local->tm_hour,
                  local->tm_min);
    return text;
}

std::string updatingStatus(std::string_view car) {
    return "Updating " + std::string(car) + "\u2026";
}

std::string removingStatus(std::string_view car) {
    return "Removing " + std::string(car) + "\u2026";
}

std::string removedStatus(std::string_view car) {
    return std::string(car) + " was removed from the game.";
}

std::string removeQuestion(std::string_view car, const std::vector<std::string>& playersFiles) {
    std::string question =
        "Remove " + std::string(car) +
        " from the game? Its folder and its entries in the game's texts are taken out.";
    // The promise to keep files is made only when there are some, and then names them one to a
    // line.
    if (!playersFiles.empty()) {
        question += "\n\nYour own files in its folder are kept, in a folder beside the cars:";
        for (const std::string& file : playersFiles)
            question += "\n    " + shownName(file);
    }
    return question;
}

// A car whose folder is not found gives an empty list, the same answer as a car without files of
// the player's own.
std::vector<std::string> carPlayersFiles(const fs::path& gameFolder, const std::string& car) {
    const std::optional<fs::path> folder = findCarFolder(gameFolder, car);
    return folder ? playersFiles(*folder) : std::vector<std::string>();
}

RemoveAsk removeAsk(const fs::path& gameFolder, const std::string& car) {
    std::vector<std::string> own;
    RemoveAsk ask;
    // The action returns an empty text on success and leaves the files in own, so a text in
    // unreadable means the folder could not be read. The question is then left empty, since it
    // could not say which files would be kept.
    ask.unreadable = outcomeOf([&] {
        own = carPlayersFiles(gameFolder, car);
        return std::string();
    });
    if (ask.unreadable.empty())
        ask.question = removeQuestion(car, own);
    return ask;
}

std::optional<std::string> updatableCar(const fs::path& gameFolder, const fs::path& packageFolder) {
    UpdateChoice choice = updateChoice(gameFolder, packageFolder);
    // A choice may name a car and still carry a reason against updating it, so both fields have to
    // be checked.
    if (choice.car.empty() || !choice.whyNot.empty())
        return std::nullopt;
    return std::move(choice.car);
}

// Cars whose entries are missing come first, as Repair is the answer for them; lost files are
// mentioned only when there are no such cars, and a list with neither gives an empty text.
std::string listStatus(const CarList& list, const std::optional<std::string>& updatable) {
    std::vector<const CarRow*> missing;
    for (const CarRow& row : list.rows)
        if (row.carState == CarState::EntriesMissing)
            missing.push_back(&row);
    if (missing.size() == 1)
        return missing.front()->name +
               " is missing from the game, probably after a game update: press Repair.";
    if (missing.size() > 1)
        return std::to_string(missing.size()) +
               " cars are missing from the game, probably after a game update: press Repair.";
    // The first car with lost files is taken, unless a later one is the car this package can
    // update. With A and B both lacking files and B updatable, A is picked and then replaced by B.
    const CarRow* lacking = nullptr;
    for (const CarRow& row : list.rows)
        if (row.carState == CarState::FilesMissing && (!lacking || row.name == updatable))
            lacking = &row;
    return lacking ? lostFilesStatus(lacking->name, lacking->name == updatable) : std::string();
}

// The answer has three forms: no car and a reason, a car and a reason why it cannot be updated, or
// a car and an empty reason, which alone means that the update can go ahead.
UpdateChoice updateChoice(const fs::path& gameFolder,
                          const std::optional<fs::path>& packageFolder) {
    const std::optional<CarName> car =
        packageFolder ? findCarName(scanPackage(*packageFolder)) : std::nullopt;
    // Reached both without a package and with a package in which no car is found.
    if (!car)
        return {{},
                "This window was not opened from a car's package: to update a car, run the "
                "installer in the car's new package and open Installed cars there."};
    const std::string name = shownName(car->name);
    const std::optional<fs::path> folder = findCarFolder(gameFolder, car->name);
    if (!folder)
        return {car->name, name + " is not in this game: press Install in the main window to "
                                  "install it."};
    switch (readCarReceipt(*folder).kind) {
    case ReceiptReading::Kind::Found:
        // Gives the name of the folder in the game and not the package's, because listStatus
        // compares it with the names of the rows.
        return {utf8Of(folder->filename()), {}};
    case ReceiptReading::Kind::Damaged:
        return {car->name, name + "'s receipt is damaged, so this installer cannot tell which of "
                                  "its files to replace."};
    default:
        return {car->name, name + " in this game was not installed by this installer, so it "
                                  "cannot tell which of its files to replace."};
    }
}

// The button names the car even when whyNot speaks against the update.
Message updateButtonText(const UpdateChoice& choice) {
    if (choice.car.empty())
        return plain("Update from this package");
    return named("Update ", choice.car, " from this package");
}

// The package is handed to a repair only when it can update a car in this game; otherwise the
// empty path stands for no package.
fs::path repairPackage(const std::optional<fs::path>& packageFolder,
                       const std::optional<std::string>& updatable) {
    return packageFolder && updatable ? *packageFolder : fs::path();
}

namespace {

// What brings lost files back, in this window's words: its own button first.
constexpr std::string_view windowLostFilesNextStep =
    "To put them back, open Installed cars from the car's package and press Repair there.";

} // namespace

std::string updateBoxText(const UpdateResult& result) {
    // The two lists are emptied in a copy, so updateReport leaves them out and they can be written
    // here one file to a line.
    UpdateResult rest = result;
    rest.filesKept.clear();
    rest.filesKeptAside.clear();
    std::string text = updateReport(rest);
    // One file a line: a message box breaks a long line wherever it likes, even inside a name.
    std::string files;
    if (!result.filesKept.empty()) {
        files += "\nYour own files in its folder were kept:";
        for (const std::string& file : result.filesKept)
            files += "\n    " + shownName(file);
    }
    if (!result.filesKeptAside.empty()) {
        files += "\nYour own files in the way of the new version's were kept under new names:";
        for (const UpdateResult::KeptAside& file : result.filesKeptAside)
            files += "\n    " + shownName(file.name) + " as " + shownName(file.keptAs);
    }
    // The files go in right after the report's first line. As files begins with a line break, a
    // report "A", "B" becomes "A", files, "B", and a report of one line gets them at its end.
    const std::size_t after = text.find('\n');
    return text.insert(after == std::string::npos ? text.size() : after, files);
}

CarActions coreCarActions() {
    CarActions actions;
    // The package may be the empty path that repairPackage gives.
    actions.repair = [](const fs::path& game, const fs::path& package, ChangeUi& ui) {
        return repairReport(repairGame(game, ui, package), windowLostFilesNextStep);
    };
    actions.update = [](const fs::path& game, const fs::path& package, ChangeUi& ui) {
        return updateBoxText(updateCar(game, package, ui));
    };
    actions.remove = [](const fs::path& game, const std::string& car, ChangeUi& ui) {
        // The car is looked at inside its change, once the game is locked and recovered.
        const RemovalResult result = removeCar(
            game, car,
            [&car](const fs::path& folder) {
                // Without a receipt there is no record of which entries belong to the car, so the
                // removal is refused by a throw from inside the change instead of guessing at
                // them.
                const std::optional<CarEntries> entries = readReceipt(folder);
                if (!entries)
                    throw InstallError(
                        car + " was not installed by this installer, so Remove cannot "
                              "tell its entries in the game's texts. The command line can "
                              "remove it with the car's package: uninstall --package DIR.",
                        ErrorKind::Refused);
                return *entries;
            },
            ui);
        // "Beetle removed." goes to the status line; a box only for what more there is to say
        // (where the player's files went, what of the texts stayed, what is left).
        const bool more = !result.filesKept.empty() || !result.filesDeleted.empty() ||
                          !result.textsWithout.empty() || !result.textsShared.empty() ||
                          !result.left.empty();
        // An empty text tells the caller that there is nothing to show beyond the status line.
        return more ? removalReport(result.car, result) : std::string();
    };
    return actions;
}

// Returns either the folder or the reason for refusing it. The folder is accepted only once it has
// been remembered, so a setting that cannot be saved counts as a refusal too.
GameChoice rememberChosenGame(const std::string& fullPath) {
    const std::filesystem::path folder = pathFromUtf8(folderOfPath(fullPath));
    const std::string bare = utf8Of(pathFromUtf8(fullPath).filename());
    // The file name alone is not enough: the cars folder must also exist beside it, which rules
    // out a copy of the program lying elsewhere.
    if (!isGameExecutableName(bare) || !folderExists(carsFolderPath(folder)))
        return {{},
                utf8Of(folder) + " does not hold the game: pick KVX4400.exe in the game's "
                                 "folder, the one with the assets folder."};
    try {
        rememberGameFolder(folder);
    } catch (const InstallError& error) {
        return {{}, error.description()};
    }
    return {folder, {}};
}

// Runs the action and returns its text, or the description if it throws an InstallError. Other
// exceptions pass through, and the caller cannot tell from the text alone which of the two it got.
std::string outcomeOf(const std::function<std::string()>& action) {
    try {
        return action();
    } catch (const InstallError& error) {
        return error.description();
    }
}

} // namespace kvx
