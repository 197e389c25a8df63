/*
 * Drives the Win32 windows with real messages against a temporary game and package, then checks
 * controls, message boxes, dialogs and files. The fixture owns the folders and a Modals object,
 * whose timer answers boxes and file dialogs from inside their own loops; without it a click that
 * opens one would not return. The tests have no message loop running, so they send or post
 * messages and then call pump to handle what was queued. Expected sizes assume a screen of 96 dpi.
 * The Program test goes further and runs the program from start to exit.
 */
#include "form1.h"
#include "installed_cars.h"
#include "installed_cars_layout.h"
#include "program.h"

#include "layout.h"
#include "modal_answers.h"
#include "test_support.h"
#include "text_size.h"
#include "platform/wide_text.h"
#include "window_scenarios.h"
#include "zip_fixtures.h"

#include "cars/car_receipt.h"
#include "game/game_places.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#ifndef WM_DPICHANGED
// Headers set for an older Windows leave this message out, so its number is given here.
#define WM_DPICHANGED 0x02E0
#endif

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace layout = kvx::layout;
using kvx::narrow;
using kvx::widen;
using kvx::test::readBytes;
using kvx::test::snapshot;
using kvx::test::writeBytes;
using namespace kvx::test::window;

// Both the main window and the message boxes are expected to carry this title.
const std::wstring caption = L"Wreckfield KVX Car Installer R1";

using kvx::test::makeGame;

// The shared package, for a car named as the window gets the name.
void makePackage(const fs::path& folder, const fs::path& carName, int infoLines = 19) {
    kvx::test::makePackage(folder, kvx::utf8Of(carName), infoLines);
}

// The package's files in the order the list shows them: as Windows itself orders names.
std::vector<std::wstring> listingOf(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().native());
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        // Compares without regard to case and by code unit, not by the rules of a language. Names
        // equal apart from case fall back to their UTF-8 bytes, so the order stays definite.
        const int order = CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(),
                                               int(b.size()), TRUE);
        return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && narrow(a) < narrow(b));
    });
    return names;
}

