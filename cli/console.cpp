#include "console.h"

#include <cstdio>
#include <iostream>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace kvx::cli {

namespace {

// Narrow enough for any terminal, so that the written-over line never wraps.
constexpr std::size_t progressColumns = 79;

// Cut at a byte boundary that does not split a UTF-8 sequence.
std::string fitted(std::string text) {
    if (text.size() <= progressColumns)
        return text;
    std::size_t length = progressColumns;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    text.resize(length);
    return text;
}

} // namespace

Console systemConsole() {
#ifdef _WIN32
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
    const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
    const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
    return Console{std::cout, std::cerr, terminal};
}

std::vector<std::string> programArguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? std::size_t(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.pop_back(); // the terminating NUL
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
#else
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
#endif
}

void ConsoleUi::setCarLabel(const Message& text) {
    finishLine();
    console_.err << text.text() << '\n';
}

void ConsoleUi::setStatus(const Message& text) {
    finishLine();
    // Locating clears the status before it asks; on a console there is nothing to clear.
    if (text != Message{})
        console_.err << text.text() << '\n';
}

void ConsoleUi::showMessage(const std::string& text) {
    finishLine();
    (messagesToOut_ ? console_.out : console_.err) << shownText(text) << '\n';
}

void ConsoleUi::showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                                 unsigned percent) {
    const std::string line = copyProgress(number, count, fileName, percent).text();
    if (!console_.errIsTerminal) {
        console_.err << line << '\n';
        return;
    }
    const std::string shown = fitted(line);
    console_.err << '\r' << shown;
    if (shown.size() < progressWidth_)
        console_.err << std::string(progressWidth_ - shown.size(), ' ');
    console_.err << std::flush;
    progressWidth_ = std::max(progressWidth_, shown.size());
}

void ConsoleUi::finishLine() {
    if (progressWidth_ == 0)
        return;
    console_.err << '\n';
    progressWidth_ = 0;
}

} // namespace kvx::cli
