#pragma once

// The Linux window's module, which the program carries inside itself as the bytes of a shared
// library and loads only when a window opens: the window toolkit's libraries (about fifty, with
// their relocations) are then bound by that window alone, and a command starts without them,
// while a package still holds one Linux program.

#include <optional>

namespace kvx::app {

struct WindowModule {
    int (*windowMain)(int argc, char** argv, const char* zip);
    int (*manageWindow)(const char* gameFolder);
};

// Loaded from memory (an anonymous file of the system's), or where the system refuses to run
// one, from a copy in a folder of the program's own under the temporary folder, removed at once.
// Nothing, after saying why on standard error, when neither loads.
std::optional<WindowModule> loadWindowModule();

} // namespace kvx::app
