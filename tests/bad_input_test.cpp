#include "cars/car_receipt.h"
#include "platform/fault_seam.h"
#include "platform/file_system.h"
#include "install_error.h"
#include "cars/install_sequence.h"
#include "seam_reset.h"
#include "start_up.h"
#include "test_support.h"
#include "version.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>

using namespace kvx;
using namespace kvx::test;

namespace {

const std::set<std::string> packageFiles = {"Beetle.h", "Beetle_Info.txt", "body.dds", "Beetle.xml",
                                            "kvx-car-installer"};

const std::vector<std::string> textFiles = {
    "assets/cars/Car_Descriptor.txt", "assets/strings/us/Car_Strings_US.txt",
    "assets/strings/us/Car_Strings_USzombie.txt", "assets/strings/uk/Car_Strings_UK.txt",
    "assets/strings/uk/Car_Strings_UKzombie.txt"};

// A package and a game as start-up finds them through the setting, and files outside both that
// nothing may touch.
struct World {
    ScopedConfigHome config;
    TempDir root;
    fs::path package = root.path / "package";
    fs::path game = root.path / "game";
    fs::path outside = root.path / "outside";
    std::vector<std::string> info; // the info file's lines, as the package holds them
    RecordingUi ui;

    World() {
        makePackage(package);
        info = numbered("a", 9);
        for (const std::string& line : numbered("b", 10))
            info.push_back(line);
        placeGame(game);
        writeBytes(outside / "secret.txt", "secret\r\n");
    }
    void placeGame(const fs::path& folder) {
        fs::remove_all(game);
        game = folder;
        makeGame(game);
        writeBytes(config.settingFile(), (game / "").string() + "\r\n");
    }
    void writeInfo(const std::string& carName = "Beetle") {
        writeBytes(package / (carName + "_Info.txt"), crlfLines(info));
    }
};

// The descriptor and strings texts of makeGame's files once the info file's lines are merged.
std::string mergedDescriptor(const std::vector<std::string>& info) {
    std::string bytes = "c1\r\nc2\r\nc3\r\n\r\n";
    for (std::size_t i = 0; i < 8; ++i)
        bytes += info[i] + "\r\n";
    return bytes + info[8] + "c4\r\nc5\r\nc6\r\n";
}
std::string mergedStrings(const std::vector<std::string>& info) {
    std::string bytes;
    for (std::size_t i = 9; i < 19; ++i)
        bytes += info[i] + "\r\n";
    return bytes + "\r\nu1\r\nu2\r\n";
}

// The entries that differ, by name only: a 50 MB file must not end up in the test's output.
std::vector<std::string> differences(const Snapshot& expected, const Snapshot& actual) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : expected)
        if (!actual.contains(name) || actual.at(name) != bytes)
            names.push_back(name);
    for (const auto& [name, bytes] : actual)
        if (!expected.contains(name))
            names.push_back(name + " (unexpected)");
    return names;
}

struct Case {
    const char* name;
    std::function<void(World&)> spoil;
    // Part of the error, status or start-up message of a refusal; empty where the install is right
    // to go on.
    std::string refusal = {};
    std::string car = "Beetle";
    // The package files that end up in the car folder, when it goes on.
    std::set<std::string> copied = packageFiles;
    // What the case needs that Windows lacks; such a case is left out there.
    const char* needsPosix = nullptr;
};

// Makes the file-system step fail with error whenever it works on a temporary beside the file.
void failBeside(faults::Step step, std::string fileName, std::errc error) {
    faults::setHook([=](faults::Step s, const fs::path& path) -> std::error_code {
        if (s == step && genericUtf8(path.filename()).starts_with("." + fileName))
            return std::make_error_code(error);
        return {};
    });
}

// Makes file a link to the UK strings file beside it, as a game that keeps one copy of the
// UK text may have it.
void linkToUkStrings(const fs::path& file) {
    fs::remove(file);
    fs::create_symlink("Car_Strings_UK.txt", file);
}

