// The installer side by side with its peer on the same data, in one go. Without options it prints
// the one table of what players really install, each row with its goal: durable installs (the
// install syncs itself, the peer is followed by sync -f) against `cp -r` of the package, and where
// the game's texts are replaced, against `cp -r` plus `cp` of each text beside itself and `mv`
// over it; a usual car quiet and under load from another writer; the window against the command
// line; and the program's peak memory against its own start-up. Runs are paired (A B A B ...) on
// a warm cache and the medians compared; the ratios are what carry over from one machine to
// another, the times are this machine's.
//   kvx_side_by_side PROGRAM [--quick] [--merges | --installs | --usual | --repair-update |
//                             --repair | --zip | --cars]
//   (--repair-update: the rows of cars already installed, and of installs into games of many
//   cars: repair, update, uninstall, list, check, the start of a command)
//                                         (the window needs a display: run it under xvfb-run -a)
// PROGRAM: the installer itself, for the command line and its memory. --merges runs only the
// merges against cp, --installs only the installs against cp -r, each with and without syncs;
// --usual only the usual car, quiet and under load, the rows that the syncs decide;
// --repair-update only the rows of a repair and of an update; --repair only the repair's, at 1 MB
// and at 100 MB texts; --cars only the installs into games of 0, 1,000 and 5,000 cars.
// All data goes into one temporary folder, removed at the end.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path programFolder;
fs::path installer;
fs::path root;
fs::path configHome;

struct Run {
    double seconds = 0;     // wall time of the whole process
    double reported = -1;   // the time the probe printed, if any
    double peakMb = 0;      // peak resident memory
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "kvx_side_by_side: %s\n", what.c_str());
    std::error_code ignored;
    if (!root.empty())
        fs::remove_all(root, ignored);
    std::exit(1);
}

// settle: start once the disk has nothing left to write; without it the run follows the last
// one at once, as the second half of a pair of commands.
Run run(const std::vector<std::string>& command, bool settle = true) {
    const fs::path output = root / "probe-output";
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // Each run starts with nothing left for the disk to write, as a player's game would.
    if (settle) {
        sync();
        usleep(100 * 1000);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        die("cannot fork");
    if (child == 0) {
        std::FILE* out = std::freopen(output.c_str(), "w", stdout);
        (void)out;
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        die("cannot wait for " + command[0]);
    Run result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(command[0] + " failed (status " + std::to_string(status) + ")");
    result.peakMb = double(usage.ru_maxrss) / 1024.0;
    std::ifstream in(output);
    in >> result.reported;
    return result;
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        die("cannot write " + file.string());
}

std::string crlfText(std::size_t bytes, const std::string& prefix) {
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        std::string line = prefix + std::to_string(i) + " = some value of a typical length";
        line.resize(58, '.');
        text += line + "\r\n";
    }
    return text;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
}

// A car package of count files of size bytes each, besides its .h and info file.
fs::path makePackage(const std::string& name, int count, std::size_t size) {
    const fs::path package = root / name;
    fs::create_directories(package);
    writeFile(package / "Bench.h", "// bench car\r\n");
    std::string info;
    for (int i = 1; i <= 19; ++i)
        info += "info line " + std::to_string(i) + "\r\n";
    writeFile(package / "Bench_Info.txt", info);
    const std::string bytes = randomBytes(size, unsigned(count));
    for (int i = 0; i < count; ++i)
        writeFile(package / ("part" + std::to_string(i) + ".dds"), bytes);
    return package;
}

const char* const textFiles[] = {"assets/cars/Car_Descriptor.txt",
                                 "assets/strings/us/Car_Strings_US.txt",
                                 "assets/strings/us/Car_Strings_USzombie.txt",
                                 "assets/strings/uk/Car_Strings_UK.txt",
                                 "assets/strings/uk/Car_Strings_UKzombie.txt"};

// A car package as modders ship them: 30 files in all, the body and wheel textures, sounds and
// the model, 34 MB.
fs::path makeUsualCar(const std::string& name) {
    return makePackage(name, 28, 1214 * 1024);
}

// A game whose five text files hold textBytes each, kept aside so that every run starts alike.
fs::path makeGame(const std::string& name, std::size_t textBytes) {
    const fs::path game = root / name;
    fs::create_directories(game / "assets/cars");
    fs::create_directories(game / "assets/strings/us");
    fs::create_directories(game / "assets/strings/uk");
    writeFile(game / "KVX4400.exe", "MZ");
    const fs::path kept = root / (name + "-texts");
    fs::create_directories(kept);
    int i = 0;
    for (const char* file : textFiles) {
        const std::string text = crlfText(textBytes, "entry");
        writeFile(game / file, text);
        writeFile(kept / std::to_string(i++), text);
    }
    return game;
}

void resetGame(const fs::path& game) {
    fs::remove_all(game / "assets/cars/Bench");
    int i = 0;
    for (const char* file : textFiles)
        fs::copy_file(root / (game.filename().string() + "-texts") / std::to_string(i++),
                      game / file, fs::copy_options::overwrite_existing);
}

void useGame(const fs::path& game) {
    writeFile(configHome / "KVX Car install.ini", (game / "").string() + "\r\n");
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string probe(const char* name) {
    return (programFolder / name).string();
}

struct Row {
    std::string what;
    std::string ours, peer;
    double ratio;
    std::string target;
    std::string note;
};
std::vector<Row> rows;

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 1 ? "%.1f ms" : "%.2f s", s < 1 ? s * 1000 : s);
    return text;
}

