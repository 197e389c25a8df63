#pragma once

// A package and a game side by side in a temporary folder, with the state start-up would leave:
// the world of the tests that install, crash and fail on purpose.

#include "platform/fault_seam.h"
#include "cars/install_sequence.h"
#include "game/install_state.h"
#include "test_support.h"

#include <map>
#include <string>

namespace kvx::test {

struct World {
    World();
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";
    InstallState state;
    // The game as makeGame left it, before anything was installed.
    std::map<std::string, std::string> before;
};

// One install as the window runs it, on a copy of the world's state; an InstallError goes on to
// the caller.
InstallOutcome install(const World& world);
// True when the install ended in the success message, false when it raised an InstallError.
bool installs(const World& world);
// The car of that name installed from a package of its own, made beside the world's game; true
// when it was.
bool installsCarOfItsOwn(const World& world, const std::string& car);
// An install stopped dead, as a power cut stops it, at its first step of the kind given: that
// step and every one after it fail, so nothing more reaches the game, not even the undo, and the
// journal is left for the next start. True when the install did reach that step.
bool installCutAt(const World& world, faults::Step step);

} // namespace kvx::test
