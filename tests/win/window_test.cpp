// Finding a top-level window by a part of its title.
#include <gtest/gtest.h>

#include <vector>

#include "Test_Window.h"
#include "platform/Util.h"

namespace {

// What get_window_rect gives when no window matches: a single 0.
const std::vector<int> NONE = {0};

TEST(WinWindowRectTest, TitleTextFoundAnywhereInTheSameCase) {
    Test_Window window(L"Set 1 - Arrangement qor", RECT{100, 120, 292, 152}, RGB(10, 20, 30));
    ASSERT_NE(window.handle(), nullptr);
    struct Case {
        const char* title;
        bool found;
    };
    const Case cases[] = {
        {"Arrangement qor", true},
        {"Set 1 - Arr", true},
        {"1 - Arrangement q", true},
        {"arrangement qor", false},
        {"Set 1 - Arrangement qor!", false},
    };
    for (const Case& c : cases) {
        // The rectangle reads as x, y, width, height: RECT{100, 120, 292, 152} gives 100, 120,
        // 192, 32.
        if (c.found) EXPECT_EQ(Util::get_window_rect(c.title), (std::vector<int>{100, 120, 192, 32})) << c.title;
        else EXPECT_EQ(Util::get_window_rect(c.title), NONE) << c.title;
    }
}

TEST(WinWindowRectTest, HiddenWindowMatchesToo) {
    Test_Window window(L"Hidden Arrangement qor", RECT{10, 10, 74, 42}, RGB(0, 0, 0));
    ASSERT_NE(window.handle(), nullptr);
    // The window exists but is not visible; the search still finds it by its title.
    ShowWindow(window.handle(), SW_HIDE);
    EXPECT_EQ(Util::get_window_rect("Hidden Arrangement qor"), (std::vector<int>{10, 10, 64, 32}));
}

TEST(WinWindowRectTest, GoneWindowIsNotFound) {
    {
        Test_Window window(L"Short-lived qor", RECT{10, 10, 74, 42}, RGB(0, 0, 0));
        // Inside the block the window is found; leaving it runs the destructor, which destroys the
        // window before the second lookup.
        ASSERT_NE(Util::get_window_rect("Short-lived qor"), NONE);
    }
    EXPECT_EQ(Util::get_window_rect("Short-lived qor"), NONE);
}

}  // namespace
