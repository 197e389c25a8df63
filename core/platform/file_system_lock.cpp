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
// Opens the lock file, or creates it where nothing stands. Under wine a Unix symbolic link at the
// name has no reparse-point attribute and would be opened, or created, as what it names: the
// entry is looked at first (entryKindOf tells such a link), and a new file is made only where no
// entry at all stands, dangling links included.
HANDLE openLockFile(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<FolderEntry::Kind> kind = entryKindOf(file);
        if (kind && *kind != FolderEntry::Kind::File)
            throw InstallError("Cannot lock " + utf8Of(file) +
                               ": it is not an ordinary file (a link there is never followed); "
                               "delete it, then try again.");
        const HANDLE h = CreateFileW(systemPathOf(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, kind ? OPEN_EXISTING : CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        const DWORD why = GetLastError();
        // Made or taken away by another installer between the look and the open: look again.
        if (why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS &&
            why != ERROR_FILE_NOT_FOUND)
            failLock(file, std::error_code(int(why), std::system_category()));
    }
    throw InstallError("Cannot lock " + utf8Of(file) +
                       ": an entry there comes and goes, or is a link to nothing; delete it, "
                       "then try again.");
}

std::optional<FileLock> tryLockFile(const std::filesystem::path& file) {
    const HANDLE h = openLockFile(file);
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
