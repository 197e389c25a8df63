#include "cars/car_receipt.h"
#include "cars/car_states.h"
#include "platform/file_system.h"
#include "change/crash_journal.h"
#include "change/game_change.h"
#include "change/journal_room.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "cars/repair.h"
#include "platform/fault_seam.h"
#include "seam_reset.h"
#include "start_up.h"
#include "test_support.h"
#include "cars/update.h"
#include "platform/fault_seam.h"
#include "seam_reset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kvx;
using namespace kvx::test;

namespace {

const std::vector<std::string> threeCars = {"Alpha", "Beta", "Gamma"};

// The five game texts, by path in the game.
const std::vector<std::string> gameTexts = {
    "assets/cars/Car_Descriptor.txt", "assets/strings/us/Car_Strings_US.txt",
    "assets/strings/us/Car_Strings_USzombie.txt", "assets/strings/uk/Car_Strings_UK.txt",
    "assets/strings/uk/Car_Strings_UKzombie.txt"};

struct RepairGame : ::testing::Test {
    TempDir root;
    ScopedConfigHome config;
    // Built from root, so root has to stay declared above it: members are initialised in
    // declaration order. A test may point it at another game.
    fs::path game = root.path / "game";
    RecordingUi ui;
    std::map<std::string, std::string> fresh; // the game as makeGame left it

    void SetUp() override {
        makeGame(game);
        fresh = snapshot(game);
    }

    // The cars installed one after another, as a player's installs leave them.
    void installInOrder(const std::vector<std::string>& cars) { installInOrder(game, cars); }
    // Returns nothing because the ASSERT inside needs a void function. A failed install ends this
    // loop but not the calling test, which runs on with the cars installed so far.
    void installInOrder(const fs::path& into, const std::vector<std::string>& cars) {
        for (const std::string& car : cars) {
            const fs::path package = root.path / ("package-" + car);
            // A package folder that is already there is used as it stands. Tests rely on this to
            // install one package into two games, or to swap in a changed package under the same
            // name.
            if (!fs::exists(package))
                makeCarPackage(package, car);
            InstallState state = readyState(package, into);
            state.carName = car;
            ASSERT_EQ(runInstall(state, ui), InstallOutcome::Installed) << car;
        }
    }

    // What a game update or a file check does: the game's own five texts put back.
    void resetTexts() {
        for (const std::string& text : gameTexts)
            writeBytes(game / pathFromUtf8(text), fresh.at(text));
    }

