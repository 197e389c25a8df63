#pragma once

#include "exit_status.h"
#include "layout.h"
#include "user_interface.h"
#include "window_commands.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class InstalledCars;

// The installer's one window in plain Win32. It owns the run's InstallState, carries out the
// core's UserInterface operations and ends the program by closing.
//
// Its controls are built from the shared layout (ui/layout.h): each control's ID is its place in
// kvx::layout::controls. The window sizes itself in pixels at its own DPI, and again when it
// moves to a screen of another DPI.
class Form1 : public kvx::UserInterface {
public:
    // Creates the window and its controls, hidden.
    explicit Form1(std::filesystem::path packageFolder);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // The Load step, run before the window is first shown. False when the window must never be
    // shown: the package holds no car, or its folder cannot be read (the message has been shown).
    bool load();
    // Shows the window with the focus on the first control of the tab order.
    void show();
    // False once the window has closed.
    bool isOpen() const { return window_ != nullptr; }
    HWND window() const { return window_; }

    kvx::ExitStatus exitStatus() const { return run_.exitStatus; }
    const kvx::InstallState& state() const { return run_.state; }

    void setCarLabel(const kvx::Message& text) override;
    void setStatus(const kvx::Message& text) override;
    void addListItem(const std::string& fileName) override;
    void selectListItem(std::size_t index) override;
    void beep() override;
    void showMessage(const std::string& text) override;
    kvx::FileChoice askForFile(const std::string& title) override;
    kvx::FileChoice askForZip(const std::string& zipName) override;
    void showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                          unsigned percent) override;

    // The entry of the window's system menu that opens the Installed cars window.
    static constexpr UINT installedCarsCommand = 0x0110;
    // The Installed cars window last opened from this one; null before.
    InstalledCars* installedCars() const { return installedCars_.get(); }

    // The message box of this program; also used by main before any window exists.
    static void showPlainMessage(HWND owner, const std::string& text);

private:
    static LRESULT CALLBACK keyProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR form);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND control(std::string_view name) const { return controls_[kvx::layout::indexOf(name)]; }
    void createControls();
    // Sizes the window, its controls and its font for dpi; at position when one is given.
    void place(unsigned dpi, const RECT* position);
    // The controls in the window's own tab order.
    std::vector<HWND> tabStops() const;
    // Shows the text in the label, cut to its width when it is too long.
    void setLabel(std::string_view name, const kvx::Message& text);
    // The tip of a control: text, or none when text is empty.
    void setTip(HWND control, const std::wstring& text);
    // One name of the file list, closed or open.
    void drawListItem(const DRAWITEMSTRUCT& item);
    // The names the core has given so far, into the list in one go.
    void listPendingNames();
    // The open list as wide as its longest name, up to the screen.
    void fitListWidth();
    void close();
    void install();
    void info();
    void openInstalledCars();

    kvx::WindowRun run_;
    HWND window_ = nullptr;
    std::unique_ptr<InstalledCars> installedCars_;
    // Indexed as kvx::layout::controls; the first is the window itself.
    std::array<HWND, kvx::layout::controls.size()> controls_{};
    // The whole texts of the labels that the core sets, as they were before any cut.
    std::array<kvx::Message, kvx::layout::controls.size()> labelTexts_{};
    // The package's names as the core gives them, one by one, listed in one go once it has given
    // them all (it then selects the car's file) or the Load step ends: the list then takes them
    // without painting in between, and is measured once.
    std::vector<std::wstring> pendingNames_;
    HFONT font_ = nullptr;
    // The tooltips of the labels that the core sets and of the file list.
    HWND tips_ = nullptr;
    // Where the focus returns when the window is activated again.
    HWND focus_ = nullptr;
    // The folder of the file chosen last, where the next file dialog opens.
    std::filesystem::path lastDialogFolder_;
    // The dialog's filter while it asks for a zip; empty: the game's executable.
    std::wstring dialogFilter_;
};
