// Crashes at every file-system step of an install and of recovery, and journals cut or damaged
// at every byte: the next start must leave the game as it was, or wholly installed.

#include "change/cars_note.h"
#include "change/crash_journal.h"
#include "platform/fault_seam.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "install_world.h"
#include "change/recovery.h"
#include "cars/repair.h"
#include "start_up.h"
#include "test_support.h"
#include "cars/uninstall.h"
#include "game/game_paths.h"
#include "cars/update.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kvx;
using namespace kvx::test;

namespace {

// The steps of a run that no fault stops: their names, and the commit (the journal's last
// record).
struct Steps {
    std::vector<std::string> names;
    std::size_t commit = 0;
};

Steps countSteps(const std::function<void()>& work) {
    Steps steps;
    faults::setHook([&](faults::Step step, const fs::path&) -> std::error_code {
        steps.names.emplace_back(faults::nameOf(step));
        if (step == faults::Step::Append)
            steps.commit = steps.names.size();
        return {};
    });
    work();
    faults::setHook(nullptr);
    return steps;
}

enum class Stop { Exit, Kill };

#ifndef _WIN32
// Runs work in a forked child that stops dead just before its step number k; true when it did.
bool crashAt(std::size_t k, Stop how, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        std::size_t n = 0;
        faults::setHook([&](faults::Step, const fs::path&) -> std::error_code {
            if (++n == k) {
                if (how == Stop::Kill)
                    raise(SIGKILL);
                _exit(3);
            }
            return {};
        });
        try {
            work();
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return (WIFEXITED(status) && WEXITSTATUS(status) == 3) ||
           (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}
// Runs work in a forked child killed just before its first step of the kind stop that comes
// after a step of the kind first.
bool crashBetween(faults::Step first, faults::Step stop, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        bool seen = false;
        faults::setHook([&](faults::Step step, const fs::path&) -> std::error_code {
            if (seen && step == stop)
                raise(SIGKILL);
            seen = seen || step == first;
            return {};
        });
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
#else
bool crashAt(std::size_t, Stop, const std::function<void()>&) {
    return false;
}
bool crashBetween(faults::Step, faults::Step, const std::function<void()>&) {
    return false;
}
#endif

// The step of an undisturbed install that writes the commit.
std::size_t commitStep() {
    World probe;
    return countSteps([&] { install(probe); }).commit;
}

#define SKIP_WITHOUT_FORK()                                                                        \
    do {                                                                                           \
        if (!canFork())                                                                            \
            GTEST_SKIP() << "crashes are simulated in a forked child, which Windows has not";      \
    } while (0)

constexpr bool canFork() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

std::string recoverAsAStartWould(const fs::path& game) {
    RecordingUi ui;
    recoverHoldingLock(GameLock::take(game), ui);
    return ui.calls.empty() ? std::string() : ui.calls.back();
}

Snapshot installedGame() {
    World world;
    install(world);
    return timeless(snapshot(world.game));
}

// The entries a player sees: none of the installer's hidden ones (a leading dot), nor what is in
// them.
Snapshot visible(const Snapshot& all) {
    Snapshot shown;
    for (const auto& [name, bytes] : all)
        if (name.front() != '.' && name.find("/.") == std::string::npos)
            shown.emplace(name, bytes);
    return shown;
}

// A folder's content kept beside it, to start each run of a change from the same bytes.
struct SavedFolder {
    explicit SavedFolder(fs::path folder)
        : folder(std::move(folder)),
          copy(this->folder.parent_path() / (this->folder.filename().string() + ".saved")) {
        fs::remove_all(copy);
        fs::copy(this->folder, copy, fs::copy_options::recursive);
    }
    ~SavedFolder() {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
    }
    void putBack() const {
        fs::remove_all(folder);
        fs::copy(copy, folder, fs::copy_options::recursive);
    }
    fs::path folder, copy;
};

// How one change is crashed at every step, and what is asked of the game after.
struct CrashLoop {
    // How the next start names the change that did not finish ("installation of Beetle").
    std::string change;
    // At least this many steps come before the commit record.
    std::size_t stepsBeforeCommit = 10;
    // Both ways of stopping leave the disk alike, so they take turns; false: _exit only.
    bool kills = true;
    // What the player is told of when a crash left it changed.
    std::function<Snapshot(const Snapshot&)> told = visible;
    // After each crash that recovery undid, the work is run again and must reach after.
    bool runsAgain = false;
};

// The cars note, outside the journal, may be lost or left old by a crash, but never lies: where
// its stamp is the cars folder's, it names no lower highest than the game's receipts hold.
void expectNoteNoLowerThanTheReceipts(const fs::path& game) {
    if (const std::optional<std::uint64_t> noted = trustedHighest(game)) {
        EXPECT_GE(*noted + 1, nextSequenceInGame(carsFolderPath(game)));
    }
}

// The game, holding before, is changed by work into after; then, for a crash before each of
// work's steps in turn, in a forked child, it starts from before again and is recovered as the
// next start would: it must be before byte for byte, or after once the commit record was
// written, never between. The game is left as before.
void crashAtEveryStep(const fs::path& game, const std::function<void()>& work,
                      const Snapshot& before, const Snapshot& after, const CrashLoop& loop) {
    ASSERT_EQ(timeless(snapshot(game)), before);
    const SavedFolder saved(game);
    // Counted on the saved copy as every run below starts: the copy's cars folder is a new
    // folder, where the original's cars note was trusted, and the change writes it again only then.
    saved.putBack();
    const Steps steps = countSteps(work);
    ASSERT_TRUE(timeless(snapshot(game)) == after);
    ASSERT_GT(steps.commit, loop.stepsBeforeCommit);

    for (std::size_t k = 1; k <= steps.names.size(); ++k) {
        const Stop how = loop.kills && k % 2 == 0 ? Stop::Kill : Stop::Exit;
        SCOPED_TRACE("crash before step " + std::to_string(k) + ": " + steps.names[k - 1] +
                     (how == Stop::Kill ? " (SIGKILL)" : " (_exit)"));
        saved.putBack();
        ASSERT_TRUE(crashAt(k, how, work));
        Snapshot left = timeless(snapshot(game));
        left.erase(std::string(journalFileName));
        const bool changed = loop.told(left) != loop.told(before);
        const std::string said = recoverAsAStartWould(game);
        const Snapshot recovered = timeless(snapshot(game));
        const bool committed = k > steps.commit;
        ASSERT_TRUE(recovered == (committed ? after : before)) << said;
        expectNoteNoLowerThanTheReceipts(game);
        // The player hears of it whenever the crash had left a change to tell of.
        if (changed && !committed) {
            EXPECT_NE(said.find(loop.change + " did not finish"), std::string::npos) << said;
        }
        if (loop.runsAgain && !committed) {
            work();
            EXPECT_TRUE(timeless(snapshot(game)) == after);
        }
    }
    saved.putBack();
}

// Alpha and Beta installed in turn, each from a package of its own beside the game.
void installAlphaAndBeta(World& world) {
    for (const char* car : {"Alpha", "Beta"})
        ASSERT_TRUE(installsCarOfItsOwn(world, car)) << car;
}

// A game update puts back the game's own texts.
void resetTexts(World& world) {
    for (const auto& [path, bytes] : world.before)
        if (path.ends_with(".txt"))
            writeBytes(world.game / pathFromUtf8(path), bytes);
}

// Alpha's folder loses two of its package's files.
void loseAlphasFiles(World& world) {
    for (const char* file : {"body.dds", "Beetle.xml"})
        fs::remove(world.game / "assets" / "cars" / "Alpha" / file);
}

// Beta's second version beside the game: other info lines and a file added.
fs::path secondBeta(World& world) {
    const fs::path second = world.root.path / "Beta-2";
    makePackage(second, "Beta");
    std::vector<std::string> info;
    for (int i = 1; i <= 19; ++i)
        info.push_back("Beta v2 " + std::to_string(i));
    writeBytes(second / "Beta_Info.txt", crlfLines(info));
    writeBytes(second / "new.dds", "new");
    return second;
}

// A game with Beta installed and a file of the player's in Beta's folder, and the update of Beta
// to its second version.
std::function<void()> betaAndItsUpdate(World& world) {
    const fs::path first = world.root.path / "Beta";
    makeCarPackage(first, "Beta");
    InstallState state = readyState(first, world.game);
    state.carName = "Beta";
    RecordingUi ui;
    EXPECT_EQ(runInstall(state, ui), InstallOutcome::Installed);
    writeBytes(world.game / "assets/cars/Beta/mine.dds", "mine");
    return [&world, second = secondBeta(world)] {
        RecordingUi quiet;
        (void)updateCar(world.game, second, quiet);
    };
}

// The game that work leaves, work undone again.
Snapshot changedBy(const fs::path& game, const std::function<void()>& work) {
    const SavedFolder saved(game);
    work();
    Snapshot after = timeless(snapshot(game));
    saved.putBack();
    return after;
}

} // namespace

TEST(Crash, AtEveryStepOfAnInstallTheNextStartPutsTheGameBackOrFinishesIt) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    World world;
    // Every file left counts, hidden ones too: the temporary files of an install are its own.
    CrashLoop loop{.change = "installation of Beetle", .stepsBeforeCommit = 20, .runsAgain = true};
    loop.told = [](const Snapshot& game) { return game; };
    crashAtEveryStep(
        world.game, [&] { install(world); }, world.before, installedGame(), loop);
}

// The cars note lies outside the journal: a crash at any step of an install or an uninstall in a
// game whose note is trusted, the commit and the note's writing among them, leaves no note that
// would give a sequence twice, and an install after the recovery gives one above every receipt's.
TEST(Crash, AtEveryStepOfAChangeTheCarsNoteGivesNoSequenceTwice) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    const auto installCar = [](const World& world, const std::string& car) {
        const fs::path package = world.root.path / car;
        if (!fs::exists(package))
            makeCarPackage(package, car);
        InstallState state = readyState(package, world.game);
        state.carName = car;
        RecordingUi ui;
        return runInstall(state, ui);
    };
    struct Case {
        const char* what;
        std::vector<std::string> installed; // in turn, before the change
        std::function<void(const World&)> change;
    };
    const std::vector<Case> cases = {
        {"the install of Beta", {"Alpha"}, [&](const World& w) { (void)installCar(w, "Beta"); }},
        {"the uninstall of Alpha, the newest",
         {"Beta", "Alpha"},
         [](const World& w) {
             const fs::path folder = carsFolderPath(w.game) / "Alpha";
             (void)uninstallCar(w.game, folder, *readReceipt(folder));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto gameWithANote = [&](World& world) {
            for (const std::string& car : c.installed)
                ASSERT_EQ(installCar(world, car), InstallOutcome::Installed);
            ASSERT_EQ(trustedHighest(world.game), c.installed.size());
        };
        World probe;
        gameWithANote(probe);
        const Steps steps = countSteps([&] { c.change(probe); });
        ASSERT_TRUE(trustedHighest(probe.game));
        for (std::size_t k = 1; k <= steps.names.size(); ++k) {
            SCOPED_TRACE("crash before step " + std::to_string(k) + ": " + steps.names[k - 1]);
            World world;
            gameWithANote(world);
            ASSERT_TRUE(crashAt(k, Stop::Exit, [&] { c.change(world); }));
            (void)recoverAsAStartWould(world.game);
            expectNoteNoLowerThanTheReceipts(world.game);
            const fs::path cars = carsFolderPath(world.game);
            const std::uint64_t above = nextSequenceInGame(cars);
            ASSERT_EQ(installCar(world, "Gamma"), InstallOutcome::Installed);
            const std::uint64_t gamma = readCarReceipt(cars / "Gamma").receipt.sequence;
            EXPECT_GE(gamma, above);
            EXPECT_EQ(trustedHighest(world.game), gamma);
        }
    }
}

TEST(Crash, AtEveryStepOfAnUninstallTheNextStartPutsTheCarBackOrFinishesTheRemoval) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    World world;
    makeStringsCopiesOfUs(world.game);
    const Snapshot fresh = timeless(snapshot(world.game));
    install(world);
    const auto uninstall = [&] {
        const fs::path folder = *findCarFolder(world.game, "Beetle");
        (void)uninstallCar(world.game, folder, *readReceipt(folder));
    };
    // Staged files are hidden until they are renamed in place: only what a player sees counts
    // as a change to tell of.
    crashAtEveryStep(world.game, uninstall, timeless(snapshot(world.game)), fresh,
                     {.change = "removal of Beetle", .kills = false});
}

// A repair after a game update reset the texts, and one that also puts back files a car folder
// lost, from the car's package, in the same change; and one that only puts back the files.
TEST(Crash, AtEveryStepOfARepairTheNextStartLeavesTheGameBrokenOrRepaired) {
    SKIP_WITHOUT_FORK();
    struct Case {
        const char* name;
        bool textsReset, filesLost;
        const char* change;
    };
    for (const Case& c : {Case{"texts reset", true, false, "repair of 2 cars"},
                          Case{"texts reset, files lost", true, true, "repair of 2 cars"},
                          Case{"files lost", false, true, "repair of Alpha"}}) {
        SCOPED_TRACE(c.name);
        ScopedConfigHome config;
        World world;
        installAlphaAndBeta(world);
        const Snapshot repaired = timeless(snapshot(world.game));
        if (c.textsReset)
            resetTexts(world);
        if (c.filesLost)
            loseAlphasFiles(world);
        const fs::path package = c.filesLost ? world.root.path / "Alpha" : fs::path();
        const auto repair = [&] {
            RecordingUi ui;
            (void)repairGame(world.game, ui, package);
        };
        crashAtEveryStep(
            world.game, repair, timeless(snapshot(world.game)), repaired,
            {.change = c.change, .stepsBeforeCommit = c.textsReset ? 10u : 3u, .runsAgain = true});
    }
}

TEST(Crash, AtEveryStepOfAnUpdateTheNextStartLeavesTheOldCarOrTheNew) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    World world;
    const std::function<void()> update = betaAndItsUpdate(world);
    const Snapshot updated = changedBy(world.game, update);
    ASSERT_EQ(updated.at("assets/cars/Beta/new.dds"), "new");
    ASSERT_EQ(updated.at("assets/cars/Beta/mine.dds"), "mine");
    crashAtEveryStep(world.game, update, timeless(snapshot(world.game)), updated,
                     {.change = "update of Beta", .runsAgain = true});
}

// The two ways an update of an earlier version, which moved the old car folder aside and made a
// new one, had its old car folder taken for the new one and removed with the player's file in it: a power cut that kept the journal's records of the move and of the new
// folder but neither the move nor the new folder; and a recovery that had moved the old folder
// back, killed before it removed the journal.
TEST(Crash, AnUpdatesOldCarFolderIsNeverTakenForItsNewOne) {
    ScopedConfigHome config;
    World world;
    (void)betaAndItsUpdate(world);
    const fs::path beta = world.game / "assets" / "cars" / "Beta";
    const Snapshot before = timeless(snapshot(world.game));
    {
        SCOPED_TRACE("the move and the new folder lost, their records kept");
        startJournal(world.game, {beginRecord("update of Beta"), movedRecord(beta, ".kvx-removing"),
                                  folderCreatedRecord(beta), newFolderTreeRecord(beta)});
        (void)recoverAsAStartWould(world.game);
        EXPECT_EQ(timeless(snapshot(world.game)), before);
    }
    if (!canFork())
        return;
    SCOPED_TRACE("the old folder moved back, the recovery killed");
    // As an update of an earlier version left it: the old folder moved aside, the new one begun.
    fs::rename(beta, beta.parent_path() / ".kvx-removing");
    fs::create_directory(beta);
    writeBytes(beta / "new.dds", "new");
    startJournal(world.game, {beginRecord("update of Beta"), movedRecord(beta, ".kvx-removing"),
                              folderCreatedRecord(beta), newFolderTreeRecord(beta)});
    // Killed once it has moved the old folder back, before it syncs that.
    ASSERT_TRUE(crashBetween(faults::Step::Rename, faults::Step::SyncFolder,
                             [&] { (void)recoverAsAStartWould(world.game); }));
    ASSERT_TRUE(fs::exists(journalPath(world.game)));
    ASSERT_EQ(readBytes(beta / "mine.dds"), "mine");
    (void)recoverAsAStartWould(world.game);
    EXPECT_EQ(timeless(snapshot(world.game)), before);
}

TEST(Crash, ACrashDuringRecoveryIsRecoveredByTheNextStart) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    const Snapshot installed = installedGame();
    const std::size_t commit = commitStep();
    // With the car folder and a text file changed; with everything but the commit; after it.
    for (const std::size_t crash : {commit - 8, commit, commit + 2}) {
        Steps recovery;
        {
            World world;
            ASSERT_TRUE(crashAt(crash, Stop::Exit, [&] { install(world); }));
            recovery = countSteps([&] { recoverGame(GameLock::take(world.game)); });
        }
        ASSERT_GT(recovery.names.size(), 3u);
        for (std::size_t k = 1; k <= recovery.names.size(); ++k) {
            SCOPED_TRACE("install stopped before step " + std::to_string(crash) +
                         ", recovery before its step " + std::to_string(k) + ": " +
                         recovery.names[k - 1]);
            World world;
            ASSERT_TRUE(crashAt(crash, Stop::Exit, [&] { install(world); }));
            ASSERT_TRUE(crashAt(k, Stop::Kill, [&] { recoverGame(GameLock::take(world.game)); }));
            const std::string said = recoverAsAStartWould(world.game);
            EXPECT_TRUE(timeless(snapshot(world.game)) ==
                        (crash > commit ? installed : world.before))
                << said;
        }
    }
}

