#pragma once

// The installer's only contact with the file system and the platform: everything that differs
// between systems (listing, folder creation, copying, atomic replacement, letter case, the user's
// folders, the registry, the program's own folder) is here. It knows no game: where the game and
// its setting live is game_places.h. Failures raise InstallError with a
// description that names the file and the system's reason, unless a function says otherwise.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kvx {

// Names and paths travel through the core as UTF-8 text and meet the file system only through
// these two. On Linux a path is its bytes and both are plain copies. On Windows they convert
// between UTF-8 and the system's UTF-16; a sequence that cannot be converted becomes U+FFFD, so
// that the operation on the path fails and names it instead of the conversion throwing.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8Of(const std::filesystem::path& path);

// Regular files only, in the directory's own order, as UTF-8 names. Hidden files are left out
// (on Linux a leading ".", on Windows the Hidden or System attribute), and so are folders,
// devices, fifos, sockets, symbolic links of every kind and other reparse points.
std::vector<std::string> listOrdinaryFiles(const std::filesystem::path& folder);
// The same names one at a time, as the system lists them, holding one at a time: for folders of
// any number of files.
void forEachOrdinaryFile(const std::filesystem::path& folder,
                         const std::function<void(std::string_view)>& each);

// Whether a symbolic link (on Windows any reparse point) at a path is followed to what it names.
// What a package holds is never followed: a link there could name any file of the system.
enum class Links { Followed, Refused };

std::string readFileBytes(const std::filesystem::path& file, Links links = Links::Followed);

// The system's open file, closed by the reader when it goes.
struct OpenFile;
struct OpenFileClose {
    void operator()(OpenFile* file) const noexcept;
};

// A regular file open for reading in pieces, so that a file of any size takes no more memory than
// the piece. It is opened without blocking and then looked at through the open file, so that a
// fifo, device or socket put in its place is refused instead of waited on.
struct FileReader {
    std::filesystem::path path;
    std::unique_ptr<OpenFile, OpenFileClose> file;
    bool endReached = false;
    std::uintmax_t sizeWhenOpened = 0; // a hint for choosing buffers; 0 when it cannot be told
};

FileReader openFileReader(const std::filesystem::path& file, Links links = Links::Followed);
// As openFileReader, but nothing where no entry stands at the path: for a file whose absence is
// an ordinary answer (a car without a receipt), without a look at it before it is opened.
std::optional<FileReader> openFileReaderIfThere(const std::filesystem::path& file,
                                                Links links = Links::Followed);
// The first bytes of a regular file, at most most of them, the file opened without following a
// link and read in as few calls as the system allows; nothing where no regular file stands at
// the path (nothing, a link, a folder, a device). For the heads of many small files (the game's
// receipts), where each call counts.
std::optional<std::string> readFileHead(const std::filesystem::path& file, std::size_t most);
// Up to size bytes of the file; 0 at its end. A failure's InstallError carries the system's error
// as its cause.
std::size_t readSome(FileReader& file, char* into, std::size_t size);
// Goes to offset bytes from the file's start, so that readSome reads on from there: a zip is read
// at the places its directory names.
void seekReader(FileReader& file, std::uint64_t offset);

// A file created anew (one that stands at the path is replaced, as a copy replaces it) and written
// in pieces as they come, so that a zip's entry of any size takes no more memory than its piece.
// Read and write for its owner, read for others: an entry's own permission bits are not taken.
struct FileWriter {
    std::filesystem::path path;
    std::unique_ptr<std::ofstream> out;
};
FileWriter createFileWriter(const std::filesystem::path& file);
void writeToFile(FileWriter& writer, std::string_view bytes);
// Closes the file; its bytes reach the disk with the change's round of syncs.
void finishFile(FileWriter& writer);

// The bytes free for this user on the file system that holds the entry, which exists.
std::uintmax_t freeSpaceOf(const std::filesystem::path& entry);

// When the file's content was last written, in seconds since 1970 (UTC), links followed.
std::int64_t modifiedSecondsOf(const std::filesystem::path& file);
// The same to the system's precision, in nanoseconds since 1970 (UTC): two looks that agree saw a
// file not written in between, as far as the system keeps time. Never fails: nothing when it
// cannot be looked at, for a shortcut that a slower look (at the file's content) makes good.
std::optional<std::int64_t> modifiedTimeIfKnown(const std::filesystem::path& file);