// Start-up and Install as the window runs them; what the player was told comes back.
std::string startUpAndInstall(World& world, bool& installed) {
    InstallState state;
    state.packageFolder = world.package;
    installed = false;
    if (startUp(state, world.ui) == StartUpResult::InvalidArchive)
        return world.ui.calls.back();
    try {
        installed = runInstall(state, world.ui) == InstallOutcome::Installed;
    } catch (const InstallError& error) {
        return error.description();
    }
    return world.ui.calls.back();
}

void check(const Case& c, World& world) {
    SCOPED_TRACE(c.name);
    SeamReset seamReset;
    c.spoil(world);
    const Snapshot gameBefore = snapshot(world.game);
    const Snapshot outsideBefore = snapshot(world.outside);

    bool installed = false;
    const std::string said = startUpAndInstall(world, installed);
    faults::setHook(nullptr);

    Snapshot game = gameBefore;
    Snapshot outside = outsideBefore;
    if (c.refusal.empty()) {
        EXPECT_TRUE(installed) << said;
        // A text file that is a link keeps the link; the file it names takes the new text.
        for (const std::string& file : textFiles) {
            const fs::path named = fs::canonical(world.game / file);
            const fs::path inOutside = named.lexically_relative(fs::canonical(world.outside));
            const bool isOutside = inOutside.empty() || *inOutside.begin() != "..";
            Snapshot& where = isOutside ? outside : game;
            const fs::path relative =
                isOutside ? inOutside : named.lexically_relative(fs::canonical(world.game));
            where[genericUtf8(relative)] = file.ends_with("Descriptor.txt")
                                               ? mergedDescriptor(world.info)
                                               : mergedStrings(world.info);
        }
        const std::string carFolder = "assets/cars/" + c.car;
        game[carFolder] = "<folder>";
        for (const std::string& name : c.copied)
            game[carFolder + "/" + name] = readBytes(world.package / pathFromUtf8(name));
        // The receipt: the car's entries and the package's files; its time is the install's own.
        const fs::path receiptFile = world.game / pathFromUtf8(carFolder) / ".kvx-receipt";
        CarReceipt receipt;
        receipt.carName = c.car;
        receipt.installedAt = parseCarReceipt(readBytes(receiptFile), receiptFile).installedAt;
        receipt.sequence = 1;
        receipt.installerVersion = std::string(programVersion());
        receipt.entries = readInfoFileEntries(world.package, c.car);
        receipt.files = receiptFilesOf(world.package, {c.copied.begin(), c.copied.end()});
        game[carFolder + "/.kvx-receipt"] = receiptBytes(receipt);
    } else {
        EXPECT_FALSE(installed);
        EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
    }
    EXPECT_EQ(differences(game, snapshot(world.game)), std::vector<std::string>{});
    EXPECT_EQ(differences(outside, snapshot(world.outside)), std::vector<std::string>{});
}

void makeFifo([[maybe_unused]] const fs::path& path) {
#ifndef _WIN32
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
#endif
}

#ifndef _WIN32
// A file system of its own for the game, unmounted before its folder is removed.
struct SmallFileSystem {
    fs::path folder;
    bool mounted = false;
    int error = 0;
    SmallFileSystem(const fs::path& at, const char* size) : folder(at) {
        fs::create_directories(folder);
        const std::string options = std::string("size=") + size;
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        error = mounted ? 0 : errno;
    }
    ~SmallFileSystem() {
        if (mounted)
            umount(folder.c_str());
    }
};
#endif

} // namespace

