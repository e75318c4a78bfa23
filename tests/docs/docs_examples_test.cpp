// The examples of the reference pages (docs/qor_zem.md, docs/zem-host.md).
// Each script in docs/examples runs through zem-host with the real plug-in
// and the simulated controller, and the lines and pictures the pages promise
// are looked for in what it prints and in the frames the controller gets.
// The pages quote the scripts: every zem block of a page must be a part of a
// script, every example in a table a line of one, and every output block
// what the script quoted before it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Png_Image.h"
#include "Tool_Run.h"

namespace {

namespace fs = std::filesystem;

const std::string EXAMPLES = std::string(DOCS_DIR) + "/examples";
constexpr int W = 960, H = 160;

// ---------------------------------------------------------------- pictures

// Red, green and blue from 0 to 1, as the pages give them.
struct Colour {
    double r, g, b;
};

const Colour BLACK{0, 0, 0}, WHITE{1, 1, 1}, RED{1, 0, 0}, GREEN{0, 1, 0}, BLUE{0, 0, 1}, YELLOW{1, 1, 0};
const Colour AMBER{1, 0.6, 0};

// The display keeps 5 or 6 bits of a channel: a colour is found within
// this much of what the page says.
constexpr double TOLERANCE = 0.08;

// A rectangle of a frame, in which every pixel shows the colour, or at
// least one does (text: its ink).
struct Look {
    int x, y, w, h;
    Colour colour;
    bool every;
    double tolerance;
};

Look all(int x, int y, int w, int h, Colour c, double tolerance = TOLERANCE) {
    return {x, y, w, h, c, true, tolerance};
}

Look some(int x, int y, int w, int h, Colour c) {
    return {x, y, w, h, c, false, TOLERANCE};
}

using Picture = std::vector<Look>;

bool near(const uint8_t* px, const Colour& c, double tolerance) {
    const double want[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(px[i] / 255.0 - want[i]) > tolerance) return false;
    return true;
}

bool shows(const Png_Image& frame, const Look& look) {
    if (frame.width() != W || frame.height() != H) return false;
    for (int y = look.y; y < look.y + look.h; ++y) {
        for (int x = look.x; x < look.x + look.w; ++x) {
            const bool match = near(&frame.rgba()[(size_t(y) * W + x) * 4], look.colour, look.tolerance);
            if (match != look.every) return !look.every;
        }
    }
    return look.every;
}

size_t looks_shown(const Png_Image& frame, const Picture& picture) {
    return size_t(std::count_if(picture.begin(), picture.end(), [&](const Look& l) { return shows(frame, l); }));
}

std::string describe(const Look& l) {
    std::ostringstream s;
    s << (l.every ? "all of " : "some of ") << l.w << "x" << l.h << " at " << l.x << "," << l.y << " in ("
      << l.colour.r << ", " << l.colour.g << ", " << l.colour.b << ")";
    return s.str();
}

// ---------------------------------------------------------------- texts

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A script line without its comment: a # that starts a word outside quotes.
std::string without_comment(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') ++i;
        else if (c == '"') quoted = !quoted;
        else if (c == '#' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return trim(line.substr(0, i));
    }
    return trim(line);
}

// The first wanted text that is not a part of a line after the line where
// the one before it was found; empty when every one is.
std::string missing_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at].find(w) == std::string::npos) ++at;
        if (at == lines.size()) return w;
        ++at;
    }
    return "";
}

// ---------------------------------------------------------------- a run

// Sets an environment variable (or removes it) for as long as it lives.
class Scoped_Env {
public:
    Scoped_Env(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) before = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Scoped_Env() {
        if (before) setenv(name, before->c_str(), 1);
        else unsetenv(name);
    }
    Scoped_Env(const Scoped_Env&) = delete;
    Scoped_Env& operator=(const Scoped_Env&) = delete;

private:
    const char* name;
    std::optional<std::string> before;
};

