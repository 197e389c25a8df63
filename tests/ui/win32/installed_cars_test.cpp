/*
 * Drives the real Installed cars window, and the Form1 that opens it, through Win32 messages, and
 * reads back what the controls, the message texts and the game's files then hold. The fixture
 * writes a fresh game folder for each test; a test builds a TestWindow on it, usually shows it and
 * empties the message queue, then clicks or types and compares. Sizes, ids and texts are looked up
 * in the layout table by control name, so a test follows the table when it changes. Window, test
 * and car actions share one thread, so the queue has to be pumped by hand.
 */
#include "form1.h"
#include "installed_cars.h"

#include "cars/car_receipt.h"
#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "test_support.h"
#include "text_size.h"
#include "window_scenarios.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#ifndef WM_DPICHANGED
// SDK headers set for an older Windows target leave this message out; the value is the system's
// own.
#define WM_DPICHANGED 0x02E0
#endif

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace table = kvx::layout::installed_cars;
using kvx::narrow;
using kvx::widen;
using kvx::test::snapshot;
using kvx::test::writeBytes;

// Returns as soon as the queue is empty, so it never waits. Sent messages reach a window without
// it, posted ones do not. There is no IsDialogMessageW in the loop: Enter, Esc and the other keys
// arrive at the focused control as plain key messages, and the window has to act on them itself.
void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

using kvx::test::window::entriesOf;
using kvx::test::window::makeBareGame;
using kvx::test::window::stringsFiles;

// One car for each state the list can show: Beetle with receipt and entries, Golf with a receipt
// only, Mustang with a bare folder. Tests that expect three rows rest on this.
void makeGame(const fs::path& folder) {
    kvx::test::window::makeThreeCarGame(folder);
}

// Stands in for the player: texts are collected and questions answered at once, so a test runs
// through without anyone at the screen.
class TestWindow : public InstalledCars {
public:
    using InstalledCars::InstalledCars;
    // In the order shown. Tests check the size as well as the text, which proves that nothing else
    // was said.
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    // Set it before the click: the question is asked and answered while the click is still being
    // handled.
    bool answer = true;
    // Runs while a question is asked.
    std::function<void()> whileAsked;

    void showMessage(const std::string& text) override { messages.push_back(text); }

protected:
    // The answer is read last, after the hook has run, so a hook may still change it.
    bool confirm(const std::string& question) override {
        questions.push_back(question);
        if (whileAsked)
            whileAsked();
        return answer;
    }
    std::string askForGameExecutable() override { return {}; }
};

// Holds up to 511 characters, and longer texts come back cut. The buffer starts zeroed, so a
// failed call gives an empty string.
std::wstring textOf(HWND control) {
    wchar_t text[512] = {};
    GetWindowTextW(control, text, int(std::size(text)));
    return text;
}

std::wstring classOf(HWND control) {
    wchar_t name[128] = {};
    GetClassNameW(control, name, int(std::size(name)));
    return name;
}

// Each row as its three columns joined by bars, in the order of the list, such as "Golf|in the
// game|1 Mar 2026, 13:00". An empty last column leaves its bar: "Mustang|not installed by this
// installer|".
std::vector<std::wstring> rowsOf(const InstalledCars& window) {
    const HWND list = window.control(table::control("CarList").id);
    std::vector<std::wstring> rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::wstring line;
        for (int column = 0; column < 3; ++column) {
            // A fresh buffer for each cell, so that a cell which yields nothing cannot repeat its
            // neighbour's text.
            wchar_t text[256] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = int(std::size(text));
            // The row travels in wParam, while the column is taken from iSubItem.
            SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            line += (column ? L"|" : L"") + std::wstring(text);
        }
        rows.push_back(line);
    }
    return rows;
}

// A key pressed on the control that has the focus, as the keyboard would send it.
void press(UINT key) {
    // Read once, so that all three messages go to the same control even if the first one moves the
    // focus. The window must hold the focus by now: with none, the messages are posted to no
    // window.
    const HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    // The key code doubles as the character, which is right for Enter (13) and Esc (27). It would
    // not do for every key: VK_F10 has the code of the letter y.
    PostMessageW(focus, WM_CHAR, key, 1);
    // The two top bits mark a key that was down and is now released, as in a real key-up.
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    pumpMessages();
}