TEST(BadInput, EveryInstallEndsInTheWholeCarOrAClearRefusalWithTheGameUnchanged) {
#ifdef _WIN32
    // Names that Windows allows, in UTF-8: R\u00e4der.dds and two CJK letters among them.
    const std::vector<std::string> awkwardNames = {"a..b.txt",
                                                   "Fun & Games.txt",
                                                   " spaced  name.txt",
                                                   "-rf",
                                                   "R\xc3\xa4"
                                                   "der.dds",
                                                   "\xe5\x90\x8d\xe5\x89\x8d.bin",
                                                   "~$lock;[1].txt"};
#else
    const std::vector<std::string> awkwardNames = {"a..b.txt", "Fun & Games.txt", "-rf",
                                                   "\xff\xfe\xc3(.bin"};
#endif
    // Names a Linux folder holds and Windows cannot: check calls each an error, and the install
    // refuses the package for it on every system, before anything changes.
    const std::vector<std::string> unholdableNames = {
        "back\\slash.dds", "x\\..\\..\\..\\..\\..\\outside\\escaped.txt", "<wheel>.xml",
        " spaced  name .txt"};
    const std::string oddCar = "x\\..\\..\\Evil";

    const std::vector<Case> cases = {
        {.name = "NUL bytes in the info file",
         .spoil =
             [](World& w) {
                 w.info[0] = std::string("a\0001", 3);
                 w.info[8] = std::string(1, '\0');
                 w.info[12] = std::string("\0\0", 2);
                 w.writeInfo();
             }},
        {.name = "a byte order mark at the head of the info file",
         .spoil =
             [](World& w) {
                 writeBytes(w.package / "Beetle_Info.txt", "\xEF\xBB\xBF" + crlfLines(w.info));
             }},
        {.name = "a line of 50 MB in the info file",
         .spoil =
             [](World& w) {
                 w.info[8] = std::string(std::size_t(50) << 20, 'x');
                 w.writeInfo();
             },
         .refusal = "Cannot read line 9 of "},
        {.name = "a descriptor with LF line ends only",
         .spoil = [](World& w) { writeBytes(w.game / textFiles[0], "c1\nc2\nc3\nc4\nc5\nc6\n"); },
         .refusal = "Car_Descriptor.txt: the file has only line feeds (LF) as line ends; save it "
                    "with Windows line ends (CR LF)."},
        {.name = "package file names that are awkward anywhere else",
         .spoil =
             [&](World& w) {
                 for (const std::string& name : awkwardNames)
                     writeBytes(w.package / pathFromUtf8(name), "bytes of " + name);
             },
         .copied =
             [&] {
                 std::set<std::string> names = packageFiles;
                 names.insert(awkwardNames.begin(), awkwardNames.end());
                 return names;
             }()},
        {.name = "each package file name that Windows cannot hold",
         .spoil =
             [&](World& w) {
                 for (const std::string& name : unholdableNames)
                     writeBytes(w.package / pathFromUtf8(name), "bytes of " + name);
             },
         .refusal = ": Windows cannot hold this name: it holds the character",
         .needsPosix = "a backslash and brackets in a name"},
        {.name = "two package files that differ only in letter case",
         .spoil = [](World& w) { writeBytes(w.package / "BODY.dds", "another body"); },
         .refusal = "Invalid Archive: body.dds: differs from BODY.dds only in letter case: on "
                    "Windows one would replace the other.",
         .needsPosix = "two names of one letter case apart"},
        {.name = "a package file named as the installer's receipt",
         .spoil = [](World& w) { writeBytes(w.package / ".kvx-receipt", "not the receipt"); }},
        {.name = "a car name of backslashes and dots",
         .spoil =
             [&](World& w) {
                 fs::remove(w.package / "Beetle.h");
                 fs::remove(w.package / "Beetle_Info.txt");
                 writeBytes(w.package / (oddCar + ".h"), "");
                 w.writeInfo(oddCar);
             },
         .refusal = "is the car's folder name, and Windows cannot hold this name: it holds the "
                    "character \\",
         .needsPosix = "a backslash in a name"},
        // A header that would name the car "." or ".." begins with a dot, so on Linux it is
        // hidden and never listed; on Windows it is listed and no folder is made of the name.
        {.name = "headers that would name the car . and ..",
         .spoil =
             [](World& w) {
                 fs::remove(w.package / "Beetle.h");
                 writeBytes(w.package / "..h", "");
                 writeBytes(w.package / "...h", "");
             },
         .refusal = onWindows ? "is not a usable folder name" : "invalid archive"},
        {.name = "a fifo, a folder and a link out of the package",
         .spoil =
             [](World& w) {
                 makeFifo(w.package / "pipe.dds");
                 writeBytes(w.package / "textures" / "wheel.dds", "wheel");
                 fs::create_symlink(w.outside / "secret.txt", w.package / "secret.txt");
             },
         .needsPosix = "fifos and symbolic links"},
        {.name = "an info file that is a fifo",
         .spoil =
             [](World& w) {
                 fs::remove(w.package / "Beetle_Info.txt");
                 makeFifo(w.package / "Beetle_Info.txt");
             },
         .refusal = "Beetle_Info.txt: it is not an ordinary file",
         .needsPosix = "fifos"},
        {.name = "a US strings file that is a link out of the game",
         .spoil =
             [](World& w) {
                 const fs::path us = w.game / textFiles[1];
                 fs::rename(us, w.outside / "us.txt");
                 fs::create_symlink("../../../../outside/us.txt", us);
             },
         // Replacing what it names would change a file that is not the game's.
         .refusal = "Car_Strings_US.txt: it is a symbolic link to ",
         .needsPosix = "symbolic links"},
        {.name = "two strings files that are links to one file",
         .spoil = [](World& w) { linkToUkStrings(w.game / textFiles[4]); },
         .needsPosix = "symbolic links"},
        {.name = "the same, and a failure once the texts are in place",
         .spoil =
             [](World& w) {
                 linkToUkStrings(w.game / textFiles[4]);
                 failBeside(faults::Step::Create, "kvx-receipt", std::errc::io_error);
             },
         .refusal = "kvx-receipt",
         .needsPosix = "symbolic links"},
        {.name = "a strings file that is a link to the descriptor",
         .spoil =
             [](World& w) {
                 fs::remove(w.game / textFiles[2]);
                 fs::create_symlink("../../cars/Car_Descriptor.txt", w.game / textFiles[2]);
             },
         .refusal = "Car_Strings_USzombie.txt: it is the same file as ",
         .needsPosix = "symbolic links"},
        {.name = "no space left for the UK strings file",
         .spoil =
             [](World&) {
                 failBeside(faults::Step::Write, "Car_Strings_UK.txt",
                            std::errc::no_space_on_device);
             },
         .refusal = "Car_Strings_UK.txt: No space left on device."},
        {.name = "a descriptor that cannot be written",
         .spoil =
             [](World&) {
                 failBeside(faults::Step::Create, "Car_Descriptor.txt",
                            std::errc::permission_denied);
             },
         .refusal = "Car_Descriptor.txt: Permission denied."},
        // A crash can leave a file of zeros; no folder can be named with a NUL byte in it.
        {.name = "a setting of NUL bytes",
         .spoil =
             [](World& w) {
                 writeBytes(w.config.settingFile(), std::string(16, '\0'));
                 w.ui.answers.push_back({(w.game / "KVX4400.exe").string(), "KVX4400.exe"});
             }},
    };
    for (const Case& c : cases) {
        if (onWindows && c.needsPosix) {
            std::cout << "[ SKIPPED  ] " << c.name << ": Windows lacks " << c.needsPosix << "\n";
            continue;
        }
        World world;
        check(c, world);
    }
}

TEST(BadInput, AFullFileSystemLeavesTheGameUnchanged) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no tmpfs to make a small file system of";
#else
    const std::vector<Case> cases = {
        {.name = "a package file bigger than the free space",
         .spoil = [](World& w) { writeBytes(w.package / "huge.dds", std::string(1 << 20, 'h')); },
         // Several files are written at once: whichever meets the full disk first is named.
         .refusal = ": No space left on device."},
        {.name = "a file system already full",
         .spoil =
             [](World& w) {
                 std::ofstream filler(w.game / "filler", std::ios::binary);
                 const std::string block(4096, 'f');
                 while (filler.write(block.data(), std::streamsize(block.size())))
                     filler.flush();
             },
         // Refused at the journal, before anything in the game has changed.
         .refusal = ".kvx-journal: No space left on device."},
    };
    for (const Case& c : cases) {
        World world;
        SmallFileSystem small(world.root.path / "small", "256k");
        if (!small.mounted)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs: "
                         << std::strerror(small.error);
        world.placeGame(small.folder / "game");
        check(c, world);
    }
#endif
}