// One run of an example script in a folder of its own, in virtual time with
// the simulated controller. HOME and the snapshot file point into the
// folder and no X display is named, so that the run writes nowhere else
// and always sees the same.
class Example_Run {
public:
    explicit Example_Run(const std::string& script) { run(EXAMPLES + "/" + script); }
    // The script's text run from a file in the run's folder.
    Example_Run(const std::string& name, const std::string& text) {
        const std::string path = tool.dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        run(path);
    }

    std::vector<Png_Image> frames() const {
        const std::vector<std::string> names = Tool_Run::png_files(tool.dir() + "/frames");
        std::vector<Png_Image> pictures(names.size());
        std::string error;
        for (size_t i = 0; i < names.size(); ++i) pictures[i].read(names[i], &error);
        return pictures;
    }

    std::string file(const std::string& name) const { return slurp(tool.dir() + "/" + name); }
    std::string printed() const { return tool.out + tool.err; }

    Tool_Run tool;
    int exit_code = -1;
    std::vector<std::string> lines;

private:
    void run(const std::string& path) {
        const std::string dir = tool.dir();
        const Scoped_Env home("HOME", dir.c_str());
        const Scoped_Env snapshot("ZEM_SNAPSHOT_PATH", (dir + "/zem_snapshot.h").c_str());
        const Scoped_Env display("DISPLAY", nullptr);
        exit_code = tool.run({"--plugin", TEST_PLUGIN_PATH, "--virtual", "--sim", dir + "/frames", path});
        lines = tool.lines();
    }
};

// ---------------------------------------------------------------- the examples

// The script run again with one of its lines replaced, most often a wait
// cut short: what shows only because the wait lets a tick of the refresh
// clock come (or only because of the line replaced) must not show then, and
// what shows for another reason (a message, `redraw 1`) still does. A cut
// that ends the script leaves out the lines after it.
struct Cut_Line {
    std::string line;                    // a line of the script, without its comment
    std::string cut;                     // the line in its place
    std::vector<Picture> shown = {};     // shown by frames of the cut run, in this order
    std::vector<Picture> not_shown = {}; // each shown by no frame of the cut run
    bool ends = false;                   // the cut run ends with the line put in
};

struct Example {
    const char* script;
    std::vector<std::string> lines = {};     // parts of printed lines, in this order
    std::vector<Picture> pictures = {};      // shown by frames in this order
    std::vector<std::string> errors = {};    // parts of the only error and warning lines allowed
    std::vector<std::pair<std::string, std::string>> files = {};  // written into the run's folder: name, a part
    std::vector<Cut_Line> cuts = {};  // each a run of its own
};

// The Session layout's cells: 118 x 15 pixels, 120 x 16 apart.
constexpr int SX = 120, SY = 16;
// The Sequence layout's note grid: from (120, 20), steps 52 pixels apart.
constexpr int GX = 120, GY = 20, STEP = 52;
// Its rows with 8 lanes (the first four are a pixel taller) and with 4.
constexpr int lane8(int row) { return GY + 17 * row + std::min(row, 4); }
constexpr int lane4(int row) { return GY + 35 * row; }

const Colour PALE_RED{1, 0.21, 0.21};      // velocity 100 in red
const Colour TILE{0.2, 0.2, 0.2};           // a tile of an even beat
const Colour ODD_TILE{0.3, 0.3, 0.3};       // and of an odd one
const Colour LIT_TILE{0.6, 0.6, 0.6};       // a tile of the lighter lane
const Colour HAT{0.29, 0.29, 1};           // velocity 90 in blue
const Colour SESSION_RED{0.8, 0.1, 0.1};
const Colour PICTURE_AT_100_100{33 / 255.0, 28 / 255.0, 99 / 255.0};
const Colour PICTURE_AT_500_100{107 / 255.0, 32 / 255.0, 107 / 255.0};

// notes-clip.zem: the notes, the header and the large cell.
const Picture NOTES_CLIP = {all(3, 143, 230, 12, PALE_RED), all(243, 103, 110, 12, RED), all(483, 83, 50, 12, RED),
                            all(63, 143, 50, 12, PALE_RED), some(0, 0, 318, 30, WHITE), some(640, 0, 318, 30, WHITE),
                            some(0, 30, 960, 48, WHITE)};
