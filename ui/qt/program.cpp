#include "program.h"

#include "form1.h"
#include "installed_cars.h"

#include "platform/file_system.h"

#include <QApplication>
#include <QList>
#include <QScreen>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <utility>

int runProgram(const std::filesystem::path& packageFolder) {
    Form1 form1(packageFolder);
    if (!form1.load()) {
        return form1.exitStatus();
    }
    form1.show();
    QApplication::exec();
    return form1.exitStatus();
}

bool runInstalledCars(const std::filesystem::path& gameFolder) {
    static int argc = 1;
    static char name[] = "kvx-car-installer";
    static char* argv[] = {name, nullptr};
    const std::unique_ptr<QApplication> app = openWindowSystem(argc, argv);
    if (!app) {
        return false;
    }
    QApplication::setApplicationName(QStringLiteral("kvx-car-installer"));
    InstalledCars window(gameFolder, kvx::programFolder(), kvx::coreCarActions());
    // Centred on the screen, as the Windows window is, not wherever the window manager likes.
    if (const QScreen* screen = window.screen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.show();
    QApplication::exec();
    return true;
}

namespace {

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt's messages while it opens the display: held back, since a failure ends in a fatal message
// after a few lines of its own, and the player should read one line that says what is missing.
QtMessageHandler heldHandler = nullptr;
QList<std::pair<QtMsgType, QString>> heldMessages;

void holdMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages.append({type, message});
        return;
    }
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "kvx-car-installer: no display could be reached to open the window on "
                 "(DISPLAY=%s); start it inside a desktop session, or see kvx-car-installer "
                 "--help for the command line\n",
                 display != nullptr ? display : "");
    std::fflush(stderr);
    std::_Exit(kvx::NoDisplay);
}

} // namespace

std::unique_ptr<QApplication> openWindowSystem(int& argc, char** argv) {
    // The usual case of no display at all is told without starting Qt.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "kvx-car-installer: no display to open the window on: neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set; start it inside a desktop session, or see "
                     "kvx-car-installer --help for the command line\n");
        return nullptr;
    }
    heldHandler = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(heldHandler);
    QApplication::setApplicationName(QStringLiteral("kvx-car-installer"));
    // No program name added to any caption: each window and dialog carries its own, exactly. (An
    // empty display name, set, is what keeps the window system from adding one.)
    QApplication::setApplicationDisplayName(QString(""));
    // The file dialog keeps its history in a settings file of the toolkit's own; the installer
    // leaves no file behind but its own setting, so those settings go where no file can be made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStringLiteral("/dev/null/none"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStringLiteral("/dev/null/none"));
    // What Qt said on a good start still goes where it would have gone.
    for (const auto& [type, message] : std::exchange(heldMessages, {})) {
        heldHandler ? heldHandler(type, QMessageLogContext(), message)
                    : qt_message_output(type, QMessageLogContext(), message);
    }
    return app;
}
