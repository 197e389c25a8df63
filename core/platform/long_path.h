#pragma once

// Windows' paths of any length, as plain text: the same on every system, so that its rules are
// tested on each. The Windows half of the file-system layer gives every path it passes to the
// system this form.

#include <string>
#include <string_view>

namespace kvx {

// The form of a path that Windows' file calls take at any length, past the 260 characters of
// old: absolute, with "\\?\" before a drive path and "\\?\UNC\" in place of a network
// path's leading "\\", every "/" made "\", and "." and ".." resolved, since that prefix turns
// the system's own normalising off. A path that has the prefix already, or a device path
// ("\\.\"), is left as it is. A relative path is taken in currentFolder, which is absolute.
std::wstring extendedLengthPath(std::wstring_view path, std::wstring_view currentFolder);

} // namespace kvx
