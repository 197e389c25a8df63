/*
 * Settles which folder the window shows and turns a failure to open the window system or to find
 * that folder into an exit status.
 */
#include "window_entry.h"

#include "form1.h"
#include "program.h"

#include "exit_status.h"
#include "install_error.h"
#include "message.h"
#include "platform/file_system.h"

#include <QApplication>

#include <filesystem>
#include <memory>

extern "C" int kvxWindowMain(int argc, char** argv, const char* zip) {
    // Made before the folder is looked for, because the catch below shows a message box; it stays
    // alive until runProgram has returned.
    const std::unique_ptr<QApplication> app = openWindowSystem(argc, argv);
    if (!app)
        return kvx::NoDisplay;
    std::filesystem::path packageFolder;
    try {
        packageFolder = zip ? kvx::pathFromUtf8(zip) : kvx::programFolder();
    } catch (const kvx::InstallError& error) {
        Form1::showPlainMessage(nullptr,
                                QString::fromStdString(kvx::shownText(error.description())));
        return kvx::Failed;
    }
    return runProgram(packageFolder);
}

extern "C" int kvxManageWindow(const char* gameFolder) {
    return runInstalledCars(kvx::pathFromUtf8(gameFolder)) ? kvx::Done : kvx::NoDisplay;
}
