#include "platform/file_system.h"

#include "platform/fault_seam.h"
#include "install_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// The halves that differ between systems, defined in the .inc file of this system below.
std::error_code renameOver(const fs::path& from, const fs::path& to);
// Whether the file, which exists, may be written in place; a read-only file may not.
std::error_code checkWritable(const fs::path& file);
std::error_code systemSyncFile(const fs::path& file);
// Asks the system to begin writing the file's data out now, without waiting for it; nothing
// where it has no such call. Only a hint: the sync that follows reports any failure.
void systemStartWritingOut(const fs::path& file);
std::error_code systemSyncFolder(const fs::path& folder);
// False where the system has no call that syncs a whole file system.
bool systemSyncFileSystem(const fs::path& entry, std::error_code& error);
// The file system an entry lies on; nothing where it cannot be told or is of no use.
std::optional<std::uint64_t> systemFileSystemOf(const fs::path& entry);
std::error_code systemAppend(const fs::path& file, std::string_view bytes, AppendTo to);
// The system's own copy of a regular file's bytes, replacing a target that exists; a failure
// leaves no target behind.
std::error_code copyFileContent(const fs::path& from, const fs::path& to,
                                const CopyProgress& progress, const CopiedBytes& copied = {});

// By the system's rule: a leading "." on Linux, the Hidden or System attribute on Windows.
bool isHidden(const fs::path& entry);
// Each name of a folder's entries but "." and "..", in the directory's own order, handed to each
// as it is listed: a folder of 200,000 files is never held whole.
std::error_code systemEachName(const fs::path& folder,
                               const std::function<void(std::string&&)>& each);
// The same names, all of them: for a caller that changes the folder as it goes.
std::error_code systemListNames(const fs::path& folder, std::vector<std::string>& names) {
    return systemEachName(folder, [&](std::string&& name) { names.push_back(std::move(name)); });
}

// Opens a file for reading without blocking and looks at it through the open file: a directory,
// a link (unless followed) or anything but a regular file is refused with its reason.
std::error_code systemOpenForReading(const fs::path& file, Links links, OpenFile*& opened,
                                     std::uintmax_t& size);
// Up to size bytes into into; read holds how many, 0 at the end.
std::error_code systemRead(OpenFile& file, char* into, std::size_t size, std::size_t& read);
// Moves the open file's position to offset bytes from its start.
std::error_code systemSeek(OpenFile& file, std::uint64_t offset);
// The bytes this user may still write on the entry's file system.
std::error_code systemFreeSpace(const fs::path& entry, std::uintmax_t& available);
// The time of the file's last write, in nanoseconds since 1970, links followed.
std::error_code systemModifiedTime(const fs::path& file, std::int64_t& nanoseconds);

// The form of a path that the system's calls take: on Windows that of extendedLengthPath, so
// that no length is too long; on Linux the path itself.
fs::path systemPath(const fs::path& path);

// What an entry is, as the system tells it without the standard library's help (whose status
// on Windows refuses a path in the long form).
struct EntryStatus {
    FolderEntry::Kind kind = FolderEntry::Kind::Other;
    std::uintmax_t size = 0; // of a file
    fs::perms permissions = fs::perms::none;
};
std::error_code systemStatus(const fs::path& entry, Links links, EntryStatus& status);
// A file, a link or an empty folder; only the link itself, never what it names. One that is not
// there is no failure.
std::error_code systemRemove(const fs::path& entry);
// Fails when to exists.
std::error_code systemMoveToFreeName(const fs::path& from, const fs::path& to);
// Fails with file_exists when anything stands there.
std::error_code systemCreateFolder(const fs::path& folder);
std::error_code systemSetPermissions(const fs::path& file, fs::perms permissions);
// The folder itself, never a link's target; failure when it is not a folder.
std::error_code systemFolderStamp(const fs::path& folder, FolderStamp& stamp);

using faults::Step;

// Asked before each system operation: a test may make it fail.
std::error_code injected(Step step, const fs::path& path) {
    return faults::check(step, path);
}

