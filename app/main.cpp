#include "command_line.h"
#include "commands.h"
#include "form1.h"
#include "program.h"

#include "file_system.h"
#include "install_error.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // With arguments the installer is a command-line tool, decided before Qt looks for a display.
    if (argc > 1) {
        kvx::cli::setManageWindow([](const std::filesystem::path& game) -> int {
            return runInstalledCars(game) ? kvx::cli::Done : kvx::cli::NoWindow;
        });
        kvx::cli::Console console = kvx::cli::systemConsole();
        return kvx::cli::runCommandLine(kvx::cli::programArguments(argc, argv), console);
    }

    const std::unique_ptr<QApplication> app = openWindowSystem(argc, argv);
    if (!app) {
        return Form1::NoDisplay;
    }
    QApplication::setApplicationName(QStringLiteral("kvx-car-installer"));
    // The caption itself, so that the window system adds no program name to the caption.
    QApplication::setApplicationDisplayName(Form1::caption);

    std::filesystem::path packageFolder;
    try {
        packageFolder = kvx::programFolder();
    } catch (const kvx::InstallError& error) {
        Form1::showPlainMessage(nullptr, QString::fromLocal8Bit(error.description()));
        return Form1::Failed;
    }
    return runProgram(packageFolder);
}
