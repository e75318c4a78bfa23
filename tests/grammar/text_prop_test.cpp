// The property keywords of a text matrix: the per-cell setters and their
// feature flags, cell addresses, argument groups, dims, and the completion
// step that draws what a keyword left dirty.
#include <functional>
#include <set>
#include <utility>

#include "Prop_Test.h"

namespace {

using Flag = bool Lumadeck::Features::*;
using F = Lumadeck::Features;

// Tests the property keywords a text matrix takes through prop. Each setter writes a field of the
// cells it addresses only while its feature flag in engine->features is on, or always when it has
// no flag. It may mark those cells dirty and logs one debug line, and the completion step that
// ends every message then runs. Prop_Keywords sets on_timer so that step draws nothing and the
// marks can be read. Prop_Completion draws at once, so prop's result tells whether the display
// changed. Errors are read from out's "err" lines and cell rectangles from its "trace" lines.
// rgba_is compares the four channels exactly.
bool rgba_is(const float* c, float r, float g, float b, float a) {
    return c[0] == r && c[1] == g && c[2] == b && c[3] == a;
}

}  // namespace

// With the engine refreshing on its timer only, the completion step draws
// nothing, so what a keyword marked stays visible.
class Prop_Keywords : public Prop_Test {
protected:
    void SetUp() override {
        Prop_Test::SetUp();
        // Everything is drawn first so that no cell is dirty before the keyword runs. The output
        // and raster records are then cleared, so only what the keyword produced is counted.
        draw_all();
        // While the engine refreshes on its timer, the completion step leaves marked cells dirty
        // and prop returns false, which the cases below rely on.
        engine->on_timer = true;
        out.clear();
        raster.forget();
    }
};

// Each case runs twice, with its flag off and then on. The number in each log line matches the
// message's atom count: "text fg 0 0 1 0 0 1" is text, fg and six numbers, so 8.
TEST_F(Prop_Keywords, EachSetterChangesItsFieldOnlyWhileItsFlagIsSet) {
    struct Case {
        const char* body;
        Flag flag;  // null: acts without a flag
        std::function<bool(const Text_Cell&)> changed;
        bool marks_dirty;
        const char* log_line;
    } cases[] = {
        {"text fg 0 0 1 0 0 1", &F::has_fg, [](const Text_Cell& c) { return rgba_is(c.fg, 1, 0, 0, 1); }, true,
         "text_fg: 8"},
        {"text bg 0 0 0 1 0 1", &F::has_bg, [](const Text_Cell& c) { return rgba_is(c.bg, 0, 1, 0, 1); }, true,
         "text_bg: 8"},
        {"text erase 0 0 0 0 1 1", &F::has_erase, [](const Text_Cell& c) { return rgba_is(c.erase, 0, 0, 1, 1); },
         true, "text_erase: 8"},
        {"text overlay 0 0 1 1 0 0.5", &F::has_overlay,
         [](const Text_Cell& c) { return rgba_is(c.overlay, 1, 1, 0, 0.5f); }, true, "text_overlay: 8"},
        {"text align 0 0 2", &F::has_align, [](const Text_Cell& c) { return c.align == 2; }, true, "text_align: 5"},
        {"text size 0 0 31", &F::has_size, [](const Text_Cell& c) { return c.size == 31; }, true, "text_size: 5"},
        {"text font 0 0 Arial", &F::has_font, [](const Text_Cell& c) { return c.font == "Arial"; }, true,
         "text_font: 5"},
        {"text font 0 0 7", &F::has_font, [](const Text_Cell& c) { return c.font.empty(); }, true, "text_font: 5"},
        {"text face 0 0 italic", &F::has_face, [](const Text_Cell& c) { return c.face == "italic"; }, true,
         "text_face: 5"},
        {"text auto_fg 0 0 0", &F::has_auto_fg, [](const Text_Cell& c) { return !c.auto_fg; }, false,
         "text_auto_fg: 5"},
        {"text view 0 0 40", &F::has_view, [](const Text_Cell& c) { return c.v == 40 && c.value_changed; }, true,
         "text_view: 5"},
        {"text rview 0 0 40 10 90", &F::has_view,
         [](const Text_Cell& c) { return c.v == 40 && c.range_start == 10 && c.range_end == 90; }, true,
         "range_text_view: 7"},
        {"text use_erase 0 0 1", nullptr, [](const Text_Cell& c) { return c.use_erase; }, false,
         "text_set_bar_pce_erase: 5"},
    };
    for (const Case& k : cases) {
        for (const bool flag_on : {false, true}) {
            // TearDown then SetUp gives every case and flag state a fresh, fully drawn fixture, so
            // marks and log lines of the previous run do not carry over.
            TearDown();
            SetUp();
            if (k.flag) engine->features.*k.flag = flag_on;
            // use_erase has no flag, so it acts in both runs. Every other case acts only in the
            // run with its flag on.
            const bool acts = flag_on || !k.flag;
            // Nothing is drawn on the timer, so prop returns false even when the setter acted.
            EXPECT_FALSE(prop(k.body)) << k.body;
            EXPECT_EQ(k.changed(cell(0, 0)), acts) << k.body << ", flag " << flag_on;
            // auto_fg and use_erase change their field without marking the cell.
            EXPECT_EQ(cell(0, 0).dirty, acts && k.marks_dirty) << k.body << ", flag " << flag_on;
            EXPECT_EQ(dirty_count(), acts && k.marks_dirty ? 1 : 0) << k.body << ": only the addressed cell";
            EXPECT_EQ(out.count("debug", k.log_line), acts ? 1 : 0) << k.body << ", flag " << flag_on;
            // The completion summary appears once whether or not the setter acted.
            EXPECT_EQ(out.count("debug", "processed: 1, force_update: 0"), 1) << k.body;
            EXPECT_TRUE(out.at("err").empty()) << k.body;
        }
    }
}

