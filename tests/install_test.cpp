/*
 * Runs whole installs of a made-up car package against a made-up game in a temporary folder, then
 * compares the outcome, the calls the UI recorded and the bytes on disk with what is expected. The
 * fixture rebuilds package and game for each test; a test bends one of them, takes a state from
 * readyState and hands it to runInstall with the recording UI. When the state says the game folder
 * is not known, an answer must be queued in the UI before the run. Refusals and failures are
 * checked by comparing snapshots taken before and after the run.
 */
#include "cars/car_receipt.h"
#include "platform/file_system.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "game/package_check.h"
#include "game/package_scan.h"
#include "change/progress_pace.h"
#include "seam_reset.h"
#include "test_support.h"
#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <functional>
#include <mutex>

using namespace kvx;
using namespace kvx::test;

namespace {

// The descriptor once the car is in it. The entry is a line end followed by a1 to a9 with no line
// end of its own, and it goes in just before the fourth line, so a blank line follows c3 and a9
// runs straight into c4.
const std::string mergedDescriptorBytes =
    "c1\r\nc2\r\nc3\r\n\r\na1\r\na2\r\na3\r\na4\r\na5\r\na6\r\na7\r\na8\r\na9c4\r\nc5\r\nc6\r\n";
// The strings files once the car is in them: here the entry goes to the head, b1 to b10, then a
// blank line, then the lines u1 and u2 that the game had.
const std::string mergedStringsBytes =
    "b1\r\nb2\r\nb3\r\nb4\r\nb5\r\nb6\r\nb7\r\nb8\r\nb9\r\nb10\r\n\r\nu1\r\nu2\r\n";

// root must stay declared before package and game: their initialisers read root.path, and members
// are initialised in the order of their declaration.
struct InstallFixture : testing::Test {
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "Beetle package";
    fs::path game = root.path / "Wreck";
    RecordingUi ui;

    void SetUp() override {
        makePackage(package);
        makeGame(game);
    }
    // The answer to the question for the game: the chosen file's full path, which gives the game
    // folder, and its bare name, which is what gets compared and shown in a refusal.
    FileChoice gameExecutable() const { return {(game / "KVX4400.exe").string(), "KVX4400.exe"}; }
};

} // namespace

