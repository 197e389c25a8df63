/*
 * Reads, replaces, copies, lists and removes files, and reports a failure either as an
 * InstallError naming the path and the system's reason or as a returned error code. Replacing runs
 * in stages that share a Replacement: prepareReplacement settles the real target and the temporary
 * names, a ReplacementWriter or copyReplacement fills and syncs the temporary file, and a rename
 * puts it in place. completeReplacement does the last stage whole, while keepOldContent,
 * putReplacementInPlace and syncFolder offer it in separate steps.
 */
#include "file_system.h"

#include "fault_seam.h"
#include "install_error.h"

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
// Whether the file, which exists, may be written in place; a read-only file may not.
std::error_code checkWritable(const fs::path& file);
// Replacing a file needs both syncs: the file's for its bytes, the folder's for the name that
// leads to them.
std::error_code systemSyncFile(const fs::path& file);
std::error_code systemSyncFolder(const fs::path& folder);
// False where the system has no call that syncs a whole file system.
bool systemSyncFileSystem(const fs::path& entry, std::error_code& error);
std::error_code systemAppend(const fs::path& file, std::string_view bytes, bool createNew,
                             bool sync);
// The system's own copy of a regular file's bytes, replacing a target that exists; a failure
// leaves no target behind.
std::error_code copyFileContent(const fs::path& from, const fs::path& to,
                                const CopyProgress& progress);

bool isHidden(const fs::directory_entry& entry);

using faults::Step;

// Asked before each system operation: a test may make it fail.
std::error_code injected(Step step, const fs::path& path) {
    // Callers store the answer in their own error variable and run the real operation while it is
    // empty, so an injected failure takes the same path as one from the system.
    return faults::check(step, path);
}

// False only in the benchmark of what the syncs cost.
bool syncing() {
    return !faults::syncsSkipped();
}

