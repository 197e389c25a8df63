#pragma once

// The hidden names the installer gives its own files beside the game's. They follow from the
// file they stand beside and nothing else, so that recovery derives them itself and never takes a
// name from the journal, which may have been damaged or planted.

#include "platform/file_system.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

// ".<name of file><ending>" beside the file. Put together piece by piece: GCC 12 takes the
// shorter "." + name for an overlapping copy and warns (-Wrestrict) where none is.
inline std::filesystem::path hiddenNameBeside(const std::filesystem::path& file,
                                              std::string_view ending) {
    std::string name = ".";
    name += utf8Of(file.filename());
    name += ending;
    return file.parent_path() / pathFromUtf8(name);
}

// A text file's new content, complete before it is renamed over the file.
inline std::filesystem::path temporaryNameFor(const std::filesystem::path& file) {
    return hiddenNameBeside(file, ".kvx-new");
}

// A text file's old content, kept under a second name until the change is complete.
inline std::filesystem::path keptNameFor(const std::filesystem::path& file) {
    return hiddenNameBeside(file, ".kvx-old");
}

// Where a car folder on its way out of the game waits until the change is complete: one short
// name in the cars folder whatever the car's name, so that any car that installs can be removed.
// One change at a time holds the game, so one such name is enough.
inline constexpr std::string_view removedCarFolderName = ".kvx-removing";

} // namespace kvx