// The install through a core without syncs against cp -r, and the shipped install, which makes
// everything durable, against cp -r followed by sync -f of the game's file system.
void installAgainstCp(const std::string& what, const fs::path& package, const fs::path& game,
                      int pairs) {
    useGame(game);
    const fs::path copy = root / "cp-target";
    std::vector<double> install, cp, syncedInstall, syncedCp;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        install.push_back(run({probe("kvx_install_probe_nosync"), package.string()}).seconds);
        fs::remove_all(copy);
        cp.push_back(run({"cp", "-r", package.string(), copy.string()}).seconds);
        resetGame(game);
        syncedInstall.push_back(run({probe("kvx_install_probe"), package.string()}).seconds);
        fs::remove_all(copy);
        const double copying = run({"cp", "-r", package.string(), copy.string()}).seconds;
        syncedCp.push_back(copying + run({"sync", "-f", copy.string()}, false).seconds);
    }
    resetGame(game);
    fs::remove_all(copy);
    double a = median(install), b = median(cp);
    rows.push_back({what, seconds(a), seconds(b), a / b, "<= 1.0x", "no syncs; peer cp -r"});
    a = median(syncedInstall), b = median(syncedCp);
    rows.push_back({"  the same, synced", seconds(a), seconds(b), a / b, "<= 1.0x",
                    "peer cp -r, then sync -f"});
}

void mergeAgainstCp(std::size_t megabytes, int pairs) {
    const fs::path file = root / "merge" / "Car_Strings_US.txt";
    const fs::path original = root / "merge" / "original";
    fs::create_directories(file.parent_path());
    writeFile(original, crlfText(megabytes << 20, "string"));
    const fs::path copy = root / "merge" / "copy";
    const fs::path beside = root / "merge" / "Car_Strings_US.txt.new";
    std::vector<double> merge, alone, cp, rm, replace;
    double peak = 0, cpPeak = 0;
    for (int i = 0; i < pairs; ++i) {
        fs::copy_file(original, file, fs::copy_options::overwrite_existing);
        const Run m = run({probe("kvx_merge_probe"), file.string()});
        merge.push_back(m.seconds);
        peak = std::max(peak, m.peakMb);
        fs::copy_file(original, file, fs::copy_options::overwrite_existing);
        alone.push_back(run({probe("kvx_merge_probe"), file.string(), "--alone"}).seconds);
        fs::remove(copy);
        const Run c = run({"cp", original.string(), copy.string()});
        cp.push_back(c.seconds);
        cpPeak = std::max(cpPeak, c.peakMb);
        // What the merge does and cp does not: the old file's blocks are freed once it is
        // replaced.
        rm.push_back(run({"rm", copy.string()}).seconds);
        // A replacement as the standard tools make it: a copy beside the file, then mv over it.
        // It pays what the merge pays beyond the copy: the old file's blocks are freed, and on
        // ext4 a rename over a file starts writing the new one out.
        fs::copy_file(original, file, fs::copy_options::overwrite_existing);
        const double copying = run({"cp", original.string(), beside.string()}).seconds;
        replace.push_back(copying + run({"mv", beside.string(), file.string()}, false).seconds);
    }
    fs::remove_all(file.parent_path());
    const double a = median(merge), b = median(cp);
    char note[160];
    std::snprintf(note, sizeof note,
                  "peak memory %.1f MB (cp %.1f MB)", peak, cpPeak);
    rows.push_back({"strings merge (no syncs), " + std::to_string(megabytes) + " MB", seconds(a),
                    seconds(b), a / b, megabytes >= 10 ? "<= 1.5x, < 16 MB" : "", note});
    const double c = median(alone);
    rows.push_back({"  the merge alone, without the fingerprints", seconds(c), seconds(b), c / b,
                    "", "rm of the old file included: " + seconds(median(rm)) + " of it"});
    const double d = median(replace);
    rows.push_back({"  the merge / cp beside the file, then mv over it", seconds(a), seconds(d),
                    a / d, "", "the same replacement by the standard tools"});
}

void windowAgainstCore(const fs::path& package, const fs::path& game, int pairs) {
    useGame(game);
    std::vector<double> window, core;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        window.push_back(run({probe("kvx_window_probe"), package.string()}).reported);
        resetGame(game);
        core.push_back(run({probe("kvx_install_probe"), package.string()}).reported);
    }
    resetGame(game);
    const double a = median(window), b = median(core);
    rows.push_back({"window, 5,000 x 4 kB, Install to message", seconds(a), seconds(b), a / b,
                    "<= 1.1x", "peer: the core alone"});
}

// A writer beside the runs, as a player's game folder shares its disk with a browser, a download
// or the game's own saves: writes of 8 MB, each made durable, over and over.
struct Load {
    pid_t pid = -1;
};

Load startLoad() {
    const fs::path file = root / "load";
    const pid_t child = fork();
    if (child < 0)
        die("cannot fork the load");
    if (child == 0) {
        const std::string block(8 << 20, 'L');
        while (true) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                std::_Exit(1);
            for (int i = 0; i < 16; ++i) {
                if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
                    std::_Exit(1);
                ::fdatasync(fd);
            }
            ::close(fd);
        }
    }
    return {child};
}

void stopLoad(Load& load) {
    if (load.pid > 0) {
        kill(load.pid, SIGKILL);
        int status = 0;
        waitpid(load.pid, &status, 0);
    }
    load.pid = -1;
    std::error_code ignored;
    fs::remove(root / "load", ignored);
}

// The row of the table: a case, our time, the peer's, their ratio, the goal and what it is met by.
struct TableRow {
    std::string what;
    std::string ours, peer;
    std::string ratio;
    std::string goal;
    std::string note;
};
std::vector<TableRow> table;

std::string ratioText(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    return text;
}

std::string megabytes(double mb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", mb);
    return text;
}

