#pragma once

// The program's exit statuses, one table for the window and the command line: a number means the
// same thing whichever front end ends with it.

#include "install_error.h"

namespace kvx {

enum ExitStatus : int {
    Done = 0,
    Failed = 1,          // a file failure or refusal (nothing changed); check: problems found
    UsageMistake = 2,    // command line: unknown command or option, missing argument
    CarFolderExists = 3, // install: a folder of the car's name is in assets/cars already
    NotTheGame = 4,      // no game folder known, or it holds no KVX4400.exe
    InvalidArchive = 5,  // no ".h" file names the car (the window never appeared)
    NoSuchCar = 6,       // uninstall: no such folder in assets/cars; update: the package's car
                         // is not in the game with a receipt
    CarNameRefused = 7,  // install: the car's name cannot be its folder (a name Windows
                         // reserves, not one plain name, or a dangling link in its place)
    NoDisplay = 8,       // window or manage: no display to open it on, or a build without a
                         // window
    CarsLeftAlone = 9,   // repair: what was missing is back, but a car was left alone (an
                         // edited entry) or lacks files of its package
};

// The status a run ends with when it stops on an error of this kind.
[[nodiscard]] ExitStatus exitStatusOf(ErrorKind kind);

} // namespace kvx
