#include "cars/car_receipt.h"
#include "platform/fault_seam.h"
#include "platform/file_system.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "install_world.h"
#include "change/recovery.h"
#include "cars/repair.h"
#include "test_support.h"
#include "cars/uninstall.h"
#include "cars/update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>

using namespace kvx;
using namespace kvx::test;

namespace {

struct Step {
    faults::Step kind;
    fs::path path;
    std::string name() const { return std::string(faults::nameOf(kind)); }
};

// Fails the file-system step with the given number (counting from 1) and, when failEveryLater is
// set, every step after it too; records every step asked about.
struct FaultPlan {
    std::size_t failAt = 0;
    bool failEveryLater = false;
    std::error_code error = std::make_error_code(std::errc::io_error);
    std::vector<Step> steps;

    void install() {
        faults::setHook([this](faults::Step step, const fs::path& path) -> std::error_code {
            steps.push_back({step, path});
            const std::size_t n = steps.size();
            if (n == failAt || (failEveryLater && failAt != 0 && n > failAt))
                return error;
            return {};
        });
    }
    ~FaultPlan() { faults::setHook(nullptr); }
};

// A failure's message names the file the failed step was on, or the file that a hidden name
// beside it (".X.kvx-new", ".X.kvx-old") stands for, and the system's reason. movedFolder is the
// folder that a change moves to the hidden name ".kvx-removing" beside it, and stands for it.
::testing::AssertionResult namesFileAndReason(const std::string& said, const Step& failed,
                                              const std::error_code& error,
                                              const fs::path& movedFolder = {}) {
    const std::string reason = reasonOf(error);
    if (said.find(reason) == std::string::npos)
        return ::testing::AssertionFailure() << "the reason \"" << reason << "\" is not named";
    std::vector<fs::path> names{failed.path};
    std::string file = utf8Of(failed.path.filename());
    for (const char* hidden : {".kvx-new", ".kvx-old"})
        if (file.size() > 1 && file.front() == '.' && file.ends_with(hidden))
            names.push_back(failed.path.parent_path() /
                            pathFromUtf8(file.substr(1, file.size() - 1 - std::strlen(hidden))));
    if (!movedFolder.empty() && failed.path == movedFolder.parent_path() / ".kvx-removing")
        names.push_back(movedFolder);
    for (const fs::path& name : names)
        if (said.find(utf8Of(name)) != std::string::npos)
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << utf8Of(failed.path) << " is not named";
}

// The steps a change asks about when none fails, and the number of its commit, the journal's last
// append, both counting from 1.
struct StepsSeen {
    std::size_t count = 0;
    std::size_t commit = 0;
};

template <typename Change>
StepsSeen stepsOf(Change change) {
    FaultPlan counting;
    counting.install();
    change();
    StepsSeen seen{counting.steps.size(), 0};
    for (std::size_t i = 0; i < seen.count; ++i)
        if (counting.steps[i].kind == faults::Step::Append)
            seen.commit = i + 1;
    return seen;
}

// The change run with its step k failing for that reason: the step as it was asked about, or
// nothing when the change asked fewer.
template <typename Change>
std::optional<Step> failingStep(std::size_t k, std::errc reason, Change change) {
    FaultPlan plan;
    plan.failAt = k;
    plan.error = std::make_error_code(reason);
    plan.install();
    change();
    faults::setHook(nullptr);
    if (plan.steps.size() < k)
        return std::nullopt;
    return plan.steps[k - 1];
}

std::string failedWhere(std::size_t k, const Step& failed, const std::string& said) {
    return "after failing step " + std::to_string(k) + ": " + failed.name() + " " +
           failed.path.string() + ": " + said;
}

// Going on past a failed step is right only where there is another way: a copy for a file system
// that cannot link, a glance (a file's time, whose content is read instead), the clean-up after the
// commit, which the next start finishes, and the look for an interrupted change before this one,
// which the journal's start repeats.
bool mayGoOnAfter(const Step& failed, std::size_t k, std::size_t commit) {
    const bool recoveryLook =
        failed.kind == faults::Step::Status && failed.path.filename() == journalFileName;
    return failed.kind == faults::Step::Link || failed.kind == faults::Step::Glance ||
           recoveryLook || k > commit;
}

// Runs the uninstall of Beetle as the command does; removed tells whether it went through, and
// what comes back is the error or what was left of the car's old folder.
std::string uninstall(World& world, bool& removed) {
    removed = false;
    try {
        const std::optional<fs::path> folder = findCarFolder(world.game, "Beetle");
        if (!folder)
            return "no car folder";
        const std::optional<CarEntries> entries = readReceipt(*folder);
        if (!entries)
            return "no receipt";
        const std::string left = uninstallCar(world.game, *folder, *entries);
        removed = true;
        return left;
    } catch (const InstallError& error) {
        return error.description();
    }
}

// A game with two cars whose texts a game update put back: what a repair works on. broken holds
// a copy of it.
struct ResetGame {
    World world;
    fs::path broken = world.root.path / "broken";
    std::map<std::string, std::string> repaired, reset;

