/*
 * Turns the words after the program's name into one command run and an exit status. runCommandLine
 * looks the first word up in a table of commands, has parseArguments check the rest against that
 * row's options and limits, then calls the row's function. The helpers that the command functions
 * share, for finding the package and the game folder, are here too. What is asked for goes to
 * console.out, and mistakes and refusals go to console.err. An InstallError thrown by a command
 * becomes an exit status here, so the command functions need not catch it.
 */
#include "command_line.h"

#include "commands.h"
#include "platform/file_system.h"
#include "platform/zip_reader.h"
#include "game/game_folder_setting.h"
#include "game/game_locating.h"
#include "install_error.h"
#include "game/install_state.h"
#include "version.h"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace fs = std::filesystem;

namespace kvx::cli {

namespace {

// Used in the version line and in usage mistakes. The help texts below spell the name out
// themselves, so a rename has to change both.
constexpr std::string_view program = "kvx-car-installer";

// One row of the command table: what the parser may accept for the command, the function that
// carries it out and the text its --help prints. The string_views own nothing, so name and help
// must point at text that outlives the table, as string literals do.
struct Command {
    std::string_view name;
    // Leaves out --help and --version, which parseArguments knows for every command.
    std::vector<KnownOption> options;
    // Checked by runCommandLine after --help and --version, not by the parser. A run function may
    // rely on it: runUninstall takes positionals.front() untested because its row says 1.
    std::size_t minPositionals;
    // Enforced by parseArguments, which raises UsageError beyond it.
    std::size_t maxPositionals;
    // Returns the exit status of the program's run. It is called only once the arguments have
    // passed the row's checks, and it may throw InstallError instead of returning.
    int (*run)(const ParsedArguments&, Console&);
    std::string_view help;
};

// Takes the parsed arguments only to fit Command::run; its row allows no options of its own and no
// positionals. The line is printed after forgetGameFolder has returned, so a failure thrown there
// never claims that the folder is forgotten.
int runForgetGame(const ParsedArguments&, Console& console) {
    forgetGameFolder();
    console.out << "The game folder is forgotten: the next install asks where the game is.\n";
    return Done;
}

// The table is built on the first call and lives until the program ends, so references and
// iterators into it stay good while a command runs. Names must be unique, since the lookup takes
// the first match; the order of the rows does not matter. A new command needs a row here and a
// line in the overview text below, which is not made from this table.
const std::vector<Command>& commands() {
    // Each row reads: name, options (true when the option takes a value), fewest and most
    // positionals, function, help. So uninstall, with 1 and 1, needs exactly one car name, while
    // check, with 0 and 1, may go without a package. The exit statuses in a help text are written
    // by hand and have to follow what the function returns and what exitStatusOf gives for the
    // errors it throws.
    static const std::vector<Command> table = {
        {"check",
         {{"strict", false}},
         0,
         1,
         runCheck,
         R"(Usage: kvx-car-installer check [--strict] [PACKAGE]

Checks a car package folder or zip (default: the installer's own folder) by the installer's own
rules, without touching any game: the car's name, the info file's 19 lines, file names that Windows
cannot hold, names that differ only in letter case, files that will not be copied, the copy of
the installer, and the file count and size. Each finding is one line, FILE:LINE: SEVERITY: TEXT.

  --strict   warnings fail the check too

Exit status: 0 nothing wrong, 1 errors found (or warnings, with --strict), 2 usage mistake.
)"},
        {"install",
         {{"game", true}},
         0,
         1,
         runInstallCommand,
         R"(Usage: kvx-car-installer install [--game DIR] [PACKAGE]

Installs the car of a package folder or zip (default: the installer's own folder) into the game,
as the window's Install button does: the same steps, messages and undo on failure. From a zip each
file is written straight into the car's folder and its CRC-32 checked.

  --game DIR   the game folder, which holds KVX4400.exe; it is remembered, as when it is chosen
               in the window. Without it the remembered game folder is used.

Progress goes to standard error; "Installation Successful!" to standard output.
Exit status: 0 installed, 1 install error (the game was left as it was), 2 usage mistake,
3 the car's folder exists already, 4 not the game (or no game folder known), 5 invalid archive,
7 the car's name cannot be its folder (a device name on Windows such as CON or AUX, or a file
or a link to nothing in its place).
)"},
        {"pack",
         {{"output", true}, {"strict", false}, {"exe", true}, {"linux", true}},
         1,
         1,
         runPack,
         R"(Usage: kvx-car-installer pack [--output NAME.zip] [--strict] [--exe FILE] [--linux FILE] FOLDER

Packs a car package folder into one zip for players: it runs check first (an error refuses, a
warning is printed), then writes the package's files and this installer under a folder named
after the car, and prints the zip's SHA-256. The same folder always gives the same bytes: a fixed
order, the newest file's time (or SOURCE_DATE_EPOCH, when set) on every entry, fixed permissions.
Players install from the zip as it is, or unpack it and run the installer inside.

  --output NAME.zip   the zip to write (default: CAR.zip beside the folder)
  --strict            warnings refuse the pack too
  --exe FILE          the Windows program to put in (default: kvx-car-installer.exe beside this
                      program, or this program itself on Windows)
  --linux FILE        the Linux program to put in (default: kvx-car-installer beside this
                      program, or this program itself on Linux)

Any copy of the installer in the folder is left out: the zip carries this one.
Exit status: 0 packed, 1 refused (errors, or warnings with --strict) or failed, 2 usage mistake.
)"},
        {"forget-game",
         {},
         0,
         0,
         runForgetGame,
         R"(Usage: kvx-car-installer forget-game

Forgets the remembered game folder: every copy of the setting KVX Car install.ini is removed, so
that the next Install asks where KVX4400.exe is, and install without --game says that no game
folder is known.

Exit status: 0 forgotten (or nothing was remembered), 1 a copy cannot be removed, 2 usage mistake.
)"},
        {"list",
         {{"game", true}},
         0,
         0,
         runList,
         R"(Usage: kvx-car-installer list [--game DIR]

Lists the cars in the game's assets/cars folder, one a line: the car's name, a tab, its state,
and for a car this installer installed, a tab and when (UTC). The states:
  in the game       its entries and files are all there as its install left them
  entries missing   an entry is gone from a game text (after a game update): repair puts it back
  entries edited    an entry was changed by hand or by another tool: repair leaves the car alone
  files missing     files its package put into its folder are gone: repair --package DIR,
                    with the car's package, puts them back
  no receipt        not installed by this installer (or its folder was copied from another car's)
  receipt damaged   its receipt cannot be read back: repair leaves it alone; uninstall CAR
                    --package DIR, with the car's package, removes it, and it can be installed
                    again
A change that a crash interrupted is put back first, as every start of the installer does; while
another installer is changing the game, the list says so and shows the game as it is.

  --game DIR   the game folder (default: the remembered one)

Exit status: 0 listed, 1 the folder cannot be read, 2 usage mistake, 4 not the game.
)"},
        {"manage",
         {{"game", true}},
         0,
         0,
         runManage,
         R"(Usage: kvx-car-installer manage [--game DIR]

Opens the "Installed cars" window on the game: its cars with their states, and the buttons to
repair the game after an update, update a car from this package, remove a car, or change the
game folder.

  --game DIR   the game folder (default: the remembered one)

Exit status: 0 the window was closed, 2 usage mistake, 4 not the game, 8 no window can be
opened here (no display).
)"},
        {"repair",
         {{"game", true}, {"package", true}},
         0,
         0,
         runRepair,
         R"(Usage: kvx-car-installer repair [--game DIR] [--package DIR]

Puts back the entries of every car this installer installed whose entries are gone from the
game's texts, as after a game update or a file check put back the game's own
Car_Descriptor.txt and car strings files. The cars go back oldest install first, so that the
texts come out as if each car had been installed again in its original order. It is one change:
either all of it happens or, when anything fails, the game is left as it was.

A car whose entry was changed by hand or by another tool is left alone and named with the file;
so is a car without a receipt. A car whose folder lacks files of its package is named with them;
with --package, the missing files of that package's car are copied from it, each only when it is
the very file the car's receipt names (same size and fingerprint), in the same change.

  --game DIR      the game folder (default: the remembered one)
  --package DIR   the package (a folder or a zip) of a car whose folder lost files

Progress goes to standard error; what was put back and what was left alone to standard output.
Exit status: 0 repaired (or nothing was missing), 1 failed (the game was left as it was),
2 usage mistake, 4 not the game, 5 the package names no car, 9 repaired, but a car was left
alone or lacks files (or a package file was not the receipt's).
)"},
        {"update",
         {{"game", true}},
         0,
         1,
         runUpdate,
         R"(Usage: kvx-car-installer update [--game DIR] [PACKAGE]

Updates a car installed by this installer from a new version of its package folder or zip
(default: the installer's own folder), as one change: the car's old entries in Car_Descriptor.txt and the
four car strings files are replaced by the new info file's where they stood, and the car folder
gets the package's files. Files of the old version that the new one lacks go; files you added to
the car folder yourself are kept and named. When anything fails, the game is left as it was.

An entry that was changed by hand or by another tool stops the update with nothing changed, and
so does a folder or a link inside the car folder (an update carries over only files).

  --game DIR   the game folder (default: the remembered one)

Progress goes to standard error; what was updated and kept to standard output.
Exit status: 0 updated, 1 refused or failed (the game was left as it was), 2 usage mistake,
4 not the game, 5 invalid archive, 6 the package's car is not in the game with a receipt.
)"},
        {"uninstall",
         {{"game", true}, {"package", true}, {"delete-my-files", false}},
         1,
         1,
         runUninstall,
         R"(Usage: kvx-car-installer uninstall CAR [--game DIR] [--package DIR] [--delete-my-files]

Removes a car from the game: its folder in assets/cars, its entry in Car_Descriptor.txt and its
entry in each of the four car strings files, as one change: either all of it happens or, when
anything fails, the game is left as it was.

The entries are those in the receipt an install leaves in the car's folder. A car installed by
another tool has none; then --package names the car's package, whose info file gives them.
With --package the receipt is not read at all: the way to remove a car whose receipt is damaged,
or whose folder was copied from another car's. An entry that was changed by hand or by another
tool (not there whole, yet recognisably the car's) stops the uninstall with nothing changed. A
text that no longer holds the entry (after a game update) is left as it is, and the car is
removed all the same; the lines of another car are never taken out.

Your own files in the car's folder (files you added, and package files you changed: any file
that is not the one its receipt names, by size and fingerprint) are kept: they go into
the folder CAR (your files) beside it in assets/cars, named in what the uninstall prints, so
that the car can be installed again. A folder or a link of yours in the car's folder stops the uninstall, named.
--delete-my-files deletes them with the car instead.

The strings files' old text of other languages cannot come back: an install writes the US text
into all four strings files, and removing the car leaves that US text in them.

  --game DIR      the game folder (default: the remembered one)
  --package DIR       the car's package, whose info file names the entries
  --delete-my-files   delete your own files in the car's folder with it, instead of keeping them

Exit status: 0 removed, 1 refused or failed (the game was left as it was), 2 usage mistake,
4 not the game, 6 no such car.
)"},
    };
    return table;
}

// Printed as it stands, like each command's help: the text ends with its own line break, so the
// code that prints it adds none.
constexpr std::string_view overview = R"(Usage: kvx-car-installer [COMMAND [OPTIONS] [ARGUMENTS]]

Without arguments the installer opens its window. With a command it works on the command line:

  check [PACKAGE]                              check a car package before shipping it
  forget-game                                  forget the remembered game folder
  install [--game DIR] [PACKAGE]               install the car of a package
  list [--game DIR]                            list the cars in the game and their states
  manage [--game DIR]                          open the Installed cars window
  pack [--output NAME.zip] FOLDER              pack a car package into a zip for players
  repair [--game DIR] [--package DIR]          put back cars' entries after a game update
  uninstall CAR [--game DIR] [--package DIR] [--delete-my-files]
                                               remove a car from the game
  update [--game DIR] [PACKAGE]                update an installed car from its new package

A PACKAGE may be a folder or a .zip; a .zip given alone opens the window on it.
Every command takes --help and --version. "kvx-car-installer COMMAND --help" tells more.
Exit status 2: unknown command or option. Without arguments, the window ends with 0, 1 (a file
failure), 5 (invalid archive) or 8 (no display to open it on).
)";

// Serves both --version alone and --version after a command, so the two print the same line.
void printVersion(Console& console) {
    console.out << program << ' ' << programVersion() << " (commit " << programCommit() << ")\n";
}

// Prints the mistake as one line and returns the status, so that a caller can report and leave in
// one return statement. The text may repeat what the user typed, such as an unknown command, and
// so goes through shownText first.
int usageMistake(Console& console, const std::string& what) {
    console.err << program << ": " << shownText(what) << " (see " << program << " --help)\n";
    return UsageMistake;
}

} // namespace

// Gives the zip when it is the only argument, and nothing for any other command line. It has to be
// asked before runCommandLine, which would report a lone car.zip as an unknown command.
std::optional<fs::path> zipToOpen(const std::vector<std::string>& arguments) {
    // With two words, as in "check car.zip", the zip belongs to a command and is not opened by
    // itself.
    if (arguments.size() != 1)
        return std::nullopt;
    const fs::path zip = pathFromArgument(arguments.front());
    // Both tests are needed: a folder may be named car.zip too, and a zip path may lead to no file
    // at all.
    if (!isZipPath(zip) || entryKindOf(zip) != FolderEntry::Kind::File)
        return std::nullopt;
    // Made absolute against the current folder of this moment, so the result still names the same
    // file if the current folder changes later.
    return fs::absolute(zip);
}

// Arguments are taken as UTF-8. Building the path straight from the string would read it in the
// system's narrow encoding on Windows and could garble names with letters outside ASCII.
fs::path pathFromArgument(const std::string& argument) {
    return pathFromUtf8(argument);
}

// Despite the name, the result may be a zip: the argument is passed on without a look at the disk,
// and the command that uses it has to tell the two apart. Only the first positional is read.
fs::path packageFolderFor(const ParsedArguments& arguments) {
    return arguments.positionals.empty() ? programFolder()
                                         : pathFromArgument(arguments.positionals.front());
}

// Finds the game folder from --game or, without it, from the remembered setting. On nothing the
// reason is already on console.err, so a caller adds no message and just returns NotTheGame. A
// --game that is refused ends the search: the remembered folder is not tried in its place, or the
// command would change another game than the one named.
std::optional<fs::path> gameFolderFor(const ParsedArguments& arguments, Console& console) {
    fs::path folder;
    if (arguments.has("game")) {
        folder = pathFromArgument(arguments.value("game"));
        // Refused as locating refuses it: the setting it is remembered in holds one line.
        if (holdsLineBreak(arguments.value("game"))) {
            console.err << lineBreakInGamePath << " and give it with --game again.\n";
            return std::nullopt;
        }
        // gameFolderLack answers with what is missing, in words; an empty answer means that the
        // folder will do.
        if (const std::string lack = gameFolderLack(folder); !lack.empty()) {
            console.err << utf8Of(folder) << " is not the game folder: " << lack << ".\n";
            return std::nullopt;
        }
        // Returned without being written to the setting here: this function only reads what is
        // remembered.
        return folder;
    }
    InstallState state;
    readGameFolderSetting(state);
    // Has to come before the plain test for an unknown folder below. gameFolderKnown is false in
    // both cases, and the general message would hide that a folder was remembered, and which one.
    // The two messages tell a folder that is gone from one that is still there but no longer
    // passes as the game.
    if (!state.gameFolderKnown && !state.goneGameFolder.empty()) {
        if (!folderExists(state.goneGameFolder))
            console.err << "The remembered game folder " << utf8Of(state.goneGameFolder)
                        << " no longer exists: give the game folder with --game DIR.\n";
        else
            console.err << "The remembered game folder " << utf8Of(state.goneGameFolder)
                        << " is not the game folder: " << gameFolderLack(state.goneGameFolder)
                        << ". Give the game folder with --game DIR.\n";
        return std::nullopt;
    }
    // Reached with nothing remembered at all, so there is no folder to name in the message.
    if (!state.gameFolderKnown) {
        console.err << "No game folder is known yet: give it with --game DIR, the folder that "
                       "holds KVX4400.exe.\n";
        return std::nullopt;
    }
    return state.gameFolder;
}

// Expects the arguments without the program's own name. The order of the steps decides which
// answer wins: the options for the whole program, the command's name, the parse, --help,
// --version, the count of positionals, and last the run.
int runCommandLine(const std::vector<std::string>& arguments, Console& console) {
    // Also what makes front() and begin() + 1 below valid.
    if (arguments.empty())
        return usageMistake(console, "no command");
    const std::string& name = arguments.front();
    if (name == "--help" || name == "-h") {
        console.out << overview;
        return Done;
    }
    if (name == "--version") {
        printVersion(console);
        return Done;
    }
    const auto& table = commands();
    const auto command =
        std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
    // The command has to come first: "--strict check" is answered with unknown option '--strict',
    // though check itself takes that option.
    if (command == table.end())
        return usageMistake(console, name.starts_with("-") ? "unknown option '" + name + "'"
                                                           : "unknown command '" + name + "'");

    ParsedArguments parsed;
    try {
        // The command's own name is left off. For uninstall CAR --game DIR the parser gets CAR,
        // --game and DIR, and gives back one positional, CAR, and the option game with the value
        // DIR.
        parsed = parseArguments({arguments.begin() + 1, arguments.end()}, command->options,
                                command->maxPositionals);
    } catch (const UsageError& error) {
        // The command's name is put in front, since the parser is not told which command it parses
        // for.
        return usageMistake(console, std::string(command->name) + ": " + error.what());
    }
    // Asked before the positionals are counted, so that "uninstall --help" prints the help instead
    // of complaining about the missing car. A mistake the parser finds still comes first: an
    // unknown option beside --help is reported and no help is printed.
    if (parsed.has("help")) {
        console.out << command->help;
        return Done;
    }
    if (parsed.has("version")) {
        printVersion(console);
        return Done;
    }
    // Too many positionals were refused by the parser; too few are refused here. A bare
    // "uninstall" has 0 where its row asks for 1, and is told "uninstall: missing argument".
    if (parsed.positionals.size() < command->minPositionals)
        return usageMistake(console, std::string(command->name) + ": missing argument");
    // Only InstallError is turned into a message and a status here; an exception of another type
    // goes on to the caller.
    try {
        return command->run(parsed, console);
    } catch (const InstallError& error) {
        console.err << shownText(error.description()) << '\n';
        // The kind, not the text, decides the status, so a message can be reworded without
        // changing what a script sees. A command that throws must choose its ErrorKind to agree
        // with the statuses its help promises.
        return exitStatusOf(error.kind());
    }
}

} // namespace kvx::cli
