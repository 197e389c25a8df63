#pragma once

// The package's files copied into the car folder by a few threads at once, while the calling
// thread, the window's, shows how far they have got: copying several files at once is faster than
// one after another on any machine with more than one core, and the window must be painted from
// its own thread.

#include "game/zip_package.h"
#include "platform/fingerprint.h"
#include "user_interface.h"
#include "platform/work_threads.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx {

// Files of one folder copied into another under the same names. The names are all the list
// holds for each file: a path is built only as its copy starts, so that a package of many files
// takes little more memory than one of a few.
struct FolderCopy {
    std::filesystem::path from;
    std::filesystem::path to;
    const std::vector<std::string>& names; // each one plain name, as the progress shows it
    // When given: each file's fingerprint, by the index of its name, taken from its bytes as the
    // copy reads them, so that a receipt needs no second reading of the files.
    std::vector<Fingerprint>* fingerprints = nullptr;
    // When given, the files are the zip package's, written into to as they inflate (from is
    // then not read): the same copy, straight from the zip.
    const ZipPackage* zip = nullptr;
};

// The mean size of a few of the files, spread over the list: enough to choose the threads by,
// without asking the system about each of many files. A file that cannot be looked at counts as
// empty (its copy will say why).
std::uintmax_t typicalFileSize(const FolderCopy& files);

// Copies every file with up to threads threads. The first failure, of a copy or of work beside
// them that shares failure, stops each thread before its next file; every thread has ended when
// this returns. A failure is kept in failure, not thrown.
//
// The progress names the lowest-numbered file not yet copied, with its share copied, at most
// about 30 times a second: always as the copies begin, and once more for the last file when all
// are done. Its number never goes down.
void copyShowingProgress(const FolderCopy& files, std::size_t threads, ChangeUi& ui,
                         FirstFailure& failure);

} // namespace kvx
