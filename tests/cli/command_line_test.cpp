/*
 * Drives the installer's command line in-process and checks the exit status, the two output
 * streams and the bytes left on disk. run() hands the arguments to cli::runCommandLine over string
 * streams, and the CommandLine fixture supplies a configuration home, a temporary root and the
 * paths where a test builds its package and game. A typical test builds both, takes a snapshot,
 * runs one or more commands and compares the snapshot again, so a refusal that still changed a
 * file shows up. The order of runs inside a test matters: an install with --game remembers the
 * folder, and later runs in the same test may leave --game out. Many messages are compared whole,
 * so a change of wording in the program has to be made here too.
 */
#include "cars/car_receipt.h"
#include "command_line.h"
#include "change/crash_journal.h"
#include "change/game_change.h"
#include "game/game_folder_setting.h"
#include "install_error.h"
#include "install_world.h"
#include "seam_reset.h"
#include "start_up.h"
#include "test_support.h"
#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace kvx;
using namespace kvx::test;

namespace {

// What one run of the command line left behind. The status starts at -1, which no test here
// expects, so a result that was never filled in cannot pass for a success.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// The third member of the console is false, meaning that the output is no terminal. Copy progress
// then comes as whole lines ending in LF instead of one line written over with CR, and that is
// what lets tests take the last line of err as the final message. Nothing is started as a process,
// so fault hooks and environment variables set by a test reach the command directly.
Ran run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    cli::Console console{out, err, false};
    Ran result;
    result.status = cli::runCommandLine(arguments, console);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// std::getline drops the LF and gives no extra empty line for a text that ends in one: "a\nb\n"
// gives two lines, and so does "a\nb". An empty text gives an empty vector, so front() and back()
// may be used only where some output is certain or has been asserted.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Nine descriptor lines (the ninth empty, as a careful modder leaves it) and ten strings lines.
std::vector<std::string> goodInfo() {
    std::vector<std::string> lines = numbered("a", 8);
    lines.push_back("");
    for (const std::string& line : numbered("b", 10))
        lines.push_back(line);
    return lines;
}

// A copy of this very installer, as far as check can tell: the version marker among other bytes.
std::string copyOfThisInstaller() {
    // The length given to the string constructor keeps the NUL after MZ; built from the bare
    // literal, the string would stop before it. The closing NUL ends the version marker, as it
    // would be ended among the bytes of a real program.
    return std::string("MZ\0", 3) + std::string(versionMarker()) + std::string("\0", 1);
}

// A package that check finds nothing wrong with: files of 1 and 2 bytes, the info file and a
// copy of the installer.
void makeCleanPackage(const fs::path& folder) {
    // Tests that spoil a package start from this one, so it must stay free of warnings as well as
    // errors: the "nothing wrong" case expects status 0 with --strict too. The sizes count as
    // well. Without the installer the files hold 78 bytes, a number that
    // CheckSumsUpAndNamesTheCarAsTheInstallerWould has written into it.
    writeBytes(folder / "Beetle.h", "h");
    writeBytes(folder / "Beetle_Info.txt", crlfLines(goodInfo()));
    writeBytes(folder / "body.dds", "dd");
    writeBytes(folder / "kvx-car-installer.exe", copyOfThisInstaller());
}

// GoogleTest makes a new fixture for each test, so no remembered game folder and no file passes
// from one test to the next. The members are initialized in the order they are declared, so root
// has to stand above package and game, whose paths are built from it. Those two are paths and
// nothing more: a test makes the folders it needs.
struct CommandLine : testing::Test {
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";

    // The path in the form check prints it at the head of a finding, so expected lines can be put
    // together from a plain file name.
    std::string in(const std::string& name) const { return (package / name).string(); }
};

} // namespace

// Each case spoils a clean package in one way and pins the whole output but for the summary: which
// findings come, in which order and in which words. The two statuses show how findings are
// weighed. An error gives 1 either way, a warning gives 0 and turns to 1 with --strict, and a note
// changes neither.
TEST_F(CommandLine, CheckFindsOneFaultPerPackage) {
    const std::string info = in("Beetle_Info.txt");
    const std::string clean = in("Beetle.h") + ": note: names the car Beetle";
    struct Case {
        const char* name;
        // Gets the folder of a freshly made clean package and changes it in place.
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> findings; // between the car's name and the summary
        // The exit status of a plain check; the field after it is the status of the same check
        // with --strict.
        int status;
        int strictStatus;
    };
    // A finding about a line carries the line number after the path, while one about a whole file
    // or folder does not. Several cases make names that Windows cannot hold, or two names that
    // differ in letter case alone, so they need a file system that allows them.
    const std::vector<Case> cases = {
        {"nothing wrong", [](const fs::path&) {}, {}, 0, 0},
        {"LF-only line ends",
         [](const fs::path& p) {
             std::string lf;
             for (const std::string& line : goodInfo())
                 lf += line + "\n";
             writeBytes(p / "Beetle_Info.txt", lf);
         },
         {info + ":1: error: has 1 line by the installer's line rules; it needs 19: lines 1 to 9 "
                 "are the descriptor entry, lines 10 to 19 the strings entry",
          info + ":1: note: its lines end in LF alone, which the installer does not take as a "
                 "line end: save it with CR LF (Windows) line ends"},
         1,
         1},
        {"12 lines",
         [](const fs::path& p) { writeBytes(p / "Beetle_Info.txt", crlfLines(numbered("x", 12))); },
         {info + ":12: error: has 12 lines by the installer's line rules; it needs 19: lines 1 to "
                 "9 are the descriptor entry, lines 10 to 19 the strings entry",
          info + ":9: warning: line 9 is not empty: the installer puts it at the head of the "
                 "descriptor's fourth line, joining the two"},
         1,
         1},
        {"a lone LF inside a line",
         [](const fs::path& p) {
             std::vector<std::string> lines = goodInfo();
             lines[11] = "b3\nb3b";
             writeBytes(p / "Beetle_Info.txt", crlfLines(lines));
         },
         {info + ":12: warning: holds an LF without a CR before it, which the installer does not "
                 "take as a line end: the line goes into the game with it"},
         0,
         1},
        {"a byte order mark at the head of the info file",
         [](const fs::path& p) {
             writeBytes(p / "Beetle_Info.txt", "\xEF\xBB\xBF" + crlfLines(goodInfo()));
         },
         {info + ":1: warning: starts with a UTF-8 byte order mark, which the installer leaves "
                 "out: save it without one (\"UTF-8\", not \"UTF-8 with BOM\")"},
         0,
         1},
        {"a line longer than any car's",
         [](const fs::path& p) {
             std::vector<std::string> lines = goodInfo();
             lines[3] = std::string((std::size_t(1) << 20) + 1, 'x');
             writeBytes(p / "Beetle_Info.txt", crlfLines(lines));
         },
         {info + ": error: Cannot read line 4 of " + (package / "Beetle_Info.txt").string() +
          ": the line is longer than 1 MiB, which no line of this file can be."},
         1,
         1},
        {"non-empty line 9",
         [](const fs::path& p) {
             std::vector<std::string> lines = goodInfo();
             lines[8] = "a9";
             writeBytes(p / "Beetle_Info.txt", crlfLines(lines));
         },
         {info + ":9: warning: line 9 is not empty: the installer puts it at the head of the "
                 "descriptor's fourth line, joining the two"},
         0,
         1},
        {"lines past 19",
         [](const fs::path& p) {
             // Two lines after the nineteenth make 21 in all. They are not read and do no harm, so
             // the finding is a note, and the status stays 0 even with --strict.
             std::vector<std::string> lines = goodInfo();
             lines.insert(lines.end(), {"c20", "c21"});
             writeBytes(p / "Beetle_Info.txt", crlfLines(lines));
         },
         {info + ":20: note: lines 20 to 21 are not read by the installer"},
         0,
         0},
        {"no info file",
         [](const fs::path& p) { fs::rename(p / "Beetle_Info.txt", p / "beetle_info.txt"); },
         {info + ": error: is missing: the installer reads the car's entries from it "
                 "(beetle_info.txt differs in letter case)"},
         1,
         1},
        {"a device name",
         [](const fs::path& p) { writeBytes(p / "aux.txt", ""); },
         {in("aux.txt") + ": error: Windows cannot hold this name: AUX is the name of a device"},
         1,
         1},
        {"a forbidden character",
         [](const fs::path& p) { writeBytes(p / "what?.dds", ""); },
         {in("what?.dds") + ": error: Windows cannot hold this name: it holds the character ?"},
         1,
         1},
        {"a trailing dot",
         [](const fs::path& p) { writeBytes(p / "body.", ""); },
         {in("body.") + ": error: Windows cannot hold this name: it ends in a dot"},
         1,
         1},
        {"a trailing space",
         [](const fs::path& p) { writeBytes(p / "body ", ""); },
         {in("body ") + ": error: Windows cannot hold this name: it ends in a space"},
         1,
         1},
        {"names differing in case",
         [](const fs::path& p) { writeBytes(p / "BODY.DDS", ""); },
         {in("body.dds") + ": error: differs from BODY.DDS only in letter case: on Windows one "
                           "would replace the other"},
         1,
         1},
        {"a folder",
         [](const fs::path& p) { fs::create_directory(p / "textures"); },
         {in("textures") + ": warning: is a folder: folders are not copied"},
         0,
         1},
        {"a hidden file",
         [](const fs::path& p) { writeBytes(p / ".notes", ""); },
         {in(".notes") + ": warning: is hidden: hidden files are not copied"},
         0,
         1},
        {"a link",
         [](const fs::path& p) { fs::create_symlink(p / "body.dds", p / "wheels.dds"); },
         {in("wheels.dds") + ": warning: is a symbolic link: links are not copied"},
         0,
         1},
        {"no installer",
         [](const fs::path& p) { fs::remove(p / "kvx-car-installer.exe"); },
         {package.string() + ": warning: holds no copy of the installer (kvx-car-installer.exe): "
                             "players install the car by running the copy in its package"},
         0,
         1},
    };
    // The package is removed and built again for each case, since what a case spoils, such as a
    // renamed info file or an added folder, would otherwise add its findings to those of the next
    // one.
    for (const Case& c : cases) {
        fs::remove_all(package);
        makeCleanPackage(package);
        c.spoil(package);
        std::vector<std::string> expected = {clean};
        expected.insert(expected.end(), c.findings.begin(), c.findings.end());
        // The note on the installer copy comes after the findings of the case and before the
        // summary. The "no installer" case deletes the program, so there the note must be absent
        // and the warning in its findings takes its place.
        if (fs::exists(package / "kvx-car-installer.exe"))
            expected.push_back(in("kvx-car-installer.exe") +
                               ": note: is the Windows program of the installer, version " +
                               std::string(programBuild()) + ": this version");
        // The plain run is compared line by line, and lines is asserted not to be empty before
        // pop_back(), which must not be called on an empty vector. The second run, with --strict,
        // is looked at for its status alone.
        const Ran result = run({"check", package.string()});
        std::vector<std::string> lines = linesOf(result.out);
        ASSERT_FALSE(lines.empty()) << c.name;
        lines.pop_back(); // the summary
        EXPECT_EQ(lines, expected) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(run({"check", "--strict", package.string()}).status, c.strictStatus) << c.name;
    }
}