TEST_F(Prop_Keywords, AColourSetterLeavesACellWithTheSameColourUntouched) {
    engine->features.has_fg = true;
    prop("text fg 0 0 1 0 0 1");
    ASSERT_TRUE(cell(0, 0).dirty);
    // The mark is cleared by hand so that only the second call can set it again.
    cell(0, 0).dirty = false;
    prop("text fg 0 0 1 0 0 1");
    EXPECT_FALSE(cell(0, 0).dirty);
}

// Alpha goes from 1 to 1 in the second call, so only the colour changes. The third call shows that
// the setter never clears a mark that is already set.
TEST_F(Prop_Keywords, OverlayMarksACellOnlyWhenTheAlphaChanges) {
    engine->features.has_overlay = true;
    prop("text overlay 0 0 1 0 0 1");
    EXPECT_TRUE(cell(0, 0).dirty);
    cell(0, 0).dirty = false;
    prop("text overlay 0 0 0 1 0 1");
    EXPECT_TRUE(rgba_is(cell(0, 0).overlay, 0, 1, 0, 1));
    EXPECT_FALSE(cell(0, 0).dirty) << "same alpha: a colour change alone does not mark";
    cell(0, 0).dirty = true;
    prop("text overlay 0 0 0 0 1 1");
    EXPECT_TRUE(cell(0, 0).dirty) << "a marked cell stays marked";
}

// On the 8 by 6 grid, -1 selects a whole axis and "a-b" an inclusive range. "2-" runs to the last
// column, and 1.7 truncates to 1. A reversed range such as 5-3, or a position outside the grid
// such as 9 or -2, selects nothing. 6-100 is clipped to columns 6 and 7.
TEST_F(Prop_Keywords, AddressesSelectTheRectangleOfTheirTwoRanges) {
    engine->features.has_fg = true;
    using Cells = std::set<std::pair<int, int>>;
    // Builds the set of (column, row) pairs from first to last inclusive on one row.
    auto row = [](int first, int last, int r) {
        Cells s;
        for (int c = first; c <= last; ++c) s.insert({c, r});
        return s;
    };
    Cells all;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) all.insert({c, r});
    Cells from_column_2;
    for (int r = 0; r < 6; ++r)
        for (int c = 2; c < 8; ++c) from_column_2.insert({c, r});
    struct Case {
        const char* xy;
        Cells want;
        const char* update_line;
    } cases[] = {
        {"-1 -1", all, "fg 0x0->8x6"},
        {"1-3 0", row(1, 3, 0), "fg 1x0->4x1"},
        {"2- -1", from_column_2, "fg 2x0->8x6"},
        {"4 2", {{4, 2}}, "fg 4x2->5x3"},
        {"1.7 1", {{1, 1}}, "fg 1x1->2x2"},
        {"5-3 0", {}, "fg 5x0->4x1"},
        {"9 0", {}, "fg 9x0->10x1"},
        {"-2 0", {}, "fg -2x0->-1x1"},
        {"6-100 5", row(6, 7, 5), "fg 6x5->101x6"},
    };
    for (const Case& k : cases) {
        TearDown();
        SetUp();
        engine->features.has_fg = true;
        prop(std::string("text fg ") + k.xy + " 1 0 0 1");
        Cells red;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 8; ++c)
                if (rgba_is(cell(c, r).fg, 1, 0, 0, 1)) red.insert({c, r});
        EXPECT_EQ(red, k.want) << k.xy;
        // The trace gives the rectangle before clipping, with an exclusive end. For example,
        // "6-100 5" gives 6x5->101x6 and "1-3 0" gives 1x0->4x1, while "5-3 0" gives the empty
        // 5x0->4x1.
        EXPECT_EQ(out.count("trace", std::string("Text_Matrix::update: ") + k.update_line + ", show: 1"), 1) << k.xy;
    }
}

