#include "texts/merged_text.h"

#include "install_error.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kvx {

namespace {

// Pieces fingerprinted on a thread of its own, in the order given. The thread reads a piece's
// bytes until waitForPieces returns, so they stay as they are until then.
struct FingerprintThread {
    struct Piece {
        FingerprintInPieces* print;
        std::string_view bytes;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Piece> pieces; // the first is being taken
    bool stopping = false;
    std::thread thread; // none when it could not be started: each piece is then taken at once

    FingerprintThread() {
        try {
            thread = std::thread([this] { takePieces(); });
        } catch (const std::system_error&) {
        }
    }
    ~FingerprintThread() {
        if (!thread.joinable())
            return;
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
    FingerprintThread(const FingerprintThread&) = delete;
    FingerprintThread& operator=(const FingerprintThread&) = delete;

    void takePieces() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !pieces.empty(); });
            if (pieces.empty())
                return;
            const Piece piece = pieces.front();
            lock.unlock();
            addPiece(*piece.print, piece.bytes);
            lock.lock();
            pieces.pop_front();
            if (pieces.empty())
                changed.notify_all();
        }
    }
};

void addPieceAside(FingerprintThread& aside, FingerprintInPieces& print, std::string_view bytes) {
    if (!aside.thread.joinable()) {
        addPiece(print, bytes);
        return;
    }
    {
        const std::lock_guard lock(aside.mutex);
        aside.pieces.push_back({&print, bytes});
    }
    aside.changed.notify_all();
}

void waitForPieces(FingerprintThread& aside) {
    std::unique_lock lock(aside.mutex);
    aside.changed.wait(lock, [&] { return aside.pieces.empty(); });
}

} // namespace

MergedContents writeMerged(const Replacement& replacement, StreamedMerge merge,
                           std::string_view entry) {
    return writeEdited(replacement,
                       [&](TextSource& old, TextSink& out) { merge(old, entry, out); });
}

MergedContents writeEdited(const Replacement& replacement, const TextEdit& edit) {
    std::optional<FileReader> reader;
    if (replacement.existed)
        reader = openFileReader(replacement.target);
    const std::size_t bufferSize = mergeBufferSize(reader ? reader->sizeWhenOpened : 0);
    FingerprintInPieces oldPrint;
    FingerprintInPieces print;
    FingerprintThread aside;
    // The source's buffer is read into again only once its last piece is fingerprinted; the
    // sink's is filled again once drain returns.
    auto readOld = [&](char* into, std::size_t size) {
        waitForPieces(aside);
        const std::size_t n = reader ? readSome(*reader, into, size) : 0;
        addPieceAside(aside, oldPrint, std::string_view(into, n));
        return n;
    };
    TextSource old = textSource(readOld, replacement.target, bufferSize);
    ReplacementWriter writer = openReplacement(replacement);
    auto writeNew = [&](std::string_view bytes) {
        addPieceAside(aside, print, bytes);
        writeToReplacement(writer, bytes);
        waitForPieces(aside);
    };
    TextSink sink = textSink(writeNew, bufferSize);
    try {
        edit(old, sink);
        flushSink(sink);
        // The old content's fingerprint covers the whole file, whatever the merge left unread.
        while (readOld(old.buffer.data(), old.buffer.size()) > 0) {
        }
        waitForPieces(aside);
    } catch (...) {
        // Nothing may go while the thread still reads it.
        waitForPieces(aside);
        writer.out.reset();
        (void)removeEntry(replacement.temporary);
        throw;
    }
    finishReplacement(writer);
    return {finished(oldPrint), finished(print)};
}

} // namespace kvx