HWND named(const InstalledCars& window, std::string_view name) {
    return window.control(table::control(name).id);
}

// BM_CLICK is sent, not posted, so the button has notified the window, and its handler has
// returned, before the pump runs whatever was posted meanwhile.
void clickId(const InstalledCars& window, std::string_view name) {
    SendMessageW(window.control(table::control(name).id), BM_CLICK, 0, 0);
    pumpMessages();
}

// The vertical dpi of the whole screen, as this process sees it; a process that is not dpi aware
// is told 96.
int screenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

class Win32InstalledCars : public testing::Test {
protected:
    kvx::test::TempDir root_;
    kvx::test::ScopedConfigHome config_;
    // Built from root_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    fs::path game_ = root_.path / "game";
    void SetUp() override {
        makeGame(game_);
        // The player's time zone: an hour east of UTC, all year.
        _putenv_s("TZ", "CET-1");
        // Makes the C runtime read TZ again; otherwise a zone read earlier could stay in use.
        // Golf's receipt says 12:00 UTC, which the list must then show as 13:00. The fixture does
        // not put the old zone back, so it holds for later tests of the same process too.
        _tzset();
    }
};

// The tip the window shows over a control of its own.
std::wstring tipOf(const InstalledCars& window, std::string_view name) {
    struct Search {
        HWND owner;
        HWND tips = nullptr;
    } search{window.window()};
    // A tooltip is a top-level window that is owned, not a child, so it is searched for among the
    // thread's windows by its class and owner. The callback captures nothing, as a plain Win32
    // function pointer requires, and gets at the search through the LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM found) {
            auto& search = *reinterpret_cast<Search*>(found);
            if (classOf(candidate) == TOOLTIPS_CLASSW &&
                GetWindow(candidate, GW_OWNER) == search.owner)
                search.tips = candidate;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window.window();
    // The tooltip knows a tool by the pair of hwnd and uId; the id here is the control's id, not
    // its handle. If the window registers its tips in another way, this lookup must change with
    // it.
    tool.uId = UINT_PTR(table::control(name).id);
    tool.lpszText = text;
    // The 1024 is the length of the buffer above, and the two must agree. A control without a tip
    // reads as an empty string, which is how tests check that there is none.
    SendMessageW(search.tips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return text;
}

} // namespace

// The window is not shown here: its controls, texts and fonts must be in place once the
// constructor returns.
TEST_F(Win32InstalledCars, IsBuiltFromTheTableByControlId) {
    TestWindow window(game_, std::nullopt, kvx::coreCarActions());
    const int dpi = screenDpi();
    RECT client{};
    GetClientRect(window.window(), &client);
    // The table gives the size of the client area, without frame and caption. A client rectangle
    // starts at 0, 0, so its right and bottom are the width and height.
    const kvx::layout::Pixels size = kvx::layout::toPixels(table::window.rect, dpi, dpi);
    EXPECT_EQ(client.right, size.width);
    EXPECT_EQ(client.bottom, size.height);
    EXPECT_EQ(textOf(window.window()), L"Installed cars");
    const LONG_PTR style = GetWindowLongPtrW(window.window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << "fixed size";

    for (const table::Control& c : table::controls) {
        // The table holds the window among its controls; its size has been checked above.
        if (c.kind == table::Kind::Window)
            continue;
        const HWND control = window.control(c.id);
        ASSERT_NE(control, nullptr) << c.name;
        RECT rect{};
        GetWindowRect(control, &rect);
        // From screen to client coordinates, which the table's positions are in. The count of 2
        // covers both corners of the rectangle.
        MapWindowPoints(nullptr, window.window(), reinterpret_cast<POINT*>(&rect), 2);
        const kvx::layout::Pixels p = kvx::layout::toPixels(c.rect, dpi, dpi);
        EXPECT_EQ(rect.left, p.left) << c.name;
        EXPECT_EQ(rect.top, p.top) << c.name;
        EXPECT_EQ(rect.right - rect.left, p.width) << c.name;
        EXPECT_EQ(rect.bottom - rect.top, p.height) << c.name;
        if (c.kind == table::Kind::PushButton) {
            EXPECT_EQ(textOf(control), widen(c.text)) << c.name;
        }
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        // A negative height asks for the size of the characters without the internal leading. 8
        // points at 96 dpi are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11, so the height is
        // -11.
        EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72)) << c.name;
    }
    EXPECT_EQ(classOf(window.control(table::control("CarList").id)), L"SysListView32");
    EXPECT_EQ(classOf(window.control(table::control("Progress").id)), L"msctls_progress32");
    // Holds only while the test folder's path fits the label; a longer one is shown cut in its
    // middle.
    EXPECT_EQ(textOf(window.control(table::control("GameFolder").id)), game_.native());
}

