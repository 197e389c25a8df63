#pragma once

// The installer as a command-line tool: what it does when it is started with arguments. It never
// opens a window and needs no display.

#include "console.h"
#include "exit_status.h"

#include <string>
#include <vector>

namespace kvx::cli {

// Runs the command in arguments (the program's arguments without its own name) and returns the
// exit status.
int runCommandLine(const std::vector<std::string>& arguments, Console& console);

} // namespace kvx::cli