// late-open.zem: the banner, and the text in the Session layout.
const Picture BANNER = {all(10, 10, 1, 1, {0, 20 / 255.0, 115 / 255.0}), all(900, 20, 1, 1, {140 / 255.0, 20 / 255.0, 189 / 255.0})};
const Picture HELLO = {some(0, 0, 118, 15, WHITE), all(0, SY, W, H - SY, BLACK)};
// sequence-clip.zem after highlight_note 38: the lane of 38 (row 5) lighter
// at once, the names as they were; then, at the tick, D 1 lit and C 1 not.
const Picture LANE_MOVED = {all(GX + STEP + 3, lane8(5) + 3, 44, 10, LIT_TILE), all(GX + STEP + 3, lane8(7) + 3, 44, 10, TILE),
                            all(2, lane8(7) + 2, 4, 4, WHITE), all(2, lane8(5) + 2, 4, 4, BLACK)};
const Picture NAME_MOVED = {all(2, lane8(5) + 2, 4, 4, WHITE), all(2, lane8(7) + 2, 4, 4, BLACK)};
// empty-grid.zem: what the four keywords drew, each part alone (tiles,
// the lighter lane, its lit name, the lane names), and all of it.
const std::vector<Picture> EMPTY_GRID_PARTS = {{all(GX + STEP + 3, lane8(3) + 3, 44, 10, TILE)},
                                               {all(GX + STEP + 3, lane8(2) + 3, 44, 10, LIT_TILE)},
                                               {all(2, lane8(2) + 2, 4, 4, WHITE)},
                                               {some(0, lane8(0), 115, 17, WHITE)}};
Picture all_of(const std::vector<Picture>& parts) {
    Picture whole;
    for (const Picture& p : parts) whole.insert(whole.end(), p.begin(), p.end());
    return whole;
}
// folded-clip.zem: C 1 and D 1 with their notes, the lane above them
// nameless; then E 1 with the note of the new pitch.
const Picture FOLDED = {all(GX + 3, lane4(3) + 3, 44, 25, RED), all(GX + 4 * STEP + 3, lane4(2) + 3, 44, 25, RED),
                        all(0, lane4(1), 115, 34, BLACK)};
const Look NEW_PITCH_NOTE = all(GX + 8 * STEP + 3, lane4(1) + 3, 44, 25, RED);

// note-grid.zem's first page: notes, tiles, the loop, and Snare's lane lit.
const Picture NOTE_GRID_FIRST_PAGE = {
    all(GX + 3, lane4(3) + 3, 44, 25, BLUE), all(GX + 4 * STEP + 3, lane4(2) + 3, 44, 25, BLUE),
    all(GX + 2 * STEP + 3, lane4(1) + 3, 44, 25, HAT), all(GX + STEP + 3, lane4(2) + 3, 44, 25, LIT_TILE),
    all(GX + STEP + 3, lane4(0) + 3, 44, 25, {0.4, 0.3, 0.4}), all(2, lane4(2) + 2, 4, 4, WHITE),
    some(0, lane4(3), 115, 34, WHITE)};

