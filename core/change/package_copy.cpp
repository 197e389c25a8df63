#include "change/package_copy.h"

#include "platform/file_system.h"
#include "change/progress_pace.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// Where one file's copy has got: written by the thread copying it, read by the one showing it.
struct CopyState {
    std::atomic<unsigned> percent{0};
    std::atomic<bool> done{false};
};

struct CopyBoard {
    const FolderCopy& files;
    std::vector<CopyState> states;
    std::atomic<std::size_t> next{0}; // the next file a thread takes
    std::mutex mutex{};
    std::condition_variable allEnded{};
    std::size_t running = 0; // threads not yet ended, under mutex
};

void copyWhileAnyLeft(CopyBoard& board, FirstFailure& failure) {
    runKeepingFailure(failure, [&] {
        while (!failed(failure)) {
            const std::size_t i = board.next.fetch_add(1);
            if (i >= board.states.size())
                break;
            const fs::path name = pathFromUtf8(board.files.names[i]);
            CopyState& state = board.states[i];
            const CopyProgress progress = [&](std::uintmax_t copied, std::uintmax_t total) {
                state.percent.store(percentOf(copied, total), std::memory_order_relaxed);
            };
            FingerprintInPieces print;
            CopiedBytes copied;
            if (board.files.fingerprints != nullptr)
                copied = [&](std::string_view piece) { addPiece(print, piece); };
            if (board.files.zip != nullptr)
                extractPackageFile(*board.files.zip, board.files.names[i], board.files.to / name,
                                   progress, copied);
            else
                copyFileReplacing(board.files.from / name, board.files.to / name, progress,
                                  copied);
            if (board.files.fingerprints != nullptr)
                (*board.files.fingerprints)[i] = finished(print);
            state.done.store(true, std::memory_order_release);
        }
    });
    const std::lock_guard lock(board.mutex);
    if (--board.running == 0)
        board.allEnded.notify_all();
}

// Shows the lowest-numbered file not yet copied; the last file once every one is.
struct ProgressShowing {
    const CopyBoard& board;
    ChangeUi& ui;
    ProgressPace pace{};
    std::size_t lowest = 0;

    void show(Showing showing) {
        const std::size_t last = board.states.size() - 1;
        while (lowest < last && board.states[lowest].done.load(std::memory_order_acquire))
            ++lowest;
        if (!timeToShow(pace, showing))
            return;
        // A share is shown for a file on its way; the last one, shown once all are done, as at
        // its start.
        const CopyState& state = board.states[lowest];
        const unsigned percent = state.done.load(std::memory_order_acquire)
                                     ? 0
                                     : state.percent.load(std::memory_order_relaxed);
        ui.showCopyProgress(lowest + 1, board.states.size(), board.files.names[lowest], percent);
    }
};

} // namespace

std::uintmax_t typicalFileSize(const FolderCopy& files) {
    if (files.zip != nullptr)
        return files.names.empty() ? 0 : declaredSizeOf(*files.zip, files.names) / files.names.size();
    return typicalSizeOf(files.from, files.names, Links::Followed);
}

void copyShowingProgress(const FolderCopy& files, std::size_t threads, ChangeUi& ui,
                         FirstFailure& failure) {
    if (files.names.empty())
        return;
    if (files.fingerprints != nullptr)
        files.fingerprints->assign(files.names.size(), Fingerprint{});
    CopyBoard board{files, std::vector<CopyState>(files.names.size())};
    threads = std::clamp<std::size_t>(threads, 1, files.names.size());
    ProgressShowing progress{board, ui};
    // The first file shown as it starts, before any thread could pass it.
    progress.show(Showing::Always);
    {
        std::vector<std::jthread> workers;
        workers.reserve(threads);
        board.running = threads;
        for (std::size_t t = 0; t < threads; ++t) {
            try {
                workers.emplace_back(copyWhileAnyLeft, std::ref(board), std::ref(failure));
            } catch (...) {
                // A thread the system will not start fails the install like any copy; the
                // threads started stop before their next file.
                keepFailure(failure, std::current_exception());
                const std::lock_guard lock(board.mutex);
                board.running -= threads - t;
                break;
            }
        }
        std::unique_lock lock(board.mutex);
        while (board.running > 0) {
            board.allEnded.wait_until(lock, progress.pace.lastShown + progress.pace.interval);
            if (board.running == 0)
                break;
            lock.unlock();
            progress.show(Showing::WhenDue);
            lock.lock();
        }
    }
    if (!failed(failure))
        progress.show(Showing::Always);
}

} // namespace kvx
