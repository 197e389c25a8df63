#include "platform/file_system_lock.h"

#include "platform/file_system.h"
#include "install_error.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <string>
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
namespace {

// The path the system resolves an open handle to; empty when it cannot say.
std::wstring finalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// Whether the open lock file is the entry at its name, not what a link there names: under wine a
// Unix symbolic link has no reparse-point attribute and is opened as its target. The entry itself
// resolves to its folder's path and its name.
bool isTheEntryItself(HANDLE h, const std::filesystem::path& file) {
    const HANDLE folder = CreateFileW(
        systemPathOf(file.parent_path()).c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return true; // nothing to compare with: the open has spoken
    std::wstring expected = finalPathOf(folder);
    CloseHandle(folder);
    const std::wstring final = finalPathOf(h);
    if (expected.empty() || final.empty())
        return true;
    while (!expected.empty() && expected.back() == L'\\')
        expected.pop_back();
    expected += L"\\" + file.filename().native();
    return CompareStringOrdinal(final.c_str(), int(final.size()), expected.c_str(),
                                int(expected.size()), TRUE) == CSTR_EQUAL;
}

// Opens the lock file, or creates it where nothing stands: an existing entry is opened and then
// checked to be the entry itself, and a new file is made only where no entry at all stands (an
// exclusive creation is not led elsewhere by a link, even a link to nothing), so that a link at
// the name neither creates nor locks a file elsewhere.
HANDLE openLockFile(const std::filesystem::path& file) {
    const std::wstring path = systemPathOf(file).native();
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (const DWORD how : {DWORD(OPEN_EXISTING), DWORD(CREATE_NEW)}) {
            const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, how,
                                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                if (isTheEntryItself(h, file))
                    return h;
                CloseHandle(h);
                throw InstallError("Cannot lock " + utf8Of(file) +
                                   ": it is a symbolic link, which is never followed here; delete "
                                   "it, then try again.");
            }
            const DWORD why = GetLastError();
            // Not there yet: made next; made meanwhile by another installer: opened again.
            if (why != ERROR_FILE_NOT_FOUND && why != ERROR_FILE_EXISTS &&
                why != ERROR_ALREADY_EXISTS)
                failLock(file, std::error_code(int(why), std::system_category()));
        }
    }
    throw InstallError("Cannot lock " + utf8Of(file) +
                       ": something stands there that can neither be opened nor replaced, such as "
                       "a link to nothing; delete it, then try again.");
}

} // namespace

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
