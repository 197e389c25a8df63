#include "layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

using kvx::layout::Control;
using kvx::layout::Kind;
using kvx::layout::Pixels;

bool inside(const Pixels& inner, const Pixels& outer) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

// How far two rectangles overlap from top to bottom; 0 when they do not overlap at all.
int overlapHeight(const Pixels& a, const Pixels& b) {
    const bool across = a.left < b.left + b.width && b.left < a.left + a.width;
    const int height = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    return across && height > 0 ? height : 0;
}

// The area a control lies in, in pixels: the window's client area, or the panel's inner area.
Pixels areaOf(const Control& control, int dpi) {
    using namespace kvx::layout;
    if (!control.inPanel) {
        const Pixels client = toPixels(window.rect, dpi, dpi);
        return {0, 0, client.width, client.height};
    }
    const Pixels panel = toPixels(kvx::layout::control("Picture1").rect, dpi, dpi);
    const int border = toPixels(panelBorder, dpi);
    return {0, 0, panel.width - 2 * border, panel.height - 2 * border};
}

} // namespace

// Each control has its place in the window at 96 dpi, 15 twips a pixel.
TEST(Layout, PixelsAt96Dpi) {
    const std::pair<const char*, Pixels> expected[] = {
        {"Form1", {0, 0, 312, 213}},       {"Picture1", {8, 8, 297, 161}},
        {"Label2", {8, 16, 281, 25}},      {"Label3", {24, 72, 249, 17}},
        {"Label1", {8, 112, 113, 17}},     {"Filelist", {8, 128, 281, 21}},
        {"Command1", {8, 176, 113, 33}},   {"Command3", {128, 176, 57, 33}},
        {"Command2", {192, 176, 113, 33}},
    };
    ASSERT_EQ(std::size(expected), kvx::layout::controls.size());
    for (const auto& [name, pixels] : expected) {
        EXPECT_EQ(kvx::layout::toPixels(kvx::layout::control(name).rect, 96, 96), pixels) << name;
    }
}

// At every usual scale, rounding to pixels keeps each control in its area and clear of the others.
// One overlap is the layout's own: Label1's last 15 twips lie on the list's top edge. The label
// is transparent and its one line of text ends above, so only that strip may be shared.
TEST(Layout, InsideItsAreaAndNoOverlaps) {
    using namespace kvx::layout;
    const auto sharedEdge = [](const Control& a, const Control& b) {
        return (a.name == "Label1" && b.name == "Filelist") ||
               (a.name == "Filelist" && b.name == "Label1");
    };
    for (const int dpi : {96, 120, 144, 168, 192, 288}) {
        for (const Control& a : controls) {
            if (a.kind == Kind::Window) {
                continue;
            }
            const Pixels pa = toPixels(a.rect, dpi, dpi);
            EXPECT_GT(pa.width, 0) << a.name;
            EXPECT_GT(pa.height, 0) << a.name;
            EXPECT_TRUE(inside(pa, areaOf(a, dpi))) << a.name << " at " << dpi << " dpi";
            for (const Control& b : controls) {
                if (&a == &b || b.kind == Kind::Window || a.inPanel != b.inPanel) {
                    continue;
                }
                const int shared = overlapHeight(pa, toPixels(b.rect, dpi, dpi));
                EXPECT_LE(shared, sharedEdge(a, b) ? toPixels(15, dpi) + 1 : 0)
                    << a.name << " and " << b.name << " at " << dpi << " dpi";
            }
        }
    }
    EXPECT_EQ(overlapHeight(toPixels(control("Label1").rect, 96, 96),
                            toPixels(control("Filelist").rect, 96, 96)),
              1);
}

// The tab order reaches every control that takes the focus, once each, and no label.
TEST(Layout, TabOrderReachesEachFocusableControlOnce) {
    using namespace kvx::layout;
    std::vector<std::string_view> focusable;
    for (const Control& c : controls) {
        if (c.kind != Kind::Window && c.kind != Kind::Label) {
            focusable.push_back(c.name);
        }
    }
    std::vector<std::string_view> ordered(tabOrder.begin(), tabOrder.end());
    EXPECT_EQ(ordered.front(), "Picture1");
    std::sort(focusable.begin(), focusable.end());
    std::sort(ordered.begin(), ordered.end());
    EXPECT_EQ(ordered, focusable);
}
