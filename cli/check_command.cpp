#include "command_line.h"
#include "commands.h"
#include "platform/file_system.h"

#include "change/journal_room.h"
#include "game/package_check.h"
#include "game/package_scan.h"
#include "game/zip_package.h"
#include "platform/zip_reader.h"

#include <ostream>
#include <system_error>

namespace fs = std::filesystem;

namespace kvx::cli {

namespace {

// How a file is named in a finding: as the package was given, so that an editor started in the
// same folder finds it; within the current folder relative to it.
std::string shownPath(const fs::path& package, const std::string& file) {
    fs::path path = (file.empty() ? package : package / file).lexically_normal();
    if (path.is_absolute()) {
        std::error_code error;
        const fs::path current = fs::current_path(error);
        const fs::path relative = error ? fs::path() : path.lexically_relative(current);
        if (!relative.empty() && *relative.begin() != "..")
            path = relative;
    }
    std::string shown = utf8Of(path);
    // The package itself is a folder; "./" alone would read as nothing.
    if (shown.size() > 1 && shown.back() == '/' && !file.empty())
        shown.pop_back();
    return shown;
}

} // namespace

void printFinding(const fs::path& package, const Finding& finding, Console& console) {
    console.out << shownName(shownPath(package, finding.file));
    if (finding.line != 0)
        console.out << ':' << finding.line;
    console.out << ": " << severityName(finding.severity) << ": " << shownName(finding.message)
                << '\n';
}

bool checkPrinting(const fs::path& package, bool strict, InstallerCopies installerCopies,
                   Console& console) {
    bool failed = false;
    bool error = false;
    // Each finding is printed as it is found: a package of many files is checked in the memory
    // of one list of its names.
    checkPackage(
        package,
        [&](const Finding& finding) {
            printFinding(package, finding, console);
            error = error || finding.severity == Finding::Severity::Error;
            if (finding.severity == Finding::Severity::Error ||
                (finding.severity == Finding::Severity::Warning && strict))
                failed = true;
        },
        installerCopies);
    // A package with an error, or one that names no car, has been told about already.
    if (!error) {
        const std::vector<std::string> names =
            isZipPath(package) && entryKindOf(package) == FolderEntry::Kind::File
                ? openZipPackage(package).files
                : scanPackage(package);
        if (const std::optional<CarName> car = findCarName(names))
            if (const std::optional<Finding> room = journalRoomFinding(car->name, names)) {
                printFinding(package, *room, console);
                failed = failed || strict;
            }
    }
    return !failed;
}

int runCheck(const ParsedArguments& arguments, Console& console) {
    const fs::path package = packageFolderFor(arguments);
    return checkPrinting(package, arguments.has("strict"), InstallerCopies::Checked, console)
               ? Done
               : Failed;
}

} // namespace kvx::cli