// What the system keeps of a folder that any entry added to it, removed from it or renamed in it
// changes: its times of last write and of last change (the change time, which no program can set
// back as tools that restore times set back the write time), its file system and its number there,
// and on POSIX its link count. Two stamps that are equal saw a folder whose entries did not change
// in between, as far as the system's clock tick tells (an entry made within the tick of the first
// look may leave both times as they were; the link count still moves when it is a folder).
struct FolderStamp {
    std::int64_t written = 0; // nanoseconds since 1970 (UTC)
    std::int64_t changed = 0; // the same
    std::uint64_t volume = 0; // the device (POSIX) or the volume's serial number (Windows)
    std::uint64_t identity = 0; // the inode (POSIX) or the file index (Windows)
    std::uint64_t links = 0;    // the link count: on POSIX 2 + the subfolders on most file systems
    bool operator==(const FolderStamp&) const = default;
};
// The stamp of the folder at that path, the path itself and not a link's target. Never fails:
// nothing when it cannot be looked at or is no folder, and on Windows when the folder is on
// another file system than NTFS or ReFS, for a shortcut that a slower look (at each entry of the
// folder) makes good.
std::optional<FolderStamp> folderStamp(const std::filesystem::path& folder);

// The size of the file at that path, links followed; nothing where nothing stands there. What
// stands there and is no file, or cannot be looked at, raises InstallError.
std::optional<std::uintmax_t> fileSizeIfThere(const std::filesystem::path& file);

// Puts bytes in place of the file's content so that, at any moment, the file holds either its old
// or its new bytes: a temporary file in the same folder is written, synced and renamed over it,
// and the folder is synced. An existing file keeps its permissions; a symbolic link (the user's
// own, in the config folder) stays and the file it names is replaced. Creates the file when it does
// not exist. A read-only file is refused. On Windows a file that another program holds open (the
// game, a virus scanner) is tried again for a few hundred milliseconds, then refused as in use.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);

// Where a replacement kept the old content (Replacement::kept).
struct KeptFile {
    std::filesystem::path kept;   // empty when nothing was kept
    std::filesystem::path target; // the file replaced: the one a symbolic link names, if any
};

// A hidden name beside the file that no entry uses now: for a temporary file that only this run
// knows, such as the new content of a whole-file replacement (a name recovery looks for comes
// from side_names.h instead). Hidden, so that a listing left behind by a crash does not show it
// as a package or game file.
std::filesystem::path unusedNameBeside(const std::filesystem::path& file, std::string_view ending);

// The same replacement in three steps, for a caller that notes each name in a journal before
// the step that creates it, and names them itself. Each step removes what it created when it
// fails.
struct Replacement {
    std::filesystem::path target;    // the file replaced: the one a symbolic link names, if any
    std::filesystem::path temporary; // the caller's, beside target: the new content until renamed
    std::filesystem::path kept;      // the caller's, beside target: the old content, a second
                                     // link to the same data (so that putting it back needs no
                                     // free space) or a copy where the file system cannot link;
                                     // empty when there is none or it is not to be kept
    bool existed = false;
    std::filesystem::perms permissions = std::filesystem::perms::none;
    // The temporary file is complete but not synced: the caller makes it durable together with
    // the other changes of one round (one sync of the file system where it can), before renaming.
    bool syncLater = false;
};
// Checks the target; creates and names nothing (the caller sets temporary and kept, the names
// its recovery knows). A symbolic link at file is followed
// only to a file inside linksWithin, and refused otherwise (always, when linksWithin is empty):
// a game's texts may be links to one another, never to a file elsewhere. A file whose mode bits
// or attribute say read-only is refused, whoever runs the installer.
Replacement prepareReplacement(const std::filesystem::path& file,
                               const std::filesystem::path& linksWithin = {});
// Writes the temporary file and syncs it.
void writeReplacement(const Replacement& replacement, std::string_view bytes);
// Keeps the old content under its name, renames the temporary file over the target and syncs
// the folder.
void completeReplacement(const Replacement& replacement);

// completeReplacement in two steps, for a change that makes every old content kept and durable
// before it renames any new one in place. keepOldContent makes the kept name (a second link to the
// target, or a synced copy where the file system cannot link); putReplacementInPlace renames the
// temporary file over the target. Neither syncs the folder: the caller syncs each folder once for
// all its files. A failure removes what that step created and raises InstallError.
void keepOldContent(const Replacement& replacement);
void putReplacementInPlace(const Replacement& replacement);