const std::vector<Example>& examples() {
    static const std::vector<Example> table = {
        {"first-grid.zem",
         {"[a] out 0: grabbed 1"},
         {{all(4, 4, 10, 10, SESSION_RED), all(324, 4, 10, 10, {0.1, 0.6, 0.1}), all(644, 4, 10, 10, {0.1, 0.2, 0.8}),
           all(4, 84, 10, 10, {0.8, 0.7, 0.1}), all(324, 84, 10, 10, {0.6, 0.1, 0.7}),
           // The bar: 70 % of 318 pixels teal, the rest black.
           all(644, 84, 217, 10, {0.1, 0.7, 0.7}), all(863, 84, 95, 10, BLACK),
           // The gaps between the cells, and the labels: centred across, on a
           // baseline four fifths down, so Drums has its cell's colour above
           // and below it.
           all(318, 0, 2, 160, BLACK), all(0, 79, 960, 1, BLACK), all(0, 0, 318, 40, SESSION_RED),
           some(0, 40, 318, 25, WHITE), all(0, 65, 318, 14, SESSION_RED), all(0, 0, 120, 79, SESSION_RED),
           all(198, 0, 120, 79, SESSION_RED), some(0, 80, 318, 79, BLACK), some(640, 80, 318, 79, BLACK)}}},
        {"own-name.zem",
         {"[a] out 3: info \"has_fg: 0, has_bg: 0, has_erase: 0, has_overlay: 0, has_auto_fg: 0, has_view: 0"},
         {{all(4, 4, 10, 10, BLACK), all(644, 84, 300, 10, BLACK), some(0, 0, 318, 79, WHITE),
           some(640, 80, 318, 79, WHITE)}}},
        {"sequence-clip.zem",
         {"[a] out 0: note count 0", "[a] out 0: note steps_in_view 0 15"},
         // The frames the note lists send: tiles and the lighter lane, no
         // notes, the lane's name not lit; then the refresh at 3000 ms.
         {{all(GX + STEP + 3, lane8(2) + 3, 44, 10, TILE), all(GX + 3, lane8(7) + 3, 44, 10, LIT_TILE),
           all(2, lane8(7) + 2, 4, 4, BLACK)},
          {all(GX + 3, lane8(7) + 3, 44, 10, RED), all(GX + 4 * STEP + 3, lane8(5) + 3, 44, 10, PALE_RED),
           all(GX + 8 * STEP + 3, lane8(3) + 3, 200, 10, RED),
           // The muted note: grey inside a red outline.
           all(GX + 12 * STEP + 3, lane8(0) + 3, 40, 10, {0.5, 0.5, 0.5}), all(GX + 12 * STEP, lane8(0) + 3, 1, 10, RED),
           // Tiles of an even and an odd beat, the highlighted lane and its name.
           all(GX + STEP + 3, lane8(2) + 3, 44, 10, TILE),
           all(GX + 5 * STEP + 3, lane8(2) + 3, 44, 10, ODD_TILE),
           all(GX + STEP + 3, lane8(7) + 3, 44, 10, LIT_TILE), all(2, lane8(7) + 2, 4, 4, WHITE),
           some(0, lane8(0), 115, 17, WHITE)},
          LANE_MOVED,
          NAME_MOVED},
         {},
         {},
         // Ended before that refresh, the script shows neither a note nor the lit name.
         {{"wait 1000", "wait 800", {}, {{all(GX + 3, lane8(7) + 3, 44, 10, RED)}, {all(2, lane8(7) + 2, 4, 4, WHITE)}}, true},
          // The lane moves at once, its name at the refresh at 4500 ms only.
          {"wait 1500", "wait 1300", {LANE_MOVED}, {{all(2, lane8(5) + 2, 4, 4, WHITE)}}}}},
        {"late-open.zem",
         {"[a] out 0: grabbed 1"},
         {BANNER, HELLO},
         {},
         {},
         // The banner ends at 3000 ms, two ticks after the open; the refresh
         // due at the same moment comes after it and shows the text.
         {{"wait 600", "wait 400", {BANNER}, {HELLO}}, {"wait 600", "wait 500", {BANNER, HELLO}}}},
        {"empty-grid.zem",
         {},
         {all_of(EMPTY_GRID_PARTS),
          {all(GX + 3, lane8(7) + 3, 44, 10, RED), all(GX + 4 * STEP + 3, lane8(5) + 3, 44, 10, PALE_RED)},
          // The next page, sent at once: the note at step 18, no note at
          // step 4, no lit lane.
          {all(GX + 2 * STEP + 3, lane8(7) + 3, 44, 10, RED), all(GX + 4 * STEP + 3, lane8(5) + 3, 44, 10, ODD_TILE),
           all(GX + STEP + 3, lane8(2) + 3, 44, 10, TILE), all(2, lane8(2) + 2, 4, 4, BLACK)},
          {all(GX + 2 * STEP + 3, lane8(7) + 3, 44, 10, RED), all(GX + 3, lane8(7) + 3, 44, 10, BLACK)}},
         {},
         {},
         // Ended before the refresh at 4500 ms, no frame shows any of it; a
         // bang's frame shows it, all but the lit name.
         {{"wait 1500", "wait 1300", {}, EMPTY_GRID_PARTS, true},
          {"wait 1500", "a bang", {all_of({EMPTY_GRID_PARTS[0], EMPTY_GRID_PARTS[1], EMPTY_GRID_PARTS[3]})},
           {EMPTY_GRID_PARTS[2]}, true}}},
        {"folded-clip.zem",
         {},
         {FOLDED, {NEW_PITCH_NOTE, all(GX + 3, lane4(3) + 3, 44, 25, RED), some(0, lane4(1), 115, 34, WHITE)}},
         {},
         {},
         // Without the lock's end, the note of the new pitch shows in no frame:
         // not at the refresh at 4500 ms, after redraw 1 or after fold 1.
         {{"a update 1", "wait 0", {FOLDED}, {{NEW_PITCH_NOTE}}, true}}},
        {"notes-clip.zem",
         {"[a] out 3: error \"note: Not a note matrix: Notes_0_0_1\"", "[a] out 0: note steps_in_view 0 15"},
         {NOTES_CLIP},
         {"note: Not a note matrix: Notes_0_0_1"},
         {},
         // redraw 1 draws the notes: they show without the refresh at 3000 ms.
         {{"wait 1000", "wait 0", {NOTES_CLIP}}}},
        {"push1-line.zem",
         {"[a] out 0: grabbed 1"},
         {{some(0, 0, 239, 40, AMBER), all(0, 40, W, 40, BLACK), some(239, 80, 239, 40, AMBER),
           all(0, 120, W, 40, BLACK)}}},
        {"text-message.zem",
         {"[a] out 0: grabbed 1"},
         {{some(0, 5 * SY, 118, 15, WHITE), all(0, 6 * SY, 118, 15, BLACK), all(SX, 0, 118, 15, BLACK),
           some(7 * SX, 7 * SY, 118, 15, WHITE), some(7 * SX, 8 * SY, 118, 15, WHITE), some(0, 144, W, 16, WHITE)},
          {all(0, 0, W, H, RED)},
          {all(0, 0, W, 2 * SY, RED), all(0, 2 * SY, W, H - 2 * SY, BLACK)}}},
        {"text-props.zem",
         {"[a] out 3: info \"start: 23, end: 94, vis_pce: 50, w: 70, visible: 35\""},
         {{all(2, 2, 6, 4, SESSION_RED), all(SX + 2, 2, 6, 4, {0.2, 0.2, 0.6}), some(0, 0, 118, 15, WHITE),
           // Bars in row 3: at 60 %, at 30 % with the erase colour, and ranged.
           all(2, 3 * SY + 2, 66, 3, SESSION_RED), all(72, 3 * SY + 2, 44, 3, BLACK),
           all(SX + 2, 3 * SY + 2, 30, 3, SESSION_RED), all(SX + 37, 3 * SY + 2, 79, 3, {0.1, 0.1, 0.1}),
           all(2 * SX, 3 * SY + 2, 23, 10, SESSION_RED), all(2 * SX + 23, 3 * SY + 2, 1, 10, WHITE),
           all(2 * SX + 24, 3 * SY + 2, 34, 10, SESSION_RED), all(2 * SX + 59, 3 * SY + 2, 34, 10, BLACK),
           // Text at the middle of its cell: starting there, and ending there.
           all(0, 2 * SY, 57, 15, BLACK), some(59, 2 * SY, 59, 15, WHITE), all(2 * SX + 61, 2 * SY, 57, 15, BLACK),
           // Group connectors above row 1, the column and the row outlines.
           all(0, SY - 1, 230, 1, RED), all(2 * SX, SY - 1, 450, 1, GREEN), all(6 * SX, SY + 2, 3, 10, WHITE),
           all(0, 5 * SY + 2, 3, 10, {0.7, 0.7, 0}, 0.31)},
          {all(0, SY - 1, 230, 1, WHITE), all(2 * SX, SY - 1, 450, 1, WHITE)}}},
        {"note-grid.zem",
         {"[a] out 3: error \"note: Not a note matrix: Sequence_0_0_2\"", "[a] out 0: note steps_in_view 0 15",
          "[a] out 0: note count 4", "[a] out 0: note count 1"},
         {NOTE_GRID_FIRST_PAGE,
          {all(GX + 2 * STEP + 3, lane4(0) + 3, 44, 25, WHITE), all(GX + 2 * STEP + 3, lane4(3) + 3, 44, 25, WHITE),
           all(GX + 3 * STEP + 3, lane4(3) + 3, 44, 25, BLUE),
           all(GX + 8 * STEP + 3, lane4(0) + 3, 44, 25, {0.08, 0.08, 0.08})}},
         {"note: Not a note matrix: Sequence_0_0_2"},
         {},
         // Snare's name is lit by the refresh at 3000 ms: before it, the page turns.
         {{"wait 1000", "wait 800", {}, {NOTE_GRID_FIRST_PAGE}}}},
        {"display.zem",
         {"[a] out 0: grabbed 1"},
         {{all(100, 100, 1, 1, PICTURE_AT_100_100), all(500, 100, 1, 1, PICTURE_AT_500_100)},
          {all(0, 0, W, H, RED)},
          {all(0, 0, W, H, BLUE)},
          {all(0, 0, W, H, GREEN)}},
         {},
         {{"zem_snapshot.h", "uint8 p_banner_buf[] = {\n0, 248, 0, 248,"}}},
        {"apps.zem",
         {"[b] out 0: m4l_full 0", "[a] out 1: has_app Notes 1", "[b] out 1: control_surface push2",
          "[a] out 1: control tempo 120", "[b] out 1: control transport 1", "[a] out 1: option Loop 1",
          "[a] out 1: option Mode 1", "[b] out 1: active 1 1", "[b] out 1: control tempo 120",
          "[a] out 3: info \"dump_apps: surface: push2, show_menu: 0\"", "[b] out 1: master 1", "[a] out 1: master 1"},
         {{all(2, 2, 20, 5, YELLOW), all(SX + 2, 82, 20, 5, {0.2, 1, 0.2}), all(2 * SX + 2, 82, 20, 5, {0.2, 1, 0.2})},
          {all(SX + 2, 2, 20, 5, YELLOW), all(2, 2, 20, 5, BLACK)}}},
        {"sharing.zem",
         {"[a] out 2: debug \"set_m4l_viewport: x: 0, y: 0, w: 480, h: 160, xo: 0, yo: 0, fade: -1\"",
          "[a] out 2: debug close_m4l_viewport", "[a] out 2: debug restore_m4l_viewport"}},
        {"diagnostics.zem",
         {"[a] out 3: version 1.4.0", "[a] post: ZEM 1.4.0 (release-Product) Max: 800, OS: Linux ",
          "[a] out 2: debug", "[a] out 2: trace", "[a] out 3: info \"has_fg: 0", "[a] out 3: info \"live_master: 0"},
         {},
         {},
         {{"log.txt", "ZEM 1.4.0 (release-Product) Max: 800, OS: Linux "}, {"log.txt", "Add instance: Pictures"}}},
        {"capture.zem", {"[a] out 0: grabbed 1"}, {{all(0, 0, W, H, BLACK)}}, {"Cannot open X display: DISPLAY is not set"}},
        {"picture-text.zem",
         {"[a] out 0: grabbed 1"},
         {{all(100, 100, 1, 1, PICTURE_AT_100_100)}, {some(0, 0, 118, 25, WHITE), all(0, 30, W, 130, BLACK)}},
         {},
         {},
         // Sent before the banner ended, the picture shows at the refresh at 3000 ms only.
         {{"wait 3100", "wait 2900", {},
           {{all(100, 100, 1, 1, PICTURE_AT_100_100), all(500, 100, 1, 1, PICTURE_AT_500_100)}}}}},
        {"inlets.zem", {"[a] out 3: version 1.4.0", "[a] out 3: version 1.4.0"}},
    };
    return table;
}

