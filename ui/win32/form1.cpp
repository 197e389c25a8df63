#include "form1.h"

#include "dpi.h"
#include "fitted_text.h"
#include "tab_order.h"
#include "game/game_locating.h"
#include "installed_cars.h"
#include "platform/wide_text.h"
#include "window_commands.h"
#include "window_procedure.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

namespace layout = kvx::layout;
using kvx::narrow;
using kvx::widen;
using kvx::win32::dpiOf;
using kvx::win32::fitted;
using kvx::win32::messageFont;
using kvx::win32::widthOf;

const wchar_t formClass[] = L"KvxCarInstallerForm1";
const wchar_t panelClass[] = L"KvxCarInstallerPanel";

// A fixed single border, a minimize box and no maximize box: the window cannot be resized.
const DWORD formStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
const DWORD formExStyle = 0;

// The dialog shows only the game's executable; Windows matches names without regard to case.
const wchar_t executableFilter[] = L"KVX4400.exe\0KVX4400.exe\0";

// The height of a row of the file list in its font, with a pixel above and below the text.
int rowHeight(HWND list) {
    const HDC dc = GetDC(list);
    const HFONT font =
        list ? reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)) : nullptr;
    const HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return int(metrics.tmHeight) + 2;
}

// The panel: a plain frame whose labels show its own background, and which takes the focus.
LRESULT CALLBACK panelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_LBUTTONDOWN:
        SetFocus(panel);
        return 0;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        // The file list draws its names through the window, which knows the DPI.
        return SendMessageW(GetParent(panel), message, wParam, lParam);
    default:
        return DefWindowProcW(panel, message, wParam, lParam);
    }
}

void registerClasses(WNDPROC formProcedure) {
    static const bool registered = [formProcedure] {
        WNDCLASSEXW form{};
        form.cbSize = sizeof form;
        form.lpfnWndProc = formProcedure;
        form.hInstance = GetModuleHandleW(nullptr);
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = formClass;
        WNDCLASSEXW panel = form;
        panel.lpfnWndProc = panelProcedure;
        panel.lpszClassName = panelClass;
        return RegisterClassExW(&form) != 0 && RegisterClassExW(&panel) != 0;
    }();
    (void)registered;
}

} // namespace

Form1::Form1(std::filesystem::path packageFolder) {
    run_.state.packageFolder = std::move(packageFolder);
    registerClasses(kvx::win32::windowProcedure<Form1, &Form1::window_, &Form1::handle>);
    CreateWindowExW(formExStyle, formClass, widen(layout::caption).c_str(), formStyle,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                    GetModuleHandleW(nullptr), this);
    controls_[0] = window_;
    createControls();
    // The cars already in the game, from the system menu.
    const HMENU systemMenu = GetSystemMenu(window_, FALSE);
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, installedCarsCommand,
                widen(kvx::layout::installed_cars::menuEntry).c_str());
    place(dpiOf(window_), nullptr);
    focus_ = control(layout::tabOrder.front());
}

Form1::~Form1() {
    if (window_) {
        DestroyWindow(window_);
    }
    if (font_) {
        DeleteObject(font_);
    }
}

void Form1::createControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The layout lists the panel before the controls in it.
    HWND panel = nullptr;
    for (std::size_t i = 1; i < layout::controls.size(); ++i) {
        const layout::Control& item = layout::controls[i];
        const HWND parent = item.inPanel ? panel : window_;
        const auto id = reinterpret_cast<HMENU>(i);
        const std::wstring text = widen(item.text);
        switch (item.kind) {
        case layout::Kind::Label:
            // Names are shown literally: an ampersand is no mnemonic.
            controls_[i] =
                CreateWindowExW(0, L"STATIC", text.c_str(),
                                // SS_NOTIFY: the pointer over it shows its tip.
                                WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_NOTIFY |
                                    (item.align == layout::Align::Center ? SS_CENTER : SS_LEFT),
                                0, 0, 0, 0, parent, id, instance, nullptr);
            break;
        case layout::Kind::DropDownList:
            // Drawn by the window: a long name cut in its middle, the text centred in the
            // closed list at any height, the focus mark as thick as the DPI makes a pixel.
            controls_[i] = CreateWindowExW(0, L"COMBOBOX", L"",
                                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST |
                                               CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                                           0, 0, 0, 0, parent, id, instance, nullptr);
            break;
        case layout::Kind::PushButton:
            // A plain push button: none is the default, so Enter and Esc set off nothing.
            controls_[i] =
                CreateWindowExW(0, L"BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                0, 0, 0, 0, parent, id, instance, nullptr);
            break;
        case layout::Kind::Panel:
            // A sunken edge, whose inside is the panel's client area.
            panel = controls_[i] =
                CreateWindowExW(WS_EX_CLIENTEDGE, panelClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                0, parent, id, instance, nullptr);
            break;
        case layout::Kind::Window:
            break;
        }
    }
    // The tips that show the whole of a label's text that is cut.
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0,
                            0, 0, window_, nullptr, instance, nullptr);
    for (const std::string_view name : {"Label2", "Label3", "Filelist"}) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control(name));
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // Tab moves the focus in the window's own order, which does not follow the nesting of the
    // controls in the panel.
    for (const std::string_view name : layout::tabOrder) {
        SetWindowSubclass(control(name), keyProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
    }
}

