#pragma once

// What the benchmark's probe programs share: a window that asks nothing (the core's QuietUi), and
// the time of one step in seconds, printed for the benchmark to read.

#include "user_interface.h"

#include <chrono>
#include <cstdio>

namespace kvx::bench {

using kvx::QuietUi;

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void printSeconds(double seconds) {
    std::printf("%.6f\n", seconds);
}

} // namespace kvx::bench