// The installer's command line with its progress on standard error thrown away.
std::vector<std::string> quietInstaller(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null",
                                        installer.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// What the standard tools do for the same install: cp -r of the package into the game's car
// folder and, for each text the install replaces, cp beside it and mv over it; then sync -f.
double peerInstall(const fs::path& package, const fs::path& game, bool withTexts,
                   bool settle = true) {
    const fs::path copy = game / "assets/cars/Bench";
    fs::remove_all(copy);
    double seconds = run({"cp", "-r", package.string(), copy.string()}, settle).seconds;
    if (withTexts)
        for (const char* text : textFiles) {
            const fs::path file = game / text;
            const fs::path beside = file.parent_path() / (file.filename().string() + ".new");
            seconds += run({"cp", file.string(), beside.string()}, false).seconds;
            seconds += run({"mv", beside.string(), file.string()}, false).seconds;
        }
    return seconds + run({"sync", "-f", copy.string()}, false).seconds;
}

// The durable install through the core, whole process, against its durable peer.
void durableInstall(const std::string& what, const fs::path& package, const fs::path& game,
                    bool withTexts, int pairs, const std::string& goal, bool underLoad = false) {
    useGame(game);
    Load load;
    if (underLoad)
        load = startLoad();
    std::vector<double> ours, peer;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        // Under load the disk never settles: the runs follow one another as they come. The
        // shipped program, as players run it.
        ours.push_back(run(quietInstaller({"install", "--game", game.string(), package.string()}),
                           !underLoad)
                           .seconds);
        resetGame(game);
        peer.push_back(peerInstall(package, game, withTexts, !underLoad));
    }
    stopLoad(load);
    resetGame(game);
    const double a = median(ours), b = median(peer);
    table.push_back({what, seconds(a), seconds(b), ratioText(a / b), goal,
                     withTexts ? "peer: cp -r, cp + mv of each text, sync -f"
                               : "peer: cp -r, sync -f"});
}

// The same install from the package packed into a zip (pack, one top folder named after the car)
// against the standard tools' way from the zip: unzip -q into the cars folder, which makes the
// car's folder, cp + mv of each text, sync -f.
void zipInstall(const std::string& what, const fs::path& package, const fs::path& game, int pairs) {
    const fs::path zip = root / (package.filename().string() + ".zip");
    run({"sh", "-c", "exec \"$0\" pack --output \"$1\" \"$2\" >/dev/null 2>&1",
         installer.string(), zip.string(), package.string()});
    useGame(game);
    std::vector<double> ours, peer;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        ours.push_back(
            run(quietInstaller({"install", "--game", game.string(), zip.string()})).seconds);
        resetGame(game);
        double seconds =
            run({"unzip", "-q", zip.string(), "-d", (game / "assets/cars").string()}).seconds;
        for (const char* text : textFiles) {
            const fs::path file = game / text;
            const fs::path beside = file.parent_path() / (file.filename().string() + ".new");
            seconds += run({"cp", file.string(), beside.string()}, false).seconds;
            seconds += run({"mv", beside.string(), file.string()}, false).seconds;
        }
        peer.push_back(seconds +
                       run({"sync", "-f", (game / "assets/cars/Bench").string()}, false).seconds);
    }
    resetGame(game);
    fs::remove(zip);
    const double a = median(ours), b = median(peer);
    table.push_back({what, seconds(a), seconds(b), ratioText(a / b), "<= 1.0x",
                     "peer: unzip -q, cp + mv of each text, sync -f"});
}

// Installs from a zip: the usual car, big files and many small ones.
void zipRows(bool quick, int pairs) {
    const fs::path game = makeGame("game-zip", 2 * 1024);
    const fs::path car = makeUsualCar("usual-car-zip");
    zipInstall("from a zip: a usual car (30 files, 7 MB)", car, game, pairs);
    fs::remove_all(car);
    const fs::path big = makePackage("big-package-zip", 300, quick ? 350 * 1024 : 3500 * 1024);
    zipInstall(quick ? "from a zip: 300 files, 105 MB" : "from a zip: 300 files, 1 GB", big, game,
               3);
    fs::remove_all(big);
    const fs::path many = makePackage("many-package-zip", 5000, 4096);
    zipInstall("from a zip: 5,000 x 4 kB", many, game, pairs);
    fs::remove_all(many);
    fs::remove_all(game);
    fs::remove_all(root / "game-zip-texts");
}

// A package's info file with every line marked by its version, so that an update from one
// version to the other replaces the car's entries in every text.
void writeInfo(const fs::path& package, const std::string& version) {
    std::string info;
    for (int i = 1; i <= 19; ++i)
        info += "info line " + std::to_string(i) + " of version " + version + "\r\n";
    writeFile(package / "Bench_Info.txt", info);
}

// What the standard tools do for the same update, in the update's own order: cp -r of the package
// beside the car folder, mv of the old folder aside and of the copy into its place, cp of each
// text beside itself then mv over it, and sync -f; then rm -r of the old folder and sync -f
// again. removal: the share of the rm and its sync. The receipt, which the tools know nothing of,
// is carried over untimed, so that the next update finds the car.
double peerUpdate(const fs::path& package, const fs::path& game, double& removal) {
    const fs::path cars = game / "assets/cars";
    const fs::path receipt = root / "receipt-kept";
    fs::copy_file(cars / "Bench/.kvx-receipt", receipt, fs::copy_options::overwrite_existing);
    const fs::path beside = cars / ".Bench-new", old = cars / ".Bench-old";
    double seconds = run({"cp", "-r", package.string(), beside.string()}).seconds;
    seconds += run({"mv", (cars / "Bench").string(), old.string()}, false).seconds;
    seconds += run({"mv", beside.string(), (cars / "Bench").string()}, false).seconds;
    for (const char* text : textFiles) {
        const fs::path file = game / text;
        const fs::path copy = file.parent_path() / (file.filename().string() + ".new");
        seconds += run({"cp", file.string(), copy.string()}, false).seconds;
        seconds += run({"mv", copy.string(), file.string()}, false).seconds;
    }
    seconds += run({"sync", "-f", cars.string()}, false).seconds;
    removal = run({"rm", "-r", old.string()}, false).seconds;
    removal += run({"sync", "-f", cars.string()}, false).seconds;
    fs::copy_file(receipt, cars / "Bench/.kvx-receipt", fs::copy_options::overwrite_existing);
    return seconds + removal;
}

