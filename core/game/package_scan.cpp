#include "game/package_scan.h"

#include "platform/file_system.h"
#include "platform/windows_names.h"

#include <algorithm>

namespace kvx {

bool isInstallersOwnName(std::string_view name) {
    const std::string lower = lowerAscii(std::string(name));
    return lower.starts_with(".kvx-") ||
           (lower.starts_with(".") && (lower.ends_with(".kvx-new") || lower.ends_with(".kvx-old")));
}

std::vector<std::string> scanPackage(const std::filesystem::path& folder) {
    std::vector<std::string> files = listOrdinaryFiles(folder);
    std::erase_if(files, [](const std::string& name) { return isInstallersOwnName(name); });
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return comesBefore(a, b); });
    return files;
}

std::optional<CarName> findCarName(const std::vector<std::string>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        if (name.size() > 2 && name.ends_with(".h"))
            return CarName{name.substr(0, name.size() - 2), i};
    }
    return std::nullopt;
}

} // namespace kvx
