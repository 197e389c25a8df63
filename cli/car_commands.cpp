#include "command_line.h"
#include "commands.h"
#include "platform/file_system.h"
#include "platform/unicode_names.h"

#include "cars/car_receipt.h"
#include "cars/car_states.h"
#include "change/recovery.h"
#include "cars/repair.h"
#include "start_up.h"
#include "cars/uninstall.h"
#include "cars/update.h"
#include "install_error.h"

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
    if (!recoverIfLockFree(*game, ui))
        console.err << "Another installer is changing this game (" << utf8Of(*game)
                    << ") now: the list shows the game as that change has left it so far.\n";
    const std::vector<InstalledCar> cars = readInstalledCars(*game);
    for (const CarStatus& car : carStates(cars, scanGame(*game, cars))) {
        console.out << shownName(car.name) << '\t' << stateWords(car.state);
        if (!car.installedAt.empty())
            console.out << '\t' << car.installedAt;
        console.out << '\n';
    }
    return Done;
}

namespace {

// Stays null until setManageWindow is called, and runManage tests it before the call.
ManageWindow manageWindow = nullptr;

} // namespace

void setManageWindow(ManageWindow window) {
    manageWindow = window;
}

int runManage(const ParsedArguments& arguments, Console& console) {
    const std::optional<fs::path> game = gameFolderFor(arguments, console);
    if (!game)
        return NotTheGame;
    // Tested after the game folder, so a wrong folder gives NotTheGame even in a program without
    // the window.
    if (!manageWindow) {
        console.err << "manage opens the Installed cars window, which this program has not: use "
                       "list and uninstall.\n";
        return NoDisplay;
    }
    return manageWindow(*game);
}

int runUninstall(const ParsedArguments& arguments, Console& console) {
    const std::optional<fs::path> game = gameFolderFor(arguments, console);
    if (!game)
        return NotTheGame;
    const std::string& carName = arguments.positionals.front();

    // The package's info file names the entries whatever the receipt holds: the way out when a
    // receipt is damaged, or belongs to the folder this one was copied from.
    CarEntriesOf entriesOf = receiptEntries;
    fs::path package;
    if (arguments.has("package")) {
        package = pathFromArgument(arguments.value("package"));
        entriesOf = [package](const fs::path& carFolder) {
            const std::string folderName = shownName(utf8Of(carFolder.filename()));
            const std::optional<CarName> car = findCarName(scanPackage(package));
            if (!car || !sameCarName(car->name, utf8Of(carFolder.filename())))
                throw InstallError("The package " + utf8Of(package) + " is not the package of " +
                                   folderName + ": " +
                                   (car ? "its car is " + shownName(car->name)
                                        : std::string("no .h file names its car")) +
                                   ".",
                               ErrorKind::Refused);
            return readInfoFileEntries(package, car->name);
        };
    }
    ConsoleUi ui(console);
    const RemovalResult result =
        removeCar(*game, carName, entriesOf, ui,
                  arguments.has("delete-my-files") ? PlayersFiles::Deleted : PlayersFiles::Kept,
                  package);
    console.out << shownText(removalReport(result.car, result)) << '\n';
    return Done;
}

int runRepair(const ParsedArguments& arguments, Console& console) {
    const std::optional<fs::path> game = gameFolderFor(arguments, console);
    if (!game)
        return NotTheGame;
    // A package that names no car is refused by the repair, with InvalidArchive.
    const fs::path package =
        arguments.has("package") ? pathFromArgument(arguments.value("package")) : fs::path();
    ConsoleUi ui(console);
    const RepairResult result = repairGame(*game, ui, package);
    console.out << shownText(repairReport(result)) << '\n';
    return result.whole() && result.filesRefused.empty() ? Done : CarsLeftAlone;
}

int runUpdate(const ParsedArguments& arguments, Console& console) {
    const std::optional<fs::path> game = gameFolderFor(arguments, console);
    if (!game)
        return NotTheGame;
    // A package that names no car, and a car not in the game with a receipt, are refused by the
    // update with their kinds (InvalidArchive, NoSuchCar).
    const fs::path package = packageFolderFor(arguments);
    ConsoleUi ui(console);
    const UpdateResult result = updateCar(*game, package, ui);
    console.out << updateReport(result) << '\n';
    return Done;
}

} // namespace kvx::cli
