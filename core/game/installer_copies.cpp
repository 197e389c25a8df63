/*
 * Picks out of a package's file names those that match either installer program name in any letter
 * case, and turns each into one finding by comparing the build its bytes name with programBuild().
 * Reading is left to the caller's buildOf function, so a folder and a zip go through the same
 * code. A warning about the package as a whole comes last when no copy, or no Windows copy, was
 * among the names.
 */
#include "game/installer_copies.h"

#include "platform/file_system.h"
#include "install_error.h"
#include "version.h"
#include "platform/windows_names.h"

#include <optional>

namespace fs = std::filesystem;

namespace kvx {

namespace {

using Severity = Finding::Severity;

// The copy's finding: this build, another one, or none the marker names. A shipped copy that is
// not this build is what players run with their rights, so the modder is told to ship this one.
Finding copyFinding(const BuildOfFile& buildOf, const std::string& name, bool windows) {
    const std::string kind = windows ? "the Windows program" : "the Linux program";
    const std::optional<std::string> build = buildOf(name);
    const std::string thisBuild(programBuild());
    // An empty result means the file was read but names no build. A file that cannot be read
    // throws from buildOf instead, and the loop in checkInstallerCopies turns that into an error.
    if (!build)
        return {name, 0, Severity::Warning,
                "is named as " + kind +
                    " of the installer but names no installer version: it is an older "
                    "installer or another program; ship a copy of this one, " +
                    thisBuild};
    if (*build == thisBuild)
        return {name, 0, Severity::Note,
                "is " + kind + " of the installer, version " + *build + ": this version"};
    return {name, 0, Severity::Warning,
            "is " + kind + " of the installer, version " + *build + ", not this version (" +
                thisBuild +
                "): players would run that one; ship a copy of the installer you check with"};
}

} // namespace

void checkInstallerCopies(const BuildOfFile& buildOf, const std::vector<std::string>& sortedNames,
                          std::vector<Finding>& findings) {
    bool anyCopy = false, windowsCopy = false;
    for (const std::string& name : sortedNames) {
        const bool windows = lowerAscii(name) == lowerAscii(windowsProgramName);
        if (!windows && lowerAscii(name) != lowerAscii(linuxProgramName))
            continue;
        anyCopy = true;
        // Set before the copy is read, so an unreadable .exe gets its own error without the
        // missing-copy warning on top.
        windowsCopy = windowsCopy || windows;
        // Caught inside the loop, so one unreadable copy does not keep the later names from being
        // checked.
        try {
            findings.push_back(copyFinding(buildOf, name, windows));
        } catch (const InstallError& error) {
            findings.push_back({name, 0, Severity::Error, error.description()});
        }
    }
    if (!anyCopy)
        findings.push_back({"", 0, Severity::Warning,
                            "holds no copy of the installer (kvx-car-installer.exe): players "
                            "install the car by running the copy in its package"});
    else if (!windowsCopy)
        findings.push_back({"", 0, Severity::Warning,
                            "holds no copy of the Windows program (kvx-car-installer.exe): "
                            "players on Windows install the car by running it"});
}

} // namespace kvx
