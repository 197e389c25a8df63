/*
 * Shows the cars of one game folder in a window and runs repair, update and remove on them through
 * the callbacks in actions_. The constructor builds the controls from the layout table, place
 * sizes them for a DPI, and refresh re-reads the folder into list_, updateChoice_ and updatable_,
 * from which the rows, tips and button states follow. Commands arrive in handle; the three changes
 * go through run, which sets working_ to hold back further commands and closing until the work
 * returns. The owner window is disabled while this one is shown and has to be enabled again before
 * this one is destroyed.
 */
#include "installed_cars.h"

#include "dpi.h"
#include "fitted_text.h"
#include "game/game_folder_setting.h"
#include "game/game_locating.h"
#include "game/game_paths.h"
#include "install_error.h"
#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "tab_order.h"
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
// Without a sizing border or a maximize box the player cannot resize the window, so the controls
// need a new placing only when the DPI changes.
const DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The controls whose whole text, or whose reason, shows on hover.
constexpr const char* tipped[] = {"GameFolder", "Status", "Update"};

void registerClass(WNDPROC procedure) {
    // The initializer of a static local runs once, so later windows reuse the class, and the
    // procedure they pass is not looked at.
    static const bool registered = [procedure] {
        // The list view and progress bar classes must be registered before the constructor creates
        // controls by those names.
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
    // The layout measures the client area while CreateWindowExW takes the outer size, so border
    // and caption are added here.
    const RECT outer =
        kvx::win32::outerRect(client.width, client.height, windowStyle, 0, systemDpi);
    // The returned handle is not kept: window_ is filled through the member pointer given to
    // windowProcedure, which finds this object by the last argument. The child controls below need
    // window_ as their parent.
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
            // SS_NOPREFIX shows an ampersand in a path or name as it is. showStatus relies on
            // SS_ENDELLIPSIS to draw its cut.
            style |= SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
            break;
        case table::Kind::PushButton:
            kind = L"BUTTON";
            style |= WS_TABSTOP | BS_PUSHBUTTON;
            break;
        case table::Kind::ListView:
            kind = WC_LISTVIEWW;
            // LVS_SHOWSELALWAYS keeps the selected row marked while a button has the focus, so the
            // player still sees which car Remove would take. LVS_SINGLESEL lets selectedCar ask
            // for a single row.
            style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case table::Kind::ProgressBar:
            kind = PROGRESS_CLASSW;
            break;
        case table::Kind::Window:
            break;
        }
        // For a child window the menu argument carries the control's ID, by which control(id) and
        // WM_COMMAND tell the controls apart. The size stays zero until place runs.
        CreateWindowExW(exStyle, kind, widen(c.text).c_str(), style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    }
    const HWND list = named("CarList");
    // LVS_EX_INFOTIP: a car's whole name on hover, where the list cuts it.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    for (std::size_t i = 0; i < table::columns.size(); ++i) {
        std::wstring title = widen(table::columns[i].title);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = title.data();
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    // The whole texts of the labels and the reason Update cannot work, on hover. The tools are
    // areas of the window: a label and a disabled button leave the mouse to it.
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0,
                            0, 0, window_, nullptr, instance, nullptr);
    // A tooltip breaks its text into lines only once it has a maximum width, here 600 pixels;
    // without one a long path would be a single line.
    SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 600);
    for (const char* name : tipped) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // Without TTF_IDISHWND the uId is a plain number that, together with hwnd, names the tool
        // in setTip and place. The tool's area is empty until place sends it, so place has to run
        // after this loop.
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = UINT_PTR(table::control(name).id);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // This sets font_ and dpi_, with which refresh below measures and cuts its texts, so the two
    // calls cannot change places.
    place(kvx::win32::dpiOf(window_), nullptr);
    // The range matches the percentages that showCopyProgress sends.
    SendMessageW(named("Progress"), PBM_SETRANGE32, 0, 100);
    // Tab moves the focus in the table's order.
    for (const std::string_view name : table::tabOrder)
        SetWindowSubclass(named(name), keyProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
    refresh();
}

// A window the player has closed has already set window_ to null, so this destroys one that is
// still open. The font goes last, after the controls that draw with it.
InstalledCars::~InstalledCars() {
    if (window_) {
        releaseOwner();
        DestroyWindow(window_);
    }
    if (font_)
        DeleteObject(font_);
}