TEST_F(InstallFixture, InstallsTheWholeCarAndASecondInstallChangesNothing) {
    InstallState state = readyState(package, "");
    // With the flag false the install has to ask, so this test also covers locating the game and
    // writing the setting.
    state.gameFolderKnown = false;
    ui.answers.push_back(gameExecutable());

    ASSERT_EQ(runInstall(state, ui), InstallOutcome::Installed);

    const fs::path cars = game / "assets" / "cars";
    EXPECT_EQ(readBytes(cars / "Car_Descriptor.txt"), mergedDescriptorBytes);
    for (const char* file : {"us/Car_Strings_US.txt", "us/Car_Strings_USzombie.txt",
                             "uk/Car_Strings_UK.txt", "uk/Car_Strings_UKzombie.txt"})
        EXPECT_EQ(readBytes(game / "assets" / "strings" / file), mergedStringsBytes) << file;
    for (const std::string& name : state.packageFiles)
        EXPECT_EQ(readBytes(cars / "Beetle" / name), readBytes(package / name)) << name;
    // Besides the package's five files, the receipt of the entries added, for uninstall.
    EXPECT_EQ(snapshot(cars / "Beetle").size(), 6u);
    // The receipt names the car, when it was installed, the game's first sequence number, this
    // installer, the entries and the package's files with their fingerprints.
    const std::string receipt = readBytes(cars / "Beetle" / ".kvx-receipt");
    // The install time differs from run to run, so it is read back from the receipt, checked for
    // its form and put into the expected receipt. The rest can then be compared byte for byte.
    const CarReceipt read = parseCarReceipt(receipt, cars / "Beetle" / ".kvx-receipt");
    EXPECT_TRUE(isReceiptTime(read.installedAt)) << read.installedAt;
    CarReceipt expected;
    expected.carName = "Beetle";
    expected.installedAt = read.installedAt;
    expected.sequence = 1;
    expected.installerVersion = std::string(programVersion());
    // The first entry keeps its leading line end because the receipt has to hold the exact bytes
    // that went into the descriptor, not just the nine lines.
    expected.entries = {"\r\n" + joined(numbered("a", 9)), joined(numbered("b", 10))};
    expected.files = receiptFilesOf(package, state.packageFiles);
    EXPECT_EQ(receipt, receiptBytes(expected));
    // The head is 46 bytes: 19 for the first line with its CR LF, 12 for the car line with its CR
    // LF, 10 for "installed " and 5 for the start of the time. Spelling it out pins the layout
    // even if receiptBytes and parseCarReceipt were changed together.
    EXPECT_EQ(receipt.substr(0, 46),
              "KVX car receipt 2\r\ncar Beetle\r\ninstalled " + read.installedAt.substr(0, 5));
    EXPECT_NE(receipt.find("\r\nsequence 1\r\n"), std::string::npos);
    // Appending an empty name to a path adds a final separator, and the setting is stored with it.
    EXPECT_EQ(readBytes(config.settingFile()), (game / "").string() + "\r\n");

    // Progress is paced: the first and the last file are always shown, others only as time passes.
    std::vector<std::string> calls, copies;
    // How many copy calls there are depends on timing, so they are split off and the remaining
    // calls can be compared as one exact list.
    for (const std::string& call : ui.calls)
        (call.starts_with("copy ") ? copies : calls).push_back(call);
    EXPECT_EQ(calls, (std::vector<std::string>{"status: ", "ask: Please locate KVX4400.exe",
                                               "status: Path=" + (game / "").string(),
                                               "message: Installation Successful!"}));
    ASSERT_GE(copies.size(), 2u);
    EXPECT_EQ(copies.front(), "copy 1/5: " + state.packageFiles.front());
    EXPECT_EQ(copies.back(), "copy 5/5: " + state.packageFiles.back());
    // Comparing as text works because the counts have one digit: "copy 2/5" sorts before "copy
    // 3/5". From ten files on, "copy 10/" would sort before "copy 2/", which is why the test with
    // many files compares numbers instead.
    EXPECT_TRUE(std::is_sorted(copies.begin(), copies.end()));
    // The success message is the last call, so the final copy must come directly before it, with
    // no late progress after the end.
    EXPECT_EQ(ui.calls.at(ui.calls.size() - 2), copies.back());

    // The flag still says the setting was not read, so the second Install asks again.
    const auto installed = snapshot(game);
    ui.calls.clear();
    ui.answers.push_back(gameExecutable());
    EXPECT_EQ(runInstall(state, ui), InstallOutcome::CarFolderExists);
    // The calls start as in the first run: 0 is the empty status, 1 the question, 2 the path
    // found. The refusal follows as 3, the beep, and 4, its status.
    EXPECT_EQ(ui.calls.at(1), "ask: Please locate KVX4400.exe");
    EXPECT_EQ(ui.calls.at(3), "beep");
    EXPECT_EQ(ui.calls.at(4), "status: Beetle Already Exists!!!!");
    EXPECT_EQ(snapshot(game), installed);
}

// Thousands of small files copy faster than a window can paint a status for each.
TEST_F(InstallFixture, ProgressIsShownFarLessOftenThanOncePerFile) {
    // The parts are written before readyState, since the state holds the list of files to copy.
    // With the package's own five that makes 405.
    for (int i = 0; i < 400; ++i)
        writeBytes(package / ("part" + std::to_string(i) + ".dds"), "dds");
    InstallState state = readyState(package, game);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runInstall(state, ui), InstallOutcome::Installed);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto copies =
        std::count_if(ui.calls.begin(), ui.calls.end(),
                      [](const std::string& call) { return call.starts_with("copy "); });
    // The first and the last file always, and between them at most one showing per interval,
    // however long a loaded machine takes over the copies.
    const auto paced = elapsed / ProgressPace{}.interval;
    EXPECT_GE(copies, 2);
    EXPECT_LE(copies, paced + 3) << "in " << paced << " intervals";
    EXPECT_EQ(ui.calls.at(ui.calls.size() - 2),
              "copy " + std::to_string(state.packageFiles.size()) + "/" +
                  std::to_string(state.packageFiles.size()) + ": " + state.packageFiles.back());
    // Several files are copied at once, and the number shown never goes back.
    std::vector<int> numbers;
    // For "copy 12/405: name" the text from position 5 is "12/405: name", and stoi stops at the
    // slash, giving 12.
    for (const std::string& call : ui.calls)
        if (call.starts_with("copy "))
            numbers.push_back(std::stoi(call.substr(5)));
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

