/*
 * Tells from a path whether a package was started from a zip's copy under the temporary folder,
 * and searches for the zip it came from. The path tests work on text alone and share componentsOf,
 * while findZipOfCopy goes to the disk. It takes a zip name such as zipNameOfCopy yields and
 * folders such as downloadFolders returns, and accepts a zip only after comparing file contents.
 */
#include "game/zip_copy.h"

#include "game/zip_package.h"
#include "install_error.h"
#include "platform/file_system.h"

#include "platform/windows_names.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// Components with "/" or "\" between them, in ASCII lower case: the systems that make such
// copies match names without regard to case.
std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> components(1);
    for (char c : path) {
        if (c == '/' || c == '\\') {
            // A new component starts only after a non-empty one, so leading and doubled separators
            // add nothing: "/tmp//A/" gives "tmp" and "a".
            if (!components.back().empty())
                components.emplace_back();
        } else {
            components.back() += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
    }
    // An empty path or a trailing separator leaves one empty component, which must not count as a
    // folder.
    if (components.back().empty())
        components.pop_back();
    return components;
}

} // namespace

bool looksLikeZipCopy(std::string_view packageFolder, std::string_view temporaryFolder) {
    const std::vector<std::string> package = componentsOf(packageFolder);
    const std::vector<std::string> temporary = componentsOf(temporaryFolder);
    // Whole components are compared, so "/tmp2/a" is not under "/tmp". An empty temporary path
    // would match every package, and the size test keeps std::equal from reading past the end of
    // package.
    if (temporary.empty() || package.size() <= temporary.size() ||
        !std::equal(temporary.begin(), temporary.end(), package.begin()))
        return false;
    // Starting below the temporary folder keeps a ".zip" in that folder's own path from counting.
    for (std::size_t i = temporary.size(); i < package.size(); ++i)
        if (package[i].size() > 4 && package[i].ends_with(".zip"))
            return true;
    return false;
}

std::string zipNameOfCopy(std::string_view packageFolder, std::string_view temporaryFolder) {
    if (!looksLikeZipCopy(packageFolder, temporaryFolder))
        return {};
    // The component itself, in its own letter case: the last one that ends in ".zip".
    std::string name;
    std::string component;
    // Runs one step past the last character, so that the final component is closed like the
    // others.
    for (std::size_t i = 0; i <= packageFolder.size(); ++i) {
        if (i == packageFolder.size() || packageFolder[i] == '/' || packageFolder[i] == '\\') {
            if (component.size() > 4 && lowerAscii(component).ends_with(".zip"))
                name = component;
            component.clear();
        } else {
            component += packageFolder[i];
        }
    }
    // Explorer's "Temp1_", "Temp2_", ...
    if (lowerAscii(name).starts_with("temp")) {
        std::size_t at = 4;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9')
            ++at;
        // "Temp1_Beetle.zip" stops at 5, the underscore, and loses 6 characters to become
        // "Beetle.zip". "Temperature.zip" has no digits after "temp" and stays whole, as does
        // "Temp1_.zip", where only ".zip" would remain.
        if (at > 4 && at < name.size() && name[at] == '_' && name.size() - at - 1 > 4)
            name.erase(0, at + 1);
    }
    return name;
}

std::vector<fs::path> downloadFolders() {
    const fs::path home = homeFolder();
    // Without this, the folders would be relative paths, searched for under the current directory.
    if (home.empty())
        return {};
    return {home / "Downloads", home / "Desktop", home / "Documents"};
}

namespace {

// Whether the entry's bytes are the file's, compared piece by piece as the entry inflates.
bool sameBytes(const ZipPackage& package, const std::string& name, const fs::path& file) {
    FileReader reader = openFileReader(file);
    if (packageEntry(package, name).size != reader.sizeWhenOpened)
        return false;
    bool same = true;
    std::string mine;
    readZipEntry(package.archive, packageEntry(package, name), [&](std::string_view piece) {
        // The callback cannot stop the inflating, so after a difference the remaining pieces are
        // merely ignored.
        if (!same)
            return;
        mine.resize(piece.size());
        std::size_t got = 0;
        // A read may return fewer bytes than asked for, so it repeats until the piece is filled or
        // the file ends.
        while (got < piece.size()) {
            const std::size_t n = readSome(reader, mine.data() + got, piece.size() - got);
            if (n == 0)
                break;
            got += n;
        }
        same = got == piece.size() && std::string_view(mine).substr(0, got) == piece;
    });
    return same;
}

} // namespace

std::optional<fs::path> findZipOfCopy(const std::string& zipName,
                                      const std::vector<fs::path>& folders,
                                      const fs::path& program) {
    const std::string programName = utf8Of(program.filename());
    for (const fs::path& folder : folders) {
        const fs::path zip = folder / pathFromUtf8(zipName);
        try {
            if (entryKindOf(zip) != FolderEntry::Kind::File)
                continue;
            const ZipPackage package = openZipPackage(zip);
            for (const std::string& name : package.files)
                if (lowerAscii(name) == lowerAscii(programName) && sameBytes(package, name, program))
                    return zip;
        } catch (const InstallError&) {
            // Not the zip the copy came from: a refused or unreadable zip is passed over, and
            // the player is asked for it if no other is the one.
        }
    }
    return std::nullopt;
}

std::string invalidArchiveMessage(const std::filesystem::path& packageFolder) {
    std::string message = "invalid archive";
    const std::filesystem::path temporary = temporaryFolder();
    if (!temporary.empty() && looksLikeZipCopy(utf8Of(packageFolder), utf8Of(temporary)))
        message += "\n" + std::string(unpackFirstAdvice);
    return message;
}

} // namespace kvx