// Fits window, controls, font and tip areas to dpi. It does not cut texts or size columns again,
// so a caller that changes the DPI later must follow it with refresh. A null position is the
// constructor's case; WM_DPICHANGED passes the rectangle Windows suggests.
void InstalledCars::place(unsigned dpi, const RECT* position) {
    dpi_ = dpi;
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
    for (const char* name : tipped) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_;
        tool.uId = UINT_PTR(table::control(name).id);
        const kvx::layout::Pixels p =
            kvx::layout::toPixels(table::control(name).rect, int(dpi), int(dpi));
        // The area is in client coordinates with right and bottom as edges, not sizes: a control
        // at 10, 20 that is 100 by 24 pixels gives {10, 20, 110, 44}.
        tool.rect = {p.left, p.top, p.left + p.width, p.top + p.height};
        SendMessageW(tips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The old font can go only now that each control has been given the new one.
    if (old)
        DeleteObject(old);
}

HWND InstalledCars::named(std::string_view name) const {
    return control(table::control(name).id);
}

// Centres the window over its owner, or over the monitor's work area when it has none, and then
// acts as a modal dialog by disabling the owner.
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
    // An owner from x = 100 to 900 and a width of 500 give 100 + (800 - 500) / 2 = 250. A negative
    // top becomes 0, which keeps the caption on the screen when this window is taller than its
    // owner.
    SetWindowPos(window_, nullptr, over.left + (over.right - over.left - width) / 2,
                 std::max(over.top + (over.bottom - over.top - height) / 2, LONG(0)), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (owner)
        EnableWindow(owner, FALSE);
    // Set before the window is shown, because activation arrives in handle, which passes the focus
    // on to focus_.
    focus_ = named(table::tabOrder.front());
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(focus_);
}

// Must come before DestroyWindow: Windows cannot activate a disabled owner, and would bring
// another window to the front instead.
void InstalledCars::releaseOwner() {
    if (const HWND owner = GetWindow(window_, GW_OWNER))
        EnableWindow(owner, TRUE);
}

// Replaces an earlier callback. changeGame calls it with the new folder after this window has
// switched to it.
void InstalledCars::onGameChosen(std::function<void(const fs::path&)> told) {
    gameChosen_ = std::move(told);
}

// Brings the window and its keyboard focus back after a message box, a file dialog or a change.
// The focus passed in is the control that had it before; if that can no longer take it, focus_ is
// tried and then the list.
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

// Enter on a button presses that button; elsewhere, as in the list, it presses the one that
// enableButtons marked as default.
void InstalledCars::pressDefault(HWND focus) {
    wchar_t kind[16] = {};
    GetClassNameW(focus, kind, int(std::size(kind)));
    // The system's class reports its name as "Button", whatever case was used to create the
    // control.
    if (std::wstring_view(kind) == L"Button") {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return;
    }
    for (const char* name : {"Repair", "Update", "Remove", "Close", "ChangeGame"}) {
        const HWND button = named(name);
        // The mask leaves just the button's type, so other style bits do not disturb the
        // comparison. A disabled default button is passed over, and Enter then does nothing.
        if ((GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            IsWindowEnabled(button)) {
            SendMessageW(button, BM_CLICK, 0, 0);
            return;
        }
    }
}

// An empty text keeps the tool registered but shows no tip. The name has to be one of those in
// tipped, as other controls have no tool to update.
void InstalledCars::setTip(const char* name, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = UINT_PTR(table::control(name).id);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// For texts with a path or name inside, which lose their middle. A text that comes back unchanged
// was not cut and gets no tip.
void InstalledCars::showCut(const char* name, const kvx::Message& text) {
    const HWND label = named(name);
    const std::wstring shown = kvx::win32::fittedIn(label, text);
    SetWindowTextW(label, shown.c_str());
    // The whole text on hover, where the label had to cut it.
    const std::wstring whole = widen(text.text());
    setTip(name, shown == whole ? std::wstring() : whole);
}

void InstalledCars::showStatus(const std::string& text) {
    // The program's own words give way at their end.
    const HWND label = named("Status");
    RECT client{};
    GetClientRect(label, &client);
    const std::wstring whole = widen(text);
    const HDC dc = GetDC(label);
    const HGDIOBJ old = SelectObject(dc, font_);
    // A client rectangle starts at 0, so its right edge is the width. In a label of 300 pixels a
    // text of 300 fits and one of 301 is cut and gets the tip.
    const bool cut = kvx::win32::widthOf(dc, whole) > std::wstring::size_type(client.right);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowTextW(label, whole.c_str()); // SS_ENDELLIPSIS draws the cut
    setTip("Status", cut ? whole : std::wstring());
}

// Gives all columns but the last their layout width. With a client width of 500, fixed columns of
// 200 and 150 leave 150 for the last; if they take more than there is, the last gets 0.
void InstalledCars::fitColumns() {
    const HWND list = named("CarList");
    const int dpi = int(dpi_);
    RECT client{};
    GetClientRect(list, &client);
    int left = client.right;
    for (std::size_t i = 0; i + 1 < table::columns.size(); ++i) {
        const int width = kvx::layout::toPixels(table::columns[i].width, dpi);
        SendMessageW(list, LVM_SETCOLUMNWIDTH, i, width);
        left -= width;
    }
    // The last column takes what is left beside the scroll bar, so none is needed across.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, table::columns.size() - 1, std::max(left, 0));
}

// Rebuilds everything shown from what is on disk. The selection is carried over by car name, since
// row numbers may shift when a car is added or removed.
void InstalledCars::refresh() {
    showCut("GameFolder", kvx::plain(kvx::utf8Of(gameFolder_)));
    // Read before the rows and list_ are replaced, because selectedCar looks the selected row up
    // in the old list_.
    const std::string selected = selectedCar();
    const HWND list = named("CarList");
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    std::string status;
    try {
        list_ = kvx::readCarList(gameFolder_);
        updateChoice_ = kvx::updateChoice(gameFolder_, packageFolder_);
        // Holds a car only when there is no reason against the update and a car is named; in the
        // other cases it is empty, which keeps Update disabled.
        updatable_ = updateChoice_.whyNot.empty() && !updateChoice_.car.empty()
                         ? std::optional(updateChoice_.car)
                         : std::nullopt;
        status = kvx::listStatus(list_, updatable_);
    } catch (const kvx::InstallError& error) {
        // Either call above may have thrown, perhaps after list_ was already filled, so all three
        // values are reset together. The error's text serves both as the status and as Update's
        // reason on hover.
        list_ = {};
        updateChoice_ = {{}, error.description()};
        updatable_.reset();
        status = error.description();
    }
    showStatus(status);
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
            // Column 0 inserts the row and the others fill its subitems; an insertion takes the
            // row from iItem, a text from wParam. Rows go in by the order of list_.rows, and
            // selectedCar, cutNames and the info tip use a row number as an index into it.
            SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                         column == 0 ? 0 : WPARAM(row), reinterpret_cast<LPARAM>(&item));
        }
        if (car.name == selected) {
            LVITEMW state{};
            // This sends LVN_ITEMCHANGED, so enableButtons already runs here, with the new list_
            // in place. A car that is gone matches no row and leaves nothing selected.
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        }
        ++row;
    }
    // Now that the rows are in, the list knows whether it needs its scroll bar down.
    fitColumns();
    // Needs the width that fitColumns has just given the first column.
    cutNames();
    // Update names the package's car, and says on hover why it cannot update it.
    const HWND update = named("Update");
    RECT client{};
    GetClientRect(update, &client);
    // Eight pixels at 96 dpi, twelve at 144: a button 200 pixels wide then leaves 200 - 24 = 176
    // for its text. The room below is held at 0 or more, as fittedIn takes a negative one to mean
    // the whole client width.
    const int margin = MulDiv(8, int(dpi_), 96);
    SetWindowTextW(update, kvx::win32::fittedIn(update, kvx::updateButtonText(updateChoice_),
                                                std::max<int>(client.right - 2 * margin, 0))
                               .c_str());
    setTip("Update", widen(updateChoice_.whyNot));
    enableButtons();
}