// Why the pictures are not all shown by frames in their order; empty when
// they are.
std::string pictures_missing(const std::vector<Png_Image>& frames, const std::vector<Picture>& pictures) {
    size_t from = 0;
    for (size_t p = 0; p < pictures.size(); ++p) {
        const Picture& picture = pictures[p];
        size_t best = from, best_count = 0;
        while (from < frames.size() && looks_shown(frames[from], picture) < picture.size()) {
            const size_t n = looks_shown(frames[from], picture);
            if (n >= best_count) best = from, best_count = n;
            ++from;
        }
        if (from == frames.size()) {
            std::string why = "picture " + std::to_string(p) + " is in no frame; frame " + std::to_string(best + 1) +
                              " comes nearest but shows not";
            for (const Look& l : picture)
                if (best < frames.size() && !shows(frames[best], l)) why += "\n  " + describe(l);
            return why;
        }
        ++from;
    }
    return "";
}

// The example with its line cut; pictures named relative to the script's
// folder are named from there, as the copy runs elsewhere.
std::string cut_script(const std::string& script, const Cut_Line& cut) {
    std::string text;
    int replaced = 0;
    for (const std::string& line : split_lines(slurp(EXAMPLES + "/" + script))) {
        if (replaced && cut.ends) break;
        std::string kept = line;
        if (without_comment(line) == cut.line) {
            kept = cut.cut;
            ++replaced;
        } else if (line.rfind("png ", 0) == 0) {
            std::istringstream words(without_comment(line));
            std::string png, matrix, file;
            words >> png >> matrix >> file;
            if (fs::path(file).is_relative()) kept = "png " + matrix + " " + EXAMPLES + "/" + file;
        }
        text += kept + "\n";
    }
    EXPECT_EQ(replaced, 1) << script << " has not exactly one line " << cut.line;
    return text;
}

