#pragma once

#include "car_list.h"
#include "installed_cars_layout.h"
#include "user_interface.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The "Installed cars" window in plain Win32, built from the shared table
// (ui/installed_cars_layout.h): each control's ID is the table's id. It is what the work its
// buttons start tells (ChangeUi); while that runs it takes no command and does not close.
class InstalledCars : public kvx::ChangeUi {
public:
    // Creates the window, hidden; owner (may be null) is the window it was opened from, which
    // takes no input while this one is open, as under a dialog.
    InstalledCars(std::filesystem::path gameFolder,
                  std::optional<std::filesystem::path> packageFolder, kvx::CarActions actions,
                  HWND owner = nullptr);
    ~InstalledCars() override;
    InstalledCars(const InstalledCars&) = delete;
    InstalledCars& operator=(const InstalledCars&) = delete;

    // Shows the window centred over its owner (over the screen without one), active, with the
    // focus on the list.
    void show();
    bool isOpen() const { return window_ != nullptr; }
    HWND window() const { return window_; }
    HWND control(int id) const { return GetDlgItem(window_, id); }
    const std::filesystem::path& gameFolder() const { return gameFolder_; }
    bool working() const { return working_; }
    void refresh();
    // Told the folder of the game the player picks with Change…, once it is remembered: the
    // window it was opened from works on that game from then on.
    void onGameChosen(std::function<void(const std::filesystem::path&)> told);

    void setStatus(const kvx::Message& text) override;
    void showMessage(const std::string& text) override;
    void showCopyProgress(std::size_t number, std::size_t count, const std::string& fileName,
                          unsigned percent) override;

protected:
    // The player's answer to "Remove CAR?"; a test answers for the player.
    virtual bool confirm(const std::string& question);
    // The KVX4400.exe the player picks for Change…; empty when cancelled.
    virtual std::string askForGameExecutable();

private:
    static LRESULT CALLBACK keyProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Sizes the window, its controls and its font for a DPI; at position when given.
    void place(unsigned dpi, const RECT* position);
    HWND named(std::string_view name) const;
    // The controls in the table's tab order.
    std::vector<HWND> tabStops() const;
    // Enter: the focused button, else the default one.
    void pressDefault(HWND focus);
    // A question or a dialog of this window has been answered: the window is active again, with
    // the focus where it was before.
    void backFrom(HWND focus);
    // The owner takes input again; before the window goes, so that the owner is what Windows
    // activates next.
    void releaseOwner();
    void enableButtons();
    std::string selectedCar() const;
    // Runs a button's work with what as the status meanwhile; done is the status after it, once
    // it has succeeded.
    void run(const std::string& what, const std::function<std::string()>& work,
             const std::string& done = {});
    // A label's text cut to its width, whole on hover where it had to be cut.
    void showCut(const char* name, const kvx::Message& text);
    // The status line: cut at its end where it is too long, and whole on hover.
    void showStatus(const std::string& text);
    // The tip of a control of the tipped ones; none when text is empty.
    void setTip(const char* name, const std::wstring& text);
    // The columns across the list's width, whatever the number of rows.
    void fitColumns();
    // The cars' names cut in their middle to the first column.
    void cutNames();
    void repair();
    void update();
    void remove();
    void changeGame();

    std::filesystem::path gameFolder_;
    std::optional<std::filesystem::path> packageFolder_;
    std::optional<std::string> updatable_;
    kvx::UpdateChoice updateChoice_;
    kvx::CarActions actions_;
    std::function<void(const std::filesystem::path&)> gameChosen_;
    kvx::CarList list_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HWND tips_ = nullptr;
    unsigned dpi_ = 96; // the DPI the window is drawn for
    // Where the focus returns when the window is active again.
    HWND focus_ = nullptr;
    bool working_ = false;
};