// Replaces the names in the first column with cut ones. Only the list view's text changes; list_
// keeps the whole names for the selection and the tip. Measuring uses font_, the font place gave
// the list.
void InstalledCars::cutNames() {
    const HWND list = named("CarList");
    // The room a column gives its text: the list's own margins are the width of its padding.
    const int room = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)) - MulDiv(12, int(dpi_), 96);
    const HDC dc = GetDC(list);
    const HGDIOBJ old = SelectObject(dc, font_);
    for (std::size_t row = 0; row < list_.rows.size(); ++row) {
        // A column narrower than its margins gives a negative room, which would become a huge
        // number in the unsigned type if it were not held at 0.
        std::wstring shown = kvx::win32::fitted(dc, L"", widen(list_.rows[row].name), L"",
                                                std::wstring::size_type(std::max(room, 0)));
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = shown.data();
        SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
}

// The whole name of the selected car, or empty when no row is selected. The search starts at -1,
// before the first row, and gives -1 when it finds none.
std::string InstalledCars::selectedCar() const {
    const HWND list = named("CarList");
    const LRESULT row = SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
    // The rows are in the list's order; the list shows a long name cut.
    if (row < 0 || std::size_t(row) >= list_.rows.size())
        return {};
    return list_.rows[std::size_t(row)].name;
}