// At 96 dpi and on a screen of 144 dpi, the window and its controls take their sizes from the
// table, the font its size in points, and every fixed text fits its label whole.
TEST_F(Win32InstalledCars, FollowsTheDpiAndTheFixedTextsFit) {
    TestWindow window(game_, std::nullopt, kvx::coreCarActions());
    window.show();
    pumpMessages();
    // The first pass sends no dpi message and takes the window as it opened, so its numbers are
    // right only on such a screen.
    ASSERT_EQ(screenDpi(), 96) << "the tests expect a screen of 96 dpi";
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        // Windows passes a proposed rectangle with the message. Only its left and top are compared
        // with the window, as the size has to come from the table.
        RECT suggested{40, 30, 700, 600};
        if (dpi != 96) {
            // Sent by hand, with the new dpi in both halves of wParam, so that no second screen is
            // needed.
            SendMessageW(window.window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggested));
            pumpMessages();
            RECT outer{};
            GetWindowRect(window.window(), &outer);
            EXPECT_EQ(outer.left, suggested.left);
            EXPECT_EQ(outer.top, suggested.top);
        }
        RECT client{};
        GetClientRect(window.window(), &client);
        const kvx::layout::Pixels size = kvx::layout::toPixels(table::window.rect, dpi, dpi);
        EXPECT_EQ(client.right, size.width);
        EXPECT_EQ(client.bottom, size.height);
        for (const table::Control& c : table::controls) {
            if (c.kind == table::Kind::Window)
                continue;
            const HWND control = window.control(c.id);
            RECT rect{};
            GetWindowRect(control, &rect);
            MapWindowPoints(nullptr, window.window(), reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_EQ((kvx::layout::Pixels{rect.left, rect.top, rect.right - rect.left,
                                           rect.bottom - rect.top}),
                      kvx::layout::toPixels(c.rect, dpi, dpi))
                << c.name;
            // Asked for again on each pass, since the font must change with the dpi: height -11 at
            // 96 and -16 at 144.
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
            LOGFONTW shape{};
            GetObjectW(font, sizeof shape, &shape);
            EXPECT_EQ(shape.lfHeight, -MulDiv(8, dpi, 72)) << c.name;
            // Labels without a text in the table are filled while the program runs, so there is no
            // fixed text to measure.
            if (c.kind != table::Kind::Label || c.text.empty())
                continue;
            RECT inside{};
            GetClientRect(control, &inside);
            EXPECT_LE(textSizeIn(control, widen(c.text)).width, inside.right) << c.name;
        }
        // The columns from the table, the last one to the list's width.
        const HWND list = window.control(table::control("CarList").id);
        RECT rows{};
        GetClientRect(list, &rows);
        LONG across = 0;
        for (std::size_t i = 0; i < table::columns.size(); ++i) {
            const LRESULT width = SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0);
            if (i + 1 < table::columns.size()) {
                EXPECT_EQ(width, kvx::layout::toPixels(table::columns[i].width, dpi))
                    << table::columns[i].title;
            }
            across += LONG(width);
        }
        EXPECT_EQ(across, rows.right);
    }
}