// The byte offsets at which the journal's records begin, and its end.
std::vector<std::size_t> recordStarts(const std::string& journal) {
    std::vector<std::size_t> starts{0};
    for (std::size_t at = 0; at + 4 <= journal.size();) {
        std::size_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = length * 256 + static_cast<unsigned char>(journal[at + std::size_t(i)]);
        at += 8 + length;
        starts.push_back(at);
    }
    return starts;
}

// Recovers a game left with a spoiled journal: whatever the readable records name is undone,
// the rest is named, and the journal goes.
void checkRecoveryOf(World& world, const Snapshot& crashed, const std::string& journal) {
    restoreSnapshot(world.game, crashed);
    writeBytes(journalPath(world.game), journal);
    const JournalContents contents = decodeJournal(journal, world.game);
    const std::string said = recoverAsAStartWould(world.game);
    EXPECT_FALSE(fs::exists(journalPath(world.game)));
    for (const JournalRecord& record : contents.records) {
        const std::string name = record.path.lexically_relative(world.game).string();
        if (record.kind == JournalRecord::Kind::FileCreated) {
            EXPECT_FALSE(fs::exists(record.path)) << name;
        }
        if (record.kind == JournalRecord::Kind::Replaced) {
            EXPECT_EQ(readBytes(record.path), world.before.at(name)) << name;
            EXPECT_NE(said.find(record.path.string()), std::string::npos) << said;
        }
    }
    if (contents.unreadableFrom) {
        EXPECT_NE(said.find("from byte " + std::to_string(*contents.unreadableFrom) +
                            " on, could not be read"),
                  std::string::npos)
            << said;
    }
}