    RepairResult repair() { return repairGame(game, ui); }
};

TEST_F(RepairGame, AfterAResetTheGameIsByteForByteAsAfterItsInstalls) {
    installInOrder(threeCars);
    const auto installed = snapshot(game);
    resetTexts();
    // If the reset had changed nothing, the comparison after the repair would pass without any
    // repair.
    ASSERT_NE(snapshot(game), installed);

    const RepairResult result = repair();
    EXPECT_EQ(result.carsPutBack.size(), 3u);
    EXPECT_TRUE(result.carsLeftAlone.empty());
    EXPECT_EQ(snapshot(game), installed);

    // A second repair finds nothing missing and changes nothing.
    const RepairResult again = repair();
    EXPECT_TRUE(again.carsPutBack.empty());
    EXPECT_EQ(repairReport(again), "No car's entries were missing: nothing was changed.");
    EXPECT_EQ(snapshot(game), installed);
}

// Only some texts reset, one car's entries lost by hand: each goes back where its install order
// puts it.
TEST_F(RepairGame, WhatIsMissingGoesBackInItsPlaceAndThePresentStays) {
    installInOrder(threeCars);
    const auto installed = snapshot(game);
    struct Case {
        const char* name;
        std::vector<std::string> textsReset;
    };
    const std::vector<Case> cases = {
        {"the descriptor", {gameTexts[0]}},
        {"the strings files", {gameTexts[1], gameTexts[2], gameTexts[3], gameTexts[4]}},
        {"the US file only", {gameTexts[1]}},
    };
    // Each pass starts from the fully installed texts because the repair of the pass before
    // restored them. A failing case can therefore make later ones fail too.
    for (const Case& c : cases) {
        for (const std::string& text : c.textsReset)
            writeBytes(game / pathFromUtf8(text), fresh.at(text));
        repair();
        EXPECT_EQ(snapshot(game), installed) << c.name;
    }
}

// An edit in one text takes the car out of the repair altogether. Beta's strings entries are
// missing after the reset and stay missing, while Alpha and Gamma get theirs back.
TEST_F(RepairGame, ACarWithAnEditedEntryIsLeftAloneAndNamedWithTheFile) {
    installInOrder(threeCars);
    const fs::path descriptor = game / "assets" / "cars" / "Car_Descriptor.txt";
    // The player changed one line of Beta's entry; then the strings files were reset.
    std::string text = readBytes(descriptor);
    const std::size_t line = text.find("Beta d5");
    ASSERT_NE(line, std::string::npos);
    text.replace(line, 7, "Beta d5 tuned");
    writeBytes(descriptor, text);
    for (std::size_t t = 1; t < gameTexts.size(); ++t)
        writeBytes(game / pathFromUtf8(gameTexts[t]), fresh.at(gameTexts[t]));

    const RepairResult result = repair();
    EXPECT_EQ(result.carsPutBack, (std::vector<std::string>{"Alpha", "Gamma"}));
    ASSERT_EQ(result.carsLeftAlone.size(), 1u);
    EXPECT_NE(result.carsLeftAlone[0].find("Beta was left alone: its entry in Car_Descriptor.txt"),
              std::string::npos)
        << result.carsLeftAlone[0];
    // The edited descriptor is as the player left it, byte for byte.
    EXPECT_EQ(readBytes(descriptor), text);
    const std::string us = readBytes(game / pathFromUtf8(gameTexts[1]));
    EXPECT_EQ(us.find("Beta s1"), std::string::npos);
    // The newest car stands on top: Gamma, installed last, begins the file, and Alpha follows
    // below.
    EXPECT_EQ(us.find("Gamma s1"), 0u);
    EXPECT_NE(us.find("Alpha s1"), std::string::npos);
    for (std::size_t t = 2; t < gameTexts.size(); ++t)
        EXPECT_EQ(readBytes(game / pathFromUtf8(gameTexts[t])), us) << gameTexts[t];
}

// Another program overwrites a byte of a text after the repair's scan read it (as the journal
// is created), keeping its size: the repair is refused, names the file and keeps the edit. The
// strings files that only take the US text's new content are checked against the scan's reading.
TEST_F(RepairGame, ATextChangedByAnotherProgramAfterTheScanStopsTheRepairAndKeepsTheEdit) {
    installInOrder(threeCars);
    SeamReset seamReset;
    struct Case {
        std::string text;
        std::string said; // how the error begins, after the file's name
    };
    const std::vector<Case> cases = {
        {gameTexts[0], " was changed by another program while the installer worked on it."},
        {gameTexts[3], ": it was changed by another program while installing."},
        {gameTexts[4], ": it was changed by another program while installing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        resetTexts();
        const fs::path file = (game / pathFromUtf8(c.text)).make_preferred();
        // An hour old, so that the other program's write moves the time however soon it comes.
        fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
        auto expected = snapshot(game);
        expected[c.text][0] = '#';
        bool written = false;
        faults::setHook([&](faults::Step step, const fs::path& path) -> std::error_code {
            if (!written && step == faults::Step::Create &&
                path.filename() == pathFromUtf8(std::string(journalFileName))) {
                std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << '#';
                written = true;
            }
            return {};
        });
        std::string said;
        try {
            (void)repair();
        } catch (const InstallError& error) {
            said = error.description();
        }
        faults::setHook(nullptr);
        ASSERT_TRUE(written);
        EXPECT_EQ(said.find((c.text == gameTexts[0] ? "" : "Cannot replace ") + utf8Of(file) +
                            c.said),
                  0u)
            << said;
        EXPECT_NE(said.find("Nothing was repaired: the game was left as it was."),
                  std::string::npos)
            << said;
        EXPECT_EQ(snapshot(game), expected);
    }
}

TEST_F(RepairGame, CarsWithoutAReceiptAndLostFilesAreNamedAndNotTouched) {
    installInOrder({"Alpha"});
    fs::create_directory(game / "assets" / "cars" / "Handmade");
    writeBytes(game / "assets" / "cars" / "Handmade" / "car.dds", "by hand");
    fs::remove(game / "assets" / "cars" / "Alpha" / "body.dds");
    const auto before = snapshot(game);

    const RepairResult result = repair();
    EXPECT_TRUE(result.carsPutBack.empty());
    EXPECT_EQ(result.carsWithoutReceipt, (std::vector<std::string>{"Handmade"}));
    ASSERT_EQ(result.missingFiles.size(), 1u);
    EXPECT_EQ(result.missingFiles[0].car, "Alpha");
    EXPECT_EQ(result.missingFiles[0].files, (std::vector<std::string>{"body.dds"}));
    const std::string report = repairReport(result);
    // Each named with what brings it under Repair.
    EXPECT_NE(report.find("Not installed by this installer, so left alone: Handmade. To have "
                          "Repair look after such a car, remove it with its package on the "
                          "command line (uninstall CAR --package DIR), then install it again "
                          "with this installer."),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Alpha lacks files of its package: body.dds. Repair with the car's "
                          "package puts them back: open Installed cars from the package, or run "
                          "repair --package DIR."),
              std::string::npos)
        << report;
    EXPECT_EQ(snapshot(game), before);
}

TEST_F(RepairGame, LostFilesComeBackFromThePackageByteForByte) {
    // With the texts as installed, and with the texts reset too: one change puts back both.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "texts reset" : "texts as installed");
        TempDir other;
        game = other.path / "game";
        makeGame(game);
        installInOrder({"Alpha", "Beta"});
        const auto installed = snapshot(game);
        const fs::path alpha = game / "assets" / "cars" / "Alpha";
        fs::remove(alpha / "body.dds");
        fs::remove(alpha / "Beetle.xml");
        if (reset)
            for (const std::string& text : gameTexts)
                writeBytes(game / pathFromUtf8(text), fresh.at(text));

        const RepairResult result =
            repairGame(game, ui, root.path / "package-Alpha");
        EXPECT_EQ(snapshot(game), installed);
        EXPECT_TRUE(result.missingFiles.empty());
        EXPECT_TRUE(result.filesRefused.empty());
        ASSERT_EQ(result.filesPutBack.size(), 1u);
        EXPECT_EQ(result.filesPutBack[0].car, "Alpha");
        EXPECT_EQ(result.filesPutBack[0].files,
                  (std::vector<std::string>{"Beetle.xml", "body.dds"}));
        const std::string report = repairReport(result);
        EXPECT_NE(report.find("Files put back into Alpha from its package: Beetle.xml, body.dds."),
                  std::string::npos)
            << report;
        EXPECT_FALSE(fs::exists(game / ".kvx-journal")) << "the change was committed";
    }
}

