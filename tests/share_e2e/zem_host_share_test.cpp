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
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/Banner.h"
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
constexpr int FADE_SAMPLE_STEP = 4;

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

// The fade of a frame of the banner's fade. The display process sends a
// frame in 20 transfers of 8 lines, and the fade may move on between two of
// them, so each band of 8 lines is judged on its own; the frame's fade is
// the middle one of its bands (a band painted between two of the object's
// viewport calls may show the banner or the display process's picture
// alone). -1 when a band fits no fade.
int banner_fade(const Sim_Frame& f) {
    constexpr int BAND_LINES = Push2_Frame::HEIGHT / 20;
    const Daw_Line daw(f, Daw_Line::NO_LINE);
    std::vector<int> bands;
    for (int y = 0; y < Push2_Frame::HEIGHT; y += BAND_LINES) {
        const int fade = fade_of(f, Area{0, y, Push2_Frame::WIDTH, BAND_LINES}, banner_pixel, daw, FADE_SHARE,
                                 FADE_SAMPLE_STEP);
        if (fade < 0) return -1;
        bands.push_back(fade);
    }
    std::nth_element(bands.begin(), bands.begin() + bands.size() / 2, bands.end());
    return bands[bands.size() / 2];
}

Seen classify(const Sim_Frame& f) {
    if (shows(f, FULL, banner_pixel)) return {Shown::banner, 0};
    if (shows(f, VIEWPORT, fill_pixel) && shows_daw(f, VIEWPORT)) return {Shown::object, 0};
    if (shows_daw(f)) return {Shown::daw, 0};
    const int fade = banner_fade(f);
    return fade >= 0 ? Seen{Shown::fade, fade} : Seen{Shown::other, 0};
}

// The frames seen, in runs: "daw x12, banner x30, fade 3, fade 5, object x40".
std::string describe(const std::vector<Seen>& seen) {
    static const char* const names[] = {"daw", "banner", "fade", "object", "other"};
    std::string text;
    for (size_t i = 0; i < seen.size();) {
        size_t run = 1;
        while (i + run < seen.size() && seen[i + run].shown == seen[i].shown && seen[i].shown != Shown::fade) ++run;
        if (!text.empty()) text += ", ";
        text += names[int(seen[i].shown)];
        text += seen[i].shown == Shown::fade ? " " + std::to_string(seen[i].fade) : " x" + std::to_string(run);
        i += run;
    }
    return text;
}

// The numbers of the object's "banner fade: N" trace lines, in order.
std::vector<int> fade_steps(const std::string& output) {
    static const std::regex line("banner fade: ([0-9]+)");
    std::vector<int> steps;
    for (auto m = std::sregex_iterator(output.begin(), output.end(), line); m != std::sregex_iterator(); ++m)
        steps.push_back(std::stoi((*m)[1]));
    return steps;
}

std::vector<int> all_fade_steps() {
    std::vector<int> steps;
    for (int step = 1; step <= 64; ++step) steps.push_back(step);
    return steps;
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

    // The newest frame each time one has arrived, classified, until `done`
    // says so (given the frames seen so far) or the time is up. Frames that
    // arrive while one is being looked at are passed over: this process
    // also answers the display process's USB requests, and a test that
    // falls behind would slow the display process down.
    template <typename Done>
    std::vector<Seen> watch(Done done, std::chrono::seconds limit) {
        std::vector<Seen> seen;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && !done(seen)) {
            if (!sim.wait_for_frames(last_index + 1, 1s)) continue;
            const std::optional<Sim_Frame> f = sim.last_frame();
            if (!f || f->index <= last_index) continue;
            last_index = f->index;
            seen.push_back(classify(*f));
        }
        return seen;
    }
    bool printed(const std::string& text) const { return host->output().find(text) != std::string::npos; }
    static bool ends_with(const std::vector<Seen>& seen, Shown shown) {
        return !seen.empty() && seen.back().shown == shown;
    }

    // The display process's picture returns 5000 transfers (about 240
    // frames) after the last heartbeat; frames come slower on a busy machine.
    static constexpr auto WATCH_LIMIT = std::chrono::seconds(180);
    static constexpr size_t KEEP_FRAMES = 1;
    uint64_t last_index = 0;
    std::unique_ptr<Child_Process> host;
};

