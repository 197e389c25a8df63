/*
 * Paces progress showings by state the caller keeps, and turns byte counts into percentages.
 */
#include "change/progress_pace.h"

namespace kvx {

bool timeToShow(ProgressPace& pace, Showing showing) {
    const auto now = std::chrono::steady_clock::now();
    if (showing == Showing::WhenDue && pace.shownAny && now - pace.lastShown < pace.interval)
        return false;
    // A forced showing restarts the interval too.
    pace.lastShown = now;
    pace.shownAny = true;
    return true;
}

unsigned percentOf(unsigned long long copied, unsigned long long total) {
    // An empty file counts as fully copied, which also keeps zero out of the division.
    if (total == 0 || copied >= total)
        return 100;
    return unsigned(100.0 * double(copied) / double(total));
}

} // namespace kvx
