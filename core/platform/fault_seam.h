#pragma once

// A seam through which tests make one system operation of the file-system layer fail, built into
// the shipped program as into the tests: the binary that is tested is the binary that ships. With
// no hook set, each operation costs one relaxed atomic load more.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace kvx::faults {

// Every system operation the file-system layer does, each asked about before it is done.
enum class Step {
    Open,        // a file opened for reading, or checked to be writable in place
    Read,        // the end of a file reached
    Resolve,     // a link followed to its target
    Create,      // a new file created (a temporary beside a file, a journal), bytes unsynced
    Write,       // a temporary file's bytes complete
    Permissions, // the old file's permissions given to its replacement
    Sync,        // a file's bytes made durable
    SyncFolder,  // a folder's entries made durable
    SyncAll,     // a whole file system made durable
    Append,      // bytes appended to a file (durable once a sync of it or of all follows)
    Link,        // a hard link made to keep an old content
    Copy,        // a file's bytes copied
    Rename,      // an entry renamed, over a file or to a free name
    Mkdir,       // a folder created
    Remove,      // an entry removed
    Status,      // an entry looked at
    Glance,      // an entry looked at by a call that never fails: its caller has another way
    List,        // a folder listed
};

inline constexpr std::size_t stepCount = std::size_t(Step::List) + 1;

// The steps' names, for test messages only; nothing is ever looked up by name.
inline constexpr std::array<std::string_view, stepCount> stepNames = {
    "open",   "read",        "resolve",  "create", "write", "permissions",
    "sync",   "sync folder", "sync all", "append", "link",  "copy",
    "rename", "mkdir",       "remove",   "status", "glance", "list",
};

// A step added without its name, or two steps of one name, would make a test's message lie.
constexpr bool namesComplete() {
    for (std::size_t i = 0; i < stepCount; ++i) {
        if (stepNames[i].empty())
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (stepNames[i] == stepNames[j])
                return false;
    }
    return true;
}
static_assert(namesComplete());

constexpr std::string_view nameOf(Step step) {
    return stepNames[std::size_t(step)];
}

// Asked before each step with the step and its path; a non-empty error makes that step fail with
// it. Steps may come from several threads; the hook is called for one at a time, in the order they
// reach it, and may call the core itself.
using Hook = std::function<std::error_code(Step step, const std::filesystem::path&)>;

// An empty hook ends the faults.
void setHook(Hook hook);
std::error_code check(Step step, const std::filesystem::path& path);

// The benchmark of what durability costs runs the core without its syncs; everything else always
// syncs.
void setSyncsSkipped(bool skipped);
bool syncsSkipped();

// On Windows, the folder that stands in for the root of drive C:, where the shared copy of the
// setting lies, so that tests neither touch nor share the real one. Empty: the real root.
void setSharedSettingFolder(std::filesystem::path folder);
const std::filesystem::path& sharedSettingFolder();

} // namespace kvx::faults
