/*
 * Installs one car package from the command line, passing a single InstallState through the steps.
 * The package is opened first, which settles the car's name; then the game folder is checked, and
 * only then does installCar run. Each way out becomes an exit status, an InstallError's by its
 * kind.
 */
#include "command_line.h"
#include "commands.h"

#include "cars/install_sequence.h"
#include "game/game_folder_setting.h"
#include "install_error.h"
#include "start_up.h"

#include <ostream>

namespace fs = std::filesystem;

namespace kvx::cli {

int runInstallCommand(const ParsedArguments& arguments, Console& console) {
    InstallState state;
    state.packageFolder = packageFolderFor(arguments);
    ConsoleUi ui(console);
    try {
        if (openPackage(state, ui) == StartUpResult::InvalidArchive)
            return InvalidArchive;
        ui.showLine(named("Car to be installed: ", state.carName, ""));
        // Without --game the folder is only looked up, so that a missing game ends the command
        // here; state.gameFolder is not set from it.
        if (arguments.has("game")) {
            const std::optional<fs::path> game = gameFolderFor(arguments, console);
            if (!game)
                return NotTheGame;
            // Remembered as locating remembers it: a whole path ending in a separator.
            state.gameFolder = fs::absolute(*game).lexically_normal() / "";
            rememberGameFolder(state.gameFolder);
        } else if (!gameFolderFor(arguments, console)) {
            return NotTheGame;
        }

        // Switched only now, so that what openPackage shows still goes to err.
        ui.messagesToOut();
        // The same install as the window's, once it has located the game.
        const InstallOutcome outcome = installCar(state, ui);
        return outcome == InstallOutcome::Installed ? Done : exitStatusOf(kindOf(outcome));
    } catch (const InstallError& error) {
        // A copy that fails midway can leave a progress line open, and the error would be written
        // onto its end.
        ui.finishLine();
        console.err << shownText(error.description()) << '\n';
        return exitStatusOf(error.kind());
    }
}

} // namespace kvx::cli