TEST_F(InstallFixture, ARejectedExecutableIsNotTheGame) {
    InstallState state = readyState(package, "");
    state.gameFolderKnown = false;
    // The folder is the right one and just the file name differs, so it is the name that decides.
    // The snapshot takes in the package as well as the game.
    ui.answers.push_back({(game / "Game.exe").string(), "Game.exe"});
    const auto before = snapshot(root.path);
    EXPECT_EQ(runInstall(state, ui), InstallOutcome::NotTheGame);
    EXPECT_EQ(ui.calls.back(), "status: Game.exe is not KVX4400.exe");
    EXPECT_EQ(snapshot(root.path), before);
}

TEST_F(InstallFixture, ACarFolderThatCannotBeMadeSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string status;
        // The three cases about a missing folder leave the outcome out and get this value.
        InstallOutcome outcome = InstallOutcome::CarFolderRefused;
    };
    using enum InstallOutcome;
    // A folder spelled BEETLE counts as the same car, also where the file system tells the two
    // apart. A missing folder is reported by the outermost part that is gone: without assets the
    // status names assets, not assets/cars.
    const std::vector<Case> cases = {
        {"exists", [](const fs::path& g) { fs::create_directory(g / "assets/cars/Beetle"); },
         "Beetle Already Exists!!!!", CarFolderExists},
        {"exists in another case",
         [](const fs::path& g) { fs::create_directory(g / "assets/cars/BEETLE"); },
         "Beetle Already Exists!!!!", CarFolderExists},
        {"a file in its place",
         [](const fs::path& g) { writeBytes(g / "assets/cars/Beetle", "not a folder"); },
         "Beetle in assets/cars is no folder (a file, or a link to nothing)", CarNameRefused},
        // The car's own refusal comes first, whatever else is wrong with the game.
        {"exists, and the descriptor is a folder",
         [](const fs::path& g) {
             fs::create_directory(g / "assets/cars/Beetle");
             fs::remove(g / "assets/cars/Car_Descriptor.txt");
             fs::create_directory(g / "assets/cars/Car_Descriptor.txt");
         },
         "Beetle Already Exists!!!!", CarFolderExists},
        {"no cars folder", [](const fs::path& g) { fs::remove_all(g / "assets/cars"); },
         "Missing folder: " + utf8Of(fs::path("assets") / "cars")},
        {"no assets folder", [](const fs::path& g) { fs::remove_all(g / "assets"); },
         "Missing folder: assets"},
        {"game moved", [](const fs::path& g) { fs::remove_all(g); },
         "Missing folder: " + utf8Of(game)},
    };
    for (const Case& c : cases) {
        fs::remove_all(game);
        makeGame(game);
        c.change(game);
        const auto before = snapshot(root.path);
        InstallState state = readyState(package, game);
        // The UI is shared by the cases, so its calls are cleared before each run. The game folder
        // is known here, so nothing is asked and the beep and the status are the whole list.
        ui.calls.clear();
        EXPECT_EQ(runInstall(state, ui), c.outcome) << c.name;
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"beep", "status: " + c.status})) << c.name;
        EXPECT_EQ(snapshot(root.path), before) << c.name;
    }
}

