// The whole chain: zem-host runs a patch with a qor_zem object under Max for
// Live (@m4l 1); the object's link finds the built library (through
// ZEM_CUSTOM_LIBUSB) and shares the display that the stand-in display
// process holds. The frames the controller receives show the banner, its
// fade into the display process's picture, then the object's picture in its
// viewport with the display process's around it; when the object's
// heartbeats stop the display process's picture comes back, a heartbeat
// brings the object's again, and freeing the object ends sharing.
//
// zem-host runs in virtual time: its clocks (the banner's time, the fade's
// steps, the object's refreshes) move only in the `wait` lines the test
// writes, and the test looks at the frames after each one, so what it sees
// does not depend on how fast a busy machine runs either process.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Banner.h"
#include "engine/Lumadeck.h"
#include "Push2_Frame.h"
#include "Shared_Display.h"
#include "Shared_Record.h"

namespace {

using namespace frame_checks;
using namespace std::chrono_literals;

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
    if (shows(f, WHOLE_DISPLAY, banner_pixel)) return {Shown::banner, 0};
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
        host = std::make_unique<Child_Process>(
            std::vector<std::string>{ZEM_HOST_PATH, "--virtual", "--plugin", PLUGIN_PATH, "-"}, child_env(false),
            path("zem-host.txt"));
        ASSERT_TRUE(host->started());
    }
    void TearDown() override {
        host.reset();
        Shared_Display::TearDown();
    }

    // Lets ms of the host's time pass and waits until zem-host has run them
    // (an echo after the wait tells).
    void run(double ms) {
        const std::string mark = "step " + std::to_string(++steps);
        EXPECT_TRUE(host->write_line("wait " + std::to_string(ms)) && host->write_line("echo " + mark));
        const auto deadline = std::chrono::steady_clock::now() + START_WAIT;
        while (!printed("\n" + mark + "\n") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }
    // Runs ms of the host's time, then looks at the frames as they come until
    // one is what `want` wants, or `frames` have come (a frame on its way may
    // still show the time before); each is added to `seen`. True when the
    // wanted frame came.
    template <typename Want>
    bool step_until(double ms, Want want, std::vector<Seen>& seen, int frames = FRAMES_PER_STEP) {
        run(ms);
        return look_until(want, seen, frames);
    }
    template <typename Want>
    bool look_until(Want want, std::vector<Seen>& seen, int frames = FRAMES_PER_STEP) {
        for (int n = 0; n < frames; ++n) {
            const Sim_Frame f = later(1);
            last_index = f.index;
            seen.push_back(classify(f));
            if (want(seen.back())) return true;
        }
        return false;
    }
    static auto showing(Shown shown) {
        return [shown](const Seen& s) { return s.shown == shown; };
    }
    // Every frame that arrives, classified, until `done` says so (given the
    // frames seen so far) or the time is up. Frames are kept a few at a time,
    // so a watcher that falls briefly behind still sees each one.
    template <typename Done>
    std::vector<Seen> watch(Done done, std::chrono::seconds limit) {
        std::vector<Seen> seen;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && !done(seen)) {
            if (!sim.wait_for_frames(last_index + 1, 1s)) continue;
            for (const Sim_Frame& f : new_frames()) {
                last_index = f.index;
                seen.push_back(classify(f));
            }
        }
        return seen;
    }
    // The frames kept that arrived after last_index, oldest first; only the
    // newest is copied when it is the one new frame.
    std::vector<Sim_Frame> new_frames() const {
        std::vector<Sim_Frame> frames;
        if (sim.frame_count() == last_index + 1) {
            if (std::optional<Sim_Frame> f = sim.last_frame()) frames.push_back(std::move(*f));
        } else {
            frames = sim.frames();
        }
        frames.erase(std::remove_if(frames.begin(), frames.end(),
                                    [this](const Sim_Frame& f) { return f.index <= last_index; }),
                     frames.end());
        return frames;
    }
    bool printed(const std::string& text) const { return host->output().find(text) != std::string::npos; }
    static bool ends_with(const std::vector<Seen>& seen, Shown shown) {
        return !seen.empty() && seen.back().shown == shown;
    }

    // The display process's picture returns 5000 transfers (about 240
    // frames) after the last heartbeat; frames come slower on a busy machine.
    static constexpr auto WATCH_LIMIT = std::chrono::seconds(180);
    static constexpr size_t KEEP_FRAMES = 8;
    // How often the object refreshes under Max for Live, in host time.
    static constexpr double REFRESH_MS = 100;
    // Refreshes that show the object's picture staying while the object runs.
    static constexpr int OBJECT_STEPS = 10;
    // Refreshes within which the object's picture comes back: generous, as
    // an unchanged picture is not sent again at every refresh.
    static constexpr int RESUME_STEPS = 60;
    // Frames within which the state a step left shows: a generous bound.
    static constexpr int FRAMES_PER_STEP = 60;
    // Frames looked at after each refresh while the object's picture is
    // awaited: it may take several refreshes, each looked at in turn.
    static constexpr int FRAMES_PER_REFRESH = 4;
    int steps = 0;
    uint64_t last_index = 0;
    std::unique_ptr<Child_Process> host;
};

