/*
 * Lists a package folder's ordinary files in comesBefore order, without those named like the
 * installer's own hidden ones, and finds the car's name in such a list. The list comes as a vector
 * of strings or as a compact NameList, with the same filter and order for both. findCarName takes
 * the first match, so its answer is right only for a list already in that order.
 */
#include "game/package_scan.h"

#include "platform/file_system.h"
#include "platform/windows_names.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace kvx {

// ".Car.h.KVX-NEW" counts, as the name is lowered first; "Car.h.kvx-new" does not, for want of the
// leading dot.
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

NameList scanPackageNames(const std::filesystem::path& folder) {
    NameList listed;
    forEachOrdinaryFile(folder, [&](std::string_view name) {
        if (!isInstallersOwnName(name))
            listed.push_back(name);
    });
    // Sorted through an index, then taken in that order once.
    std::vector<std::uint32_t> order(listed.size());
    // Numbers are sorted because the names lie end to end in one run of bytes, where names of
    // different lengths cannot simply be swapped.
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return comesBefore(listed[a], listed[b]); });
    NameList sorted;
    sorted.bytes.reserve(listed.bytes.size());
    sorted.ends.reserve(listed.size());
    for (const std::uint32_t i : order)
        sorted.push_back(listed[i]);
    return sorted;
}

namespace {

// The car a name ending in exactly ".h" names.
std::optional<std::string> carNamedBy(std::string_view name) {
    // "Car.h" gives "Car"; ".h" alone and "Car.H" give nothing.
    if (name.size() > 2 && name.ends_with(".h"))
        return std::string(name.substr(0, name.size() - 2));
    return std::nullopt;
}

} // namespace

std::optional<CarName> findCarName(const std::vector<std::string>& files) {
    for (std::size_t i = 0; i < files.size(); ++i)
        if (std::optional<std::string> car = carNamedBy(files[i]))
            return CarName{std::move(*car), i};
    return std::nullopt;
}

std::optional<CarName> findCarName(const NameList& files) {
    for (std::size_t i = 0; i < files.size(); ++i)
        if (std::optional<std::string> car = carNamedBy(files[i]))
            return CarName{std::move(*car), i};
    return std::nullopt;
}

} // namespace kvx
