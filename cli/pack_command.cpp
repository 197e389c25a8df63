/*
 * Packs a package folder into a zip for players, after the same check that the check command
 * prints. The findings decide first whether to go on; then a PackRequest is filled from the
 * options, the environment and defaults, and packPackage writes the zip. Everything that can
 * refuse the request is tested before that call, so a refused one writes no zip.
 */
#include "command_line.h"
#include "commands.h"

#include "game/installer_copies.h"
#include "game/package_pack.h"
#include "game/package_scan.h"
#include "install_error.h"
#include "platform/file_system.h"
#include "platform/zip_reader.h"

#include <cstdlib>
#include <ostream>

namespace fs = std::filesystem;

namespace kvx::cli {

namespace {

// The program given with option, else the one of that name beside this program; empty when
// there is none.
fs::path programFor(const ParsedArguments& arguments, std::string_view option, const char* name) {
    // A path given with the option is returned untested; only the default beside this program must
    // exist as a file.
    if (arguments.has(option))
        return pathFromArgument(arguments.value(option));
    const fs::path beside = programFolder() / pathFromUtf8(name);
    return entryKindOf(beside) == FolderEntry::Kind::File ? beside : fs::path();
}

// SOURCE_DATE_EPOCH, the reproducible builds' way of fixing a time, when it holds a number.
std::optional<std::int64_t> sourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    // An empty value has to be ruled out here: strtoll would stop at its end at once and give 0,
    // which would pass for a time.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    char* end = nullptr;
    const long long seconds = std::strtoll(value, &end, 10);
    // The whole value must be the number: "12a" stops at the "a" and is ignored, as is "-5".
    if (*end != '\0' || seconds < 0)
        return std::nullopt;
    return std::int64_t(seconds);
}

} // namespace

int runPack(const ParsedArguments& arguments, Console& console) {
    // Needs at least one positional argument; front() on an empty list is undefined.
    const fs::path folder = pathFromArgument(arguments.positionals.front());
    const bool strict = arguments.has("strict");
    if (entryKindOf(folder) != FolderEntry::Kind::Folder) {
        console.err << shownName(utf8Of(folder)) << " is not a package folder.\n";
        return UsageMistake;
    }
    bool passed = checkPrinting(folder, strict, InstallerCopies::ReplacedByPack, console);
    const std::optional<CarName> car = findCarName(scanPackage(folder));
    // The name is needed even after a passed check, for the request and for the default zip name.
    if (!passed || !car) {
        console.err << "Nothing was packed: the check found what players would meet.\n";
        return Failed;
    }

    PackRequest request;
    request.packageFolder = folder;
    request.carName = car->name;
    request.windowsProgram = programFor(arguments, "exe", windowsProgramName);
    request.linuxProgram = programFor(arguments, "linux", linuxProgramName);
    request.time = sourceDateEpoch();
    // Only the Windows program is warned about; a Linux program not found just stays empty in the
    // request.
    if (request.windowsProgram.empty()) {
        printFinding(folder,
                     {"", 0, Finding::Severity::Warning,
                      "no kvx-car-installer.exe beside this program: the zip holds none, and "
                      "players on Windows need it (give it with --exe)"},
                     console);
        // passed is true up to here, so this makes the warning fail a strict run. The return waits
        // until the --output tests are done, so a wrong --output gives UsageMistake first.
        passed = !strict;
    }
    // Beside the package folder, named after the car.
    fs::path whole = fs::absolute(folder).lexically_normal();
    // A folder given as "cars/Foo/" keeps its final separator and so has an empty filename.
    // Dropping it gives "cars/Foo", whose parent "cars" takes the zip; otherwise the zip would
    // land in the package itself.
    if (whole.filename().empty())
        whole = whole.parent_path();
    request.zip = arguments.has("output") ? pathFromArgument(arguments.value("output"))
                                          : whole.parent_path() / pathFromUtf8(car->name + ".zip");
    if (!isZipPath(request.zip)) {
        console.err << "pack: --output must name a .zip file.\n";
        return UsageMistake;
    }
    // A zip inside the package would be packed into the next one.
    const fs::path into = fs::absolute(request.zip).parent_path();
    // The path was made absolute because a bare "car.zip" has no parent path to compare.
    if (isSameFile(into, folder)) {
        console.err << "pack: the zip cannot go into the package folder itself: write it beside "
                       "the folder.\n";
        return UsageMistake;
    }
    if (!passed) {
        console.err << "Nothing was packed: --strict fails on the warning.\n";
        return Failed;
    }
    try {
        const PackResult packed = packPackage(request);
        console.out << "Packed " << packed.files << " files into " << shownName(utf8Of(request.zip))
                    << ".\nSHA-256 " << packed.sha256 << '\n';
    } catch (const InstallError& error) {
        console.err << shownText(error.description()) << '\n';
        return Failed;
    }
    return Done;
}

} // namespace kvx::cli