// An update of a big installed car to its other version by the command line, durable, against
// the same replacement of folder and texts by the standard tools.
void updateAgainstPeer(bool quick, int pairs) {
    const int files = 30;
    const std::size_t size = quick ? 1 << 20 : 10 << 20;
    const fs::path versions[] = {makePackage("update-v1", files, size),
                                 makePackage("update-v2", files, size)};
    writeInfo(versions[0], "1");
    writeInfo(versions[1], "2");
    const fs::path game = makeGame("game-update", 2 * 1024);
    run(quietInstaller({"install", "--game", game.string(), versions[0].string()}));
    std::vector<double> ours, peer, removal;
    for (int i = 0; i < pairs; ++i) {
        // Each update goes to the version the game does not hold; the peer copies the same one.
        const fs::path& package = versions[(i + 1) % 2];
        ours.push_back(
            run(quietInstaller({"update", "--game", game.string(), package.string()})).seconds);
        double removed = 0;
        peer.push_back(peerUpdate(package, game, removed));
        removal.push_back(removed);
    }
    // Once more by the probe, which tells where the update's time goes (on standard error).
    run({probe("kvx_update_probe"), game.string(), versions[(pairs + 1) % 2].string()});
    fs::remove_all(game);
    fs::remove_all(root / "game-update-texts");
    for (const fs::path& version : versions)
        fs::remove_all(version);
    const double a = median(ours), b = median(peer);
    table.push_back(
        {quick ? "update of a 30 MB car (30 files)" : "update of a 300 MB car (30 files)",
         seconds(a), seconds(b), ratioText(a / b), "<= 1.2x",
         "peer: cp -r beside, mv, cp + mv of each text, sync -f, rm -r the old, sync -f"});
    // The old folder's removal costs the peer more than the update, which frees big files on a
    // few threads: the peer without it (the old folder left in place), to show the rest.
    std::vector<double> kept;
    for (std::size_t i = 0; i < peer.size(); ++i)
        kept.push_back(peer[i] - removal[i]);
    const double c = median(kept);
    table.push_back({"  the same, the peer without its rm -r", seconds(a), seconds(c),
                     ratioText(a / c), "",
                     "peer's rm -r and its sync -f alone " + seconds(median(removal))});
}

// A repair of fifty cars after a game update put back the game's own texts, by the command line,
// durable, against cp of each repaired text beside it and mv over it, then sync -f. The cars are
// installed one by one first, and the texts they leave are the ones the repair must write again.
void repairAgainstPeer(std::size_t textBytes, int pairs) {
    const fs::path game = makeGame("game-repair", textBytes);
    const fs::path cars = root / "repair-cars";
    for (int c = 1; c <= 50; ++c) {
        const std::string name = "Car" + std::to_string(c);
        const fs::path package = cars / name;
        fs::create_directories(package);
        writeFile(package / (name + ".h"), "// bench car\r\n");
        std::string info;
        for (int i = 1; i <= 19; ++i)
            info += name + " info line " + std::to_string(i) + "\r\n";
        writeFile(package / (name + "_Info.txt"), info);
        writeFile(package / "body.dds", randomBytes(4096, unsigned(c)));
        run(quietInstaller({"install", "--game", game.string(), package.string()}), false);
    }
    fs::remove_all(cars);
    const fs::path repaired = root / "repaired-texts";
    fs::create_directories(repaired);
    int t = 0;
    for (const char* text : textFiles)
        fs::copy_file(game / text, repaired / std::to_string(t++));
    std::vector<double> ours, peer;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        ours.push_back(run({installer.string(), "repair", "--game", game.string()}).seconds);
        t = 0;
        for (const char* text : textFiles) {
            std::ifstream a(game / text, std::ios::binary),
                b(repaired / std::to_string(t++), std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(a), {}) !=
                std::string(std::istreambuf_iterator<char>(b), {}))
                die(std::string("the repair did not write ") + text + " as the installs did");
        }
        resetGame(game);
        double seconds = 0;
        for (std::size_t k = 0; k < std::size(textFiles); ++k) {
            const fs::path file = game / textFiles[k];
            const fs::path copy = file.parent_path() / (file.filename().string() + ".new");
            // The disk settles before the first command only, as before the repair.
            seconds +=
                run({"cp", (repaired / std::to_string(k)).string(), copy.string()}, k == 0).seconds;
            seconds += run({"mv", copy.string(), file.string()}, false).seconds;
        }
        peer.push_back(seconds + run({"sync", "-f", game.string()}, false).seconds);
    }
    fs::remove_all(game);
    fs::remove_all(root / "game-repair-texts");
    fs::remove_all(repaired);
    const double a = median(ours), b = median(peer);
    const std::string size = textBytes >= (1 << 20) ? std::to_string(textBytes >> 20) + " MB"
                                                     : std::to_string(textBytes >> 10) + " kB";
    table.push_back({"repair of 50 cars, five " + size + " texts", seconds(a), seconds(b),
                     ratioText(a / b), "<= 1.2x", "peer: cp + mv of each repaired text, sync -f"});
}

