// The whole chain: zem-host runs a patch with a qor_zem object under Max for
// Live (@m4l 1); the object's link finds the built library (through
// ZEM_CUSTOM_LIBUSB) and shares the display that the stand-in display
// process holds. The frames the controller receives show the banner, its
// fade into the display process's picture, then the object's picture in its
// viewport with the display process's around it; when the object's
// heartbeats stop the display process's picture comes back, a heartbeat
// brings the object's again, and freeing the object ends sharing.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Banner.h"
#include "Push2_Frame.h"
#include "Shared_Display.h"
#include "Shared_Record.h"

namespace {

using namespace frame_checks;
using namespace std::chrono_literals;

constexpr Area FULL{0, 0, Push2_Frame::WIDTH, Push2_Frame::HEIGHT};
constexpr Area VIEWPORT{200, 40, 320, 80};
// The object's picture: one colour, given to `fill` with its bytes swapped.
constexpr uint16_t FILL_PIXEL = 0x07E0;
constexpr int FILL_VALUE = ((FILL_PIXEL & 0xFF) << 8) | (FILL_PIXEL >> 8);
// What the banner's fade leaves unexplained: the display process's bar.
constexpr double FADE_SHARE = 0.9;
constexpr int FADE_SAMPLE_STEP = 8;

uint16_t banner_pixel(int x, int y) {
    const size_t at = Push2_Frame::offset(x, y);
    return uint16_t(p_banner_buf[at] | p_banner_buf[at + 1] << 8);
}

uint16_t fill_pixel(int, int) {
    return FILL_PIXEL;
}

enum class Shown { daw, banner, fade, object, other };

struct Seen {
    Shown shown;
    int fade;  // for Shown::fade
};

Seen classify(const Sim_Frame& f) {
    if (shows(f, FULL, banner_pixel)) return {Shown::banner, 0};
    if (shows(f, VIEWPORT, fill_pixel) && daw_share(f, VIEWPORT) == 1.0) return {Shown::object, 0};
    if (daw_share(f) == 1.0) return {Shown::daw, 0};
    const int fade = fade_of(f, FULL, banner_pixel, Daw_Line(f, Daw_Line::NO_LINE), FADE_SHARE, FADE_SAMPLE_STEP);
    return fade >= 0 ? Seen{Shown::fade, fade} : Seen{Shown::other, 0};
}

// The record as the display process and the plug-in share it, read only.
class Record_View {
public:
    explicit Record_View(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        void* address = mmap(nullptr, sizeof(shared_state), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (address != MAP_FAILED) record = static_cast<const volatile shared_state*>(address);
    }
    ~Record_View() {
        if (record) munmap(const_cast<shared_state*>(record), sizeof(shared_state));
    }
    const volatile shared_state* operator->() const { return record; }
    bool ok() const { return record != nullptr; }

private:
    const volatile shared_state* record = nullptr;
};

class Zem_Host_Share : public Shared_Display {
protected:
    void SetUp() override {
        Shared_Display::SetUp();
        if (HasFatalFailure()) return;
        sim.set_keep(KEEP_FRAMES);
        host = std::make_unique<Child_Process>(std::vector<std::string>{ZEM_HOST_PATH, "--plugin", PLUGIN_PATH, "-"},
                                               child_env(false), path("zem-host.txt"));
        ASSERT_TRUE(host->started());
    }
    void TearDown() override {
        host.reset();
        Shared_Display::TearDown();
    }

    // Every frame from now on, classified, until `done` says so (given the
    // frames seen so far) or the time is up.
    template <typename Done>
    std::vector<Seen> watch(Done done, std::chrono::seconds limit) {
        std::vector<Seen> seen;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && !done(seen)) {
            if (!sim.wait_for_frames(last_index + 1, 1s)) continue;
            for (const Sim_Frame& f : sim.frames()) {
                if (f.index <= last_index) continue;
                last_index = f.index;
                seen.push_back(classify(f));
            }
        }
        return seen;
    }
    bool printed(const std::string& text) const { return host->output().find(text) != std::string::npos; }
    static bool ends_with(const std::vector<Seen>& seen, Shown shown) {
        return !seen.empty() && seen.back().shown == shown;
    }

