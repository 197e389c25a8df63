#pragma once

#include <string>
#include <string_view>

// The core's texts and names are UTF-8; Win32 takes and gives UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