    bool lostFiles = false; // Alpha's folder lost two files too, and the repair has its package

    explicit ResetGame(bool lost = false) : lostFiles(lost) {
        for (const char* car : {"Alpha", "Beta"}) {
            const fs::path package = world.root.path / car;
            makeCarPackage(package, car);
            InstallState state = readyState(package, world.game);
            state.carName = car;
            RecordingUi ui;
            EXPECT_EQ(runInstall(state, ui), InstallOutcome::Installed) << car;
        }
        repaired = timeless(snapshot(world.game));
        for (const auto& [path, bytes] : world.before)
            if (path.ends_with(".txt"))
                writeBytes(world.game / pathFromUtf8(path), bytes);
        if (lostFiles)
            for (const char* file : {"body.dds", "Beetle.xml"})
                fs::remove(world.game / "assets" / "cars" / "Alpha" / file);
        reset = timeless(snapshot(world.game));
        fs::copy(world.game, broken, fs::copy_options::recursive);
    }
    void restore() {
        fs::remove_all(world.game);
        fs::copy(broken, world.game, fs::copy_options::recursive);
    }
    // A second version of Beta beside the game: other info lines, a file added, and a file of
    // the player's in Beta's folder.
    fs::path secondBeta() {
        const fs::path package = world.root.path / "Beta-2";
        makePackage(package, "Beta");
        std::vector<std::string> info;
        for (int i = 1; i <= 19; ++i)
            info.push_back("Beta v2 " + std::to_string(i));
        writeBytes(package / "Beta_Info.txt", crlfLines(info));
        writeBytes(package / "new.dds", "new");
        return package;
    }
    // The error, or "" when the repair went through.
    std::string repair() {
        try {
            RecordingUi ui;
            (void)repairGame(world.game, ui,
                             lostFiles ? world.root.path / "Alpha" : fs::path());
            return "";
        } catch (const InstallError& error) {
            return error.description();
        }
    }
};

} // namespace

void failEachStepOfARepair(bool lostFiles, std::errc error);

TEST(FaultInjection, EveryFailingStepOfARepairLeavesTheGameAsItWasOrRepaired) {
    // Texts only, and texts with files put back from the package in the same change; the
    // system's reason, whichever it is, goes into the message.
    struct Case {
        const char* name;
        bool lostFiles;
        std::errc error;
    };
    for (const Case& c :
         {Case{"texts only", false, std::errc::io_error},
          Case{"with lost files", true, std::errc::io_error},
          Case{"with lost files, disk full", true, std::errc::no_space_on_device}}) {
        SCOPED_TRACE(c.name);
        failEachStepOfARepair(c.lostFiles, c.error);
    }
}

void failEachStepOfARepair(bool lostFiles, std::errc error) {
    ScopedConfigHome config;
    ResetGame game(lostFiles);
    // Counted as every run below starts: restored, the cars folder is a new folder, where the
    // first game's cars note was trusted, and the change writes it again only then.
    game.restore();
    const StepsSeen steps = stepsOf([&] { ASSERT_EQ(game.repair(), ""); });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(timeless(snapshot(game.world.game)), game.repaired);
    ASSERT_GT(steps.commit, 0u);

    for (std::size_t k = 1; k <= steps.count; ++k) {
        game.restore();
        std::string said;
        const std::optional<Step> failed =
            failingStep(k, error, [&] { said = game.repair(); });
        ASSERT_TRUE(failed) << "step " << k;
        const std::string where = failedWhere(k, *failed, said);
        if (!said.empty()) {
            EXPECT_EQ(timeless(snapshot(game.world.game)), game.reset) << where;
            EXPECT_TRUE(namesFileAndReason(said, *failed, std::make_error_code(error))) << where;
            continue;
        }
        EXPECT_TRUE(mayGoOnAfter(*failed, k, steps.commit)) << where;
        recoverGame(GameLock::take(game.world.game));
        EXPECT_EQ(timeless(snapshot(game.world.game)), game.repaired) << where;
    }
}

