/*
 * Reads a package from a folder or a zip into one PackageView, then runs the same checks on that
 * view and hands each finding to the caller's report function. checkPackage picks the source,
 * folderView or zipView fills in the names, size and reading functions, and checkView does the
 * reporting, so a rule added there holds for both. The view's list must stay in plain byte order,
 * because lookups are binary searches and the letter-case check refers to names by their index in
 * it. firstNameError applies the name rules alone to a bare list and stops at the first one
 * broken.
 */
#include "game/package_check.h"

#include "platform/file_system.h"
#include "install_error.h"
#include "game/installer_copies.h"
#include "texts/line_reader.h"
#include "game/package_scan.h"
#include "platform/windows_names.h"
#include "game/zip_copy.h"
#include "game/zip_package.h"
#include "version.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace kvx {

namespace {

using Severity = Finding::Severity;

inline constexpr std::size_t descriptorLines = 9;
inline constexpr std::size_t infoLines = 19;

// Any count but one takes the "s", so 0 gives "0 lines"; only words with a plain "s" plural fit.
std::string plural(std::size_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The size test keeps out a file called just ".h", which would give a car with an empty name.
bool namesACar(const std::string& name) {
    return name.size() > 2 && name.ends_with(".h");
}

// The info file, taken line by line: it may be of any size, and only what the findings need of it
// is kept.
void checkInfoFile(LineReader reader, const std::string& infoName, std::vector<Finding>& findings) {
    if (skipByteOrderMark(reader))
        findings.push_back({infoName, 1, Severity::Warning,
                            "starts with a UTF-8 byte order mark, which the installer leaves "
                            "out: save it without one (\"UTF-8\", not \"UTF-8 with BOM\")"});
    std::size_t count = 0;
    bool ninthEmpty = true;
    std::optional<std::size_t> loneLf; // the first line that holds an LF without a CR before it
    while (!atEnd(reader)) {
        const std::string line = readLine(reader);
        ++count;
        if (count == descriptorLines)
            ninthEmpty = line.empty();
        // An LF still inside the line was not taken as a line end. A file of 19 lines that all end
        // in LF alone therefore comes back as a single line: count is 1, loneLf is 1, and both the
        // error and the note below are reported.
        if (!loneLf && line.find('\n') != std::string::npos)
            loneLf = count;
    }
    if (count < infoLines) {
        findings.push_back({infoName, std::max<std::size_t>(count, 1), Severity::Error,
                            "has " + plural(count, "line") +
                                " by the installer's line rules; it needs 19: lines 1 to 9 are "
                                "the descriptor entry, lines 10 to 19 the strings entry"});
        if (loneLf)
            findings.push_back({infoName, *loneLf, Severity::Note,
                                "its lines end in LF alone, which the installer does not take "
                                "as a line end: save it with CR LF (Windows) line ends"});
    } else if (loneLf) {
        findings.push_back({infoName, *loneLf, Severity::Warning,
                            "holds an LF without a CR before it, which the installer does not "
                            "take as a line end: the line goes into the game with it"});
    }
    // Independent of the error for too few lines: a file of 9 to 18 lines can get both findings.
    // Below 9 lines ninthEmpty still has its starting value and says nothing.
    if (count >= descriptorLines && !ninthEmpty)
        findings.push_back({infoName, descriptorLines, Severity::Warning,
                            "line 9 is not empty: the installer puts it at the head of the "
                            "descriptor's fourth line, joining the two"});
    if (count > infoLines)
        findings.push_back(
            {infoName, infoLines + 1, Severity::Note,
             count == infoLines + 1
                 ? std::string("line 20 is not read by the installer")
                 : "lines 20 to " + std::to_string(count) + " are not read by the installer"});
}

// Meant for entries that the installer's list has left out. That is why an ordinary file is called
// hidden here: folderView has already dealt with the files that carry one of the installer's own
// names.
std::string kindOfSkipped(const FolderEntry& entry) {
    switch (entry.kind) {
    case FolderEntry::Kind::Folder:
        return "is a folder: folders are not copied";
    case FolderEntry::Kind::Link:
        return "is a symbolic link: links are not copied";
    case FolderEntry::Kind::File:
        return "is hidden: hidden files are not copied";
    case FolderEntry::Kind::Other:
        break;
    }
    return "is not an ordinary file: it is not copied";
}

} // namespace

const char* severityName(Severity severity) {
    switch (severity) {
    case Severity::Note:
        return "note";
    case Severity::Warning:
        return "warning";
    case Severity::Error:
        break;
    }
    return "error";
}

namespace {

// Works on unsigned bytes, because a plain char may be signed and the bytes of non-ASCII UTF-8
// letters would then sort before "a". Only A to Z change, so accented capitals stay different from
// their small forms.
unsigned char lowerByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// The order of the names' lowerAscii forms, without making them; names of one such form are then
// in their byte order.
bool beforeIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (lowerByte(a[i]) != lowerByte(b[i]))
            return lowerByte(a[i]) < lowerByte(b[i]);
    if (a.size() != b.size())
        return a.size() < b.size();
    // Reached only when the names are equal but for letter case. "Car.h" then goes before "car.h",
    // since "C" is the lower byte, which gives such names a fixed first one.
    return a < b;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerByte(a[i]) != lowerByte(b[i]))
            return false;
    return true;
}

