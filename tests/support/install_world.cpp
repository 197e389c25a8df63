/*
 * Sets up a package and a game in one temporary folder and runs real installs on them, each on its
 * own InstallState, with a fault hook to cut one short.
 */
#include "install_world.h"

#include "install_error.h"
#include "seam_reset.h"

#include <system_error>

namespace kvx::test {

World::World() {
    makePackage(package);
    makeGame(game);
    state = readyState(package, game);
    before = snapshot(game);
}

InstallOutcome install(const World& world) {
    InstallState state = world.state;
    RecordingUi ui;
    return runInstall(state, ui);
}

bool installs(const World& world) {
    try {
        return install(world) == InstallOutcome::Installed;
    } catch (const InstallError&) {
        return false;
    }
}

bool installsCarOfItsOwn(const World& world, const std::string& car) {
    const fs::path package = world.root.path / car;
    makeCarPackage(package, car);
    InstallState state = readyState(package, world.game);
    state.carName = car;
    RecordingUi ui;
    return runInstall(state, ui) == InstallOutcome::Installed;
}

bool installCutAt(const World& world, faults::Step step) {
    // The hook below refers to locals of this function, so it must be gone on every way out, also
    // by an exception that is not caught here.
    SeamReset reset;
    bool cut = false;
    faults::setHook([&](faults::Step reached, const fs::path&) -> std::error_code {
        // Once true, cut stays true, which makes each later step fail as well.
        cut = cut || reached == step;
        return cut ? std::make_error_code(std::errc::io_error) : std::error_code();
    });
    try {
        install(world);
    } catch (const InstallError&) {
        // The undo met the same dead disk and left the journal; that is the point.
    }
    return cut;
}

} // namespace kvx::test
