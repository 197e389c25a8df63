/*
 * Measures, frames and fonts a window for a given DPI. Each of the three newer user32 calls is
 * looked up once, kept in a function-local static, and replaced by its older counterpart when it
 * is absent or returns zero. sizeWindow builds on outerRect, then measures the real client area
 * and corrects it.
 */
#include "dpi.h"

namespace kvx::win32 {

namespace {

// Gives null when user32.dll has no such export, so callers test the pointer before calling.
// Function must match the export's exact signature and WINAPI convention, as the cast checks
// nothing.
template <typename Function> Function user32Function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

unsigned dpiOf(HWND window) {
    static const auto getDpiForWindow = user32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        if (const UINT dpi = getDpiForWindow(window)) {
            return dpi;
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? unsigned(dpi) : 96;
}

RECT outerRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, unsigned dpi) {
    static const auto adjustForDpi =
        user32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    // The frame grows outwards from 0,0, so left and top usually end up negative; the full size is
    // right - left by bottom - top.
    RECT rect{0, 0, clientWidth, clientHeight};
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, dpi)) {
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return rect;
}

void sizeWindow(HWND window, int width, int height, DWORD style, DWORD exStyle, unsigned dpi,
                const RECT* position) {
    const RECT outer = outerRect(width, height, style, exStyle, dpi);
    SetWindowPos(window, nullptr, position ? position->left : 0, position ? position->top : 0,
                 outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (position ? 0 : SWP_NOMOVE));
    // The frame may be drawn for another DPI than the one asked for (a program that Windows
    // scales as a whole): the client area is what must come out right.
    RECT got{};
    GetClientRect(window, &got);
    if (got.right != width || got.bottom != height) {
        RECT now{};
        GetWindowRect(window, &now);
        // Adds the shortfall to the present outer size: 400 wanted, 390 got and 410 outside gives
        // 420.
        SetWindowPos(window, nullptr, 0, 0, now.right - now.left + width - got.right,
                     now.bottom - now.top + height - got.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
}

HFONT messageFont(unsigned dpi) {
    static const auto parametersForDpi =
        user32Function<BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!parametersForDpi ||
        !parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    }
    LOGFONTW font = metrics.lfMessageFont;
    // Negative means character height without internal leading: 8 points give -11 at 96 DPI and
    // -16 at 144. This replaces the fetched height, so metrics from the fallback call do no harm
    // to the size.
    font.lfHeight = -MulDiv(8, int(dpi), 72);
    font.lfWidth = 0;
    return CreateFontIndirectW(&font);
}

} // namespace kvx::win32