// Not the order of PackageView::sorted: a list sorted this way must not be searched with the
// binary searches used on that one.
bool windowsOrder(const std::string& a, const std::string& b) {
    return comesBefore(a, b);
}

} // namespace

namespace {

// What the check reads of a package, from its folder or its zip.
struct PackageView {
    fs::path folder; // the package folder; empty for a zip
    // The installer's own list, sorted by bytes: the one list of names the check holds.
    std::vector<std::string> sorted;
    // What will not be copied, by name, with the reason; sorted by name.
    std::vector<std::pair<std::string, std::string>> skipped;
    std::uintmax_t size = 0; // of what will be copied
    // Both functions throw InstallError when the file cannot be read. They hold what they need by
    // value or by shared ownership, so they stay usable after the function that built the view has
    // returned.
    std::function<LineReader(const std::string&)> openLines;
    BuildOfFile buildOf;
};

PackageView folderView(const fs::path& folder) {
    PackageView view{folder, scanPackage(folder), {}, 0, {}, {}};
    std::vector<std::string>& sorted = view.sorted;
    // scanPackage gives the names in Windows order; the binary search in the listing below needs
    // them in byte order.
    std::sort(sorted.begin(), sorted.end());
    // What will not be copied, and the size of what will, from the folder's whole listing: before
    // the first finding, so that a folder that cannot be listed reports nothing but that.
    forEachFolderEntry(folder, [&](const FolderEntry& entry) {
        // Each entry goes one of two ways: missing from the list, it is skipped with a reason;
        // present, its size is added to the total.
        if (!std::binary_search(sorted.begin(), sorted.end(), entry.name))
            view.skipped.emplace_back(entry.name,
                                      isInstallersOwnName(entry.name) &&
                                              entry.kind == FolderEntry::Kind::File
                                          ? std::string(installersOwnNameWords)
                                          : kindOfSkipped(entry));
        else
            view.size += entry.size;
    });
    std::sort(view.skipped.begin(), view.skipped.end());
    view.openLines = [folder](const std::string& name) {
        // The name is UTF-8, while a path made straight from a std::string would be read in the
        // local code page on Windows.
        return openReader(folder / pathFromUtf8(name), Links::Refused);
    };
    view.buildOf = [folder](const std::string& name) {
        return buildMarkedIn(folder / pathFromUtf8(name));
    };
    return view;
}

// A zip's package: the entries of its package folder, and the rest named as the zip names them.
PackageView zipView(const fs::path& zip) {
    // Shared by the two functions below, so the opened zip lives as long as either of them and is
    // not copied for each.
    auto package = std::make_shared<const ZipPackage>(openZipPackage(zip));
    PackageView view{{}, package->files, {}, 0, {}, {}};
    std::sort(view.sorted.begin(), view.sorted.end());
    view.size = declaredSizeOf(*package, view.sorted);
    // Each once: a folder of the zip by its name, a hidden file, and what lies beside the
    // package's folder.
    for (const std::string& name : package->notCopied) {
        std::string shown;
        std::string why;
        // With a package folder "Car/", the entry "Extras/a.txt" is shown as "Extras". A name
        // without a slash is shown whole, because substr takes npos as the rest of the string.
        if (!name.starts_with(package->folder)) {
            shown = name.substr(0, name.find('/'));
            why = "lies beside the package's folder " + package->folder + " in the zip: it is not "
                  "copied";
        } else {
            // With the same folder, "Car/textures/a.png" leaves "textures/a.png" and is shown as
            // the folder "textures", while "Car/.notes" has no slash left and counts as hidden.
            const std::string rest = name.substr(package->folder.size());
            const std::size_t slash = rest.find('/');
            shown = rest.substr(0, slash);
            why = slash != std::string::npos ? "is a folder: folders are not copied"
                                             : "is hidden: hidden files are not copied";
        }
        view.skipped.emplace_back(std::move(shown), std::move(why));
    }
    std::sort(view.skipped.begin(), view.skipped.end());
    // A folder with many files has given the same name and reason once per file. The sort has put
    // these equal pairs side by side, which unique needs in order to drop them.
    view.skipped.erase(std::unique(view.skipped.begin(), view.skipped.end()), view.skipped.end());
    view.openLines = [package, zip](const std::string& name) {
        return readerOnText(packageFileBytes(*package, name, 20 * longestLine),
                            zip / pathFromUtf8(name));
    };
    // The entry's bytes are passed on piece by piece, so this function never gathers a whole
    // program in memory to look for its marker.
    view.buildOf = [package](const std::string& name) {
        return buildMarkedIn([&](const std::function<void(std::string_view)>& piece) {
            readZipEntry(package->archive, packageEntry(*package, name), piece);
        });
    };
    return view;
}

// Runs all checks even after an error: an info file or installer copy that cannot be read becomes
// a finding, and the checks after it still follow.
void checkView(const PackageView& view, InstallerCopies installerCopies,
               const std::function<void(const Finding&)>& report) {
    // The one list of names, never copied: a package of many files holds it once.
    const std::vector<std::string>& sorted = view.sorted;
    const fs::path& folder = view.folder;
    std::vector<std::string> headers;
    for (const std::string& name : sorted)
        if (namesACar(name))
            headers.push_back(name);
    // The names come in byte order, but the car is named by the first header in Windows order, the
    // same one findCarName meets first in a list from scanPackage.
    std::sort(headers.begin(), headers.end(), windowsOrder);
    const bool hasCar = !headers.empty();
    // Matches byte for byte, so an info file whose name differs in letter case counts as missing
    // and is mentioned in that message.
    const auto listed = [&](const std::string& name) {
        return std::binary_search(sorted.begin(), sorted.end(), name);
    };

    if (!hasCar) {
        report({"", 0, Severity::Error,
                "no file ending in \".h\" names the car: the installer would say "
                "\"invalid archive\""});
        // The folder is empty for a zip, and without a temporary folder there is nothing to
        // compare with; either one skips this test.
        const fs::path temporary = temporaryFolder();
        if (!folder.empty() && !temporary.empty() &&
            looksLikeZipCopy(utf8Of(folder), utf8Of(temporary)))
            report({"", 0, Severity::Error,
                    "this folder is a copy that Windows made of a zip: " +
                        std::string(unpackFirstAdvice)});
        std::vector<std::string> upperCase;
        for (const std::string& name : sorted)
            if (name.size() > 2 && name.ends_with(".H"))
                upperCase.push_back(name);
        std::sort(upperCase.begin(), upperCase.end(), windowsOrder);
        for (const std::string& name : upperCase)
            report({name, 0, Severity::Note,
                    "ends in \".H\": only a lower-case \".h\" names the car"});
    }
    // "Falcon.h" gives "Falcon", and from it the info file "Falcon_Info.txt". Without a header the
    // name stays empty, and its uses below are all behind hasCar.
    const std::string carName = hasCar ? headers.front().substr(0, headers.front().size() - 2) : "";
    if (hasCar) {
        const std::string& header = headers.front();
        report({header, 0, Severity::Note, "names the car " + carName});
        for (std::size_t i = 1; i < headers.size(); ++i)
            report({headers[i], 0, Severity::Warning,
                    "could name the car too: the installer takes " + header +
                        ", the first by name as Windows orders names"});
        // Tested apart from the file names, because a good file name can give a bad folder name:
        // "Car .h" leaves "Car ", and Windows drops a space at the end of a name.
        if (const std::string problem = windowsNameProblem(carName); !problem.empty())
            report({header, 0, Severity::Error,
                    "the car name " + carName + " is the car's folder name, and " + problem});

        const std::string infoName = carName + "_Info.txt";
        if (listed(infoName)) {
            // Gathered first and reported after the try, so an exception from report is not
            // mistaken for a failure to read the info file. Findings made before a read failure
            // are kept, and the failure follows them.
            std::vector<Finding> found;
            try {
                checkInfoFile(view.openLines(infoName), infoName, found);
            } catch (const InstallError& error) {
                found.push_back({infoName, 0, Severity::Error, error.description()});
            }
            for (const Finding& finding : found)
                report(finding);
        } else {
            std::string message = "is missing: the installer reads the car's entries from it";
            std::vector<std::string> otherCase;
            // A walk through the whole list, since names that differ only in case can lie far
            // apart in byte order.
            for (const std::string& name : sorted)
                if (sameIgnoringCase(name, infoName))
                    otherCase.push_back(name);
            std::sort(otherCase.begin(), otherCase.end(), windowsOrder);
            for (const std::string& name : otherCase)
                message += " (" + name + " differs in letter case)";
            report({infoName, 0, Severity::Error, message});
        }
    }
    headers = {};

    // Names that differ only in letter case, each set against the first of them by bytes: the
    // names in that order, by an index of them rather than a second list.
    std::vector<std::uint32_t> byCase(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        byCase[i] = std::uint32_t(i);
    // Brings names that differ only in letter case next to each other, so that comparing
    // neighbours is enough to find them. The list itself must not be reordered, as listed() and
    // the indexes depend on it.
    std::stable_sort(byCase.begin(), byCase.end(), [&](std::uint32_t a, std::uint32_t b) {
        return beforeIgnoringCase(sorted[a], sorted[b]);
    });
    // For each name, the name it repeats but for letter case; itself for the first of them.
    std::vector<std::uint32_t> firstOfCase(sorted.size());
    // Must run in byCase order, because each repeat takes its answer from the neighbour before it.
    // "CAR.h", "Car.h" and "car.h" thus all point to "CAR.h", not each to the one before.
    for (std::size_t k = 0; k < byCase.size(); ++k)
        firstOfCase[byCase[k]] = k > 0 && sameIgnoringCase(sorted[byCase[k - 1]], sorted[byCase[k]])
                                     ? firstOfCase[byCase[k - 1]]
                                     : byCase[k];
    byCase = {};
    // Goes through the list in byte order rather than byCase, so the findings follow the sorted
    // names and both problems of one name come together.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string& name = sorted[i];
        if (const std::string problem = windowsNameProblem(name); !problem.empty())
            report({name, 0, Severity::Error, problem});
        // The first of a group points to itself and gets no finding, so three such names give two
        // errors.
        if (firstOfCase[i] != i)
            report({name, 0, Severity::Error, caseTwinProblem(sorted[firstOfCase[i]])});
    }
    firstOfCase = {};

    for (const auto& [name, why] : view.skipped)
        report({name, 0, Severity::Warning, why});

    // With ReplacedByPack the folder's own copies do not matter, since packPackage leaves them out
    // of the zip.
    if (installerCopies == InstallerCopies::Checked) {
        std::vector<Finding> copies;
        checkInstallerCopies(view.buildOf, sorted, copies);
        for (const Finding& finding : copies)
            report(finding);
    }

    std::string summary =
        plural(sorted.size(), "file") + ", " + plural(view.size, "byte") + " to copy";
    if (hasCar)
        summary += " into assets/cars/" + carName;
    // Comes last even when errors came before it, so a summary does not mean that the package
    // passed.
    report({"", 0, Severity::Note, summary});
}

} // namespace

