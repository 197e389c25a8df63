#pragma once

#include <QApplication>

#include <filesystem>
#include <memory>

// The whole run of the installer in a package folder: the window's Load step, then the window
// until it closes. Returns the program's exit status (Form1::ExitStatus).
int runProgram(const std::filesystem::path& packageFolder);

// The "Installed cars" window alone, on the game folder, until it closes: the manage command.
// Opened from a package when the program's folder holds one. False when no window could be
// opened (what is missing has been said on standard error).
bool runInstalledCars(const std::filesystem::path& gameFolder);

// Opens the window system for the window. Where there is no display to open it on, says in one
// line on standard error what is missing and returns nothing, instead of letting Qt abort.
std::unique_ptr<QApplication> openWindowSystem(int& argc, char** argv);
