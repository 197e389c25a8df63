#pragma once

// What both windows must do alike, as tables of cases that the Qt and the Win32 window suites
// both run, each driving its own window. Texts are UTF-8.

namespace kvx::test::window {

// Install pressed, and it stops before the game is changed: the dialog answered with choice
// (empty: cancelled), the car's folder there already or not, and the status it shows then.
struct StoppedInstall {
    const char* name;
    const char* choice;
    bool carThere;
    const char* status;
};

inline constexpr StoppedInstall stoppedInstalls[] = {
    {"other name", "Kvx4400.exe", false, "Kvx4400.exe is not KVX4400.exe"},
    {"dialog cancelled", "", false, " is not KVX4400.exe"},
    {"car there already", "KVX4400.exe", true, "Beetle Already Exists!!!!"},
};

// The package folder a program run starts in.
enum class Package {
    Complete,
    ShortInfoFile, // an info file of 12 lines
    NoHeader,      // Beetle.H in place of Beetle.h
    Missing,       // no folder at all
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
    {"cancelled", Package::Complete, "Command2", nullptr, false, true, 0, false},
    {"closed by hand", Package::Complete, "close", nullptr, false, true, 0, false},
    {"install error", Package::ShortInfoFile, "Command1", "Beetle_Info.txt", false, true, 1, true},
    {"invalid archive", Package::NoHeader, "", "invalid archive", true, false, 5, false},
    {"unreadable package", Package::Missing, "", "package", false, false, 1, false},
};

} // namespace kvx::test::window