// The keyword is refused, but the message goes on: the completion refresh
// draws what earlier messages left dirty.
TEST_F(Prop_Keywords, ArgumentsThatDoNotFormWholeGroupsChangeNothingButTheRefreshRuns) {
    // Every flag is on, so a keyword could only be refused for its argument count.
    all_features(true);
    engine->on_timer = false;  // the completion refresh draws at once
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"text fg 0 0 1 0 0 1 0", "fg: Invalid argument count: 7, groups of 6"},
        {"text fg", "fg: Invalid argument count: 0, groups of 6"},
        {"text align 0 0", "align: Invalid argument count: 2, groups of 3"},
        {"text view 0 0 50 1", "view: Invalid argument count: 4, groups of 3"},
        {"text rview 0 0 50", "rview: Invalid argument count: 3, groups of 5"},
        {"text use_erase", "use_erase: Invalid argument count: 0, groups of 3"},
    };
    for (const Case& k : cases) {
        out.clear();
        // A cell is marked before each message so the completion refresh has something to draw,
        // which makes prop return true.
        cell(0, 0).dirty = true;
        EXPECT_TRUE(prop(k.body)) << k.body;
        EXPECT_EQ(out.at("err"), std::vector<std::string>{k.error}) << k.body;
        EXPECT_EQ(dirty_count(), 0) << k.body;
        EXPECT_EQ(out.count("debug", "processed: 1"), 1) << k.body;
        // The same message again has nothing left to draw, so prop returns false.
        EXPECT_FALSE(prop(k.body)) << k.body << ": nothing left to draw";
    }
    // Cell 0,0 keeps its starting white fg, v of 100 and use_erase of false, so no partial group
    // was applied.
    EXPECT_TRUE(rgba_is(cell(0, 0).fg, 1, 1, 1, 1));
    EXPECT_EQ(cell(0, 0).v, 100);
    EXPECT_FALSE(cell(0, 0).use_erase);
}

TEST_F(Prop_Keywords, GroupsApplyInOrderSoALaterGroupWinsWhereTheyOverlap) {
    engine->features.has_fg = true;
    // Two groups arrive in one message: row 0 red, then cell 2,0 blue. The later group overwrites
    // column 2 while its neighbours stay red.
    prop("text fg -1 0 1 0 0 1 2 0 0 0 1 1");
    EXPECT_TRUE(rgba_is(cell(1, 0).fg, 1, 0, 0, 1));
    EXPECT_TRUE(rgba_is(cell(2, 0).fg, 0, 0, 1, 1));
    EXPECT_TRUE(rgba_is(cell(3, 0).fg, 1, 0, 0, 1));
}

TEST_F(Prop_Keywords, ColoursAreStoredUnclamped) {
    engine->features.has_bg = true;
    prop("text bg 0 0 2 -1 0.5 1");
    EXPECT_TRUE(rgba_is(cell(0, 0).bg, 2, -1, 0.5f, 1));
}

TEST_F(Prop_Keywords, TheSlotPrefixMovesEveryPositionByOne) {
    engine->features.has_size = true;
    // Slot 0 comes before the keyword, so the cell address begins one atom later. The true
    // argument passed to prop selects this slotted form.
    EXPECT_FALSE(prop("mtext 0 size 1 2 44", true));
    EXPECT_EQ(cell(1, 2).size, 44);
}