TEST_F(InstallFixture, AFailedInstallLeavesTheGameAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& game, const fs::path& package)> change;
        std::string reason; // part of the error's description
    };
    // The cases break different inputs: the info file, a strings file, a strings folder, the
    // descriptor and a file to be copied. Whichever step meets the fault, the game must end up as
    // it began.
    const std::vector<Case> cases = {
        {"info file of 12 lines",
         [](const fs::path&, const fs::path& p) {
             writeBytes(p / "Beetle_Info.txt", crlfLines(numbered("a", 12)));
         },
         "Cannot read line 13 of"},
        {"no info file",
         [](const fs::path&, const fs::path& p) { fs::remove(p / "Beetle_Info.txt"); },
         "Beetle_Info.txt"},
        {"no US strings file",
         [](const fs::path& g, const fs::path&) {
             // This strings file is required, while a missing USzombie or UK copy is created by
             // the install, as a later test shows.
             fs::remove(g / "assets/strings/us/Car_Strings_US.txt");
         },
         "Car_Strings_US.txt"},
        {"no uk folder",
         [](const fs::path& g, const fs::path&) { fs::remove_all(g / "assets/strings/uk"); },
         "Car_Strings_UK"},
        {"descriptor of three lines",
         [](const fs::path& g, const fs::path&) {
             writeBytes(g / "assets/cars/Car_Descriptor.txt", "c1\r\nc2\r\nc3\r\n");
         },
         "fewer than four lines"},
        {"a package file that cannot be copied",
         [](const fs::path&, const fs::path& p) { fs::remove(p / "body.dds"); }, "body.dds"},
    };
    for (const Case& c : cases) {
        // The changes touch the package as well as the game, so both are built anew and no case
        // inherits the damage of the one before.
        fs::remove_all(root.path);
        fs::create_directory(root.path);
        makePackage(package);
        makeGame(game);
        // The state is taken before the change, so its file list still names body.dds after that
        // file is removed and the copy fails. Taken afterwards, the list would simply lack the
        // file.
        InstallState state = readyState(package, game);
        c.change(game, package);
        // The baseline is the game as already damaged by the case: the install must neither mend
        // nor worsen it.
        const auto before = snapshot(game);
        try {
            (void)runInstall(state, ui);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InstallError& error) {
            const std::string text = error.description();
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find("the game was left as it was"), std::string::npos) << text;
        }
        EXPECT_EQ(snapshot(game), before) << c.name;
        // Nothing is left half done, so the install can simply be tried again once mended.
        EXPECT_FALSE(fs::exists(game / "assets/cars/Beetle")) << c.name;
    }
}

TEST_F(InstallFixture, GamePathsAreFoundInAnyLetterCase) {
    // Renaming goes from the inside out, because each line names its parents by their old
    // spelling. With assets renamed first, the later paths would not be found on a case-sensitive
    // system.
    fs::rename(game / "assets/cars/Car_Descriptor.txt", game / "assets/cars/CAR_DESCRIPTOR.TXT");
    fs::rename(game / "assets/cars", game / "assets/Cars");
    fs::rename(game / "assets/strings/uk/Car_Strings_UKzombie.txt",
               game / "assets/strings/uk/car_strings_ukzombie.txt");
    fs::rename(game / "assets/strings/us", game / "assets/strings/US");
    fs::rename(game / "assets", game / "Assets");

    InstallState state = readyState(package, game);
    ASSERT_EQ(runInstall(state, ui), InstallOutcome::Installed);

    EXPECT_EQ(readBytes(game / "Assets/Cars/CAR_DESCRIPTOR.TXT"), mergedDescriptorBytes);
    EXPECT_EQ(readBytes(game / "Assets/strings/US/Car_Strings_US.txt"), mergedStringsBytes);
    EXPECT_EQ(readBytes(game / "Assets/strings/uk/car_strings_ukzombie.txt"), mergedStringsBytes);
    EXPECT_TRUE(fs::is_directory(game / "Assets/Cars/Beetle"));
    // On Windows every spelling names the same folder.
    if (!onWindows) {
        // A second folder in the usual spelling would mean that the install had built its own path
        // instead of using the one found.
        EXPECT_FALSE(fs::exists(game / "assets"));
    }
}

