/*
 * Moves the focus by position in a given list, wrapping round by modulo arithmetic.
 */
#include "tab_order.h"

namespace kvx::win32 {

void moveFocusInOrder(HWND window, const std::vector<HWND>& order, HWND from,
                      TabDirection direction) {
    const std::size_t count = order.size();
    std::size_t at = 0;
    while (at < count && order[at] != from)
        ++at;
    // When from is listed, the last step comes back to it; if no control qualifies, the focus
    // stays.
    for (std::size_t step = 1; step <= count; ++step) {
        // The added count * 2 keeps the unsigned value from going below zero: with 4 controls,
        // back from 0 is (0 + 8 - 1) % 4 = 3.
        const std::size_t next = direction == TabDirection::Backward
                                     ? (at + count * 2 - step) % count
                                     : (at + step) % count;
        const HWND control = order[next];
        if (IsWindowVisible(control) && IsWindowEnabled(control)) {
            SetFocus(control);
            SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
            return;
        }
    }
}

TabDirection tabDirectionNow() {
    return GetKeyState(VK_SHIFT) < 0 ? TabDirection::Backward : TabDirection::Forward;
}

} // namespace kvx::win32
