#pragma once

#include <filesystem>

// The whole run of the installer in a package folder: the window's Load step, then the window
// until it closes. Returns the program's exit status (Form1::ExitStatus).
int runProgram(const std::filesystem::path& packageFolder);

// The "Installed cars" window alone, on the game folder, until it closes: the manage command.
// Opened from a package when the program's folder holds one.
void runInstalledCars(const std::filesystem::path& gameFolder);
