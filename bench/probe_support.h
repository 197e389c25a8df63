#pragma once

// What the benchmark's probe programs share: a window that asks nothing, and the time of one
// step in seconds, printed for the benchmark to read.

#include "user_interface.h"

#include <chrono>
#include <cstdio>

namespace kvx::bench {

struct QuietUi : UserInterface {
    void setCarLabel(const Message&) override {}
    void setStatus(const Message&) override {}
    void addListItem(const std::string&) override {}
    void selectListItem(std::size_t) override {}
    void beep() override {}
    void showMessage(const std::string&) override {}
    FileChoice askForFile(const std::string&) override { return {}; }
    void showCopyProgress(std::size_t, std::size_t, const std::string&, unsigned) override {}
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void printSeconds(double seconds) {
    std::printf("%.6f\n", seconds);
}

} // namespace kvx::bench