// False only in the benchmark of what the syncs cost.
bool syncing() {
    return !faults::syncsSkipped();
}

// The iostreams report failure without a reason; errno still holds the system's.
std::error_code lastSystemError() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// What the layer refuses about a file of the wrong kind, one that changed under a copy, or one
// that another program holds open (Windows renames nothing over it until it lets go).
enum class FileRefusal { NotOrdinary = 1, Link, ChangedDuringCopy, InUse, ForeignLink };

struct FileRefusalCategory : std::error_category {
    const char* name() const noexcept override { return "kvx-file"; }
    std::string message(int code) const override {
        switch (FileRefusal(code)) {
        case FileRefusal::NotOrdinary:
            return "it is not an ordinary file";
        case FileRefusal::Link:
            return "it is a symbolic link, which is never followed here";
        case FileRefusal::ChangedDuringCopy:
            return "it changed while it was being copied; let the program writing it finish, "
                   "then try again";
        case FileRefusal::InUse:
            // Words for every change: an uninstall or a repair is no "Install" to press again.
            return "the file is in use by another program; close the game and try again";
        case FileRefusal::ForeignLink:
            // Wine removes and renames what such a link names, never the link: it is left alone.
            return "it is a symbolic link of the system underneath, which would be followed to "
                   "what it names; delete the link itself, then try again";
        }
        return "refused";
    }
};

std::error_code refusal(FileRefusal why) {
    static const FileRefusalCategory category;
    return std::error_code(int(why), category);
}

[[noreturn]] void fail(const std::string& action, const fs::path& path,
                       const std::error_code& error) {
    throw InstallError(action + " " + utf8Of(path) + ": " + reasonOf(error) + ".",
                       error == refusal(FileRefusal::InUse) ? ErrorKind::InUse
                                                            : ErrorKind::FileFailure);
}

// The same with the system's error as the cause, so that a reader of lines can tell the system's
// failure from the line rules' refusal of what it read.
[[noreturn]] void failReading(const fs::path& path, const std::error_code& error) {
    throw InstallError("Cannot read " + utf8Of(path) + ": " + reasonOf(error) + ".",
                       error == refusal(FileRefusal::InUse) ? ErrorKind::InUse
                                                            : ErrorKind::FileFailure,
                       error);
}

bool isNotFound(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

void removeQuietly(const fs::path& path) {
    (void)systemRemove(path);
}

// Flushes, closes and lets go of a written stream: nothing when every byte went out, else the
// system's reason.
std::optional<std::error_code> closeWritten(std::unique_ptr<std::ofstream>& out) {
    errno = 0;
    out->flush();
    if (*out)
        out->close();
    const bool written = !out->fail();
    const std::error_code why = lastSystemError();
    out.reset();
    if (written)
        return std::nullopt;
    return why;
}

} // namespace

std::string readFileBytes(const fs::path& file, Links links) {
    FileReader reader = openFileReader(file, links);
    std::string bytes;
    char chunk[1 << 16];
    while (const std::size_t n = readSome(reader, chunk, sizeof chunk))
        bytes.append(chunk, n);
    return bytes;
}

FileReader openFileReader(const fs::path& file, Links links) {
    std::error_code error = injected(Step::Open, file);
    OpenFile* opened = nullptr;
    std::uintmax_t size = 0;
    if (!error)
        error = systemOpenForReading(file, links, opened, size);
    if (error)
        fail("Cannot open", file, error);
    FileReader reader{file, std::unique_ptr<OpenFile, OpenFileClose>(opened)};
    reader.sizeWhenOpened = size;
    return reader;
}

std::optional<FileReader> openFileReaderIfThere(const fs::path& file, Links links) {
    std::error_code error = injected(Step::Open, file);
    OpenFile* opened = nullptr;
    std::uintmax_t size = 0;
    if (!error)
        error = systemOpenForReading(file, links, opened, size);
    if (error == std::errc::no_such_file_or_directory)
        return std::nullopt;
    if (error)
        fail("Cannot open", file, error);
    FileReader reader{file, std::unique_ptr<OpenFile, OpenFileClose>(opened)};
    reader.sizeWhenOpened = size;
    return reader;
}