void Form1::place(unsigned dpi, const RECT* position) {
    const HFONT old = font_;
    font_ = messageFont(dpi);
    for (std::size_t i = 1; i < layout::controls.size(); ++i) {
        SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    if (old) {
        DeleteObject(old);
    }

    const layout::Pixels client = layout::toPixels(layout::window.rect, int(dpi), int(dpi));
    kvx::win32::sizeWindow(window_, client.width, client.height, formStyle, formExStyle, dpi,
                           position);

    for (std::size_t i = 1; i < layout::controls.size(); ++i) {
        const layout::Pixels rect = layout::toPixels(layout::controls[i].rect, int(dpi), int(dpi));
        if (layout::controls[i].kind != layout::Kind::DropDownList) {
            MoveWindow(controls_[i], rect.left, rect.top, rect.width, rect.height, TRUE);
            continue;
        }
        // A drop-down list's own height is its list's; its closed height follows the height of
        // its selection field, which is set until the closed height is the layout's. (What the
        // field's height is read back as differs from what it was set to, so the setting is
        // corrected, not the value read.)
        const HWND list = controls_[i];
        const int rows = 8;
        // The rows of the open list fit the font: an owner-drawn list does not size them itself.
        SendMessageW(list, CB_SETITEMHEIGHT, 0, rowHeight(list));
        LRESULT field = SendMessageW(list, CB_GETITEMHEIGHT, WPARAM(-1), 0);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const LRESULT item = SendMessageW(list, CB_GETITEMHEIGHT, 0, 0);
            MoveWindow(list, rect.left, rect.top, rect.width, rect.height + rows * int(item), TRUE);
            RECT closed{};
            GetWindowRect(list, &closed);
            const int difference = rect.height - int(closed.bottom - closed.top);
            if (difference == 0 || field + difference <= 0) {
                break;
            }
            field += difference;
            SendMessageW(list, CB_SETITEMHEIGHT, WPARAM(-1), field);
        }
    }
    // Texts are cut to the labels' new widths.
    for (const std::string_view name : {"Label2", "Label3"}) {
        setLabel(name, labelTexts_[layout::indexOf(name)]);
    }
    fitListWidth();
    InvalidateRect(window_, nullptr, TRUE);
}

bool Form1::load() {
    const bool ready = kvx::loadWindow(run_, *this);
    listPendingNames();
    return ready;
}

void Form1::show() {
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
    SetFocus(focus_);
}

namespace {

// The text as the label can show it whole: a text too long keeps its fixed words at the start and
// the end, and what lies between them gives way in its middle.
std::wstring elidedFor(HWND label, const kvx::Message& text) {
    return kvx::win32::fittedIn(label, text);
}

} // namespace

void Form1::drawListItem(const DRAWITEMSTRUCT& item) {
    const HWND list = item.hwndItem;
    const HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID == UINT(-1)) {
        return;
    }
    std::wstring name(std::size_t(SendMessageW(list, CB_GETLBTEXTLEN, item.itemID, 0)) + 1, L'\0');
    const LRESULT length =
        SendMessageW(list, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(name.data()));
    name.resize(length > 0 ? std::size_t(length) : 0);
    const unsigned dpi = dpiOf(window_);
    const int pixel = std::max(1, MulDiv(1, int(dpi), 96));
    RECT text = item.rcItem;
    InflateRect(&text, -2 * pixel, 0);
    const HGDIOBJ old = SelectObject(dc, font_);
    // In the closed list a long name keeps both its ends; the open list is wide enough for it.
    const bool closed = (item.itemState & ODS_COMBOBOXEDIT) != 0;
    const std::wstring shown =
        closed ? fitted(dc, L"", name, L"", std::size_t(std::max<LONG>(text.right - text.left, 0)))
               : name;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(dc, shown.c_str(), int(shown.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        // The dotted mark one pixel wide at 96 dpi, as many wide as a pixel has grown.
        RECT mark = item.rcItem;
        for (int i = 0; i < pixel; ++i) {
            DrawFocusRect(dc, &mark);
            InflateRect(&mark, -1, -1);
        }
    }
}