// The whole window run, start to exit, with its click as soon as the window is shown, against
// the whole command-line install, start to exit, on the same package and game; beside them a bare
// window of the toolkit, shown and closed, which is what the window costs at the least.
void windowAgainstCommandLine(const fs::path& package, const fs::path& game, int pairs) {
    useGame(game);
    std::vector<double> window, clickToMessage, commandLine, bare;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        const Run run1 = run({probe("kvx_window_probe"), package.string()});
        window.push_back(run1.seconds);
        clickToMessage.push_back(run1.reported);
        bare.push_back(run({probe("kvx_window_probe"), "--bare"}).seconds);
        resetGame(game);
        commandLine.push_back(
            run({installer.string(), "install", "--game", game.string(), package.string()})
                .seconds);
    }
    resetGame(game);
    const double a = median(window), b = median(commandLine);
    table.push_back({"the window, 5,000 x 4 kB", seconds(a), seconds(b), ratioText(a / b),
                     "<= 1.2x",
                     "start to exit, click once shown (click to message " +
                         seconds(median(clickToMessage)) + "; a bare window of the toolkit, " +
                         "shown and closed, " + seconds(median(bare)) +
                         "); peer: the command line"});
}

// The installer's peak memory installing and removing the package, against its peak when it
// only starts (--version).
void peakMemory(const std::string& what, const fs::path& package, const fs::path& game) {
    // Through time(1), a small process of its own: a child forked from this one would count this
    // one's pages, which it held until its exec, in its peak.
    const auto peakOf = [](std::vector<std::string> command) {
        const fs::path report = root / "peak-kb";
        command.insert(command.begin(), {"sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null",
                                         "/usr/bin/time", "-f", "%M", "-o", report.string()});
        (void)run(command);
        std::ifstream in(report);
        double kb = 0;
        in >> kb;
        return kb / 1024.0;
    };
    resetGame(game);
    const double start = peakOf({installer.string(), "--version"});
    const double install =
        peakOf({installer.string(), "install", "--game", game.string(), package.string()});
    const double uninstall =
        peakOf({installer.string(), "uninstall", "Bench", "--game", game.string()});
    resetGame(game);
    const double worst = std::max(install, uninstall);
    table.push_back({what, "+" + megabytes(install - start), "+" + megabytes(uninstall - start),
                     "", "<= +24 MB",
                     std::string(worst - start <= 24 ? "met" : "missed") +
                         "; columns: install, uninstall over start-up " + megabytes(start)});
}

// A game of count cars besides the texts: each car a folder of a few small files and its receipt,
// as an install leaves them, made directly (installing thousands one by one would take minutes).
fs::path makeGameWithCars(const std::string& name, int count) {
    const fs::path game = makeGame(name, 2 * 1024);
    for (int c = 1; c <= count; ++c) {
        const std::string car = "Car" + std::to_string(c);
        const fs::path folder = game / "assets/cars" / car;
        fs::create_directories(folder);
        std::string receipt = "KVX car receipt 2\r\ncar " + car +
                              "\r\ninstalled 2026-03-01T12:00:00Z\r\nsequence " +
                              std::to_string(c) + "\r\ninstaller 1.0\r\n";
        for (int i = 1; i <= 19; ++i)
            receipt += car + " info line " + std::to_string(i) + "\r\n";
        receipt += "files 8\r\n";
        for (int f = 0; f < 8; ++f) {
            const std::string file = "part" + std::to_string(f) + ".dds";
            writeFile(folder / file, "x");
            receipt += "1 0000000000000000 " + file + "\r\n";
        }
        writeFile(folder / ".kvx-receipt", receipt);
    }
    return game;
}

// A copy of the small car under another name, its info lines its own, so that it installs beside
// every car before it.
fs::path carNamed(const fs::path& car, const std::string& name) {
    const fs::path copy = root / ("car-" + name);
    fs::remove_all(copy);
    fs::copy(car, copy, fs::copy_options::recursive);
    fs::rename(copy / "Bench.h", copy / (name + ".h"));
    fs::remove(copy / "Bench_Info.txt");
    std::string info;
    for (int i = 1; i <= 19; ++i)
        info += name + " info line " + std::to_string(i) + "\r\n";
    writeFile(copy / (name + "_Info.txt"), info);
    return copy;
}

