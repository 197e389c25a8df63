// The installer side by side with its peer on the same data, in one go: whole installs through the
// core against `cp -r` of the package, the strings merge against `cp` of the same file (with the
// peak memory of each), and an install through the real window against the core alone. Runs are
// paired (A B A B ...) on a warm cache and the medians compared; the ratios are what carry over
// from one machine to another, the times are this machine's.
//   kvx_side_by_side [--quick] [--merges | --installs]   (the window needs a display: run it
//                                                         under xvfb-run -a)
// --merges runs only the merges, --installs only the installs against cp -r.
// All data goes into one temporary folder, removed at the end.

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
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path programFolder;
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

void printRows() {
    std::printf("%-48s %10s %10s %7s  %-17s %s\n", "case", "ours", "peer", "ratio", "target",
                "");
    for (const Row& row : rows)
        std::printf("%-48s %10s %10s %6.2fx  %-17s %s\n", row.what.c_str(), row.ours.c_str(),
                    row.peer.c_str(), row.ratio, row.target.c_str(), row.note.c_str());
}

} // namespace

int main(int argc, char* argv[]) {
    bool quick = false, mergesOnly = false, installsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--merges") == 0)
            mergesOnly = true;
        else if (std::strcmp(argv[i], "--installs") == 0)
            installsOnly = true;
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
        fs::remove_all(mixed);
        fs::remove_all(bigTexts);
    }
    for (std::size_t mb : {1, 10, 100})
        if (!installsOnly && (!quick || mb < 100))
            mergeAgainstCp(mb, mb == 100 ? 5 : pairs);
    if (!installsOnly && withWindow)
        windowAgainstCore(many, smallGame, quick ? 3 : 5);
    else if (!installsOnly)
        std::fprintf(stderr, "no display or no window probe: the window was not measured\n");
    fs::remove_all(root);
    printRows();
    return 0;
}
