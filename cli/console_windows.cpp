// The console's system half on Windows.

#include "console.h"
#include "platform/wide_text.h"

#include <cstdio>
#include <iostream>

#include <io.h>
#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

namespace kvx::cli {

Console systemConsole() {
    // A windowed program starts without a console. Output redirected to a file or a pipe comes
    // as its standard handles all the same; only where a handle is missing does it write to the
    // console of the command that started it. Started from Explorer there is none, and the text
    // goes nowhere.
    const auto missing = [](DWORD handle) {
        return GetFileType(GetStdHandle(handle)) == FILE_TYPE_UNKNOWN;
    };
    const bool noOut = missing(STD_OUTPUT_HANDLE);
    const bool noErr = missing(STD_ERROR_HANDLE);
    if ((noOut || noErr) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (noOut && std::freopen("CONOUT$", "w", stdout) != nullptr)
            std::cout.clear();
        if (noErr && std::freopen("CONOUT$", "w", stderr) != nullptr)
            std::cerr.clear();
        // The texts are UTF-8, as every name in the core is.
        SetConsoleOutputCP(CP_UTF8);
    }
    return Console{std::cout, std::cerr, _isatty(_fileno(stderr)) != 0};
}

std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i)
        arguments.push_back(narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

} // namespace kvx::cli