// Checks the summary line, the choice between two headers that could name the car, and what check
// says when no header names it.
TEST_F(CommandLine, CheckSumsUpAndNamesTheCarAsTheInstallerWould) {
    makeCleanPackage(package);
    const Ran clean = run({"check", package.string()});
    // 78 is 1 byte of Beetle.h, 2 of body.dds and 75 of the info file: a1 to a8 take 16 bytes, b1
    // to b9 take 18, b10 takes 3, and 19 CR LF pairs take 38. The installer's copy is added by its
    // size because its version marker differs from build to build. A change to goodInfo or
    // makeCleanPackage changes this number.
    const std::size_t cleanBytes = 78 + copyOfThisInstaller().size();
    EXPECT_EQ(linesOf(clean.out).back(), package.string() + ": note: 4 files, " +
                                             std::to_string(cleanBytes) +
                                             " bytes to copy into assets/cars/Beetle");

    // Two headers: the first by name names the car, on every system, and the other is warned of.
    writeBytes(package / "Spare.h", "h");
    // Spare gets a full info file of its own, so that the warning is about the second header and
    // not about a package that lacks something.
    writeBytes(package / "Spare_Info.txt", crlfLines(goodInfo()));
    const Ran two = run({"check", package.string()});
    EXPECT_EQ(linesOf(two.out).at(0), in("Beetle.h") + ": note: names the car Beetle");
    EXPECT_EQ(linesOf(two.out).at(1), in("Spare.h") +
                                          ": warning: could name the car too: the installer takes "
                                          "Beetle.h, the first by name as Windows orders names");
    EXPECT_EQ(two.status, 0);

    // Beetle.H has one byte, as Beetle.h had, so the count of 4 files and the total of bytes stay
    // as they were in the clean package. Only the end of the summary differs: with no car name
    // there is no folder under assets/cars to speak of. The lower-case header is removed first
    // because on a file system that ignores letter case the two names are one file.
    fs::remove(package / "Beetle.h");
    fs::remove(package / "Spare.h");
    fs::remove(package / "Spare_Info.txt");
    writeBytes(package / "Beetle.H", "h");
    const Ran none = run({"check", package.string()});
    EXPECT_EQ(linesOf(none.out),
              (std::vector<std::string>{
                  package.string() + ": error: no file ending in \".h\" names the car: the "
                                     "installer would say \"invalid archive\"",
                  in("Beetle.H") + ": note: ends in \".H\": only a lower-case \".h\" names the car",
                  in("kvx-car-installer.exe") +
                      ": note: is the Windows program of the installer, version " +
                      std::string(programBuild()) + ": this version",
                  package.string() + ": note: 4 files, " + std::to_string(cleanBytes) +
                      " bytes to copy"}));
    EXPECT_EQ(none.status, 1);
}

// Covers the installer copies a package may carry: the Windows program, the Linux program, both,
// an older one, one without a version and one named in capitals. A copy is judged by its name and
// by the version text found among its bytes, so short made-up contents are enough to stand for a
// program.
TEST_F(CommandLine, CheckNamesEachInstallerCopyAndWhetherItIsThisVersion) {
    const std::string build(programBuild());
    // The same marker text that versionMarker() supplies, but naming another version. check reads
    // what follows the equals sign and prints it back in its warning.
    const std::string older = "MZ KVX-CAR-INSTALLER-VERSION=0.9+0123abc";
    const std::string thisExe = in("kvx-car-installer.exe") +
                                ": note: is the Windows program of the installer, version " +
                                build + ": this version";
    const std::string thisLinux = in("kvx-car-installer") +
                                  ": note: is the Linux program of the installer, version " +
                                  build + ": this version";
    struct Case {
        const char* name;
        // The copies written into the package in place of the one makeCleanPackage put there.
        std::vector<std::pair<std::string, std::string>> copies; // name, bytes
        std::vector<std::string> findings; // between the car's name and the summary
        int strictStatus;
    };
    // The ELF head is written as two string literals because E is a hexadecimal digit: in
    // "\x7fELF" it would be taken into the escape. Where both programs are there, the Linux one is
    // reported first, as its name is the beginning of the other and so sorts before it. The Linux
    // program alone earns a warning, since players on Windows could not run it.
    const std::vector<Case> cases = {
        {"this .exe", {{"kvx-car-installer.exe", copyOfThisInstaller()}}, {thisExe}, 0},
        {"both programs",
         {{"kvx-car-installer.exe", copyOfThisInstaller()},
          {"kvx-car-installer", "\x7f"
                                "ELF" +
                                    copyOfThisInstaller()}},
         {thisLinux, thisExe},
         0},
        {"the Linux program alone",
         {{"kvx-car-installer", "\x7f"
                                "ELF" +
                                    copyOfThisInstaller()}},
         {thisLinux, package.string() +
                         ": warning: holds no copy of the Windows program "
                         "(kvx-car-installer.exe): players on Windows install the car by "
                         "running it"},
         1},
        {"an older .exe",
         {{"kvx-car-installer.exe", older}},
         {in("kvx-car-installer.exe") +
          ": warning: is the Windows program of the installer, version 0.9+0123abc, not this "
          "version (" +
          build +
          "): players would run that one; ship a copy of the installer "
          "you check with"},
         1},
        {"an .exe with no version in it",
         {{"kvx-car-installer.exe", "MZ KVX-CAR-INSTALLER-VERSION="}},
         {in("kvx-car-installer.exe") +
          ": warning: is named as the Windows program of the installer but names no installer "
          "version: it is an older installer or another program; ship a copy of this one, " +
          build},
         1},
        {"an .exe named in upper case",
         {{"KVX-CAR-INSTALLER.EXE", copyOfThisInstaller()}},
         {in("KVX-CAR-INSTALLER.EXE") +
          ": note: is the Windows program of the installer, version " + build + ": this version"},
         0},
    };
    for (const Case& c : cases) {
        fs::remove_all(package);
        makeCleanPackage(package);
        // The copy from the clean package has to go, or the cases for the Linux program alone and
        // for the name in capitals would find a good Windows program beside the one they test.
        fs::remove(package / "kvx-car-installer.exe");
        for (const auto& [name, bytes] : c.copies)
            writeBytes(package / name, bytes);
        std::vector<std::string> expected = {in("Beetle.h") + ": note: names the car Beetle"};
        expected.insert(expected.end(), c.findings.begin(), c.findings.end());
        const Ran result = run({"check", package.string()});
        std::vector<std::string> lines = linesOf(result.out);
        ASSERT_FALSE(lines.empty()) << c.name;
        lines.pop_back(); // the summary
        EXPECT_EQ(lines, expected) << c.name;
        // None of these findings is an error, so the plain check passes in all the cases; whether
        // a case holds a warning shows in the status with --strict.
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(run({"check", "--strict", package.string()}).status, c.strictStatus) << c.name;
    }
}