void checkPackage(const fs::path& package, const std::function<void(const Finding&)>& report,
                  InstallerCopies installerCopies) {
    // A folder whose name looks like a zip's is still checked as a folder, because the path must
    // also be an ordinary file to be opened as a zip.
    if (!isZipPath(package) || entryKindOf(package) != FolderEntry::Kind::File) {
        checkView(folderView(package), installerCopies, report);
        return;
    }
    // A zip the installer refuses is one finding: what it would say.
    std::optional<PackageView> view;
    // Only the opening is inside the try, which is why the view is declared outside it: an
    // InstallError thrown later, by a check or by report, goes to the caller and is not reported
    // as a refused zip.
    try {
        view = zipView(package);
    } catch (const InstallError& error) {
        if (error.kind() != ErrorKind::InvalidArchive)
            throw;
        report({"", 0, Severity::Error, error.description()});
        return;
    }
    checkView(*view, installerCopies, report);
}

std::vector<Finding> checkPackage(const fs::path& folder) {
    std::vector<Finding> findings;
    // Two arguments select the overload with a report function, so this does not call itself;
    // installer copies are checked by its default.
    checkPackage(folder, [&](const Finding& finding) { findings.push_back(finding); });
    return findings;
}

std::string caseTwinProblem(const std::string& first) {
    return "differs from " + first + " only in letter case: on Windows one would replace the other";
}