void Form1::setTip(HWND control, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form1::setLabel(std::string_view name, const kvx::Message& text) {
    const std::size_t index = layout::indexOf(name);
    labelTexts_[index] = text;
    const std::wstring shown = elidedFor(controls_[index], text);
    SetWindowTextW(controls_[index], shown.c_str());
    // A tip only where the label had to cut the text.
    const std::wstring whole = widen(text.text());
    setTip(controls_[index], shown == whole ? std::wstring() : whole);
}

void Form1::setCarLabel(const kvx::Message& text) {
    setLabel("Label2", text);
}

void Form1::setStatus(const kvx::Message& text) {
    setLabel("Label3", text);
}

void Form1::addListItem(const std::string& fileName) {
    pendingNames_.push_back(widen(kvx::shownName(fileName)));
}

void Form1::listPendingNames() {
    const HWND list = control("Filelist");
    if (pendingNames_.empty() || !list) {
        return;
    }
    std::size_t characters = 0;
    for (const std::wstring& name : pendingNames_) {
        characters += name.size() + 1;
    }
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, CB_INITSTORAGE, WPARAM(pendingNames_.size()),
                 LPARAM(characters * sizeof(wchar_t)));
    for (const std::wstring& name : pendingNames_) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    pendingNames_.clear();
    fitListWidth();
}

void Form1::fitListWidth() {
    const HWND list = control("Filelist");
    if (!list) {
        return;
    }
    const HDC dc = GetDC(list);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    std::wstring::size_type longest = 0;
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring name(std::size_t(SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1,
                          L'\0');
        name.resize(std::size_t(
            SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name.data()))));
        longest = std::max(longest, widthOf(dc, name));
    }
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    // The item's margins and the scroll bar beside the names.
    const unsigned dpi = dpiOf(list);
    const int frame =
        4 * int(metrics.tmAveCharWidth) + MulDiv(GetSystemMetrics(SM_CXVSCROLL), int(dpi), 96);
    RECT closed{};
    GetWindowRect(list, &closed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(list, MONITOR_DEFAULTTONEAREST), &monitor);
    const int screen = int(monitor.rcWork.right - monitor.rcWork.left);
    const int wanted =
        std::min(std::max(int(closed.right - closed.left), int(longest) + frame), screen);
    SendMessageW(list, CB_SETDROPPEDWIDTH, WPARAM(wanted), 0);
}

void Form1::selectListItem(std::size_t index) {
    listPendingNames();
    const HWND list = control("Filelist");
    SendMessageW(list, CB_SETCURSEL, WPARAM(index), 0);
    // The whole name as the list's tip, as the labels have theirs.
    std::wstring name(std::size_t(SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(index), 0)) + 1,
                      L'\0');
    const LRESULT length =
        SendMessageW(list, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(name.data()));
    name.resize(length > 0 ? std::size_t(length) : 0);
    setTip(list, name);
}

void Form1::beep() {
    MessageBeep(MB_OK);
}

void Form1::showMessage(const std::string& text) {
    // Before the first showing the window is no owner to centre a message on.
    showPlainMessage(IsWindowVisible(window_) ? window_ : nullptr, text);
}

void Form1::showPlainMessage(HWND owner, const std::string& text) {
    MessageBoxW(owner, widen(kvx::shownText(text)).c_str(), widen(layout::caption).c_str(), MB_OK);
}

