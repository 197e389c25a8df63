// A link of the system underneath at one of the installer's own hidden names, as an archive
// unpacked into the game folder can leave: the installer never follows it to what it names. Under
// wine such a link carries no reparse-point attribute, and a removal or rename of it would act on
// its target; on Linux the link itself is what goes. A victim file and folder outside the game are
// compared byte for byte after every case.

#include "cars/uninstall.h"
#include "change/cars_note.h"
#include "change/crash_journal.h"
#include "change/game_lock.h"
#include "change/recovery.h"
#include "change/side_names.h"
#include "platform/file_system.h"
#include "install_error.h"
#include "install_world.h"
#include "test_support.h"
#include "unix_link.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kvx;
using namespace kvx::test;

namespace {

struct Outside {
    fs::path folder;
    fs::path victim = folder / "victim.txt";
    fs::path victimFolder = folder / "victim folder";
    fs::path nothing = folder / "made by the installer"; // where a dangling link points

    explicit Outside(fs::path at) : folder(std::move(at)) {
        writeBytes(victim, "the player's own text\r\n");
        writeBytes(victimFolder / "save.dat", "a saved game");
    }
};

enum class Target { File, Folder, Nothing };
enum class Action { Start, Install, Uninstall };

struct Case {
    const char* name;
    std::string hiddenName; // from the game folder
    Target target;
    Action action;
};

const std::string descriptor = "assets/cars/Car_Descriptor.txt";
const std::string removing = "assets/cars/" + std::string(removedCarFolderName);
const std::string noteTemporary = utf8Of(temporaryNameFor(pathFromUtf8(carsNoteFileName)));

void run(const World& world, Action action) {
    switch (action) {
    case Action::Start:
        // The start of every command: the lock taken, and a journal there recovered under it.
        recoverGame(GameLock::take(world.game));
        return;
    case Action::Install:
        install(world);
        return;
    case Action::Uninstall: {
        RecordingUi ui;
        (void)removeCar(world.game, "Beetle", receiptEntries, ui);
        return;
    }
    }
}

TEST(HiddenNameLinks, ALinkAtTheInstallersOwnNameIsNeverFollowed) {
    const std::vector<Case> cases = {
        {"the journal, to a file: any start", std::string(journalFileName), Target::File,
         Action::Start},
        {"the journal, to a folder: any start", std::string(journalFileName), Target::Folder,
         Action::Start},
        {"the lock, to a file", std::string(gameLockFileName), Target::File, Action::Install},
        {"the lock, to nothing", std::string(gameLockFileName), Target::Nothing, Action::Install},
        {"a text's new content", utf8Of(temporaryNameFor(pathFromUtf8(descriptor))), Target::File,
         Action::Install},
        {"a text's new content, to a folder", utf8Of(temporaryNameFor(pathFromUtf8(descriptor))),
         Target::Folder, Action::Install},
        {"a text's kept content", utf8Of(keptNameFor(pathFromUtf8(descriptor))), Target::File,
         Action::Install},
        {"a text's kept content, to a folder", utf8Of(keptNameFor(pathFromUtf8(descriptor))),
         Target::Folder, Action::Install},
        {"the cars note, to a file", std::string(carsNoteFileName), Target::File, Action::Install},
        {"the cars note's new content, to a file: any start", noteTemporary, Target::File,
         Action::Start},
        {"the cars note's new content, to a file", noteTemporary, Target::File, Action::Install},
        {"the cars note's new content, to a folder", noteTemporary, Target::Folder,
         Action::Install},
        {"the car folder on its way out, to a folder", removing, Target::Folder,
         Action::Uninstall},
        {"the car folder on its way out, to a file", removing, Target::File, Action::Uninstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const Outside outside(world.root.path / "outside");
        if (c.action == Action::Uninstall) {
            ASSERT_TRUE(installs(world));
        }
        const fs::path target = c.target == Target::File     ? outside.victim
                                : c.target == Target::Folder ? outside.victimFolder
                                                             : outside.nothing;
        makeUnixLink(target, world.game / pathFromUtf8(c.hiddenName));
        const auto outsideBefore = snapshot(outside.folder);
        // Refused, naming the entry, or done with the link itself: what it names stays as it was.
        try {
            run(world, c.action);
        } catch (const InstallError& error) {
            EXPECT_NE(error.description().find(utf8Of(pathFromUtf8(c.hiddenName).filename())),
                      std::string::npos)
                << error.description();
        }
        EXPECT_EQ(snapshot(outside.folder), outsideBefore);
        EXPECT_FALSE(entryExists(outside.nothing));
    }
}

} // namespace
