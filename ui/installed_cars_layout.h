#pragma once

// The "Installed cars" window as a table, free of any window toolkit, in the manner of Form1's
// (layout.h): the same twips, kinds of control and fixed texts, so that every toolkit draws the
// same window.

#include "layout.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace kvx::layout::installed_cars {

// A control the main window does not have: a list of rows in columns, and a progress bar.
enum class Kind { Window, Label, PushButton, ListView, ProgressBar };

struct Control {
    std::string_view name;
    Kind kind;
    Twips rect; // in the window's client area
    std::string_view text;
    // A stable number for each control: the Win32 window's control id.
    int id;
};

inline constexpr std::array controls{
    Control{"InstalledCars", Kind::Window, {0, 0, 7200, 4800}, "Installed cars", 0},
    // Wide enough for its text in the 8-point message font at every scale, with room to spare.
    Control{"GameLabel", Kind::Label, {120, 150, 1395, 255}, "Game folder:", 201},
    // The game folder, filled in by the program.
    Control{"GameFolder", Kind::Label, {1575, 150, 4290, 255}, "", 202},
    Control{"ChangeGame", Kind::PushButton, {5985, 90, 1095, 375}, "Change\u2026", 203},
    // One row a car: name, state, when it was installed.
    Control{"CarList", Kind::ListView, {120, 570, 6960, 2970}, "", 204},
    // What the window is doing, and how far it is.
    Control{"Status", Kind::Label, {120, 3630, 6960, 255}, "", 205},
    Control{"Progress", Kind::ProgressBar, {120, 3900, 6960, 195}, "", 206},
    Control{"Repair", Kind::PushButton, {120, 4245, 1095, 435}, "Repair", 207},
    // "Update CAR from this package", the car's name cut in its middle where it is long.
    Control{"Update", Kind::PushButton, {1320, 4245, 3255, 435}, "Update from this package", 208},
    Control{"Remove", Kind::PushButton, {4680, 4245, 1095, 435}, "Remove", 209},
    Control{"Close", Kind::PushButton, {5985, 4245, 1095, 435}, "Close", 210},
};

// The list's columns, with their widths in twips; the last one takes what the others leave of
// the list's width, so that no scroll bar across is ever needed. An update writes its own time
// into the receipt, so the last column says either.
struct Column {
    std::string_view title;
    int width;
};
inline constexpr std::array columns{Column{"Car", 2100}, Column{"State", 2700},
                                    Column{"Installed or updated", 2100}};

// Tab key order; the list holds the focus when the window is first shown.
inline constexpr std::array<std::string_view, 6> tabOrder{"CarList", "Repair", "Update",
                                                          "Remove",  "Close",  "ChangeGame"};

// The entry of Form1's system menu (Windows) and context menu (Linux) that opens the window.
inline constexpr std::string_view menuEntry = "Installed cars\u2026";

constexpr const Control& control(std::string_view name) {
    for (const Control& c : controls)
        if (c.name == name)
            return c;
    throw std::out_of_range("no control of that name in the Installed cars window");
}

inline constexpr const Control& window = controls[0];

} // namespace kvx::layout::installed_cars
