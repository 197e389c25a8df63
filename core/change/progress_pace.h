#pragma once

// How often the copy progress is shown. Painting a status line costs far more than copying a
// small file, so a package of thousands of files would spend most of its time painting; the eye
// needs no more than about 30 pictures a second.

#include <chrono>

namespace kvx {

struct ProgressPace {
    std::chrono::steady_clock::duration interval = std::chrono::milliseconds(33);
    std::chrono::steady_clock::time_point lastShown{};
    bool shownAny = false;
};

// Whether a showing must be (the first and the last file) or is due only once the interval has
// passed since the last showing.
enum class Showing { WhenDue, Always };

// Whether to show progress now. Counts a yes as a showing.
bool timeToShow(ProgressPace& pace, Showing showing = Showing::WhenDue);

// How much of total copied is, in whole percent, 0 to 100.
unsigned percentOf(unsigned long long copied, unsigned long long total);

} // namespace kvx