// A full round: install, list, a second install that is refused, and uninstall, after which the
// game must match its first snapshot byte for byte. --game is given to the install and the
// uninstall, while list and the second install find the folder in the setting that the first
// install wrote.
TEST_F(CommandLine, InstallListUninstallLeavesTheGameAsItWas) {
    makePackage(package);
    makeGame(game);
    // An install puts the US text into the other strings files too, and an uninstall does not
    // bring back what stood there before. Making them copies of the US file beforehand is what
    // allows the final snapshot to equal the first.
    makeStringsCopiesOfUs(game);
    // A folder without a receipt, made by hand. list has to show it as such, and the install and
    // uninstall of Beetle must leave it where it is.
    fs::create_directory(game / "assets" / "cars" / "Mustang");
    const auto before = snapshot(game);

    const Ran installed = run({"install", "--game", game.string(), package.string()});
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out, "Installation Successful!\n");
    // The last line of progress is compared by its first 13 characters, "Copying 5 of ", so the
    // total number of files is left open.
    EXPECT_EQ(linesOf(installed.err).front(), "Car to be installed: Beetle");
    EXPECT_EQ(linesOf(installed.err).back().substr(0, 13), "Copying 5 of ");
    // Remembered as if it had been chosen in the window.
    EXPECT_EQ(readBytes(config.settingFile()), (game / "").string() + "\r\n");

    const Ran listed = run({"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The first 19 characters are the name (6), a tab, "in the game" (11) and a tab. What follows
    // is the time of the install, which differs from run to run, so its form is checked and not
    // its value.
    const std::vector<std::string> lines = linesOf(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    EXPECT_EQ(lines[0].substr(0, 19), "Beetle\tin the game\t");
    EXPECT_TRUE(isReceiptTime(lines[0].substr(19))) << lines[0];
    EXPECT_EQ(lines[1], "Mustang\tno receipt");

    const Ran again = run({"install", package.string()});
    EXPECT_EQ(again.status, 3);
    EXPECT_EQ(linesOf(again.err).back(), "Beetle Already Exists!!!!");

    const Ran removed = run({"uninstall", "Beetle", "--game", game.string()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "Beetle removed.\n");
    EXPECT_EQ(snapshot(game), before);
}

// A power cut in the middle of an install leaves the car half in the game; list, like every start
// of the installer, puts the game back before it shows anything. While another installer holds
// the game, its change may be under way: list leaves it alone and says so.
TEST_F(CommandLine, ListPutsBackAnInterruptedInstallFirst) {
    // This test uses World's game, not the fixture's, since installCutAt works on a World, and
    // world.before is the snapshot that the recovery has to reach. The two asserts after it make
    // sure that the cut really left both a journal and a half-made folder; without them the test
    // could pass with nothing to recover.
    World world;
    ASSERT_TRUE(installCutAt(world, faults::Step::Copy));
    ASSERT_TRUE(fs::exists(journalPath(world.game)));
    ASSERT_TRUE(fs::exists(world.game / "assets" / "cars" / "Beetle"));
    const std::vector<std::string> list = {"list", "--game", world.game.string()};

    {
        // The lock stands for the other installer and is held until the end of this block. The
        // block must close before the next list runs, or that one would also find the game busy
        // and put nothing back.
        const std::unique_ptr<GameLock> other = GameLock::tryTake(world.game);
        ASSERT_TRUE(other);
        // A busy game is no failure: the status is 0 and the half-installed car is shown as a
        // folder without a receipt. The journal has to be there still, since the recovery below
        // depends on it.
        const Ran busy = run(list);
        EXPECT_EQ(busy.status, 0) << busy.err;
        EXPECT_EQ(busy.out, "Beetle\tno receipt\n");
        EXPECT_EQ(busy.err, "Another installer is changing this game (" + world.game.string() +
                                ") now: the list shows the game as that change has left it so "
                                "far.\n");
        EXPECT_TRUE(fs::exists(journalPath(world.game)));
    }

    // With the lock gone the same command recovers first and lists afterwards. Beetle's folder is
    // removed by the recovery, so the list itself is empty, and the account of what was undone
    // goes to err, where it cannot be mistaken for a car.
    const Ran listed = run(list);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "");
    EXPECT_TRUE(listed.err.starts_with("The installation of Beetle did not finish")) << listed.err;
    EXPECT_NE(listed.err.find((world.game / "assets" / "cars" / "Beetle").string()),
              std::string::npos)
        << listed.err;
    EXPECT_EQ(snapshot(world.game), world.before);

    // Nothing is left to recover, so nothing more is said.
    const Ran again = run(list);
    EXPECT_EQ(again.err, "");
}

// The longest car name a package can carry (its info file's name is 255 bytes) installs and is
// removed again: the hidden name its folder waits under on the way out is short whatever the car.
TEST_F(CommandLine, ACarOfTheLongestNameIsRemovedAsItWasInstalled) {
    // 246 bytes for the name and 9 for "_Info.txt" make 255, the longest file name that common
    // Linux file systems take. One letter more and the package itself could not be written.
    const std::string car(246, 'L');
    makePackage(package, car);
    makeGame(game);
    makeStringsCopiesOfUs(game);
    const auto before = snapshot(game);
    const Ran installed = run({"install", "--game", game.string(), package.string()});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const Ran removed = run({"uninstall", car, "--game", game.string()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(snapshot(game), before);
}

// Here the strings files are not made equal to the US one beforehand, which shows the loss that
// other tests step around: after install and uninstall the UK file holds the game's US text. The
// US strings and the descriptor do come back exactly. The help of uninstall says the same about
// other languages, and another test looks for that sentence.
TEST_F(CommandLine, UninstallLeavesTheUsTextInTheOtherStringsFiles) {
    makePackage(package);
    makeGame(game);
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    ASSERT_EQ(run({"uninstall", "Beetle"}).status, 0);
    const fs::path strings = game / "assets" / "strings";
    EXPECT_EQ(readBytes(strings / "uk" / "Car_Strings_UK.txt"), gameStringsUsBytes);
    EXPECT_EQ(readBytes(strings / "us" / "Car_Strings_US.txt"), gameStringsUsBytes);
    EXPECT_EQ(readBytes(game / "assets" / "cars" / "Car_Descriptor.txt"), gameDescriptorBytes);
}

TEST_F(CommandLine, UninstallWithoutAReceiptTakesTheEntriesFromThePackage) {
    makePackage(package);
    makeGame(game);
    makeStringsCopiesOfUs(game);
    const auto before = snapshot(game);
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    // The car stays in the game with its files and entries, but the record of what was added is
    // gone. The snapshot taken next is the state that both refusals below must leave as it is.
    fs::remove(game / "assets" / "cars" / "Beetle" / ".kvx-receipt");
    const auto installed = snapshot(game);

    const Ran refused = run({"uninstall", "Beetle"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Beetle has no receipt, so this installer did not install it: give the "
              "car's package with --package DIR, whose info file names its entries.\n");
    // A package whose header names another car must be turned down before a single entry is taken
    // out, or the lines of the wrong car would be looked for in the texts.
    TempDir other;
    writeBytes(other.path / "Mustang.h", "");
    const Ran wrong = run({"uninstall", "Beetle", "--package", other.path.string()});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "The package " + other.path.string() +
                             " is not the package of Beetle: its car is Mustang.\n");
    EXPECT_EQ(snapshot(game), installed);

    // The name is given in lower case on purpose: the folder is called Beetle, and it is found
    // whatever the letter case. The entries to take out come from the package's info file this
    // time, and the game has to end up as it was before the install.
    const Ran removed = run({"uninstall", "beetle", "--package", package.string()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(snapshot(game), before);
}

// Five texts hold the car's entry, and an edit in just one of them must stop the uninstall before
// it touches the other four. The message has to name the very file that was edited, so each one is
// tried in turn.
TEST_F(CommandLine, UninstallRefusesAnEditedEntryAndChangesNothing) {
    makePackage(package);
    makeGame(game);
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    const fs::path strings = game / "assets" / "strings";
    for (const fs::path& file :
         {game / "assets" / "cars" / "Car_Descriptor.txt", strings / "us" / "Car_Strings_US.txt",
          strings / "us" / "Car_Strings_USzombie.txt", strings / "uk" / "Car_Strings_UK.txt",
          strings / "uk" / "Car_Strings_UKzombie.txt"}) {
        const std::string installed = readBytes(file);
        std::string edited = installed;
        const std::size_t at = edited.find(file.filename() == "Car_Descriptor.txt" ? "a5" : "b5");
        edited.replace(at, 2, "b5 tuned");
        writeBytes(file, edited);
        // The snapshot is taken of the whole root, so it covers the package as well as the game.
        const auto before = snapshot(root.path);

        const Ran refused = run({"uninstall", "Beetle"});
        EXPECT_EQ(refused.status, 1) << file;
        EXPECT_EQ(refused.err, "Cannot remove Beetle: its entry in " + file.string() +
                                   " is not there as it was installed (the file has been "
                                   "edited). Nothing was changed. Put the entry back as the "
                                   "car's info file has it, or take it out of the file "
                                   "yourself, and remove the car again.\n");
        EXPECT_EQ(snapshot(root.path), before) << file;
        // Puts the file back as installed, so that in the next round one file alone is edited and
        // the message can name no other.
        writeBytes(file, installed);
    }
}

// The setting names a folder that was never made. Both a reading and a writing command must answer
// with status 4 and print the remembered path, so that the player can see which folder is meant.
TEST_F(CommandLine, ARememberedGameFolderThatIsGoneIsNamed) {
    const std::string gone = (root.path / "moved" / "").string();
    writeBytes(config.settingFile(), gone + "\r\n");
    makePackage(package);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"install", package.string()}}) {
        const Ran result = run(command);
        EXPECT_EQ(result.status, 4) << command.front();
        EXPECT_EQ(linesOf(result.err).back(), "The remembered game folder " + gone +
                                                  " no longer exists: give the game folder "
                                                  "with --game DIR.")
            << command.front();
    }
}

// A KVX4400.exe picked in a folder that is not the game's, as an earlier version remembered it:
// no setting, so install asks for --game with exit status 4 and says what the folder lacks.
TEST_F(CommandLine, ARememberedFolderThatIsNotTheGamesCountsAsNoSetting) {
    // Joining an empty name to a path adds the separator at its end, the form in which the
    // installer writes the folder into its setting.
    const std::string desktop = (root.path / "Desktop" / "").string();
    writeBytes(root.path / "Desktop" / "KVX4400.exe", "MZ");
    writeBytes(config.settingFile(), desktop + "\r\n");
    makePackage(package);
    const auto before = snapshot(root.path);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"install", package.string()}}) {
        const Ran result = run(command);
        EXPECT_EQ(result.status, 4) << command.front();
        EXPECT_EQ(linesOf(result.err).back(), "The remembered game folder " + desktop +
                                                  " is not the game folder: it holds no folder "
                                                  "assets. Give the game folder with --game DIR.")
            << command.front();
    }
    EXPECT_EQ(snapshot(root.path), before);
}