// The buffer has one place more for the closing null, and the text is then cut to the number of
// characters really copied. For "Info" that is a buffer of 5 and a result of 4.
std::wstring textOf(HWND window) {
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// EnumChildWindows also goes into children of children, so the controls inside the panel are in
// the result too.
std::vector<HWND> childrenOf(HWND window) {
    std::vector<HWND> children;
    // The callback is a plain function pointer and cannot capture, so the vector travels through
    // the LPARAM. Returning TRUE keeps the enumeration going.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM found) {
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// A control of the window by its name in the layout, which gives its ID.
HWND control(const Form1& form, std::string_view name) {
    if (name == "Form1") {
        return form.window();
    }
    for (const HWND child : childrenOf(form.window())) {
        // The parent, or the parent's parent, must be the form: the second covers controls that
        // sit in the panel. Windows nested deeper are left out even if their ID happens to match.
        if (std::size_t(GetDlgCtrlID(child)) == layout::indexOf(name) &&
            (GetParent(child) == form.window() || GetParent(GetParent(child)) == form.window())) {
            return child;
        }
    }
    ADD_FAILURE() << "no control " << name;
    return nullptr;
}

std::wstring selectedItemOf(HWND list) {
    // A list with nothing chosen answers CB_ERR, which is turned into an empty text instead of
    // being used as an index.
    const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) {
        return {};
    }
    std::wstring text(std::size_t(SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(index), 0)) + 1,
                      L'\0');
    text.resize(std::size_t(
        SendMessageW(list, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// Works on combo boxes of other windows as well: the file dialog's list of filters is read with
// it.
std::vector<std::wstring> itemsOf(HWND list) {
    std::vector<std::wstring> items;
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(std::size_t(SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1,
                          L'\0');
        text.resize(std::size_t(
            SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()))));
        items.push_back(text);
    }
    return items;
}

// The tooltip a control of the window shows.
std::wstring tipOf(const Form1& form, std::string_view name) {
    struct Search {
        HWND owner;
        HWND tips = nullptr;
    } search{form.window()};
    // Tooltips are top-level windows owned by the form, not children of it, so they are looked for
    // among the windows of this thread by class and owner.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            auto& search = *reinterpret_cast<Search*>(found);
            if (classOf(window) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == search.owner) {
                search.tips = window;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    // Starts out as zeros, so a control without a tip gives an empty string.
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    // The tooltip finds its entry by the pair of owner window and uId, and here uId is the
    // control's handle. Both must match what the form registered.
    tool.cbSize = sizeof tool;
    tool.hwnd = form.window();
    tool.uId = reinterpret_cast<UINT_PTR>(control(form, name));
    tool.lpszText = text;
    SendMessageW(search.tips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// Handles what is queued, as the program's loop would, until nothing is left.
void pump() {
    // Takes messages until the queue is empty and then returns, where a program's loop would wait.
    // IsDialogMessageW is not called, so Tab, Enter and Esc get no dialog handling from here and
    // act as the windows themselves decide.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A key pressed on the control that has the focus.
void press(UINT key) {
    // Read once for the whole key: Tab moves the focus on the way, and the remaining messages
    // should still go to the control where the key went down.
    const HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    // Tab, Enter and Esc type the characters of their key codes.
    PostMessageW(focus, WM_CHAR, key, 1);
    // A released key has the two top bits set, for "was down" and "now going up", and a repeat
    // count of 1 in the low part.
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    pump();
}

// Changes the key table of this thread, where the high bit of an entry means that the key is down.
// Posted keys do not touch that table, so Shift has to be set by hand and released again, or later
// keys would count as shifted.
void setShift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// What is kept of a message box and of a file dialog.
struct ShownMessage {
    std::wstring text;
    std::wstring caption;
    std::vector<std::wstring> buttons;
    bool icon = false;
};
struct ShownDialog {
    std::wstring title;
    std::vector<std::wstring> filters;
    std::wstring folder; // where it opened
};

// The types that the shared ModalAnswers template works with, in their Win32 form: wide text,
// window handles and the two records above.
struct Win32Kinds {
    using Text = std::wstring;
    using TextList = std::vector<std::wstring>;
    using Path = fs::path;
    using Form = HWND;
    using Message = ShownMessage;
    using Dialog = ShownDialog;
    // An alias with a single parameter, as std::vector itself also takes an allocator.
    template <class T> using List = std::vector<T>;
};

// Answers every message box and file dialog of this thread the moment it appears, so that no test
// waits on one, and keeps what each showed. A timer looks for them from inside their own loops.
class Modals : public ModalAnswers<Win32Kinds> {
public:
    Modals() {
        // The timer's callback receives no pointer of ours, so it finds the object through this
        // static. One Modals at a time is therefore the rule.
        current_ = this;
        // A timer without a window is delivered by whatever loop of this thread is running, the
        // loops of message boxes and file dialogs included. It looks around about every 20 ms.
        timer_ = SetTimer(nullptr, 0, 20, tick);
    }
    ~Modals() {
        // Stopped before the pointer is cleared; a tick still on its way then finds null and does
        // nothing.
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        if (current_) {
            // Visits the top-level windows of this thread and goes on after each, so several new
            // windows can be handled in one tick.
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND window, LPARAM) {
                    current_->visit(window);
                    return TRUE;
                },
                0);
        }
    }

    void visit(HWND window) {
        // Window handles are used again, so a window is marked as seen on itself.
        if (!IsWindowVisible(window) || !IsWindowEnabled(window) || GetPropW(window, seen)) {
            return;
        }
        // Marked before it is answered: the hooks below may send messages, and a tick arriving
        // meanwhile must not answer the same window twice.
        SetPropW(window, seen, HANDLE(1));
        // The main window is not answered but counted, and the hook gets its handle so that a test
        // can press something in it.
        if (classOf(window) == L"KvxCarInstallerForm1") {
            ++formShows;
            if (whenFormShown) {
                whenFormShown(window);
            }
        } else if (classOf(window) == L"#32770" && GetDlgItem(window, cmb1)) {
            answerFileDialog(window);
        } else if (classOf(window) == L"#32770") {
            answerMessageBox(window);
        }
    }

    void answerFileDialog(HWND dialog) {
        wchar_t folder[MAX_PATH] = {};
        // The folder is asked for before a choice is typed, so it is the one the dialog opened in.
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
        dialogs.push_back({textOf(dialog), itemsOf(GetDlgItem(dialog, cmb1)), folder});
        // An empty choice presses Cancel. Tests use this for a player who gives up.
        const fs::path choice = nextChoice();
        if (choice.empty()) {
            // Posted and not sent, so that this callback has returned before the dialog starts to
            // close.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        // Typed into the file name field and confirmed, as a player would: the dialog's own
        // checks run.
        for (const int field : {cmb13, edt1}) {
            if (const HWND name = GetDlgItem(dialog, field)) {
                SetWindowTextW(name, choice.c_str());
            }
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }

    void answerMessageBox(HWND box) {
        // The window text of a message box is its caption. Text, buttons and icon are gathered
        // from the visible children below.
        Message message{{}, textOf(box), {}, false};
        for (const HWND child : childrenOf(box)) {
            if (!IsWindowVisible(child)) {
                continue;
            }
            const LONG style = GetWindowLongW(child, GWL_STYLE);
            if (classOf(child) == L"Button") {
                message.buttons.push_back(textOf(child));
            } else if (classOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
                message.icon = message.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            } else if (classOf(child) == L"Static" && !textOf(child).empty()) {
                message.text = textOf(child);
            }
        }
        messages.push_back(message);
        // Runs while the box is still open and after it was recorded. This is how a test looks at
        // the main window in the middle of an install.
        if (whileMessageShown) {
            whileMessageShown(message.text);
        }
        // Posted last, so the box stays open for as long as the hook runs.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    // The name of the window property that marks a window as handled; it vanishes with the window,
    // unlike a list of handles kept here.
    static constexpr const wchar_t* seen = L"KvxTestSeen";
    static inline Modals* current_ = nullptr;
    UINT_PTR timer_ = 0;
};

// Counts beeps in place of sounding them, so tests can tell a refused action from a successful
// one.
class TestForm1 : public Form1 {
public:
    using Form1::Form1;
    int beeps = 0;
    void beep() override { ++beeps; }
};

// Members are built in the order written and destroyed in reverse: package_ and game_ need root_
// before them, and modals_ goes first at the end, while the folders still exist.
class Win32Form1 : public testing::Test {
protected:
    kvx::test::TempDir root_;
    // Sends the remembered game folder to a place of the test's own, so runs neither read nor
    // change the user's setting.
    kvx::test::ScopedConfigHome config_;
    fs::path package_ = root_.path / "package";
    fs::path game_ = root_.path / "game";
    // Present in every test, so that no message box is ever left waiting.
    Modals modals_;

    void SetUp() override { makeGame(game_); }

    fs::path carFolder() const { return game_ / "assets/cars/Beetle"; }
    bool settingWritten() const { return fs::exists(config_.settingFile()); }

    // Clicks a button as the mouse would, then handles what the click queued.
    static void click(HWND button) {
        // Sent, so the call returns when the button's handler is done, including any box or dialog
        // it opened; those are answered by the timer in the meantime.
        SendMessageW(button, BM_CLICK, 0, 0);
        pump();
    }
};

// Each control of the layout: its parent, its place in pixels at 96 dpi and its text.
TEST_F(Win32Form1, Layout) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();
    const HDC screen = GetDC(nullptr);
    // The sizes below are worked out for 96 dpi, so on another screen the test stops here with a
    // reason instead of failing control by control.
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96) << "the tests expect a screen of 96 dpi";
    ReleaseDC(nullptr, screen);

    const HWND picture1 = control(form, "Picture1");
    RECT inner{};
    GetClientRect(picture1, &inner);
    RECT outer{};
    GetWindowRect(picture1, &outer);
    const int border = layout::toPixels(layout::panelBorder, 96);
    // The panel's border lies inside its outer size, once on each side, so the client area is
    // smaller by two borders both ways.
    EXPECT_EQ(inner.right, outer.right - outer.left - 2 * border);
    EXPECT_EQ(inner.bottom, outer.bottom - outer.top - 2 * border);

    const std::pair<const char*, std::wstring> texts[] = {
        {"Picture1", L""},         {"Label2", L"Car to be installed: Beetle"},
        {"Label3", L""},           {"Label1", L"Files to be installed"},
        {"Filelist", L"Beetle.h"}, {"Command1", L"Install"},
        {"Command3", L"Info"},     {"Command2", L"Cancel"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        const layout::Control& item = layout::control(name);
        const HWND window = control(form, name);
        ASSERT_TRUE(window);
        // Inside the panel, positions count from its inner area, its client area.
        EXPECT_EQ(GetParent(window), item.inPanel ? picture1 : form.window());
        RECT rect{};
        GetWindowRect(window, &rect);
        // A window rectangle is in screen coordinates. Mapping both of its corners from the screen
        // (the null handle) to the parent gives the units of the layout.
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(
            (layout::Pixels{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}),
            layout::toPixels(item.rect, 96, 96));

        // The name shown in a drop-down list is its selected item, so it is asked for that and not
        // for its window text.
        const std::wstring shown =
            item.kind == layout::Kind::DropDownList ? selectedItemOf(window) : textOf(window);
        EXPECT_EQ(shown, text);
        // Nothing is cut off in the window's own font.
        const TextSize size = textSizeIn(window, text);
        // Leaves four pixels of room in the width, so a text that just touches the edges fails as
        // well.
        EXPECT_LE(size.width, rect.right - rect.left - 4);
        EXPECT_LE(size.lineHeight, rect.bottom - rect.top);
    }
}

// The window itself: caption, fixed size, title bar buttons, the kinds and styles of its controls
// and their font.
TEST_F(Win32Form1, Window) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();

    EXPECT_EQ(textOf(form.window()), caption);
    RECT client{};
    GetClientRect(form.window(), &client);
    // The client area is compared, since the frame and title bar around it depend on the Windows
    // theme.
    EXPECT_EQ(client.right, 312);
    EXPECT_EQ(client.bottom, 213);
    const LONG style = GetWindowLongW(form.window(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    NONCLIENTMETRICSW metrics{};
    // SystemParametersInfoW goes by this size and refuses a structure without it, so it has to be
    // filled in first.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    for (const layout::Control& item : layout::controls) {
        // The window and the panel carry no text of their own to compare a font for.
        if (item.kind == layout::Kind::Window || item.kind == layout::Kind::Panel) {
            continue;
        }
        SCOPED_TRACE(std::string(item.name));
        const HWND window = control(form, item.name);
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        // A negative height asks for the size of the characters without internal leading. Eight
        // points at 96 dpi are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11, so -11 is expected.
        EXPECT_EQ(font.lfHeight, -MulDiv(8, 96, 72));
        EXPECT_EQ(std::wstring(font.lfFaceName), metrics.lfMessageFont.lfFaceName);
        const LONG controlStyle = GetWindowLongW(window, GWL_STYLE);
        switch (item.kind) {
        case layout::Kind::Label:
            EXPECT_EQ(classOf(window), L"Static");
            // Without this style a static control would take "&" as a mark for an underlined
            // letter, and "R&D Bug" would lose it.
            EXPECT_TRUE(controlStyle & SS_NOPREFIX);
            EXPECT_EQ(controlStyle & SS_TYPEMASK,
                      item.align == layout::Align::Center ? SS_CENTER : SS_LEFT);
            break;
        case layout::Kind::DropDownList:
            EXPECT_EQ(classOf(window), L"ComboBox");
            // The two low bits hold the kind of combo box; this kind lets the player choose but
            // not type.
            EXPECT_EQ(controlStyle & 3, CBS_DROPDOWNLIST);
            break;
        default:
            EXPECT_EQ(classOf(window), L"Button");
            // No default button: Enter sets none of them off.
            EXPECT_EQ(controlStyle & BS_TYPEMASK, BS_PUSHBUTTON);
            break;
        }
    }
}

// On a screen of another DPI the window and its controls take their sizes from the layout again,
// and the font its size in points.
TEST_F(Win32Form1, DpiChange) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();

    // Windows proposes a new place and size with this message. The 500 by 400 given here is
    // deliberately not what the layout yields: the place must be taken over, the size must not.
    RECT suggested{40, 30, 540, 430};
    SendMessageW(form.window(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));

    RECT client{};
    GetClientRect(form.window(), &client);
    // At 144 dpi everything is half as large again: 312 becomes 468, and 213 becomes 319.5,
    // rounded to 320.
    EXPECT_EQ(client.right, 468);
    EXPECT_EQ(client.bottom, 320);
    RECT outer{};
    GetWindowRect(form.window(), &outer);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    // One control each of the button, the list and the label kind, compared with the table at the
    // new resolution.
    for (const char* name : {"Command1", "Filelist", "Label3"}) {
        const HWND window = control(form, name);
        RECT rect{};
        GetWindowRect(window, &rect);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(
            (layout::Pixels{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}),
            layout::toPixels(layout::control(name).rect, 144, 144))
            << name;
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        // Eight points at 144 dpi are 8 * 144 / 72 = 16 pixels.
        EXPECT_EQ(font.lfHeight, -16) << name;
    }
}

// A text too long for its label keeps its fixed words at both ends whole, and what lies between
// them gives way in its middle; the whole text fits the label.
TEST_F(Win32Form1, LongTextsKeepTheirFixedWords) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    const std::string longName(80, 'n');
    // Each case gives the label, the text in three parts and what must survive at both ends. For
    // copyProgress the count "12 of 303" belongs to the fixed words, and the file name gives way
    // but keeps its extension.
    const struct {
        const char* label;
        kvx::Message text; // as the core gives it: fixed words, a name, fixed words
        std::wstring start;
        std::wstring end;
    } cases[] = {
        {"Label3",
         {"Missing folder: ",
          "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Wreckfield KVX\\", ""},
         L"Missing folder: C:\\",
         L"KVX\\"},
        {"Label3", kvx::copyProgress(12, 303, longName + ".dds", 0), L"Copying 12 of 303: n",
         L"n.dds"},
        {"Label3", {"", longName + ".exe", " is not KVX4400.exe"}, L"n", L"n.exe is not KVX4400.exe"},
        {"Label3", {"", "Beetle" + longName, " Already Exists!!!!"}, L"Beetle",
         L"n Already Exists!!!!"},
        {"Label2", {"Car to be installed: ", longName, ""}, L"Car to be installed: n", L"n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.text());
        const HWND label = control(form, c.label);
        // The two labels have setters of their own, so the case's label name picks which one to
        // call.
        std::string(c.label) == "Label2" ? form.setCarLabel(c.text) : form.setStatus(c.text);
        const std::wstring shown = textOf(label);
        EXPECT_NE(shown.find(L'\u2026'), std::wstring::npos) << narrow(shown);
        // Searching backwards from position 0 can match at the very start only, so 0 means that
        // the text begins with these words.
        EXPECT_EQ(shown.rfind(c.start, 0), 0u) << narrow(shown);
        // The length is tested first, because a shorter text would make the subtraction wrap round
        // to a huge position.
        EXPECT_TRUE(shown.size() >= c.end.size() &&
                    shown.compare(shown.size() - c.end.size(), c.end.size(), c.end) == 0)
            << narrow(shown);
        RECT client{};
        GetClientRect(label, &client);
        EXPECT_LE(textSizeIn(label, shown).width, client.right);
    }
    // A text that fits is shown as it is and clears the tip left by the long status before it.
    // Label2 was not set again since, so its tip still holds the whole car label of the last case.
    form.setStatus({"Path=", "C:\\Games\\Wreck\\", ""});
    EXPECT_EQ(textOf(control(form, "Label3")), L"Path=C:\\Games\\Wreck\\");
    EXPECT_EQ(tipOf(form, "Label3"), L"");
    EXPECT_EQ(tipOf(form, "Label2"), widen("Car to be installed: " + longName));
}

// The open list is as wide as its longest name (up to the screen), so that two long names that
// differ only at their ends can be told apart; the chosen name is whole in the list's tip.
TEST_F(Win32Form1, DropDownAsWideAsItsLongestName) {
    // Long, and with letters outside ASCII, so that the width is measured on the wide text as it
    // is shown.
    const std::wstring car = L"\u0160koda Octavia RS Combi \u00c9lan Wagon Edition 2004";
    makePackage(package_, car);
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    const HWND list = control(form, "Filelist");
    const std::wstring longest = car + L"_Info.txt";
    const LONG longestWidth = textSizeIn(list, longest).width;
    RECT closed{};
    GetWindowRect(list, &closed);
    // A condition of the test: if the longest name fitted the closed list, the check on the
    // dropped width would pass without any widening.
    ASSERT_GT(longestWidth, closed.right - closed.left);

    const LRESULT dropped = SendMessageW(list, CB_GETDROPPEDWIDTH, 0, 0);
    EXPECT_GE(dropped, longestWidth);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(list, MONITOR_DEFAULTTONEAREST), &monitor);
    // The work area leaves out the taskbar and is the limit for the width, however long the names
    // are.
    EXPECT_LE(dropped, monitor.rcWork.right - monitor.rcWork.left);
    EXPECT_EQ(selectedItemOf(list), car + L".h");
    EXPECT_EQ(tipOf(form, "Filelist"), car + L".h");
}

// The name in the closed list sits in the middle of its field at every DPI: about as much room
// above its letters as below them, give or take the font's descent.
TEST_F(Win32Form1, ClosedListTextCentredAt96And192Dpi) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();
    // The same window goes through both sizes, so the second round also shows that the list
    // adjusts after a change of DPI.
    for (const unsigned dpi : {96u, 192u}) {
        SCOPED_TRACE(dpi);
        if (dpi != 96) {
            RECT suggested{0, 0, 700, 500};
            SendMessageW(form.window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggested));
        }
        const HWND list = control(form, "Filelist");
        // Painted at once, because the checks below read pixels from the screen and need the list
        // in its present state.
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        pump();
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(list, &info));
        // The part of the closed list that holds the text, without the arrow button, in the list's
        // own coordinates.
        const RECT field = info.rcItem;
        const HDC dc = GetDC(list);
        // The field's own colour, beside the text.
        const COLORREF background = GetPixel(dc, field.right - 2, (field.top + field.bottom) / 2);
        // The scan goes row by row from top to bottom. The first row with a pixel unlike the
        // background is the top of the letters, and the last such row their foot.
        int first = -1;
        int last = -1;
        for (int y = field.top; y < field.bottom; ++y) {
            for (int x = field.left + 1; x < field.right - 1; ++x) {
                if (GetPixel(dc, x, y) != background) {
                    first = first < 0 ? y : first;
                    last = y;
                    // One such pixel settles the row, so the rest of it is skipped.
                    break;
                }
            }
        }
        // A fresh device context holds a default font; the list's own has to be selected for the
        // metrics to be right. The old one is put back before the context is released.
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        ASSERT_GE(first, 0) << "no text in the closed list";
        // Letters without descenders: centred, the room below them is at most the descent more.
        const int above = first - field.top;
        // The field's bottom edge lies one past its last row, hence the extra one. With a field
        // from 0 to 20 and letters in rows 5 to 13 there are 5 rows above and 6 below.
        const int below = field.bottom - 1 - last;
        // Besides the descent two pixels are allowed at 96 dpi and four at 192, as rounding and
        // smoothed edges grow with the size.
        EXPECT_LE(std::abs(above - below), int(metrics.tmDescent) + int(2 * dpi / 96))
            << "above " << above << ", below " << below << " (descent " << metrics.tmDescent
            << ")";
    }
}

// The panel has the focus first and is itself a stop for Tab, so five steps lead round all stops
// and back to it.
TEST_F(Win32Form1, TabOrderAndFirstFocus) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();

    EXPECT_EQ(GetFocus(), control(form, "Picture1"));
    std::vector<HWND> reached;
    for (int i = 0; i < 5; ++i) {
        press(VK_TAB);
        reached.push_back(GetFocus());
    }
    EXPECT_EQ(reached, (std::vector<HWND>{control(form, "Command1"), control(form, "Command2"),
                                          control(form, "Command3"), control(form, "Filelist"),
                                          control(form, "Picture1")}));
    // Backwards from the panel comes the list, the last stop before the round closes. Shift is
    // released straight after, as the key table is shared by the tests that follow.
    setShift(true);
    press(VK_TAB);
    setShift(false);
    EXPECT_EQ(GetFocus(), control(form, "Filelist"));
}