TEST_F(Zem_Host_Share, ObjectPictureInItsViewportAfterTheBannerFadeUntilHeartbeatsStop) {
    ASSERT_TRUE(sim.wait_for_frames(sim.frame_count() + 1, FRAME_WAIT));
    last_index = sim.frame_count();
    // The viewport is kept while the banner shows and set when it has gone.
    const std::vector<std::string> script = {
        "new z qor_zem Share 1.0 @m4l 1",
        "z set_trace 1",  // the banner's fade steps show as trace lines
        "z open",
        "z fill " + std::to_string(FILL_VALUE),
        "z set_m4l_viewport 0 1 200 40 320 80 0 0",
        "wait 8000",
        "echo idle",
    };
    for (const std::string& line : script) ASSERT_TRUE(host->write_line(line));

    // The banner, its fade into the display process's picture, the object's picture.
    const std::vector<Seen> opening =
        watch([&](const std::vector<Seen>& s) { return printed("idle") && ends_with(s, Shown::object); }, WATCH_LIMIT);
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
    ASSERT_NE(banner, opening.end()) << describe(opening) << "\n" << out;
    ASSERT_NE(fade, opening.end()) << describe(opening) << "\n" << out;
    ASSERT_NE(object, opening.end()) << describe(opening) << "\n" << out;
    EXPECT_LT(banner, fade);
    EXPECT_LT(fade, object);
    std::vector<int> steps;
    for (auto s = banner; s != object; ++s)
        if (s->shown == Shown::fade) steps.push_back(s->fade);
    // The object makes all 64 steps, 10 ms apart; the frames, about 17 ms
    // apart (slower on a busy machine), show some of them, in order.
    EXPECT_EQ(fade_steps(out), all_fade_steps());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << describe(opening);
    EXPECT_GE(std::set<int>(steps.begin(), steps.end()).size(), 3u) << describe(opening);
    EXPECT_EQ(std::count_if(object, opening.end(), [](const Seen& s) { return s.shown != Shown::object; }), 0)
        << "the object's picture stays while the object runs";

    // zem-host waits for its next script line: no clock runs, no heartbeat comes.
    Record_View record(shared_file);
    ASSERT_TRUE(record.ok());
    const std::vector<Seen> quiet =
        watch([](const std::vector<Seen>& s) { return ends_with(s, Shown::daw); }, WATCH_LIMIT);
    ASSERT_TRUE(ends_with(quiet, Shown::daw))
        << "the display process's picture came back: " << describe(quiet) << ", heartbeat count "
        << record->heartbeat_count << ", use_zem " << record->use_zem << "\n"
        << host->output();
    EXPECT_GE(record->heartbeat_count, 5000u) << "because the heartbeats stopped";
    EXPECT_EQ(record->use_zem, 1u) << "while sharing is still on";

    // Time passes again: the object's next heartbeat brings its picture back.
    ASSERT_TRUE(host->write_line("wait 5000"));
    const std::vector<Seen> resumed =
        watch([](const std::vector<Seen>& s) { return ends_with(s, Shown::object); }, WATCH_LIMIT);
    EXPECT_TRUE(ends_with(resumed, Shown::object)) << describe(resumed);

    // Freeing the object ends sharing.
    ASSERT_TRUE(host->write_line("free z"));
    ASSERT_TRUE(host->write_line("echo freed"));
    const std::vector<Seen> freed =
        watch([&](const std::vector<Seen>& s) { return printed("freed") && ends_with(s, Shown::daw); }, WATCH_LIMIT);
    EXPECT_TRUE(ends_with(freed, Shown::daw)) << describe(freed);
    EXPECT_EQ(record->use_zem, 0u);
    host->close_input();
    EXPECT_EQ(host->wait(60s), 0) << host->output();
}

}  // namespace