// All names are tested for what Windows cannot hold before any are compared for letter case. A
// package with both problems therefore returns the first kind, wherever in the list it stands.
std::optional<Finding> firstNameError(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (const std::string problem = windowsNameProblem(name); !problem.empty())
            return Finding{name, 0, Finding::Severity::Error, problem};
    // Sorted through an index, so that a package of many files does not have its names copied
    // before its install begins.
    std::vector<std::uint32_t> byCase(names.size());
    for (std::size_t i = 0; i < byCase.size(); ++i)
        byCase[i] = std::uint32_t(i);
    std::stable_sort(byCase.begin(), byCase.end(), [&](std::uint32_t a, std::uint32_t b) {
        return beforeIgnoringCase(names[a], names[b]);
    });
    // Starts at 1 because each name is set against the one before it. For "a.txt" and "A.TXT" the
    // error is about "a.txt", as "A.TXT" sorts first by bytes.
    for (std::size_t i = 1; i < byCase.size(); ++i) {
        const std::string& earlier = names[byCase[i - 1]];
        const std::string& name = names[byCase[i]];
        if (sameIgnoringCase(earlier, name))
            return Finding{name, 0, Finding::Severity::Error, caseTwinProblem(earlier)};
    }
    return std::nullopt;
}

} // namespace kvx
