#include "program.h"

#include "form1.h"

#include <QApplication>

int runProgram(const std::filesystem::path& packageFolder) {
    Form1 form1(packageFolder);
    if (!form1.load()) {
        return form1.exitStatus();
    }
    form1.show();
    QApplication::exec();
    return form1.exitStatus();
}