// A table of argument lists with the status and the last line on err that each must give. In these
// cases 1 is a failed install, 2 a wrong command line, 4 a missing or wrong game folder, 5 a
// package that names no car and 6 a car that is not in the game. Where the status is not 0, the
// game's snapshot must be unchanged.
TEST_F(CommandLine, EachOutcomeHasItsOwnExitStatus) {
    makePackage(package);
    makeGame(game);
    TempDir noCar;
    writeBytes(noCar.path / "readme.txt", "");
    TempDir shortInfo;
    // An info file of 12 lines where 19 are needed: the package names a car, so the install gets
    // past that check and then fails on the contents, with status 1 and not 5.
    makePackage(shortInfo.path, 12);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string lastError; // the last line on stderr; empty: none
    };
    const std::string g = game.string();
    // The first case depends on no game folder being remembered yet, so it has to stay ahead of
    // the ones that give --game. An install that succeeded before it would leave a setting behind
    // and change its answer.
    const std::vector<Case> cases = {
        {{"install", package.string()},
         4,
         "No game folder is known yet: give it with --game DIR, the folder that holds "
         "KVX4400.exe."},
        {{"install", "--game", package.string(), package.string()},
         4,
         package.string() + " is not the game folder: it holds no KVX4400.exe."},
        {{"install", "--game", g, noCar.path.string()}, 5, "invalid archive"},
        {{"install", "--game", g, shortInfo.path.string()}, 1, ""},
        {{"uninstall", "Beetle", "--game", g},
         6,
         "No car named Beetle in " + (game / "assets" / "cars").string() + "."},
        // The package's car is looked for, and the game, by the update and the repair alone.
        {{"update", "--game", g, noCar.path.string()},
         5,
         "Invalid Archive: no \".h\" file in " + noCar.path.string() + " names the car."},
        {{"repair", "--game", g, "--package", noCar.path.string()},
         5,
         "Invalid Archive: no \".h\" file in " + noCar.path.string() + " names the car."},
        {{"update", "--game", g, package.string()},
         6,
         "Beetle is not in the game with a receipt of this installer: install it instead."},
        {{"list", "--game", g}, 0, ""},
        {{"frobnicate"},
         2,
         "kvx-car-installer: unknown command 'frobnicate' (see kvx-car-installer --help)"},
        {{"--frobnicate"},
         2,
         "kvx-car-installer: unknown option '--frobnicate' (see kvx-car-installer --help)"},
        {{"check", "-x"},
         2,
         "kvx-car-installer: check: unknown option '-x' (see kvx-car-installer --help)"},
        {{"list", "--game"},
         2,
         "kvx-car-installer: list: option '--game' needs a value (see kvx-car-installer --help)"},
        {{"uninstall"},
         2,
         "kvx-car-installer: uninstall: missing argument (see kvx-car-installer --help)"},
        {{"check", "a", "b"},
         2,
         "kvx-car-installer: check: unexpected argument 'b' (see kvx-car-installer --help)"},
        {{"install", "--strict"},
         2,
         "kvx-car-installer: install: unknown option '--strict' (see kvx-car-installer --help)"},
    };
    for (const Case& c : cases) {
        const auto before = snapshot(game);
        const Ran result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments.front() << " " << result.err;
        // An empty lastError skips the comparison. That also keeps back() from being called on the
        // output of list, which may print nothing on err at all.
        if (!c.lastError.empty()) {
            EXPECT_EQ(linesOf(result.err).back(), c.lastError);
        }
        if (c.status != 0) {
            EXPECT_EQ(snapshot(game), before) << c.arguments.front();
        }
    }
    // The short info file has no last line in the table, so its message is checked here by the
    // part that tells the player where the game stands.
    EXPECT_NE(
        run({"install", "--game", g, shortInfo.path.string()}).err.find("Nothing was installed"),
        std::string::npos);

    // The option --help or --version after a command wins over that command's missing arguments:
    // check, install and uninstall get none here and still end with 0 for --help. rfind with
    // position 0 can match at the very beginning alone, so comparing it with 0 asks whether the
    // text starts with the usage line.
    for (const char* command : {"check", "install", "list", "uninstall"}) {
        const Ran help = run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: kvx-car-installer ") + command, 0), 0u);
        const Ran version = run({command, "--version"});
        EXPECT_EQ(version.out, "kvx-car-installer " KVX_VERSION " (commit " +
                                   std::string(programCommit()) + ")\n");
    }
    EXPECT_NE(run({"uninstall", "--help"}).out.find("other languages cannot come back"),
              std::string::npos);
}

// The two ways of showing progress. On a terminal each step starts with CR and writes over the one
// before, so a shorter text must be padded: "a" is 7 characters shorter than "body.dds" and gets 7
// spaces. The open line is ended with an LF on err by the time the message appears on out, so the
// two do not share a line.
TEST(ConsoleUi, ProgressOnATerminalIsOneLineWrittenOver) {
    std::ostringstream out, err;
    cli::Console terminal{out, err, true};
    cli::ConsoleUi ui(terminal);
    ui.showCopyProgress(1, 2, "body.dds", 0);
    ui.showCopyProgress(2, 2, "a", 0);
    ui.messagesToOut();
    ui.showMessage("Installation Successful!");
    // The shorter second line is padded over the end of the first.
    EXPECT_EQ(err.str(), "\rCopying 1 of 2: body.dds\rCopying 2 of 2: a       \n");
    EXPECT_EQ(out.str(), "Installation Successful!\n");

    std::ostringstream pipe;
    cli::Console notTerminal{out, pipe, false};
    cli::ConsoleUi plain(notTerminal);
    // Without a terminal there is no CR, no padding and no cutting: a name of 200 characters comes
    // out whole on a line of its own, fit for a log or a pipe.
    plain.showCopyProgress(1, 1, std::string(200, 'x'), 0);
    EXPECT_EQ(pipe.str(), "Copying 1 of 1: " + std::string(200, 'x') + "\n");
}

