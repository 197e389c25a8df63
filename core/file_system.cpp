#include "file_system.h"

#include "install_error.h"
#ifdef KVX_FAULT_SEAM
#include "fault_seam.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// The halves that differ between systems, defined in the .inc file of this system below.
std::error_code renameOver(const fs::path& from, const fs::path& to);
bool isHidden(const fs::directory_entry& entry);

// The test build asks the seam before each step; in the shipped build this is an empty error
// that the compiler folds away.
std::error_code injected([[maybe_unused]] std::string_view step,
                         [[maybe_unused]] const fs::path& path) {
#ifdef KVX_FAULT_SEAM
    return faults::check(step, path);
#else
    return {};
#endif
}

// The iostreams report failure without a reason; errno still holds the system's.
std::error_code lastSystemError() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

[[noreturn]] void fail(const std::string& action, const fs::path& path,
                       const std::error_code& error) {
    throw InstallError(action + " " + path.string() + ": " + reasonOf(error) + ".");
}

bool isNotFound(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A name beside the file that no other entry uses, hidden so that a listing left behind by a
// crash does not show it as a package or game file.
fs::path temporaryBeside(const fs::path& file, std::string_view suffix) {
    std::string base(".");
    base += file.filename().string();
    base += suffix;
    fs::path candidate = file.parent_path() / base;
    for (int n = 1; entryExists(candidate); ++n)
        candidate = file.parent_path() / (base + std::to_string(n));
    return candidate;
}

KeptFile replace(const fs::path& file, std::string_view bytes, bool keepOld) {
    std::error_code error;
    fs::path target = file;
    if (fs::is_symlink(fs::symlink_status(file, error))) {
        if (!(error = injected("resolve", file)))
            target = fs::canonical(file, error);
        if (error)
            fail("Cannot follow the link", file, error);
    }

    const fs::file_status old = fs::status(target, error);
    const bool existed = !error;
    if (error && !isNotFound(error))
        fail("Cannot look at", target, error);
    if (existed) {
        if (old.type() != fs::file_type::regular)
            throw InstallError("Cannot write " + target.string() + ": it is not an ordinary file.");
        // Renaming over a file needs only the folder's permission; a file the player has made
        // read-only is still refused, as writing it in place would be.
        if (!(error = injected("open", target))) {
            errno = 0;
            std::ofstream probe(target, std::ios::binary | std::ios::app);
            if (!probe)
                error = lastSystemError();
        }
        if (error)
            fail("Cannot write", target, error);
    }

    const fs::path temporary = temporaryBeside(target, ".kvx-new");
    const fs::path keptName = keepOld && existed ? temporaryBeside(target, ".kvx-old") : fs::path();
    if ((error = injected("create", temporary)))
        fail("Cannot write", target, error);
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        fail("Cannot write", target, lastSystemError());

    // From here on the temporary file exists and must not outlive a failure.
    auto abandon = [&](const std::string& action, const std::error_code& why) {
        out.close();
        removeQuietly(temporary);
        fail(action, target, why);
    };
    errno = 0;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out)
        abandon("Cannot write", lastSystemError());
    out.close();
    if (!out)
        abandon("Cannot write", lastSystemError());
    if ((error = injected("write", temporary)))
        abandon("Cannot write", error);

    if (existed) {
        if (!(error = injected("permissions", temporary)))
            fs::permissions(temporary, old.permissions(), error);
        if (error)
            abandon("Cannot keep the permissions of", error);
    }
    KeptFile result{{}, target};
    if (!keptName.empty()) {
        result.kept = keptName;
        if (!(error = injected("link", result.kept)))
            fs::create_hard_link(target, result.kept, error);
        // A file system without hard links: the caller keeps the old bytes instead.
        if (error)
            result.kept.clear();
    }
    if (!(error = injected("rename", temporary)))
        error = renameOver(temporary, target);
    if (error) {
        if (!result.kept.empty())
            removeQuietly(result.kept);
        abandon("Cannot replace", error);
    }
    return result;
}

} // namespace

