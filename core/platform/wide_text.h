#pragma once

// The core's names and texts are UTF-8; Windows takes and gives UTF-16. The one conversion
// between them, for the file-system layer, the window and the console. Windows only.

#include <string>
#include <string_view>

namespace kvx {

// Bytes that are not UTF-8 become U+FFFD, so that a text is always shown.
std::wstring widen(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

} // namespace kvx