TEST_F(Win32Form1, EnterAndEscDoNothing) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();

    for (const char* button : {"Command1", "Command2", "Command3"}) {
        for (const UINT key : {VK_RETURN, VK_ESCAPE}) {
            // Set again for each key, so that the result does not depend on where the key before
            // it left the focus.
            SetFocus(control(form, button));
            press(key);
            // The key also goes to the form itself, past the focused button, to show that the
            // window has no handling of its own for it.
            SendMessageW(form.window(), WM_KEYDOWN, key, 1);
            pump();
            EXPECT_TRUE(form.isOpen()) << button << " " << key;
        }
    }
    // Nothing was answered either, so no key set off Install or Info, which would have left a
    // dialog or a message here.
    EXPECT_TRUE(modals_.messages.empty());
    EXPECT_TRUE(modals_.dialogs.empty());
}

// Car names are shown literally, whatever they hold.
TEST_F(Win32Form1, StartUpFillsLabelAndList) {
    // A plain name, one with an ampersand, which a label could swallow, and one with letters
    // outside ASCII.
    for (const fs::path& carName :
         {fs::path(L"Beetle"), fs::path(L"R&D Bug"), fs::path(L"\u0160koda \u00c4")}) {
        SCOPED_TRACE(narrow(carName.native()));
        // The rounds share one folder, so the car before has to go or its files would be listed as
        // well.
        fs::remove_all(package_);
        makePackage(package_, carName);
        // A file that does not belong to the car's own naming, to show that the list holds
        // whatever is in the folder.
        writeBytes(package_ / "notes.txt", "notes");
        TestForm1 form(package_);
        ASSERT_TRUE(form.load());

        EXPECT_EQ(textOf(control(form, "Label2")), L"Car to be installed: " + carName.native());
        EXPECT_EQ(textOf(control(form, "Label3")), L"");
        const std::vector<std::wstring> items = itemsOf(control(form, "Filelist"));
        EXPECT_EQ(items, listingOf(package_));
        EXPECT_EQ(selectedItemOf(control(form, "Filelist")), carName.native() + L".h");
        EXPECT_EQ(form.beeps, 0);
    }
}

