// A package folder that is Explorer's temporary copy of a zip: start-up and check tell the player
// to unpack it; a folder that merely has ".zip" in its name is an ordinary package.

#include "game/package_check.h"
#include "start_up.h"
#include "test_support.h"
#include "game/zip_copy.h"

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
    TempDir folder;
    const char* variable = onWindows ? "TMP" : "TMPDIR";
    const char* before = std::getenv(variable);
    std::string was = before != nullptr ? before : "";
    ScopedTemporaryFolder() { setEnvironment(variable, folder.path); }
    ~ScopedTemporaryFolder() { setEnvironment(variable, was); }
};

struct ZipCopyStartUp : testing::Test {
    ScopedConfigHome config;
    TempDir elsewhere; // made before the temporary folder moves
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
    writeBytes(copy / "kvx-car-installer.exe", "MZ");

    EXPECT_EQ(startUpIn(copy), StartUpResult::InvalidArchive);
    EXPECT_EQ(ui.calls.back(), "message: invalid archive\n" + std::string(unpackFirstAdvice));

    const std::vector<Finding> findings = checkPackage(copy);
    EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
        return finding.message.find(unpackFirstAdvice) != std::string::npos;
    }));
}

TEST_F(ZipCopyStartUp, AFolderNamedLikeAZipThatHoldsTheCarGivesNoHint) {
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
    EXPECT_EQ(ui.calls.back(), "message: invalid archive");
}
