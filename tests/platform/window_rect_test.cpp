// Finding the DAW's window by its title on an X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Util.h"
#include "platform/X_Connection.h"
#include "X_Test.h"
#include "platform/X_Window_Finder.h"

namespace {

// The answer Util::get_window_rect gives when no window matches: a vector holding one 0, not an
// empty one.
const std::vector<int> NONE = {0};

// The base window the search accepts, with WM_CLASS instance "live" and class "Live" at 40, 30,
// 640 x 360; each case below changes one property of it.
Window_Spec live_window(const std::string& name) {
    Window_Spec s;
    s.x = 40;
    s.y = 30;
    s.w = 640;
    s.h = 360;
    s.net_wm_name = name;
    s.res_name = "live";
    s.res_class = "Live";
    return s;
}

// When found is true, the lookup of title must give the spec's x, y, w and h; otherwise it must
// give NONE.
struct Rect_Case {
    const char* what;
    Window_Spec spec;
    const char* title;
    bool found;
};

// Taken together, the cases pin down these rules: the class (not the instance) must be exactly
// "Live", the title text must match case for case, the name "Max for Live" alone is passed over,
// and _NET_WM_NAME is read in place of WM_NAME.
std::vector<Rect_Case> rect_cases() {
    std::vector<Rect_Case> cases;
    cases.push_back({"owner Live and the text in the name", live_window("Set 1 - Arrangement"), "Arrangement", true});
    cases.push_back({"the text in another case", live_window("Set 1 - Arrangement"), "arrangement", false});
    Window_Spec other_owner = live_window("Set 1 - Arrangement");
    other_owner.res_class = "Max";
    cases.push_back({"another owner", other_owner, "Arrangement", false});
    Window_Spec instance_only = live_window("Set 1 - Arrangement");
    instance_only.res_name = "Live";
    instance_only.res_class = "Other";
    cases.push_back({"Live only as the class instance", instance_only, "Arrangement", false});
    Window_Spec no_class = live_window("Set 1 - Arrangement");
    no_class.res_name.clear();
    no_class.res_class.clear();
    cases.push_back({"no WM_CLASS", no_class, "Arrangement", false});
    cases.push_back({"named exactly Max for Live", live_window("Max for Live"), "Max", false});
    cases.push_back({"Max for Live and more", live_window("Max for Live Editor"), "Editor", true});
    Window_Spec unmapped = live_window("Set 1 - Arrangement");
    unmapped.mapped = false;
    cases.push_back({"not mapped", unmapped, "Arrangement", false});
    Window_Spec old_name_only = live_window("");
    old_name_only.wm_name = "Set 1 - Session";
    cases.push_back({"WM_NAME only", old_name_only, "Session", true});
    Window_Spec both_names = live_window("New Arrangement");
    both_names.wm_name = "Old Session";
    cases.push_back({"_NET_WM_NAME before WM_NAME", both_names, "Old", false});
    // Only the name's first 127 bytes are searched: after 127 x's, "Arr" sits at bytes 127 to 129
    // and is missed; after 124 x's, it sits at bytes 124 to 126 and is found.
    cases.push_back({"the text past 127 bytes", live_window(std::string(127, 'x') + "Arrangement"), "Arr", false});
    cases.push_back({"the text within 127 bytes", live_window(std::string(124, 'x') + "Arrangement"), "Arr", true});
    return cases;
}

class WindowRectTest : public X_Test {};

TEST_F(WindowRectTest, OwnerAndNameRules) {
    for (const Rect_Case& c : rect_cases()) {
        SCOPED_TRACE(c.what);
        X_Test_Client::Shown shown = client->create(c.spec);
        std::vector<int> rect = Util::get_window_rect(c.title);
        if (c.found) EXPECT_EQ(rect, (std::vector<int>{c.spec.x, c.spec.y, c.spec.w, c.spec.h}));
        else EXPECT_EQ(rect, NONE);
        // The top window is destroyed so that the next case's lookup cannot match what this case
        // left behind.
        client->destroy(shown.top);
    }
}

// Even when the window is reparented into a frame, the lookup still answers with the spec's
// position and size.
TEST_F(WindowRectTest, ReparentedClientGivesItsFramesBounds) {
    Window_Spec spec = live_window("Set 1 - Arrangement");
    spec.framed = true;
    client->create(spec);
    EXPECT_EQ(Util::get_window_rect("Arrangement"), (std::vector<int>{spec.x, spec.y, spec.w, spec.h}));
}

// The later-created window is stacked on top, so its x of 700 comes first; raising the first
// window makes 40 come first instead.
TEST_F(WindowRectTest, TopmostMatchComesFirst) {
    Window_Spec lower = live_window("Set 1 - Arrangement");
    Window_Spec upper = live_window("Set 2 - Arrangement");
    upper.x = 700;
    X_Test_Client::Shown first = client->create(lower);
    client->create(upper);
    EXPECT_EQ(Util::get_window_rect("Arrangement")[0], upper.x);
    client->raise(first.top);
    EXPECT_EQ(Util::get_window_rect("Arrangement")[0], lower.x);
}

// The list is taken before the topmost window is destroyed, so querying that window raises an X
// error, which the connection counts. The search then goes on to the next window, which lies at x
// 800.
TEST_F(WindowRectTest, WindowGoneBetweenListAndQueryIsPassedOver) {
    Window_Spec gone = live_window("Set 1 - Arrangement");
    Window_Spec stays = live_window("Set 2 - Arrangement");
    stays.x = 800;
    client->create(stays);
    X_Test_Client::Shown vanishing = client->create(gone);  // topmost: looked at first

    X_Connection x;
    ASSERT_TRUE(x.is_open());
    X_Window_Finder finder(x);
    std::vector<Window> listed = finder.top_levels();
    client->destroy(vanishing.top);

    EXPECT_EQ(finder.find("Arrangement", listed), (std::vector<int>{stays.x, stays.y, stays.w, stays.h}));
    EXPECT_GT(x.error_count(), 0u);
}

// A second connection creates and destroys a matching window 200 times while lookups run. Every
// answer must be either a full rectangle or NONE, and at least one lookup runs even if the churn
// ends first.
TEST_F(WindowRectTest, WindowsComingAndGoingDuringLookups) {
    constexpr int ROUNDS = 200;
    std::atomic<bool> done{false};
    std::thread churn([&] {
        X_Test_Client other;
        for (int i = 0; i < ROUNDS && other.is_open(); ++i) {
            X_Test_Client::Shown w = other.create(live_window("Churn - Arrangement"));
            other.destroy(w.top);
        }
        done = true;
    });
    int lookups = 0;
    while (!done || lookups == 0) {
        std::vector<int> rect = Util::get_window_rect("Arrangement");
        EXPECT_TRUE(rect.size() == 4 || rect == NONE);
        ++lookups;
    }
    churn.join();
}

// These handlers do nothing; only their addresses are compared.
int sentinel_handler(Display*, XErrorEvent*) { return 0; }
int sentinel_io_handler(Display*) { return 0; }

// Setting the handlers back returns the ones in place at that moment, so the sentinels must come
// back. This shows that both calls restored them, and it also leaves the process with its handlers
// from before the test.
TEST_F(WindowRectTest, ErrorHandlersInPlaceBeforeArePutBack) {
    XErrorHandler before = XSetErrorHandler(&sentinel_handler);
    XIOErrorHandler io_before = XSetIOErrorHandler(&sentinel_io_handler);
    Util::get_window_rect("Arrangement");
    uint8_t* pixels = nullptr;
    int w = 16, h = 16;
    pixels = Util::capture_screen(0, 0, &w, &h);
    std::free(pixels);
    EXPECT_EQ(XSetIOErrorHandler(io_before), &sentinel_io_handler);
    EXPECT_EQ(XSetErrorHandler(before), &sentinel_handler);
}

}  // namespace