TEST_F(Win32Form1, InfoShowsMessageAndChangesNothing) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();
    // Covers the package and the game together, as both lie below this folder.
    const auto before = snapshot(root_.path);

    click(control(form, "Command3"));

    ASSERT_EQ(modals_.messages.size(), 1u);
    const Modals::Message& info = modals_.messages.front();
    EXPECT_EQ(info.text, L"Thank you for Downloading this vehicle.\r\n"
                         L"\r\n"
                         L"To use the installer, Press the install button,\r\n"
                         L"then find your KVX4400.exe application in your\r\n"
                         L"Wreckfield KVX Folder\r\n"
                         L"\r\n"
                         L"Once you have it, the car will install correctly\r\n"
                         L"\r\n"
                         L"You can not install a car twice\r\n"
                         L"If you have an update, Copy the contents of the car's\r\n"
                         L"directory to the matching directory in Wreckfield");
    EXPECT_EQ(info.caption, caption);
    EXPECT_FALSE(info.icon);
    EXPECT_EQ(info.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_TRUE(form.isOpen());
    EXPECT_EQ(snapshot(root_.path), before);
    EXPECT_FALSE(settingWritten());
    EXPECT_EQ(textOf(control(form, "Label2")), L"Car to be installed: Beetle");
    EXPECT_EQ(textOf(control(form, "Label3")), L"");
    EXPECT_EQ(selectedItemOf(control(form, "Filelist")), L"Beetle.h");
}

