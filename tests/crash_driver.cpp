// A small program on the real core, for the test that kills it at random moments: it starts up
// on a package folder as the window would (which recovers an interrupted install), and with
// "install" goes on to install. What the core tells the player is printed.

#include "install_error.h"
#include "cars/install_sequence.h"
#include "start_up.h"

#include <cstdio>
#include <string>

namespace {

// Prints the status and the messages; the progress it leaves out.
struct PrintingUi : kvx::QuietUi {
    void setStatus(const kvx::Message& text) override {
        std::printf("status: %s\n", text.text().c_str());
    }
    void showMessage(const std::string& text) override {
        std::printf("message: %s\n", text.c_str());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvx_crash_driver start|install PACKAGE_FOLDER\n");
        return 64;
    }
    const std::string command = argv[1];
    PrintingUi ui;
    kvx::InstallState state;
    state.packageFolder = argv[2];
    try {
        if (kvx::openPackage(state, ui) != kvx::StartUpResult::Ready)
            return 2;
        if (command == "install")
            return kvx::installCar(state, ui) == kvx::InstallOutcome::Installed ? 0 : 3;
        return 0;
    } catch (const kvx::InstallError& error) {
        std::printf("error: %s\n", error.description().c_str());
        return 1;
    }
}
