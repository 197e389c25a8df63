#include "fault_seam.h"

#include <utility>

namespace kvx::faults {

namespace {
Hook& currentHook() {
    static Hook hook;
    return hook;
}
} // namespace

void setHook(Hook hook) {
    currentHook() = std::move(hook);
}

std::error_code check(std::string_view step, const std::filesystem::path& path) {
    const Hook& hook = currentHook();
    return hook ? hook(step, path) : std::error_code{};
}

} // namespace kvx::faults
