// A package folder that is Explorer's temporary copy of a zip: start-up and check tell the player
// to unpack it; a folder that merely has ".zip" in its name is an ordinary package.

#include "game/package_check.h"
#include "start_up.h"
#include "test_support.h"
#include "game/package_scan.h"
#include "game/zip_copy.h"
#include "platform/file_system.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace kvx;
using namespace kvx::test;

TEST(ZipCopy, AFolderEndingInZipUnderTheTemporaryFolder) {
    struct Case {
        const char* package;
        const char* temporary;
        bool zipCopy;
    };
    // The paths are only text and need not exist, so Windows paths are tried on every platform. In
    // the second case the .zip folder is the package's parent; the third differs in letter case,
    // slashes and a trailing slash. TempX begins like Temp but is another folder, and ".zip" has
    // no name before its ending. An empty temporary folder holds nothing.
    const std::vector<Case> cases = {
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Temp1_Beetle.zip",
         "C:\\Users\\Ann\\AppData\\Local\\Temp\\", true},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Temp1_Beetle.zip\\Beetle",
         "C:\\Users\\Ann\\AppData\\Local\\Temp", true},
        {"c:/users/ann/appdata/local/temp/Temp2_Beetle.ZIP/",
         "C:\\Users\\Ann\\AppData\\Local\\Temp\\", true},
        {"/tmp/Temp1_Beetle.zip", "/tmp", true},
        // Not under the temporary folder: a modder's own folder.
        {"C:\\Mods\\Beetle.zip", "C:\\Users\\Ann\\AppData\\Local\\Temp\\", false},
        {"C:\\Users\\Ann\\AppData\\Local\\TempX\\Beetle.zip",
         "C:\\Users\\Ann\\AppData\\Local\\Temp", false},
        // Under it, but no folder of the copy's shape.
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Beetle", "C:\\Users\\Ann\\AppData\\Local\\Temp",
         false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\zip", "C:\\Users\\Ann\\AppData\\Local\\Temp",
         false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\.zip", "C:\\Users\\Ann\\AppData\\Local\\Temp",
         false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Beetle.zipped",
         "C:\\Users\\Ann\\AppData\\Local\\Temp", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp", "C:\\Users\\Ann\\AppData\\Local\\Temp", false},
        {"/tmp/Beetle.zip", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeZipCopy(c.package, c.temporary), c.zipCopy)
            << c.package << " under " << c.temporary;
}

namespace {

// The system's temporary folder moved into a folder of the test's own.
struct ScopedTemporaryFolder {
    // Made while the variable still has its old value, so this folder lies in the real temporary
    // folder.
    TempDir folder;
    // The variable that the system's search for its temporary folder looks at first: TMP on
    // Windows, TMPDIR elsewhere.
    const char* variable = onWindows ? "TMP" : "TMPDIR";
    const char* before = std::getenv(variable);
    // Copied at once, because the pointer from getenv may no longer hold once the variable is
    // changed. An unset variable gives null, which a string cannot be made from, so it counts as
    // empty.
    std::string was = before != nullptr ? before : "";
    ScopedTemporaryFolder() { setEnvironment(variable, folder.path); }
    // The body runs before the members are destroyed, so the variable is back before the folder it
    // named is removed.
    ~ScopedTemporaryFolder() { setEnvironment(variable, was); }
};

// The user's folders moved into a folder of the test's own, so that no zip of the player's is
// found and none is left among them; under wine that folder lies in the prefix, as its own user
// folders link to the Linux home.
struct ScopedHomeFolder {
    TempDir folder;
    const char* variable = onWindows ? "USERPROFILE" : "HOME";
    const char* before = std::getenv(variable);
    std::string was = before != nullptr ? before : "";
    ScopedHomeFolder() { setEnvironment(variable, folder.path); }
    ~ScopedHomeFolder() { setEnvironment(variable, was); }
};

struct ZipCopyStartUp : testing::Test {
    ScopedConfigHome config;
    ScopedHomeFolder home;
    TempDir elsewhere; // made before the temporary folder moves
    // Has to stay below elsewhere. Were it built first, elsewhere would lie under the moved
    // temporary folder, and a folder in it ending in .zip would look like Explorer's copy.
    ScopedTemporaryFolder temporary;
    RecordingUi ui;
    InstallState state;

    StartUpResult startUpIn(const fs::path& package) {
        state.packageFolder = package;
        return startUp(state, ui);
    }
    bool toldToUnpack() const {
        return std::any_of(ui.calls.begin(), ui.calls.end(), [](const std::string& call) {
            return call.find(unpackFirstAdvice) != std::string::npos;
        });
    }
};

} // namespace

TEST_F(ZipCopyStartUp, ExplorersCopyWithoutTheCarSaysInvalidArchiveThenHowToUnpack) {
    const fs::path copy = temporary.folder.path / "Temp1_Beetle.zip";
    // A folder with the installer alone: no file here names a car, which is what makes the archive
    // invalid.
    writeBytes(copy / "kvx-car-installer.exe", "MZ");

    EXPECT_EQ(startUpIn(copy), StartUpResult::InvalidArchive);
    EXPECT_EQ(ui.calls.back(), "message: invalid archive\n" + std::string(unpackFirstAdvice));

    // The check of a package is a second way to the same advice, apart from start-up and its
    // messages.
    const std::vector<Finding> findings = checkPackage(copy);
    EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
        return finding.message.find(unpackFirstAdvice) != std::string::npos;
    }));
}