TEST_F(Win32InstalledCars, ListsTheCarsAndRemovesOneAfterAsking) {
    const fs::path bare = root_.path / "bare";
    makeBareGame(bare);
    // Golf and Mustang have no entries in the game's texts, so deleting their folders is enough to
    // leave Beetle alone. Once it is removed too, the game can be compared with a bare one.
    fs::remove_all(game_ / "assets/cars/Golf");
    fs::remove_all(game_ / "assets/cars/Mustang");
    const auto installed = snapshot(game_);

    TestWindow window(game_, std::nullopt, kvx::coreCarActions());
    window.show();
    pumpMessages();
    const std::vector<std::wstring> rows = rowsOf(window);
    ASSERT_EQ(rows.size(), 1u);
    // Searching backwards from position 0 matches only at the very start. The date after it is
    // left open, since Beetle's receipt is made from its entries alone.
    EXPECT_EQ(rows[0].rfind(L"Beetle|in the game|", 0), 0u);
    // Nothing chosen, nothing to remove; opened from no package, nothing to update.
    EXPECT_FALSE(IsWindowEnabled(window.control(table::control("Remove").id)));
    EXPECT_FALSE(IsWindowEnabled(window.control(table::control("Update").id)));

    const HWND list = window.control(table::control("CarList").id);
    LVITEMW state{};
    // The mask names the bits to change and the state gives their new values, so both need the
    // same flags. The list tells its parent of the change, and that is the window's cue to enable
    // Remove.
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    pumpMessages();
    ASSERT_TRUE(IsWindowEnabled(window.control(table::control("Remove").id)));

    window.answer = false;
    clickId(window, "Remove");
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].rfind("Remove Beetle from the game?", 0), 0u);
    // It names the player's files, which the removal keeps aside.
    const std::string keptAside = "Your own files in its folder are kept, in a folder beside the "
                                  "cars:\n    body.dds";
    // The start of the question was matched above and this matches its end, so the wording between
    // them stays free.
    EXPECT_EQ(window.questions[0].substr(window.questions[0].size() - keptAside.size()), keptAside);
    // After a no, the game must be exactly as it was before the window opened.
    EXPECT_EQ(snapshot(game_), installed);

    window.answer = true;
    clickId(window, "Remove");
    // And says where they went.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].rfind("Beetle removed.\nYour own files in its folder were kept, "
                                       "in ",
                                       0),
              0u)
        << window.messages[0];
    // A receipt of the first version lists no files: body.dds is kept, as the player's may be.
    EXPECT_EQ(kvx::test::readBytes(game_ / "assets/cars/Beetle (your files)/body.dds"), "dds");
    // The folder of kept files is the one thing a removal adds. With it gone, the rest must equal
    // a game that never had the car.
    std::filesystem::remove_all(game_ / "assets/cars/Beetle (your files)");
    EXPECT_EQ(snapshot(game_), snapshot(bare));
    EXPECT_TRUE(rowsOf(window).empty());
    EXPECT_EQ(textOf(named(window, "Status")), L"Beetle was removed from the game.");
}

