#pragma once

// The window procedure of a window class whose every window belongs to one object: the object
// given as CreateWindowEx's last argument. It learns its window (in its member Window) on
// WM_NCCREATE and handles every message from then on (in its member Handle); messages before
// that go to DefWindowProc. The object's members may be private: the class names them when it
// registers the window class.

#include <windows.h>

namespace kvx::win32 {

template <class Owner, HWND Owner::*Window, LRESULT (Owner::*Handle)(UINT, WPARAM, LPARAM)>
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* owner =
            static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        owner->*Window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return (owner->*Handle)(message, wParam, lParam);
}

} // namespace kvx::win32