TEST_F(ZipCopyStartUp, AFolderNamedLikeAZipThatHoldsTheCarGivesNoHint) {
    // The path has the shape of Explorer's copy, under the temporary folder and ending in .zip.
    // The car's files decide: with them present, the path alone brings no hint.
    const fs::path unpacked = temporary.folder.path / "Beetle.zip";
    makePackage(unpacked);
    EXPECT_EQ(startUpIn(unpacked), StartUpResult::Ready);
    EXPECT_FALSE(toldToUnpack());
    for (const Finding& finding : checkPackage(unpacked))
        EXPECT_EQ(finding.message.find(unpackFirstAdvice), std::string::npos) << finding.message;
}

TEST_F(ZipCopyStartUp, AZipNamedFolderElsewhereWithoutTheCarIsOnlyAnInvalidArchive) {
    const fs::path folder = elsewhere.path / "Beetle.zip";
    writeBytes(folder / "kvx-car-installer.exe", "MZ");
    EXPECT_EQ(startUpIn(folder), StartUpResult::InvalidArchive);
    // The whole text is compared, so advice added after the first line would fail.
    EXPECT_EQ(ui.calls.back(), "message: invalid archive");
}

namespace {

// A zip of the test's package holding a copy of program under its own name, stored, as Explorer
// would have been given it.
std::string zipWithProgram(const fs::path& package, const std::string& programName,
                           const std::string& programBytes) {
    std::vector<RawEntry> entries;
    for (const std::string& name : scanPackage(package))
        entries.push_back({"Beetle/" + name, readBytes(package / name)});
    entries.push_back({"Beetle/" + programName, programBytes});
    return rawZip(entries);
}

// A zip in one of the user's folders, removed when the test ends.
struct ZipInUserFolder {
    fs::path path;
    ZipInUserFolder(const fs::path& file, const std::string& bytes) : path(file) {
        writeBytes(path, bytes);
    }
    ~ZipInUserFolder() { fs::remove(path); }
};

} // namespace

// Explorer ran the lone installer out of a zip: the zip in Downloads that holds this very program
// is the package; a zip of the same name holding another program is not. Without one the player
// is asked for it, and a cancelled dialog is the invalid archive of before.
TEST_F(ZipCopyStartUp, ExplorersLoneCopyInstallsFromTheZipThatHoldsThisProgram) {
    const fs::path program = programFile();
    const std::string programName = utf8Of(program.filename());
    const std::string programBytes = readBytes(program);
    const std::string zipName = "KvxZipCopyTest-" + std::to_string(std::rand()) + ".zip";
    const fs::path copy = temporary.folder.path / ("Temp1_" + zipName);
    writeBytes(copy / programName, programBytes);
    const fs::path package = elsewhere.path / "package";
    makePackage(package);
    const fs::path user = homeFolder();
    ASSERT_FALSE(user.empty());

    {
        std::string otherProgram = programBytes;
        otherProgram.back() ^= 1;
        const ZipInUserFolder other(user / "Downloads" / zipName,
                                    zipWithProgram(package, programName, otherProgram));
        const ZipInUserFolder same(user / "Desktop" / zipName,
                                   zipWithProgram(package, programName, programBytes));
        EXPECT_EQ(startUpIn(copy), StartUpResult::Ready);
        EXPECT_EQ(state.packageFolder, same.path);
        EXPECT_EQ(state.carName, "Beetle");
        EXPECT_NE(state.packageZip, nullptr);
        EXPECT_EQ(std::count_if(ui.calls.begin(), ui.calls.end(),
                                [](const std::string& call) { return call.starts_with("ask:"); }),
                  0);
    }

    // None where downloads land: the dialog asks, and the zip picked is the package.
    const fs::path picked = elsewhere.path / zipName;
    writeBytes(picked, zipWithProgram(package, programName, programBytes));
    RecordingUi asked;
    asked.answers.push_back({utf8Of(picked), zipName});
    InstallState pickedState;
    pickedState.packageFolder = copy;
    EXPECT_EQ(startUp(pickedState, asked), StartUpResult::Ready);
    EXPECT_EQ(asked.calls.front(), "ask: Please locate " + zipName);
    EXPECT_EQ(pickedState.packageFolder, picked);

    RecordingUi cancelled;
    InstallState cancelledState;
    cancelledState.packageFolder = copy;
    EXPECT_EQ(startUp(cancelledState, cancelled), StartUpResult::InvalidArchive);
    EXPECT_EQ(cancelled.calls.back(), "message: invalid archive\n" + std::string(unpackFirstAdvice));
}

TEST(ZipCopy, TheZipsNameIsTheCopysFolderWithoutExplorersPrefix) {
    EXPECT_EQ(zipNameOfCopy("C:\\Users\\Ann\\Temp\\Temp1_Beetle Car.zip\\", "C:\\Users\\Ann\\Temp"),
              "Beetle Car.zip");
    EXPECT_EQ(zipNameOfCopy("/tmp/Temp12_Beetle.ZIP/Beetle", "/tmp"), "Beetle.ZIP");
    EXPECT_EQ(zipNameOfCopy("/tmp/Beetle.zip", "/tmp"), "Beetle.zip");
    EXPECT_EQ(zipNameOfCopy("/tmp/Temp1_.zip", "/tmp"), "Temp1_.zip");
    EXPECT_EQ(zipNameOfCopy("/home/ann/Temp1_Beetle.zip", "/tmp"), "");
}
