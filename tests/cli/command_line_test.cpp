#include "command_line.h"
#include "start_up.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kvx;
using namespace kvx::test;

namespace {

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

Ran run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    cli::Console console{out, err, false};
    Ran result;
    result.status = cli::runCommandLine(arguments, console);
    result.out = out.str();
    result.err = err.str();
    return result;
}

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

// A package that check finds nothing wrong with: four files of 1, 2, 3 bytes and the info file.
void makeCleanPackage(const fs::path& folder) {
    writeBytes(folder / "Beetle.h", "h");
    writeBytes(folder / "Beetle_Info.txt", crlfLines(goodInfo()));
    writeBytes(folder / "body.dds", "dd");
    writeBytes(folder / "kvx-car-installer.exe", "MZ ");
}

struct CommandLine : testing::Test {
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";

    std::string in(const std::string& name) const { return (package / name).string(); }
};

} // namespace

TEST_F(CommandLine, CheckFindsOneFaultPerPackage) {
    const std::string info = in("Beetle_Info.txt");
    const std::string clean = in("Beetle.h") + ": note: names the car Beetle";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> findings; // between the car's name and the summary
        int status;
        int strictStatus;
    };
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
         1, 1},
        {"12 lines",
         [](const fs::path& p) { writeBytes(p / "Beetle_Info.txt", crlfLines(numbered("x", 12))); },
         {info + ":12: error: has 12 lines by the installer's line rules; it needs 19: lines 1 to "
                 "9 are the descriptor entry, lines 10 to 19 the strings entry",
          info + ":9: warning: line 9 is not empty: the installer puts it at the head of the "
                 "descriptor's fourth line, joining the two"},
         1, 1},
        {"a lone LF inside a line",
         [](const fs::path& p) {
             std::vector<std::string> lines = goodInfo();
             lines[11] = "b3\nb3b";
             writeBytes(p / "Beetle_Info.txt", crlfLines(lines));
         },
         {info + ":12: warning: holds an LF without a CR before it, which the installer does not "
                 "take as a line end: the line goes into the game with it"},
         0, 1},
        {"non-empty line 9",
         [](const fs::path& p) {
             std::vector<std::string> lines = goodInfo();
             lines[8] = "a9";
             writeBytes(p / "Beetle_Info.txt", crlfLines(lines));
         },
         {info + ":9: warning: line 9 is not empty: the installer puts it at the head of the "
                 "descriptor's fourth line, joining the two"},
         0, 1},
        {"lines past 19",
         [](const fs::path& p) {
             std::vector<std::string> lines = goodInfo();
             lines.insert(lines.end(), {"c20", "c21"});
             writeBytes(p / "Beetle_Info.txt", crlfLines(lines));
         },
         {info + ":20: note: lines 20 to 21 are not read by the installer"}, 0, 0},
        {"no info file", [](const fs::path& p) { fs::rename(p / "Beetle_Info.txt", p / "beetle_info.txt"); },
         {info + ": error: is missing: the installer reads the car's entries from it "
                 "(beetle_info.txt differs in letter case)"},
         1, 1},
        {"a device name", [](const fs::path& p) { writeBytes(p / "aux.txt", ""); },
         {in("aux.txt") + ": error: Windows cannot hold this name: AUX is the name of a device"},
         1, 1},
        {"a forbidden character", [](const fs::path& p) { writeBytes(p / "what?.dds", ""); },
         {in("what?.dds") + ": error: Windows cannot hold this name: it holds the character ?"},
         1, 1},
        {"a trailing dot", [](const fs::path& p) { writeBytes(p / "body.", ""); },
         {in("body.") + ": error: Windows cannot hold this name: it ends in a dot"}, 1, 1},
        {"a trailing space", [](const fs::path& p) { writeBytes(p / "body ", ""); },
         {in("body ") + ": error: Windows cannot hold this name: it ends in a space"}, 1, 1},
        {"names differing in case", [](const fs::path& p) { writeBytes(p / "BODY.DDS", ""); },
         {in("body.dds") + ": error: differs from BODY.DDS only in letter case: on Windows one "
                           "would replace the other"},
         1, 1},
        {"a folder", [](const fs::path& p) { fs::create_directory(p / "textures"); },
         {in("textures") + ": warning: is a folder: folders are not copied"}, 0, 1},
        {"a hidden file", [](const fs::path& p) { writeBytes(p / ".notes", ""); },
         {in(".notes") + ": warning: is hidden: hidden files are not copied"}, 0, 1},
        {"a link",
         [](const fs::path& p) { fs::create_symlink(p / "body.dds", p / "wheels.dds"); },
         {in("wheels.dds") + ": warning: is a symbolic link: links are not copied"}, 0, 1},
        {"no installer", [](const fs::path& p) { fs::remove(p / "kvx-car-installer.exe"); },
         {package.string() + ": warning: holds no copy of the installer (kvx-car-installer.exe): "
                             "players install the car by running the copy in its package"},
         0, 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(package);
        makeCleanPackage(package);
        c.spoil(package);
        std::vector<std::string> expected = {clean};
        expected.insert(expected.end(), c.findings.begin(), c.findings.end());
        const Ran result = run({"check", package.string()});
        std::vector<std::string> lines = linesOf(result.out);
        ASSERT_FALSE(lines.empty()) << c.name;
        lines.pop_back(); // the summary
        EXPECT_EQ(lines, expected) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(run({"check", "--strict", package.string()}).status, c.strictStatus) << c.name;
    }
}

TEST_F(CommandLine, CheckSumsUpAndNamesTheCarAsTheInstallerWould) {
    makeCleanPackage(package);
    const Ran clean = run({"check", package.string()});
    EXPECT_EQ(linesOf(clean.out).back(),
              package.string() + ": note: 4 files, 81 bytes to copy into assets/cars/Beetle");

    // Two headers: whichever the listing gives first names the car, and the other is warned of.
    writeBytes(package / "Spare.h", "h");
    writeBytes(package / "Spare_Info.txt", crlfLines(goodInfo()));
    const std::optional<CarName> car = findCarName(scanPackage(package));
    ASSERT_TRUE(car);
    const std::string other = car->name == "Beetle" ? "Spare.h" : "Beetle.h";
    const Ran two = run({"check", package.string()});
    EXPECT_EQ(linesOf(two.out).at(1),
              in(other) + ": warning: could name the car too: the installer takes " + car->name +
                  ".h, the first in the folder's listing order, which can differ from one "
                  "computer to another");
    EXPECT_EQ(two.status, 0);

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
                  package.string() + ": note: 4 files, 81 bytes to copy"}));
    EXPECT_EQ(none.status, 1);
}