TEST(FaultInjection, EveryFailingStepOfAnUninstallLeavesTheGameAsItWasOrTheCarRemoved) {
    ScopedConfigHome config;
    World world;
    makeStringsCopiesOfUs(world.game);
    auto fresh = timeless(snapshot(world.game));
    ASSERT_TRUE(installs(world));
    // A file of the player's in the car folder, which the removal keeps outside assets/cars.
    writeBytes(world.game / "assets" / "cars" / "Beetle" / "mine.dds", "mine");
    fresh["assets/cars/Beetle (your files)"] = "<folder>";
    fresh["assets/cars/Beetle (your files)/mine.dds"] = "mine";
    const auto installed = timeless(snapshot(world.game));
    // Each uninstall starts from a copy of the installed game: installing anew each time would
    // only repeat its syncs.
    const fs::path installedGame = world.root.path / "installed";
    fs::copy(world.game, installedGame, fs::copy_options::recursive);
    const auto restore = [&] {
        fs::remove_all(world.game);
        fs::copy(installedGame, world.game, fs::copy_options::recursive);
    };

    // Counted on the copy, as every run below starts: the copy's cars folder is a new folder,
    // where the original's cars note was trusted, and the change writes it again only then.
    restore();
    const StepsSeen steps = stepsOf([&] {
        bool removed = false;
        ASSERT_EQ(uninstall(world, removed), "");
        ASSERT_TRUE(removed);
    });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_GT(steps.commit, 0u);
    ASSERT_GT(steps.count, 20u);

    // What the system gives as the reason steers nothing in an uninstall: one kind is enough.
    for (std::size_t k = 1; k <= steps.count; ++k) {
        restore();
        bool removed = false;
        std::string said;
        const std::optional<Step> failed =
            failingStep(k, std::errc::io_error, [&] { said = uninstall(world, removed); });
        ASSERT_TRUE(failed) << "step " << k;
        const std::string where = failedWhere(k, *failed, said);
        if (!removed) {
            EXPECT_EQ(timeless(snapshot(world.game)), installed) << where;
            continue;
        }
        EXPECT_TRUE(mayGoOnAfter(*failed, k, steps.commit)) << where;
        recoverGame(GameLock::take(world.game));
        EXPECT_EQ(timeless(snapshot(world.game)), fresh) << where;
    }
}

