#pragma once

// A symbolic link of the system underneath: on Linux the system's own, under wine a Unix link
// made through the Unix side, which wine shows without any reparse-point attribute, as the file
// or folder it names. What a hostile archive unpacked into the game folder leaves behind.

#include <filesystem>

namespace kvx::test {

// Makes link name target; fails the running test when it cannot.
void makeUnixLink(const std::filesystem::path& target, const std::filesystem::path& link);

} // namespace kvx::test