TEST_F(Zem_Host_Share, ObjectPictureInItsViewportAfterTheBannerFadeUntilHeartbeatsStop) {
    ASSERT_TRUE(sim.wait_for_frames(sim.frame_count() + 1, FRAME_WAIT));
    // The viewport is kept while the banner shows and set when it has gone.
    const std::vector<std::string> script = {
        "new z qor_zem Share 1.0 @m4l 1",
        "z set_trace 1",  // the banner's fade steps show as trace lines
        "z open",
        "z fill " + std::to_string(FILL_VALUE),
        "z set_m4l_viewport 0 1 200 40 320 80 0 0",
    };
    for (const std::string& line : script) ASSERT_TRUE(host->write_line(line));

    // The banner, for its whole time.
    constexpr double BANNER_MS = Lumadeck::BANNER_SECONDS * 1000;
    std::vector<Seen> opening;
    EXPECT_TRUE(step_until(0, showing(Shown::banner), opening)) << describe(opening);
    EXPECT_TRUE(step_until(BANNER_MS - Lumadeck::FADE_STEP_MS, showing(Shown::banner), opening)) << describe(opening);
    EXPECT_TRUE(fade_steps(host->output()).empty());
    // Its fade into the display process's picture, one step of the object's
    // at a time: after each step a frame shows the fade the object set last
    // (its trace line counts from 1, the fade from 0), and none shows a
    // later one. Fade 0 is the banner itself; once the banner's share has
    // rounded away, the display process's picture shows alone for the rest
    // of the fade.
    std::vector<std::string> wrong;
    bool faded_out = false;
    for (int n = 0; n < 2 * Lumadeck::FADE_STEPS && fade_steps(host->output()).size() < all_fade_steps().size(); ++n) {
        run(Lumadeck::FADE_STEP_MS);
        const std::vector<int> traced = fade_steps(host->output());
        if (traced.empty() || traced.size() == all_fade_steps().size()) continue;
        const int fade = traced.back() - 1;
        const size_t first = opening.size();
        const auto shows_fade = [&](const Seen& s) {
            if (s.shown == Shown::daw && fade > 0) faded_out = true;
            return faded_out ? s.shown == Shown::daw
                             : fade == 0 ? s.shown == Shown::banner : s.shown == Shown::fade && s.fade == fade;
        };
        if (!look_until(shows_fade, opening)) wrong.push_back("fade " + std::to_string(fade) + " never shown");
        for (size_t i = first; i < opening.size(); ++i)
            if (opening[i].shown == Shown::fade && opening[i].fade > fade)
                wrong.push_back("fade " + std::to_string(opening[i].fade) + " shown at " + std::to_string(fade));
    }
    // The object's picture, which stays while the object runs.
    for (int refresh = 0; refresh < OBJECT_STEPS; ++refresh)
        EXPECT_TRUE(step_until(REFRESH_MS, showing(Shown::object), opening)) << describe(opening);

    const std::string out = host->output();
    EXPECT_NE(out.find("[z] post: Using custom libusb: 1.3.0"), std::string::npos) << out;
    EXPECT_NE(out.find("[z] out 0: grabbed 1"), std::string::npos) << out;
    EXPECT_EQ(fade_steps(out), all_fade_steps());
    EXPECT_EQ(wrong, std::vector<std::string>{}) << describe(opening);
    EXPECT_NE(std::find_if(opening.begin(), opening.end(), showing(Shown::fade)), opening.end()) << describe(opening);
    const auto object = std::find_if(opening.begin(), opening.end(), showing(Shown::object));
    EXPECT_EQ(std::count_if(object, opening.end(), [](const Seen& s) { return s.shown != Shown::object; }), 0)
        << "the object's picture stays while the object runs: " << describe(opening);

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

    // Time passes again: the object's next refresh brings its picture back.
    std::vector<Seen> resumed;
    for (int refresh = 0; refresh < RESUME_STEPS && !ends_with(resumed, Shown::object); ++refresh)
        step_until(REFRESH_MS, showing(Shown::object), resumed, FRAMES_PER_REFRESH);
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
