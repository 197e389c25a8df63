#include "window_commands.h"

#include "install_error.h"
#include "install_sequence.h"
#include "start_up.h"

namespace kvx {

LoadResult loadWindow(InstallState& state, UserInterface& ui) {
    try {
        return startUp(state, ui) == StartUpResult::Ready ? LoadResult::Show
                                                          : LoadResult::InvalidArchive;
    } catch (const InstallError& error) {
        ui.showMessage(error.description());
        return LoadResult::Failed;
    }
}

InstallPress pressInstall(InstallState& state, UserInterface& ui) {
    try {
        return runInstall(state, ui) == InstallOutcome::Installed ? InstallPress::Installed
                                                                  : InstallPress::StaysOpen;
    } catch (const InstallError& error) {
        ui.showMessage(error.description());
        return InstallPress::Failed;
    }
}

} // namespace kvx
