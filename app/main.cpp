#include "command_line.h"
#include "commands.h"
#include "form1.h"
#include "program.h"

#include "platform/file_system.h"
#include "install_error.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // With arguments the installer is a command-line tool, decided before Qt looks for a display;
    // a zip alone, dropped on the program, opens the window on it.
    const std::optional<std::filesystem::path> zip =
        argc > 1 ? kvx::cli::zipToOpen(kvx::cli::programArguments(argc, argv)) : std::nullopt;
    if (argc > 1 && !zip) {
        kvx::cli::setManageWindow([](const std::filesystem::path& game) -> int {
            return runInstalledCars(game) ? kvx::Done : kvx::NoDisplay;
        });
        kvx::cli::Console console = kvx::cli::systemConsole();
        return kvx::cli::runCommandLine(kvx::cli::programArguments(argc, argv), console);
    }

    const std::unique_ptr<QApplication> app = openWindowSystem(argc, argv);
    if (!app) {
        return kvx::NoDisplay;
    }

    std::filesystem::path packageFolder;
    try {
        packageFolder = zip ? *zip : kvx::programFolder();
    } catch (const kvx::InstallError& error) {
        Form1::showPlainMessage(nullptr,
                                QString::fromStdString(kvx::shownText(error.description())));
        return kvx::Failed;
    }
    return runProgram(packageFolder);
}
