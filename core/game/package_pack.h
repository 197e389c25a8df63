#pragma once

// A car package packed into one zip for players: the package folder's files and this very
// installer, under one top folder named after the car, so that the zip unpacks into a folder of
// its own and installs as it is (zip_package.h). The same files give the same bytes: the entries
// in the order Windows lists names, one time for all of them, fixed permissions, UTF-8 names
// (zip_writer.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kvx {

struct PackRequest {
    std::filesystem::path packageFolder;
    std::filesystem::path zip; // written whole or not at all: a temporary file renamed over it
    std::string carName;       // the top folder's name
    // The installer's programs put in, under their own names, in place of any copy the folder
    // holds; empty for none.
    std::filesystem::path windowsProgram;
    std::filesystem::path linuxProgram;
    // The entries' time in seconds since 1970; without it, that of the newest file packed.
    std::optional<std::int64_t> time;
};

struct PackResult {
    std::size_t files = 0;
    std::string sha256; // of the zip's bytes, in hexadecimal
};

// Writes the zip. InstallError naming the file when one cannot be read or the zip written; the
// zip is then as it was.
PackResult packPackage(const PackRequest& request);

} // namespace kvx
