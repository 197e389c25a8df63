#pragma once

// The package's info file, car name + "_Info.txt": lines 1 to 9 are the car's descriptor entry,
// lines 10 to 19 its strings entry, and anything after is never read. No line has a meaning to
// the installer; each is carried byte for byte.

#include "game/install_state.h"
#include "texts/line_reader.h"

#include <filesystem>
#include <string>

namespace kvx {

std::filesystem::path infoFilePath(const InstallState& state);

// The info file opened for reading line by line, from the package folder (never through a link)
// or from the package's zip. InstallError names it when it cannot be read.
LineReader openInfoFile(const InstallState& state);

// CRLF, then lines 1 to 9 joined with CRLF: the entry begins with a line end and has none after
// its ninth line. A byte order mark at the head of the file is left out.
std::string readDescriptorEntry(LineReader& reader);

// Lines 10 to 19 joined with CRLF, with no line end before or after. Read after the descriptor
// entry from the same reader.
std::string readStringsEntry(LineReader& reader);

} // namespace kvx
