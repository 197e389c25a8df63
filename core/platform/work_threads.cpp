/*
 * Runs several pieces of work at once and keeps the first exception among them in a shared
 * FirstFailure. The work itself must call stopIfOtherFailed to end early, and the caller must call
 * rethrowFirst after runTogether to learn of a failure.
 */
#include "platform/work_threads.h"

#include <algorithm>
#include <thread>

namespace kvx {

void keepFailure(FirstFailure& failure, std::exception_ptr error) noexcept {
    const std::lock_guard lock(failure.mutex);
    if (!failure.first)
        failure.first = std::move(error);
    // The flag is raised after the exception is stored.
    failure.happened.store(true);
}

void runKeepingFailure(FirstFailure& failure, const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (const StoppedByOtherFailure&) {
        // The failure that stopped this work is kept already.
    } catch (...) {
        keepFailure(failure, std::current_exception());
    }
}

bool failed(const FirstFailure& failure) {
    return failure.happened.load();
}

void stopIfOtherFailed(const FirstFailure& failure) {
    if (failed(failure))
        throw StoppedByOtherFailure{};
}

void rethrowFirst(FirstFailure& failure) {
    std::exception_ptr first;
    {
        const std::lock_guard lock(failure.mutex);
        first = failure.first;
    }
    if (first)
        std::rethrow_exception(first);
}

void runTogether(FirstFailure& failure, const std::vector<std::function<void()>>& works) {
    // A jthread joins when destroyed, so leaving this function waits for each thread; works and
    // failure, held by reference, must live until then.
    std::vector<std::jthread> threads;
    threads.reserve(works.size());
    for (std::size_t i = 1; i < works.size(); ++i) {
        try {
            threads.emplace_back(runKeepingFailure, std::ref(failure), std::cref(works[i]));
        } catch (...) {
            keepFailure(failure, std::current_exception());
        }
    }
    if (!works.empty())
        runKeepingFailure(failure, works[0]);
}

std::size_t copyThreadCount(std::uintmax_t typicalFileSize) {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may give 0 where the count is unknown; the clamp makes that 1.
    return std::clamp<std::size_t>(cores, 1, typicalFileSize < smallCopyFileSize ? 2 : 4);
}

} // namespace kvx
