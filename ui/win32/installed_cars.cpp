#include "installed_cars.h"

#include "dpi.h"
#include "game/game_folder_setting.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "window_procedure.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <string_view>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace fs = std::filesystem;
namespace table = kvx::layout::installed_cars;
using kvx::narrow;
using kvx::widen;

namespace {

const wchar_t windowClass[] = L"KvxCarInstallerInstalledCars";
const DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

void registerClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        INITCOMMONCONTROLSEX common{sizeof common, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&common);
        WNDCLASSEXW form{};
        form.cbSize = sizeof form;
        form.lpfnWndProc = procedure;
        form.hInstance = GetModuleHandleW(nullptr);
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = windowClass;
        return RegisterClassExW(&form) != 0;
    }();
    (void)registered;
}

void setText(HWND control, const std::string& text) {
    SetWindowTextW(control, widen(text).c_str());
}

} // namespace

InstalledCars::InstalledCars(fs::path gameFolder, std::optional<fs::path> packageFolder,
                             kvx::CarActions actions, HWND owner)
    : gameFolder_(std::move(gameFolder)), packageFolder_(std::move(packageFolder)),
      actions_(std::move(actions)) {
    registerClass(kvx::win32::windowProcedure<InstalledCars, &InstalledCars::window_,
                                              &InstalledCars::handle>);
    // Made at the system's DPI, then placed for the screen's once the window has one.
    const unsigned systemDpi = kvx::win32::dpiOf(nullptr);
    const kvx::layout::Pixels client =
        kvx::layout::toPixels(table::window.rect, int(systemDpi), int(systemDpi));
    const RECT outer =
        kvx::win32::outerRect(client.width, client.height, windowStyle, 0, systemDpi);
    CreateWindowExW(0, windowClass, widen(table::window.text).c_str(), windowStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, owner,
                    nullptr, GetModuleHandleW(nullptr), this);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const table::Control& c : table::controls) {
        if (c.kind == table::Kind::Window)
            continue;
        const wchar_t* kind = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD exStyle = 0;
        switch (c.kind) {
        case table::Kind::Label:
            style |= SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
            break;
        case table::Kind::PushButton:
            kind = L"BUTTON";
            style |= WS_TABSTOP | BS_PUSHBUTTON;
            break;
        case table::Kind::ListView:
            kind = WC_LISTVIEWW;
            style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case table::Kind::ProgressBar:
            kind = PROGRESS_CLASSW;
            break;
        case table::Kind::Window:
            break;
        }
        CreateWindowExW(exStyle, kind, widen(c.text).c_str(), style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    }
    const HWND list = named("CarList");
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    for (std::size_t i = 0; i < table::columns.size(); ++i) {
        std::wstring title = widen(table::columns[i].title);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = title.data();
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    place(kvx::win32::dpiOf(window_), nullptr);
    SendMessageW(named("Progress"), PBM_SETRANGE32, 0, 100);
    // Tab moves the focus in the table's order.
    for (const std::string_view name : table::tabOrder)
        SetWindowSubclass(named(name), keyProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
    refresh();
}

InstalledCars::~InstalledCars() {
    if (window_) {
        releaseOwner();
        DestroyWindow(window_);
    }
    if (font_)
        DeleteObject(font_);
}

void InstalledCars::place(unsigned dpi, const RECT* position) {
    const HFONT old = font_;
    font_ = kvx::win32::messageFont(dpi);
    const kvx::layout::Pixels client =
        kvx::layout::toPixels(table::window.rect, int(dpi), int(dpi));
    kvx::win32::sizeWindow(window_, client.width, client.height, windowStyle, 0, dpi, position);
    for (const table::Control& c : table::controls) {
        if (c.kind == table::Kind::Window)
            continue;
        const HWND control = this->control(c.id);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        const kvx::layout::Pixels p = kvx::layout::toPixels(c.rect, int(dpi), int(dpi));
        MoveWindow(control, p.left, p.top, p.width, p.height, TRUE);
    }
    for (std::size_t i = 0; i < table::columns.size(); ++i)
        SendMessageW(named("CarList"), LVM_SETCOLUMNWIDTH, i,
                     kvx::layout::toPixels(table::columns[i].width, int(dpi)));
    if (old)
        DeleteObject(old);
}

HWND InstalledCars::named(std::string_view name) const {
    return control(table::control(name).id);
}

void InstalledCars::show() {
    const HWND owner = GetWindow(window_, GW_OWNER);
    RECT over{};
    if (owner) {
        GetWindowRect(owner, &over);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        over = monitor.rcWork;
    }
    RECT outer{};
    GetWindowRect(window_, &outer);
    const LONG width = outer.right - outer.left;
    const LONG height = outer.bottom - outer.top;
    SetWindowPos(window_, nullptr, over.left + (over.right - over.left - width) / 2,
                 std::max(over.top + (over.bottom - over.top - height) / 2, LONG(0)), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (owner)
        EnableWindow(owner, FALSE);
    focus_ = named(table::tabOrder.front());
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(focus_);
}

void InstalledCars::releaseOwner() {
    if (const HWND owner = GetWindow(window_, GW_OWNER))
        EnableWindow(owner, TRUE);
}

void InstalledCars::onGameChosen(std::function<void(const fs::path&)> told) {
    gameChosen_ = std::move(told);
}

void InstalledCars::backFrom(HWND focus) {
    if (!IsWindowVisible(window_))
        return;
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    const auto usable = [this](HWND control) {
        return control && IsChild(window_, control) && IsWindowEnabled(control) &&
               IsWindowVisible(control);
    };
    // A button the work disabled (Remove, once its car is gone) hands the focus to the list.
    focus_ = usable(focus) ? focus : usable(focus_) ? focus_ : named("CarList");
    SetFocus(focus_);
}

void InstalledCars::pressDefault(HWND focus) {
    wchar_t kind[16] = {};
    GetClassNameW(focus, kind, int(std::size(kind)));
    if (std::wstring_view(kind) == L"Button") {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return;
    }
    for (const char* name : {"Repair", "Update", "Remove", "Close", "ChangeGame"}) {
        const HWND button = named(name);
        if ((GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            IsWindowEnabled(button)) {
            SendMessageW(button, BM_CLICK, 0, 0);
            return;
        }
    }
}

void InstalledCars::refresh() {
    setText(named("GameFolder"), kvx::utf8Of(gameFolder_));
    const std::string selected = selectedCar();
    const HWND list = named("CarList");
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    try {
        list_ = kvx::readCarList(gameFolder_);
        updatable_ =
            packageFolder_ ? kvx::updatableCar(gameFolder_, *packageFolder_) : std::nullopt;
        setText(named("Status"), kvx::listStatus(list_, updatable_));
    } catch (const kvx::InstallError& error) {
        list_ = {};
        updatable_.reset();
        setText(named("Status"), error.description());
    }
    int row = 0;
    for (const kvx::CarRow& car : list_.rows) {
        const kvx::RowTexts texts = kvx::rowTexts(car);
        for (std::size_t column = 0; column < texts.size(); ++column) {
            std::wstring text = widen(texts[column]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.iSubItem = int(column);
            item.pszText = text.data();
            SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                         column == 0 ? 0 : WPARAM(row), reinterpret_cast<LPARAM>(&item));
        }
        if (car.name == selected) {
            LVITEMW state{};
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        }
        ++row;
    }
    ShowWindow(named("Update"), updatable_ ? SW_SHOW : SW_HIDE);
    enableButtons();
}

std::string InstalledCars::selectedCar() const {
    const HWND list = named("CarList");
    const LRESULT row = SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
    if (row < 0)
        return {};
    wchar_t text[1024] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = int(std::size(text));
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return narrow(text);
}

void InstalledCars::enableButtons() {
    const bool idle = !working_;
    EnableWindow(named("Repair"), idle && bool(actions_.repair));
    EnableWindow(named("Update"), idle && bool(actions_.update) && updatable_.has_value());
    EnableWindow(named("Remove"), idle && bool(actions_.remove) && !selectedCar().empty());
    EnableWindow(named("ChangeGame"), idle);
    EnableWindow(named("Close"), idle);
    EnableWindow(named("CarList"), idle);
    const bool repairFirst = list_.somethingMissing && IsWindowEnabled(named("Repair"));
    for (const char* name : {"Repair", "Update", "Remove", "Close", "ChangeGame"}) {
        const bool preferred = std::string_view(name) == (repairFirst ? "Repair" : "Close");
        SendMessageW(named(name), BM_SETSTYLE, preferred ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

void InstalledCars::moveFocus(HWND from, bool backwards) {
    const std::size_t count = table::tabOrder.size();
    std::size_t at = 0;
    while (at < count && named(table::tabOrder[at]) != from)
        ++at;
    // Controls that are hidden or disabled are passed over.
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t next = backwards ? (at + count * 2 - step) % count : (at + step) % count;
        const HWND control = named(table::tabOrder[next]);
        if (IsWindowVisible(control) && IsWindowEnabled(control)) {
            SetFocus(control);
            return;
        }
    }
}

LRESULT CALLBACK InstalledCars::keyProcedure(HWND control, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR id, DWORD_PTR self) {
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(control, keyProcedure, id);
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        reinterpret_cast<InstalledCars*>(self)->moveFocus(control, GetKeyState(VK_SHIFT) < 0);
        return 0;
    }
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        auto* window = reinterpret_cast<InstalledCars*>(self);
        if (wParam == VK_RETURN)
            window->pressDefault(control);
        else
            PostMessageW(window->window_, WM_CLOSE, 0, 0);
        return 0;
    }
    // The keys' characters would only beep.
    if (message == WM_CHAR && (wParam == L'\t' || wParam == L'\r' || wParam == 0x1B))
        return 0;
    return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT InstalledCars::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = window_;
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && !working_) {
            const int id = LOWORD(wParam);
            if (id == table::control("Repair").id)
                repair();
            else if (id == table::control("Update").id)
                update();
            else if (id == table::control("Remove").id)
                remove();
            else if (id == table::control("ChangeGame").id)
                changeGame();
            else if (id == table::control("Close").id)
                SendMessageW(window_, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == UINT_PTR(table::control("CarList").id) &&
            header->code == LVN_ITEMCHANGED)
            enableButtons();
        return 0;
    }
    case WM_DPICHANGED:
        place(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_, focus))
                focus_ = focus;
        } else if (!HIWORD(wParam) && focus_) {
            SetFocus(focus_);
        }
        return 0;
    case WM_SETFOCUS:
        if (focus_)
            SetFocus(focus_);
        return 0;
    case WM_CLOSE:
        // Work under way is one change of the game: it ends before the window does.
        if (!working_) {
            releaseOwner();
            DestroyWindow(window_);
        }
        return 0;
    case WM_NCDESTROY:
        window_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void InstalledCars::run(const std::string& what, const std::function<std::string()>& work) {
    const HWND focus = GetFocus();
    working_ = true;
    enableButtons();
    setText(named("Status"), what);
    SendMessageW(named("Progress"), PBM_SETPOS, 0, 0);
    const std::string said = kvx::outcomeOf(work);
    working_ = false;
    SendMessageW(named("Progress"), PBM_SETPOS, 0, 0);
    setText(named("Status"), "");
    refresh();
    backFrom(focus);
    if (!said.empty())
        showMessage(said);
}

void InstalledCars::repair() {
    if (actions_.repair)
        run(std::string(kvx::repairingStatus), [this] {
            return actions_.repair(gameFolder_, kvx::repairPackage(packageFolder_, updatable_),
                                   *this);
        });
}

void InstalledCars::update() {
    if (actions_.update && updatable_ && packageFolder_)
        run(kvx::updatingStatus(*updatable_),
            [this] { return actions_.update(gameFolder_, *packageFolder_, *this); });
}

void InstalledCars::remove() {
    const std::string car = selectedCar();
    if (!actions_.remove || car.empty())
        return;
    const HWND focus = GetFocus();
    const bool yes = confirm(kvx::removeQuestion(car));
    backFrom(focus);
    if (!yes)
        return;
    run(kvx::removingStatus(car), [this, car] { return actions_.remove(gameFolder_, car, *this); });
}

void InstalledCars::changeGame() {
    const HWND focus = GetFocus();
    const std::string chosen = askForGameExecutable();
    backFrom(focus);
    if (chosen.empty())
        return;
    const kvx::GameChoice choice = kvx::rememberChosenGame(chosen);
    if (choice.folder.empty()) {
        showMessage(choice.whyNot);
        return;
    }
    gameFolder_ = choice.folder;
    refresh();
    if (gameChosen_)
        gameChosen_(gameFolder_);
}

bool InstalledCars::confirm(const std::string& question) {
    return MessageBoxW(window_, widen(question).c_str(), widen(table::window.text).c_str(),
                       MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

std::string InstalledCars::askForGameExecutable() {
    wchar_t chosen[32768] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = L"KVX4400.exe\0KVX4400.exe\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = DWORD(std::size(chosen));
    const std::wstring title = widen(kvx::locateDialogTitle);
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return {};
    return narrow(chosen);
}

void InstalledCars::setCarLabel(const kvx::Message&) {}

void InstalledCars::setStatus(const kvx::Message& text) {
    setText(named("Status"), text.text());
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void InstalledCars::addListItem(const std::string&) {}

void InstalledCars::selectListItem(std::size_t) {}

void InstalledCars::beep() {
    MessageBeep(MB_OK);
}

void InstalledCars::showMessage(const std::string& text) {
    const HWND focus = GetFocus();
    MessageBoxW(window_, widen(text).c_str(), widen(table::window.text).c_str(), MB_OK);
    backFrom(focus);
}

kvx::FileChoice InstalledCars::askForFile(const std::string&) {
    return {};
}

void InstalledCars::showCopyProgress(std::size_t number, std::size_t count,
                                     const std::string& fileName, unsigned percent) {
    setText(named("Status"),
            "Copying " + std::to_string(number) + " of " + std::to_string(count) + ": " + fileName);
    SendMessageW(named("Progress"), PBM_SETPOS, std::min(percent, 100u), 0);
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Looking at the queue keeps Windows from taking long work for a hung window.
    MSG message;
    PeekMessageW(&message, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
}
