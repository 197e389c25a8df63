/*
 * Cuts a text to the pixel width of a Windows control by shortening only its middle part.
 * fittedIn() supplies the control's font and room, and fitted() measures ever shorter versions
 * until one fits.
 */
#include "fitted_text.h"

#include "platform/wide_text.h"

#include <algorithm>

namespace kvx::win32 {

std::wstring::size_type widthOf(HDC dc, const std::wstring& text) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    return std::wstring::size_type(extent.cx);
}

std::wstring fitted(HDC dc, const std::wstring& head, const std::wstring& between,
                    const std::wstring& tail, std::wstring::size_type room) {
    std::wstring shown = head + between + tail;
    if (widthOf(dc, shown) > room) {
        // keep counts the characters of between still shown, the odd one going to the front: 5
        // become 3 and 2. At 0 only the ellipsis is left between head and tail, and that is
        // returned even if too wide.
        for (std::size_t keep = between.size(); keep-- > 0;) {
            shown = head + between.substr(0, keep - keep / 2) + L"\u2026" +
                    between.substr(between.size() - keep / 2) + tail;
            if (widthOf(dc, shown) <= room) {
                break;
            }
        }
    }
    return shown;
}

std::wstring fittedIn(HWND control, const Message& message, int room) {
    if (room < 0) {
        RECT client{};
        GetClientRect(control, &client);
        room = std::max<int>(client.right, 0);
    }
    const HDC dc = GetDC(control);
    // The widths are right only in the font the control draws with.
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring shown = fitted(dc, widen(message.head), widen(message.name),
                                      widen(message.tail), std::wstring::size_type(room));
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return shown;
}

} // namespace kvx::win32
