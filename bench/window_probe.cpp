// One install through the real window: the Load step, the window shown, a click on Install as
// soon as the window is on the screen, and the time from the click to the success message (which
// is not shown, so that nobody has to close it); the window then closes and the program ends. The
// whole run, start to exit, is what a player waits for beyond their own click. The game folder
// comes from the setting. With --bare, a window of the toolkit alone, a label, is shown and closed
// as soon as it is on the screen: what any window costs, beside which the installer's is measured.
//   kvx_window_probe PACKAGE | --bare

#include "form1.h"
#include "probe_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <functional>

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

// Shows the widget and calls then once its window is on the screen, as a player's click finds it,
// and no later: a fixed wait before it would be time the probe adds, not the window.
void showThen(QWidget& widget, QTimer& poll, const std::function<void()>& then) {
    widget.show();
    QObject::connect(&poll, &QTimer::timeout, &widget, [&widget, &poll, then] {
        const QWindow* window = widget.windowHandle();
        if (!window || !window->isExposed())
            return;
        poll.stop();
        then();
    });
    poll.start(1);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx_window_probe PACKAGE | --bare\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--bare") == 0) {
        QLabel label(QStringLiteral("Car to be installed: Bench"));
        QTimer poll;
        showThen(label, poll, [] { QApplication::quit(); });
        return QApplication::exec();
    }
    ProbeForm1 form(argv[1]);
    if (!form.load())
        return 1;
    QTimer poll;
    showThen(form, poll, [&form] {
        form.clicked = std::chrono::steady_clock::now();
        form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    });
    QApplication::exec();
    if (form.seconds < 0)
        return 1;
    kvx::bench::printSeconds(form.seconds);
    return 0;
}
