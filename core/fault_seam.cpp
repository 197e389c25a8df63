#include "fault_seam.h"

#include <utility>

namespace kvx::faults {

namespace {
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
    currentHook() = std::move(hook);
}

void setSharedSettingFolder(std::filesystem::path folder) {
    currentSharedSettingFolder() = std::move(folder);
}

const std::filesystem::path& sharedSettingFolder() {
    return currentSharedSettingFolder();
}

std::error_code check(std::string_view step, const std::filesystem::path& path) {
    const Hook& hook = currentHook();
    return hook ? hook(step, path) : std::error_code{};
}

} // namespace kvx::faults
