#include "fault_seam.h"

#include <mutex>
#include <utility>

namespace kvx::faults {

namespace {
// Steps come from several threads at once (the package's copies, the game texts); one hook call
// at a time, so that a test's hook needs no locks of its own. Recursive, so that a hook may call
// the core itself.
std::recursive_mutex& hookMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
Hook& currentHook() {
    static Hook hook;
    return hook;
}
std::filesystem::path& currentSharedSettingFolder() {
    static std::filesystem::path folder;
    return folder;
}
} // namespace

void setHook(Hook hook) {
    const std::lock_guard lock(hookMutex());
    currentHook() = std::move(hook);
}

void setSharedSettingFolder(std::filesystem::path folder) {
    currentSharedSettingFolder() = std::move(folder);
}

const std::filesystem::path& sharedSettingFolder() {
    return currentSharedSettingFolder();
}

std::error_code check(std::string_view step, const std::filesystem::path& path) {
    const std::lock_guard lock(hookMutex());
    const Hook& hook = currentHook();
    return hook ? hook(step, path) : std::error_code{};
}

} // namespace kvx::faults
