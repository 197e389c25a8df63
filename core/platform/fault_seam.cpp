#include "platform/fault_seam.h"

#include <atomic>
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
// Read without the lock on every step: the shipped program never sets a hook and so never takes
// the lock. A test sets its hook before it starts the threads that reach it.
std::atomic<bool> hookSet{false};
std::atomic<bool> skippingSyncs{false};
std::filesystem::path& currentSharedSettingFolder() {
    static std::filesystem::path folder;
    return folder;
}
} // namespace

void setHook(Hook hook) {
    const std::lock_guard lock(hookMutex());
    const bool set = static_cast<bool>(hook);
    currentHook() = std::move(hook);
    hookSet.store(set, std::memory_order_relaxed);
}

std::error_code check(Step step, const std::filesystem::path& path) {
    if (!hookSet.load(std::memory_order_relaxed))
        return {};
    const std::lock_guard lock(hookMutex());
    const Hook& hook = currentHook();
    return hook ? hook(step, path) : std::error_code{};
}

void setSyncsSkipped(bool skipped) {
    skippingSyncs.store(skipped, std::memory_order_relaxed);
}

bool syncsSkipped() {
    return skippingSyncs.load(std::memory_order_relaxed);
}

void setSharedSettingFolder(std::filesystem::path folder) {
    currentSharedSettingFolder() = std::move(folder);
}

const std::filesystem::path& sharedSettingFolder() {
    return currentSharedSettingFolder();
}

} // namespace kvx::faults
