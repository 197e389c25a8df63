// One install through the real window: the Load step, the window shown, a click on Install, and
// the time from the click to the success message (which is not shown, so that nobody has to
// close it). The game folder comes from the setting.
//   kvx_window_probe PACKAGE

#include "form1.h"
#include "probe_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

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
    // Once the window is up and painted, as a player's click would find it.
    QTimer::singleShot(200, &form, [&] {
        form.clicked = std::chrono::steady_clock::now();
        form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    });
    QApplication::exec();
    if (form.seconds < 0)
        return 1;
    kvx::bench::printSeconds(form.seconds);
    return 0;
}
