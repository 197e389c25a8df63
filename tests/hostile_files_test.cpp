// Packages and games that hold links, special files and odd permissions, installed from the
// command line as a modder or a stranger's script would: nothing outside the game changes, the
// game is byte for byte as it was or holds the whole car, and the exit status and message say
// which.

#include "command_line.h"
#include "platform/fault_seam.h"
#include "platform/file_system.h"
#include "install_error.h"
#include "seam_reset.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>

using namespace kvx;
using namespace kvx::test;

namespace {

// An installed car folder must hold exactly these names, apart from the receipt. A case that adds
// a link or a fifo to the package still expects this same set, which shows that the extra entry
// was left out.
const std::set<std::string> packageFiles = {"Beetle.h", "Beetle_Info.txt", "body.dds", "Beetle.xml",
                                            "kvx-car-installer"};

// A package and a game, and beside them a victim file and a victim folder that no case may touch.
struct World {
    // Members are built in this order, so the configuration home is in place before any folder is
    // made and goes last. The paths below are derived from root and must stay after it.
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";
    fs::path outside = root.path / "outside";
    fs::path victim = outside / "victim.txt";
    fs::path victimFolder = outside / "victim folder";

    // The three folders are siblings under one root, so a snapshot of the game or of the outside
    // folder never includes the others.
    World() {
        makePackage(package);
        makeGame(game);
        writeBytes(victim, "the player's own text\r\n");
        writeBytes(victimFolder / "save.dat", "a saved game");
        writeBytes(victimFolder / "notes.txt", "notes\r\n");
    }
};

// Opening a fifo for reading blocks until a writer appears, and no case provides one, so an
// install that opened it plainly would hang rather than fail. ASSERT_EQ needs a function returning
// void and leaves only this helper, not the test.
void makeFifo(const fs::path& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
}

struct Case {
    const char* name;
    // Runs before the snapshots are taken, so the damage it does is part of the state that must
    // survive.
    std::function<void(World&)> spoil;
    int status;                        // the command line's exit status
    std::string said;                  // part of what it wrote
    std::set<std::string> copied = {}; // when installed: the package files in the car folder
    std::function<void(World&)> alsoCheck = {};
};

struct Ran {
    int status = -1;
    std::string said;
};

// The command line runs inside the test process, so a fault hook set by a case applies to it. Both
// output streams are joined because a case does not say which one carries its message.
Ran install(const World& world) {
    std::ostringstream out, err;
    cli::Console console{out, err, false};
    Ran ran;
    ran.status = cli::runCommandLine(
        {"install", "--game", utf8Of(world.game), utf8Of(world.package)}, console);
    ran.said = out.str() + err.str();
    return ran;
}

// The order matters: spoil, snapshot, install, compare. A snapshot taken before the spoiling would
// report the case's own damage as a change made by the installer.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    World world;
    SeamReset seamReset;
    c.spoil(world);
    const auto gameBefore = snapshot(world.game);
    const auto outsideBefore = snapshot(world.outside);
    const fs::path descriptor = world.game / "assets/cars/Car_Descriptor.txt";
    const std::string descriptorBefore = readBytes(descriptor);

    const Ran ran = install(world);
    // The hook covers the install alone; it is taken off before the checks below read any files.
    faults::setHook(nullptr);

    EXPECT_EQ(ran.status, c.status) << ran.said;
    EXPECT_NE(ran.said.find(c.said), std::string::npos) << ran.said;
    EXPECT_EQ(snapshot(world.outside), outsideBefore);
    // Every status other than Done demands an unchanged game, so a car copied halfway fails here
    // even when the message is right.
    if (c.status != Done) {
        EXPECT_EQ(snapshot(world.game), gameBefore);
    } else {
        const fs::path car = world.game / "assets" / "cars" / "Beetle";
        std::set<std::string> inCar;
        for (const auto& [name, bytes] : snapshot(car))
            if (name != ".kvx-receipt") {
                // The receipt has no counterpart in the package, so it is skipped; every other
                // file must match the package file of the same name.
                inCar.insert(name);
                EXPECT_EQ(bytes, readBytes(world.package / name)) << name;
            }
        // Comparing whole sets catches a missing file as well as an extra one, such as a copied
        // link.
        EXPECT_EQ(inCar, c.copied);
        // This shows only that the descriptor was edited, not what was written to it.
        EXPECT_NE(readBytes(descriptor), descriptorBefore);
    }
    if (c.alsoCheck)
        c.alsoCheck(world);
}

// The file's permission bits as the system keeps them.
mode_t modeOf(const fs::path& file) {
    // The word struct is needed because a function has the same name. The mask 07777 keeps the
    // set-ID and sticky bits along with the usual nine.
    struct stat status;
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << std::strerror(errno);
    return status.st_mode & 07777;
}

} // namespace

