#pragma once

// What this build of the installer is: its version, the commit it was built from, and the marker
// that says both inside the program's own bytes, so that a copy shipped in a car package can be
// told apart from this one by reading the file, without running it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// "1.0".
std::string_view programVersion();

// The full commit name the program was built from, or "unknown" for a build outside a checkout.
std::string_view programCommit();

// "1.0+<commit>": what the marker of this build holds.
std::string_view programBuild();

// "KVX-CAR-INSTALLER-VERSION=1.0+<commit>", held once in the program's bytes.
std::string_view versionMarker();

// The build named by the first version marker in a file ("1.0+<commit>"), read in pieces so that
// a program of any size costs a small buffer; nothing when the file holds no marker. InstallError
// when the file cannot be read.
std::optional<std::string> buildMarkedIn(const std::filesystem::path& file);
// The same of bytes handed over in pieces (a program inside a zip): bytes calls its argument
// with each piece in order.
std::optional<std::string> buildMarkedIn(
    const std::function<void(const std::function<void(std::string_view)>&)>& bytes);

} // namespace kvx
