#pragma once

// Tab and Shift+Tab in a window's own order of its controls, which need not follow their nesting:
// one way for every window of the program.

#include <windows.h>

#include <vector>

namespace kvx::win32 {

enum class TabDirection { Forward, Backward };

// Focuses the control after from in order (before it, Backward), going round at the ends and
// passing over the hidden and the disabled, and shows the focus cue: the player uses the keys.
void moveFocusInOrder(HWND window, const std::vector<HWND>& order, HWND from,
                      TabDirection direction);

// The direction the Tab key now pressed goes: backward with Shift held.
TabDirection tabDirectionNow();

} // namespace kvx::win32
