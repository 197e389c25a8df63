#include "command_line.h"
#include "commands.h"

#include "game_folder_setting.h"
#include "install_error.h"
#include "install_sequence.h"
#include "start_up.h"
#include "uninstall.h"

#include <ostream>

namespace fs = std::filesystem;

namespace kvx::cli {

int runInstallCommand(const ParsedArguments& arguments, Console& console) {
    InstallState state;
    state.packageFolder = packageFolderFor(arguments);
    ConsoleUi ui(console);
    try {
        if (startUp(state, ui) == StartUpResult::InvalidArchive)
            return InvalidArchive;
        if (arguments.has("game")) {
            const std::optional<fs::path> game = gameFolderFor(arguments, console);
            if (!game)
                return NotTheGame;
            // Remembered as locating remembers it: a whole path ending in a separator.
            state.gameFolder = fs::absolute(*game).lexically_normal() / "";
            writeGameFolderSetting(state.gameFolder);
            state.gameFolderKnown = true;
        } else if (!gameFolderFor(arguments, console)) {
            return NotTheGame;
        }

        ui.messagesToOut();
        switch (runInstall(state, ui)) {
        case InstallOutcome::Installed:
            return Done;
        case InstallOutcome::AlreadyExists:
            // The same outcome stands for a game folder that has no assets/cars to create it in.
            return findCarFolder(state.gameFolder, state.carName) ? AlreadyExists : Failed;
        case InstallOutcome::NotTheGame:
            break;
        }
        return NotTheGame;
    } catch (const InstallError& error) {
        ui.finishLine();
        console.err << error.description() << '\n';
        return Failed;
    }
}

} // namespace kvx::cli
