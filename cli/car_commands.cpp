#include "command_line.h"
#include "commands.h"
#include "file_system.h"

#include "car_receipt.h"
#include "game_change.h"
#include "recovery.h"
#include "start_up.h"
#include "uninstall.h"

#include <ostream>
#include <utility>

namespace fs = std::filesystem;

namespace kvx::cli {

int runList(const ParsedArguments& arguments, Console& console) {
    const std::optional<fs::path> game = gameFolderFor(arguments, console);
    if (!game)
        return NotTheGame;
    // A car that a crash left half-installed is taken out before it could be listed.
    ConsoleUi ui(console);
    if (!recoverIfFree(*game, ui))
        console.err << "Another installer is changing this game (" << utf8Of(*game)
                    << ") now: the list shows the game as that change has left it so far.\n";
    for (const GameCar& car : listGameCars(*game))
        console.out << shownName(car.name) << '\t'
                    << (car.hasReceipt ? "installed by this installer" : "no receipt") << '\n';
    return Done;
}

int runUninstall(const ParsedArguments& arguments, Console& console) {
    const std::optional<fs::path> game = gameFolderFor(arguments, console);
    if (!game)
        return NotTheGame;
    // Whatever change a crash interrupted is put back or finished first, as Install does.
    ConsoleUi ui(console);
    GameLock lock = GameLock::take(*game);
    recoverUnderLock(lock, ui);
    const std::string& carName = arguments.positionals.front();
    const std::optional<fs::path> carFolder = findCarFolder(*game, carName);
    if (!carFolder) {
        console.err << "No car named " << shownName(carName) << " in " << utf8Of(*game / "assets" / "cars")
                    << ".\n";
        return NoSuchCar;
    }
    const std::string folderName = shownName(utf8Of(carFolder->filename()));

    std::optional<CarEntries> entries = readReceipt(*carFolder);
    if (!entries && !arguments.has("package")) {
        console.err << folderName
                    << " has no receipt, so this installer did not install it: give the car's "
                       "package with --package DIR, whose info file names its entries.\n";
        return Failed;
    }
    if (!entries) {
        const fs::path package = pathFromArgument(arguments.value("package"));
        const std::optional<CarName> car = findCarName(scanPackage(package));
        if (!car || car->name != folderName) {
            console.err << "The package " << utf8Of(package) << " is not the package of "
                        << folderName << ": "
                        << (car ? "its car is " + shownName(car->name)
                                : std::string("no .h file names its car"))
                        << ".\n";
            return Failed;
        }
        entries = readInfoFileEntries(package, car->name);
    }

    const std::string left = uninstallCar(std::move(lock), *carFolder, *entries, ui);
    console.out << folderName << " removed.\n";
    if (!left.empty())
        console.err << shownText(left)
                    << "\nThe installer clears it away the next time it works on this game.\n";
    return Done;
}

} // namespace kvx::cli