// The name ends up in the test's name, so it may hold letters and digits only.
struct InstallCase {
    const char* name;
    const wchar_t* executable;
    const wchar_t* carName;
    const wchar_t* gameFolder;
};

class Win32Form1Install : public Win32Form1, public testing::WithParamInterface<InstallCase> {};

// A whole install through the window: the dialog answered, the success message, the window gone
// and every file in the game.
TEST_P(Win32Form1Install, InstallThroughWindow) {
    const InstallCase& param = GetParam();
    game_ = root_.path / param.gameFolder;
    makeGame(game_);
    // The executable is renamed where the case asks for another spelling; the choice typed into
    // the dialog below uses the same one.
    if (std::wstring(param.executable) != L"KVX4400.exe") {
        fs::rename(game_ / "KVX4400.exe", game_ / param.executable);
    }
    const fs::path carName = param.carName;
    makePackage(package_, carName);
    modals_.choices = {game_ / param.executable};
    TestForm1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();
    std::wstring statusAtEnd;
    // Starts as true, the failing value, so the test also fails if the hook never runs.
    bool closedWhileInstalling = true;
    // Runs while the success message is open. It notes the last status and then tries to close the
    // window, which must be refused as Install has not returned yet.
    modals_.whileMessageShown = [&](const std::wstring&) {
        statusAtEnd = textOf(control(form, "Label3"));
        SendMessageW(form.window(), WM_CLOSE, 0, 0);
        closedWhileInstalling = !form.isOpen();
    };

    click(control(form, "Command1"));

    ASSERT_EQ(modals_.dialogs.size(), 1u);
    EXPECT_EQ(modals_.dialogs.front().title, L"Please locate KVX4400.exe");
    EXPECT_EQ(modals_.dialogs.front().filters, std::vector<std::wstring>{L"KVX4400.exe"});
    EXPECT_EQ(modals_.messageTexts(), std::vector<std::wstring>{L"Installation Successful!"});
    EXPECT_EQ(modals_.messages.front().caption, caption);
    // The package's own order. The last name in it is the last file copied, which is what the
    // final status must show: with four files, "Copying 4 of 4" and that name.
    const std::vector<std::wstring> files = listingOf(package_);
    EXPECT_EQ(statusAtEnd, L"Copying " + std::to_wstring(files.size()) + L" of " +
                               std::to_wstring(files.size()) + L": " + files.back());
    EXPECT_FALSE(closedWhileInstalling) << "the window closed before Install returned";
    EXPECT_FALSE(form.isOpen());
    EXPECT_EQ(form.exitStatus(), kvx::Done);
    EXPECT_EQ(form.beeps, 0);

    const fs::path car = game_ / "assets/cars" / carName;
    // Besides the package's files, the car folder holds only the install's receipt.
    std::vector<std::wstring> carFiles = listingOf(car);
    // The receipt is written by the install and is not part of the package, so it is taken out
    // before the two lists are compared.
    std::erase(carFiles, widen(kvx::receiptFileName));
    std::vector<std::wstring> packageFiles = files;
    std::sort(carFiles.begin(), carFiles.end());
    std::sort(packageFiles.begin(), packageFiles.end());
    EXPECT_EQ(carFiles, packageFiles);
    for (const std::wstring& file : files) {
        EXPECT_EQ(readBytes(car / file), readBytes(package_ / file)) << narrow(file);
    }
    EXPECT_NE(readBytes(game_ / "assets/cars/Car_Descriptor.txt").find("a9c4"), std::string::npos);
    EXPECT_EQ(readBytes(game_ / "assets/strings/uk/Car_Strings_UK.txt").rfind("b1", 0), 0u);
    // Joining with an empty path adds the closing separator, the form in which the folder is
    // remembered. Only the start of the file is compared.
    EXPECT_EQ(readBytes(config_.settingFile()).rfind(narrow((game_ / "").native()), 0), 0u);
}

