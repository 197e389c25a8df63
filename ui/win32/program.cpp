/*
 * Runs one window per call as the program's message loop, which ends as soon as the window is no
 * longer open, so no WM_QUIT is needed.
 */
#include "program.h"

#include "form1.h"
#include "installed_cars.h"

#include "platform/file_system.h"

int runProgram(const std::filesystem::path& packageFolder) {
    Form1 form1(packageFolder);
    if (!form1.load()) {
        return form1.exitStatus();
    }
    form1.show();
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; either ends the loop.
    while (form1.isOpen() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return form1.exitStatus();
}

void runInstalledCars(const std::filesystem::path& gameFolder) {
    InstalledCars window(gameFolder, kvx::programFolder(), kvx::coreCarActions());
    window.show();
    MSG message;
    while (window.isOpen() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
