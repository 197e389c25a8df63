#pragma once

// A text for the player cut to the room a control has, in the font selected into a device
// context: the fixed words at its head and tail stay whole, and what lies between them (a path,
// a file or car name) gives way in its middle, so that a control never loses what it says.

#include "message.h"

#include <windows.h>

#include <string>

namespace kvx::win32 {

// The text's width in pixels in the dc's font.
std::wstring::size_type widthOf(HDC dc, const std::wstring& text);

// head + between + tail as it fits in room pixels: too long, it keeps head and tail whole and
// the most of both ends of between beside an ellipsis.
std::wstring fitted(HDC dc, const std::wstring& head, const std::wstring& between,
                    const std::wstring& tail, std::wstring::size_type room);

// The message as it fits in room pixels in the control's own font (room: its client width when
// negative).
std::wstring fittedIn(HWND control, const Message& message, int room = -1);

} // namespace kvx::win32