// writeReplacement in pieces, for a content too big to hold in memory: openReplacement creates
// the temporary file, writeToReplacement adds to it, finishReplacement closes, syncs and gives it
// the old file's permissions. A failure of any of them removes the temporary file.
struct ReplacementWriter {
    const Replacement* replacement = nullptr;
    std::unique_ptr<std::ofstream> out;
    std::uintmax_t notYetSent = 0; // bytes written since the disk was last asked to write them
};
// How many bytes of a replacement the disk is asked to write at once, before its sync.
inline constexpr std::uintmax_t writeOutPiece = 8 * 1024 * 1024;
ReplacementWriter openReplacement(const Replacement& replacement);
void writeToReplacement(ReplacementWriter& writer, std::string_view bytes);
void finishReplacement(ReplacementWriter& writer);
// As writeReplacement, the content a copy of another replacement's complete temporary file, made
// by the system's copy of a file.
void copyReplacement(const Replacement& from, const Replacement& to);

// Moves the kept content back over its target; returns the failure.
[[nodiscard]] std::error_code restoreKeptFile(const KeptFile& file);

// Durability. Each returns once what it names is on the disk, so that a power cut cannot take it
// back; failures raise InstallError.
void syncFile(const std::filesystem::path& file);
// Makes the folder's entries (files created, renamed or removed in it) durable.
void syncFolder(const std::filesystem::path& folder);
// Everything written on the file system that holds the entry, in one call; false where the
// system has no such call and each file must be synced instead.
bool syncFileSystem(const std::filesystem::path& entry);
// Whether an append makes its file, which must not exist yet (hidden where the system marks hidden
// files), or adds to one that exists.
enum class AppendTo { NewFile, ExistingFile };
// Appends bytes to a file and syncs it. The folder is not synced.
void appendDurably(const std::filesystem::path& file, std::string_view bytes, AppendTo to);
// The same without the sync: for bytes that a later sync of the file, or of its whole file
// system, makes durable together with others before anything depends on them.
void appendBytes(const std::filesystem::path& file, std::string_view bytes, AppendTo to);
// Whether every entry lies on one file system, so that one syncFileSystem makes all of them
// durable. False when it cannot be told, and where the system has no sync of a file system.
bool onOneFileSystem(const std::vector<std::filesystem::path>& entries);

// How far the copy of one file has got, in bytes, for a progress display. Called between pieces
// of a big file; a copy made in one step may never call it.
using CopyProgress = std::function<void(std::uintmax_t copied, std::uintmax_t total)>;

// The bytes of a file as its copy reads them, each piece once and in order, so that what needs
// them (a fingerprint) does not read the file a second time.
using CopiedBytes = std::function<void(std::string_view piece)>;

// Copies a regular file, replacing a target that exists. The source is opened without following a
// symbolic link and without blocking, and the target created anew with the source's permission
// bits (read, write, run; never set-user-ID, set-group-ID or sticky), so that neither a link in
// the package nor one at the target leads the copy elsewhere. A source whose size or modification
// time changes during the copy fails it: the copy would be neither the old file nor the new.
// With copied, every byte copied is also handed to it: the copy then goes through a buffer (or,
// where the system clones the file, the source is read once after the clone).
void copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                       const CopyProgress& progress = {}, const CopiedBytes& copied = {});

// Creates one folder whose parent must exist. Returns the failure instead of raising it, since an
// existing folder is an ordinary answer here.
[[nodiscard]] std::error_code createFolder(const std::filesystem::path& folder);

// Removes a file or an empty folder, for undoing an install; returns the failure.
[[nodiscard]] std::error_code removeEntry(const std::filesystem::path& entry);

