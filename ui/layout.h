#pragma once

// The installer window as a table, free of any window toolkit: every window draws its controls
// from here, so that all of them share one layout and one set of fixed texts.

#include <array>
#include <stdexcept>
#include <string_view>

namespace kvx::layout {

// A rectangle in twips, 1440 to the inch: 15 twips a pixel at 96 dpi, so the window keeps its
// proportions on a screen of any resolution.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

struct Pixels {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const Pixels&) const = default;
};

enum class Kind { Window, Panel, Label, DropDownList, PushButton };
enum class Align { Left, Center };

struct Control {
    std::string_view name;
    Kind kind;
    // In the window's client area; for a control in the panel, in the panel's inner area (inside
    // its border).
    Twips rect;
    // The fixed text: the caption of the window, a button's or a label's text. Empty where the
    // program fills it in.
    std::string_view text;
    bool inPanel;
    Align align = Align::Left;
};

// Listed in the order in which a window creates them: the window, the panel, the controls inside
// the panel, then the buttons.
inline constexpr std::array controls{
    Control{"Form1", Kind::Window, {0, 0, 4680, 3195}, "Wreckfield KVX Car Installer R1", false},
    Control{"Picture1", Kind::Panel, {120, 120, 4455, 2415}, "", false},
    // "Car to be installed: " + car name.
    Control{"Label2", Kind::Label, {120, 240, 4215, 375}, "", true, Align::Center},
    // The status line, empty at start.
    Control{"Label3", Kind::Label, {360, 1080, 3735, 255}, "", true, Align::Center},
    Control{"Label1", Kind::Label, {120, 1680, 1695, 255}, "Files to be installed", true},
    // The package's files; choosing one has no effect.
    Control{"Filelist", Kind::DropDownList, {120, 1920, 4215, 315}, "", true},
    Control{"Command1", Kind::PushButton, {120, 2640, 1695, 495}, "Install", false},
    Control{"Command3", Kind::PushButton, {1920, 2640, 855, 495}, "Info", false},
    Control{"Command2", Kind::PushButton, {2880, 2640, 1695, 495}, "Cancel", false},
};

// The panel's border, a sunken edge of 2 pixels at 96 dpi; its inner area lies inside it.
inline constexpr int panelBorder = 30;

// Tab key order; the first one holds the focus when the window is first shown.
inline constexpr std::array<std::string_view, 5> tabOrder{"Picture1", "Command1", "Command2",
                                                          "Command3", "Filelist"};

// The text of the Info button's message.
inline constexpr std::string_view infoMessage =
    "Thank you for Downloading this vehicle.\r\n"
    "\r\n"
    "To use the installer, Press the install button,\r\n"
    "then find your KVX4400.exe application in your\r\n"
    "Wreckfield KVX Folder\r\n"
    "\r\n"
    "Once you have it, the car will install correctly\r\n"
    "\r\n"
    "You can not install a car twice\r\n"
    "If you have an update, Copy the contents of the car's\r\n"
    "directory to the matching directory in Wreckfield";

constexpr std::size_t indexOf(std::string_view name) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name == name) {
            return i;
        }
    }
    throw std::out_of_range("no control of that name in the window's layout");
}

constexpr const Control& control(std::string_view name) {
    return controls[indexOf(name)];
}

inline constexpr const Control& window = controls[0];
inline constexpr std::string_view caption = window.text;

// Twips to pixels at dpi dots to the inch, rounding halves up.
constexpr int toPixels(int twips, int dpi) {
    return (twips * dpi + 720) / 1440;
}

constexpr Pixels toPixels(const Twips& rect, int dpiX, int dpiY) {
    return {toPixels(rect.left, dpiX), toPixels(rect.top, dpiY), toPixels(rect.width, dpiX),
            toPixels(rect.height, dpiY)};
}

} // namespace kvx::layout
