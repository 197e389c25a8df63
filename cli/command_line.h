#pragma once

// The installer as a command-line tool: what it does when it is started with arguments. It never
// opens a window and needs no display.

#include "console.h"

#include <string>
#include <vector>

namespace kvx::cli {

// The program's exit statuses on the command line.
enum ExitStatus : int {
    Done = 0,
    Failed = 1,         // a file failure or refusal (nothing changed); check: problems found
    UsageMistake = 2,   // unknown command or option, missing argument
    AlreadyExists = 3,  // install: the car folder exists already
    NotTheGame = 4,     // no game folder known, or it holds no KVX4400.exe
    InvalidArchive = 5, // install: no ".h" file names the car
    NoSuchCar = 6,      // uninstall: no such folder in assets/cars
    NoWindow = 7,       // manage: no window can be opened (no display, or a build without one)
};

// Runs the command in arguments (the program's arguments without its own name) and returns the
// exit status.
int runCommandLine(const std::vector<std::string>& arguments, Console& console);

} // namespace kvx::cli
