#include "package_check.h"

#include "file_system.h"
#include "install_error.h"
#include "installer_copies.h"
#include "line_reader.h"
#include "start_up.h"
#include "windows_names.h"
#include "zip_copy.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace fs = std::filesystem;

namespace kvx {

namespace {

using Severity = Finding::Severity;

// Both count from the top of the file: 19 is the total, so the strings entry has 19 - 9 = 10
// lines. The texts below spell out 9, 10, 19 and 20 themselves and must change along with these.
inline constexpr std::size_t descriptorLines = 9;
inline constexpr std::size_t infoLines = 19;

std::string plural(std::size_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The length test keeps out a file called just ".h", which would leave an empty car name. Case
// counts: "Beetle.h" passes, "Beetle.H" does not.
bool namesACar(const std::string& name) {
    return name.size() > 2 && name.ends_with(".h");
}

// The info file, taken line by line: it may be of any size, and only what the findings need of it
// is kept.
void checkInfoFile(const fs::path& folder, const std::string& infoName,
                   std::vector<Finding>& findings) {
    LineReader reader = openReader(folder / pathFromUtf8(infoName), Links::Refused);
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
        // readLine has already taken off the CR and an LF right after it, so an LF still inside
        // the line had no CR before it: "a\nb\r\n" comes back as the one line "a\nb".
        if (!loneLf && line.find('\n') != std::string::npos)
            loneLf = count;
    }
    // A file whose 19 lines all end in LF alone reads as a single line and lands here with count
    // 1; the note about LF then explains the error.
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
    // Also told of a file of 9 to 18 lines, beside the error it already has.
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

// Called only for entries that scanPackage left out, which is why a plain file is said to be
// hidden. Should scanPackage leave out files for another reason, this text has to follow.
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

// A folder that cannot be listed raises InstallError to the caller; a failure to read the info
// file becomes a finding instead, and the other checks go on.
std::vector<Finding> checkPackage(const fs::path& folder) {
    std::vector<Finding> findings;
    const std::vector<FolderEntry> entries = listFolderEntries(folder);
    // The installer's own list, in its own order: that order decides the car's name.
    const std::vector<std::string> files = scanPackage(folder);

    const std::optional<CarName> car = findCarName(files);
    if (!car) {
        findings.push_back({"", 0, Severity::Error,
                            "no file ending in \".h\" names the car: the installer would say "
                            "\"invalid archive\""});
        const fs::path temporary = temporaryFolder();
        // An empty temporary path means there is nothing to compare the folder with, so the zip
        // advice is left out.
        if (!temporary.empty() && looksLikeZipCopy(utf8Of(folder), utf8Of(temporary)))
            findings.push_back({"", 0, Severity::Error,
                                "this folder is a copy that Windows made of a zip: " +
                                    std::string(unpackFirstAdvice)});
        for (const std::string& name : files)
            if (name.size() > 2 && name.ends_with(".H"))
                findings.push_back({name, 0, Severity::Note,
                                    "ends in \".H\": only a lower-case \".h\" names the car"});
    } else {
        const std::string& header = files[car->index];
        findings.push_back({header, 0, Severity::Note, "names the car " + car->name});
        for (const std::string& name : files)
            if (name != header && namesACar(name))
                findings.push_back(
                    {name, 0, Severity::Warning,
                     "could name the car too: the installer takes " + header +
                         ", the first by name as Windows orders names"});
        // The header's full name is checked with all the others further down; this is the name
        // without its ending, which has to work as a folder name by itself.
        if (const std::string problem = windowsNameProblem(car->name); !problem.empty())
            findings.push_back(
                {header, 0, Severity::Error,
                 "the car name " + car->name + " is the car's folder name, and " + problem});

        const std::string infoName = car->name + "_Info.txt";
        // Compared byte for byte. A file that differs only in case counts as missing, and the
        // message then names it.
        if (std::find(files.begin(), files.end(), infoName) != files.end()) {
            try {
                checkInfoFile(folder, infoName, findings);
            } catch (const InstallError& error) {
                // Findings made before the failure stay in the list ahead of this one.
                findings.push_back({infoName, 0, Severity::Error, error.description()});
            }
        } else {
            std::string message = "is missing: the installer reads the car's entries from it";
            for (const std::string& name : files)
                if (lowerAscii(name) == lowerAscii(infoName))
                    message += " (" + name + " differs in letter case)";
            findings.push_back({infoName, 0, Severity::Error, message});
        }
    }

    // A sorted copy, because car->index points into files and the order there must stay as it is.
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    std::map<std::string, std::string> firstOfCase;
    for (const std::string& name : sorted) {
        if (const std::string problem = windowsNameProblem(name); !problem.empty())
            findings.push_back({name, 0, Severity::Error, problem});
        // emplace keeps the entry already there, so each later name is reported against the first
        // in byte order: of "BODY.dds", "Body.dds" and "body.dds", the last two are each said to
        // differ from "BODY.dds".
        const auto [first, isNew] = firstOfCase.emplace(lowerAscii(name), name);
        if (!isNew)
            findings.push_back({name, 0, Severity::Error,
                                "differs from " + first->second +
                                    " only in letter case: on Windows one would replace the "
                                    "other"});
    }

    // Looked up by name: a package of many files is checked in about the time it takes to list.
    const std::unordered_set<std::string> copied(files.begin(), files.end());
    std::vector<FolderEntry> skipped;
    std::uintmax_t size = 0;
    for (const FolderEntry& entry : entries) {
        if (!copied.contains(entry.name))
            skipped.push_back(entry);
        else
            size += entry.size;
    }
    // The directory lists its entries in no fixed order; sorting gives the same report for the
    // same folder.
    std::sort(skipped.begin(), skipped.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : skipped)
        findings.push_back({entry.name, 0, Severity::Warning, kindOfSkipped(entry)});

    checkInstallerCopies(folder, sorted, findings);

    // Counts only what would be copied; skipped entries add nothing to the size. Without a car
    // there is no target folder to name.
    std::string summary = plural(files.size(), "file") + ", " + plural(size, "byte") + " to copy";
    if (car)
        summary += " into assets/cars/" + car->name;
    findings.push_back({"", 0, Severity::Note, summary});
    return findings;
}

} // namespace kvx