// The suffix of each test comes from the case's name field instead of a number, so a failing case
// can be read off the report.
INSTANTIATE_TEST_SUITE_P(
    Executables, Win32Form1Install,
    testing::Values(InstallCase{"UpperCase", L"KVX4400.exe", L"Beetle", L"game"},
                    InstallCase{"LowerCase", L"kvx4400.exe", L"Beetle", L"game"},
                    InstallCase{"NonAsciiNames", L"KVX4400.exe", L"\u0160koda",
                                L"Spiele \u00c4\u00d6\u00dc"}),
    [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

// A remembered game folder that is gone: the dialog opens in what is left of its path, and a
// second question opens where the first was answered.
TEST_F(Win32Form1, DialogOpensWhereTheGameProbablyIs) {
    makePackage(package_, "Beetle");
    // The folder "old" exists and "old\Wreck" below it does not, so "old" is the nearest part of
    // the remembered path that is left.
    fs::create_directories(root_.path / "old");
    writeBytes(config_.settingFile(),
               narrow((root_.path / "old" / "Wreck" / "").native()) + "\r\n");
    // Looks like the executable's name but ends in .txt. Choosing it must stop the first install,
    // which is why one success message is expected from two clicks.
    writeBytes(game_ / "Kvx4400.exe.txt", "not the game");
    modals_.choices = {game_ / "Kvx4400.exe.txt", game_ / "KVX4400.exe"};
    TestForm1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();

    click(control(form, "Command1"));
    click(control(form, "Command1"));

    ASSERT_EQ(modals_.dialogs.size(), 2u);
    // Asks the file system whether both are the same folder, so another spelling of the path, such
    // as a short name, does not matter.
    EXPECT_TRUE(fs::equivalent(modals_.dialogs[0].folder, root_.path / "old"))
        << narrow(modals_.dialogs[0].folder);
    EXPECT_TRUE(fs::equivalent(modals_.dialogs[1].folder, game_))
        << narrow(modals_.dialogs[1].folder);
    EXPECT_EQ(modals_.messageTexts(), std::vector<std::wstring>{L"Installation Successful!"});
}

// Install stops with a status and a beep, and the game stays as it was.
TEST_F(Win32Form1, InstallStopsWithStatus) {
    makePackage(package_, "Beetle");
    for (const auto& c : stoppedInstalls) {
        SCOPED_TRACE(c.name);
        const std::wstring choice = widen(c.choice);
        // Both spellings are cleared, as writing to an existing file would keep the case of its
        // old name.
        fs::remove(game_ / "KVX4400.exe");
        fs::remove(game_ / "Kvx4400.exe");
        // Windows keeps one file of a name in any case: the chosen one is the one there.
        writeBytes(game_ / (choice.empty() ? L"KVX4400.exe" : choice), "MZ");
        if (c.carThere) {
            // Nothing in the loop takes this folder away again, so the cases after this one find
            // the car there too. Keep that in mind when adding to the list or changing its order.
            fs::create_directories(carFolder());
        }
        // Taken after the case has been set up, so that only what the install does can make a
        // difference.
        const auto gameBefore = snapshot(game_);
        // Modals lives for the whole test, so the dialogs of the case before are dropped. Messages
        // are left alone: the list has to stay empty throughout.
        modals_.dialogs.clear();
        // A case without a choice stands for a cancelled dialog; an empty path makes Modals press
        // Cancel.
        modals_.choices = {choice.empty() ? fs::path() : game_ / choice};
        TestForm1 form(package_);
        ASSERT_TRUE(form.load());
        form.show();
        pump();

        click(control(form, "Command1"));

        EXPECT_EQ(modals_.dialogs.size(), 1u);
        EXPECT_EQ(textOf(control(form, "Label3")), widen(c.status));
        // The way on from the status, on hover.
        EXPECT_EQ(tipOf(form, "Label3"), widen(c.hint));
        EXPECT_EQ(form.beeps, 1);
        EXPECT_TRUE(modals_.messages.empty());
        EXPECT_TRUE(form.isOpen());
        EXPECT_EQ(snapshot(game_), gameBefore);
    }
}

// The program from start to end: which window and messages appear, the exit status, and what is
// left written.
TEST_F(Win32Form1, Program) {
    const fs::path zip = root_.path / "Beetle.zip";
    for (const auto& c : programRuns) {
        SCOPED_TRACE(c.name);
        // Each run starts from nothing: the zip, the package, the game and every copy of the
        // setting are removed before the case builds what it needs.
        fs::remove(zip);
        fs::remove_all(package_);
        fs::remove_all(game_);
        makeGame(game_);
        for (const auto& copy : kvx::settingFiles()) {
            fs::remove(copy.path);
        }
        switch (c.package) {
        case Package::Complete:
            makePackage(package_, "Beetle");
            break;
        case Package::ShortInfoFile:
            // Too few lines in the info file, against the 19 of a complete package.
            makePackage(package_, "Beetle", 12);
            break;
        case Package::NoHeader:
            makePackage(package_, "Beetle");
            // Through another name, as Windows takes a change of case alone for no change.
            fs::rename(package_ / "Beetle.h", package_ / "Beetle.tmp");
            fs::rename(package_ / "Beetle.tmp", package_ / "Beetle.H");
            break;
        case Package::Missing:
            break;
        case Package::Zip:
            makePackage(package_, "Beetle");
            // The zip is packed from the folder, which stays beside it; the program is given the
            // zip's path further down.
            kvx::test::writePackageZip(package_, zip);
            break;
        }
        const auto before = snapshot(root_.path);
        Modals& modals = modals_;
        modals.messages.clear();
        modals.formShows = 0;
        modals.choices = {game_ / "KVX4400.exe"};
        const std::string action = c.action;
        // Called by the timer from inside the program's own loop, as the test itself is waiting in
        // runProgram by then. The action is posted, so the callback is over before it takes
        // effect.
        modals.whenFormShown = [&](HWND form) {
            // A window that should never have appeared is closed, so that the case fails.
            if (action == "close" || action.empty()) {
                PostMessageW(form, WM_CLOSE, 0, 0);
            } else {
                // The action is a control's name in the layout, and its index there is the
                // control's ID.
                PostMessageW(GetDlgItem(form, int(layout::indexOf(action))), BM_CLICK, 0, 0);
            }
        };

        // Returns when the program has ended, with the windows and boxes in between served by
        // Modals.
        const int exitStatus = runProgram(c.package == Package::Zip ? zip : package_);

        EXPECT_EQ(exitStatus, c.exitStatus);
        EXPECT_EQ(modals.formShows > 0, c.windowShown);
        const std::vector<std::wstring> texts = modals.messageTexts();
        // Must hold before the first text is read. Cases without a message expect none to have
        // been shown.
        ASSERT_EQ(texts.size(), c.message ? 1u : 0u);
        if (c.message) {
            const std::wstring expected = widen(c.message);
            EXPECT_TRUE(c.wholeMessage ? texts[0] == expected
                                       : texts[0].find(expected) != std::wstring::npos)
                << narrow(texts[0]);
        }
        // A run that writes nothing must leave package and game as they were and the setting
        // absent; for the others the setting is enough here.
        if (!c.writes) {
            EXPECT_EQ(snapshot(root_.path), before);
            EXPECT_FALSE(settingWritten());
        } else {
            EXPECT_TRUE(settingWritten());
        }
    }
}

// The entries of the window menu that a right click, Shift+F10 or the Menu key opened, kept by a
// timer that then closes it.
std::vector<std::wstring> menuSeen;

void CALLBACK closeOpenMenu(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) {
            // #32768 is the class Windows gives to open menus. Other windows are passed over and
            // the search goes on.
            if (classOf(window) != L"#32768" || !IsWindowVisible(window)) {
                return TRUE;
            }
            // An open menu is a window and does not show its handle; this message asks for it, so
            // that the entries can be read by position.
            const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                wchar_t text[128] = {};
                GetMenuStringW(menu, UINT(i), text, int(std::size(text)), MF_BYPOSITION);
                menuSeen.push_back(text);
            }
            // Ends the menu's own loop, which would otherwise hold up the message that opened it.
            // The search stops there, as one menu is enough.
            EndMenu();
            return FALSE;
        },
        0);
}