TEST_F(Win32InstalledCars, RefusesToCloseWhileWorking) {
    // The action needs the window, but the window is built from the actions. The pointer is filled
    // in after construction and read only once Repair is clicked.
    TestWindow* shown = nullptr;
    std::vector<std::string> seen;
    kvx::CarActions actions;
    actions.repair = [&](const fs::path&, const fs::path&, kvx::ChangeUi& ui) {
        // Sent from inside the action, so the window gets it in the middle of its work and must
        // stay open.
        SendMessageW(shown->window(), WM_CLOSE, 0, 0);
        seen.push_back(shown->isOpen() ? "still open" : "closed");
        ui.showCopyProgress(1, 2, "body.dds", 40);
        // Read before the action returns: the bar must have moved to 40 during the work, not after
        // it.
        seen.push_back(std::to_string(
            SendMessageW(shown->control(table::control("Progress").id), PBM_GETPOS, 0, 0)));
        return std::string("Golf: done");
    };
    TestWindow window(game_, std::nullopt, actions);
    shown = &window;
    window.show();
    pumpMessages();
    // Golf's entries are missing: Repair is the default button.
    EXPECT_NE(SendMessageW(window.control(table::control("Repair").id), WM_GETDLGCODE, 0, 0) &
                  DLGC_DEFPUSHBUTTON,
              0);
    clickId(window, "Repair");
    EXPECT_EQ(seen, (std::vector<std::string>{"still open", "40"}));
    EXPECT_EQ(window.messages, std::vector<std::string>{"Golf: done"});
    // The same message as before, now with no work going on, so this time it must close the
    // window.
    SendMessageW(window.window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(window.isOpen());
}

// The whole of a repair through the window, on the core: Golf's entries go back below Beetle's
// (Golf's receipt says March, Beetle's version 1 file is newer); Mustang, without a receipt, is
// named.
TEST_F(Win32InstalledCars, RepairPutsTheMissingEntriesBack) {
    TestWindow window(game_, std::nullopt, kvx::coreCarActions());
    window.show();
    pumpMessages();
    clickId(window, "Repair");
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].rfind("Entries put back: Golf.\n", 0), 0u) << window.messages[0];
    EXPECT_NE(window.messages[0].find("Mustang"), std::string::npos) << window.messages[0];

    const kvx::CarEntries beetle = entriesOf("Beetle");
    const kvx::CarEntries golf = entriesOf("Golf");
    // Car entries belong between desc3 and desc4, and Golf's must come after Beetle's, not at the
    // end of the file.
    EXPECT_EQ(kvx::test::readBytes(game_ / "assets/cars/Car_Descriptor.txt"),
              "desc1\r\ndesc2\r\ndesc3\r\n" + beetle.descriptorEntry + golf.descriptorEntry +
                  "desc4\r\ndesc5\r\n");
    // In the strings files the cars stand on top, each followed by an empty line, with the game's
    // own texts last. All four files must end up the same.
    for (const char* file : stringsFiles)
        EXPECT_EQ(kvx::test::readBytes(game_ / "assets/strings" / file),
                  beetle.stringsEntry + "\r\n\r\n" + golf.stringsEntry + "\r\n\r\n" +
                      kvx::test::window::bareStrings)
            << file;
    const std::vector<std::wstring> rows = rowsOf(window);
    ASSERT_EQ(rows.size(), 3u);
    // The receipt's UTC in the player's time zone, an hour east.
    EXPECT_EQ(rows[1], L"Golf|in the game|1 Mar 2026, 13:00");
}

TEST_F(Win32InstalledCars, Form1sSystemMenuOpensIt) {
    const fs::path package = root_.path / "package";
    writeBytes(package / "Beetle.h", "// car\r\n");
    std::string info;
    for (int i = 1; i <= 19; ++i)
        info += "info" + std::to_string(i) + "\r\n";
    writeBytes(package / "Beetle_Info.txt", info);
    // The setting holds the game folder with a separator at its end, which joining an empty name
    // adds, and then a line end. It must be written before load, so that the form starts with this
    // game.
    writeBytes(config_.settingFile(), narrow((game_ / "").native()) + "\r\n");

    Form1 form(package);
    ASSERT_TRUE(form.load());
    // FALSE gives the window's own copy of the menu with the added command; TRUE would set the
    // menu back to the standard one.
    const HMENU menu = GetSystemMenu(form.window(), FALSE);
    wchar_t text[128] = {};
    ASSERT_GT(
        GetMenuStringW(menu, Form1::installedCarsCommand, text, int(std::size(text)), MF_BYCOMMAND),
        0);
    EXPECT_EQ(std::wstring(text), L"Installed cars\u2026");
    SendMessageW(form.window(), WM_SYSCOMMAND, Form1::installedCarsCommand, 0);
    pumpMessages();
    ASSERT_NE(form.installedCars(), nullptr);
    EXPECT_TRUE(form.installedCars()->isOpen());
    EXPECT_EQ(rowsOf(*form.installedCars()).size(), 3u);
    // Update can be pressed because the package is Beetle's and Beetle is in the game with a
    // receipt.
    EXPECT_TRUE(IsWindowEnabled(form.installedCars()->control(table::control("Update").id)));
}