TEST(Crash, AJournalCutAtEveryByteOrWithAFlippedByteUndoesWhatCanBeRead) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    World world;
    // Stopped just before the commit: every record but that one is in the journal.
    ASSERT_TRUE(crashAt(commitStep(), Stop::Exit, [&] { install(world); }));
    const std::string journal = readBytes(journalPath(world.game));
    fs::remove(journalPath(world.game));
    const Snapshot crashed = timeless(snapshot(world.game));
    const std::vector<std::size_t> starts = recordStarts(journal);
    ASSERT_EQ(starts.back(), journal.size());
    ASSERT_EQ(decodeJournal(journal, world.game).records.size(), starts.size() - 1);

    for (std::size_t cut = 0; cut <= journal.size(); ++cut) {
        SCOPED_TRACE("journal cut to " + std::to_string(cut) + " bytes");
        const JournalContents contents = decodeJournal(journal.substr(0, cut), world.game);
        // Whole records are read; a cut inside one makes it, and only it, unreadable.
        const auto whole = std::upper_bound(starts.begin(), starts.end(), cut) - starts.begin() - 1;
        EXPECT_EQ(contents.records.size(), std::size_t(whole));
        EXPECT_EQ(contents.unreadableFrom.has_value(), cut != starts[std::size_t(whole)]);
        checkRecoveryOf(world, crashed, journal.substr(0, cut));
    }
    checkRecoveryOf(world, crashed, journal);
    EXPECT_EQ(timeless(snapshot(world.game)), world.before);

    // Any flipped byte spoils its record and no other; recovery is run on one in each record.
    for (std::size_t at = 0; at < journal.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " of the journal flipped");
        std::string flipped = journal;
        flipped[at] = char(~flipped[at]);
        const auto record = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
        EXPECT_EQ(decodeJournal(flipped, world.game).unreadableFrom, starts[std::size_t(record)]);
        if (at == (starts[std::size_t(record)] + starts[std::size_t(record) + 1]) / 2)
            checkRecoveryOf(world, crashed, flipped);
    }
}