// A right click in the window, Shift+F10 and the Menu key (each a WM_CONTEXTMENU) open the window
// menu, where Installed cars is, as Alt+Space does: a window manager may keep Alt+Space for its
// own menu.
TEST_F(Win32Form1, ContextMenuOpensTheWindowMenu) {
    makePackage(package_, "Beetle");
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();
    RECT client{};
    GetClientRect(form.window(), &client);
    POINT middle{client.right / 2, client.bottom / 2};
    // WM_CONTEXTMENU carries screen coordinates, so the middle of the client area is converted.
    ClientToScreen(form.window(), &middle);
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, closeOpenMenu);
    // A position of -1 is how Windows says that the menu was called from the keyboard; the other
    // round gives a real point.
    for (const LPARAM at : {LPARAM(-1), MAKELPARAM(middle.x, middle.y)}) {
        SCOPED_TRACE(at == -1 ? "from the keys" : "a right click");
        menuSeen.clear();
        SendMessageW(form.window(), WM_CONTEXTMENU, WPARAM(form.window()), at);
        // Gives the menu about a second, 100 rounds of 10 ms, in case it opens from a queued
        // message and not within the call above.
        for (int i = 0; i < 100 && menuSeen.empty(); ++i) {
            pump();
            Sleep(10);
        }
        EXPECT_NE(std::find(menuSeen.begin(), menuSeen.end(), L"Installed cars\u2026"),
                  menuSeen.end());
    }
    KillTimer(nullptr, timer);
}

