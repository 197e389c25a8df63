#include "platform/file_system_lock.h"

#include "platform/file_system.h"
#include "install_error.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kvx {

namespace {

[[noreturn]] void failLock(const std::filesystem::path& file, std::error_code error) {
    throw InstallError("Cannot lock " + utf8Of(file) + ": " + reasonOf(error) + ".");
}

#ifdef _WIN32
void release(std::intptr_t handle) {
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    OVERLAPPED at{};
    UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
}
#else
void release(std::intptr_t handle) {
    // Closing the only descriptor of the open file drops its flock.
    ::close(int(handle));
}
#endif

} // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (held())
            release(handle_);
        handle_ = other.handle_;
        other.handle_ = none;
    }
    return *this;
}

FileLock::~FileLock() {
    if (held())
        release(handle_);
}

#ifdef _WIN32
std::optional<FileLock> tryLockFile(const std::filesystem::path& file) {
    const HANDLE h =
        CreateFileW(systemPathOf(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        failLock(file, std::error_code(int(GetLastError()), std::system_category()));
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD why = GetLastError();
        CloseHandle(h);
        if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING)
            return std::nullopt;
        failLock(file, std::error_code(int(why), std::system_category()));
    }
    FileLock lock(reinterpret_cast<std::intptr_t>(h));
    return lock;
}
#else
std::optional<FileLock> tryLockFile(const std::filesystem::path& file) {
    const int fd =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        failLock(file, std::error_code(errno, std::generic_category()));
    FileLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EAGAIN)
            return std::nullopt;
        failLock(file, std::error_code(errno, std::generic_category()));
    }
    return lock;
}
#endif

} // namespace kvx
