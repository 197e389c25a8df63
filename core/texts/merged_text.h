#pragma once

// A merge of a game text file written as the install writes it: streamed from the file straight
// into the temporary file beside it, with the journal's fingerprints of the old and the new bytes
// taken on the way, so that the old file is read once. The fingerprints are taken on a second
// thread while the merge goes on, each buffer in turn: the merge does not wait for the hash.

#include "platform/file_system.h"
#include "platform/fingerprint.h"
#include "texts/text_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace kvx {

// A text file of bigTextSize or more goes through buffers of bigTextBufferSize: few enough pieces
// that handing each to the fingerprint thread costs little. A smaller one takes the usual
// buffers, which need less fresh memory.
inline constexpr std::uintmax_t bigTextSize = 4 * 1024 * 1024;
inline constexpr std::size_t bigTextBufferSize = 1024 * 1024;

// The buffers' size for a merge of a file of fileSize bytes (0 when its size is not known).
constexpr std::size_t mergeBufferSize(std::uintmax_t fileSize) {
    return fileSize >= bigTextSize ? bigTextBufferSize : textBufferSize;
}

// A game text's new content, written by an edit from its old content, streamed: old is the
// file's current bytes (an empty source when it does not exist), out is what replaces it. An
// InstallError from the edit stops the change.
using TextEdit = std::function<void(TextSource& old, TextSink& out)>;

// A text's content as a reader found it (the scan before a repair): its fingerprint, and the
// file's time from just before the read, by which a later look tells that it still holds it.
struct ContentAsRead {
    Fingerprint content;
    std::optional<std::int64_t> timeBefore;
};

struct MergedContents {
    Fingerprint oldContent; // the whole old file, whatever the edit left unread
    Fingerprint newContent; // what the temporary file holds
};

// Writes and finishes (synced, with the old file's permissions) the temporary file of
// replacement from edit; raises InstallError and leaves no temporary file behind when the edit or
// a read or write fails. The old content is fingerprinted in the pass that reads it.
MergedContents writeEdited(const Replacement& replacement, const TextEdit& edit);

using StreamedMerge = void (*)(TextSource&, std::string_view, TextSink&);
MergedContents writeMerged(const Replacement& replacement, StreamedMerge merge,
                           std::string_view entry);

} // namespace kvx
