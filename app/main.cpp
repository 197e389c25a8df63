#include "command_line.h"
#include "commands.h"
#include "linux/window_module.h"

#include "exit_status.h"
#include "platform/file_system.h"

int main(int argc, char* argv[]) {
    // With arguments the installer is a command-line tool, decided before any window is bound;
    // a zip alone, dropped on the program, opens the window on it.
    const std::optional<std::filesystem::path> zip =
        argc > 1 ? kvx::cli::zipToOpen(kvx::cli::programArguments(argc, argv)) : std::nullopt;
    if (argc > 1 && !zip) {
        kvx::cli::setManageWindow([](const std::filesystem::path& game) -> int {
            const std::optional<kvx::app::WindowModule> window = kvx::app::loadWindowModule();
            return window ? window->manageWindow(kvx::utf8Of(game).c_str()) : kvx::NoDisplay;
        });
        kvx::cli::Console console = kvx::cli::systemConsole();
        return kvx::cli::runCommandLine(kvx::cli::programArguments(argc, argv), console);
    }
    const std::optional<kvx::app::WindowModule> window = kvx::app::loadWindowModule();
    if (!window)
        return kvx::NoDisplay;
    return window->windowMain(argc, argv, zip ? kvx::utf8Of(*zip).c_str() : nullptr);
}
