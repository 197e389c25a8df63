/*
 * Converts between UTF-8 and UTF-16 in two passes, one to measure and one to fill. The length is
 * passed explicitly, so no terminator is counted.
 */
#include "wide_text.h"

#include <windows.h>

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    // Bytes that are not UTF-8 become U+FFFD, so that a text is always shown.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

std::string narrow(std::wstring_view utf16) {
    // Windows treats a length of zero as an error, so empty text is answered without a call.
    if (utf16.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}