TEST_F(RepairGame, APackageFileThatIsNotTheReceiptsIsNotCopiedAndIsNamed) {
    // Outside the game: a file that a link in the package names.
    const fs::path outside = root.path / "outside";
    fs::create_directory(outside);
    const std::string victimBytes("secret \0 of the player", 23);
    writeBytes(outside / "victim.dds", victimBytes);
    installInOrder({"Alpha"});
    const fs::path alpha = game / "assets" / "cars" / "Alpha";
    const fs::path package = root.path / "package-Alpha";
    const std::string xml = readBytes(alpha / "Beetle.xml");

    struct Case {
        const char* name;
        std::function<void()> spoil; // the package's body.dds made unlike the receipt's
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"other bytes, same size",
         [&] { writeBytes(package / "body.dds", std::string("DDS \0\x01\x02\xfe", 8)); },
         "is not the file its receipt names"},
        {"other size", [&] { writeBytes(package / "body.dds", "DDS"); },
         "is not the file its receipt names"},
        {"a link to a file outside",
         [&] {
             fs::remove(package / "body.dds");
             fs::create_symlink(outside / "victim.dds", package / "body.dds");
         },
         "was not copied from the package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name).starts_with("a link")) {
            // Where the system makes no links (wine), there is no such package to meet.
            std::error_code error;
            fs::create_symlink(outside / "victim.dds", root.path / "link-probe", error);
            if (error)
                continue;
        }
        fs::remove(alpha / "body.dds");
        fs::remove(alpha / "Beetle.xml");
        fs::remove(package / "body.dds");
        writeBytes(package / "body.dds", std::string("DDS \0\x01\x02\xff", 8));
        c.spoil();

        const RepairResult result = repairGame(game, ui, package);
        EXPECT_FALSE(entryExists(alpha / "body.dds"));
        EXPECT_EQ(readBytes(alpha / "Beetle.xml"), xml) << "the good file still comes back";
        ASSERT_EQ(result.filesRefused.size(), 1u);
        EXPECT_NE(result.filesRefused[0].find("body.dds of Alpha"), std::string::npos)
            << result.filesRefused[0];
        EXPECT_NE(result.filesRefused[0].find(c.reason), std::string::npos)
            << result.filesRefused[0];
        ASSERT_EQ(result.missingFiles.size(), 1u);
        EXPECT_EQ(result.missingFiles[0].files, (std::vector<std::string>{"body.dds"}));
        EXPECT_EQ(snapshot(outside), (Snapshot{{"victim.dds", victimBytes}}));
    }
}