// Installed cars opens centred over the main window, which takes no input meanwhile; the game
// chosen there with Change… is the one the next Installed cars and the next Install work on.
TEST_F(Win32Form1, InstalledCarsSetsTheGameForTheRun) {
    makePackage(package_, "Beetle");
    const fs::path other = root_.path / "other game";
    makeGame(other);
    // The first game is the remembered one. The test then moves to the other and checks at the end
    // that this one was left alone.
    writeBytes(config_.settingFile(), narrow((game_ / "").native()) + "\r\n");
    const auto before = snapshot(game_);
    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    // Where the larger window has room around it.
    SetWindowPos(form.window(), nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    pump();
    // Both windows are measured by their outer rectangles, in screen coordinates.
    const auto centre = [](HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    };
    const int changeGame = kvx::layout::installed_cars::control("ChangeGame").id;

    // The same message the entry in the window menu sends, without opening the menu.
    SendMessageW(form.window(), WM_SYSCOMMAND, Form1::installedCarsCommand, 0);
    pump();
    ASSERT_NE(form.installedCars(), nullptr);
    const HWND window = form.installedCars()->window();
    EXPECT_EQ(GetWindow(window, GW_OWNER), form.window());
    EXPECT_FALSE(IsWindowEnabled(form.window()));
    // One pixel of difference is allowed, as halving an odd size rounds.
    EXPECT_LE(std::abs(centre(window).x - centre(form.window()).x), 1);
    EXPECT_LE(std::abs(centre(window).y - centre(form.window()).y), 1);
    modals_.choices = {other / "KVX4400.exe"};
    click(form.installedCars()->control(changeGame));
    // Compared with the closing separator, the form in which the window holds a chosen game.
    EXPECT_EQ(form.installedCars()->gameFolder(), other / "");
    SendMessageW(window, WM_CLOSE, 0, 0);
    pump();
    // The main window must take input again once its child is closed, or the program could not be
    // used any further.
    EXPECT_TRUE(IsWindowEnabled(form.window()));

    // The window is opened anew and must start from the game chosen before, not from the one the
    // run began with.
    SendMessageW(form.window(), WM_SYSCOMMAND, Form1::installedCarsCommand, 0);
    pump();
    ASSERT_NE(form.installedCars(), nullptr);
    EXPECT_EQ(form.installedCars()->gameFolder(), other / "");
    SendMessageW(form.installedCars()->window(), WM_CLOSE, 0, 0);
    pump();

    click(control(form, "Command1"));
    EXPECT_EQ(modals_.messageTexts(), std::vector<std::wstring>{L"Installation Successful!"});
    EXPECT_EQ(modals_.dialogs.size(), 1u) << "Change… asked; Install did not";
    EXPECT_TRUE(fs::is_regular_file(other / "assets/cars/Beetle/Beetle.h"));
    // The install went to the other game, so the first is unchanged to the byte.
    EXPECT_EQ(snapshot(game_), before);
}

// A whole repair from the car's package: Form1 opened from it, Installed cars from its system
// menu, Repair; the two files the car folder lost come back byte for byte.
TEST_F(Win32Form1, InstalledCarsRepairsFromTheFormsPackage) {
    fs::remove_all(game_);
    // Builds a game whose car has lost files and the package they came from. The snapshot returned
    // is the state before the loss, which the repaired game has to equal.
    const kvx::test::Snapshot installed = lostFilesGame(game_, package_);
    writeBytes(config_.settingFile(), narrow((game_ / "").native()) + "\r\n");

    Form1 form(package_);
    ASSERT_TRUE(form.load());
    form.show();
    pump();
    SendMessageW(form.window(), WM_SYSCOMMAND, Form1::installedCarsCommand, 0);
    pump();
    InstalledCars* const window = form.installedCars();
    ASSERT_NE(window, nullptr);
    const HWND list = window->control(kvx::layout::installed_cars::control("CarList").id);
    // Reads the state column of the first row from the list view each time it is called, so the
    // same lambda serves before and after the repair.
    const auto stateOfFirstRow = [list] {
        wchar_t text[64] = {};
        LVITEMW item{};
        // Subitem 1 is the second column, the state; the row goes in the message's first
        // parameter, here 0.
        item.iSubItem = 1;
        item.pszText = text;
        item.cchTextMax = int(std::size(text));
        SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
        return std::wstring(text);
    };
    // A single car, so the first row is the one under test.
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(stateOfFirstRow(), L"files missing");
    const HWND status = window->control(kvx::layout::installed_cars::control("Status").id);
    EXPECT_EQ(textOf(status), L"Beetle lacks files: Repair puts them back from this package.");
    click(window->control(kvx::layout::installed_cars::control("Repair").id));

    EXPECT_EQ(modals_.messageTexts(),
              std::vector<std::wstring>{
                  L"Files put back into Beetle from its package: Beetle.xml, body.dds."});
    // The whole game is compared, so the repair may neither miss a file nor leave something extra
    // behind.
    EXPECT_EQ(snapshot(game_), installed);
    EXPECT_EQ(stateOfFirstRow(), L"in the game");
    // The hint about lost files goes away with its cause.
    EXPECT_EQ(textOf(status), L"");
}

} // namespace