TEST(Crash, AFileChangedSinceTheCrashIsLeftAloneAndNamed) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    World world;
    ASSERT_TRUE(crashAt(commitStep(), Stop::Exit, [&] { install(world); }));
    const fs::path edited = world.game / "assets/strings/uk/Car_Strings_UK.txt";
    writeBytes(edited, "the player's own\r\n");
    const std::string said = recoverAsAStartWould(world.game);
    EXPECT_EQ(readBytes(edited), "the player's own\r\n");
    EXPECT_NE(said.find("changed after the installer stopped:\n" + edited.string()),
              std::string::npos)
        << said;
    // Everything else is as it was; the old content stays beside the edited file, named.
    Snapshot expected = world.before;
    expected["assets/strings/uk/Car_Strings_UK.txt"] = "the player's own\r\n";
    expected["assets/strings/uk/.Car_Strings_UK.txt.kvx-old"] =
        world.before.at("assets/strings/uk/Car_Strings_UK.txt");
    EXPECT_EQ(timeless(snapshot(world.game)), expected);
    EXPECT_NE(said.find(".Car_Strings_UK.txt.kvx-old"), std::string::npos) << said;
}

TEST(Crash, AnotherCarsInstallerRecoversTheGameFirst) {
    SKIP_WITHOUT_FORK();
    ScopedConfigHome config;
    World world;
    ASSERT_TRUE(crashAt(commitStep() - 3, Stop::Kill, [&] { install(world); }));
    // A second package, for the car Wasp, installed into the same game.
    const fs::path wasp = world.root.path / "wasp";
    writeBytes(wasp / "Wasp.h", "");
    writeBytes(wasp / "Wasp_Info.txt", crlfLines(numbered("w", 19)));
    InstallState state = readyState(wasp, world.game);
    state.carName = "Wasp";
    RecordingUi ui;
    ASSERT_EQ(runInstall(state, ui), InstallOutcome::Installed);
    EXPECT_NE(ui.calls.front().find("installation of Beetle did not finish"), std::string::npos)
        << ui.calls.front();
    EXPECT_FALSE(fs::exists(world.game / "assets/cars/Beetle"));
    // The text files hold Wasp's entries and nothing of Beetle's.
    for (const char* file :
         {"assets/cars/Car_Descriptor.txt", "assets/strings/uk/Car_Strings_UK.txt"}) {
        const std::string text = readBytes(world.game / file);
        EXPECT_NE(text.find("w1"), std::string::npos) << file;
        EXPECT_EQ(text.find("a1\r\n"), std::string::npos) << file;
        EXPECT_EQ(text.find("b1\r\n"), std::string::npos) << file;
    }
}

TEST(Crash, StartUpPutsTheGameBackBeforeTheWindowShowsThePackage) {
    ScopedConfigHome config;
    World world;
    writeBytes(config.settingFile(), world.game.string() + "\r\n");
    // A journal as an install leaves it once it has created the car folder and copied a file.
    const fs::path car = world.game / "assets" / "cars" / "Beetle";
    startJournal(world.game, {beginRecord("installation of Beetle"), folderCreatedRecord(car),
                              fileCreatedRecord(car / "Beetle.h")});
    fs::create_directory(car);
    writeBytes(car / "Beetle.h", "// header\r\n");

    InstallState state;
    state.packageFolder = world.package;
    RecordingUi ui;
    ASSERT_EQ(startUp(state, ui), StartUpResult::Ready);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_TRUE(ui.calls.front().starts_with("message: The installation of Beetle did not finish"))
        << ui.calls.front();
    EXPECT_NE(ui.calls.front().find(car.string()), std::string::npos) << ui.calls.front();
    EXPECT_EQ(ui.calls[1].rfind("item: ", 0), 0u);
    EXPECT_EQ(timeless(snapshot(world.game)), world.before);
}

// The journal's fingerprints are the standard XXH64, and CRC-32 for journals of earlier versions,
// alike whether the bytes come whole, in pieces split anywhere, or read from a file.
TEST(Crash, FingerprintsAreTheStandardHashesWholeInPiecesOrFromAFile) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += char(i * 31 + i / 7);
    // Published values, below, at and past one 32-byte stripe, and of the bytes the cases use.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(xxh64(""), 0xEF46DB3751D8E999u);
    EXPECT_EQ(xxh64("a"), 0xD24EC4F1A98C6E5Bu);
    EXPECT_EQ(xxh64("123456789"), 0x8CB841DB40E6AE83u);
    EXPECT_EQ(xxh64("Nobody inspects the spammish repetition"), 0xFBCEA83C8A378BF1u);
    EXPECT_EQ(xxh64(bytes.substr(0, 100)), 0x1C4477680405B2E4u);
    EXPECT_EQ(xxh64(bytes), 0x0D41895A74AA4E9Fu);
    EXPECT_EQ(fingerprintOf(bytes, FingerprintMethod::Crc32).hash, crc32(bytes));

    for (const FingerprintMethod method : {FingerprintMethod::Crc32, FingerprintMethod::Xxh64}) {
        const Fingerprint whole = fingerprintOf(bytes, method);
        EXPECT_EQ(whole.size, bytes.size());
        EXPECT_EQ(whole.method, method);
        // Two pieces split at every point, over every place in a stripe and past two stripes.
        const std::string_view head = std::string_view(bytes).substr(0, 100);
        for (std::size_t split = 0; split <= head.size(); ++split) {
            FingerprintInPieces print;
            print.method = method;
            addPiece(print, head.substr(0, split));
            addPiece(print, head.substr(split));
            EXPECT_EQ(finished(print), fingerprintOf(head, method)) << split;
        }
        for (const std::size_t piece : {1, 3, 8, 31, 32, 33, 4097}) {
            FingerprintInPieces print;
            print.method = method;
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                addPiece(print, std::string_view(bytes).substr(at, piece));
            EXPECT_EQ(finished(print), whole) << piece;
        }
        TempDir dir;
        writeBytes(dir.path / "Car_Strings_US.txt", bytes);
        EXPECT_EQ(fingerprintOfFile(dir.path / "Car_Strings_US.txt", method), whole);
    }
    EXPECT_NE(fingerprintOf(bytes, FingerprintMethod::Crc32), fingerprintOf(bytes));
}