// Where a lost file was, a folder or a link now stands: the repair puts back every entry of every
// car and every other file, and names each file it cannot put back; what stands there is kept.
TEST_F(RepairGame, AFolderOrALinkWhereALostFileWentIsNamedAndTheRestGoesBack) {
    installInOrder({"Alpha", "Beta"});
    const auto installed = snapshot(game);
    const fs::path alpha = game / "assets" / "cars" / "Alpha";
    const fs::path outside = root.path / "outside.dds";
    writeBytes(outside, "the player's");
    fs::remove(alpha / "body.dds");
    fs::create_directory(alpha / "body.dds");
    fs::remove(alpha / "Beetle.xml");
    fs::remove(alpha / "kvx-car-installer");
    // Symbolic links need a privilege on Windows.
    std::error_code noLinks;
    fs::create_symlink(outside, alpha / "kvx-car-installer", noLinks);
    resetTexts();

    const RepairResult result = repairGame(game, ui, root.path / "package-Alpha");
    EXPECT_EQ(result.carsPutBack, (std::vector<std::string>{"Alpha", "Beta"}));
    const std::vector<std::string> refused =
        noLinks ? std::vector<std::string>{"body.dds"}
                : std::vector<std::string>{"body.dds", "kvx-car-installer"};
    ASSERT_EQ(result.filesRefused.size(), refused.size());
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_NE(result.filesRefused[i].find(refused[i] + " of Alpha was not put back: " +
                                              utf8Of(alpha / refused[i]) +
                                              " is a link or a folder"),
                  std::string::npos)
            << result.filesRefused[i];
    EXPECT_FALSE(result.whole());
    auto after = snapshot(game);
    EXPECT_EQ(after.at("assets/cars/Alpha/body.dds"), "<folder>");
    after["assets/cars/Alpha/body.dds"] = installed.at("assets/cars/Alpha/body.dds");
    if (!noLinks)
        after["assets/cars/Alpha/kvx-car-installer"] =
            installed.at("assets/cars/Alpha/kvx-car-installer");
    EXPECT_EQ(after, installed);
    EXPECT_EQ(readBytes(outside), "the player's");
}

TEST_F(RepairGame, APackageOfACarWithNothingLostChangesNothing) {
    installInOrder({"Alpha", "Beta"});
    fs::remove(game / "assets" / "cars" / "Alpha" / "body.dds");
    const auto before = snapshot(game);
    const RepairResult result = repairGame(game, ui, root.path / "package-Beta");
    EXPECT_TRUE(result.filesPutBack.empty());
    ASSERT_EQ(result.missingFiles.size(), 1u);
    EXPECT_EQ(result.missingFiles[0].car, "Alpha");
    EXPECT_EQ(snapshot(game), before);
}

