#pragma once

// An exclusive lock on a file, held by an open handle: the mechanism under one installer at a
// time per game. flock on Linux (tied to the open file, so two opens in one process exclude each
// other as two processes do), LockFileEx on Windows. The system drops the lock when the process
// ends, however it ends, so a crash never leaves a game locked.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kvx {

class FileLock {
public:
    FileLock() = default;
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = none; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock(); // releases the lock and closes the file

    bool held() const { return handle_ != none; }

private:
    static constexpr std::intptr_t none = -1;
    std::intptr_t handle_ = none;
};

// Opens the file (creating it, hidden where the system marks hidden files, when it does not
// exist; a link is not followed) and takes its exclusive lock without waiting. Nothing when
// another holder has it; InstallError naming the file when it cannot be opened or locked. The
// file itself is never removed: removing it would let two holders lock two different files.
std::optional<FileLock> tryLockFile(const std::filesystem::path& file);

} // namespace kvx