TEST_F(Prop_Keywords, DimsTakesGridsUpTo12By12) {
    Text_Matrix& m = main_matrix();
    struct Case {
        const char* body;
        int cells_x, cells_y;
        bool error;
    } cases[] = {
        {"text dims 4 3", 4, 3, false},
        {"text dims 12 12", 12, 12, false},
        {"text dims 13 1", 12, 12, false},
        {"text dims 0 4", 12, 12, false},
        {"text dims 3 -1", 12, 12, false},
        {"text dims 5", 12, 12, true},
    };
    for (const Case& k : cases) {
        out.clear();
        prop(k.body);
        EXPECT_EQ(m.cells_x, k.cells_x) << k.body;
        EXPECT_EQ(m.cells_y, k.cells_y) << k.body;
        EXPECT_EQ(out.at("err").size(), k.error ? 1u : 0u) << k.body;
    }
    EXPECT_EQ(out.at("err"), std::vector<std::string>{"dims: Missing arguments: 1 of 2"});
    prop("text dims 2 2");
    EXPECT_EQ(m.sep_x, 2);
    // With sep_x of 2 between two columns, cell_w is (960 - 2) / 2 = 479.
    EXPECT_EQ(m.cell_w, (960 - 2) / 2);
}

TEST_F(Prop_Keywords, UnknownAndMissingKeywordsAreReported) {
    // An unknown keyword, a wrong-case keyword, and a message with no keyword (plain or after a
    // slot) are each reported once, and none of them marks a cell.
    EXPECT_FALSE(prop("text bogus 1 2"));
    EXPECT_FALSE(prop("text FG 0 0 1 0 0 1")) << "keywords are case-sensitive";
    EXPECT_FALSE(prop("text"));
    EXPECT_FALSE(prop("mtext 0", true));
    const std::vector<std::string> want = {
        "Unknown property for 'text': bogus", "Unknown property for 'text': FG",
        "prop: " + main_matrix().name + ": Missing property keyword",
        "prop: " + main_matrix().name + ": Missing property keyword"};
    EXPECT_EQ(out.at("err"), want);
    EXPECT_EQ(dirty_count(), 0) << "nothing marked";
}

// With every change drawn at once the result says whether the display changed.
class Prop_Completion : public Prop_Test {
protected:
    // on_timer is left off, so the completion step draws marked cells at once.
    void SetUp() override {
        Prop_Test::SetUp();
        draw_all();
        out.clear();
        raster.forget();
    }
};

TEST_F(Prop_Completion, TheRefreshDrawsWhatTheKeywordMarked) {
    engine->features.has_fg = true;
    // The text is set without a mark, so drawing "A" can only come from the keyword's mark.
    cell(0, 0).text = "A";  // not dirty: only the keyword marks it
    EXPECT_TRUE(prop("text fg 0 0 1 0 0 1"));
    EXPECT_EQ(dirty_count(), 0);
    EXPECT_EQ(raster.texts, std::vector<std::string>{"A"}) << "the one cell drawn";
    // The same colour leaves the cell unmarked, so prop returns false and the raster call count
    // stays at 1.
    EXPECT_FALSE(prop("text fg 0 0 1 0 0 1")) << "nothing changed the second time";
    EXPECT_EQ(raster.calls, 1) << "nothing drawn the second time";
}

TEST_F(Prop_Completion, AKeywordWhoseFlagIsOffStillLeadsToTheRefresh) {
    // has_bg is off, so the keyword changes nothing. The refresh still draws the cell marked
    // beforehand and returns true.
    cell(3, 3).dirty = true;
    EXPECT_TRUE(prop("text bg 0 0 1 0 0 1"));
    EXPECT_FALSE(cell(3, 3).dirty);
    EXPECT_EQ(out.count("debug", "text_bg"), 0);
    EXPECT_TRUE(rgba_is(cell(0, 0).bg, 0, 0, 0, 1));
}

TEST_F(Prop_Completion, UnderTheUpdateLockTheCellsWait) {
    engine->features.has_size = true;
    // With updating false, the completion step draws nothing and the mark stays for a later
    // refresh.
    instance().updating = false;
    EXPECT_FALSE(prop("text size 0 0 12"));
    EXPECT_TRUE(cell(0, 0).dirty);
    EXPECT_EQ(raster.calls, 0) << "nothing drawn";
}