// A second version of Beta: other info lines, body.dds changed, new.dds added, Beetle.xml gone.
void makeSecondVersion(const fs::path& package) {
    makePackage(package, "Beta");
    std::vector<std::string> info;
    for (int i = 1; i <= 9; ++i)
        info.push_back("Beta v2 d" + std::to_string(i));
    for (int i = 1; i <= 10; ++i)
        info.push_back("Beta v2 s" + std::to_string(i));
    writeBytes(package / "Beta_Info.txt", crlfLines(info));
    writeBytes(package / "body.dds", std::string("DDS \0second", 11));
    writeBytes(package / "new.dds", "new");
    // Leaves a file that the installed car has and the new package lacks, which the update must
    // delete.
    fs::remove(package / "Beetle.xml");
}

TEST_F(RepairGame, AnUpdateReplacesTheEntriesWhereTheyStoodAndKeepsThePlayersFiles) {
    installInOrder(threeCars);
    const fs::path beta = game / "assets" / "cars" / "Beta";
    writeBytes(beta / "my_paint.dds", "the player's own");
    const auto before = snapshot(game);
    const fs::path second = root.path / "package-Beta-2";
    makeSecondVersion(second);

    const UpdateResult result = updateCar(game, second, ui);
    EXPECT_EQ(result.car, "Beta");
    EXPECT_EQ(result.filesKept, (std::vector<std::string>{"my_paint.dds"}));
    EXPECT_EQ(updateReport(result),
              "Beta updated.\nYour own files in its folder were kept: my_paint.dds.");

    // The texts as installing Alpha, the second Beta and Gamma in that order leaves them.
    const fs::path other = root.path / "other-game";
    makeGame(other);
    fs::remove_all(root.path / "package-Beta");
    fs::copy(second, root.path / "package-Beta", fs::copy_options::recursive);
    installInOrder(other, threeCars);
    const auto after = snapshot(game);
    const auto expected = snapshot(other);
    for (const std::string& text : gameTexts)
        EXPECT_EQ(after.at(text), expected.at(text)) << text;

    // Beta's folder: the new package's files, the player's file, the new receipt.
    std::map<std::string, std::string> folder = snapshot(beta);
    const CarReceipt receipt = parseCarReceipt(folder.at(".kvx-receipt"), beta / ".kvx-receipt");
    folder.erase(".kvx-receipt");
    std::map<std::string, std::string> wanted = snapshot(second);
    wanted["my_paint.dds"] = "the player's own";
    EXPECT_EQ(folder, wanted);
    EXPECT_EQ(receipt.sequence, 2u);
    EXPECT_EQ(receipt.entries.descriptorEntry.substr(0, 12), "\r\nBeta v2 d1");
    EXPECT_EQ(receipt.files, receiptFilesOf(second, scanPackage(second)));
    // The other cars' folders are untouched, and nothing hidden is left in assets/cars.
    for (const auto& [path, bytes] : before) {
        if (path.starts_with("assets/cars/Alpha") || path.starts_with("assets/cars/Gamma")) {
            EXPECT_EQ(after.at(path), bytes) << path;
        }
    }
    for (const auto& [path, bytes] : after)
        EXPECT_EQ(path.find("/."), path.find("/.kvx-receipt")) << path;
}