TEST(HostileFiles, NothingOutsideTheGameChangesAndTheGameIsWholeOrUnchanged) {
    const std::vector<Case> cases = {
        {.name = "an info file that is a link to a file outside",
         .spoil =
             [](World& w) {
                 // The real file goes first, since create_symlink fails on a name that exists.
                 fs::remove(w.package / "Beetle_Info.txt");
                 fs::create_symlink(w.victim, w.package / "Beetle_Info.txt");
             },
         .status = Failed,
         .said = "Beetle_Info.txt: it is a symbolic link"},
        {.name = "a header that is a link to a file outside",
         .spoil =
             [](World& w) {
                 // The same swap as for the info file ends differently: without a usable header
                 // the package counts as an invalid archive, with its own exit status.
                 fs::remove(w.package / "Beetle.h");
                 fs::create_symlink(w.victim, w.package / "Beetle.h");
             },
         .status = InvalidArchive,
         .said = "invalid archive"},
        {.name = "package files that are links to a file and a folder outside",
         .spoil =
             [](World& w) {
                 // These links are additions, so the package is still complete and the install
                 // succeeds without them.
                 fs::create_symlink(w.victim, w.package / "secret.dds");
                 fs::create_directory_symlink(w.victimFolder, w.package / "saves");
             },
         .status = Done,
         .said = "Installation Successful!",
         .copied = packageFiles},
        {.name = "a fifo in the package",
         .spoil = [](World& w) { makeFifo(w.package / "pipe.dds"); },
         .status = Done,
         .said = "Installation Successful!",
         .copied = packageFiles},
        {.name = "a package file swapped for a fifo between the listing and its copy",
         .spoil =
             [](World& w) {
                 const fs::path body = w.package / "body.dds";
                 // The swap happens at the copy step, after body.dds was listed as an ordinary
                 // file. Once it is a fifo the regular-file test is false, so a repeated call does
                 // nothing. The empty error code lets the real copy go on and meet the fifo.
                 faults::setHook([body](faults::Step step, const fs::path& path) {
                     if (step == faults::Step::Copy && path.filename() == "body.dds" &&
                         fs::is_regular_file(fs::symlink_status(body))) {
                         fs::remove(body);
                         // EXPECT_EQ is used because ASSERT_EQ cannot return from a lambda that
                         // yields an error code.
                         EXPECT_EQ(mkfifo(body.c_str(), 0644), 0);
                     }
                     return std::error_code();
                 });
             },
         .status = Failed,
         .said = "body.dds: it is not an ordinary file"},
        {.name = "a package file that is set-user-ID and set-group-ID",
         .spoil = [](World& w) { fs::permissions(w.package / "body.dds", fs::perms(06755)); },
         .status = Done,
         .said = "Installation Successful!",
         .copied = packageFiles,
         .alsoCheck =
             [](World& w) {
                 // Of the source's 06755, the mask 07000 would leave 06000 if the mode were copied
                 // whole; a plain 0755 leaves 0.
                 EXPECT_EQ(modeOf(w.game / "assets/cars/Beetle/body.dds") & 07000, 0u);
             }},
        {.name = "a game text that is a link to a file outside",
         .spoil =
             [](World& w) {
                 const fs::path uk = w.game / "assets/strings/uk/Car_Strings_UK.txt";
                 fs::remove(uk);
                 fs::create_symlink(w.victim, uk);
             },
         .status = Failed,
         .said = "Car_Strings_UK.txt: it is a symbolic link to "},
        {.name = "a read-only descriptor, whoever runs the installer",
         .spoil =
             [](World& w) {
                 // The system lets root write to a 0444 file, so the refusal may not depend on a
                 // failed open alone.
                 fs::permissions(w.game / "assets/cars/Car_Descriptor.txt", fs::perms(0444));
             },
         .status = Failed,
         .said = "Car_Descriptor.txt: Permission denied"},
        {.name = "the game's cars folder a link to a folder of its own",
         .spoil =
             [](World& w) {
                 // The real folder moves beside the game, not into the outside folder, so the
                 // install may write through this link. The checks reach the car through it too.
                 const fs::path cars = w.game / "assets" / "cars";
                 fs::rename(cars, w.root.path / "cars elsewhere");
                 fs::create_directory_symlink(w.root.path / "cars elsewhere", cars);
             },
         .status = Done,
         .said = "Installation Successful!",
         .copied = packageFiles},
    };
    for (const Case& c : cases)
        check(c);
}

// The copy's file is looked at again through the open source once copied: another program that
// grows it or touches it meanwhile makes the copy fail, naming the file, with no target left.
TEST(HostileFiles, APackageFileChangedDuringItsCopyFailsTheCopy) {
    // The stream in the first change is a temporary, closed at the end of its statement, so the
    // added bytes are in the file before the copy resumes. The second change keeps the size and
    // moves only the time, so comparing sizes would miss it.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> changes = {
        {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
        {"touched",
         [](const fs::path& file) {
             fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        TempDir dir;
        const fs::path source = dir.path / "big.dds";
        // At 20,971,520 bytes the copy is meant to report progress while it still has data to
        // read; the assertion on changed confirms that a report came.
        writeBytes(source, std::string(20 * 1024 * 1024, 'x'));
        bool changed = false;
        std::string refused;
        try {
            copyFileReplacing(source, dir.path / "copy", [&](std::uintmax_t, std::uintmax_t) {
                // exchange returns the old value, false on the first report and true afterwards,
                // so the file is changed once.
                if (!std::exchange(changed, true))
                    change(source);
            });
        } catch (const InstallError& error) {
            // If nothing is thrown, refused stays empty and both searches below fail.
            refused = error.description();
        }
        ASSERT_TRUE(changed) << "the copy made no progress report to change the file in";
        EXPECT_NE(refused.find("big.dds"), std::string::npos) << refused;
        EXPECT_NE(refused.find("it changed while it was being copied"), std::string::npos)
            << refused;
        // symlink_status does not follow links, so even a dangling link left as the target would
        // count.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "copy")));
    }
}