// Renames a file or folder within one folder (or file system); fails when to exists. Returns the
// failure.
[[nodiscard]] std::error_code moveEntry(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a folder and everything in it, deepest first, without following links; stops at and
// returns the first failure. Each entry goes as the listing reaches it, so that the memory it
// takes grows with the depth of the tree, never with the number of entries.
[[nodiscard]] std::error_code removeFolderTree(const std::filesystem::path& folder);
// The same, the folder's own entries removed by up to threads threads at once when its files are
// big: the system frees a file's cached pages and blocks as it goes, work for a processor that
// several do sooner; small files are removed one at a time, as their folder's lock is what they
// wait for. The first failure stops each thread before its next entry and is returned.
[[nodiscard]] std::error_code removeFolderTree(const std::filesystem::path& folder, std::size_t threads);

// One entry of a folder as it stands, whatever its kind.
struct FolderEntry {
    enum class Kind : std::uint8_t { File, Folder, Link, Other };
    std::string name;
    Kind kind = Kind::Other;
    bool hidden = false;     // by the system's rule: a leading "." here, an attribute on Windows
    std::uintmax_t size = 0; // of a file
};

// Every entry of a folder, in the directory's own order.
std::vector<FolderEntry> listFolderEntries(const std::filesystem::path& folder);
// The same entries one at a time, as the system lists them, holding one at a time: for folders
// of any number of files.
void forEachFolderEntry(const std::filesystem::path& folder,
                        const std::function<void(const FolderEntry&)>& each);

// The name of every entry of a folder, hidden ones too, as the system lists them and with nothing
// looked at: for a search by name among thousands of entries (the cars of a game), where a look
// at each would cost as many calls.
void forEachFolderName(const std::filesystem::path& folder,
                       const std::function<void(const std::string&)>& each);

// The folders (not links to folders, not hidden ones) in a folder, in the directory's own order.
std::vector<std::string> listSubfolders(const std::filesystem::path& folder);

// Whether anything (even a dangling link) stands at that path.
bool entryExists(const std::filesystem::path& entry);
// Whether the system says that nothing at all stands at that path. Never fails: what cannot be
// looked at counts as something there, for a caller that must not lose sight of an entry it may
// have made.
bool nothingAt(const std::filesystem::path& entry);

// What stands at that path: the entry itself, a link as a link and never what it names; nothing
// when nothing does. Raises InstallError when it cannot be looked at.
std::optional<FolderEntry::Kind> entryKindOf(const std::filesystem::path& entry);

// Whether both paths name one existing file, through links or not: two of the game's text files
// that are links to one file must have it written once. Never fails: what cannot be looked at
// counts as not the same.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a folder, or a link to one, stands at that path. Never fails: what cannot be looked at
// counts as no folder.
bool folderExists(const std::filesystem::path& folder);
// The mean size of a few of the named files in folder, spread over the list (links followed or
// not, as given): enough to choose threads by, without asking the system about each of many
// files. An entry that is not a file, or cannot be looked at, counts as empty: a guess for
// planning work by, never a check.
std::uintmax_t typicalSizeOf(const std::filesystem::path& folder,
                             const std::vector<std::string>& names, Links links);

// On a file system whose names match case-sensitively, the entry of folder whose name equals name
// without regard to ASCII letter case, the first in listing order; nothing when there is none.
std::optional<std::string> findNameIgnoringCase(const std::filesystem::path& folder,
                                                std::string_view name);

// The user's home folder; empty when the system names none.
std::filesystem::path homeFolder();

// The folder where programs keep the user's settings: on Linux $XDG_CONFIG_HOME (when absolute)
// or ~/.config, on Windows %LOCALAPPDATA%; empty when the environment names none.
std::filesystem::path userConfigFolder();

// A text value of the system's registry, as UTF-8; empty when the key or value is missing, and
// always on a system without a registry.
enum class RegistryRoot { CurrentUser, LocalMachine };
std::string registryText(RegistryRoot root, std::string_view key, std::string_view name);

// The user's folder for temporary files: on Linux $TMPDIR (when absolute) or /tmp, on Windows the
// system's temporary path in its long form; empty when it cannot be told.
std::filesystem::path temporaryFolder();

// The folder of the running executable, which is the car package.
std::filesystem::path programFolder();
// The running executable itself.
std::filesystem::path programFile();

// The calendar time in UTC of a moment, by the system's thread-safe conversion.
std::tm utcTimeOf(std::time_t moment);

// The path as this layer hands it to the system's calls: extendedLengthPath's form on Windows
// (long_path.h),
// the path itself on Linux. For a system call made beside this layer (the game's lock).
std::filesystem::path systemPathOf(const std::filesystem::path& path);

// "/" on Linux; "\\" and "/" on Windows.
bool isFolderSeparator(char c);

// The system's reason for a failure, as a player should read it.
std::string reasonOf(const std::error_code& error);

} // namespace kvx