// A small car installed into a game of count cars, as a player meets it: each pair installs a car
// of a new name into the game as the installs before left it, against cp -r of a car of a new
// name into a game of its own of as many cars (the peer's copies, made outside the installer,
// would change the cars folder under the installer's note), cp + mv of each text and sync -f.
// Each game's first install, which reads every receipt once and writes the note, is left out.
// An install's cost must not grow with the cars installed: beside a game of many cars the same
// install goes, in the same turns, into a game of none, and the two are compared.
void installAmongCars(int count, const fs::path& car, int pairs) {
    const std::string name = "game-cars-" + std::to_string(count);
    const fs::path game = makeGameWithCars(name, count);
    const fs::path peerGame = makeGameWithCars(name + "-peer", count);
    const fs::path emptyGame = count > 0 ? makeGameWithCars(name + "-none", 0) : fs::path();
    useGame(game);
    const auto install = [&](const fs::path& into, const std::string& newName) {
        const fs::path package = carNamed(car, newName);
        const double seconds =
            run(quietInstaller({"install", "--game", into.string(), package.string()})).seconds;
        if (!fs::exists(into / "assets/cars" / newName / ".kvx-receipt"))
            die("the install of " + newName + " left no receipt");
        fs::remove_all(package);
        return seconds;
    };
    install(game, "First");
    if (count > 0)
        install(emptyGame, "First");
    std::vector<double> ours, peer, intoNone;
    for (int i = 0; i < pairs; ++i) {
        const std::string newName = "New" + std::to_string(i);
        ours.push_back(install(game, newName));
        const fs::path package = carNamed(car, newName);
        const fs::path copy = peerGame / "assets/cars" / newName;
        double seconds = run({"cp", "-r", package.string(), copy.string()}).seconds;
        for (const char* text : textFiles) {
            const fs::path file = peerGame / text;
            const fs::path beside = file.parent_path() / (file.filename().string() + ".new");
            seconds += run({"cp", file.string(), beside.string()}, false).seconds;
            seconds += run({"mv", beside.string(), file.string()}, false).seconds;
        }
        peer.push_back(seconds + run({"sync", "-f", copy.string()}, false).seconds);
        fs::remove_all(package);
        if (count > 0)
            intoNone.push_back(install(emptyGame, newName));
    }
    for (const std::string& folder : {name, name + "-peer", name + "-none"}) {
        fs::remove_all(root / folder);
        fs::remove_all(root / (folder + "-texts"));
    }
    const double a = median(ours), b = median(peer);
    table.push_back({"a small car into a game of " + std::to_string(count) + " cars", seconds(a),
                     seconds(b), ratioText(a / b), "<= 1.2x",
                     "a new car each pair, each game's first install left out; peer: cp -r into "
                     "a game of as many, cp + mv of each text, sync -f"});
    if (count > 0) {
        const double none = median(intoNone);
        table.push_back({"  the same against into a game of none", seconds(a), seconds(none),
                         ratioText(a / none), "<= 1.2x",
                         "ours against ours, in the same turns"});
    }
}

// The usual car's next version: new info lines and one more file of 1 MB; the update against
// the standard tools replacing only what changed: cp of the new file into the car folder, cp
// beside and mv over of the changed info file and of each text, sync -f.
void usualUpdateAgainstChangedOnly(const fs::path& car, int pairs) {
    const fs::path next = root / "usual-car-next";
    fs::copy(car, next, fs::copy_options::recursive);
    writeInfo(next, "2");
    writeFile(next / "part28.dds", randomBytes(1 << 20, 99));
    const fs::path game = makeGame("game-usual-update", 1 << 20);
    const fs::path folder = game / "assets/cars/Bench";
    std::vector<double> ours, peer;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        run(quietInstaller({"install", "--game", game.string(), car.string()}), false);
        ours.push_back(
            run(quietInstaller({"update", "--game", game.string(), next.string()})).seconds);
        resetGame(game);
        run(quietInstaller({"install", "--game", game.string(), car.string()}), false);
        double seconds = run({"cp", (next / "part28.dds").string(), folder.string()}).seconds;
        const auto replace = [&](const fs::path& from, const fs::path& file) {
            const fs::path beside = file.parent_path() / (file.filename().string() + ".new");
            seconds += run({"cp", from.string(), beside.string()}, false).seconds;
            seconds += run({"mv", beside.string(), file.string()}, false).seconds;
        };
        replace(next / "Bench_Info.txt", folder / "Bench_Info.txt");
        for (const char* text : textFiles)
            replace(game / text, game / text);
        peer.push_back(seconds + run({"sync", "-f", game.string()}, false).seconds);
    }
    fs::remove_all(game);
    fs::remove_all(root / "game-usual-update-texts");
    fs::remove_all(next);
    const double a = median(ours), b = median(peer);
    table.push_back({"update of the usual car (new lines, one more 1 MB file)", seconds(a),
                     seconds(b), ratioText(a / b), "<= 1.2x",
                     "peer: cp of the new file, cp + mv of the info file and of each text, sync -f"});
}

// Uninstall of the usual car against rm -rf of its folder, cp + mv of each text, sync -f.
void uninstallAgainstPeer(const fs::path& car, int pairs) {
    const fs::path game = makeGame("game-uninstall", 1 << 20);
    const fs::path folder = game / "assets/cars/Bench";
    std::vector<double> ours, peer;
    for (int i = 0; i < pairs; ++i) {
        resetGame(game);
        run(quietInstaller({"install", "--game", game.string(), car.string()}), false);
        ours.push_back(
            run(quietInstaller({"uninstall", "Bench", "--game", game.string()})).seconds);
        resetGame(game);
        run(quietInstaller({"install", "--game", game.string(), car.string()}), false);
        double seconds = run({"rm", "-rf", folder.string()}).seconds;
        for (const char* text : textFiles) {
            const fs::path file = game / text;
            const fs::path beside = file.parent_path() / (file.filename().string() + ".new");
            seconds += run({"cp", file.string(), beside.string()}, false).seconds;
            seconds += run({"mv", beside.string(), file.string()}, false).seconds;
        }
        peer.push_back(seconds + run({"sync", "-f", game.string()}, false).seconds);
    }
    fs::remove_all(game);
    fs::remove_all(root / "game-uninstall-texts");
    const double a = median(ours), b = median(peer);
    table.push_back({"uninstall of the usual car", seconds(a), seconds(b), ratioText(a / b),
                     "<= 1.2x", "peer: rm -rf of the folder, cp + mv of each text, sync -f"});
}

