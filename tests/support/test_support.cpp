/*
 * Gives the tests their surroundings: temporary folders, environment variables, byte-exact files,
 * made-up games and packages, snapshots of a folder, and a user interface that records its calls.
 * The makers write through writeBytes and snapshot reads through readBytes, both in binary, so
 * that comparisons hold to the byte on every system. The scoped types undo their work in their
 * destructors, which also run when a test stops early. File helpers that fail throw, as this code
 * does not use the test framework.
 */
#include "test_support.h"

#include "texts/descriptor_merge.h"
#include "platform/file_system.h"
#include "platform/fingerprint.h"
#include "texts/line_reader.h"
#include "start_up.h"
#include "texts/strings_merge.h"

#ifdef _WIN32
#include "platform/fault_seam.h"

#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kvx::test {

TempDir::TempDir() {
    std::random_device random;
    for (;;) {
        path = fs::temp_directory_path() / ("kvx-test-" + std::to_string(random()));
        // False means that the folder already exists, perhaps from another test process, so
        // another number is tried; any other failure throws.
        if (fs::create_directory(path))
            break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away the rights to its folder, and without them the contents could not
    // be removed. Errors are dropped because a destructor must not throw.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

#ifdef _WIN32
const char* const configHomeVariable = "LOCALAPPDATA";

void setEnvironment(const char* name, const fs::path& value) {
    // Widens the name one char at a time, which is right for plain ASCII names only.
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    SetEnvironmentVariableW(wideName.c_str(), value.empty() ? nullptr : value.c_str());
}
#else
const char* const configHomeVariable = "XDG_CONFIG_HOME";

void setEnvironment(const char* name, const fs::path& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}
#endif

// Only the pointer to the name is kept, so the name must outlive the object; a string literal
// does.
ScopedEnvironment::ScopedEnvironment(const char* name_, const fs::path& value) : name(name_) {
    if (const char* before = std::getenv(name))
        was = before;
    setEnvironment(name, value);
}
ScopedEnvironment::~ScopedEnvironment() {
    setEnvironment(name, was);
}

ScopedConfigHome::ScopedConfigHome() {
    setEnvironment(configHomeVariable, folder.path);
#ifdef _WIN32
    // Both copies of the setting have the same file name, so the shared one needs a folder of its
    // own.
    fs::create_directory(folder.path / "c");
    faults::setSharedSettingFolder(folder.path / "c");
#endif
}
ScopedConfigHome::~ScopedConfigHome() {
    // The folder is a member and is deleted only after this body, so the variable never names a
    // deleted folder.
    setEnvironment(configHomeVariable, {});
#ifdef _WIN32
    faults::setSharedSettingFolder({});
#endif
}
fs::path ScopedConfigHome::settingFile() const {
    return folder.path / "KVX Car install.ini";
}
fs::path ScopedConfigHome::sharedSettingFile() const {
    return folder.path / "c" / "KVX Car install.ini";
}

std::string genericUtf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    // A u8string does not convert to std::string, so its units are copied one by one; the bytes
    // stay the same.
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
void addAttributes(const fs::path& file, unsigned long attributes) {
    const DWORD old = GetFileAttributesW(file.c_str());
    // The call replaces the whole set of attributes, so the old ones are passed along with the
    // new.
    if (old == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(file.c_str(), old | attributes))
        throw std::runtime_error("test cannot set the attributes of " + genericUtf8(file));
}
#endif

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("test cannot read " + genericUtf8(file));
    std::ostringstream bytes;
    // For an empty file nothing is inserted and the stream is marked as failed, yet str() still
    // gives the empty string, which is the right result.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const fs::path& file, std::string_view bytes) {
    // A bare file name has no parent, and there is then no folder to make.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The length is passed on, so zero bytes are written like any other.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("test cannot write " + genericUtf8(file));
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    // The break goes before each line but the first: "a" and "b" give "a", CR LF, "b", and an
    // empty list gives an empty string.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

std::string mergedDescriptor(const std::string& oldBytes, const std::string& entry) {
    LineReader old = readerOnText(oldBytes);
    return textFileBytes(mergeDescriptor(old, entry));
}

std::string mergedStrings(const std::string& usBytes, const std::string& entry) {
    LineReader us = readerOnText(usBytes);
    return textFileBytes(mergeStrings(us, entry));
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

// Both constants are built at program start, in no fixed order against the globals of other source
// files, so no global elsewhere may be initialised from them.
const std::string gameDescriptorBytes = crlfLines(numbered("c", 6));
const std::string gameStringsUsBytes = crlfLines({"u1", "u2"});

void makeGame(const fs::path& gameFolder) {
    writeBytes(gameFolder / "KVX4400.exe", "MZ game");
    writeBytes(gameFolder / "assets" / "cars" / "Car_Descriptor.txt", gameDescriptorBytes);
    const fs::path strings = gameFolder / "assets" / "strings";
    writeBytes(strings / "us" / "Car_Strings_US.txt", gameStringsUsBytes);
    writeBytes(strings / "us" / "Car_Strings_USzombie.txt", crlfLines({"z1"}));
    writeBytes(strings / "uk" / "Car_Strings_UK.txt", crlfLines({"k1", "k2", "k3"}));
    writeBytes(strings / "uk" / "Car_Strings_UKzombie.txt", crlfLines({"kz1"}));
}

void makeStringsCopiesOfUs(const fs::path& gameFolder) {
    const fs::path strings = gameFolder / "assets" / "strings";
    // Writes the starting US text, not what the US file holds now, so this belongs before any
    // install into the game.
    for (const char* file :
         {"us/Car_Strings_USzombie.txt", "uk/Car_Strings_UK.txt", "uk/Car_Strings_UKzombie.txt"})
        writeBytes(strings / file, gameStringsUsBytes);
}

void makePackage(const fs::path& packageFolder, int infoLines) {
    makePackage(packageFolder, "Beetle", infoLines);
}

void makePackage(const fs::path& packageFolder, const std::string& carName, int infoLines) {
    std::vector<std::string> info = numbered("a", 9);
    for (const std::string& line : numbered("b", 10))
        info.push_back(line);
    for (const std::string& line : numbered("x", 6))
        info.push_back(line);
    // There are 9 + 10 + 6 = 25 lines to cut from. The usual 19 drop the "x" lines, and 12 would
    // keep "a1" to "a9" and "b1" to "b3"; above 25 empty lines are added. infoLines must not be
    // negative, as the cast would turn it into a huge size.
    info.resize(static_cast<std::size_t>(infoLines));
    writeBytes(packageFolder / pathFromUtf8(carName + ".h"), "// header\r\n");
    writeBytes(packageFolder / pathFromUtf8(carName + "_Info.txt"), crlfLines(info));
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    writeBytes(packageFolder / "body.dds", std::string("DDS \0\x01\x02\xff", 8));
    // This name stays the same for every car, so it follows carName only for Beetle.
    writeBytes(packageFolder / "Beetle.xml", "<car/>\n");
    // Split in two, as the "E" would otherwise be read as a hex digit of the escape.
    writeBytes(packageFolder / "kvx-car-installer", "\x7f"
                                                    "ELF installer");
}

void makeCarPackage(const fs::path& packageFolder, const std::string& carName) {
    makePackage(packageFolder, carName);
    std::vector<std::string> info;
    for (int i = 1; i <= 9; ++i)
        info.push_back(carName + " d" + std::to_string(i));
    for (int i = 1; i <= 10; ++i)
        info.push_back(carName + " s" + std::to_string(i));
    // Replaces the info file makePackage has just written, again with 9 + 10 = 19 lines.
    writeBytes(packageFolder / pathFromUtf8(carName + "_Info.txt"), crlfLines(info));
}

std::map<std::string, std::string> timeless(std::map<std::string, std::string> entries) {
    // The leading line break lets the key match only at the start of a line, so the same word
    // inside a line is left alone.
    static const std::string key = "\r\ninstalled ";
    for (auto& [name, bytes] : entries) {
        if (!name.ends_with(".kvx-receipt"))
            continue;
        const std::size_t at = bytes.find(key);
        // A receipt without the key, or without a line end after it, leaves end at npos and is
        // kept as it is. Otherwise just the text between the key and the line end is replaced, so
        // everything else in the receipt is still compared.
        const std::size_t end = at == std::string::npos ? at : bytes.find("\r\n", at + key.size());
        if (end != std::string::npos)
            bytes.replace(at + key.size(), end - at - key.size(), "<time>");
    }
    return entries;
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    // The iterator does not go into linked folders by default, so a link gives one entry and
    // nothing from outside the folder is listed.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = genericUtf8(entry.path().lexically_relative(folder));
        // The game's lock file is made by the first change and stays, empty, for good.
        if (entry.path().filename() == ".kvx-lock" && entry.is_regular_file() &&
            entry.file_size() == 0)
            continue;
        // The cars note holds the cars folder's stamp, which no two runs share; its own tests
        // read it (cars_note_test.cpp), and a leftover of its writing still shows.
        if (entry.path().filename() == ".kvx-cars" && entry.path().parent_path() == folder &&
            entry.is_regular_file())
            continue;
        // Asked first because is_directory follows links: a link to a folder would otherwise be
        // listed as a folder.
        if (entry.is_symlink())
            entries[name] = "<link to " + genericUtf8(fs::read_symlink(entry.path())) + ">";
        else if (entry.is_directory())
            entries[name] = "<folder>";
        else
            entries[name] = readBytes(entry.path());
    }
    return entries;
}

void restoreSnapshot(const fs::path& folder, const std::map<std::string, std::string>& entries) {
    // Clears the folder first, so files that the snapshot does not list are gone. That includes an
    // empty lock file and the cars note, which snapshot leaves out.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : entries) {
        // Needed for empty folders, which no file entry would bring back; writeBytes makes the
        // parents of files by itself.
        if (bytes == "<folder>")
            fs::create_directories(folder / name);
        else
            writeBytes(folder / name, bytes);
    }
}

void RecordingUi::setCarLabel(const Message& text) {
    // The tests compare these lines as text, so a change to a prefix here has to be made in their
    // expectations too.
    calls.push_back("label: " + text.text());
}
void RecordingUi::setStatus(const Message& text) {
    calls.push_back("status: " + text.text());
    statuses.push_back(text);
}
void RecordingUi::addListItem(const std::string& fileName) {
    calls.push_back("item: " + fileName);
}
void RecordingUi::selectListItem(std::size_t index) {
    calls.push_back("select: " + std::to_string(index));
}
void RecordingUi::beep() {
    calls.push_back("beep");
}
void RecordingUi::showMessage(const std::string& text) {
    calls.push_back("message: " + text);
}
FileChoice RecordingUi::askForFile(const std::string& title) {
    calls.push_back("ask: " + title);
    // The question is recorded even when no answer is queued; the caller then gets an empty
    // FileChoice.
    if (answers.empty())
        return {};
    FileChoice answer = answers.front();
    answers.pop_front();
    return answer;
}
void RecordingUi::showCopyProgress(std::size_t number, std::size_t count,
                                   const std::string& fileName, unsigned percent) {
    // A percent of 0 is left out: file 2 of 5 gives "copy 2/5: body.dds", and at 40 percent ",
    // 40%" follows.
    calls.push_back("copy " + std::to_string(number) + "/" + std::to_string(count) + ": " +
                    fileName + (percent > 0 ? ", " + std::to_string(percent) + "%" : ""));
}

InstallState readyState(const fs::path& packageFolder, const fs::path& gameFolder) {
    InstallState state;
    state.packageFolder = packageFolder;
    state.packageFiles = scanPackage(packageFolder);
    // Fixed, whatever the package holds; for another car the caller sets carName afterwards, as
    // installsCarOfItsOwn does.
    state.carName = "Beetle";
    state.gameFolder = gameFolder;
    state.gameFolderKnown = true;
    return state;
}

std::vector<ReceiptFile> receiptFilesOf(const fs::path& folder,
                                        const std::vector<std::string>& relativePaths) {
    std::vector<ReceiptFile> files;
    for (const std::string& relative : relativePaths) {
        fs::path file = folder;
        std::size_t begin = 0;
        while (true) {
            // At the last component find gives npos, which min turns into the size. For "a/b.txt"
            // the first round takes "a" with end 1, the second starts at 2, takes "b.txt" up to 7
            // and stops. Converting each piece from UTF-8 keeps names right on every system.
            const std::size_t end = std::min(relative.find('/', begin), relative.size());
            file /= pathFromUtf8(std::string_view(relative).substr(begin, end - begin));
            if (end == relative.size())
                break;
            begin = end + 1;
        }
        // The one fingerprint of the game's files, by whichever file holds it.
        const Fingerprint print = fingerprintOfFile(file);
        files.push_back({relative, print.size, print.hash});
    }
    // Makes the result independent of the order in which the caller names the files.
    std::sort(files.begin(), files.end(),
              [](const ReceiptFile& a, const ReceiptFile& b) { return a.path < b.path; });
    return files;
}

} // namespace kvx::test