TEST(FaultInjection, EveryFailingStepLeavesTheGameAsItWasOrFullyInstalled) {
    ScopedConfigHome config;
    std::map<std::string, std::string> installed;
    StepsSeen steps;
    {
        World world;
        steps = stepsOf([&] { ASSERT_TRUE(installs(world)); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        installed = timeless(snapshot(world.game));
    }
    ASSERT_GT(steps.count, 20u);
    ASSERT_GT(steps.commit, 0u);

    for (const std::errc error : {std::errc::io_error, std::errc::no_space_on_device}) {
        for (std::size_t k = 1; k <= steps.count; ++k) {
            World world;
            const auto before = timeless(snapshot(world.game));
            bool succeeded = false;
            const std::optional<Step> found =
                failingStep(k, error, [&] { succeeded = installs(world); });
            ASSERT_TRUE(found) << "step " << k;
            const Step& failed = *found;
            // Going on is right only where there is another way: a copy for a file system that
            // cannot link, a glance, the look for an earlier journal (the new one is made
            // exclusively), and the clean-up after the commit, which the next start finishes.
            const bool mayGoOn = failed.kind == faults::Step::Link ||
                                 failed.kind == faults::Step::Glance || k == 1 ||
                                 k > steps.commit;
            EXPECT_TRUE(!succeeded || mayGoOn) << "step " << k << ": " << failed.name();
            if (!succeeded) {
                EXPECT_EQ(timeless(snapshot(world.game)), before)
                    << "after failing step " << k << ": " << failed.name() << " " << failed.path;
                continue;
            }
            recoverGame(GameLock::take(world.game));
            EXPECT_EQ(timeless(snapshot(world.game)), installed)
                << "after failing step " << k << ": " << failed.name() << " " << failed.path;
        }
    }
}

TEST(FaultInjection, WhatCannotBePutBackIsNamed) {
    ScopedConfigHome config;
    // The receipt is written once the texts are in place and every package file is copied.
    std::size_t receipt = 0;
    {
        World probe;
        FaultPlan counting;
        counting.install();
        ASSERT_TRUE(installs(probe));
        for (std::size_t i = 0; i < counting.steps.size() && receipt == 0; ++i)
            if (counting.steps[i].path.filename() == ".kvx-receipt")
                receipt = i + 1;
    }
    ASSERT_GT(receipt, 0u);

    // Everything fails from the receipt on, the undo included.
    World world;
    FaultPlan plan;
    plan.failAt = receipt;
    plan.failEveryLater = true;
    plan.install();
    RecordingUi ui;
    try {
        (void)runInstall(world.state, ui);
        FAIL() << "no error";
    } catch (const InstallError& error) {
        const std::string text = error.description();
        EXPECT_NE(text.find("could not be put back"), std::string::npos) << text;
        EXPECT_NE(text.find("Car_Descriptor.txt"), std::string::npos) << text;
        EXPECT_NE(text.find("Car_Strings_UKzombie.txt"), std::string::npos) << text;
        EXPECT_NE(text.find((world.game / "assets" / "cars" / "Beetle").string()),
                  std::string::npos)
            << text;
    }
}

TEST(FaultInjection, ACopyThatFailsWhileOthersAreCopiedLeavesTheGameAsItWasAndNamesTheFile) {
    ScopedConfigHome config;
    World world;
    for (int i = 0; i < 200; ++i)
        writeBytes(world.package / ("part" + std::to_string(i) + ".dds"), std::string(5000, 'p'));
    InstallState state = readyState(world.package, world.game);
    const auto before = timeless(snapshot(world.game));
    // One file in the middle fails; files after it may never be made, and their undo is harmless.
    const std::string failing = state.packageFiles[state.packageFiles.size() / 2];
    faults::setHook([&](faults::Step step, const fs::path& path) -> std::error_code {
        if (step != faults::Step::Copy)
            return {};
        return path.filename() == failing ? std::make_error_code(std::errc::io_error)
                                          : std::error_code{};
    });
    RecordingUi ui;
    try {
        (void)runInstall(state, ui);
        ADD_FAILURE() << "no error";
    } catch (const InstallError& error) {
        const std::string text = error.description();
        EXPECT_EQ(text.find("Cannot copy " + failing + " to "), 0u) << text;
        EXPECT_NE(text.find("Nothing was installed: the game was left as it was."),
                  std::string::npos)
            << text;
    }
    faults::setHook(nullptr);
    // How many copies the other threads made before they saw the failure depends on the
    // scheduler; that every one is undone does not.
    EXPECT_EQ(timeless(snapshot(world.game)), before);
}

// A game may keep one UK text under both UK names, one a link to the other: the file is written
// once, and the car goes in and out again leaving every byte and the link as they were.
TEST(FaultInjection, TwoStringsFilesLinkedToOneFileInstallAndUninstallByteForByte) {
    if (onWindows)
        GTEST_SKIP() << "symbolic links need a privilege on Windows";
    ScopedConfigHome config;
    World world;
    makeStringsCopiesOfUs(world.game);
    const fs::path zombie = world.game / "assets/strings/uk/Car_Strings_UKzombie.txt";
    fs::remove(zombie);
    fs::create_symlink("Car_Strings_UK.txt", zombie);
    const auto fresh = timeless(snapshot(world.game));
    ASSERT_TRUE(installs(world));
    EXPECT_TRUE(fs::is_symlink(zombie));
    EXPECT_EQ(readBytes(zombie), readBytes(world.game / "assets/strings/us/Car_Strings_US.txt"));
    bool removed = false;
    EXPECT_EQ(uninstall(world, removed), "");
    EXPECT_TRUE(removed);
    EXPECT_EQ(timeless(snapshot(world.game)), fresh);
}

// Another program appends to a game text after the installer read it and before the installer
// renames its new content over it (the seam's hook runs at the step named): the change stops,
// names the file, and puts everything back, leaving the other program's line where it wrote it.
TEST(FaultInjection, AGameTextChangedByAnotherProgramWhileInstallingStopsTheChangeAndKeepsTheEdit) {
    ScopedConfigHome config;
    struct Case {
        const char* name;
        bool uninstalling;
        const char* appendedTo; // under the game folder
        faults::Step step;      // the step at which the other program appends
        const char* stepFile;   // the file name that step is on
    };
    const Case cases[] = {
        {"install, the descriptor as its old content is kept", false,
         "assets/cars/Car_Descriptor.txt", faults::Step::Link, ".Car_Descriptor.txt.kvx-old"},
        {"install, a strings file once the descriptor is renamed over", false,
         "assets/strings/uk/Car_Strings_UK.txt", faults::Step::Rename,
         ".Car_Descriptor.txt.kvx-new"},
        {"uninstall, the US strings file once the descriptor is renamed over", true,
         "assets/strings/us/Car_Strings_US.txt", faults::Step::Rename,
         ".Car_Descriptor.txt.kvx-new"},
    };
    const std::string line = "a line of another program\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (c.uninstalling) {
            ASSERT_TRUE(installs(world));
        }
        const fs::path edited = (world.game / c.appendedTo).make_preferred();
        auto expected = timeless(snapshot(world.game));
        expected[c.appendedTo] += line;
        bool appended = false;
        faults::setHook([&](faults::Step step, const fs::path& path) -> std::error_code {
            if (!appended && step == c.step && path.filename() == c.stepFile) {
                std::ofstream(edited, std::ios::binary | std::ios::app) << line;
                appended = true;
            }
            return {};
        });
        std::string said;
        bool changed = false;
        if (c.uninstalling) {
            said = uninstall(world, changed);
        } else {
            InstallState state = world.state;
            RecordingUi ui;
            try {
                changed = runInstall(state, ui) == InstallOutcome::Installed;
            } catch (const InstallError& error) {
                said = error.description();
            }
        }
        faults::setHook(nullptr);
        ASSERT_TRUE(appended);
        EXPECT_FALSE(changed) << said;
        EXPECT_EQ(said.find("Cannot replace " + edited.string() +
                            ": it was changed by another program while installing."),
                  0u)
            << said;
        EXPECT_NE(said.find(c.uninstalling ? "Nothing was removed: the game was left as it was."
                                           : "Nothing was installed: the game was left as it was."),
                  std::string::npos)
            << said;
        EXPECT_EQ(timeless(snapshot(world.game)), expected);
    }
}