// Only what changed is written: a file both versions share stays the very file it was; the
// player's files are kept, the one in the way of a new file under a name that says so.
TEST_F(RepairGame, AnUpdateWritesOnlyWhatChangedAndKeepsEveryFileOfThePlayers) {
    installInOrder(threeCars);
    const fs::path beta = game / "assets" / "cars" / "Beta";
    // The player's own file where version 2 brings one, and Beetle.xml (which version 2 drops)
    // changed by the player: neither is the installer's to remove or replace.
    writeBytes(beta / "new.dds", "the player's new.dds");
    writeBytes(beta / "Beetle.xml", "<car tuned/>");
    fs::create_directory(beta / "paints");
    const fs::path second = root.path / "package-Beta-2";
    makeSecondVersion(second);
    // An old time, which a copy would not keep.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(beta / "Beta.h", old);

    const UpdateResult result = updateCar(game, second, ui);
    EXPECT_EQ(result.filesKept, (std::vector<std::string>{"Beetle.xml", "paints"}));
    ASSERT_EQ(result.filesKeptAside.size(), 1u);
    EXPECT_EQ(result.filesKeptAside[0].keptAs, "new.dds.yours");
    EXPECT_EQ(result.filesUnchanged, 2u); // Beta.h and kvx-car-installer
    EXPECT_EQ(result.filesWritten, 3u);   // the info file, body.dds, new.dds
    EXPECT_NE(updateReport(result).find("new.dds as new.dds.yours"), std::string::npos);

    std::map<std::string, std::string> wanted = snapshot(second);
    wanted["Beetle.xml"] = "<car tuned/>";
    wanted["new.dds.yours"] = "the player's new.dds";
    wanted["paints"] = "<folder>";
    std::map<std::string, std::string> folder = snapshot(beta);
    const CarReceipt receipt = parseCarReceipt(folder.at(".kvx-receipt"), beta / ".kvx-receipt");
    folder.erase(".kvx-receipt");
    EXPECT_EQ(folder, wanted);
    EXPECT_EQ(receipt.files, receiptFilesOf(second, scanPackage(second)));
    // Windows keeps file times to 100 ns.
    EXPECT_LT(std::chrono::abs(fs::last_write_time(beta / "Beta.h") - old), std::chrono::seconds(1));

    // Back to version 1: the installer's new.dds goes, the player's kept files stay.
    const UpdateResult back = updateCar(game, root.path / "package-Beta", ui);
    EXPECT_EQ(back.filesRemoved, 1u);
    EXPECT_FALSE(fs::exists(beta / "new.dds"));
    EXPECT_EQ(readBytes(beta / "new.dds.yours"), "the player's new.dds");
    for (const auto& [path, bytes] : snapshot(game))
        EXPECT_EQ(path.find("/."), path.find("/.kvx-receipt")) << path;
}

TEST_F(RepairGame, AnUpdateIsRefusedBeforeAnythingChanges) {
    installInOrder(threeCars);
    const fs::path second = root.path / "package-Beta-2";
    makeSecondVersion(second);
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* said;
    };
    const fs::path cars = game / "assets" / "cars";
    const std::vector<Case> cases = {
        {"an edited entry",
         [&] {
             const fs::path descriptor = cars / "Car_Descriptor.txt";
             std::string text = readBytes(descriptor);
             text.replace(text.find("Beta d4"), 7, "Beta d4 tuned");
             writeBytes(descriptor, text);
         },
         "Car_Descriptor.txt"},
        {"a folder of the player's where the new version has a file",
         [&] { fs::create_directory(cars / "Beta" / "NEW.dds"); }, "NEW.dds in its folder is not"},
        {"no receipt", [&] { fs::remove(cars / "Beta" / ".kvx-receipt"); },
         "is not in the game with a receipt"},
    };
    const fs::path installed = root.path / "installed";
    fs::copy(game, installed, fs::copy_options::recursive);
    for (const Case& c : cases) {
        fs::remove_all(game);
        fs::copy(installed, game, fs::copy_options::recursive);
        c.spoil();
        const auto before = snapshot(game);
        try {
            (void)updateCar(game, second, ui);
            ADD_FAILURE() << c.name << ": updated";
        } catch (const InstallError& error) {
            EXPECT_NE(error.description().find(c.said), std::string::npos)
                << c.name << ": " << error.description();
        }
        EXPECT_EQ(snapshot(game), before) << c.name;
    }
}