TEST_F(CommandLine, AReceiptThatCannotBeUsedLeavesTheEntriesAndThePackageStillWorks) {
    makePackage(package);
    makeGame(game);
    makeStringsCopiesOfUs(game);
    const auto before = snapshot(game);
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    const fs::path cars = game / "assets" / "cars";
    // A receipt that is valid in itself, with the right entries for Beetle. Placed in the folder
    // Beetle2 it must be refused for its car name alone, for acting on it would take out the
    // entries of Beetle, which is still installed.
    CarReceipt beetles;
    beetles.carName = "Beetle";
    beetles.installedAt = "2026-03-01T12:00:00Z";
    beetles.sequence = 1;
    beetles.entries = readInfoFileEntries(package, "Beetle");

    struct Case {
        const char* name;
        std::string receipt;
        const char* said; // a text the refusal holds
    };
    const std::vector<Case> cases = {
        {"a damaged receipt", "KVX car receipt 2\r\ncar Beetle\r\n", "--package"},
        {"the receipt of the car the folder was copied from", receiptBytes(beetles),
         "receipt of Beetle, not of Beetle2"},
    };
    for (const Case& c : cases) {
        // A copy of Beetle's folder, as cp -a leaves it.
        fs::copy(cars / "Beetle", cars / "Beetle2", fs::copy_options::recursive);
        writeBytes(cars / "Beetle2" / ".kvx-receipt", c.receipt);
        // Taken after the receipt has been swapped, so the comparison below covers the copied
        // folder and its odd receipt as well as the texts.
        const auto copied = snapshot(game);
        const Ran refused = run({"uninstall", "Beetle2"});
        EXPECT_EQ(refused.status, 1) << c.name;
        EXPECT_NE(refused.err.find(c.said), std::string::npos) << c.name << ": " << refused.err;
        EXPECT_EQ(snapshot(game), copied) << c.name;
        // The copy is removed so that the next case starts from a missing folder, and so that the
        // game can match its first snapshot at the end of the test.
        fs::remove_all(cars / "Beetle2");
    }

    // With the package the receipt is not read at all, whatever it holds.
    writeBytes(cars / "Beetle" / ".kvx-receipt", "damaged");
    const Ran removed = run({"uninstall", "Beetle", "--package", package.string()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(snapshot(game), before);
}

// A player's cars over a game update: three installed, the texts reset, repair, one removed.
TEST_F(CommandLine, ThreeCarsThroughAResetARepairAndARemoval) {
    // Follows three cars through one long sequence in which each step builds on the state left by
    // the last. Two snapshots carry it: installed, with the three cars in place, and wentBack,
    // after Gamma has gone to a new version and back.
    makeGame(game);
    const std::vector<std::string> cars = {"Alpha", "Beta", "Gamma"};
    for (const std::string& car : cars) {
        makeCarPackage(root.path / car, car);
        const Ran installed = run({"install", "--game", game.string(), (root.path / car).string()});
        ASSERT_EQ(installed.status, 0) << car << ": " << installed.err;
    }
    const auto installed = snapshot(game);
    const fs::path descriptor = game / "assets" / "cars" / "Car_Descriptor.txt";
    const std::string gameDescriptor = gameDescriptorBytes;
    const std::string gameStrings = gameStringsUsBytes;
    // Stands in for a game update: the descriptor and the four strings files get the game's own
    // bytes again, while the car folders and their receipts stay. That is the state list calls
    // "entries missing".
    writeBytes(descriptor, gameDescriptor);
    for (const char* file : {"us/Car_Strings_US.txt", "us/Car_Strings_USzombie.txt",
                             "uk/Car_Strings_UK.txt", "uk/Car_Strings_UKzombie.txt"})
        writeBytes(game / "assets" / "strings" / file, gameStrings);

    const Ran listed = run({"list", "--game", game.string()});
    EXPECT_EQ(linesOf(listed.out).size(), 3u);
    for (const std::string& line : linesOf(listed.out))
        EXPECT_NE(line.find("\tentries missing\t"), std::string::npos) << line;

    // Repair has only the receipts to go by, and the texts must come out byte for byte as three
    // installs had left them. Since a new car's entry goes in ahead of older ones, the cars have
    // to be put back in the order of their installs, which is also the order in which they are
    // named.
    const Ran repaired = run({"repair", "--game", game.string()});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_EQ(repaired.out, "Entries put back: Alpha, Beta, Gamma.\n");
    EXPECT_EQ(snapshot(game), installed);
    // A second repair finds nothing to do and says so, with status 0: repair may be run again at
    // no cost.
    const Ran again = run({"repair", "--game", game.string()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "No car's entries were missing: nothing was changed.\n");

    // A new version of Gamma with other info lines and a file added; a file of the player's in
    // its folder is kept.
    const fs::path gamma2 = root.path / "Gamma-2";
    // The package is built as usual and its info file is then written over with 19 lines of other
    // text, so the update has to take the old entries out and put different ones in. new.dds is a
    // file the first version does not have.
    makePackage(gamma2, "Gamma");
    std::vector<std::string> info;
    for (int i = 1; i <= 19; ++i)
        info.push_back("Gamma v2 " + std::to_string(i));
    writeBytes(gamma2 / "Gamma_Info.txt", crlfLines(info));
    writeBytes(gamma2 / "new.dds", "new");
    writeBytes(game / "assets" / "cars" / "Gamma" / "mine.dds", "mine");
    // An update writes a receipt of its own time.
    const std::string gammaReceipt = "assets/cars/Gamma/.kvx-receipt";
    const Ran updated = run({"update", "--game", game.string(), gamma2.string()});
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.out, "Gamma updated.\nYour own files in its folder were kept: mine.dds.\n");
    const std::string descriptorBytes = readBytes(descriptor);
    EXPECT_EQ(descriptorBytes.find("Gamma d1"), std::string::npos);
    EXPECT_NE(descriptorBytes.find("\r\nGamma v2 1\r\n"), std::string::npos);
    // Back to the first version: the texts and Gamma's files as they were, the player's file kept.
    const Ran back = run({"update", "--game", game.string(), (root.path / "Gamma").string()});
    EXPECT_EQ(back.status, 0) << back.err;
    // The player's file is taken away by hand, so that the count of entries can be compared with
    // the first install. Equal counts show that new.dds went away with the second version.
    fs::remove(game / "assets" / "cars" / "Gamma" / "mine.dds");
    const auto wentBack = snapshot(game);
    EXPECT_EQ(wentBack.size(), installed.size());
    for (const auto& [path, bytes] : installed) {
        if (path != gammaReceipt) {
            EXPECT_EQ(wentBack.at(path), bytes) << path;
        }
    }

    // Removing the middle car leaves the texts as installing the other two would.
    const Ran removed = run({"uninstall", "--game", game.string(), "Beta"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // A second game that never had Beta serves as the measure: its texts are what the first game's
    // must look like once Beta has been taken out from between the other two.
    const fs::path other = root.path / "other-game";
    makeGame(other);
    for (const char* car : {"Alpha", "Gamma"})
        ASSERT_EQ(run({"install", "--game", other.string(), (root.path / car).string()}).status, 0);
    const auto afterRemoval = snapshot(game);
    const auto twoCars = snapshot(other);
    // Goes over what was there with three cars installed and sorts it by path: Beta's entries must
    // be gone, Gamma's receipt must be the one of its last update, the other files of Alpha and
    // Gamma must be untouched, and the rest, the texts among it, must equal the game with two
    // cars. The receipt has to be tested ahead of the general Gamma branch, which would compare it
    // with the first install.
    for (const auto& [path, bytes] : installed) {
        if (path.starts_with("assets/cars/Beta"))
            EXPECT_EQ(afterRemoval.count(path), 0u) << path;
        else if (path == gammaReceipt)
            EXPECT_EQ(afterRemoval.at(path), wentBack.at(path)) << path;
        else if (path.starts_with("assets/cars/Alpha") || path.starts_with("assets/cars/Gamma"))
            EXPECT_EQ(afterRemoval.at(path), bytes) << path;
        else
            EXPECT_EQ(afterRemoval.at(path), twoCars.at(path)) << path;
    }
    // Seven entries fewer, all of them Beta's. Folders have entries of their own in a snapshot, so
    // Beta's folder is one of the seven. Together with the loop above, the count shows that the
    // uninstall left nothing new behind either.
    EXPECT_EQ(afterRemoval.size(), installed.size() - 7);
}

// A repair that leaves something undone must not look like a success to a script, so it ends with
// status 9 and names the car and the file.
TEST_F(CommandLine, RepairNamesWhatItLeftAloneInItsStatus) {
    makeGame(game);
    makeCarPackage(package, "Alpha");
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    const std::string body = readBytes(game / "assets" / "cars" / "Alpha" / "body.dds");
    fs::remove(game / "assets" / "cars" / "Alpha" / "body.dds");
    const fs::path noCar = root.path / "no-car";
    fs::create_directory(noCar);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    };
    // The cases run in this order on one game and lean on each other. The first reports body.dds
    // as missing, the second gives a package without a car and must change nothing, the third puts
    // the file back, and the fourth finds nothing left to report. Moving the third ahead would
    // make the first fail.
    const std::vector<Case> cases = {
        {{"repair", "--game", game.string()},
         9,
         "No car's entries were missing: nothing was changed.\nAlpha lacks files of its package: "
         "body.dds. Repair with the car's package puts them back: open Installed cars from the "
         "package, or run repair --package DIR.\n"},
        {{"repair", "--game", game.string(), "--package", noCar.string()}, 5, ""},
        {{"repair", "--game", game.string(), "--package", package.string()},
         0,
         "Files put back into Alpha from its package: body.dds.\n"},
        {{"repair", "--game", game.string()},
         0,
         "No car's entries were missing: nothing was changed.\n"},
        {{"repair", "--game", root.path.string()}, 4, ""},
        {{"repair", "extra"}, 2, ""},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.arguments);
        EXPECT_EQ(ran.status, c.status) << c.arguments.back() << ": " << ran.err;
        EXPECT_EQ(ran.out, c.out) << c.arguments.back();
    }
    EXPECT_EQ(readBytes(game / "assets" / "cars" / "Alpha" / "body.dds"), body);
    EXPECT_NE(run({"repair", "--help"}).out.find("oldest install first"), std::string::npos);
    EXPECT_NE(run({"repair", "--help"}).out.find("--package DIR"), std::string::npos);
}

// The descriptor alone is reset here and the strings files keep the car's entry. One text without
// its entry is enough for "entries missing", while the receipt still supplies the time.
TEST_F(CommandLine, ListShowsEachCarsState) {
    makePackage(package);
    makeGame(game);
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    // A game update puts back the game's own descriptor.
    writeBytes(game / "assets" / "cars" / "Car_Descriptor.txt", gameDescriptorBytes);
    fs::create_directory(game / "assets" / "cars" / "Mustang");
    const Ran listed = run({"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> lines = linesOf(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    // 23 characters: the name (6), a tab, "entries missing" (15) and a tab; the time after them is
    // left out.
    EXPECT_EQ(lines[0].substr(0, 23), "Beetle\tentries missing\t");
    EXPECT_EQ(lines[1], "Mustang\tno receipt");
}

// The arguments and the game folder are judged before the window is: a wrong folder gives 4 and an
// extra argument gives 2, although no window could have been opened in those cases either. Status
// 8 is reached with everything else in order.
TEST_F(CommandLine, ManageNeedsTheGameAndAWindow) {
    makeGame(game);
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Case> cases = {
        {{"manage", "--help"}, 0},
        {{"manage", "--game", root.path.string()}, 4},
        {{"manage", "extra"}, 2},
        // This program has no window to open.
        {{"manage", "--game", game.string()}, 8},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.arguments);
        EXPECT_EQ(ran.status, c.status) << c.arguments.back() << ": " << ran.err;
    }
    EXPECT_NE(run({"manage", "--help"}).out.find("Installed cars"), std::string::npos);
}

// The car's folder cannot be made: "Already Exists!!!!" and its status only for a folder of that
// name; a name Windows reserves and anything else in its place have their own message and status.
// Nothing changes, in the game or beside it.
TEST_F(CommandLine, InstallTellsWhatStandsInThePlaceOfTheCarFolder) {
    // Lies beside the game, as the target of the link that names nothing. Had the install followed
    // that link, a folder Beetle would have been made in here, and the comparison of this snapshot
    // would show it.
    const fs::path victim = root.path / "victim";
    writeBytes(victim / "keep.txt", "keep");
    // One row for each thing that can stand in the way. prepare receives assets/cars of a fresh
    // game and puts the obstacle there; the rows for unusable names leave it empty, since there
    // the car's name is itself the obstacle.
    const struct {
        const char* what;
        std::string car;
        std::function<void(const fs::path& cars)> prepare;
        int status;
        std::string lastError;
    } cases[] = {
        {"a folder", "Beetle", [](const fs::path& cars) { fs::create_directory(cars / "Beetle"); },
         3, "Beetle Already Exists!!!!"},
        {"a file", "Beetle", [](const fs::path& cars) { writeBytes(cars / "Beetle", "x"); }, 7,
         "Beetle in assets/cars is no folder (a file, or a link to nothing)"},
#ifndef _WIN32
        {"a link to nothing, outside the game", "Beetle",
         [&](const fs::path& cars) {
             fs::create_directory_symlink(victim / "Beetle", cars / "Beetle");
         },
         7, "Beetle in assets/cars is no folder (a file, or a link to nothing)"},
#endif
        {"a device name", "AUX", [](const fs::path&) {}, 7,
         "AUX is a device name on Windows, not a usable folder name"},
        {"a device name with an extension", "com1.v2", [](const fs::path&) {}, 7,
         "com1.v2 is a device name on Windows, not a usable folder name"},
        // A folder that no ordinary path of Windows reaches: check calls it an error.
        {"a name ending in a dot", "Beetle.", [](const fs::path&) {}, 7,
         "The car name Beetle. is the car's folder name, and Windows cannot hold this name: it "
         "ends in a dot"},
        {"a name ending in a space", "Beetle ", [](const fs::path&) {}, 7,
         "The car name Beetle  is the car's folder name, and Windows cannot hold this name: it "
         "ends in a space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Windows itself cannot hold such a package.
        if (onWindows && c.car != "Beetle")
            continue;
        fs::remove_all(package);
        fs::remove_all(game);
        makePackage(package);
        // The car takes its name from the header file, and its info file must carry the same name,
        // so the two are renamed together. Renaming one alone would make the install fail for a
        // missing info file and not for the folder name.
        if (c.car != "Beetle") {
            fs::rename(package / "Beetle.h", package / (c.car + ".h"));
            fs::rename(package / "Beetle_Info.txt", package / (c.car + "_Info.txt"));
        }
        makeGame(game);
        c.prepare(game / "assets" / "cars");
        // Both snapshots are taken after prepare, so the obstacle belongs to the state that must
        // be kept.
        const auto gameBefore = snapshot(game);
        const auto victimBefore = snapshot(victim);

        const Ran ran = run({"install", "--game", game.string(), package.string()});
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.out, "");
        ASSERT_FALSE(linesOf(ran.err).empty());
        EXPECT_EQ(linesOf(ran.err).back(), c.lastError);
        EXPECT_EQ(snapshot(game), gameBefore);
        EXPECT_EQ(snapshot(victim), victimBefore);
    }
}

#ifndef _WIN32
// A name from a package or a game reaches the terminal escaped: no escape sequence is sent, and
// one car is one line.
TEST_F(CommandLine, NamesReachTheTerminalEscaped) {
    // One name holds a line feed, which would split a car over two lines, and the other begins
    // with the terminal sequence that clears the screen. In the output they must appear as the
    // visible characters \n and \x1b.
    makeGame(game);
    fs::create_directory(game / "assets" / "cars" / "Two\nCars");
    fs::create_directory(game / "assets" / "cars" / "\x1b[2JWiped");
    const Ran listed = run({"list", "--game", game.string()});
    EXPECT_EQ(listed.status, 0);
    std::vector<std::string> lines = linesOf(listed.out);
    // Sorting makes the comparison independent of the order in which list prints the cars. T comes
    // before the backslash in ASCII, so the expected lines stand in that order.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Two\\nCars\tno receipt", "\\x1b[2JWiped\tno receipt"}));

    makePackage(package);
    // The file name holds the sequence that sets a terminal's window title, ended by the bell
    // character 07. Control characters are not allowed in Windows names either, so check has to
    // report the file, and must do so without sending the sequence itself.
    writeBytes(package / "\x1b]0;owned\x07.dds", "x");
    const Ran checked = run({"check", package.string()});
    EXPECT_EQ(checked.out.find('\x1b'), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("\\x1b]0;owned\\x07.dds: error: Windows cannot hold this name"),
              std::string::npos)
        << checked.out;

    // Refused by the install as check calls it, in the same words, escaped alike.
    const Ran installed = run({"install", "--game", game.string(), package.string()});
    EXPECT_EQ(installed.status, InvalidArchive) << installed.err;
    EXPECT_EQ(installed.err.find('\x1b'), std::string::npos) << installed.err;
    EXPECT_NE(installed.err.find("Windows cannot hold this name"), std::string::npos)
        << installed.err;
    EXPECT_NE(installed.err.find("\\x1b]0;owned\\x07.dds"), std::string::npos) << installed.err;
}
#endif

// The command runs twice to show that forgetting is no error when nothing is remembered: the
// second run finds no setting file and gives the same words and status. The list afterwards
// answers as it would on a first start, without naming an old folder.
TEST_F(CommandLine, ForgetGameRemovesTheSettingSoThatTheGameIsAskedForAgain) {
    writeBytes(config.settingFile(), (game / "").string() + "\r\n");
    for (int time = 0; time < 2; ++time) {
        const Ran forgot = run({"forget-game"});
        EXPECT_EQ(forgot.status, 0) << time;
        EXPECT_EQ(forgot.out,
                  "The game folder is forgotten: the next install asks where the game is.\n");
        EXPECT_FALSE(fs::exists(config.settingFile()));
    }
    const Ran listed = run({"list"});
    EXPECT_EQ(listed.status, 4);
    EXPECT_EQ(linesOf(listed.err).back(), "No game folder is known yet: give it with --game DIR, "
                                          "the folder that holds KVX4400.exe.");
}

// The system's zip tools and sha256sum, where this machine has them.
bool haveZipPeers() {
    // "command -v" succeeds where the shell can find the tool, and && asks for both of them. The
    // part of a test that compares with these tools is left out elsewhere, so the rest of that
    // test runs on any machine.
    return std::system("command -v unzip >/dev/null && command -v sha256sum >/dev/null") == 0;
}

// Two packs of the same folder must give the same bytes, although the zips have different names
// and folders, so neither the output path nor the moment of packing may enter the file. The zip is
// then put through check and install and compared with the folder it came from.
TEST_F(CommandLine, PackMakesTheSameZipEachTimeAndItInstallsAsTheFolderDoes) {
    makeCleanPackage(package);
    const fs::path exe = package / "kvx-car-installer.exe";
    const fs::path first = root.path / "first.zip";
    const fs::path second = root.path / "out" / "second.zip";
    fs::create_directory(root.path / "out");
    const Ran packed = run({"pack", "--exe", exe.string(), "--output", first.string(),
                            package.string()});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    ASSERT_EQ(run({"pack", "--exe", exe.string(), "--output", second.string(), package.string()})
                  .status,
              0);
    EXPECT_EQ(readBytes(first), readBytes(second));
    const std::vector<std::string> lines = linesOf(packed.out);
    // The report ends with two lines, the number of files with the path, and the SHA-256. The sum
    // is what remains after its label: 64 hexadecimal digits of 4 bits make the 256 bits.
    EXPECT_EQ(lines.at(lines.size() - 2), "Packed 4 files into " + first.string() + ".");
    const std::string sha = lines.back().substr(std::string("SHA-256 ").size());
    EXPECT_EQ(sha.size(), 64u);

    const Ran checked = run({"check", "--strict", first.string()});
    EXPECT_EQ(checked.status, 0) << checked.out;
    const fs::path fromFolder = root.path / "from-folder";
    makeGame(game);
    makeGame(fromFolder);
    EXPECT_EQ(run({"install", "--game", game.string(), first.string()}).status, 0);
    EXPECT_EQ(run({"install", "--game", fromFolder.string(), package.string()}).status, 0);
    // The two installs happen one after the other, so their recorded times may differ; timeless is
    // applied to both snapshots before they are compared.
    EXPECT_EQ(timeless(snapshot(game)), timeless(snapshot(fromFolder)));

    if (!haveZipPeers())
        return;
    // Other programs have the last word here: unzip tests the archive, and sha256sum works out the
    // sum afresh. Its output begins with the 64 digits, followed by the file name, hence the
    // substr.
    EXPECT_EQ(std::system(("unzip -tq '" + first.string() + "' >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("sha256sum '" + first.string() + "' > '" +
                           (root.path / "sum").string() + "'")
                              .c_str()),
              0);
    EXPECT_EQ(readBytes(root.path / "sum").substr(0, 64), sha);
    // SOURCE_DATE_EPOCH fixes the time instead of the newest file's.
    setEnvironment("SOURCE_DATE_EPOCH", "1700000000");
    const Ran dated = run({"pack", "--exe", exe.string(), "--output", second.string(),
                           package.string()});
    // Done before the assert on the status, since a failed ASSERT leaves the test at once and the
    // fixed time would then stay set for the tests that run after it.
    setEnvironment("SOURCE_DATE_EPOCH", "");
    ASSERT_EQ(dated.status, 0);
    ASSERT_EQ(std::system(("unzip -Z '" + second.string() + "' > '" +
                           (root.path / "listing").string() + "'")
                              .c_str()),
              0);
    const std::string listing = readBytes(root.path / "listing");
    EXPECT_NE(listing.find("23-Nov-14 22:13 Beetle/Beetle.h"), std::string::npos) << listing;
    EXPECT_NE(listing.find("-rwxr-xr-x"), std::string::npos) << listing;
}

// pack runs the same checks as check and stops on the same findings. A refusal must leave the
// output as it was: no zip where there was none, and the old bytes where there was one.
TEST_F(CommandLine, PackRefusesWhatCheckRefusesAndWritesNothing) {
    makeCleanPackage(package);
    const std::string exe = in("kvx-car-installer.exe");
    // Where the zip goes when --output is not given: into the folder that holds the package
    // folder, under the car's name. The package folder is called package here, so the name
    // Beetle.zip shows that the car's name was used and not the folder's.
    const fs::path zip = root.path / "Beetle.zip";
    // A warning (line 9 not empty) passes, and fails with --strict.
    std::vector<std::string> info = goodInfo();
    info[8] = "not empty";
    writeBytes(package / "Beetle_Info.txt", crlfLines(info));
    const Ran strict = run({"pack", "--strict", "--exe", exe, package.string()});
    EXPECT_EQ(strict.status, 1);
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_EQ(run({"pack", "--exe", exe, package.string()}).status, 0);
    EXPECT_TRUE(fs::exists(zip)); // beside the folder, named after the car
    const std::string packed = readBytes(zip);
    // An error: no info file; the zip there stays as it was.
    fs::remove(package / "Beetle_Info.txt");
    const Ran refused = run({"pack", "--exe", exe, package.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Nothing was packed"), std::string::npos);
    EXPECT_EQ(readBytes(zip), packed);
    // Into the package folder itself it would be packed again next time.
    writeBytes(package / "Beetle_Info.txt", crlfLines(goodInfo()));
    // An output path inside the package is a mistake in the command line, so the status is 2 and
    // not the 1 of a faulty package. The info file is put back first so that nothing else is left
    // to refuse.
    EXPECT_EQ(run({"pack", "--exe", exe, "--output", in("Beetle.zip"), package.string()}).status,
              2);
    EXPECT_FALSE(fs::exists(package / "Beetle.zip"));
}

// Strings files saved with a byte order mark, a game update that resets the texts, and a receipt
// cut short: list, repair and uninstall read the texts alike, remove a car whose entries are gone,
// and name a damaged receipt with the way out.
TEST_F(CommandLine, MarkedTextsResetTextsAndADamagedReceipt) {
    makeGame(game);
    makeStringsCopiesOfUs(game);
    const fs::path strings = game / "assets" / "strings";
    // The descriptor comes first and the four strings files after it. The loop that adds the byte
    // order mark starts at index 1 for that reason: the descriptor stays without one.
    const std::vector<fs::path> texts = {
        game / "assets" / "cars" / "Car_Descriptor.txt", strings / "us" / "Car_Strings_US.txt",
        strings / "us" / "Car_Strings_USzombie.txt", strings / "uk" / "Car_Strings_UK.txt",
        strings / "uk" / "Car_Strings_UKzombie.txt"};
    for (std::size_t t = 1; t < texts.size(); ++t)
        writeBytes(texts[t], "\xEF\xBB\xBF" + readBytes(texts[t]));
    const auto gameBefore = snapshot(game);
    for (const std::string car : {"Alpha", "Beta"}) {
        makeCarPackage(root.path / car, car);
        ASSERT_EQ(run({"install", "--game", game.string(), (root.path / car).string()}).status, 0);
    }
    const auto installed = snapshot(game);
    // Twelve bytes: 3 of the mark, 7 of "Beta s1" and 2 of the line end. The entry of the car
    // installed last goes in at the top, but behind the mark, which has to stay at the very head
    // of the file. The literal is split because the B of Beta would be read as part of the last
    // hexadecimal escape.
    EXPECT_EQ(readBytes(texts[1]).substr(0, 12), "\xEF\xBB\xBF" "Beta s1\r\n");

    const Ran listed = run({"list", "--game", game.string()});
    for (const std::string& line : linesOf(listed.out))
        EXPECT_NE(line.find("\tin the game\t"), std::string::npos) << line;
    const Ran repaired = run({"repair", "--game", game.string()});
    EXPECT_EQ(repaired.status, 0);
    EXPECT_EQ(repaired.out, "No car's entries were missing: nothing was changed.\n");
    EXPECT_EQ(snapshot(game), installed);

    // A game update puts its own texts back; Alpha goes all the same, nothing taken out of them.
    for (const fs::path& text : texts)
        writeBytes(text, gameBefore.at(utf8Of(fs::relative(text, game))));
    // The receipt still lists entries that the texts no longer have. A missing entry, unlike an
    // edited one, does not stop the uninstall: the folder goes, the message says that the entries
    // were gone already, and the texts keep their bytes.
    const Ran removed = run({"uninstall", "Alpha", "--game", game.string()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_NE(removed.out.find("Alpha removed.\nIts entries were no longer in Car_Descriptor.txt"),
              std::string::npos)
        << removed.out;
    EXPECT_FALSE(fs::exists(game / "assets" / "cars" / "Alpha"));
    for (const fs::path& text : texts)
        EXPECT_EQ(readBytes(text), gameBefore.at(utf8Of(fs::relative(text, game)))) << text;

    // Beta's receipt cut short by five bytes: damaged, left alone by repair, with the way out.
    const fs::path receipt = game / "assets" / "cars" / "Beta" / ".kvx-receipt";
    const std::string whole = readBytes(receipt);
    writeBytes(receipt, whole.substr(0, whole.size() - 5));
    // Beta is the first line because Alpha has just been removed.
    EXPECT_EQ(linesOf(run({"list", "--game", game.string()}).out).at(0), "Beta\treceipt damaged");
    const Ran leftAlone = run({"repair", "--game", game.string()});
    EXPECT_EQ(leftAlone.status, 9);
    EXPECT_NE(leftAlone.out.find("Beta was left alone: The receipt " + receipt.string() +
                                 " is damaged"),
              std::string::npos)
        << leftAlone.out;
    EXPECT_NE(leftAlone.out.find("uninstall Beta --package DIR"), std::string::npos);
    // With the package given the damaged receipt is no hindrance. The texts were reset above and
    // hold no entry of Beta, so taking away its folder is enough to bring the game back to its
    // first snapshot.
    const Ran out = run({"uninstall", "Beta", "--game", game.string(), "--package",
                         (root.path / "Beta").string()});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(snapshot(game), gameBefore);
}

// A game folder whose path holds a line break is refused as locating refuses it, before anything
// is installed or remembered: the one-line setting would keep it cut at the break, and the next
// install without --game would go into another folder.
TEST_F(CommandLine, AGameFolderWithALineBreakIsRefusedAndNotRemembered) {
    // Both LF and CR are tried, since either one can end the line in the setting file.
    for (const char* name : {"ga\nme", "ga\rme"}) {
        SCOPED_TRACE(name);
        const fs::path odd = root.path / name;
        makeGame(odd);
        makePackage(package);
        const auto before = snapshot(odd);
        const Ran installed = run({"install", "--game", odd.string(), package.string()});
        EXPECT_EQ(installed.status, NotTheGame) << installed.err;
        // The expected text starts with a line feed, so the refusal must stand on a line of its
        // own and be the last thing said.
        EXPECT_TRUE(installed.err.ends_with(
            "\nThe game folder's path holds a line break, which the installer cannot remember: "
            "rename the folder without it and give it with --game again.\n"))
            << installed.err;
        EXPECT_EQ(snapshot(odd), before);
        EXPECT_FALSE(fs::exists(config.settingFile()));
        // Calls the function directly: the refusal is its own and does not depend on the command
        // line having looked at the path first. It must throw before it writes, so the setting
        // file still may not exist.
        EXPECT_THROW(rememberGameFolder(odd), InstallError);
        EXPECT_FALSE(fs::exists(config.settingFile()));
    }
}

// A new version as a zip updates the car as its folder would, and repair puts a lost file back
// from the zip; nothing unpacked is left in the temporary folder.
TEST_F(CommandLine, UpdateAndRepairTakeTheZip) {
    makeGame(game);
    makeCleanPackage(package);
    const fs::path fromFolder = root.path / "from-folder";
    makeGame(fromFolder);
    // Both games get the first version from the folder before the package is changed. From then on
    // they differ in one thing, whether the update comes from the zip or from the folder, and
    // their snapshots must agree but for the times.
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    ASSERT_EQ(run({"install", "--game", fromFolder.string(), package.string()}).status, 0);
    writeBytes(package / "body.dds", "a new body");
    writeBytes(package / "wheels.dds", "new wheels");
    const fs::path zip = root.path / "Beetle-2.zip";
    ASSERT_EQ(run({"pack", "--exe", in("kvx-car-installer.exe"), "--output", zip.string(),
                   package.string()})
                  .status,
              0);
    // The system's temporary folder, where the zip is unpacked, one of the test's own.
    const fs::path temporary = root.path / "tmp";
    fs::create_directory(temporary);
    // TMPDIR is what the standard library consults for the temporary folder on POSIX systems. The
    // change is scoped to the rest of this test. With a folder that starts out empty, the check at
    // the end can tell that update and repair both cleaned up after themselves.
    const ScopedEnvironment temporaryFolder("TMPDIR", temporary);
    const Ran updated = run({"update", "--game", game.string(), zip.string()});
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(run({"update", "--game", fromFolder.string(), package.string()}).status, 0);
    EXPECT_EQ(timeless(snapshot(game)), timeless(snapshot(fromFolder)));

    const fs::path wheels = game / "assets" / "cars" / "Beetle" / "wheels.dds";
    fs::remove(wheels);
    const Ran repaired = run({"repair", "--game", game.string(), "--package", zip.string()});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_EQ(readBytes(wheels), "new wheels");
    EXPECT_TRUE(fs::is_empty(temporary));
}

// An unpacked copy of the zip that cannot be removed leaves the update and the repair done, with
// their statuses, and is named with the system's reason; a refused update names it too.
TEST_F(CommandLine, AnUnpackedCopyThatCannotBeRemovedIsNamedAndTheChangeStands) {
    makeGame(game);
    makeCleanPackage(package);
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    writeBytes(package / "wheels.dds", "new wheels");
    const fs::path zip = root.path / "Beetle-2.zip";
    ASSERT_EQ(run({"pack", "--exe", in("kvx-car-installer.exe"), "--output", zip.string(),
                   package.string()})
                  .status,
              0);
    const fs::path temporary = root.path / "tmp";
    fs::create_directory(temporary);
    const ScopedEnvironment temporaryFolder("TMPDIR", temporary);
    SeamReset seamReset;
    const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
    // Fails the removal of paths that hold "kvx-unpacked-" and lets the other steps through by
    // returning an empty error code. The update's own removals inside the game must go on working,
    // or the change itself would fail and not just the cleaning up.
    faults::setHook([&](faults::Step step, const fs::path& path) -> std::error_code {
        return step == faults::Step::Remove &&
                       path.string().find("kvx-unpacked-") != std::string::npos
                   ? busy
                   : std::error_code();
    });
    // Each run leaves one copy more, named in what it says.
    const auto leftNamed = [&](const std::string& said, std::size_t copies) {
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(temporary))
            left.push_back(entry.path());
        ASSERT_EQ(left.size(), copies);
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const fs::path& folder) {
            return said.find("The copy of " + zip.string() + " unpacked into " +
                             folder.string() + " could not be removed: " + busy.message() +
                             ".") != std::string::npos;
        })) << said;
    };

    const Ran updated = run({"update", "--game", game.string(), zip.string()});
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_TRUE(updated.out.starts_with("Beetle updated.")) << updated.out;
    leftNamed(updated.out, 1);
    const fs::path wheels = game / "assets" / "cars" / "Beetle" / "wheels.dds";
    EXPECT_EQ(readBytes(wheels), "new wheels");

    // The same fault during a repair: the lost file comes back and the status is 0. Two copies are
    // left by now, since the first could not be removed either.
    fs::remove(wheels);
    const Ran repaired = run({"repair", "--game", game.string(), "--package", zip.string()});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_EQ(readBytes(wheels), "new wheels");
    leftNamed(repaired.out, 2);

    // This game has no Beetle, so the update is refused, after the zip had already been unpacked
    // to find out its car. The copy left behind is then named on err, next to the reason for the
    // refusal, and it is the third.
    const fs::path other = root.path / "other";
    makeGame(other);
    const Ran refused = run({"update", "--game", other.string(), zip.string()});
    EXPECT_EQ(refused.status, NoSuchCar);
    EXPECT_NE(refused.err.find("install it instead."), std::string::npos) << refused.err;
    leftNamed(refused.err, 3);
}

// The player's files in a car folder: one added, one package file tuned. An uninstall keeps both,
// byte for byte, outside assets/cars, and names them; the car installs again; asked to, an
// uninstall deletes them with the car.
TEST_F(CommandLine, UninstallKeepsThePlayersFilesAndNamesWhere) {
    makeGame(game);
    makeStringsCopiesOfUs(game);
    makePackage(package);
    const auto gameBefore = snapshot(game);
    const fs::path beetle = game / "assets" / "cars" / "Beetle";
    // The folder for kept files stands beside the car's own in assets/cars, under a name that
    // differs from the car's, so it does not block a later install of Beetle.
    const fs::path kept = game / "assets" / "cars" / "Beetle (your files)";
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    // A line added to a file of the package makes that file differ from what was installed. The
    // uninstall must then treat it as the player's own, like mine.dds, which the package never
    // had.
    const std::string tuned = readBytes(beetle / "Beetle_Info.txt") + "tuned\r\n";
    writeBytes(beetle / "Beetle_Info.txt", tuned);
    writeBytes(beetle / "mine.dds", "mine");

    const Ran removed = run({"uninstall", "Beetle", "--game", game.string()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "Beetle removed.\nYour own files in its folder were kept, in " +
                               kept.string() + ": Beetle_Info.txt, mine.dds.\n")
        << removed.out;
    EXPECT_FALSE(fs::exists(beetle));
    EXPECT_EQ(readBytes(kept / "Beetle_Info.txt"), tuned);
    EXPECT_EQ(readBytes(kept / "mine.dds"), "mine");
    // The game's texts are as before the install; only the kept files were added.
    auto after = snapshot(game);
    for (const char* added :
         {"assets/cars/Beetle (your files)", "assets/cars/Beetle (your files)/Beetle_Info.txt",
          "assets/cars/Beetle (your files)/mine.dds"})
        EXPECT_EQ(after.erase(added), 1u) << added;
    EXPECT_EQ(after, gameBefore);

    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    writeBytes(beetle / "mine.dds", "mine again");
    // With the option the player's file goes with the car and is still named in the output. The
    // last check makes sure that no second folder for kept files was made beside the first.
    const Ran deleted = run({"uninstall", "Beetle", "--game", game.string(), "--delete-my-files"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(deleted.out,
              "Beetle removed.\nYour own files in its folder were deleted with it, as asked: "
              "mine.dds.\n");
    EXPECT_FALSE(fs::exists(beetle));
    EXPECT_FALSE(fs::exists(game / "assets" / "cars" / "Beetle (your files 2)"));
}

// A new version that spells its car another way (letter case, a Unicode form): update finds the
// car and keeps its folder's spelling, and install calls it there already.
TEST_F(CommandLine, OneCarWhateverItsPackageSpellsIt) {
    struct Case {
        const char* name;
        std::string installed, spelled;
    };
    // The last pair is one name in two Unicode forms: C5 A0 is the single letter S with caron,
    // while CC 8C is a combining caron after a plain S. The bytes differ, but the two have to
    // count as the same car.
    const std::vector<Case> cases = {
        {"lower case, then capitals", "beetle", "Beetle"},
        {"upper case header", "Beetle", "BEETLE"},
        {"composed, then decomposed", "\xC5\xA0koda", "S\xCC\x8Ckoda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(game);
        makeGame(game);
        const fs::path first = root.path / "first";
        const fs::path second = root.path / "second";
        // Both packages are cleared for each case, since a header left from the case before would
        // offer a second car name.
        fs::remove_all(first);
        fs::remove_all(second);
        makeCarPackage(first, c.installed);
        makeCarPackage(second, c.spelled);
        writeBytes(second / "new.dds", "new");
        ASSERT_EQ(run({"install", "--game", game.string(), first.string()}).status, 0);
        const fs::path folder = game / "assets" / "cars" / pathFromUtf8(c.installed);

        // Status 3 is the one for a car that is already there. Comparing the bytes of the names
        // would miss the match on a file system that keeps both spellings apart, and the car would
        // then be installed twice.
        const Ran again = run({"install", "--game", game.string(), second.string()});
        EXPECT_EQ(again.status, 3) << again.out << again.err;
        const Ran updated = run({"update", "--game", game.string(), second.string()});
        EXPECT_EQ(updated.status, 0) << updated.err;
        EXPECT_NE(updated.out.find("its folder keeps the name " + c.installed),
                  std::string::npos)
            << updated.out;
        EXPECT_EQ(readBytes(folder / "new.dds"), "new");
        // The folder keeps the old spelling, but the descriptor must carry the lines of the new
        // package as they are, new spelling included. The list of subfolders then shows that no
        // second folder was made.
        EXPECT_NE(readBytes(game / "assets" / "cars" / "Car_Descriptor.txt")
                      .find("\r\n" + c.spelled + " d1\r\n"),
                  std::string::npos);
        EXPECT_EQ(listSubfolders(game / "assets" / "cars"), std::vector<std::string>{c.installed});
    }
}

// A folder and a link of the player's in the car folder: kept files must be plain files, so the
// uninstall stops naming them, the game as it was; asked to delete them, it removes the car, the
// link and never what the link names.
TEST_F(CommandLine, UninstallStopsAtAFolderOrALinkOfThePlayersUnlessToldToDelete) {
    makeGame(game);
    makePackage(package);
    ASSERT_EQ(run({"install", "--game", game.string(), package.string()}).status, 0);
    const fs::path beetle = game / "assets" / "cars" / "Beetle";
    const fs::path victim = root.path / "victim";
    writeBytes(victim / "keep.txt", "keep me");
    const auto victimBefore = snapshot(victim);
    writeBytes(beetle / "mods" / "mine.dds", "mine");
    // The overload with an error code does not throw where the system refuses to make links. The
    // test then goes on with the folder mods alone, and noLinks decides below which path the
    // message must name: linked where the link was made, otherwise mods.
    std::error_code noLinks;
    fs::create_directory_symlink(victim, beetle / "linked", noLinks);
    const auto before = snapshot(game);

    const Ran refused = run({"uninstall", "Beetle", "--game", game.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Cannot remove Beetle: " + (beetle / (noLinks ? "mods" : "linked"))
                                                             .string()),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("Nothing was changed"), std::string::npos) << refused.err;
    EXPECT_EQ(snapshot(game), before);

    // Deleting must remove the link itself and not go through it: the folder victim lies outside
    // the game, and its snapshot has to stay the same although the car's folder is gone.
    const Ran deleted = run({"uninstall", "Beetle", "--game", game.string(), "--delete-my-files"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_FALSE(fs::exists(beetle));
    EXPECT_EQ(snapshot(victim), victimBefore);
}
