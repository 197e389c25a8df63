// Every command of the command line and every action of the windows, against a change that
// another installer has under way: each waits for its lock, then refuses, and the live change's
// journal and car folder are left as they are.

#include "car_list.h"
#include "cars/install_sequence.h"
#include "change/crash_journal.h"
#include "change/game_lock.h"
#include "command_line.h"
#include "exit_status.h"
#include "install_error.h"
#include "platform/file_system.h"
#include "platform/file_system_lock.h"
#include "start_up.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <sstream>

using namespace kvx;
using namespace kvx::test;

namespace {

// A game with Beetle installed from its package, and a live install of Wasp by another
// installer: its lock held (through an open of its own, which excludes this one as another
// process would) and its journal naming the car folder it has begun.
struct LiveChange {
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";
    std::optional<FileLock> held;
    Snapshot live;

    LiveChange() {
        makePackage(package);
        makeGame(game);
        InstallState state = readyState(package, game);
        RecordingUi ui;
        EXPECT_EQ(runInstall(state, ui), InstallOutcome::Installed);
        writeBytes(config.settingFile(), genericUtf8(game) + "\r\n");
        held = tryLockFile(game / pathFromUtf8(gameLockFileName));
        EXPECT_TRUE(held);
        const fs::path wasp = game / "assets" / "cars" / "Wasp";
        startJournal(game, {beginRecord("installation of Wasp"), newFolderTreeRecord(wasp)});
        fs::create_directory(wasp);
        writeBytes(wasp / "Wasp.h", "");
        live = timeless(snapshot(game));
    }
};

// What one command or action said, and how it ended.
struct Outcome {
    std::string said;
    int status = 0; // the exit status it ends with
};

Outcome commandLine(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    cli::Console console{out, err, false};
    Outcome outcome;
    outcome.status = cli::runCommandLine(arguments, console);
    outcome.said = out.str() + err.str();
    return outcome;
}

// A window's action over the core, as the window runs it: a refusal is what it shows.
Outcome windowAction(const std::function<std::string()>& action) {
    try {
        return {action(), Done};
    } catch (const InstallError& error) {
        return {error.description(), exitStatusOf(error.kind())};
    }
}

struct Case {
    const char* name;
    std::function<Outcome(LiveChange&)> run;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"install", [](LiveChange& s) {
             makePackage(s.root.path / "Hornet", "Hornet");
             return commandLine({"install", "--game", genericUtf8(s.game),
                                 genericUtf8(s.root.path / "Hornet")});
         }},
        {"uninstall", [](LiveChange& s) {
             return commandLine({"uninstall", "--game", genericUtf8(s.game), "Beetle"});
         }},
        {"uninstall --package", [](LiveChange& s) {
             return commandLine({"uninstall", "--game", genericUtf8(s.game), "--package",
                                 genericUtf8(s.package), "Beetle"});
         }},
        {"uninstall of a car not in the game", [](LiveChange& s) {
             return commandLine({"uninstall", "--game", genericUtf8(s.game), "Hornet"});
         }},
        {"repair", [](LiveChange& s) {
             return commandLine({"repair", "--game", genericUtf8(s.game)});
         }},
        {"repair --package", [](LiveChange& s) {
             return commandLine({"repair", "--game", genericUtf8(s.game), "--package",
                                 genericUtf8(s.package)});
         }},
        {"update", [](LiveChange& s) {
             return commandLine({"update", "--game", genericUtf8(s.game), genericUtf8(s.package)});
         }},
        {"the window's Install", [](LiveChange& s) {
             return windowAction([&] {
                 makePackage(s.root.path / "Hornet", "Hornet");
                 InstallState state = readyState(s.root.path / "Hornet", s.game);
                 RecordingUi ui;
                 (void)runInstall(state, ui);
                 return ui.calls.empty() ? std::string() : ui.calls.back();
             });
         }},
        {"Installed cars' Repair", [](LiveChange& s) {
             return windowAction([&] {
                 RecordingUi ui;
                 return coreCarActions().repair(s.game, s.package, ui);
             });
         }},
        {"Installed cars' Update", [](LiveChange& s) {
             return windowAction([&] {
                 RecordingUi ui;
                 return coreCarActions().update(s.game, s.package, ui);
             });
         }},
        {"Installed cars' Remove", [](LiveChange& s) {
             return windowAction([&] {
                 RecordingUi ui;
                 return coreCarActions().remove(s.game, "Beetle", ui);
             });
         }},
    };
    return all;
}

struct AnotherInstaller : testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(AnotherInstaller, AtWorkIsWaitedForThenRefusedAndItsChangeLeftAlone) {
    const Case& c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    LiveChange scene;
    const Outcome outcome = c.run(scene);
    EXPECT_NE(outcome.said.find("Another installer is changing this game ("), std::string::npos)
        << outcome.said;
    EXPECT_NE(outcome.said.find("). Wait for it to finish, then try again."), std::string::npos)
        << outcome.said;
    EXPECT_EQ(outcome.status, Failed);
    // Nothing was recovered from the live journal, and nothing else changed.
    EXPECT_EQ(timeless(snapshot(scene.game)), scene.live);
}

INSTANTIATE_TEST_SUITE_P(EveryCommandAndAction, AnotherInstaller,
                         testing::Range(std::size_t(0), cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : std::string(cases()[info.param].name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The looks that change nothing do not wait: the window's start and list show the game as the
// live change has left it so far, and recover nothing from its journal.
TEST(AnotherInstallerLooks, AtTheGameLeaveItsChangeAlone) {
    LiveChange scene;
    InstallState state;
    state.packageFolder = scene.package;
    RecordingUi ui;
    EXPECT_EQ(startUp(state, ui), StartUpResult::Ready);
    for (const std::string& call : ui.calls)
        EXPECT_FALSE(call.starts_with("message:")) << call;
    const Outcome listed = commandLine({"list", "--game", genericUtf8(scene.game)});
    EXPECT_EQ(listed.status, Done);
    EXPECT_NE(listed.said.find("Another installer is changing this game"), std::string::npos)
        << listed.said;
    EXPECT_EQ(timeless(snapshot(scene.game)), scene.live);
}
