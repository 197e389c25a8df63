#pragma once

// What a window needs to be drawn for its screen's DPI, shared by the program's windows. The DPI
// calls of newer Windows versions are looked up when the program runs, so that it still starts
// on older ones, which have one DPI for every screen.

#include <windows.h>

namespace kvx::win32 {

// The DPI the window is drawn for: its screen's, or the system's where Windows knows no other.
unsigned dpiOf(HWND window);

// The window rectangle around a client area of the given size, for a window of that style at
// that DPI.
RECT outerRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, unsigned dpi);

// Sizes a window so that its client area is width x height at that DPI, and moves it to
// position's top left when given (the place Windows suggests with a DPI change).
void sizeWindow(HWND window, int width, int height, DWORD style, DWORD exStyle, unsigned dpi,
                const RECT* position);

// The system's message font at 8 points: the controls are sized for it, and the desktop's usual
// 9 points would cut off their texts. The caller deletes it.
HFONT messageFont(unsigned dpi);

} // namespace kvx::win32
