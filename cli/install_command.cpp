#include "command_line.h"
#include "commands.h"

#include "game/game_folder_setting.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "start_up.h"
#include "cars/uninstall.h"

#include <ostream>

namespace fs = std::filesystem;

namespace kvx::cli {

namespace {

int exitStatusOf(CarFolderRefusal refusal) {
    switch (refusal) {
    case CarFolderRefusal::Exists:
        return CarFolderExists;
    case CarFolderRefusal::NotAFolder:
    case CarFolderRefusal::ReservedName:
    case CarFolderRefusal::NotOneName:
        return CarNameRefused;
    case CarFolderRefusal::MissingFolder:
    case CarFolderRefusal::None:
        break;
    }
    return Failed;
}

} // namespace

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
        case InstallOutcome::CarFolderRefused:
            // Nothing changed: looked at again, it tells which refusal it was.
            return exitStatusOf(checkCarFolder(state).refusal);
        case InstallOutcome::NotTheGame:
            break;
        }
        return NotTheGame;
    } catch (const InstallError& error) {
        ui.finishLine();
        console.err << shownText(error.description()) << '\n';
        return Failed;
    }
}

} // namespace kvx::cli
