#pragma once

// A seam through which tests make one operation of the file-system layer fail. It exists only in
// the test build of the core (KVX_FAULT_SEAM); the shipped program has no such code at all.

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace kvx::faults {

// Asked before each file-system step with the step's name ("read", "write", "rename", ...) and
// its path; a non-empty error makes that step fail with it. Steps may come from several threads;
// the hook is called for one at a time, in the order they reach it.
using Hook = std::function<std::error_code(std::string_view step, const std::filesystem::path&)>;

void setHook(Hook hook);
std::error_code check(std::string_view step, const std::filesystem::path& path);

// On Windows, the folder that stands in for the root of drive C:, where the shared copy of the
// setting lies, so that tests neither touch nor share the real one. Empty: the real root.
void setSharedSettingFolder(std::filesystem::path folder);
const std::filesystem::path& sharedSettingFolder();

} // namespace kvx::faults