// The update reads the car's receipt again, a file at a time, as it compares the folder: one
// damaged meanwhile (by another program, past the game's lock) stops it before anything changes.
TEST_F(RepairGame, AReceiptDamagedWhileTheUpdateReadsItAgainStopsItBeforeAnythingChanges) {
    installInOrder(threeCars);
    const fs::path second = root.path / "package-Beta-2";
    makeSecondVersion(second);
    const fs::path receipt = game / "assets" / "cars" / "Beta" / ".kvx-receipt";
    // More files than the list holds.
    std::string damaged = readBytes(receipt);
    damaged.replace(damaged.find("\r\nfiles ") + 8, 0, "9");
    auto expected = snapshot(game);
    expected.at("assets/cars/Beta/.kvx-receipt") = damaged;

    SeamReset seamReset;
    std::atomic<int> opened{0};
    // The first reading, of every car's receipt, finds it whole; the second a damaged one.
    faults::setHook([&](faults::Step step, const fs::path& path) -> std::error_code {
        if (step == faults::Step::Open && path == receipt && ++opened == 2) {
            std::ofstream out(receipt, std::ios::binary | std::ios::trunc);
            out << damaged;
        }
        return {};
    });
    try {
        (void)updateCar(game, second, ui);
        ADD_FAILURE() << "updated";
    } catch (const InstallError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Damaged);
        EXPECT_NE(error.description().find("Cannot update Beta: The receipt"), std::string::npos)
            << error.description();
    }
    faults::setHook(nullptr);
    EXPECT_GE(opened, 2);
    EXPECT_EQ(snapshot(game), expected);
}

} // namespace

// Every journal the installer writes it reads back: records that would take the journal past the
// most recovery reads (a file put back, a record each, for tens of thousands of long names) are
// refused before the step they name, and the game is left as it was.
TEST(JournalRoom, RecordsPastWhatRecoveryReadsAreRefusedBeforeAnythingChanges) {
    ScopedConfigHome config;
    TempDir root;
    const fs::path game = root.path / "game";
    makeGame(game);
    const fs::path car = game / "assets" / "cars" / "Beetle";
    fs::create_directory(car);
    const auto before = snapshot(game);
    std::vector<std::string> names;
    for (std::size_t i = 0; names.size() * 230 < largestJournal; ++i)
        names.push_back(std::string(200, 'n') + std::to_string(i) + ".dds");
    RecordingUi ui;
    GameChange change(game, "repair of Beetle", ui);
    try {
        change.copyInNew({root.path / "package", car, names});
        ADD_FAILURE() << "the records were written";
    } catch (const InstallError& error) {
        EXPECT_NE(error.description().find("would take more than 16 MiB, the most the installer "
                                           "reads back after a crash"),
                  std::string::npos)
            << error.description();
    }
    EXPECT_TRUE(change.undo().empty());
    EXPECT_FALSE(fs::exists(journalPath(game)));
    EXPECT_EQ(snapshot(game), before);
}

// check warns of a package whose files, copied in by one change, would bring the journal near
// what recovery reads back; the names it reckons past the room are those the change refuses.
TEST(JournalRoom, CheckWarnsOfAPackageNearWhatTheJournalHolds) {
    const auto longNames = [](std::size_t count) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i)
            names.push_back(std::string(200, 'n') + std::to_string(i) + ".dds");
        return names;
    };
    const struct {
        std::size_t files;
        const char* said; // nothing for no warning
    } cases[] = {{30, nullptr}, {45'000, nullptr}, {60'000, " near the 16 MiB"},
                 {73'000, " past the 16 MiB"}};
    for (const auto& c : cases) {
        const std::vector<std::string> names = longNames(c.files);
        const std::optional<Finding> finding = journalRoomFinding("Beetle", names);
        if (!c.said) {
            EXPECT_FALSE(finding) << c.files << ": " << finding->message;
            continue;
        }
        ASSERT_TRUE(finding) << c.files;
        EXPECT_EQ(finding->severity, Finding::Severity::Warning);
        EXPECT_NE(finding->message.find("all " + std::to_string(c.files) + " files"),
                  std::string::npos)
            << finding->message;
        EXPECT_NE(finding->message.find(c.said), std::string::npos) << finding->message;
    }
    // The refusal above writes its records for these names and finds them past the room.
    EXPECT_GT(journalBytesToCopyIn("Beetle", longNames(73'000)), largestJournal);
    EXPECT_LT(journalBytesToCopyIn("Beetle", longNames(45'000)), largestJournal / 4 * 3);
}