// A journal that an earlier version left after a crash names CRC-32 fingerprints (tag 1): it
// still reads, writes back byte for byte, and the game is put back by those fingerprints.
TEST(Crash, AJournalWithCrcFingerprintsFromAnEarlierVersionIsStillPutBack) {
    const auto number = [](std::uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const auto text = [&](const std::string& value) { return number(value.size(), 4) + value; };
    const auto crcContent = [&](const std::string& bytes) {
        return '\x01' + number(bytes.size(), 8) + number(crc32(bytes), 4);
    };
    const auto record = [&](const std::string& payload) {
        return number(payload.size(), 4) + number(crc32(payload), 4) + payload;
    };
    const std::string oldName = ".Car_Strings_US.txt.kvx-old";
    const std::string newName = ".Car_Strings_US.txt.kvx-new";
    const std::string usStrings = "assets/strings/us/Car_Strings_US.txt";
    const std::string journal =
        record("B" + text("installation of Beetle")) +
        record("R" + text(usStrings) + text(newName) + text(oldName) + crcContent("old\r\n")) +
        record("N" + text(usStrings) + crcContent("old\r\nnew\r\n"));

    TempDir dir;
    const fs::path target = dir.path / "assets" / "strings" / "us" / "Car_Strings_US.txt";
    fs::create_directories(target.parent_path());
    const JournalContents contents = decodeJournal(journal, dir.path);
    ASSERT_EQ(contents.records.size(), 3u);
    EXPECT_FALSE(contents.unreadableFrom);
    EXPECT_EQ(contents.records[1].content,
              (Fingerprint{5, crc32("old\r\n"), FingerprintMethod::Crc32}));
    std::string again;
    for (const JournalRecord& each : contents.records)
        again += encodeRecord(each, dir.path);
    EXPECT_EQ(again, journal);

    struct Case {
        std::string now;      // the target when recovery runs
        std::string expected; // the target after it
        bool putBack;
    };
    for (const Case& c :
         {Case{"old\r\nnew\r\n", "old\r\n", true}, Case{"edited\r\n", "edited\r\n", false}}) {
        writeBytes(target, c.now);
        writeBytes(target.parent_path() / oldName, "old\r\n");
        writeBytes(journalPath(dir.path), journal);
        const RecoveryReport report = recoverGame(GameLock::take(dir.path));
        EXPECT_TRUE(report.failures.empty()) << c.now;
        EXPECT_EQ(readBytes(target), c.expected);
        EXPECT_EQ(report.putBack.size(), c.putBack ? 1u : 0u) << c.now;
        if (!c.putBack) {
            // Left alone, and its old content, which the CRC recognises, named where it is kept.
            ASSERT_EQ(report.leftAlone.size(), 1u);
            EXPECT_EQ(report.leftAlone[0].second, target.parent_path() / oldName);
            fs::remove(target.parent_path() / oldName);
        }
        EXPECT_FALSE(fs::exists(target.parent_path() / oldName)) << c.now;
        EXPECT_FALSE(fs::exists(journalPath(dir.path)));
    }
}

// Either program recovers the other's crash: a journal's paths are written with "/" on every
// system, and one that an earlier Windows version wrote with "\\" still reads.
TEST(Crash, AJournalWrittenOnTheOtherSystemIsPutBack) {
    const auto number = [](std::uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const auto text = [&](const std::string& value) { return number(value.size(), 4) + value; };
    const auto record = [&](const std::string& payload) {
        return number(payload.size(), 4) + number(crc32(payload), 4) + payload;
    };
    const auto content = [&](const std::string& bytes) {
        const Fingerprint print = fingerprintOf(bytes);
        return '\x03' + number(print.size, 8) + number(print.hash, 8);
    };
    for (const char separator : {'/', '\\'}) {
        SCOPED_TRACE(std::string("joined by ") + separator);
        const auto path = [&](std::initializer_list<const char*> parts) {
            std::string joinedPath;
            for (const char* part : parts)
                joinedPath += (joinedPath.empty() ? "" : std::string(1, separator)) + part;
            return joinedPath;
        };
        World world;
        // An install stopped after its rename of the US strings file and its first copy.
        const fs::path us = world.game / "assets" / "strings" / "us" / "Car_Strings_US.txt";
        const fs::path car = world.game / "assets" / "cars" / "Beetle";
        const std::string old = readBytes(us);
        const std::string us1 = path({"assets", "strings", "us", "Car_Strings_US.txt"});
        const std::string journal =
            record("B" + text("installation of Beetle")) +
            record("R" + text(us1) + text(".Car_Strings_US.txt.kvx-new") +
                   text(".Car_Strings_US.txt.kvx-old") + content(old)) +
            record("D" + text(path({"assets", "cars", "Beetle"}))) +
            record("T" + text(path({"assets", "cars", "Beetle"}))) +
            record("N" + text(us1) + content(old + "new\r\n"));
        writeBytes(journalPath(world.game), journal);
        fs::create_hard_link(us, us.parent_path() / ".Car_Strings_US.txt.kvx-old");
        fs::remove(us);
        writeBytes(us, old + "new\r\n");
        fs::create_directory(car);
        writeBytes(car / "Beetle.h", "");
        const JournalContents contents = decodeJournal(journal, world.game);
        EXPECT_FALSE(contents.unreadableFrom);
        ASSERT_EQ(contents.records.size(), 5u);
        EXPECT_EQ(contents.records[1].path, us);
        EXPECT_EQ(contents.records[3].path, car);
        // Written again, it is the "/" form.
        EXPECT_EQ(encodeRecord(contents.records[3], world.game),
                  record("T" + text("assets/cars/Beetle")));
        const std::string said = recoverAsAStartWould(world.game);
        EXPECT_NE(said.find("has been put back as it was"), std::string::npos) << said;
        EXPECT_EQ(timeless(snapshot(world.game)), world.before);
    }
}

TEST(Crash, AMergedFilesOldContentGoesWithItsReplacedRecordAndIsCheckedThere) {
    TempDir dir;
    const fs::path target = dir.path / "assets" / "strings" / "us" / "Car_Strings_US.txt";
    fs::create_directories(target.parent_path());
    writeBytes(target, "old\r\n");
    const std::string oldName = ".Car_Strings_US.txt.kvx-old";
    const std::string newName = ".Car_Strings_US.txt.kvx-new";
    const Fingerprint oldPrint = fingerprintOf("old\r\n");
    const Fingerprint newPrint = fingerprintOf("old\r\nnew\r\n");
    const std::string begin = encodeRecord(beginRecord("installation of Beetle"), dir.path);
    const std::string replacing =
        encodeRecord(replacingRecordOldContentLater(target, newName, oldName), dir.path);
    const std::string replaced = encodeRecord(replacedRecord(target, newPrint, oldPrint), dir.path);

    // Read back as written, and a replaced record without an old content (older journals) too.
    const JournalContents contents = decodeJournal(begin + replacing + replaced, dir.path);
    ASSERT_EQ(contents.records.size(), 3u);
    EXPECT_FALSE(contents.unreadableFrom);
    EXPECT_TRUE(contents.records[1].oldContentInReplaced);
    EXPECT_FALSE(contents.records[1].content);
    EXPECT_EQ(contents.records[2].oldContent, oldPrint);
    const JournalContents older =
        decodeJournal(begin + encodeRecord(replacedRecord(target, newPrint), dir.path), dir.path);
    ASSERT_EQ(older.records.size(), 2u);
    EXPECT_FALSE(older.records[1].oldContent);

    // Stopped after the replacing record: the target, old or edited since, is untouched and the
    // temporary file goes.
    for (const std::string& now : {std::string("old\r\n"), std::string("edited\r\n")}) {
        writeBytes(target, now);
        writeBytes(target.parent_path() / newName, "old\r\nne");
        writeBytes(journalPath(dir.path), begin + replacing);
        const RecoveryReport report = recoverGame(GameLock::take(dir.path));
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(readBytes(target), now);
        EXPECT_FALSE(fs::exists(target.parent_path() / newName));
        EXPECT_FALSE(fs::exists(journalPath(dir.path)));
    }

    // Stopped after the rename: the kept old content is put back, as the replaced record names it.
    writeBytes(target, "old\r\nnew\r\n");
    writeBytes(target.parent_path() / oldName, "old\r\n");
    writeBytes(journalPath(dir.path), begin + replacing + replaced);
    const RecoveryReport report = recoverGame(GameLock::take(dir.path));
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(readBytes(target), "old\r\n");
    EXPECT_FALSE(fs::exists(target.parent_path() / oldName));
}

namespace {

// The folder of an entry in a snapshot, "." for the top.
std::string folderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

bool isIn(const std::string& name, const std::string& entry) {
    return name == entry || name.starts_with(entry + "/");
}

// How a model run takes the syncs of the work.
struct SyncModel {
    // False: the file system has no sync of itself (as on Windows), so that each file and folder
    // is synced instead; the model answers each such sync as the system would.
    bool wholeFileSystem = true;
    // A sync of the game (counted from 1 in the order they come) that makes nothing durable, as
    // if it were not there; 0: none.
    std::size_t dropped = 0;
    // Whether the run ends at the first case that fails, for a run that only asks whether one does.
    bool untilFirstFailure = false;
    // Whether the recovery of a crash is itself crashed at each of its steps, losing what it had
    // not synced, and recovered again.
    bool recoveriesCrashed = false;
};

struct ModelRun {
    std::size_t syncs = 0;             // of the game's files and folders, or of all of it
    std::size_t cases = 0;             // crash states recovered
    std::vector<std::string> failures; // the cases the next start did not bring to before or after
};

// The ways a model run syncs: the whole file system where the system can (each file besides, for
// a file system that cannot), and each file alone. Windows has no sync of a whole volume for a
// player, and its run would only repeat the second.
#ifdef _WIN32
const std::vector<bool> wholeSyncs{false};
#else
const std::vector<bool> wholeSyncs{true, false};
#endif

// Under wine each state costs many times what it costs on Linux: Windows loses each change alone
// and all of them, and leaves the recoveries crashed again and the pairs of changes to Linux,
// where the same rounds and the same recovery run all of it.
#ifdef _WIN32
constexpr bool wholeModel = false;
#else
constexpr bool wholeModel = true;
#endif

struct StepSeen {
    faults::Step step;
    std::string path; // game-relative
    bool syncs = false;
};

// What a run of work did to the game: its whole content before each step and after the last.
struct Trace {
    std::vector<Snapshot> states;
    std::vector<StepSeen> steps;
    std::size_t syncs = 0;
    std::size_t droppedStep = 0; // the step whose sync was dropped; 0: none
};

Trace traceOf(const fs::path& game, const std::function<void()>& work, const SyncModel& model) {
    Trace trace;
    const auto inGame = [](const std::string& path) { return !path.starts_with(".."); };
    // The states as the disk holds them, receipts' times included: a state is put back on the
    // disk for recovery, which must find each file's bytes as the change fingerprinted them.
    faults::setHook([&](faults::Step step, const fs::path& path) -> std::error_code {
        trace.states.push_back(snapshot(game));
        StepSeen seen{step, path.lexically_normal().lexically_relative(game).generic_string()};
        if (seen.path.empty())
            seen.path = ".";
        const bool sync = step == faults::Step::Sync || step == faults::Step::SyncFolder ||
                          step == faults::Step::SyncAll;
        std::error_code answer;
        if (step == faults::Step::SyncAll && !model.wholeFileSystem)
            answer = std::make_error_code(std::errc::function_not_supported);
        else if (sync && (step == faults::Step::SyncAll || inGame(seen.path))) {
            seen.syncs = ++trace.syncs != model.dropped;
            if (!seen.syncs)
                trace.droppedStep = trace.steps.size() + 1;
        }
        trace.steps.push_back(seen);
        return answer;
    });
    work();
    faults::setHook(nullptr);
    trace.states.push_back(snapshot(game));
    return trace;
}

// A change of one folder's entries by one step: its outermost changed entries there.
struct FolderChange {
    std::size_t step; // 1-based
    std::string folder;
    std::vector<std::string> entries;
};

std::vector<FolderChange> folderChanges(const Trace& trace) {
    std::vector<FolderChange> changes;
    for (std::size_t i = 1; i < trace.states.size(); ++i) {
        const Snapshot& was = trace.states[i - 1];
        const Snapshot& is = trace.states[i];
        std::set<std::string> changed;
        for (const auto& [name, bytes] : was)
            if (!is.contains(name) || is.at(name) != bytes)
                changed.insert(name);
        for (const auto& [name, bytes] : is)
            if (!was.contains(name))
                changed.insert(name);
        std::map<std::string, std::vector<std::string>> byFolder;
        for (const std::string& name : changed) {
            const std::string folder = folderOf(name);
            // Bytes written into a file that stays are not a change of its folder's entries; a
            // file's content is synced with the file itself.
            if (changed.contains(folder) ||
                (was.contains(name) && is.contains(name) && was.at(name) != "<folder>" &&
                 trace.steps[i - 1].step != faults::Step::Rename))
                continue;
            byFolder[folder].push_back(name);
        }
        for (auto& [folder, entries] : byFolder)
            changes.push_back({i, folder, std::move(entries)});
    }
    return changes;
}

// Whether a later change b cannot stay on the disk without the earlier a: it changes one of a's
// entries again, or something inside one of them.
bool dependsOn(const FolderChange& b, const FolderChange& a) {
    for (const std::string& entry : a.entries) {
        if (isIn(b.folder, entry))
            return true;
        for (const std::string& other : b.entries)
            if (isIn(other, entry) || isIn(entry, other))
                return true;
    }
    return false;
}

// A power cut on a file system that keeps no order among changes not yet synced: any of them may
// be lost while later ones stay, except that a change cannot stay without an earlier change of the
// same entry. Each change of a folder's entries (a step's new, renamed or removed entries there)
// counts as synced once a later step syncs that folder or the whole file system; the bytes
// written into a file, once a later step syncs that file or the whole file system (which makes
// durable everything written before it). Until then, a file may hold what it held when it was
// last synced (nothing, if it never was), and a file renamed keeps what its bytes were. For a
// crash before every step, visit gets the state with nothing lost, with each unsynced change lost
// (with what depends on it), each two, all, each file's unsynced bytes lost, and all of those;
// only the first and the last of these where extremesOnly. Each state once per step.
// visit's last argument says whether the state is one of those two.
void forEachCrashState(
    const Trace& trace, bool extremesOnly,
    const std::function<void(const Snapshot&, const std::string&, bool)>& visit) {
    const std::vector<FolderChange> changes = folderChanges(trace);
    const auto& states = trace.states;
    const auto& steps = trace.steps;
    const auto syncedBetween = [&](const std::string& folder, std::size_t from, std::size_t to) {
        for (std::size_t j = from; j <= to && j <= steps.size(); ++j)
            if (steps[j - 1].syncs &&
                (steps[j - 1].step == faults::Step::SyncAll ||
                 (steps[j - 1].step == faults::Step::SyncFolder && steps[j - 1].path == folder)))
                return true;
        return false;
    };
    // The bytes of each file written during the work that are on the disk, as of the crash.
    std::map<std::string, std::string> durableBytes;
    for (std::size_t k = 1; k <= states.size(); ++k) {
        const Snapshot& now = states[k - 1];
        if (k > 1) {
            // What step k - 1 did to the bytes of the files it names.
            const StepSeen& step = steps[k - 2];
            const Snapshot& was = states[k - 2];
            const auto bytesIn = [](const Snapshot& state, const std::string& name) {
                return state.contains(name) ? state.at(name) : std::string();
            };
            switch (step.step) {
            case faults::Step::Create:
            case faults::Step::Append:
            case faults::Step::Write:
            case faults::Step::Copy:
                if (!durableBytes.contains(step.path))
                    durableBytes[step.path] = bytesIn(was, step.path);
                break;
            case faults::Step::Rename:
                // The renamed file's bytes go with it to its new name.
                if (const auto it = durableBytes.find(step.path); it != durableBytes.end()) {
                    for (const auto& [name, bytes] : now)
                        if (name != step.path && folderOf(name) == folderOf(step.path) &&
                            was.contains(step.path) && bytes == was.at(step.path) &&
                            (!was.contains(name) || was.at(name) != bytes))
                            durableBytes[name] = it->second;
                    durableBytes.erase(step.path);
                }
                break;
            default:
                break;
            }
            if (step.syncs)
                for (auto& [name, bytes] : durableBytes)
                    if (step.step == faults::Step::SyncAll ||
                        (step.step == faults::Step::Sync && step.path == name))
                        bytes = bytesIn(was, name);
        }
        // Up to the sync dropped, the crashes are those of the work with all its syncs.
        if (k <= trace.droppedStep)
            continue;
        std::vector<std::size_t> unsynced;
        for (std::size_t c = 0; c < changes.size(); ++c)
            if (changes[c].step < k && !syncedBetween(changes[c].folder, changes[c].step + 1, k - 1))
                unsynced.push_back(c);
        std::vector<std::string> unsyncedBytes;
        for (const auto& [name, bytes] : durableBytes)
            if (now.contains(name) && now.at(name) != bytes && now.at(name) != "<folder>")
                unsyncedBytes.push_back(name);
        // A change lost takes every later unsynced change that depends on it.
        const auto closure = [&](std::set<std::size_t> lost) {
            for (bool grew = true; grew;) {
                grew = false;
                for (const std::size_t b : unsynced)
                    if (!lost.contains(b))
                        for (const std::size_t a : lost)
                            if (changes[b].step > changes[a].step &&
                                dependsOn(changes[b], changes[a])) {
                                lost.insert(b);
                                grew = true;
                                break;
                            }
            }
            return lost;
        };
        std::set<Snapshot> seen;
        const auto crash = [&](const std::set<std::size_t>& lostChanges,
                               const std::vector<std::string>& lostBytes, bool extreme = false) {
            Snapshot state = now;
            std::string what = "crash before step " + std::to_string(k) + " (" +
                               std::string(faults::nameOf(steps.size() >= k
                                                              ? steps[k - 1].step
                                                              : faults::Step::Status)) +
                               ")";
            // Newest first, each entry back as it was before its change.
            for (auto it = lostChanges.rbegin(); it != lostChanges.rend(); ++it) {
                const FolderChange& change = changes[*it];
                // A change within a folder removed or replaced since, and kept so, is gone with
                // the folder.
                if (change.folder != "." && !state.contains(change.folder))
                    continue;
                bool folderReplaced = false;
                for (std::size_t later = *it + 1; later < changes.size(); ++later)
                    if (changes[later].step < k && !lostChanges.contains(later))
                        for (const std::string& entry : changes[later].entries)
                            folderReplaced = folderReplaced || isIn(change.folder, entry);
                if (folderReplaced)
                    continue;
                for (const std::string& entry : change.entries) {
                    std::erase_if(state, [&](const auto& item) { return isIn(item.first, entry); });
                    for (const auto& [name, bytes] : states[change.step - 1])
                        if (isIn(name, entry))
                            state[name] = bytes;
                }
                what += ", losing " + std::string(faults::nameOf(steps[change.step - 1].step)) +
                        " " + change.entries.front() + " (step " + std::to_string(change.step) +
                        ")";
            }
            for (const std::string& name : lostBytes)
                if (state.contains(name) && state.at(name) != "<folder>") {
                    state[name] = durableBytes.at(name);
                    what += ", losing the unsynced bytes of " + name;
                }
            if (seen.insert(state).second)
                visit(state, what, extreme);
        };
        std::set<std::size_t> all(unsynced.begin(), unsynced.end());
        crash({}, {}, true);
        if (!extremesOnly) {
            for (const std::size_t c : unsynced)
                crash(closure({c}), {});
            if (wholeModel && unsynced.size() <= 12)
                for (std::size_t i = 0; i < unsynced.size(); ++i)
                    for (std::size_t j = i + 1; j < unsynced.size(); ++j)
                        crash(closure({unsynced[i], unsynced[j]}), {});
            for (const std::string& name : unsyncedBytes)
                crash({}, {name});
            crash(all, {});
            crash({}, unsyncedBytes);
        }
        crash(all, unsyncedBytes, true);
    }
}

// Runs work from before, which must end at after, then recovers every state a power cut before
// each of its steps can leave (forEachCrashState) as the next start would: each must end at
// before or after. With recoveriesCrashed, the recovery of the state with nothing lost and of the
// one with everything lost is crashed in turn at each of its own steps, losing all or nothing of
// what it had not synced, and recovered again.
ModelRun runLosingEachUnsyncedChange(World& world, const std::function<void()>& work,
                                     const Snapshot& before, const Snapshot& after,
                                     SyncModel model = {}) {
    ModelRun run;
    const Trace trace = traceOf(world.game, work, model);
    run.syncs = trace.syncs;
    if (timeless(trace.states.back()) != after) {
        run.failures.push_back("the work did not end as expected");
        return run;
    }
    const auto recover = [&](const Snapshot& state, const std::string& what) {
        if (model.untilFirstFailure && !run.failures.empty())
            return;
        restoreSnapshot(world.game, state);
        // What is on the disk matters here, not how durably recovery puts it there.
        faults::setSyncsSkipped(true);
        const std::string said = recoverAsAStartWould(world.game);
        faults::setSyncsSkipped(false);
        const Snapshot recovered = timeless(snapshot(world.game));
        ++run.cases;
        if (recovered != before && recovered != after)
            run.failures.push_back(what + "\n" + said);
    };
    // Each state's recovery is crashed once, however many crashes leave it.
    std::set<Snapshot> traced;
    forEachCrashState(trace, false, [&](const Snapshot& state, const std::string& what, bool extreme) {
        recover(state, what);
        // Only a state with a journal gives its recovery anything to do.
        if (!wholeModel || !model.recoveriesCrashed || !extreme || !state.contains(std::string(journalFileName)) ||
            !traced.insert(state).second)
            return;
        restoreSnapshot(world.game, state);
        const Trace recovery =
            traceOf(world.game, [&] { (void)recoverAsAStartWould(world.game); }, model);
        forEachCrashState(recovery, true, [&](const Snapshot& again, const std::string& how, bool) {
            recover(again, what + "; then its recovery: " + how);
        });
    });
    restoreSnapshot(world.game, before);
    return run;
}

void checkLosingEachUnsyncedFolderChange(World& world, const std::function<void()>& work,
                                         const Snapshot& before, const Snapshot& after,
                                         SyncModel model = {}) {
    const ModelRun run = runLosingEachUnsyncedChange(world, work, before, after, model);
    EXPECT_GT(run.cases, 0u);
    std::cout << "[  model   ] " << run.cases << " crash states, " << run.failures.size()
              << " broken\n";
    for (std::size_t i = 0; i < run.failures.size() && i < 20; ++i)
        ADD_FAILURE() << run.failures[i];
}

} // namespace

// On a file system that is synced whole, and on one where each file and folder is.
TEST(Crash, LosingAnyUnsyncedFolderChangeAtAnyStepOfAnInstallLeavesTheGameBeforeOrAfter) {
    ScopedConfigHome config;
    const Snapshot installed = installedGame();
    for (const bool whole : wholeSyncs) {
        SCOPED_TRACE(whole ? "synced whole" : "each file and folder synced");
        World world;
        checkLosingEachUnsyncedFolderChange(world, [&] { install(world); }, world.before, installed,
                                            {.wholeFileSystem = whole, .recoveriesCrashed = true});
    }
}

TEST(Crash, LosingAnyUnsyncedFolderChangeAtAnyStepOfAnUninstallLeavesTheGameBeforeOrAfter) {
    ScopedConfigHome config;
    for (const bool whole : wholeSyncs) {
        SCOPED_TRACE(whole ? "synced whole" : "each file and folder synced");
        World world;
        makeStringsCopiesOfUs(world.game);
        const Snapshot fresh = timeless(snapshot(world.game));
        install(world);
        const Snapshot installed = timeless(snapshot(world.game));
        checkLosingEachUnsyncedFolderChange(
            world,
            [&] {
                const fs::path folder = *findCarFolder(world.game, "Beetle");
                (void)uninstallCar(world.game, folder, *readReceipt(folder));
            },
            installed, fresh, {.wholeFileSystem = whole, .recoveriesCrashed = true});
    }
}

// Each sync an install makes is needed: without any one of them, some power cut leaves the game
// neither before nor after.
TEST(Crash, WithoutAnyOneOfAnInstallsSyncsSomePowerCutLeavesTheGameHalfChanged) {
#ifdef _WIN32
    GTEST_SKIP() << "a model run per sync takes most of an hour under wine; the rounds are the "
                    "same code on Linux, where this runs with each file synced as Windows does";
#endif
    ScopedConfigHome config;
    const Snapshot installed = installedGame();
    for (const bool whole : wholeSyncs) {
        World probe;
        const std::size_t syncs = runLosingEachUnsyncedChange(probe, [&] { install(probe); },
                                                              probe.before, installed, {whole})
                                      .syncs;
        ASSERT_GT(syncs, 0u);
        for (std::size_t dropped = 1; dropped <= syncs; ++dropped) {
            SCOPED_TRACE(std::string(whole ? "synced whole" : "each file and folder synced") +
                         ", without sync " + std::to_string(dropped) + " of " +
                         std::to_string(syncs));
            World world;
            const ModelRun run = runLosingEachUnsyncedChange(
                world, [&] { install(world); }, world.before, installed, {whole, dropped, true});
            EXPECT_FALSE(run.failures.empty());
        }
    }
}

namespace {

// A repair after a game update reset the texts, with Alpha's files lost and put back from its
// package or of the texts alone, on a file system synced whole and on one where each file and
// folder is.
void checkARepairLosingEachUnsyncedFolderChange(bool filesLost) {
    ScopedConfigHome config;
    for (const bool whole : wholeSyncs) {
        SCOPED_TRACE(whole ? "synced whole" : "each file and folder synced");
        World world;
        installAlphaAndBeta(world);
        const Snapshot repaired = timeless(snapshot(world.game));
        resetTexts(world);
        if (filesLost)
            loseAlphasFiles(world);
        const fs::path package = filesLost ? world.root.path / "Alpha" : fs::path();
        checkLosingEachUnsyncedFolderChange(
            world,
            [&] {
                RecordingUi ui;
                (void)repairGame(world.game, ui, package);
            },
            timeless(snapshot(world.game)), repaired,
            {.wholeFileSystem = whole, .recoveriesCrashed = true});
    }
}

} // namespace

TEST(Crash, LosingAnyUnsyncedFolderChangeAtAnyStepOfARepairThatPutsBackFilesLeavesBeforeOrAfter) {
    checkARepairLosingEachUnsyncedFolderChange(true);
}

// A repair of the texts alone sends its commit record to the disk with its renames: a power cut
// that keeps the record and loses a rename is finished by recovery.
TEST(Crash, LosingAnyUnsyncedFolderChangeAtAnyStepOfARepairOfTheTextsLeavesBeforeOrAfter) {
    checkARepairLosingEachUnsyncedFolderChange(false);
}

TEST(Crash, LosingAnyUnsyncedFolderChangeAtAnyStepOfAnUpdateLeavesTheOldCarOrTheNew) {
    ScopedConfigHome config;
    for (const bool whole : wholeSyncs) {
        SCOPED_TRACE(whole ? "synced whole" : "each file and folder synced");
        World world;
        const std::function<void()> update = betaAndItsUpdate(world);
        const Snapshot updated = changedBy(world.game, update);
        checkLosingEachUnsyncedFolderChange(world, update, timeless(snapshot(world.game)), updated,
                                            {.wholeFileSystem = whole, .recoveriesCrashed = true});
    }
}