// gtest prints a test's parameter in the test's listing: the script's name.
void PrintTo(const Example& ex, std::ostream* os) {
    *os << ex.script;
}

class Docs_Example : public testing::TestWithParam<Example> {};

TEST_P(Docs_Example, RunsAndShowsWhatThePagesSay) {
    const Example& ex = GetParam();
    const Example_Run run(ex.script);
    ASSERT_EQ(run.exit_code, 0) << run.printed();

    EXPECT_EQ(missing_in_order(run.lines, ex.lines), "") << run.printed();
    for (const std::string& line : run.lines) {
        // The host's closing summaries count; the lines they count are checked here.
        const bool summary = line.rfind("zem-host: ", 0) == 0 && line.rfind("zem-host: line ", 0) != 0;
        const bool complaint = line.find("error") != std::string::npos || line.find("warn") != std::string::npos ||
                               line.find("WARN") != std::string::npos;
        if (summary || !complaint) continue;
        const bool allowed = std::any_of(ex.errors.begin(), ex.errors.end(),
                                         [&](const std::string& e) { return line.find(e) != std::string::npos; });
        EXPECT_TRUE(allowed) << line;
    }
    for (const auto& [name, part] : ex.files)
        EXPECT_NE(run.file(name).find(part), std::string::npos) << name << ": " << part;
    EXPECT_EQ(pictures_missing(run.frames(), ex.pictures), "");

    for (const Cut_Line& cut : ex.cuts) {
        SCOPED_TRACE(cut.line + " cut to " + cut.cut + (cut.ends ? ", the script ending there" : ""));
        const Example_Run run_cut(ex.script, cut_script(ex.script, cut));
        ASSERT_EQ(run_cut.exit_code, 0) << run_cut.printed();
        const std::vector<Png_Image> frames = run_cut.frames();
        EXPECT_EQ(pictures_missing(frames, cut.shown), "");
        for (const Picture& picture : cut.not_shown)
            for (size_t f = 0; f < frames.size(); ++f)
                EXPECT_LT(looks_shown(frames[f], picture), picture.size()) << "frame " << f + 1 << " shows it";
    }
}