kvx::FileChoice Form1::askForFile(const std::string& title) {
    const std::wstring wideTitle = widen(title);
    // Room for a long path.
    std::vector<wchar_t> path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = dialogFilter_.empty() ? executableFilter : dialogFilter_.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = DWORD(path.size());
    dialog.lpstrTitle = wideTitle.c_str();
    // Where the game probably is; a second question in the same run opens where the first was
    // answered.
    const std::filesystem::path folder =
        lastDialogFolder_.empty() ? kvx::locateDialogFolder(run_.state) : lastDialogFolder_;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                   OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    // A dialog that cannot open counts as cancelled, as it gives no file.
    if (!GetOpenFileNameW(&dialog)) {
        return {};
    }
    const std::wstring_view chosen(path.data());
    lastDialogFolder_ = std::filesystem::path(chosen).parent_path();
    return {narrow(chosen), narrow(chosen.substr(dialog.nFileOffset))};
}

kvx::FileChoice Form1::askForZip(const std::string& zipName) {
    // The dialog shows the zip of that name alone, as it shows the game's executable: the name
    // shown, then the pattern, each ended by a null, and a null after both.
    const std::wstring name = widen(zipName);
    dialogFilter_ = name + L'\0' + name + L'\0';
    const kvx::FileChoice choice = askForFile("Please locate " + zipName);
    dialogFilter_.clear();
    return choice;
}

void Form1::showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                             unsigned percent) {
    setStatus(kvx::copyProgress(number, count, fileName, percent));
    // Paint the progress, but leave clicks and keys queued: Install takes no input meanwhile.
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Looking at the queue keeps Windows from taking a long copy for a hung window.
    MSG message;
    PeekMessageW(&message, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
}

std::vector<HWND> Form1::tabStops() const {
    std::vector<HWND> order;
    for (const std::string_view name : layout::tabOrder)
        order.push_back(control(name));
    return order;
}

LRESULT CALLBACK Form1::keyProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR form) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, keyProcedure, id);
    }
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        const Form1* self = reinterpret_cast<Form1*>(form);
        kvx::win32::moveFocusInOrder(self->window_, self->tabStops(), control,
                                     kvx::win32::tabDirectionNow());
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\t') {
        return 0;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT Form1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = window_;
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const std::size_t id = LOWORD(wParam);
            if (id == layout::indexOf("Command1")) {
                install();
            } else if (id == layout::indexOf("Command2")) {
                close();
            } else if (id == layout::indexOf("Command3")) {
                info();
            }
        }
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_, focus)) {
                focus_ = focus;
            }
        } else if (!HIWORD(wParam)) {
            SetFocus(focus_);
        }
        return 0;
    case WM_SETFOCUS:
        SetFocus(focus_);
        return 0;
    case WM_CONTEXTMENU: {
        // A right click in the window, Shift+F10 or the Menu key open the window menu, where
        // Installed cars is, as Alt+Space does: a window manager may keep Alt+Space for its own.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client{};
        GetClientRect(window_, &client);
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&client), 2);
        if (lParam != -1 && !PtInRect(&client, at)) {
            break;
        }
        PostMessageW(window_, WM_SYSCOMMAND, SC_KEYMENU, L' ');
        return 0;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == installedCarsCommand) {
            openInstalledCars();
            return 0;
        }
        break;
    case WM_MEASUREITEM: {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item.itemHeight = UINT(rowHeight(control("Filelist")));
        return TRUE;
    }
    case WM_DRAWITEM:
        drawListItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DPICHANGED:
        place(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_CLOSE:
        // Install runs to its end; the window goes only once it has returned.
        if (!run_.installing) {
            run_.ended = true;
            DestroyWindow(window_);
        }
        return 0;
    case WM_NCDESTROY:
        window_ = nullptr;
        controls_ = {};
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Form1::close() {
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

void Form1::install() {
    if (kvx::pressInstall(run_, *this)) {
        close();
        return;
    }
    // A car there already: the tip names the way to update or remove it.
    if (const std::string hint = kvx::statusHint(run_); !hint.empty()) {
        setTip(control("Label3"), widen(hint));
    }
}

void Form1::openInstalledCars() {
    if (!kvx::gameReadyForInstalledCars(run_, *this)) {
        return;
    }
    installedCars_ = std::make_unique<InstalledCars>(
        run_.state.gameFolder, run_.state.packageFolder, kvx::coreCarActions(), window_);
    // The game chosen there is the game of the rest of the run.
    installedCars_->onGameChosen(
        [this](const std::filesystem::path& game) { kvx::useChosenGame(run_, game); });
    installedCars_->show();
}

void Form1::info() {
    if (run_.takesCommands()) {
        showPlainMessage(window_, std::string(layout::infoMessage));
    }
}