// list of a game of 5,000 cars against find of every file in it; check of a package of
// 100,000 files against ls -l of it.
void listAndCheckAgainstPeers(bool quick, int pairs) {
    const int cars = quick ? 500 : 5000;
    const fs::path game = makeGameWithCars("game-list", cars);
    std::vector<double> ours, peer;
    for (int i = 0; i < pairs; ++i) {
        ours.push_back(run(quietInstaller({"list", "--game", game.string()})).seconds);
        peer.push_back(run({"sh", "-c", "find \"$0\" -type f -ls >/dev/null",
                            (game / "assets").string()})
                           .seconds);
    }
    fs::remove_all(game);
    fs::remove_all(root / "game-list-texts");
    double a = median(ours), b = median(peer);
    table.push_back({"list of " + std::to_string(cars) + " cars", seconds(a), seconds(b),
                     ratioText(a / b), "<= 1.2x", "peer: find -ls of every file"});
    const fs::path package = makePackage("check-package", quick ? 10000 : 100000, 16);
    ours.clear();
    peer.clear();
    for (int i = 0; i < pairs; ++i) {
        ours.push_back(run(quietInstaller({"check", package.string()})).seconds);
        peer.push_back(
            run({"sh", "-c", "ls -l \"$0\" >/dev/null", package.string()}).seconds);
    }
    fs::remove_all(package);
    a = median(ours), b = median(peer);
    table.push_back({"check of " + std::string(quick ? "10,000" : "100,000") + " files",
                     seconds(a), seconds(b), ratioText(a / b), "<= 1.2x", "peer: ls -l"});
}

// The rows of a car's later life: installs into games of many cars, the usual car's update,
// uninstall, list, check, and the repair at big texts.
void laterLifeRows(bool quick) {
    const int pairs = quick ? 3 : 7;
    const fs::path small = makePackage("small-car", 7, 4096);
    for (const int count : {0, 1000, 5000})
        installAmongCars(quick ? count / 10 : count, small, pairs);
    fs::remove_all(small);
    const fs::path car = makeUsualCar("usual-car-later");
    usualUpdateAgainstChangedOnly(car, pairs);
    uninstallAgainstPeer(car, pairs);
    fs::remove_all(car);
    listAndCheckAgainstPeers(quick, pairs);
    {
        // Names as long as modders give them (23 characters), as a car of many files has.
        const int count = quick ? 20000 : 200000;
        const fs::path many = root / "many-files-package";
        fs::create_directories(many);
        writeFile(many / "Bench.h", "// bench car\r\n");
        std::string info;
        for (int i = 1; i <= 19; ++i)
            info += "info line " + std::to_string(i) + "\r\n";
        writeFile(many / "Bench_Info.txt", info);
        char name[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "skin_variant_%06d.dds", i);
            writeFile(many / name, "dds");
        }
        const fs::path game = makeGame("game-many-files", 2 * 1024);
        peakMemory(std::string("peak memory, ") + (quick ? "20,000" : "200,000") + " files", many,
                   game);
        fs::remove_all(many);
        fs::remove_all(game);
        fs::remove_all(root / "game-many-files-texts");
    }
    repairAgainstPeer(quick ? 10 << 20 : 100 << 20, 3);
    // Every command's start: the shipped program's --version against cp's.
    std::vector<double> ours, peer;
    for (int i = 0; i < pairs * 3; ++i) {
        ours.push_back(run({installer.string(), "--version"}, false).seconds);
        peer.push_back(run({"cp", "--version"}, false).seconds);
    }
    const double a = median(ours), b = median(peer);
    table.push_back({"start of a command (--version)", seconds(a), seconds(b), ratioText(a / b),
                     "", "peer: cp --version"});
}

void printTable() {
    std::printf("%-44s %10s %10s %7s  %-10s %s\n", "case", "ours", "peer", "ratio", "goal", "");
    for (const TableRow& row : table)
        std::printf("%-44s %10s %10s %7s  %-10s %s\n", row.what.c_str(), row.ours.c_str(),
                    row.peer.c_str(), row.ratio.c_str(), row.goal.c_str(), row.note.c_str());
}

// The usual car on a game of five 1 MB texts, quiet and under load.
void usualCarRows(const fs::path& car, int pairs) {
    const fs::path game = makeGame("game-1mb", 1 << 20);
    durableInstall("a usual car (30 files, five 1 MB texts)", car, game, true, pairs, "");
    durableInstall("  the same, under load", car, game, true, pairs, "<= 1.2x", true);
    fs::remove_all(game);
}

// The table of what players really install, as small as --quick makes it.
void usualTable(bool quick, bool withWindow) {
    const int pairs = quick ? 3 : 7;
    const fs::path smallGame = makeGame("game", 2 * 1024);
    {
        const fs::path big = makePackage("big-package", 300, quick ? 350 * 1024 : 3500 * 1024);
        durableInstall(quick ? "300 files, 105 MB" : "300 files, 1 GB", big, smallGame, false, 3,
                       "<= 1.0x");
        fs::remove_all(big);
    }
    {
        const fs::path many = makePackage("tiny-package", quick ? 5000 : 50000, 1024);
        durableInstall(quick ? "5,000 x 1 kB" : "50,000 x 1 kB", many, smallGame, false,
                       quick ? 3 : 5, "<= 1.0x");
        peakMemory(quick ? "peak memory, 5,000 files" : "peak memory, 50,000 files", many,
                   smallGame);
        fs::remove_all(many);
    }
    const fs::path car = makeUsualCar("usual-car");
    {
        const fs::path many = makePackage("many-package", 5000, 4096);
        durableInstall("5,000 x 4 kB", many, smallGame, false, pairs, "<= 1.0x");
        if (withWindow)
            windowAgainstCommandLine(many, smallGame, quick ? 3 : 5);
        else
            std::fprintf(stderr, "no display or no window probe: the window was not measured\n");
        fs::remove_all(many);
    }
    {
        const std::size_t mb = quick ? 10 : 100;
        const fs::path bigTexts = makeGame("game-big-texts", mb << 20);
        const std::string texts = "five " + std::to_string(mb) + " MB texts";
        durableInstall(texts + ", a usual car", car, bigTexts, true, quick ? 3 : 5, "<= 1.15x");
        peakMemory("peak memory, " + texts, car, bigTexts);
        fs::remove_all(bigTexts);
        fs::remove_all(root / "game-big-texts-texts");
    }
    usualCarRows(car, pairs);
    fs::remove_all(car);
    repairAgainstPeer(quick ? 100 * 1024 : 1 << 20, pairs);
    updateAgainstPeer(quick, quick ? 4 : 6);
    laterLifeRows(quick);
    zipRows(quick, pairs);
}

