/*
 * Turns the shared library embedded in the program into two callable functions. The bytes between
 * the start and end symbols go to a memory file first and, if that gives no handle, to a temporary
 * copy on disk. Both loaders add to one reason string, printed only when no usable module results.
 * The handle is not closed here, so the returned pointers stay valid after loadWindowModule
 * returns.
 */
#include "window_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The module's bytes, put into the program by window_module_bytes.cpp.
extern "C" const unsigned char kvx_window_module_start[];
extern "C" const unsigned char kvx_window_module_end[];

namespace kvx::app {

namespace {

bool writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, bytes, size);
        // An interrupted write took no bytes, so the same range is tried again; a short write
        // instead moves bytes and size on.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes += wrote;
        size -= std::size_t(wrote);
    }
    return true;
}

std::string systemReason() { return std::strerror(errno); }

// From an anonymous file in memory: nothing is written to any disk.
void* loadFromMemory(const unsigned char* bytes, std::size_t size, std::string& why) {
    const int fd = memfd_create("kvx-window", MFD_CLOEXEC);
    if (fd < 0) {
        why = "no file in memory: " + systemReason();
        return nullptr;
    }
    void* handle = nullptr;
    if (!writeAll(fd, bytes, size))
        why = "no file in memory: " + systemReason();
    else if (!(handle = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                               RTLD_NOW | RTLD_LOCAL)))
        why = dlerror();
    // The /proc/self/fd path needs the descriptor open until dlopen returns; after that the
    // mapping lives on without it.
    close(fd);
    return handle;
}

// From a copy in a new folder that only this user can reach, both removed once it is loaded.
void* loadFromCopy(const unsigned char* bytes, std::size_t size, std::string& why) {
    const char* temp = std::getenv("TMPDIR");
    // A TMPDIR that is unset, empty or relative gives /tmp. mkdtemp then replaces the six X in
    // this string, so folder holds the real name afterwards.
    std::string folder = std::string(temp && *temp == '/' ? temp : "/tmp") + "/kvx-window-XXXXXX";
    if (!mkdtemp(folder.data())) {
        why += "; no folder for a copy: " + systemReason();
        return nullptr;
    }
    const std::string file = folder + "/kvx-window.so";
    void* handle = nullptr;
    // Mode 0500 limits later opens only, so this new descriptor can still write.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0500);
    bool written = fd >= 0 && writeAll(fd, bytes, size);
    // close can report a write error that came late, and such a copy must not be loaded.
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written)
        why += "; no copy: " + systemReason();
    else if (!(handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)))
        why += std::string("; ") + dlerror();
    // The file goes first because rmdir removes only an empty folder; a loaded library stays
    // mapped after its name is gone.
    unlink(file.c_str());
    rmdir(folder.c_str());
    return handle;
}

} // namespace

std::optional<WindowModule> loadWindowModule() {
    const std::size_t size = std::size_t(kvx_window_module_end - kvx_window_module_start);
    std::string why;
    void* handle = loadFromMemory(kvx_window_module_start, size, why);
    if (!handle)
        handle = loadFromCopy(kvx_window_module_start, size, why);
    WindowModule module{};
    if (handle) {
        module.windowMain =
            reinterpret_cast<decltype(module.windowMain)>(dlsym(handle, "kvxWindowMain"));
        module.manageWindow =
            reinterpret_cast<decltype(module.manageWindow)>(dlsym(handle, "kvxManageWindow"));
        if (module.windowMain && module.manageWindow)
            return module;
        why = "the window's module lacks its entry points";
    }
    std::fprintf(stderr, "Cannot open the window: its module did not load (%s).\n", why.c_str());
    return std::nullopt;
}

} // namespace kvx::app
