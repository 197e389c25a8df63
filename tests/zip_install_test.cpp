// Installing straight from a zip: the game byte for byte as from the unpacked folder, the car's
// files found at the root or in the one top folder, and every hostile zip refused with the game
// and a victim beside it untouched.

#include "cars/install_sequence.h"
#include "game/package_scan.h"
#include "game/zip_package.h"
#include "install_error.h"
#include "install_world.h"
#include "platform/zip_writer.h"
#include "start_up.h"
#include "test_support.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace kvx::test {
namespace {

// The package folder's files (and extra entries) as a zip, each under prefix.
void writeZip(const fs::path& zip, const fs::path& folder, const std::string& prefix,
              const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    // The zip is built in memory: the writer hands its output to sink piece by piece, and nothing
    // reaches the disk until finishZip has run.
    std::string bytes;
    ZipWriter writer;
    writer.sink = [&](std::string_view piece) { bytes.append(piece); };
    // With the prefix "Beetle/" the file Beetle.h goes in as Beetle/Beetle.h; with an empty prefix
    // it lies at the zip's root.
    for (const std::string& name : scanPackage(folder)) {
        const std::string content = readBytes(folder / name);
        addZipFile(writer, prefix + name, false, [&](const auto& piece) { piece(content); });
    }
    // Extra names go in as given, without the prefix, so a caller that wants one inside the top
    // folder spells out the whole name.
    for (const auto& [name, content] : extra)
        addZipFile(writer, name, false, [&](const auto& piece) { piece(content); });
    finishZip(writer);
    writeBytes(zip, bytes);
}

// The state start-up leaves for a zip, with the game known.
InstallState zipState(const fs::path& zip, const fs::path& game) {
    ScopedConfigHome config;
    InstallState state;
    state.packageFolder = zip;
    RecordingUi ui;
    // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which a function
    // that returns a state cannot do.
    EXPECT_EQ(startUp(state, ui), StartUpResult::Ready);
    // Set after start-up, so these two replace whatever it left in the fields.
    state.gameFolder = game;
    state.gameFolderKnown = true;
    return state;
}

InstallOutcome installFrom(InstallState state) {
    RecordingUi ui;
    return runInstall(state, ui);
}

// One install from the folder is the reference; each layout is then installed into a game of its
// own and must end in the same snapshot.
TEST(ZipInstall, TheGameIsByteForByteAsFromTheUnpackedFolder) {
    World world;
    ASSERT_EQ(install(world), InstallOutcome::Installed);
    const Snapshot fromFolder = timeless(snapshot(world.game));
    struct Layout {
        const char* what;
        std::string prefix;
        std::vector<std::pair<std::string, std::string>> extra;
    };
    // Deeper folders, hidden files and a Mac's resource folder are not copied, as in a folder.
    const std::vector<Layout> layouts = {
        {"root", "", {{"extras/readme.txt", "not copied"}}},
        {"one top folder", "Beetle/", {{"Beetle/.hidden", "x"}, {"Beetle/deeper/a.txt", "x"}}},
        {"beside a Mac's folder", "Beetle/", {{"__MACOSX/Beetle/._Beetle.h", "fork"}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // A new game for each layout, so files left by the one before cannot make a failed copy
        // look right.
        TempDir dir;
        const fs::path game = dir.path / "game";
        makeGame(game);
        const fs::path zip = dir.path / "Beetle.zip";
        writeZip(zip, world.package, layout.prefix, layout.extra);
        InstallState state = zipState(zip, game);
        // The list must equal the folder's name for name, so the prefix is gone from it and the
        // extra entries are left out.
        EXPECT_EQ(state.packageFiles, world.state.packageFiles);
        ASSERT_EQ(installFrom(state), InstallOutcome::Installed);
        EXPECT_EQ(timeless(snapshot(game)), fromFolder);
    }
}

TEST(ZipInstall, StartUpListsTheZipsCarAsAFoldersAndRefusesAHostileOne) {
    World world;
    const fs::path zip = world.root.path / "Beetle.zip";
    writeZip(zip, world.package, "Beetle/");
    ScopedConfigHome config;
    RecordingUi fromFolder, fromZip;
    InstallState folderState, zipState;
    folderState.packageFolder = world.package;
    zipState.packageFolder = zip;
    ASSERT_EQ(startUp(folderState, fromFolder), StartUpResult::Ready);
    ASSERT_EQ(startUp(zipState, fromZip), StartUpResult::Ready);
    // Both packages hold the same files, so what start-up tells the ui must not differ between
    // them.
    EXPECT_EQ(fromZip.calls, fromFolder.calls);
    EXPECT_NE(zipState.packageZip, nullptr);
    // A zip without a car is an invalid archive, as a folder without one.
    writeZip(zip, world.package, "a/", {{"b/c.txt", ""}});
    RecordingUi none;
    InstallState noCar;
    noCar.packageFolder = zip;
    // The zip now has a/ and b/ at its top, so there is no one top folder, and the car inside a/
    // does not count as found.
    EXPECT_EQ(startUp(noCar, none), StartUpResult::InvalidArchive);
    writeBytes(zip, rawZip({{"../Beetle.h", ""}}));
    InstallState hostile;
    hostile.packageFolder = zip;
    // A hostile name is thrown as an InstallError, unlike a zip that merely lacks a car, which
    // start-up answers with a result.
    EXPECT_THROW((void)startUp(hostile, none), InstallError);
}

// One zip to refuse: what labels the failure trace, and says is a piece of text the refusal must
// contain, so that a refusal for another reason fails the test.
struct HostileInstall {
    const char* what;
    std::vector<RawEntry> entries;
    const char* says;
};

// Each zip holds a whole car but for its one fault, which names the victim beside the game.
TEST(ZipInstall, AHostileZipChangesNothingInTheGameOrBesideIt) {
    World world;
    const std::string info = readBytes(world.package / "Beetle_Info.txt");
    // The sound entries come first and the faulty one last, so a car can be recognised and only
    // the fault stands in the way.
    const auto car = [&](std::vector<RawEntry> more) {
        std::vector<RawEntry> entries = {{"Beetle/Beetle.h", ""},
                                         {"Beetle/Beetle_Info.txt", info, true}};
        entries.insert(entries.end(), more.begin(), more.end());
        return entries;
    };
    RawEntry badCrc{"Beetle/wheels.dds", "wheel bytes"};
    badCrc.declaredCrc = 7;
    // Holds 5000 bytes but declares 6000; tooLong below holds the same bytes and declares 4000.
    RawEntry tooShort{"Beetle/wheels.dds", std::string(5000, 'w'), true};
    tooShort.declaredSize = 6000;
    RawEntry tooLong{"Beetle/wheels.dds", std::string(5000, 'w'), true};
    tooLong.declaredSize = 4000;
    RawEntry link{"Beetle/body.dds", "../../victim.txt"};
    // A high byte of 3 marks the entry as made on Unix, so the upper 16 bits of external are its
    // file mode; 0120000 in that mode is a symbolic link, whose content is its target.
    link.madeBy = 3 << 8;
    link.external = 0120777u << 16;
    // 20 MiB of one repeated byte shrink about a thousandfold under deflate, to some 20 KiB.
    RawEntry bomb{"Beetle/body.dds", std::string(20 * 1024 * 1024, 'z'), true};
    const std::vector<HostileInstall> cases = {
        {"parent folder", car({{"Beetle/../../victim.txt", "evil"}}), "could lead out"},
        {"absolute", car({{"/victim.txt", "evil"}}), "absolute"},
        {"backslash", car({{"Beetle\\..\\..\\victim.txt", "evil"}}), "backslash"},
        {"letter case", car({{"Beetle/beetle.h", ""}}), "letter case"},
        {"symbolic link", car({link}), "symbolic link"},
        {"bomb", car({bomb}), "zip bomb"},
        {"CRC-32", car({badCrc}), "CRC-32"},
        {"shorter than declared", car({tooShort}), "but holds"},
        {"longer than declared", car({tooLong}), "more than"},
    };
    for (const HostileInstall& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path game = dir.path / "game";
        makeGame(game);
        const Snapshot before = snapshot(game);
        const fs::path victim = dir.path / "victim.txt";
        writeBytes(victim, "the player's own bytes");
        writeBytes(dir.path / "victim" / "file.txt", "more of them");
        const Snapshot victims = snapshot(dir.path / "victim");
        const fs::path zip = dir.path / "downloads" / "Beetle.zip";
        writeBytes(zip, rawZip(c.entries));
        std::string refusal;
        try {
            ScopedConfigHome config;
            InstallState state;
            state.packageFolder = zip;
            RecordingUi ui;
            // Either call may raise the refusal: a fault in an entry's content can pass unnoticed
            // until that entry is read.
            if (startUp(state, ui) == StartUpResult::Ready) {
                state.gameFolder = game;
                state.gameFolderKnown = true;
                (void)runInstall(state, ui);
            }
        } catch (const InstallError& error) {
            refusal = error.description();
        }
        // When nothing was thrown refusal is still empty, the search finds nothing and the case
        // fails.
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        // Compared without timeless, unlike the installs above: an untouched game must match its
        // earlier snapshot as it stands.
        EXPECT_EQ(snapshot(game), before);
        EXPECT_EQ(readBytes(victim), "the player's own bytes");
        EXPECT_EQ(snapshot(dir.path / "victim"), victims);
    }
}

} // namespace
} // namespace kvx::test
