// One install through the core alone, as the window runs it: start-up on the package (the game
// folder comes from the setting), then Install. Prints how long Install took; exits 1 on failure.
//   kvx_install_probe PACKAGE

#include "install_error.h"
#include "cars/install_sequence.h"
#include "probe_support.h"
#include "start_up.h"

#include <cstdio>

using namespace kvx;

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx_install_probe PACKAGE\n");
        return 2;
    }
    bench::QuietUi ui;
    InstallState state;
    state.packageFolder = argv[1];
    try {
        if (openPackage(state, ui) != StartUpResult::Ready || !state.gameFolderKnown)
            return 1;
        const auto start = std::chrono::steady_clock::now();
        if (installCar(state, ui) != InstallOutcome::Installed)
            return 1;
        bench::printSeconds(bench::secondsSince(start));
    } catch (const InstallError& error) {
        std::fprintf(stderr, "%s\n", error.description().c_str());
        return 1;
    }
    return 0;
}
