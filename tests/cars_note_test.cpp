// The cars note: its bytes, the stamp of a folder it relies on, and the install sequence it gives
// without the other cars' receipts, only where it can be trusted.

#include "cars/car_receipt.h"
#include "cars/repair.h"
#include "cars/uninstall.h"
#include "cars/update.h"
#include "change/cars_note.h"
#include "change/side_names.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "platform/fault_seam.h"
#include "platform/file_system.h"
#include "support/install_world.h"
#include "support/seam_reset.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace kvx::test {
namespace {

const CarsNote sampleNote{42, {1767225600123456789, -5, 2049, 1234567, 7}};

// The file times of a folder move with the system's clock tick (a jiffy, at most 10 ms on Linux):
// what a test does to a folder after a stamp is taken waits for the next tick, as anything a
// player does would.
void waitForTheClockTick() {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

std::optional<CarsNote> noteOf(const fs::path& game) {
    return parseCarsNote(readBytes(carsNotePath(game)));
}

// The game's note, its stamp kept, made to name a highest above every receipt: an install that
// trusts it gives highest + 1, which no receipt could have given.
void noteHighest(const fs::path& game, std::uint64_t highest) {
    CarsNote note = noteOf(game).value();
    note.highest = highest;
    writeBytes(carsNotePath(game), carsNoteBytes(note));
}

// A car of its own name, from a package of its own beside the game, installed.
void installCar(const World& world, const std::string& car) {
    ASSERT_TRUE(installsCarOfItsOwn(world, car)) << car;
}

std::uint64_t sequenceOf(const World& world, const std::string& car) {
    return readCarReceipt(carsFolderPath(world.game) / car).receipt.sequence;
}

TEST(CarsNote, ItsBytesReadBackAndNothingElseIsANote) {
    const std::string bytes = carsNoteBytes(sampleNote);
    EXPECT_EQ(bytes, "KVX cars note 1\r\nhighest 42\r\n"
                     "stamp 1767225600123456789 -5 2049 1234567 7\r\n");
    EXPECT_EQ(parseCarsNote(bytes), sampleNote);
    // Cut short anywhere, a power cut's torn note is none.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(parseCarsNote(bytes.substr(0, n)), std::nullopt) << n;
    const std::string head = "KVX cars note 1\r\nhighest 42\r\n";
    for (const std::string& other : std::vector<std::string>{
             bytes + "more\r\n",
             "KVX cars note 2\r\nhighest 42\r\nstamp 1 2 3 4 5\r\n",
             "KVX cars note 1\nhighest 42\nstamp 1 2 3 4 5\n",
             head + "stamp 1 2 3 4\r\n",
             head + "stamp 1 2 3 4 5 6\r\n",
             head + "stamp 1 2 3 4 +5\r\n",
             head + "stamp 1  2 3 4 5\r\n",
             head + "stamp 1 2 3 4 5 \r\n",
             head + "stamp 1 2 -3 4 5\r\n",
             head + "stamp 99999999999999999999 2 3 4 5\r\n",
             "KVX cars note 1\r\nhighest -1\r\nstamp 1 2 3 4 5\r\n",
             "KVX cars note 1\r\nhighest 4x\r\nstamp 1 2 3 4 5\r\n",
             "KVX cars note 1\r\nsequence 4\r\nstamp 1 2 3 4 5\r\n",
             std::string("\0\0\0\0", 4),
         })
        EXPECT_EQ(parseCarsNote(other), std::nullopt) << other;
}

// On every system: an entry made, renamed or removed in the folder changes its stamp; what
// happens inside its subfolders, or to a file's bytes in place, does not.
TEST(FolderStamp, AnEntryOfTheFolderChangesItAndNothingElseDoes) {
    TempDir root;
    const fs::path folder = root.path / "cars";
    writeBytes(folder / "Beetle" / "body.dds", "body");
    writeBytes(folder / "Car_Descriptor.txt", "c1\r\n");
    const std::optional<FolderStamp> first = folderStamp(folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(folderStamp(folder), first);
    waitForTheClockTick();
    writeBytes(folder / "Beetle" / "new.dds", "new");
    writeBytes(folder / "Beetle" / "body.dds", "other body");
    writeBytes(folder / "Car_Descriptor.txt", "c2\r\n");
    EXPECT_EQ(folderStamp(folder), first);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a folder made", [&] { fs::create_directory(folder / "Alpha"); }},
        {"a folder renamed", [&] { fs::rename(folder / "Alpha", folder / "Gamma"); }},
        {"a folder removed", [&] { fs::remove(folder / "Gamma"); }},
        {"a file made", [&] { writeBytes(folder / "notes.txt", "mine"); }},
        {"a file renamed over another",
         [&] { fs::rename(folder / "notes.txt", folder / "Car_Descriptor.txt"); }},
    };
    for (const auto& [what, change] : changes) {
        const std::optional<FolderStamp> before = folderStamp(folder);
        waitForTheClockTick();
        change();
        EXPECT_NE(folderStamp(folder), before) << what;
    }
    // What is no folder has no stamp, and neither has a link to one.
    EXPECT_EQ(folderStamp(root.path / "missing"), std::nullopt);
    EXPECT_EQ(folderStamp(folder / "Car_Descriptor.txt"), std::nullopt);
    if (!onWindows) {
        fs::create_directory_symlink(folder, root.path / "link");
        EXPECT_EQ(folderStamp(root.path / "link"), std::nullopt);
    }
}

// A note whose stamp is the cars folder's is trusted: no receipt is read.
TEST(CarsNote, AnInstallGivesOneMoreThanTheNoteItTrusts) {
    ScopedConfigHome config;
    World world;
    ASSERT_EQ(install(world), InstallOutcome::Installed);
    EXPECT_EQ(noteOf(world.game)->highest, 1u);
    noteHighest(world.game, 900);
    installCar(world, "Alpha");
    EXPECT_EQ(sequenceOf(world, "Alpha"), 901u);
    EXPECT_EQ(noteOf(world.game)->highest, 901u);
}

// A note that is not there whole, or whose stamp is not the cars folder's now, is not trusted:
// the sequence comes from the receipts, and the note written after holds it.
TEST(CarsNote, ANoteThatCannotBeTrustedLeavesTheSequenceToTheReceipts) {
    struct Case {
        const char* what;
        std::function<void(const World&)> change;
    };
    const std::vector<Case> cases = {
        {"no note", [](const World& w) { fs::remove(carsNotePath(w.game)); }},
        {"cut short",
         [](const World& w) {
             const std::string bytes = readBytes(carsNotePath(w.game));
             writeBytes(carsNotePath(w.game), bytes.substr(0, bytes.size() - 3));
         }},
        {"garbage",
         [](const World& w) { writeBytes(carsNotePath(w.game), "KVX cars note 1\r\n?"); }},
        {"a folder made by hand in the cars folder",
         [](const World& w) {
             waitForTheClockTick();
             fs::create_directory(carsFolderPath(w.game) / "Handmade");
         }},
        {"the descriptor replaced by another tool",
         [](const World& w) {
             waitForTheClockTick();
             const fs::path descriptor = descriptorPath(w.game);
             writeBytes(descriptor.parent_path() / "descriptor.tmp", readBytes(descriptor));
             fs::rename(descriptor.parent_path() / "descriptor.tmp", descriptor);
         }},
        {"a note copied from another game",
         [](const World& w) {
             World other;
             ASSERT_EQ(install(other), InstallOutcome::Installed);
             noteHighest(other.game, 900);
             writeBytes(carsNotePath(w.game), readBytes(carsNotePath(other.game)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedConfigHome config;
        World world;
        ASSERT_EQ(install(world), InstallOutcome::Installed);
        noteHighest(world.game, 900);
        c.change(world);
        installCar(world, "Alpha");
        EXPECT_EQ(sequenceOf(world, "Alpha"), 2u);
        EXPECT_EQ(noteOf(world.game)->highest, 2u);
        installCar(world, "Beta");
        EXPECT_EQ(sequenceOf(world, "Beta"), 3u);
    }
}

// Uninstall, update and repair give no sequence: where the note was trusted at their start, they
// write it again with the cars folder as they left it, and the next install reads no receipt.
TEST(CarsNote, UninstallUpdateAndRepairKeepATrustedNoteTrusted) {
    struct Case {
        const char* what;
        std::function<void(World&)> change;
    };
    const std::vector<Case> cases = {
        {"uninstall",
         [](World& w) {
             const fs::path folder = carsFolderPath(w.game) / "Alpha";
             EXPECT_EQ(uninstallCar(w.game, folder, *readReceipt(folder)), "");
         }},
        {"update",
         [](World& w) {
             const fs::path second = w.root.path / "Alpha-2";
             makePackage(second, "Alpha");
             writeBytes(second / "Alpha_Info.txt", crlfLines(numbered("Alpha v2 ", 19)));
             RecordingUi ui;
             EXPECT_EQ(updateCar(w.game, second, ui).left, "");
         }},
        {"repair",
         [](World& w) {
             for (const auto& [path, bytes] : w.before)
                 if (path.ends_with(".txt"))
                     writeBytes(w.game / pathFromUtf8(path), bytes);
             RecordingUi ui;
             EXPECT_TRUE(repairGame(w.game, ui).changedTexts());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedConfigHome config;
        World world;
        ASSERT_EQ(install(world), InstallOutcome::Installed);
        installCar(world, "Alpha");
        noteHighest(world.game, 900);
        waitForTheClockTick();
        c.change(world);
        installCar(world, "Beta");
        EXPECT_EQ(sequenceOf(world, "Beta"), 901u);
    }
}

// An update that gives a car of a first receipt its sequence makes no car folder, and may change
// no text: the note goes before that receipt is written, so that a note not written again after
// the commit (here its writing fails, and so does its removal then, as a crash there would leave
// it) cannot give the same sequence to the next car.
TEST(CarsNote, AnUpdateThatGivesASequenceLeavesNoNoteBehindIt) {
    ScopedConfigHome config;
    SeamReset reset;
    World world;
    installCar(world, "Beetle");
    installCar(world, "Alpha");
    const fs::path beetle = carsFolderPath(world.game) / "Beetle";
    writeBytes(beetle / receiptFileName, receiptBytes(*readReceipt(beetle)));
    ASSERT_EQ(noteOf(world.game)->highest, 2u);
    // Once the note's writing begins after the commit, it fails, and so does the note's removal.
    bool writing = false;
    faults::setHook([&writing](faults::Step step, const fs::path& path) {
        const fs::path note = pathFromUtf8(carsNoteFileName);
        const bool write =
            step == faults::Step::Create && path.filename() == temporaryNameFor(note);
        writing = writing || write;
        const bool remove = writing && step == faults::Step::Remove && path.filename() == note;
        return write || remove ? std::make_error_code(std::errc::io_error) : std::error_code();
    });
    RecordingUi ui;
    EXPECT_EQ(updateCar(world.game, world.root.path / "Beetle", ui).left, "");
    faults::setHook(nullptr);
    EXPECT_EQ(sequenceOf(world, "Beetle"), 3u);
    installCar(world, "Gamma");
    EXPECT_EQ(sequenceOf(world, "Gamma"), 4u);
}

// A change that gives no sequence and found no note to trust leaves the game without one.
TEST(CarsNote, AChangeWithoutASequenceWritesNoNoteItDidNotTrust) {
    ScopedConfigHome config;
    World world;
    ASSERT_EQ(install(world), InstallOutcome::Installed);
    fs::remove(carsNotePath(world.game));
    const fs::path folder = carsFolderPath(world.game) / "Beetle";
    EXPECT_EQ(uninstallCar(world.game, folder, *readReceipt(folder)), "");
    EXPECT_FALSE(fs::exists(carsNotePath(world.game)));
}

// An install refused or undone leaves the note's bytes as they were.
TEST(CarsNote, AFailedInstallLeavesTheNoteAsItWas) {
    ScopedConfigHome config;
    World world;
    ASSERT_EQ(install(world), InstallOutcome::Installed);
    const std::string note = readBytes(carsNotePath(world.game));
    EXPECT_EQ(install(world), InstallOutcome::CarFolderExists);
    EXPECT_EQ(readBytes(carsNotePath(world.game)), note);
    // Alpha's folder is made, then undone: its info file cannot be read.
    const fs::path package = world.root.path / "Alpha";
    makeCarPackage(package, "Alpha");
    InstallState state = readyState(package, world.game);
    state.carName = "Alpha";
    fs::remove(package / "Alpha_Info.txt");
    fs::create_directory(package / "Alpha_Info.txt");
    RecordingUi ui;
    EXPECT_THROW((void)runInstall(state, ui), InstallError);
    EXPECT_FALSE(fs::exists(carsFolderPath(world.game) / "Alpha"));
    EXPECT_EQ(readBytes(carsNotePath(world.game)), note);
}

} // namespace
} // namespace kvx::test
