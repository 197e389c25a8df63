#pragma once

// A merge of a game text file written as the install writes it: streamed from the file straight
// into the temporary file beside it, with the journal's fingerprints of the old and the new bytes
// taken on the way, so that the old file is read once. The fingerprints are taken on a second
// thread while the merge goes on, each buffer in turn: the merge does not wait for the hash.

#include "crash_journal.h"
#include "file_system.h"
#include "text_stream.h"

#include <string_view>

namespace kvx {

using StreamedMerge = void (*)(TextSource&, std::string_view, TextSink&);

struct MergedContents {
    Fingerprint oldContent; // the whole old file, whatever the merge left unread
    Fingerprint newContent; // what the temporary file holds
};

// Writes and finishes the temporary file of replacement; raises InstallError and leaves no
// temporary file behind when the merge or a read or write fails.
MergedContents writeMerged(const Replacement& replacement, StreamedMerge merge,
                           std::string_view entry);

} // namespace kvx