// Enter presses the default button wherever the focus is, a focused button presses itself, and
// Esc closes the window.
TEST_F(Win32InstalledCars, EnterPressesTheDefaultButtonAndEscCloses) {
    struct Case {
        const char* focus;
        UINT key;
        const char* pressed;
    };
    // Close with Enter is the case that tells a focused button from the default one: it must close
    // the window and leave Repair alone.
    for (const Case c :
         {Case{"CarList", VK_RETURN, "Repair"}, Case{"Close", VK_RETURN, "closed"},
          Case{"CarList", VK_ESCAPE, "closed"}, Case{"Repair", VK_ESCAPE, "closed"}}) {
        SCOPED_TRACE(std::string(c.focus) + (c.key == VK_RETURN ? " Enter" : " Esc"));
        std::vector<std::string> seen;
        kvx::CarActions actions;
        actions.repair = [&](const fs::path&, const fs::path&, kvx::ChangeUi&) {
            seen.push_back("Repair");
            return std::string();
        };
        // A new window for each case, as three of the four close it.
        TestWindow window(game_, std::nullopt, actions);
        window.show();
        pumpMessages();
        SetFocus(named(window, c.focus));
        press(c.key);
        if (!window.isOpen())
            seen.push_back("closed");
        // The whole list is compared, so a case also fails if both things happened, such as a
        // Repair before closing.
        EXPECT_EQ(seen, std::vector<std::string>{c.pressed});
    }
}

// The focus comes back where it was when the window is active again: after a switch to another
// window, and after a question, though another window took the focus meanwhile.
TEST_F(Win32InstalledCars, TheFocusComesBackAfterASwitchAndAQuestion) {
    TestWindow window(game_, std::nullopt, kvx::coreCarActions());
    // Made on the same thread, because SetActiveWindow and GetFocus deal only with windows of the
    // calling thread.
    const HWND elsewhere = CreateWindowExW(0, L"STATIC", L"elsewhere", WS_OVERLAPPED | WS_VISIBLE,
                                           0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    window.show();
    pumpMessages();
    const HWND list = named(window, "CarList");
    LVITEMW state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Remove is enabled only with a car chosen, and a disabled button cannot keep the focus.
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    pumpMessages();
    const HWND remove = named(window, "Remove");
    SetFocus(remove);

    SetActiveWindow(elsewhere);
    pumpMessages();
    // Without this check the next one would prove nothing: the focus has to have left before it
    // can come back.
    EXPECT_NE(GetFocus(), remove);
    SetActiveWindow(window.window());
    pumpMessages();
    EXPECT_EQ(GetFocus(), remove) << "after a switch";

    // A no keeps the car in the list, so Remove stays enabled and can take the focus again.
    window.answer = false;
    window.whileAsked = [elsewhere] {
        SetActiveWindow(elsewhere);
        pumpMessages();
    };
    press(VK_RETURN);
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(GetActiveWindow(), window.window());
    EXPECT_EQ(GetFocus(), remove) << "after the question";
    DestroyWindow(elsewhere);
}

// The list's rows, its status at opening, and Update naming the package's car or saying on hover
// why it cannot update it.
TEST_F(Win32InstalledCars, SaysWhatIsWrongInAPlayersWords) {
    TestWindow window(game_, std::nullopt, kvx::coreCarActions());
    const std::vector<std::wstring> rows = rowsOf(window);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], L"Golf|missing after a game update|1 Mar 2026, 13:00");
    EXPECT_EQ(rows[2], L"Mustang|not installed by this installer|");
    EXPECT_EQ(textOf(named(window, "Status")),
              L"Golf is missing from the game, probably after a game update: press Repair.");

    struct Case {
        const char* opened;
        const wchar_t* text;
        const wchar_t* why;
    };
    // An empty last text stands for a car that can be updated: the button is enabled and has no
    // tip. Otherwise the button is disabled and its tip must contain the reason.
    for (const Case c :
         {Case{"Beetle", L"Update Beetle from this package", L""},
          Case{"Mustang", L"Update Mustang from this package",
               L"Mustang in this game was not installed by this installer"},
          Case{"Jeep", L"Update Jeep from this package", L"Jeep is not in this game"},
          Case{"", L"Update from this package", L"not opened from a car's package"}}) {
        SCOPED_TRACE(c.opened);
        std::optional<fs::path> package;
        if (*c.opened) {
            package = root_.path / c.opened;
            // A header named after the car, such as Jeep/Jeep.h, is enough here for the window to
            // name the package's car.
            writeBytes(*package / (std::string(c.opened) + ".h"), "// car\r\n");
        }
        TestWindow from(game_, package, kvx::coreCarActions());
        const HWND update = named(from, "Update");
        EXPECT_TRUE(IsWindowVisible(update) || !IsWindowVisible(from.window()));
        EXPECT_EQ(textOf(update), c.text);
        // IsWindowEnabled returns an int that is nonzero for yes, so it is turned into a bool
        // before the comparison.
        EXPECT_EQ(IsWindowEnabled(update) != FALSE, *c.why == 0);
        const std::wstring tip = tipOf(from, "Update");
        EXPECT_TRUE(*c.why ? tip.find(c.why) != std::wstring::npos : tip.empty()) << narrow(tip);
    }
}

