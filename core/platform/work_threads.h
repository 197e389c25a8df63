#pragma once

// Work shared among a few threads, where the first failure stops the others and is the one the
// caller reports: an install copies several package files at once, and merges the game texts
// beside them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace kvx {

// The first failure among threads working at one task. Once there is one, the others stop at
// their next chance: a copy thread before its next file, the texts before their next file.
struct FirstFailure {
    std::atomic<bool> happened{false};
    std::mutex mutex{};
    std::exception_ptr first;
};

// Runs work and keeps what it throws, if it is the first failure (later ones follow from the
// stop and say nothing new). Never throws, so it can be all a thread runs.
void runKeepingFailure(FirstFailure& failure, const std::function<void()>& work) noexcept;
// As if work had thrown: for a failure met outside work, such as a thread that cannot start.
void keepFailure(FirstFailure& failure, std::exception_ptr error) noexcept;

bool failed(const FirstFailure& failure);

// Thrown by work that gives up because another thread failed, at a point where it has cleaned up
// after itself; runKeepingFailure lets it go, as the first failure is already kept.
struct StoppedByOtherFailure {};
void stopIfOtherFailed(const FirstFailure& failure);

// Throws the first failure again; nothing when there was none.
void rethrowFirst(FirstFailure& failure);

// Runs each piece of work at the same time, the first on the calling thread and each other on a
// thread of its own, and returns once all have ended. What they throw is kept in failure, as by
// runKeepingFailure; a thread that cannot start is a failure too.
void runTogether(FirstFailure& failure, const std::vector<std::function<void()>>& works);

// How many threads copy package files at once, for files of about typicalFileSize bytes: two for
// small files, up to four for big ones; no more than the machine's cores, at least one. Small
// files cost little but the creating of each in the one folder, where a third and fourth thread
// only queue on the folder's lock; one thread alone loses the overlap of one file's creating with
// another's data. Big files gain up to about four.
inline constexpr std::uintmax_t smallCopyFileSize = 64 * 1024;
std::size_t copyThreadCount(std::uintmax_t typicalFileSize);

} // namespace kvx
