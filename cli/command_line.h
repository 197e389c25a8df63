#pragma once

// The installer as a command-line tool: what it does when it is started with arguments. It never
// opens a window and needs no display.

#include "console.h"
#include "exit_status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx::cli {

// Runs the command in arguments (the program's arguments without its own name) and returns the
// exit status.
int runCommandLine(const std::vector<std::string>& arguments, Console& console);

// The zip a player gave the program, by dropping it on the installer or with "Open with": the one
// argument, when it names a .zip file. The window opens on it instead of the command line.
std::optional<std::filesystem::path> zipToOpen(const std::vector<std::string>& arguments);

} // namespace kvx::cli