// The iostreams report failure without a reason; errno still holds the system's.
std::error_code lastSystemError() {
    // Meaningful if errno was set to 0 before the stream operation; otherwise a value left by an
    // earlier call would be reported. EIO fills in when the stream failed without setting errno,
    // since an error code of 0 would read as success.
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// The action goes in front of the path, so "Cannot open" gives "Cannot open <path>: <reason>."
[[noreturn]] void fail(const std::string& action, const fs::path& path,
                       const std::error_code& error) {
    throw InstallError(action + " " + utf8Of(path) + ": " + reasonOf(error) + ".");
}

bool isNotFound(const std::error_code& error) {
    // not_a_directory means that a parent in the path is a file, so nothing can exist at that path
    // either.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

void removeQuietly(const fs::path& path) {
    // Used while another failure is being reported: an error of the cleanup must not replace the
    // one that caused it.
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A name beside the file that no other entry uses, hidden so that a listing left behind by a
// crash does not show it as a package or game file.
fs::path temporaryBeside(const fs::path& file, std::string_view suffix) {
    // For car.h and the suffix .kvx-new the names tried are .car.h.kvx-new, .car.h.kvx-new1,
    // .car.h.kvx-new2 and so on. Staying in the file's own folder lets the later rename work
    // within one file system.
    std::string base(".");
    base += utf8Of(file.filename());
    base += suffix;
    fs::path candidate = file.parent_path() / pathFromUtf8(base);
    for (int n = 1; entryExists(candidate); ++n)
        candidate = file.parent_path() / pathFromUtf8(base + std::to_string(n));
    return candidate;
}

} // namespace

std::string readFileBytes(const fs::path& file) {
    FileReader reader = openFileReader(file);
    std::string bytes;
    char chunk[1 << 16];
    // Ends on the first read of 0 bytes; a read failure throws out of readSome, so a partial
    // content is not returned.
    while (const std::size_t n = readSome(reader, chunk, sizeof chunk))
        bytes.append(chunk, n);
    return bytes;
}

// Checks the kind of the file before opening it and throws on any failure, so a returned reader
// has an open stream.
FileReader openFileReader(const fs::path& file) {
    std::error_code error = injected(Step::Open, file);
    if (!error) {
        // A fifo or device would block or never end; only a regular file (or a link to one) is
        // read.
        fs::file_status status = fs::status(file, error);
        // Given as an error code so that the message carries the system's own wording for a
        // folder.
        if (!error && status.type() == fs::file_type::directory)
            error = std::make_error_code(std::errc::is_a_directory);
        else if (!error && status.type() != fs::file_type::regular)
            throw InstallError("Cannot open " + utf8Of(file) + ": it is not an ordinary file.");
    }
    if (error)
        fail("Cannot open", file, error);

    errno = 0;
    FileReader reader{file, std::make_unique<std::ifstream>(file, std::ios::binary)};
    if (!*reader.in)
        fail("Cannot open", file, lastSystemError());
    std::error_code unknown;
    // The size is extra information: when it cannot be had, reading still goes ahead and 0 is
    // stored, which is also what an empty file gives.
    const std::uintmax_t size = fs::file_size(file, unknown);
    reader.sizeWhenOpened = unknown ? 0 : size;
    return reader;
}

// Returns the number of bytes read, and 0 at the end. Reading 100,000 bytes in pieces of 65,536
// gives 65,536, then 34,464, then 0. The size must be above 0, as a read of nothing would be taken
// for the end.
std::size_t readSome(FileReader& file, char* into, std::size_t size) {
    if (file.endReached)
        return 0;
    errno = 0;
    file.in->read(into, static_cast<std::streamsize>(size));
    const auto n = static_cast<std::size_t>(file.in->gcount());
    // A short last piece sets the stream's eof and fail bits too, so bad() is what tells a real
    // read error from the end.
    if (file.in->bad())
        fail("Cannot read", file.path, lastSystemError());
    if (n == 0) {
        file.endReached = true;
        // The hook is asked for Read once per file, at its end; endReached keeps later calls from
        // getting here again.
        if (const std::error_code error = injected(Step::Read, file.path))
            fail("Cannot read", file.path, error);
    }
    return n;
}

// Creates nothing yet: it resolves the target, checks that it may be replaced and picks free
// names. The later stages rely on these answers, so the names must still be free when they run.
Replacement prepareReplacement(const fs::path& file, bool keepOld) {
    std::error_code error;
    Replacement result;
    result.target = file;
    // A rename onto a link would replace the link itself, so the file it leads to becomes the
    // target, and the temporary file goes beside that one. A link that leads nowhere is refused,
    // because canonical needs an existing file.
    if (fs::is_symlink(fs::symlink_status(file, error))) {
        if (!(error = injected(Step::Resolve, file)))
            result.target = fs::canonical(file, error);
        if (error)
            fail("Cannot follow the link", file, error);
    }
    const fs::path& target = result.target;

    const fs::file_status old = fs::status(target, error);
    // A missing file is a normal case, in which the replacement creates it; other errors stop
    // here, before anything is written.
    result.existed = !error;
    if (error && !isNotFound(error))
        fail("Cannot look at", target, error);
    if (result.existed) {
        if (old.type() != fs::file_type::regular)
            throw InstallError("Cannot write " + utf8Of(target) + ": it is not an ordinary file.");
        // Renaming over a file needs only the folder's permission; a file the player has made
        // read-only is still refused, as writing it in place would be.
        if (!(error = injected(Step::Open, target)))
            error = checkWritable(target);
        if (error)
            fail("Cannot write", target, error);
        result.permissions = old.permissions();
    }
    // With no old file there is nothing to keep, and kept stays empty; the later stages read an
    // empty kept as "no old content to save or put back".
    result.temporary = temporaryBeside(target, ".kvx-new");
    if (keepOld && result.existed)
        result.kept = temporaryBeside(target, ".kvx-old");
    return result;
}

namespace {

// The message names the target, not the temporary file, which the user has never seen.
[[noreturn]] void abandonReplacement(const Replacement& replacement, const std::string& action,
                                     const std::error_code& why) {
    removeQuietly(replacement.temporary);
    fail(action, replacement.target, why);
}

// Permissions and sync of a complete temporary file.
void settleReplacement(const Replacement& replacement) {
    std::error_code error;
    // Asked here on behalf of both ways of filling the file, by a writer and by copyReplacement.
    if ((error = injected(Step::Write, replacement.temporary)))
        abandonReplacement(replacement, "Cannot write", error);
    // The rename brings the temporary file's permissions along, so they are set to the old file's
    // beforehand. A file that is new keeps those it was created with.
    if (replacement.existed) {
        if (!(error = injected(Step::Permissions, replacement.temporary)))
            fs::permissions(replacement.temporary, replacement.permissions, error);
        if (error)
            abandonReplacement(replacement, "Cannot keep the permissions of", error);
    }
    // Renamed before its bytes are on the disk, the file could hold nothing after a power cut.
    if (syncing() && !(error = injected(Step::Sync, replacement.temporary)))
        error = systemSyncFile(replacement.temporary);
    if (error)
        abandonReplacement(replacement, "Cannot write", error);
}

} // namespace

// The writer points to the replacement and does not copy it, so the replacement must outlive the
// writer and stay where it is.
ReplacementWriter openReplacement(const Replacement& replacement) {
    if (const std::error_code error = injected(Step::Create, replacement.temporary))
        fail("Cannot write", replacement.target, error);
    errno = 0;
    ReplacementWriter writer{&replacement,
                             std::make_unique<std::ofstream>(replacement.temporary,
                                                             std::ios::binary | std::ios::trunc)};
    // From here on the temporary file exists and must not outlive a failure.
    if (!*writer.out)
        abandonReplacement(replacement, "Cannot write", lastSystemError());
    return writer;
}

void writeToReplacement(ReplacementWriter& writer, std::string_view bytes) {
    errno = 0;
    writer.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*writer.out) {
        // The stream is closed before the temporary file is removed, as Windows does not delete a
        // file that is open in this way.
        writer.out.reset();
        abandonReplacement(*writer.replacement, "Cannot write", lastSystemError());
    }
}

// Must follow the last write. Bytes may still sit in the stream's buffer, so a full disk can first
// show at the flush or the close; both are checked before the file is settled and may be renamed.
void finishReplacement(ReplacementWriter& writer) {
    errno = 0;
    writer.out->flush();
    if (*writer.out)
        writer.out->close();
    const bool written = !writer.out->fail();
    // Taken before the stream is destroyed, since that may change errno; it is used only when the
    // write failed.
    const std::error_code why = lastSystemError();
    writer.out.reset();
    if (!written)
        abandonReplacement(*writer.replacement, "Cannot write", why);
    settleReplacement(*writer.replacement);
}

void writeReplacement(const Replacement& replacement, std::string_view bytes) {
    ReplacementWriter writer = openReplacement(replacement);
    writeToReplacement(writer, bytes);
    finishReplacement(writer);
}

// Gives a second target the same content without producing it again. The first one's temporary
// file must be complete and not yet renamed, because that is where the bytes are read from.
void copyReplacement(const Replacement& from, const Replacement& to) {
    // The copy leaves nothing behind when it fails.
    std::error_code error = injected(Step::Create, to.temporary);
    if (!error)
        error = copyFileContent(from.temporary, to.temporary, {});
    if (error)
        fail("Cannot write", to.target, error);
    settleReplacement(to);
}

// Expects a temporary file that writeReplacement, finishReplacement or copyReplacement has
// completed. The order is keep the old content, rename, sync the folder; a failure of the first
// two removes both extra files and leaves the target as it was.
void completeReplacement(const Replacement& replacement) {
    const fs::path& target = replacement.target;
    std::error_code error;
    auto abandon = [&](const std::string& action, const std::error_code& why) {
        removeQuietly(replacement.temporary);
        if (!replacement.kept.empty())
            removeQuietly(replacement.kept);
        fail(action, target, why);
    };
    // A hard link gives the old content a second name while the target keeps its own, so the
    // target is there throughout; moving it aside would leave a gap until the rename.
    if (!replacement.kept.empty()) {
        if (!(error = injected(Step::Link, replacement.kept)))
            fs::create_hard_link(target, replacement.kept, error);
        // A file system without hard links keeps a copy instead, synced like the new content.
        if (error) {
            removeQuietly(replacement.kept);
            error = injected(Step::Copy, replacement.kept);
            if (!error)
                error = copyFileContent(target, replacement.kept, {});
            if (!error && syncing() && !(error = injected(Step::Sync, replacement.kept)))
                error = systemSyncFile(replacement.kept);
            if (error)
                abandon("Cannot keep the old content of", error);
        }
    }
    if (!(error = injected(Step::Rename, replacement.temporary)))
        error = renameOver(replacement.temporary, target);
    if (error)
        abandon("Cannot replace", error);
    // The new name must be on the disk before anything that counts on it. When it cannot be
    // made so, the old content goes back, as after every other failure here.
    const fs::path folder = target.parent_path();
    if (syncing() && !(error = injected(Step::SyncFolder, folder)))
        error = systemSyncFolder(folder);
    if (error) {
        if (!replacement.kept.empty())
            (void)renameOver(replacement.kept, target);
        else if (!replacement.existed)
            removeQuietly(target);
        fail("Cannot write the folder", folder, error);
    }
}

// The keeping step of completeReplacement on its own. The target is not touched, and a failure
// removes the kept file but not the temporary one.
void keepOldContent(const Replacement& replacement) {
    if (replacement.kept.empty())
        return;
    std::error_code error = injected(Step::Link, replacement.kept);
    if (!error)
        fs::create_hard_link(replacement.target, replacement.kept, error);
    if (!error)
        return;
    removeQuietly(replacement.kept);
    error = injected(Step::Copy, replacement.kept);
    if (!error)
        error = copyFileContent(replacement.target, replacement.kept, {});
    if (!error && syncing() && !(error = injected(Step::Sync, replacement.kept)))
        error = systemSyncFile(replacement.kept);
    if (error) {
        removeQuietly(replacement.kept);
        fail("Cannot keep the old content of", replacement.target, error);
    }
}

// The rename step on its own: it neither syncs the folder nor puts old content back. On failure
// the kept file stays, and restoreKeptFile or removeEntry can deal with it.
void putReplacementInPlace(const Replacement& replacement) {
    std::error_code error = injected(Step::Rename, replacement.temporary);
    if (!error)
        error = renameOver(replacement.temporary, replacement.target);
    if (error) {
        removeQuietly(replacement.temporary);
        fail("Cannot replace", replacement.target, error);
    }
}

void replaceFile(const fs::path& file, std::string_view bytes) {
    const Replacement replacement = prepareReplacement(file, false);
    writeReplacement(replacement, bytes);
    completeReplacement(replacement);
}

// The kept path returned is empty when there was no old file. The target is the resolved one, so
// restoring reaches the file behind a link and not the link.
KeptFile replaceFileKeepingOld(const fs::path& file, std::string_view bytes) {
    const Replacement replacement = prepareReplacement(file, true);
    writeReplacement(replacement, bytes);
    completeReplacement(replacement);
    return {replacement.kept, replacement.target};
}

void syncFile(const fs::path& file) {
    std::error_code error;
    if (syncing() && !(error = injected(Step::Sync, file)))
        error = systemSyncFile(file);
    if (error)
        fail("Cannot write", file, error);
}

void syncFolder(const fs::path& folder) {
    std::error_code error;
    if (syncing() && !(error = injected(Step::SyncFolder, folder)))
        error = systemSyncFolder(folder);
    if (error)
        fail("Cannot write the folder", folder, error);
}

// False means that the system has no such call and nothing was synced, so files and folders need
// syncFile and syncFolder instead. When syncs are switched off the result is true.
bool syncFileSystem(const fs::path& entry) {
    std::error_code error = injected(Step::SyncAll, entry);
    bool synced = true;
    if (!error && syncing())
        synced = systemSyncFileSystem(entry, error);
    if (error)
        fail("Cannot write the disk of", entry, error);
    return synced;
}

// With createNew the hook sees a Create step, otherwise an Append. Whether to sync is passed down,
// because the system's half does the write and the sync in one call.
void appendDurably(const fs::path& file, std::string_view bytes, bool createNew) {
    std::error_code error = injected(createNew ? Step::Create : Step::Append, file);
    if (!error)
        error = systemAppend(file, bytes, createNew, syncing());
    if (error)
        fail("Cannot write", file, error);
}

void copyFileReplacing(const fs::path& from, const fs::path& to, const CopyProgress& progress) {
    std::error_code error = injected(Step::Copy, to);
    if (!error)
        error = copyFileContent(from, to, progress);
    if (error)
        fail("Cannot copy " + utf8Of(from.filename()) + " to", to, error);
}

// One rename puts the old content back and uses up the kept name, so it works once per kept file.
// The error is returned, leaving the caller to decide what a failed restore means.
std::error_code restoreKeptFile(const KeptFile& file) {
    std::error_code error = injected(Step::Rename, file.kept);
    if (!error)
        error = renameOver(file.kept, file.target);
    return error;
}

std::error_code createFolder(const fs::path& folder) {
    std::error_code error = injected(Step::Mkdir, folder);
    // create_directory returns false without an error when the folder is already there. Turning
    // that into file_exists means that success proves this call made the folder.
    if (!error && !fs::create_directory(folder, error) && !error)
        error = std::make_error_code(std::errc::file_exists);
    return error;
}

// An entry that is already gone counts as removed. A folder must be empty, and a link is removed
// itself, not what it leads to.
std::error_code removeEntry(const fs::path& entry) {
    std::error_code error = injected(Step::Remove, entry);
    if (!error)
        fs::remove(entry, error);
    return error;
}

// Refuses a target that exists, since a plain rename could silently replace it. A link counts as
// existing even when it leads nowhere.
std::error_code moveEntry(const fs::path& from, const fs::path& to) {
    std::error_code error = injected(Step::Rename, from);
    if (!error)
        error = injected(Step::Status, to);
    if (!error) {
        const fs::file_status target = fs::symlink_status(to, error);
        // A free target may show as a not-found error or as the type not_found; both let the move
        // go on.
        if (isNotFound(error))
            error.clear();
        else if (!error && target.type() != fs::file_type::not_found)
            error = std::make_error_code(std::errc::file_exists);
    }
    if (!error)
        fs::rename(from, to, error);
    return error;
}

// Lists the whole tree before removing anything, so the iterator does not walk folders that are
// changing. Links to folders are not entered. For car, car/a, car/a/b.txt the removal runs b.txt,
// a, car. It stops at the first failure, and what was removed until then stays removed.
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

// Entries come in the order the system gives them, unsorted. A failure partway throws, so a
// cut-off list is not taken for the whole folder.
std::vector<FolderEntry> listFolderEntries(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error = injected(Step::List, folder);
    if (!error) {
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            FolderEntry entry;
            entry.name = utf8Of(it->path().filename());
            // Errors about a single entry are kept apart from error, so one that disappears during
            // the listing does not end it.
            std::error_code vanished;
            // Links are not followed: a link to a folder is listed as a Link, which also keeps it
            // out of listSubfolders.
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

// Asks about the entry itself, so a link that leads nowhere exists. Errors other than not found
// throw, because a path that cannot be looked at must not pass for a free name.
bool entryExists(const fs::path& entry) {
    std::error_code error = injected(Step::Status, entry);
    if (!error)
        (void)fs::symlink_status(entry, error);
    if (error && !isNotFound(error))
        fail("Cannot look at", entry, error);
    return !error;
}

// The same question as entryExists with the kind in the answer: nullopt for a missing entry, Other
// for things such as fifos and devices.
std::optional<FolderEntry::Kind> entryKindOf(const fs::path& entry) {
    std::error_code error = injected(Step::Status, entry);
    fs::file_status status;
    if (!error)
        status = fs::symlink_status(entry, error);
    if (error && isNotFound(error))
        return std::nullopt;
    if (error)
        fail("Cannot look at", entry, error);
    switch (status.type()) {
    case fs::file_type::not_found:
        return std::nullopt;
    case fs::file_type::symlink:
        return FolderEntry::Kind::Link;
    case fs::file_type::directory:
        return FolderEntry::Kind::Folder;
    case fs::file_type::regular:
        return FolderEntry::Kind::File;
    default:
        return FolderEntry::Kind::Other;
    }
}

// Compares the files themselves and not the spelling of the paths, so a link and its target are
// the same. If either cannot be looked at, the answer is false.
bool isSameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return same && !error;
}

// Follows links, unlike entryKindOf, so a link to a folder counts. Any error gives false instead
// of throwing.
bool folderExists(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error);
}

} // namespace kvx

// Each system's half of the layer: listing, copying, renaming over a file, letter case, where the
// setting lives and the program's own folder.
#ifdef _WIN32
#include "file_system_windows.inc"
#else
#include "file_system_unix.inc"
#endif
