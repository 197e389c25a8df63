#pragma once

#include <QApplication>

#include <filesystem>
#include <memory>

// The whole run of the installer in a package folder: the window's Load step, then the window
// until it closes. Returns the program's exit status (Form1::ExitStatus).
int runProgram(const std::filesystem::path& packageFolder);

// Opens the window system for the window. Where there is no display to open it on, says in one
// line on standard error what is missing and returns nothing, instead of letting Qt abort.
std::unique_ptr<QApplication> openWindowSystem(int& argc, char** argv);
