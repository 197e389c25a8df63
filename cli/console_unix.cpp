// The console's system half on Linux and other POSIX systems.

#include "console.h"

#include <iostream>

#include <unistd.h>

namespace kvx::cli {

Console systemConsole() {
    return Console{std::cout, std::cerr, isatty(STDERR_FILENO) != 0};
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

} // namespace kvx::cli