std::size_t readSome(FileReader& file, char* into, std::size_t size) {
    if (file.endReached)
        return 0;
    std::size_t n = 0;
    if (const std::error_code error = systemRead(*file.file, into, size, n))
        failReading(file.path, error);
    if (n == 0) {
        file.endReached = true;
        if (const std::error_code error = injected(Step::Read, file.path))
            failReading(file.path, error);
    }
    return n;
}

void seekReader(FileReader& file, std::uint64_t offset) {
    if (const std::error_code error = systemSeek(*file.file, offset))
        fail("Cannot read", file.path, error);
    file.endReached = false;
}

fs::path programFolder() {
    return programFile().parent_path();
}

FileWriter createFileWriter(const fs::path& file) {
    if (const std::error_code error = injected(Step::Create, file))
        fail("Cannot write", file, error);
    errno = 0;
    FileWriter writer{file, std::make_unique<std::ofstream>(systemPath(file),
                                                            std::ios::binary | std::ios::trunc)};
    if (!*writer.out)
        fail("Cannot write", file, lastSystemError());
    return writer;
}

void writeToFile(FileWriter& writer, std::string_view bytes) {
    errno = 0;
    writer.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*writer.out)
        fail("Cannot write", writer.path, lastSystemError());
}

void finishFile(FileWriter& writer) {
    const std::optional<std::error_code> why = closeWritten(writer.out);
    if (const std::error_code error = why ? *why : injected(Step::Write, writer.path))
        fail("Cannot write", writer.path, error);
}

std::int64_t modifiedSecondsOf(const fs::path& file) {
    std::error_code error = injected(Step::Status, file);
    std::int64_t nanoseconds = 0;
    if (!error)
        error = systemModifiedTime(file, nanoseconds);
    if (error)
        fail("Cannot look at", file, error);
    // Whole seconds down, before 1970 too, as the system counts them.
    constexpr std::int64_t second = 1000000000;
    return nanoseconds / second - (nanoseconds % second < 0 ? 1 : 0);
}

std::optional<std::int64_t> modifiedTimeIfKnown(const fs::path& file) {
    std::int64_t nanoseconds = 0;
    if (injected(Step::Glance, file) || systemModifiedTime(file, nanoseconds))
        return std::nullopt;
    return nanoseconds;
}

std::optional<FolderStamp> folderStamp(const fs::path& folder) {
    FolderStamp stamp;
    if (injected(Step::Glance, folder) || systemFolderStamp(folder, stamp))
        return std::nullopt;
    return stamp;
}

std::optional<std::uintmax_t> fileSizeIfThere(const fs::path& file) {
    std::error_code error = injected(Step::Status, file);
    EntryStatus status;
    if (!error)
        error = systemStatus(file, Links::Followed, status);
    if (error && isNotFound(error))
        return std::nullopt;
    if (!error && status.kind != FolderEntry::Kind::File)
        error = refusal(FileRefusal::NotOrdinary);
    if (error)
        fail("Cannot look at", file, error);
    return status.size;
}

std::uintmax_t freeSpaceOf(const fs::path& entry) {
    std::error_code error = injected(Step::Status, entry);
    std::uintmax_t available = 0;
    if (!error)
        error = systemFreeSpace(entry, available);
    if (error)
        fail("Cannot look at", entry, error);
    return available;
}