std::string script_name(const testing::TestParamInfo<Example>& info) {
    std::string name = fs::path(info.param.script).stem().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Docs_Example, testing::ValuesIn(examples()), script_name);

TEST(Docs_Examples, EveryScriptIsRunAndChecked) {
    std::set<std::string> scripts, checked;
    for (const auto& e : fs::directory_iterator(EXAMPLES))
        if (e.path().extension() == ".zem") scripts.insert(e.path().filename().string());
    for (const Example& ex : examples()) checked.insert(ex.script);
    EXPECT_EQ(scripts, checked);
}

// ---------------------------------------------------------------- the pages

struct Block {
    std::string info;  // the word after the opening fence
    std::vector<std::string> lines;
};

std::vector<Block> fenced_blocks(const std::vector<std::string>& page) {
    std::vector<Block> blocks;
    bool inside = false;
    for (const std::string& line : page) {
        if (line.rfind("```", 0) == 0) {
            if (!inside) blocks.push_back({trim(line.substr(3)), {}});
            inside = !inside;
        } else if (inside) {
            blocks.back().lines.push_back(line);
        }
    }
    return blocks;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> result;
    std::string cell;
    bool code = false;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '`') code = !code;
        if (row[i] == '|' && !code) {
            result.push_back(trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return result;
}

// The code spans in the "example" column of every table.
std::vector<std::string> table_examples(const std::vector<std::string>& page) {
    std::vector<std::string> spans;
    long column = -1;
    bool header = true;
    for (const std::string& line : page) {
        if (line.rfind("|", 0) != 0) {
            header = true;
            continue;
        }
        const std::vector<std::string> row = cells(line);
        if (header) {
            const auto it = std::find(row.begin(), row.end(), "example");
            column = it == row.end() ? -1 : long(it - row.begin());
            header = false;
            continue;
        }
        if (column < 0 || size_t(column) >= row.size()) continue;
        const std::string& cell = row[size_t(column)];
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            spans.push_back(cell.substr(open + 1, close - open - 1));
            open = close + 1;
        }
    }
    return spans;
}