TEST(FaultInjection, EveryFailingStepOfAnUpdateLeavesTheGameAsItWasOrUpdated) {
    ScopedConfigHome config;
    ResetGame game;
    // The update works on the whole game, texts in place, with a file of the player's.
    game.restore();
    writeBytes(game.world.game / "assets/cars/Beta/mine.dds", "mine");
    fs::remove_all(game.broken);
    {
        RecordingUi ui;
        (void)repairGame(game.world.game, ui);
    }
    fs::copy(game.world.game, game.broken, fs::copy_options::recursive);
    const auto before = timeless(snapshot(game.world.game));
    const fs::path package = game.secondBeta();
    const auto update = [&]() -> std::string {
        try {
            RecordingUi ui;
            (void)updateCar(game.world.game, package, ui);
            return "";
        } catch (const InstallError& error) {
            return error.description();
        }
    };
    const StepsSeen steps = stepsOf([&] { ASSERT_EQ(update(), ""); });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto updated = timeless(snapshot(game.world.game));
    ASSERT_EQ(updated.at("assets/cars/Beta/mine.dds"), "mine");
    ASSERT_EQ(updated.at("assets/cars/Beta/new.dds"), "new");
    ASSERT_GT(steps.commit, 0u);

    // The system's reason, whichever it is, goes into the message.
    for (const std::errc error : {std::errc::io_error, std::errc::no_space_on_device}) {
        for (std::size_t k = 1; k <= steps.count; ++k) {
            game.restore();
            std::string said;
            const std::optional<Step> failed = failingStep(k, error, [&] { said = update(); });
            ASSERT_TRUE(failed) << "step " << k;
            const std::string where = failedWhere(k, *failed, said);
            if (!said.empty()) {
                EXPECT_EQ(timeless(snapshot(game.world.game)), before) << where;
                EXPECT_TRUE(namesFileAndReason(said, *failed, std::make_error_code(error),
                                               game.world.game / "assets" / "cars" / "Beta"))
                    << where;
                continue;
            }
            EXPECT_TRUE(mayGoOnAfter(*failed, k, steps.commit)) << where;
            recoverGame(GameLock::take(game.world.game));
            // The receipt holds the update's own time: the rest is compared byte for byte.
            auto now = timeless(snapshot(game.world.game));
            auto wanted = updated;
            now.erase("assets/cars/Beta/.kvx-receipt");
            wanted.erase("assets/cars/Beta/.kvx-receipt");
            EXPECT_EQ(now, wanted) << where;
        }
    }
}