std::string readFileBytes(const fs::path& file) {
    std::error_code error = injected("open", file);
    if (!error) {
        // A fifo or device would block or never end; only a regular file (or a link to one) is
        // read.
        fs::file_status status = fs::status(file, error);
        if (!error && status.type() == fs::file_type::directory)
            error = std::make_error_code(std::errc::is_a_directory);
        else if (!error && status.type() != fs::file_type::regular)
            throw InstallError("Cannot open " + file.string() + ": it is not an ordinary file.");
    }
    if (error)
        fail("Cannot open", file, error);

    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        fail("Cannot open", file, lastSystemError());
    std::string bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        fail("Cannot read", file, lastSystemError());
    if ((error = injected("read", file)))
        fail("Cannot read", file, error);
    return bytes;
}

void replaceFile(const fs::path& file, std::string_view bytes) {
    replace(file, bytes, false);
}

KeptFile replaceFileKeepingOld(const fs::path& file, std::string_view bytes) {
    return replace(file, bytes, true);
}

std::error_code restoreKeptFile(const KeptFile& file) {
    std::error_code error = injected("rename", file.kept);
    if (!error)
        error = renameOver(file.kept, file.target);
    return error;
}

std::error_code createFolder(const fs::path& folder) {
    std::error_code error = injected("mkdir", folder);
    if (!error && !fs::create_directory(folder, error) && !error)
        error = std::make_error_code(std::errc::file_exists);
    return error;
}

std::error_code removeEntry(const fs::path& entry) {
    std::error_code error = injected("remove", entry);
    if (!error)
        fs::remove(entry, error);
    return error;
}

std::error_code moveEntry(const fs::path& from, const fs::path& to) {
    std::error_code error = injected("rename", from);
    if (!error && entryExists(to))
        error = std::make_error_code(std::errc::file_exists);
    if (!error)
        fs::rename(from, to, error);
    return error;
}

std::error_code removeFolderTree(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> entries{folder};
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error)
        return error;
    // A listing names every folder before what it holds.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if ((error = removeEntry(*entry)))
            return error;
    return {};
}

std::vector<FolderEntry> listFolderEntries(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error = injected("list", folder);
    if (!error) {
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            FolderEntry entry;
            entry.name = it->path().filename().string();
            std::error_code vanished;
            const fs::file_type type = it->symlink_status(vanished).type();
            if (type == fs::file_type::symlink)
                entry.kind = FolderEntry::Kind::Link;
            else if (type == fs::file_type::directory)
                entry.kind = FolderEntry::Kind::Folder;
            else if (type == fs::file_type::regular) {
                entry.kind = FolderEntry::Kind::File;
                entry.size = it->file_size(vanished);
            }
            entry.hidden = isHidden(*it);
            entries.push_back(std::move(entry));
        }
    }
    if (error)
        fail("Cannot list the folder", folder, error);
    return entries;
}

std::vector<std::string> listSubfolders(const fs::path& folder) {
    std::vector<std::string> names;
    for (FolderEntry& entry : listFolderEntries(folder))
        if (entry.kind == FolderEntry::Kind::Folder && !entry.hidden)
            names.push_back(std::move(entry.name));
    return names;
}

bool entryExists(const fs::path& entry) {
    std::error_code error = injected("status", entry);
    if (!error)
        (void)fs::symlink_status(entry, error);
    if (error && !isNotFound(error))
        fail("Cannot look at", entry, error);
    return !error;
}

std::string reasonOf(const std::error_code& error) {
    return error.message();
}

} // namespace kvx

// Each system's half of the layer: listing, copying, renaming over a file, letter case, where the
// setting lives and the program's own folder.
#ifdef _WIN32
#include "file_system_windows.inc"
#else
#include "file_system_unix.inc"
#endif