// Works out each button's state anew from working_, actions_, updatable_ and the selection, so it
// can be called after a change to any of them. While work runs, the list and all the buttons are
// off.
void InstalledCars::enableButtons() {
    const bool idle = !working_;
    EnableWindow(named("Repair"), idle && bool(actions_.repair));
    EnableWindow(named("Update"), idle && bool(actions_.update) && updatable_.has_value());
    EnableWindow(named("Remove"), idle && bool(actions_.remove) && !selectedCar().empty());
    EnableWindow(named("ChangeGame"), idle);
    EnableWindow(named("Close"), idle);
    EnableWindow(named("CarList"), idle);
    // Asked after the buttons above have their new state. Repair becomes the default when
    // something is missing and it can be pressed, otherwise Close; the loop takes the mark off the
    // others, so that pressDefault finds one.
    const bool repairFirst = list_.somethingMissing && IsWindowEnabled(named("Repair"));
    for (const char* name : {"Repair", "Update", "Remove", "Close", "ChangeGame"}) {
        const bool preferred = std::string_view(name) == (repairFirst ? "Repair" : "Close");
        SendMessageW(named(name), BM_SETSTYLE, preferred ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

std::vector<HWND> InstalledCars::tabStops() const {
    std::vector<HWND> order;
    for (const std::string_view name : table::tabOrder)
        order.push_back(named(name));
    return order;
}

// Sits in front of the controls in the tab order and takes Tab, Enter and Esc before the control
// sees them. Its last argument is the InstalledCars object given to SetWindowSubclass.
LRESULT CALLBACK InstalledCars::keyProcedure(HWND control, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR id, DWORD_PTR self) {
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(control, keyProcedure, id);
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        const auto* window = reinterpret_cast<InstalledCars*>(self);
        kvx::win32::moveFocusInOrder(window->window_, window->tabStops(), control,
                                     kvx::win32::tabDirectionNow());
        return 0;
    }
    // Esc is posted, not sent, so that the window is not destroyed while this control is still
    // handling its key. It takes the same way as the caption's close button, which working_ can
    // hold back.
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
    // Kept because WM_NCDESTROY clears window_ before DefWindowProcW gets the handle.
    const HWND window = window_;
    switch (message) {
    case WM_COMMAND:
        // Work can open a message box, which handles messages while run is still under way, so
        // working_ is tested here besides the buttons being disabled: a second change must not
        // start inside the first.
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
        if (header->idFrom != UINT_PTR(table::control("CarList").id))
            return 0;
        if (header->code == LVN_ITEMCHANGED)
            enableButtons();
        if (header->code == LVN_GETINFOTIPW) {
            auto& tip = *reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
            if (tip.iItem >= 0 && std::size_t(tip.iItem) < list_.rows.size() &&
                tip.cchTextMax > 0) {
                // The whole name in place of the cut one the list offers.
                const std::wstring name = widen(list_.rows[std::size_t(tip.iItem)].name);
                // The buffer's size includes the closing null: with room for 5, a name of 8
                // characters gives 4 and a null at index 4.
                const std::size_t length = std::min(name.size(), std::size_t(tip.cchTextMax - 1));
                name.copy(tip.pszText, length);
                tip.pszText[length] = L'\0';
            }
        }
        return 0;
    }
    case WM_DPICHANGED:
        // The new DPI is in wParam. refresh follows because the cut texts and column widths still
        // belong to the old one.
        place(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        refresh();
        return 0;
    case WM_ACTIVATE:
        // Remembers the control that had the focus when the window is left and gives it back on
        // return. A nonzero high word means the window is minimized, and then the focus is not
        // moved.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_, focus))
                focus_ = focus;
        } else if (!HIWORD(wParam) && focus_) {
            SetFocus(focus_);
        }
        return 0;
    case WM_SETFOCUS:
        // The window itself has no use for the keyboard and passes the focus on. Until show has
        // run, focus_ may be null.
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
        // From here on the destructor knows that there is no window left to destroy.
        window_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The frame around each change: blocks input, does the work, reads the folder again and reports.
// working_ is cleared before refresh, or the buttons would stay disabled, and done is shown after
// refresh, which writes a status of its own. An empty done leaves that status standing.
void InstalledCars::run(const std::string& what, const std::function<std::string()>& work,
                        const std::string& done) {
    // Taken before enableButtons, because disabling the focused control takes the focus from it.
    const HWND focus = GetFocus();
    working_ = true;
    enableButtons();
    showStatus(what);
    SendMessageW(named("Progress"), PBM_SETPOS, 0, 0);
    bool succeeded = false;
    const std::string said = kvx::outcomeOf([&] {
        std::string report = work();
        // Reached only when work returns normally; an exception leaves it false, and done is then
        // not shown.
        succeeded = true;
        return report;
    });
    working_ = false;
    SendMessageW(named("Progress"), PBM_SETPOS, 0, 0);
    refresh();
    if (succeeded && !done.empty())
        showStatus(done);
    backFrom(focus);
    if (!said.empty())
        showMessage(said);
}

// Passes this window as the interface through which the action reports status and progress.
// Without a repair action it does nothing.
void InstalledCars::repair() {
    if (actions_.repair)
        run(std::string(kvx::repairingStatus), [this] {
            return actions_.repair(gameFolder_, kvx::repairPackage(packageFolder_, updatable_),
                                   *this);
        });
}

void InstalledCars::update() {
    // Both optionals are dereferenced below, so each is tested here along with the action.
    if (actions_.update && updatable_ && packageFolder_)
        run(kvx::updatingStatus(*updatable_),
            [this] { return actions_.update(gameFolder_, *packageFolder_, *this); });
}

// Asks before it acts. The car's name is copied at the start and captured by value, so what is
// removed is the car the question named.
void InstalledCars::remove() {
    const std::string car = selectedCar();
    if (!actions_.remove || car.empty())
        return;
    // The question names the player's own files in the folder, which the removal keeps aside.
    const kvx::RemoveAsk ask = kvx::removeAsk(gameFolder_, car);
    // Without a readable folder the question cannot be put together, so the removal ends before
    // anything is asked.
    if (!ask.unreadable.empty()) {
        showMessage(ask.unreadable);
        return;
    }
    const HWND focus = GetFocus();
    const bool yes = confirm(ask.question);
    backFrom(focus);
    if (!yes)
        return;
    run(
        kvx::removingStatus(car), [this, car] { return actions_.remove(gameFolder_, car, *this); },
        kvx::removedStatus(kvx::shownName(car)));
}

// Switches the window to another game. A cancelled dialog or a refused choice leaves gameFolder_
// as it was; the callback is told last, once the new folder is shown.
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
    // A status that refresh wrote about the new folder, such as an error, is kept; the plain
    // notice fills an empty line only.
    if (GetWindowTextLengthW(named("Status")) == 0)
        showStatus(std::string(kvx::gameChangedStatus));
    if (gameChosen_)
        gameChosen_(gameFolder_);
}

bool InstalledCars::confirm(const std::string& question) {
    // MB_DEFBUTTON2 puts the default on No, so a hasty Enter removes nothing. Any result but Yes,
    // a box that failed to open included, counts as no.
    return MessageBoxW(window_, widen(question).c_str(), widen(table::window.text).c_str(),
                       MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

std::string InstalledCars::askForGameExecutable() {
    // Zeroed because the dialog takes what it finds here as the file name to start with.
    wchar_t chosen[32768] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    // The literal's own closing null is the second of the two that end the filter.
    dialog.lpstrFilter = L"KVX4400.exe\0KVX4400.exe\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = DWORD(std::size(chosen));
    const std::wstring title = widen(kvx::locateDialogTitle);
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Cancelling and a dialog that cannot open both give an empty text, which changeGame takes as
    // no choice.
    if (!GetOpenFileNameW(&dialog))
        return {};
    return narrow(chosen);
}

void InstalledCars::setStatus(const kvx::Message& text) {
    showCut("Status", text);
    // Painted at once, as the work holds this thread and no message loop would draw the text until
    // it returns.
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void InstalledCars::showMessage(const std::string& text) {
    const HWND focus = GetFocus();
    MessageBoxW(window_, widen(text).c_str(), widen(table::window.text).c_str(), MB_OK);
    backFrom(focus);
}

void InstalledCars::showCopyProgress(std::size_t number, std::size_t count,
                                     const std::string& fileName, unsigned percent) {
    showCut("Status", kvx::copyProgress(number, count, fileName, percent));
    // Held to the bar's upper end: 130 is shown as 100.
    SendMessageW(named("Progress"), PBM_SETPOS, std::min(percent, 100u), 0);
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Looking at the queue keeps Windows from taking long work for a hung window.
    MSG message;
    // PM_NOREMOVE leaves clicks and keys in the queue until the work has returned.
    PeekMessageW(&message, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
}
