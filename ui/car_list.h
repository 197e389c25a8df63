#pragma once

// What the "Installed cars" window shows and does, toolkit-free: its rows from the core's car
// states, and the work of its buttons as functions that the window is given (tests give their
// own).

#include "cars/car_states.h"
#include "cars/update.h"
#include "installed_cars_layout.h"
#include "message.h"
#include "user_interface.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct CarRow {
    std::string name;
    std::string state;       // shownState
    std::string installedAt; // as the receipt gives it, UTC
    CarState carState = CarState::NoReceipt;
};

struct CarList {
    std::vector<CarRow> rows;
    // Repair is the default button when something it can put back is missing.
    bool somethingMissing = false;
};

// A row's texts, one for each column of the list (installed_cars_layout.h): the car, its state,
// when it was installed or last updated (shownTime). UTF-8.
using RowTexts = std::array<std::string, layout::installed_cars::columns.size()>;
RowTexts rowTexts(const CarRow& row);

// A car's state as a player says it: "in the game", "missing after a game update", "changed by
// hand", "files missing", "receipt damaged", "not installed by this installer".
std::string_view shownState(CarState state, ReceiptReading::Kind receipt);

// A receipt's time ("2027-01-02T08:55:43Z", UTC) in the player's own time zone, in the short
// form "2 Jan 2027, 09:55"; empty for none, and a text that is no receipt time as it is.
std::string shownTime(std::string_view receiptTime);

// The status line while a button's work runs, and the question Remove asks first. UTF-8.
inline constexpr std::string_view repairingStatus = "Repairing\u2026";
std::string updatingStatus(std::string_view car);
std::string removingStatus(std::string_view car);
// The question names the player's own files in the car's folder, which Remove keeps aside.
std::string removeQuestion(std::string_view car, const std::vector<std::string>& playersFiles = {});

// The player's own files in the car's folder (playersFiles): none when there is no such car.
// InstallError when the folder cannot be read.
std::vector<std::string> carPlayersFiles(const std::filesystem::path& gameFolder,
                                         const std::string& car);
// What Remove asks first for the car (removeQuestion, with the player's own files in its folder),
// or, where the folder cannot be read, the message that says so and no question.
struct RemoveAsk {
    std::string question;
    std::string unreadable;
};
RemoveAsk removeAsk(const std::filesystem::path& gameFolder, const std::string& car);
// The status line once the work is done: after Remove, and after Change… found another game.
std::string removedStatus(std::string_view car);
inline constexpr std::string_view gameChangedStatus =
    "From now on Install and this window work on this game.";

// The cars of the game's assets/cars, by name. InstallError when a folder or text cannot be read.
CarList readCarList(const std::filesystem::path& gameFolder);

// The car of the package the window was opened from, when it is installed in the game with a
// receipt: the one Update works on. Nothing otherwise, or when the package names no car.
std::optional<std::string> updatableCar(const std::filesystem::path& gameFolder,
                                        const std::filesystem::path& packageFolder);

// What the window's status line says of the list: how many cars lost their entries (a game
// update puts its own texts back), which Repair puts back; else what to do about a car whose
// folder lost files (the package's car first, whose files this window's Repair puts back); empty
// otherwise.
std::string listStatus(const CarList& list, const std::optional<std::string>& updatable);

// What Update can do for the package the window was opened from: its car (empty when it names
// none), and, when the car cannot be updated here, why not, for the disabled button's tip.
struct UpdateChoice {
    std::string car;
    std::string whyNot; // empty: Update works on car
};
UpdateChoice updateChoice(const std::filesystem::path& gameFolder,
                          const std::optional<std::filesystem::path>& packageFolder);
// The button's text: "Update Beetle from this package", or "Update from this package" when the
// package names no car; the car's name may be cut.
Message updateButtonText(const UpdateChoice& choice);

// The package Repair puts lost files back from: the one the window was opened from, when its car
// is installed with a receipt (updatable, from updatableCar); none otherwise. The window that
// manage opens comes from the program's own folder, which need not be a package at all.
std::filesystem::path repairPackage(const std::optional<std::filesystem::path>& packageFolder,
                                    const std::optional<std::string>& updatable);

// The buttons' work, each one change of the game. Each returns what is left to say (what was left
// alone, what could not be cleared), and raises InstallError when the change failed and was
// undone. An empty function leaves its button disabled.
struct CarActions {
    // package: the package the window was opened from (empty: none); the files its car's folder
    // lost come back from it.
    std::function<std::string(const std::filesystem::path& game,
                              const std::filesystem::path& package, ChangeUi& ui)>
        repair;
    std::function<std::string(const std::filesystem::path& game,
                              const std::filesystem::path& package, ChangeUi& ui)>
        update;
    std::function<std::string(const std::filesystem::path& game, const std::string& car,
                              ChangeUi& ui)>
        remove;
};

// What the window's box says after an update: the report, with the player's files kept one a
// line.
std::string updateBoxText(const UpdateResult& result);

// The core's own work. Remove is the uninstall's; repair and update come with the game-change
// transaction they are built on.
CarActions coreCarActions();

// The game executable picked for Change…: the folder it lies in, once remembered in every copy of
// the setting, or the text that says why not (not KVX4400.exe, no assets folder, the setting not
// writable). fullPath is UTF-8.
struct GameChoice {
    std::filesystem::path folder; // empty when refused
    std::string whyNot;
};
GameChoice rememberChosenGame(const std::string& fullPath);

// Runs an action of the Installed cars window and gives what the window shows once it is done:
// the failure's description, else what the action could not clear away (empty: nothing to show).
std::string outcomeOf(const std::function<std::string()>& action);

} // namespace kvx