void printRows() {
    std::printf("%-48s %10s %10s %7s  %-17s %s\n", "case", "ours", "peer", "ratio", "target",
                "");
    for (const Row& row : rows)
        std::printf("%-48s %10s %10s %6.2fx  %-17s %s\n", row.what.c_str(), row.ours.c_str(),
                    row.peer.c_str(), row.ratio, row.target.c_str(), row.note.c_str());
}

} // namespace

int main(int argc, char* argv[]) {
    bool quick = false, mergesOnly = false, installsOnly = false, usualOnly = false,
         laterOnly = false, zipOnly = false, repairOnly = false, carsOnly = false;
    if (argc < 2)
        die("usage: kvx_side_by_side PROGRAM [--quick] [--merges | --installs | --usual | "
            "--repair-update | --repair | --zip | --cars]");
    installer = fs::absolute(argv[1]);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--merges") == 0)
            mergesOnly = true;
        else if (std::strcmp(argv[i], "--installs") == 0)
            installsOnly = true;
        else if (std::strcmp(argv[i], "--usual") == 0)
            usualOnly = true;
        else if (std::strcmp(argv[i], "--repair-update") == 0)
            laterOnly = true;
        else if (std::strcmp(argv[i], "--zip") == 0)
            zipOnly = true;
        else if (std::strcmp(argv[i], "--repair") == 0)
            repairOnly = true;
        else if (std::strcmp(argv[i], "--cars") == 0)
            carsOnly = true;
        else
            die(std::string("unknown option ") + argv[i]);
    }
    programFolder = fs::canonical("/proc/self/exe").parent_path();
    const bool withWindow = fs::exists(programFolder / "kvx_window_probe") && std::getenv("DISPLAY");
    const char* temp = std::getenv("TMPDIR");
    std::string folder = std::string(temp && *temp ? temp : "/tmp") + "/kvx-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        die("cannot make a temporary folder");
    root = folder;
    configHome = root / "config";
    fs::create_directories(configHome);
    const int pairs = quick ? 3 : 7;

    std::fprintf(stderr, "making the data in %s ...\n", root.c_str());
    if (mergesOnly) {
        for (std::size_t mb : {1, 10, 100})
            mergeAgainstCp(mb, pairs);
        fs::remove_all(root);
        printRows();
        return 0;
    }
    if (laterOnly) {
        repairAgainstPeer(quick ? 100 * 1024 : 1 << 20, pairs);
        updateAgainstPeer(quick, quick ? 4 : 6);
        laterLifeRows(quick);
        fs::remove_all(root);
        printTable();
        return 0;
    }
    if (carsOnly) {
        const fs::path small = makePackage("small-car", 7, 4096);
        for (const int count : {0, 1000, 5000})
            installAmongCars(quick ? count / 10 : count, small, pairs);
        fs::remove_all(root);
        printTable();
        return 0;
    }
    if (repairOnly) {
        repairAgainstPeer(quick ? 100 * 1024 : 1 << 20, pairs);
        repairAgainstPeer(quick ? 10 << 20 : 100 << 20, pairs);
        fs::remove_all(root);
        printTable();
        return 0;
    }
    if (zipOnly) {
        zipRows(quick, pairs);
        fs::remove_all(root);
        printTable();
        return 0;
    }
    if (usualOnly) {
        const fs::path car = makeUsualCar("usual-car");
        usualCarRows(car, pairs);
        fs::remove_all(root);
        printTable();
        return 0;
    }
    if (!installsOnly) {
        usualTable(quick, withWindow);
        fs::remove_all(root);
        printTable();
        return 0;
    }
    const fs::path smallGame = makeGame("game", 2 * 1024);
    {
        const fs::path big = makePackage("big-package", 300, quick ? 350 * 1024 : 3500 * 1024);
        installAgainstCp(quick ? "install, 300 files, 105 MB" : "install, 300 files, 1 GB", big,
                         smallGame, quick ? 3 : 3);
        fs::remove_all(big);
    }
    const fs::path many = makePackage("many-package", 5000, 4096);
    installAgainstCp("install, 5,000 files of 4 kB", many, smallGame, pairs);
    {
        const fs::path mixed = makePackage("mixed-package", 343, 100 * 1024);
        const fs::path bigTexts = makeGame("game-1mb", 1 << 20);
        installAgainstCp("install, 345 files, 34 MB, five 1 MB game texts", mixed, bigTexts, pairs);
        // The same job by the standard tools replaces the texts too.
        durableInstall("  the same, synced, peer also cp + mv of each text", mixed, bigTexts, true,
                       pairs, "");
        for (const TableRow& row : table)
            rows.push_back({row.what, row.ours, row.peer, row.ratio.empty() ? 0 : std::stod(row.ratio),
                            row.goal, row.note});
        fs::remove_all(mixed);
        fs::remove_all(bigTexts);
    }
    if (withWindow)
        windowAgainstCore(many, smallGame, quick ? 3 : 5);
    fs::remove_all(root);
    printRows();
    return 0;
}
