#pragma once

// What both windows must do alike, as tables of cases that the Qt and the Win32 window suites
// both run, each driving its own window, and the games they run on. Texts are UTF-8.

#include "cars/car_receipt.h"
#include "cars/install_sequence.h"
#include "test_support.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kvx::test::window {

// Install pressed, and it stops before the game is changed: the dialog answered with choice
// (empty: cancelled), the car's folder there already or not, the status it shows then, and what
// the status shows on hover beside its own text (empty: nothing more).
struct StoppedInstall {
    const char* name;
    const char* choice;
    bool carThere;
    const char* status;
    const char* hint;
};

inline constexpr StoppedInstall stoppedInstalls[] = {
    {"other name", "Kvx4400.exe", false, "Kvx4400.exe is not KVX4400.exe", ""},
    {"dialog cancelled", "", false, " is not KVX4400.exe", ""},
    {"car there already", "KVX4400.exe", true, "Beetle Already Exists!!!!",
     "Beetle is in this game already. To update it or remove it, right-click this window (or "
     "press Shift+F10) and choose Installed cars\u2026"},
};

// The package folder a program run starts in.
enum class Package {
    Complete,
    ShortInfoFile, // an info file of 12 lines
    NoHeader,      // Beetle.H in place of Beetle.h
    Missing,       // no folder at all
    Zip,           // the complete package as a zip, given as the program's argument
};

// The program from start to end on a package: what the player does once the window is up
// (clicks a button by its name in the layout, or "close"; empty where no window may appear), the
// one message shown (nullptr: none), whether the window appeared, the exit status, and whether
// anything was written (the game, the setting).
struct ProgramRun {
    const char* name;
    Package package;
    const char* action;
    const char* message;
    bool wholeMessage; // the message is all of the box's text, not a part of it
    bool windowShown;
    int exitStatus;
    bool writes;
};

inline constexpr ProgramRun programRuns[] = {
    {"installed", Package::Complete, "Command1", "Installation Successful!", true, true, 0, true},
    {"installed from a zip", Package::Zip, "Command1", "Installation Successful!", true, true, 0,
     true},
    {"cancelled", Package::Complete, "Command2", nullptr, false, true, 0, false},
    {"closed by hand", Package::Complete, "close", nullptr, false, true, 0, false},
    {"install error", Package::ShortInfoFile, "Command1", "Beetle_Info.txt", false, true, 1, true},
    {"invalid archive", Package::NoHeader, "", "invalid archive", true, false, 5, false},
    {"unreadable package", Package::Missing, "", "package", false, false, 1, false},
};

// The two entries of a made-up car: "CAR d1" to "CAR d9", "CAR s1" to "CAR s10".
inline CarEntries entriesOf(const std::string& car) {
    std::string descriptor;
    for (int i = 1; i <= 9; ++i)
        descriptor += "\r\n" + car + " d" + std::to_string(i);
    std::string strings;
    for (int i = 1; i <= 10; ++i)
        strings += (i > 1 ? "\r\n" : "") + car + " s" + std::to_string(i);
    return {descriptor, strings};
}

inline const std::string bareDescriptor = "desc1\r\ndesc2\r\ndesc3\r\ndesc4\r\ndesc5\r\n";
inline const std::string bareStrings = "us1\r\nus2\r\n";
inline constexpr const char* stringsFiles[] = {
    "us/Car_Strings_US.txt", "us/Car_Strings_USzombie.txt", "uk/Car_Strings_UK.txt",
    "uk/Car_Strings_UKzombie.txt"};

// The game with its own texts and no car.
inline void makeBareGame(const std::filesystem::path& folder) {
    writeBytes(folder / "KVX4400.exe", "MZ game");
    writeBytes(folder / "assets/cars/Car_Descriptor.txt", bareDescriptor);
    for (const char* file : stringsFiles)
        writeBytes(folder / "assets/strings" / file, bareStrings);
}

// The game of the Installed cars windows: Beetle installed (a receipt of the first version, all
// four strings files the US text, as the game keeps them), Golf's receipt without its entries
// (after a game update), Mustang without a receipt.
inline void makeThreeCarGame(const std::filesystem::path& folder) {
    makeBareGame(folder);
    const CarEntries beetle = entriesOf("Beetle");
    writeBytes(folder / "assets/cars/Car_Descriptor.txt",
               "desc1\r\ndesc2\r\ndesc3\r\n" + beetle.descriptorEntry + "desc4\r\ndesc5\r\n");
    for (const char* file : stringsFiles)
        writeBytes(folder / "assets/strings" / file,
                   beetle.stringsEntry + "\r\n\r\n" + bareStrings);
    writeBytes(folder / "assets/cars/Beetle/body.dds", "dds");
    writeBytes(folder / "assets/cars/Beetle/.kvx-receipt", receiptBytes(beetle));
    CarReceipt golf;
    golf.carName = "Golf";
    golf.installedAt = "2026-03-01T12:00:00Z";
    golf.sequence = 2;
    golf.installerVersion = "1.0";
    golf.entries = entriesOf("Golf");
    writeBytes(folder / "assets/cars/Golf/.kvx-receipt", receiptBytes(golf));
    std::filesystem::create_directories(folder / "assets/cars/Mustang");
}

// The files a car folder loses in lostFilesGame.
inline constexpr const char* lostFiles[] = {"body.dds", "Beetle.xml"};

// Beetle installed from its package (makePackage) into a game (makeGame) by the core, as the
// window installs it; then its car folder lost two package files. Gives the game as it was
// right after the install, which a repair from the package must bring back byte for byte.
inline Snapshot lostFilesGame(const std::filesystem::path& game,
                              const std::filesystem::path& package) {
    makeGame(game);
    makePackage(package);
    InstallState state = readyState(package, game);
    RecordingUi quiet;
    if (runInstall(state, quiet) != InstallOutcome::Installed)
        throw std::runtime_error("the install of the lost-files game did not end installed");
    const Snapshot installed = snapshot(game);
    for (const char* file : lostFiles)
        std::filesystem::remove(game / "assets/cars/Beetle" / file);
    return installed;
}

} // namespace kvx::test::window
