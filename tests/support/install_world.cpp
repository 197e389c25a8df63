#include "install_world.h"

#include "install_error.h"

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

} // namespace kvx::test