std::map<std::string, std::vector<std::string>> scripts() {
    std::map<std::string, std::vector<std::string>> all;
    for (const auto& e : fs::directory_iterator(EXAMPLES))
        if (e.path().extension() == ".zem") all[e.path().filename().string()] = split_lines(slurp(e.path().string()));
    return all;
}

// The script that holds these lines one after the other; empty when none does.
std::string script_holding(const std::map<std::string, std::vector<std::string>>& all,
                           const std::vector<std::string>& lines) {
    for (const auto& [name, script] : all)
        if (!lines.empty() && std::search(script.begin(), script.end(), lines.begin(), lines.end()) != script.end())
            return name;
    return "";
}

class Docs_Page : public testing::TestWithParam<const char*> {};

TEST_P(Docs_Page, QuotesTheScriptsAndWhatTheyPrint) {
    const std::vector<std::string> page = split_lines(slurp(std::string(DOCS_DIR) + "/" + GetParam()));
    ASSERT_FALSE(page.empty());
    const auto all = scripts();

    std::set<std::string> lines_of_scripts;
    for (const auto& [name, script] : all)
        for (const std::string& line : script) lines_of_scripts.insert(without_comment(line));
    const std::vector<std::string> spans = table_examples(page);
    for (const std::string& span : spans) EXPECT_EQ(lines_of_scripts.count(span), 1u) << "table example: " << span;

    std::string quoted;
    std::map<std::string, std::vector<std::string>> printed;
    const std::vector<Block> blocks = fenced_blocks(page);
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.info == "zem"; }));
    for (const Block& block : blocks) {
        if (block.info == "zem") {
            quoted = script_holding(all, block.lines);
            EXPECT_NE(quoted, "") << "no script holds the block starting " << block.lines.front();
        } else if (block.info == "output") {
            ASSERT_NE(quoted, "") << "an output block with no script quoted before it";
            if (!printed.count(quoted)) printed[quoted] = Example_Run(quoted).lines;
            EXPECT_EQ(missing_in_order(printed[quoted], block.lines), "") << quoted;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Docs_Page, testing::Values("qor_zem.md", "zem-host.md"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "qor_zem.md" ? std::string("qor_zem")
                                                                             : std::string("zem_host");
                         });

}  // namespace