// No text is cut without the whole of it on hover: the game folder keeps its own name, cut in
// its middle; the status line is cut at its end; a long car name in its middle, and the columns
// fit the list's width, without a scroll bar across, whatever the number of cars.
TEST_F(Win32InstalledCars, NoTextIsCutWithoutTheWholeOnHover) {
    // 6 * 22 = 132 letters and " folder" make one name of 139 characters, too long for the label,
    // while the last folder is short enough to be shown whole.
    const fs::path deep = root_.path / (std::string(6 * 22, 'x') + " folder") / "Wreckfield KVX";
    makeBareGame(deep);
    const std::string longName = "Skoda Octavia RS Combi Elan Wagon Edition 2004 Phase Two";
    fs::create_directories(deep / "assets/cars" / longName);
    // 14 folders, A to N, and the long name make 15 rows, more than the list has room for, so it
    // needs a scroll bar down its side.
    for (char car = 'A'; car <= 'N'; ++car)
        fs::create_directories(deep / "assets/cars" / std::string(1, car));
    TestWindow window(deep, std::nullopt, kvx::coreCarActions());
    window.show();
    pumpMessages();

    const HWND folder = named(window, "GameFolder");
    RECT room{};
    GetClientRect(folder, &room);
    const std::wstring shownFolder = textOf(folder);
    EXPECT_NE(shownFolder.find(L"\u2026"), std::wstring::npos);
    // 14 is the length of "Wreckfield KVX"; change both together.
    EXPECT_EQ(shownFolder.substr(shownFolder.size() - 14), L"Wreckfield KVX");
    EXPECT_LE(textSizeIn(folder, shownFolder).width, room.right);
    EXPECT_EQ(tipOf(window, "GameFolder"), deep.native());

    const std::string said = [] {
        std::string text;
        for (int i = 0; i < 4; ++i)
            text += "A status far longer than its line can hold. ";
        return text;
    }();
    window.setStatus(kvx::plain(said));
    EXPECT_EQ(tipOf(window, "Status"), widen(said));
    // A text that fits must also clear the tip of the long one before it.
    window.setStatus(kvx::plain("Short."));
    EXPECT_EQ(tipOf(window, "Status"), L"");

    const HWND list = named(window, "CarList");
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 15);
    RECT rows{};
    GetClientRect(list, &rows);
    LONG across = 0;
    for (std::size_t i = 0; i < table::columns.size(); ++i)
        across += LONG(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
    // The client width leaves out the vertical scroll bar, so the columns have to give up that
    // much room; otherwise the list would add a bar across.
    EXPECT_LE(across, rows.right);
    EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL, 0) << "no scroll bar across";
    EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL, 0);
    // The row of the long name (sorted first by the window), cut in its middle, whole on hover.
    const std::vector<std::wstring> shown = rowsOf(window);
    // Rows 0 to 13 are A to N, so the name starting with S is row 14. The text before the first
    // bar is its name column.
    const std::wstring first = shown[14].substr(0, shown[14].find(L'|'));
    EXPECT_NE(first.find(L"\u2026"), std::wstring::npos) << narrow(first);
    EXPECT_EQ(first.substr(0, 5), L"Skoda");
    EXPECT_EQ(first.substr(first.size() - 3), L"Two");
    wchar_t whole[256] = {};
    // The notification a list sends to its parent when the mouse rests on a row, made by hand here
    // so that no mouse is needed. The window answers by writing into the buffer given, within
    // cchTextMax.
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = list;
    tip.hdr.idFrom = UINT_PTR(table::control("CarList").id);
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = whole;
    tip.cchTextMax = int(std::size(whole));
    tip.iItem = 14;
    SendMessageW(window.window(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
    EXPECT_EQ(std::wstring(whole), widen(longName));
}
