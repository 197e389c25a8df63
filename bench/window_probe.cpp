// One install through the real window: the Load step, the window shown, a click on Install as
// soon as the window is on the screen, and the time from the click to the success message (which
// is not shown, so that nobody has to close it); the window then closes and the program ends. The
// whole run, start to exit, is what a player waits for beyond their own click. The game folder
// comes from the setting.
//   kvx_window_probe PACKAGE

#include "form1.h"
#include "probe_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class ProbeForm1 : public Form1 {
public:
    using Form1::Form1;
    std::chrono::steady_clock::time_point clicked;
    double seconds = -1;
    void showMessage(const std::string& text) override {
        if (text == "Installation Successful!")
            seconds = kvx::bench::secondsSince(clicked);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx_window_probe PACKAGE\n");
        return 2;
    }
    ProbeForm1 form(argv[1]);
    if (!form.load())
        return 1;
    form.show();
    // The click once the window is on the screen, as a player's click finds it, and no later: a
    // fixed wait before it would be time the probe adds, not the window.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        const QWindow* window = form.windowHandle();
        if (!window || !window->isExposed())
            return;
        poll.stop();
        form.clicked = std::chrono::steady_clock::now();
        form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    });
    poll.start(1);
    QApplication::exec();
    if (form.seconds < 0)
        return 1;
    kvx::bench::printSeconds(form.seconds);
    return 0;
}
