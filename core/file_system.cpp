#include "file_system.h"

#include "install_error.h"
#ifdef KVX_FAULT_SEAM
#include "fault_seam.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// The halves that differ between systems, defined in the .inc file of this system below.
std::error_code renameOver(const fs::path& from, const fs::path& to);
// The system's own copy of a regular file's bytes, replacing a target that exists; a failure
// leaves no target behind.
std::error_code copyFileContent(const fs::path& from, const fs::path& to,
                                const CopyProgress& progress);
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

// Where a file's new content goes and what it replaces, once the file is known to be replaceable.
NewContent planNewContent(const fs::path& file) {
    std::error_code error;
    NewContent content;
    content.target = file;
    if (fs::is_symlink(fs::symlink_status(file, error))) {
        if (!(error = injected("resolve", file)))
            content.target = fs::canonical(file, error);
        if (error)
            fail("Cannot follow the link", file, error);
    }
    const fs::path& target = content.target;

    const fs::file_status old = fs::status(target, error);
    content.existed = !error;
    if (error && !isNotFound(error))
        fail("Cannot look at", target, error);
    if (content.existed) {
        if (old.type() != fs::file_type::regular)
            throw InstallError("Cannot write " + target.string() + ": it is not an ordinary file.");
        content.permissions = old.permissions();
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
    return content;
}

fs::path createdTemporary(const NewContent& content) {
    const fs::path temporary = temporaryBeside(content.target, ".kvx-new");
    if (const std::error_code error = injected("create", temporary))
        fail("Cannot write", content.target, error);
    return temporary;
}

void failWriting(NewContent& content, const std::string& action, const std::error_code& why) {
    const fs::path target = content.target;
    content.out.reset();
    removeQuietly(content.temporary);
    content.temporary.clear();
    fail(action, target, why);
}

void keepPermissions(NewContent& content) {
    if (!content.existed)
        return;
    std::error_code error = injected("permissions", content.temporary);
    if (!error)
        fs::permissions(content.temporary, content.permissions, error);
    if (error)
        failWriting(content, "Cannot keep the permissions of", error);
}

} // namespace

std::string readFileBytes(const fs::path& file) {
    FileReader reader = openFileReader(file);
    std::string bytes;
    char chunk[1 << 16];
    while (const std::size_t n = readSome(reader, chunk, sizeof chunk))
        bytes.append(chunk, n);
    return bytes;
}

FileReader openFileReader(const fs::path& file) {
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
    FileReader reader{file, std::make_unique<std::ifstream>(file, std::ios::binary)};
    if (!*reader.in)
        fail("Cannot open", file, lastSystemError());
    return reader;
}

std::size_t readSome(FileReader& file, char* into, std::size_t size) {
    if (file.endReached)
        return 0;
    errno = 0;
    file.in->read(into, static_cast<std::streamsize>(size));
    const auto n = static_cast<std::size_t>(file.in->gcount());
    if (file.in->bad())
        fail("Cannot read", file.path, lastSystemError());
    if (n == 0) {
        file.endReached = true;
        if (const std::error_code error = injected("read", file.path))
            fail("Cannot read", file.path, error);
    }
    return n;
}

NewContent::NewContent(NewContent&& other) noexcept
    : target(std::move(other.target)), temporary(std::exchange(other.temporary, {})),
      existed(other.existed), permissions(other.permissions), out(std::move(other.out)) {}

NewContent& NewContent::operator=(NewContent&& other) noexcept {
    if (this != &other) {
        NewContent gone(std::move(*this));
        target = std::move(other.target);
        temporary = std::exchange(other.temporary, {});
        existed = other.existed;
        permissions = other.permissions;
        out = std::move(other.out);
    }
    return *this;
}

NewContent::~NewContent() {
    out.reset();
    if (!temporary.empty())
        removeQuietly(temporary);
}

NewContent startNewContent(const fs::path& file) {
    NewContent content = planNewContent(file);
    const fs::path temporary = createdTemporary(content);
    errno = 0;
    content.out = std::make_unique<std::ofstream>(temporary, std::ios::binary | std::ios::trunc);
    if (!*content.out)
        fail("Cannot write", content.target, lastSystemError());
    // From here on the temporary file exists and must not outlive a failure.
    content.temporary = temporary;
    return content;
}

void writeNewContent(NewContent& content, std::string_view bytes) {
    errno = 0;
    content.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*content.out)
        failWriting(content, "Cannot write", lastSystemError());
}

void completeNewContent(NewContent& content) {
    errno = 0;
    content.out->flush();
    if (!*content.out)
        failWriting(content, "Cannot write", lastSystemError());
    content.out->close();
    if (!*content.out)
        failWriting(content, "Cannot write", lastSystemError());
    content.out.reset();
    if (const std::error_code error = injected("write", content.temporary))
        failWriting(content, "Cannot write", error);
    keepPermissions(content);
}

NewContent copyNewContent(const fs::path& file, const NewContent& from) {
    NewContent content = planNewContent(file);
    const fs::path temporary = createdTemporary(content);
    // The copy leaves nothing behind when it fails.
    std::error_code error = injected("write", temporary);
    if (!error)
        error = copyFileContent(from.temporary, temporary, {});
    if (error)
        fail("Cannot write", content.target, error);
    content.temporary = temporary;
    keepPermissions(content);
    return content;
}

KeptFile putNewContentInPlace(NewContent& content, bool keepOld) {
    KeptFile result{{}, content.target};
    if (keepOld && content.existed) {
        result.kept = temporaryBeside(content.target, ".kvx-old");
        std::error_code error = injected("link", result.kept);
        if (!error)
            fs::create_hard_link(content.target, result.kept, error);
        // A file system without hard links: the old bytes are kept as a copy on disk.
        if (error && !(error = injected("copy", result.kept)))
            error = copyFileContent(content.target, result.kept, {});
        if (error)
            failWriting(content, "Cannot keep the old content of", error);
    }
    std::error_code error = injected("rename", content.temporary);
    if (!error)
        error = renameOver(content.temporary, content.target);
    if (error) {
        if (!result.kept.empty())
            removeQuietly(result.kept);
        failWriting(content, "Cannot replace", error);
    }
    content.temporary.clear();
    return result;
}

namespace {

KeptFile replaceWith(const fs::path& file, std::string_view bytes, bool keepOld) {
    NewContent content = startNewContent(file);
    writeNewContent(content, bytes);
    completeNewContent(content);
    return putNewContentInPlace(content, keepOld);
}

} // namespace

void replaceFile(const fs::path& file, std::string_view bytes) {
    (void)replaceWith(file, bytes, false);
}

KeptFile replaceFileKeepingOld(const fs::path& file, std::string_view bytes) {
    return replaceWith(file, bytes, true);
}

void copyFileReplacing(const fs::path& from, const fs::path& to, const CopyProgress& progress) {
    std::error_code error = injected("copy", to);
    if (!error)
        error = copyFileContent(from, to, progress);
    if (error)
        fail("Cannot copy " + from.filename().string() + " to", to, error);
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
