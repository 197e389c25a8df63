// One update of an installed car through the core, durable, as the command line runs it: the
// lock, recovery, the scan and plan, the copies, the texts, the syncs and the removal of the old
// folder. Prints how long the update took, then on standard error where the time went, by the
// file-system steps the core asks the fault seam about (each phase from its first step to the
// first step of another). Exits 1 on failure.
//   kvx_update_probe GAME PACKAGE

#include "platform/fault_seam.h"
#include "change/game_change.h"
#include "install_error.h"
#include "probe_support.h"
#include "change/side_names.h"
#include "cars/update.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kvx;

namespace {

using Clock = std::chrono::steady_clock;

struct StepSeen {
    Clock::time_point at;
    faults::Step step;
    bool inOldFolder; // a step on the old car folder, moved aside
};

// The time of every run of steps that match, each from its first step to the next step that does
// not match: the syncs of the file system are several runs, with the copies between them.
template <typename Matches>
double phase(const std::vector<StepSeen>& steps, Clock::time_point end, Matches matches) {
    double seconds = 0;
    for (std::size_t i = 0; i < steps.size();) {
        if (!matches(steps[i])) {
            ++i;
            continue;
        }
        std::size_t next = i;
        while (next < steps.size() && matches(steps[next]))
            ++next;
        const Clock::time_point after = next < steps.size() ? steps[next].at : end;
        seconds += std::chrono::duration<double>(after - steps[i].at).count();
        i = next;
    }
    return seconds;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvx_update_probe GAME PACKAGE\n");
        return 2;
    }
    std::vector<StepSeen> steps;
    steps.reserve(4096);
    const std::string oldFolder(removedCarFolderName);
    faults::setHook([&](faults::Step step, const fs::path& path) {
        steps.push_back({Clock::now(), step, path.string().find(oldFolder) != std::string::npos});
        return std::error_code();
    });
    bench::QuietUi ui;
    const Clock::time_point start = Clock::now();
    try {
        (void)updateCar(argv[1], argv[2], ui);
    } catch (const InstallError& error) {
        std::fprintf(stderr, "%s\n", error.description().c_str());
        return 1;
    }
    const Clock::time_point end = Clock::now();
    faults::setHook({});
    const double total = std::chrono::duration<double>(end - start).count();
    bench::printSeconds(total);

    using faults::Step;
    const double copies =
        phase(steps, end, [](const StepSeen& s) { return s.step == Step::Copy && !s.inOldFolder; });
    const double syncAll =
        phase(steps, end, [](const StepSeen& s) { return s.step == Step::SyncAll; });
    const double removal = phase(steps, end, [](const StepSeen& s) {
        return s.inOldFolder && (s.step == Step::Remove || s.step == Step::List);
    });
    double firstCopy = total;
    for (const StepSeen& s : steps)
        if (s.step == Step::Copy) {
            firstCopy = std::chrono::duration<double>(s.at - start).count();
            break;
        }
    std::fprintf(stderr,
                 "update %.3f s: before the first copy %.3f s, the copies %.3f s, the syncs of the "
                 "file system %.3f s, the removal of the old folder %.3f s, the rest (texts, "
                 "journal, receipt, folder syncs) %.3f s\n",
                 total, firstCopy, copies, syncAll, removal,
                 total - firstCopy - copies - syncAll - removal);
    return 0;
}