namespace {

// Whether entry, which exists, lies inside folder (after following every link of both).
bool liesInside(const fs::path& entry, const fs::path& folder) {
    if (folder.empty())
        return false;
    std::error_code error;
    const fs::path inside = fs::canonical(folder, error);
    if (error)
        return false;
    const fs::path relative = entry.lexically_relative(inside);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

Replacement prepareReplacement(const fs::path& file, const fs::path& linksWithin) {
    std::error_code error;
    Replacement result;
    result.target = file;
    EntryStatus entry;
    if (!systemStatus(file, Links::Refused, entry) && entry.kind == FolderEntry::Kind::Link) {
        if (!(error = injected(Step::Resolve, file)))
            result.target = fs::canonical(file, error);
        if (error)
            fail("Cannot follow the link", file, error);
        // Replacing the file a link names elsewhere would change a file that is not ours to
        // change, and its other names would keep the old text.
        if (!liesInside(result.target, linksWithin))
            throw InstallError(
                "Cannot write " + utf8Of(file) + ": it is a symbolic link to " +
                utf8Of(result.target) +
                (linksWithin.empty() ? std::string() : ", outside " + utf8Of(linksWithin)) +
                ". Put a copy of that file in place of the link, then try again.");
    }
    const fs::path& target = result.target;

    EntryStatus old;
    error = systemStatus(target, Links::Followed, old);
    result.existed = !error;
    if (error && !isNotFound(error))
        fail("Cannot look at", target, error);
    if (result.existed) {
        if (old.kind != FolderEntry::Kind::File)
            throw InstallError("Cannot write " + utf8Of(target) + ": it is not an ordinary file.");
        // Renaming over a file needs only the folder's permission; a file the player has made
        // read-only is still refused, as writing it in place would be.
        if (!(error = injected(Step::Open, target)))
            error = checkWritable(target);
        if (error)
            fail("Cannot write", target, error);
        result.permissions = old.permissions;
    }
    return result;
}

namespace {

[[noreturn]] void abandonReplacement(const Replacement& replacement, const std::string& action,
                                     const std::error_code& why) {
    removeQuietly(replacement.temporary);
    fail(action, replacement.target, why);
}

// Permissions and sync of a complete temporary file.
void settleReplacement(const Replacement& replacement) {
    std::error_code error;
    if ((error = injected(Step::Write, replacement.temporary)))
        abandonReplacement(replacement, "Cannot write", error);
    if (replacement.existed) {
        if (!(error = injected(Step::Permissions, replacement.temporary)))
            error = systemSetPermissions(replacement.temporary, replacement.permissions);
        if (error)
            abandonReplacement(replacement, "Cannot keep the permissions of", error);
    }
    // Renamed before its bytes are on the disk, the file could hold nothing after a power cut.
    if (!replacement.syncLater && syncing() &&
        !(error = injected(Step::Sync, replacement.temporary)))
        error = systemSyncFile(replacement.temporary);
    if (error)
        abandonReplacement(replacement, "Cannot write", error);
}

} // namespace

ReplacementWriter openReplacement(const Replacement& replacement) {
    if (const std::error_code error = injected(Step::Create, replacement.temporary))
        fail("Cannot write", replacement.target, error);
    errno = 0;
    ReplacementWriter writer{&replacement,
                             std::make_unique<std::ofstream>(systemPath(replacement.temporary),
                                                             std::ios::binary | std::ios::trunc)};
    // From here on the temporary file exists and must not outlive a failure.
    if (!*writer.out)
        abandonReplacement(replacement, "Cannot write", lastSystemError());
    return writer;
}

void writeToReplacement(ReplacementWriter& writer, std::string_view bytes) {
    errno = 0;
    writer.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A long text is sent to the disk as it is written rather than all at the sync: the disk
    // writes while the rest is still being made, and the sync waits only for the last piece.
    writer.notYetSent += bytes.size();
    if (*writer.out && syncing() && writer.notYetSent >= writeOutPiece) {
        writer.out->flush();
        writer.notYetSent = 0;
        if (*writer.out)
            systemStartWritingOut(writer.replacement->temporary);
    }
    if (!*writer.out) {
        writer.out.reset();
        abandonReplacement(*writer.replacement, "Cannot write", lastSystemError());
    }
}

void finishReplacement(ReplacementWriter& writer) {
    if (const std::optional<std::error_code> why = closeWritten(writer.out))
        abandonReplacement(*writer.replacement, "Cannot write", *why);
    settleReplacement(*writer.replacement);
}

void writeReplacement(const Replacement& replacement, std::string_view bytes) {
    ReplacementWriter writer = openReplacement(replacement);
    writeToReplacement(writer, bytes);
    finishReplacement(writer);
}

void copyReplacement(const Replacement& from, const Replacement& to) {
    // The copy leaves nothing behind when it fails.
    std::error_code error = injected(Step::Create, to.temporary);
    if (!error)
        error = copyFileContent(from.temporary, to.temporary, {});
    if (error)
        fail("Cannot write", to.target, error);
    settleReplacement(to);
}

namespace {

// The old content under the kept name, where one is to be kept: a second link to the target's
// data, or where the file system cannot link, a copy synced like the new content. A failure
// leaves no kept name.
std::error_code linkOrCopyOldContent(const Replacement& replacement) {
    if (replacement.kept.empty())
        return {};
    std::error_code error = injected(Step::Link, replacement.kept);
    if (!error)
        fs::create_hard_link(systemPath(replacement.target), systemPath(replacement.kept), error);
    if (!error)
        return {};
    removeQuietly(replacement.kept);
    error = injected(Step::Copy, replacement.kept);
    if (!error)
        error = copyFileContent(replacement.target, replacement.kept, {});
    if (!error && syncing() && !(error = injected(Step::Sync, replacement.kept)))
        error = systemSyncFile(replacement.kept);
    if (error)
        removeQuietly(replacement.kept);
    return error;
}

} // namespace

void completeReplacement(const Replacement& replacement) {
    const fs::path& target = replacement.target;
    std::error_code error;
    auto abandon = [&](const std::string& action, const std::error_code& why) {
        removeQuietly(replacement.temporary);
        if (!replacement.kept.empty())
            removeQuietly(replacement.kept);
        fail(action, target, why);
    };
    if ((error = linkOrCopyOldContent(replacement)))
        abandon("Cannot keep the old content of", error);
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

void keepOldContent(const Replacement& replacement) {
    if (const std::error_code error = linkOrCopyOldContent(replacement))
        fail("Cannot keep the old content of", replacement.target, error);
}

void putReplacementInPlace(const Replacement& replacement) {
    std::error_code error = injected(Step::Rename, replacement.temporary);
    if (!error)
        error = renameOver(replacement.temporary, replacement.target);
    if (error) {
        removeQuietly(replacement.temporary);
        fail("Cannot replace", replacement.target, error);
    }
}

fs::path unusedNameBeside(const fs::path& file, std::string_view suffix) {
    std::string base(".");
    base += utf8Of(file.filename());
    base += suffix;
    fs::path candidate = file.parent_path() / pathFromUtf8(base);
    for (int n = 1; entryExists(candidate); ++n)
        candidate = file.parent_path() / pathFromUtf8(base + std::to_string(n));
    return candidate;
}

void replaceFile(const fs::path& file, std::string_view bytes) {
    // The user's own file, in the user's own folder: a link there is the user's choice.
    Replacement replacement = prepareReplacement(file, fs::absolute(file).root_path());
    replacement.temporary = unusedNameBeside(replacement.target, ".new");
    writeReplacement(replacement, bytes);
    completeReplacement(replacement);
}

namespace {

// One entry made durable, unless the syncs are skipped; a failure raised as "<what> <entry>".
void syncEntry(Step step, const fs::path& entry, std::error_code (*system)(const fs::path&),
               const char* what) {
    std::error_code error;
    if (syncing() && !(error = injected(step, entry)))
        error = system(entry);
    if (error)
        fail(what, entry, error);
}

} // namespace

void syncFile(const fs::path& file) {
    syncEntry(Step::Sync, file, systemSyncFile, "Cannot write");
}

void syncFolder(const fs::path& folder) {
    syncEntry(Step::SyncFolder, folder, systemSyncFolder, "Cannot write the folder");
}

bool syncFileSystem(const fs::path& entry) {
    std::error_code error = injected(Step::SyncAll, entry);
    // As the system says it: this file system has no such call, and each file is synced instead.
    if (error == std::errc::function_not_supported)
        return false;
    bool synced = true;
    if (!error && syncing())
        synced = systemSyncFileSystem(entry, error);
    if (error)
        fail("Cannot write the disk of", entry, error);
    return synced;
}

void appendBytes(const fs::path& file, std::string_view bytes, AppendTo to) {
    std::error_code error = injected(to == AppendTo::NewFile ? Step::Create : Step::Append, file);
    if (!error)
        error = systemAppend(file, bytes, to);
    if (error)
        fail("Cannot write", file, error);
}

void appendDurably(const fs::path& file, std::string_view bytes, AppendTo to) {
    appendBytes(file, bytes, to);
    syncFile(file);
}

bool onOneFileSystem(const std::vector<fs::path>& entries) {
    if (entries.empty())
        return true;
    const std::optional<std::uint64_t> first = systemFileSystemOf(entries.front());
    if (!first)
        return false;
    for (const fs::path& entry : entries)
        if (systemFileSystemOf(entry) != first)
            return false;
    return true;
}

void copyFileReplacing(const fs::path& from, const fs::path& to, const CopyProgress& progress,
                       const CopiedBytes& copied) {
    std::error_code error = injected(Step::Copy, to);
    if (!error)
        error = copyFileContent(from, to, progress, copied);
    if (error)
        fail("Cannot copy " + utf8Of(from.filename()) + " to", to, error);
}

std::error_code restoreKeptFile(const KeptFile& file) {
    std::error_code error = injected(Step::Rename, file.kept);
    if (!error)
        error = renameOver(file.kept, file.target);
    return error;
}

std::error_code createFolder(const fs::path& folder) {
    std::error_code error = injected(Step::Mkdir, folder);
    if (!error)
        error = systemCreateFolder(folder);
    return error;
}

std::error_code removeEntry(const fs::path& entry) {
    std::error_code error = injected(Step::Remove, entry);
    if (!error)
        error = systemRemove(entry);
    return error;
}

std::error_code moveEntry(const fs::path& from, const fs::path& to) {
    std::error_code error = injected(Step::Rename, from);
    if (!error)
        error = injected(Step::Status, to);
    if (!error)
        error = systemMoveToFreeName(from, to);
    return error;
}

namespace {

// A folder removed with all it holds is made readable and writable by its owner first: one a
// player made read-only would otherwise keep its entries, and the removal that stopped there
// would keep every later change out. The system says no where the account may not (another
// owner), and the removal then fails as it would have.
void letOwnerEmpty(const fs::path& folder, const EntryStatus& status) {
    constexpr fs::perms needed = fs::perms::owner_all;
    if (status.kind == FolderEntry::Kind::Folder && (status.permissions & needed) != needed)
        (void)systemSetPermissions(folder, status.permissions | needed);
}

} // namespace

std::error_code removeFolderTree(const fs::path& folder) {
    // Depth first, links never entered: a link goes as itself. Each level of the tree holds the
    // names of one folder, never a path for every entry of the tree.
    EntryStatus status;
    std::error_code error = systemStatus(folder, Links::Refused, status);
    if (error)
        return error;
    letOwnerEmpty(folder, status);
    if (status.kind == FolderEntry::Kind::Folder) {
        std::vector<std::string> names;
        if ((error = systemListNames(folder, names)))
            return error;
        for (const std::string& name : names)
            if ((error = removeFolderTree(folder / pathFromUtf8(name))))
                return error;
    }
    return removeEntry(folder);
}

std::error_code removeFolderTree(const fs::path& folder, std::size_t threads) {
    // Files of this size and more are worth a thread each: freeing them is the work, not the
    // folder's lock.
    constexpr std::uintmax_t bigFileSize = 64 * 1024;
    EntryStatus status;
    if (threads <= 1 || systemStatus(folder, Links::Refused, status) ||
        status.kind != FolderEntry::Kind::Folder)
        return removeFolderTree(folder);
    letOwnerEmpty(folder, status);
    std::vector<std::string> names;
    if (const std::error_code error = systemListNames(folder, names))
        return error;
    if (names.size() < 2 || typicalSizeOf(folder, names, Links::Refused) < bigFileSize)
        threads = 1;
    threads = std::min(threads, names.size());
    if (const unsigned cores = std::thread::hardware_concurrency(); cores != 0)
        threads = std::min<std::size_t>(threads, cores);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::error_code first;
    auto removeWhileAnyLeft = [&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= names.size())
                return;
            if (const std::error_code error = removeFolderTree(folder / pathFromUtf8(names[i]))) {
                const std::lock_guard lock(mutex);
                if (!first)
                    first = error;
                stop.store(true, std::memory_order_relaxed);
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(removeWhileAnyLeft);
            } catch (const std::system_error&) {
                break; // the threads there are, and this one, remove what is left
            }
        }
        removeWhileAnyLeft();
    }
    if (first)
        return first;
    return removeEntry(folder);
}

void forEachFolderEntry(const fs::path& folder,
                        const std::function<void(const FolderEntry&)>& each) {
    std::error_code error = injected(Step::List, folder);
    if (!error)
        error = systemEachName(folder, [&](std::string&& name) {
            const fs::path path = folder / pathFromUtf8(name);
            FolderEntry entry;
            entry.name = std::move(name);
            // One that vanished meanwhile counts as of no kind.
            EntryStatus status;
            if (!systemStatus(path, Links::Refused, status)) {
                entry.kind = status.kind;
                entry.size = status.size;
            }
            entry.hidden = isHidden(path);
            each(entry);
        });
    if (error)
        fail("Cannot list the folder", folder, error);
}

void forEachFolderName(const fs::path& folder, const std::function<void(const std::string&)>& each) {
    std::error_code error = injected(Step::List, folder);
    if (!error)
        error = systemEachName(folder, [&](std::string&& name) { each(name); });
    if (error)
        fail("Cannot list the folder", folder, error);
}

std::vector<std::string> listOrdinaryFiles(const fs::path& folder) {
    std::vector<std::string> names;
    forEachOrdinaryFile(folder, [&](std::string_view name) { names.emplace_back(name); });
    return names;
}

std::vector<FolderEntry> listFolderEntries(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    forEachFolderEntry(folder, [&](const FolderEntry& entry) { entries.push_back(entry); });
    return entries;
}

bool entryExists(const fs::path& entry) {
    std::error_code error = injected(Step::Status, entry);
    EntryStatus status;
    if (!error)
        error = systemStatus(entry, Links::Refused, status);
    if (error && !isNotFound(error))
        fail("Cannot look at", entry, error);
    return !error;
}

bool nothingAt(const fs::path& entry) {
    std::error_code error = injected(Step::Glance, entry);
    EntryStatus status;
    if (!error)
        error = systemStatus(entry, Links::Refused, status);
    return error && isNotFound(error);
}

std::optional<FolderEntry::Kind> entryKindOf(const fs::path& entry) {
    std::error_code error = injected(Step::Status, entry);
    EntryStatus status;
    if (!error)
        error = systemStatus(entry, Links::Refused, status);
    if (error && isNotFound(error))
        return std::nullopt;
    if (error)
        fail("Cannot look at", entry, error);
    return status.kind;
}

bool isSameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return same && !error;
}

fs::path systemPathOf(const fs::path& path) {
    return systemPath(path);
}

std::uintmax_t typicalSizeOf(const fs::path& folder, const std::vector<std::string>& names,
                             Links links) {
    constexpr std::size_t samples = 16;
    const std::size_t taken = std::min(names.size(), samples);
    if (taken == 0)
        return 0;
    std::uintmax_t total = 0;
    for (std::size_t k = 0; k < taken; ++k) {
        EntryStatus status;
        if (!systemStatus(folder / pathFromUtf8(names[k * names.size() / taken]), links, status) &&
            status.kind == FolderEntry::Kind::File)
            total += status.size;
    }
    return total / taken;
}

bool folderExists(const fs::path& folder) {
    EntryStatus status;
    return !systemStatus(folder, Links::Followed, status) &&
           status.kind == FolderEntry::Kind::Folder;
}

} // namespace kvx

// Each system's half of the layer: listing, copying, renaming over a file, letter case, where the
// setting lives and the program's own folder.
#ifdef _WIN32
#include "platform/file_system_windows.inc"
#else
#include "platform/file_system_unix.inc"
#endif
