#pragma once

// What the window's Load step and its Install button come to, whatever the toolkit draws them:
// the core's results and errors turned into whether the window is shown, stays open or closes.

#include "install_state.h"
#include "user_interface.h"

namespace kvx {

enum class LoadResult { Show, InvalidArchive, Failed };

// Start-up before the window is first shown. An error's description has been shown on Failed.
LoadResult loadWindow(InstallState& state, UserInterface& ui);

enum class InstallPress { StaysOpen, Installed, Failed };

// The Install command. On Installed and Failed the window closes; an error's description has
// been shown on Failed.
InstallPress pressInstall(InstallState& state, UserInterface& ui);

} // namespace kvx
