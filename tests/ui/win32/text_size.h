#pragma once

// A text's size in a control's own font, as the control draws it: what the tests hold against the
// room the layout gives the control.

#include <windows.h>

#include <string>

struct TextSize {
    LONG width = 0;
    LONG lineHeight = 0; // the font's whole line
};

inline TextSize textSizeIn(HWND control, const std::wstring& text) {
    const HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {extent.cx, metrics.tmHeight};
}