    static constexpr size_t KEEP_FRAMES = 4;
    uint64_t last_index = 0;
    std::unique_ptr<Child_Process> host;
};

TEST_F(Zem_Host_Share, ObjectPictureInItsViewportAfterTheBannerFadeUntilHeartbeatsStop) {
    ASSERT_TRUE(sim.wait_for_frames(sim.frame_count() + 1, FRAME_WAIT));
    last_index = sim.frame_count();
    // The viewport is kept while the banner shows and set when it has gone.
    const std::vector<std::string> script = {
        "new z qor_zem Share 1.0 @m4l 1",
        "z open",
        "z fill " + std::to_string(FILL_VALUE),
        "z set_m4l_viewport 0 1 200 40 320 80 0 0",
        "wait 8000",
        "echo idle",
    };
    for (const std::string& line : script) ASSERT_TRUE(host->write_line(line));

    // The banner, its fade into the display process's picture, the object's picture.
    const std::vector<Seen> opening =
        watch([&](const std::vector<Seen>& s) { return printed("idle") && ends_with(s, Shown::object); }, 120s);
    const std::string out = host->output();
    EXPECT_NE(out.find("[z] post: Using custom libusb: 1.3.0"), std::string::npos) << out;
    EXPECT_NE(out.find("[z] out 0: grabbed 1"), std::string::npos) << out;
    const auto first = [&](Shown shown) {
        return std::find_if(opening.begin(), opening.end(), [&](const Seen& s) { return s.shown == shown; });
    };
    const auto banner = first(Shown::banner);
    const auto fade = std::find_if(opening.begin(), opening.end(),
                                   [](const Seen& s) { return s.shown == Shown::fade && s.fade > 0 && s.fade < 63; });
    const auto object = first(Shown::object);
    ASSERT_NE(banner, opening.end()) << out;
    ASSERT_NE(fade, opening.end()) << out;
    ASSERT_NE(object, opening.end()) << out;
    EXPECT_LT(banner, fade);
    EXPECT_LT(fade, object);
    std::vector<int> steps;
    for (auto s = banner; s != object; ++s)
        if (s->shown == Shown::fade) steps.push_back(s->fade);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << "the fade goes one way";
    EXPECT_GE(std::set<int>(steps.begin(), steps.end()).size(), 8u) << "steps of 10 ms, frames of about 17 ms";
    EXPECT_EQ(std::count_if(object, opening.end(), [](const Seen& s) { return s.shown != Shown::object; }), 0)
        << "the object's picture stays while the object runs";

    // zem-host waits for its next script line: no clock runs, no heartbeat comes.
    Record_View record(shared_file);
    ASSERT_TRUE(record.ok());
    const std::vector<Seen> quiet = watch([](const std::vector<Seen>& s) { return ends_with(s, Shown::daw); }, 120s);
    ASSERT_TRUE(ends_with(quiet, Shown::daw)) << "the display process's picture came back";
    EXPECT_GE(record->heartbeat_count, 5000u) << "because the heartbeats stopped";
    EXPECT_EQ(record->use_zem, 1u) << "while sharing is still on";

    // Time passes again: the object's next heartbeat brings its picture back.
    ASSERT_TRUE(host->write_line("wait 5000"));
    const std::vector<Seen> resumed =
        watch([](const std::vector<Seen>& s) { return ends_with(s, Shown::object); }, 120s);
    EXPECT_TRUE(ends_with(resumed, Shown::object));

    // Freeing the object ends sharing.
    ASSERT_TRUE(host->write_line("free z"));
    ASSERT_TRUE(host->write_line("echo freed"));
    const std::vector<Seen> freed =
        watch([&](const std::vector<Seen>& s) { return printed("freed") && ends_with(s, Shown::daw); }, 120s);
    EXPECT_TRUE(ends_with(freed, Shown::daw));
    EXPECT_EQ(record->use_zem, 0u);
    host->close_input();
    EXPECT_EQ(host->wait(60s), 0) << host->output();
}

}  // namespace
