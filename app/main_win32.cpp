#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "form1.h"
#include "program.h"

#include "platform/file_system.h"
#include "install_error.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // With arguments the installer is a command-line tool: it writes to the console it was
    // started from and opens no window. A zip alone, dropped on the program or opened with it,
    // opens the window on it.
    const std::vector<std::string> arguments = kvx::cli::programArguments(0, nullptr);
    const std::optional<std::filesystem::path> zip = kvx::cli::zipToOpen(arguments);
    if (!arguments.empty() && !zip) {
        kvx::cli::setManageWindow([](const std::filesystem::path& game) -> int {
            runInstalledCars(game);
            return kvx::Done;
        });
        kvx::cli::Console console = kvx::cli::systemConsole();
        return kvx::cli::runCommandLine(arguments, console);
    }

    std::filesystem::path packageFolder;
    try {
        packageFolder = zip ? *zip : kvx::programFolder();
    } catch (const kvx::InstallError& error) {
        Form1::showPlainMessage(nullptr, error.description());
        return kvx::Failed;
    }
    return runProgram(packageFolder);
}
