#pragma once

// Shared fixtures of the core tests: temporary folders, byte-exact files, a game and a package to
// install into, and a UserInterface that records what the core asked of it.

#include "cars/car_receipt.h"
#include "game/install_state.h"
#include "user_interface.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path path;
};

inline constexpr bool onWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

// The environment variable that names the folder of the setting: XDG_CONFIG_HOME, LOCALAPPDATA.
extern const char* const configHomeVariable;

// Sets an environment variable of this process, or removes it when value is empty.
void setEnvironment(const char* name, const fs::path& value);

// An environment variable set for the lifetime of the object, and put back as it was after, also
// when a test stops at a failed assertion.
struct ScopedEnvironment {
    ScopedEnvironment(const char* name, const fs::path& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    const char* name;
    fs::path was; // empty: it was not set
};

// Points the game folder setting at a folder of its own for the lifetime of the test. On Windows
// the shared copy at the root of drive C: moves into it too (the core tests there are built with
// the fault seam, which can move it).
struct ScopedConfigHome {
    ScopedConfigHome();
    ~ScopedConfigHome();
    // The copy that is read first.
    fs::path settingFile() const;
    // Windows only: the shared copy, in the folder that stands in for the root of drive C:.
    fs::path sharedSettingFile() const;
    TempDir folder;
};

// The path with "/" between its components, in UTF-8: the same text on every system.
std::string genericUtf8(const fs::path& path);

#ifdef _WIN32
// Adds attributes (FILE_ATTRIBUTE_...) to a file.
void addAttributes(const fs::path& file, unsigned long attributes);
#endif

std::string readBytes(const fs::path& file);
// Creates missing parent folders.
void writeBytes(const fs::path& file, std::string_view bytes);

// Each line followed by CR LF.
std::string crlfLines(const std::vector<std::string>& lines);
// Lines joined with CR LF between them and none after the last, as the merges join them.
std::string joined(const std::vector<std::string>& lines);
// The bytes an install writes for an entry merged into a game file's old bytes.
std::string mergedDescriptor(const std::string& oldBytes, const std::string& entry);
std::string mergedStrings(const std::string& usBytes, const std::string& entry);

// "prefix1" ... "prefixN".
std::vector<std::string> numbered(const std::string& prefix, int count);

// A game with KVX4400.exe and its five text files; the UK files hold text of their own.
void makeGame(const fs::path& gameFolder);
// The game as it keeps itself once a car has been installed: all four strings files hold the US
// text. Only such a game comes back byte for byte after an uninstall.
void makeStringsCopiesOfUs(const fs::path& gameFolder);
extern const std::string gameDescriptorBytes; // c1 ... c6
extern const std::string gameStringsUsBytes;  // u1 u2

// A package for the car Beetle: Beetle.h, an info file of infoLines lines (a1..a9, b1..b10, then
// extra lines), two other files, and the installer itself.
void makePackage(const fs::path& packageFolder, int infoLines = 19);
// The same package for a car of another name (UTF-8): carName.h and carName_Info.txt.
void makePackage(const fs::path& packageFolder, const std::string& carName, int infoLines = 19);
// A package of carName whose info lines name the car ("Alpha d1".., "Alpha s1"..), so that no
// two cars share an entry.
void makeCarPackage(const fs::path& packageFolder, const std::string& carName);

// Every entry below a folder: relative path to its bytes, folders as "<folder>", links as
// "<link to TARGET>".
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& folder);
// The snapshot with each receipt's install time (its "installed" line) made the same, for
// comparing the games of two installs made at different seconds.
Snapshot timeless(Snapshot entries);
// Makes folder hold exactly what a snapshot lists (links among its files are not kept).
void restoreSnapshot(const fs::path& folder, const Snapshot& entries);

// Records every call as one line, and answers askForFile from a queue.
struct RecordingUi : UserInterface {
    void setCarLabel(const Message& text) override;
    void setStatus(const Message& text) override;
    void addListItem(const std::string& fileName) override;
    void selectListItem(std::size_t index) override;
    void beep() override;
    void showMessage(const std::string& text) override;
    FileChoice askForFile(const std::string& title) override;
    void showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                          unsigned percent) override;

    std::vector<std::string> calls;
    std::vector<Message> statuses; // each status in its parts
    std::deque<FileChoice> answers;
};

// A receipt's file list for files as they lie in folder (relative paths, "/" between components),
// each fingerprinted, sorted by path: what a receipt taken from the copies must hold.
// InstallError naming a file that cannot be read.
std::vector<ReceiptFile> receiptFilesOf(const fs::path& folder,
                                        const std::vector<std::string>& relativePaths);

// An InstallState for a package folder, as start-up would leave it with a game folder setting.
InstallState readyState(const fs::path& packageFolder, const fs::path& gameFolder);

} // namespace kvx::test
