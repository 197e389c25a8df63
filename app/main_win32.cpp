#include "form1.h"
#include "program.h"

#include "file_system.h"
#include "install_error.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::filesystem::path packageFolder;
    try {
        packageFolder = kvx::programFolder();
    } catch (const kvx::InstallError& error) {
        Form1::showPlainMessage(nullptr, error.description());
        return Form1::Failed;
    }
    return runProgram(packageFolder);
}