TEST_F(InstallFixture, MissingStringsCopiesAreCreated) {
    fs::remove(game / "assets/strings/us/Car_Strings_USzombie.txt");
    fs::remove(game / "assets/strings/uk/Car_Strings_UK.txt");
    InstallState state = readyState(package, game);
    ASSERT_EQ(runInstall(state, ui), InstallOutcome::Installed);
    // The created copies hold the game's lines u1 and u2 after the new entry, so they are full
    // strings files and not the entry alone.
    EXPECT_EQ(readBytes(game / "assets/strings/us/Car_Strings_USzombie.txt"), mergedStringsBytes);
    EXPECT_EQ(readBytes(game / "assets/strings/uk/Car_Strings_UK.txt"), mergedStringsBytes);
}

// An install into a game of many cars reads each other car's receipt no further than its head and
// looks at none of its files: its cost does not grow with what the other cars hold.
TEST_F(InstallFixture, AnotherCarIsReadNoFurtherThanItsReceiptsHead) {
    const fs::path other = game / "assets" / "cars" / "Other";
    CarReceipt receipt;
    receipt.carName = "Other";
    receipt.installedAt = "2026-03-01T12:00:05Z";
    receipt.sequence = 41;
    receipt.installerVersion = "1.0";
    receipt.entries = {"\r\n" + joined(numbered("o", 9)), joined(numbered("p", 10))};
    // gone.dds is listed but never written, and the numbers are made up. Looking at either file
    // would reach the hook below as a step under Other.
    receipt.files = {{"Other.h", 1, 2}, {"gone.dds", 3, 4}};
    writeBytes(other / ".kvx-receipt", receiptBytes(receipt));
    writeBytes(other / "Other.h", "x");
    SeamReset reset;
    std::mutex mutex;
    std::vector<std::string> touched;
    // The hook merely watches: it returns an empty error code, which stands for no error, so the
    // step goes ahead.
    faults::setHook([&](faults::Step step, const fs::path& path) {
        const std::string text = path.generic_string();
        if (text.find("/cars/Other") != std::string::npos) {
            // Files are copied on several threads, so the hook can be called from more than one at
            // once.
            const std::lock_guard lock(mutex);
            touched.push_back(std::string(faults::nameOf(step)) + " " + path.filename().string());
        }
        return std::error_code();
    });
    InstallState state = readyState(package, game);
    ASSERT_EQ(runInstall(state, ui), InstallOutcome::Installed);
    // The hook refers to local variables, so it is taken out before the list is read and before
    // they go out of scope.
    faults::setHook(nullptr);
    // Windows looks at the receipt before it opens it.
    EXPECT_EQ(touched.back(), "open .kvx-receipt");
    for (const std::string& step : touched)
        EXPECT_TRUE(step == "open .kvx-receipt" || step == "status .kvx-receipt") << step;
    const fs::path beetle = game / "assets" / "cars" / "Beetle" / ".kvx-receipt";
    // One more than the other car's 41. Counting the cars would give 2.
    EXPECT_EQ(parseCarReceipt(readBytes(beetle), beetle).sequence, 42u);
}

// A package file named like one of the installer's own hidden files is left out on every system
// (on Windows such a name is an ordinary file), and check names it: copied, a ".kvx-receipt"
// would stand where the install writes its own.
TEST(InstallersOwnNames, InAPackageAreLeftOutAndNamedByCheck) {
    TempDir root;
    const fs::path package = root.path / "package";
    makePackage(package);
    // The three names try an exact match, another letter case and a name built around that of a
    // package file.
    for (const char* name : {".kvx-receipt", ".KVX-journal", ".body.dds.kvx-old"})
        writeBytes(package / name, "not the installer's");
    const std::vector<std::string> listed = scanPackage(package);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const std::string& name) { return name.starts_with("."); }),
              0);
    std::vector<std::string> named;
    // The check may have other findings about this package, so those with this message are picked
    // out.
    for (const Finding& finding : checkPackage(package))
        if (finding.message == installersOwnNameWords)
            named.push_back(finding.file);
    // The names come in byte order, not in the order written: K sorts before b, and b before k.
    EXPECT_EQ(named,
              (std::vector<std::string>{".KVX-journal", ".body.dds.kvx-old", ".kvx-receipt"}));
}
