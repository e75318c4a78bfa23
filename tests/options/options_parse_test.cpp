// The options message: which slots, types, values and pages a message
// makes, and what happens to messages that are cut short or malformed.
#include <climits>
#include <functional>

#include "Options_Fixture.h"

namespace {

// Expected contents of one parsed slot: type -1 marks an empty slot, values are the split value
// texts and headings the split heading texts of a headed cycle.
struct Slot {
    std::string name;
    int type;
    int val;
    std::vector<std::string> values;
    std::vector<std::string> headings;
};

// One message sequence, fed in order to a fresh Instance_Options, with the page_count and the
// slots of each page in pages it must leave behind.
struct Parse_Case {
    const char* what;
    std::vector<AtomList> messages;
    int page_count;
    std::vector<std::vector<Slot>> pages;
    const char* error;  // a part of the one error line expected, or null for none
};

// The page button as parsed from the P, 0, 0 entry: whatever name and type the first entry has, it
// becomes Page with type 5 and keeps only its init value.
const Slot PAGE{"Page", 5, 0, {}, {}};

// Entries are name, type and init, then one value-list atom for types 3 and 4, or a headings atom
// and a values atom for 6 and 7; a page message's first entry is always three atoms, so in the
// four-atom case x becomes a trigger. Page -1 appends to the current page without a page button or
// counting the page, and a page beyond those in use adds empty pages up to it.
std::vector<Parse_Case> parse_cases() {
    // Cut-short errors number entries from 0, the page button being entry 0: a cycle needs 4
    // atoms, a headed cycle 5, others 3. A bad value list, init or type drops only that entry, and
    // each error case expects exactly one error line.
    return {
        {"page 0 with a toggle that is on and a cycle",
         {atoms({0, "P", 0, 0, "Mute", 0, 1, "Mode", 3, 0, "a b c"})},
         1,
         {{PAGE, {"Mute", 0, 1, {}, {}}, {"Mode", 3, 0, {"a", "b", "c"}, {}}}},
         nullptr},
        {"a page button takes its init value",
         {atoms({0, "Anything", 1, 4})},
         1,
         {{{"Page", 5, 4, {}, {}}}},
         nullptr},
        {"a four-atom first entry is read as the page button",
         {atoms({0, "Mode", 3, 0, "x", 1, 0})},
         1,
         {{PAGE, {"x", 1, 0, {}, {}}}},
         nullptr},
        {"page 1 after page 0",
         {atoms({0, "P", 0, 0}), atoms({1, "P", 0, 0, "X", 1, 0})},
         2,
         {{PAGE}, {PAGE, {"X", 1, 0, {}, {}}}},
         nullptr},
        {"page 2 when only page 0 exists adds empty pages",
         {atoms({2, "P", 0, 0})},
         3,
         {{}, {}, {PAGE}},
         nullptr},
        {"page -1 adds to the current page without a page button",
         {atoms({-1, "A", 0, 1, "B", 2, 0})},
         0,
         {{{"A", 0, 1, {}, {}}, {"B", 2, 0, {}, {}}}},
         nullptr},
        {"a later page makes page 0's first slot the page button",
         {atoms({-1, "A", 0, 1}), atoms({1, "P", 0, 0})},
         2,
         {{{"Page", 5, 1, {}, {}}}, {PAGE}},
         nullptr},
        {"entries are appended",
         {atoms({0, "P", 0, 0}), atoms({-1, "T", 1, 0})},
         1,
         {{PAGE, {"T", 1, 0, {}, {}}}},
         nullptr},
        {"<empty> and an empty name make empty slots",
         {atoms({0, "P", 0, 0, "<empty>", 0, 4, "<empty>xyz", 1, 2, "", 0, 0})},
         1,
         {{PAGE, {"", -1, 4, {}, {}}, {"", -1, 2, {}, {}}, {"", -1, 0, {}, {}}}},
         nullptr},
        {"an empty cycle still takes its value list",
         {atoms({0, "P", 0, 0, "<empty>", 3, 0, "a b", "T", 1, 0})},
         1,
         {{PAGE, {"", -1, 0, {}, {}}, {"T", 1, 0, {}, {}}}},
         nullptr},
        {"headed cycles take headings, then values",
         {atoms({0, "P", 0, 0, "Scale", 6, 1, "Major Minor", "C D E", "Alt", 7, 0, "H", "v"})},
         1,
         {{PAGE, {"Scale", 6, 1, {"C", "D", "E"}, {"Major", "Minor"}}, {"Alt", 7, 0, {"v"}, {"H"}}}},
         nullptr},
        {"value texts split at any white space",
         {atoms({0, "P", 0, 0, "Mode", 4, 0, "  Off\tOn \n Auto "})},
         1,
         {{PAGE, {"Mode", 4, 0, {"Off", "On", "Auto"}, {}}}},
         nullptr},
        {"empty headings and values are kept empty",
         {atoms({0, "P", 0, 0, "H", 6, 0, "", ""})},
         1,
         {{PAGE, {"H", 6, 0, {}, {}}}},
         nullptr},
        {"types above 7 are kept, with three atoms",
         {atoms({0, "P", 0, 0, "Odd", 9, 3, "T", 1, 0})},
         1,
         {{PAGE, {"Odd", 9, 3, {}, {}}, {"T", 1, 0, {}, {}}}},
         nullptr},
        {"a first atom that is a symbol",
         {atoms({"hello", 0, "P", 0, 0})},
         0,
         {{}},
         "Options must start with a page number"},
        {"a first atom that is a float",
         {atoms({0.5, "P", 0, 0})},
         0,
         {{}},
         "Options must start with a page number"},
        {"no atoms", {atoms({})}, 0, {{}}, "Options must start with a page number"},
        {"a page below -1", {atoms({-2, "P", 0, 0})}, 0, {{}}, "options: Invalid page: -2"},
        {"an absurd page", {atoms({2000000000L, "P", 0, 0})}, 0, {{}}, "options: Invalid page: 2000000000"},
        {"a page far beyond the int range",
         {atoms({1L << 40, "P", 0, 0})},
         0,
         {{}},
         "options: Invalid page: 1099511627776"},
        {"a cycle cut short keeps the entries before it",
         {atoms({0, "P", 0, 0, "Mode", 3, 0})},
         1,
         {{PAGE}},
         "options: Entry 1 cut short: 3 of 4 atoms"},
        {"a headed cycle cut short",
         {atoms({0, "P", 0, 0, "T", 1, 0, "Scale", 6, 0, "A B"})},
         1,
         {{PAGE, {"T", 1, 0, {}, {}}}},
         "options: Entry 2 cut short: 4 of 5 atoms"},
        {"a page button cut short", {atoms({0, "P", 0})}, 1, {{}}, "options: Entry 0 cut short: 2 of 3 atoms"},
        {"a lone name", {atoms({-1, "T"})}, 0, {{}}, "options: Entry 0 cut short: 1 of 3 atoms"},
        {"a value list that is a number is passed over",
         {atoms({0, "P", 0, 0, "Mode", 3, 0, 5, "T", 1, 0})},
         1,
         {{PAGE, {"T", 1, 0, {}, {}}}},
         "options: Invalid value list for Mode"},
        {"headings that are a number",
         {atoms({0, "P", 0, 0, "Scale", 6, 0, 7, "a b"})},
         1,
         {{PAGE}},
         "options: Invalid value list for Scale"},
        {"an init beyond the int range is passed over",
         {atoms({0, "P", 0, 0, "Big", 0, 5000000000L, "T", 1, 0})},
         1,
         {{PAGE, {"T", 1, 0, {}, {}}}},
         "options: Invalid init: 5000000000"},
        {"a type beyond the int range is passed over",
         {atoms({0, "P", 0, 0, "Big", -5000000000L, 0, "T", 1, 0})},
         1,
         {{PAGE, {"T", 1, 0, {}, {}}}},
         "options: Invalid type: -5000000000"},
    };
}

// Checks one slot field by field; heading is always expected to be 0 right after parsing, whatever
// the type.
void expect_slot(const Option& o, const Slot& want, const std::string& where) {
    EXPECT_EQ(o.name, want.name) << where;
    EXPECT_EQ(int(o.type), want.type) << where;
    EXPECT_EQ(o.val, want.val) << where;
    EXPECT_EQ(o.heading, 0) << where;
    EXPECT_EQ(o.values, want.values) << where;
    EXPECT_EQ(o.headings, want.headings) << where;
}

}  // namespace

class Options_Parse : public Options_Test {};

TEST_F(Options_Parse, MessagesMakeTheSlotsAndPagesTheySay) {
    // Each case gets a cleared output and a fresh Instance_Options (null first argument, fixture
    // engine), so nothing carries over between cases.
    for (const Parse_Case& c : parse_cases()) {
        out.clear();
        Instance_Options options(nullptr, engine.get());
        for (const AtomList& m : c.messages) options.add_options(m);
        SCOPED_TRACE(c.what);
        // page_count counts pages in use, which can differ from pages.size(): page -1 builds page
        // 0 yet leaves the count at 0.
        EXPECT_EQ(options.page_count, c.page_count);
        ASSERT_EQ(options.pages.size(), c.pages.size());
        for (size_t p = 0; p < c.pages.size(); ++p) {
            ASSERT_EQ(options.pages[p].size(), c.pages[p].size()) << "page " << p;
            for (size_t s = 0; s < c.pages[p].size(); ++s)
                expect_slot(options.pages[p][s], c.pages[p][s], "page " + std::to_string(p) + " slot " + std::to_string(s));
        }
        if (c.error) {
            // An error case must log exactly one error line overall, and that line must contain
            // the expected text.
            EXPECT_EQ(all_errors(), 1);
            EXPECT_EQ(errors(c.error), 1) << (out.at("err").empty() ? "" : out.at("err")[0]);
        } else {
            EXPECT_EQ(all_errors(), 0) << out.at("err")[0];
        }
    }
}

// The lines the options log: each entry once the page button has taken its
// place, and each value set by name.
TEST_F(Options_Parse, EntriesAndValuesSetByNameAreLogged) {
    // Each case acts on a fresh Instance_Options and then requires every listed debug line exactly
    // once.
    struct Case {
        const char* what;
        std::function<void(Instance_Options&)> act;
        std::vector<std::string> lines;
    };
    // In the first case Mode, 3, 7 is the page button, so it is logged under the name Page with
    // type 5 and init 7, and x becomes entry 1. The second logs set_val with the heading used to
    // find the slot.
    const Case cases[] = {
        {"each entry after the page button takes it",
         [](Instance_Options& o) { o.add_options(atoms({0, "Mode", 3, 7, "x", 1, 0})); },
         {"options: 0, name: Page, type: 5, init: 7", "options: 1, name: x, type: 1, init: 0"}},
        {"a value set by a heading",
         [](Instance_Options& o) {
             o.add_options(atoms({0, "P", 0, 0, "Dup", 0, 0, "Scale", 6, 0, "Major Minor", "C D E"}));
             EXPECT_TRUE(o.set_val(atoms({"Major", 2})));
         },
         {"set_val: Major, 2"}},
    };
    for (const Case& c : cases) {
        Instance_Options options(nullptr, engine.get());
        out.clear();
        c.act(options);
        for (const std::string& line : c.lines) EXPECT_EQ(out.count("debug", line), 1) << c.what << ": " << line;
    }
}

TEST_F(Options_Parse, TheListConstructorStartsWithoutPages) {
    // Building from a list parses it as add_options does: page 1 makes two pages with page 0 left
    // empty, and a list that starts with a symbol leaves no pages at all, so current() is empty.
    Instance_Options on_page_1(nullptr, engine.get(), atoms({1, "P", 0, 0}));
    EXPECT_EQ(on_page_1.page_count, 2);
    ASSERT_EQ(on_page_1.pages.size(), 2u);
    EXPECT_TRUE(on_page_1.pages[0].empty());

    Instance_Options refused(nullptr, engine.get(), atoms({"x"}));
    EXPECT_EQ(refused.page_count, 0);
    EXPECT_TRUE(refused.pages.empty());
    EXPECT_TRUE(refused.current().empty());
}

TEST_F(Options_Parse, ThePagesAndSlotsOfMessagesAreBounded) {
    Instance_Options options(nullptr, engine.get());
    // Page MAX_PAGES - 1 is the highest accepted and makes page_count MAX_PAGES; page MAX_PAGES
    // itself is refused, and the error text shows that value as 999.
    options.add_options(atoms({Instance_Options::MAX_PAGES - 1, "P", 0, 0}));
    EXPECT_EQ(options.page_count, Instance_Options::MAX_PAGES);
    options.add_options(atoms({Instance_Options::MAX_PAGES, "P", 0, 0}));
    EXPECT_EQ(options.page_count, Instance_Options::MAX_PAGES);
    EXPECT_EQ(errors("options: Invalid page: 999"), 1);

    // Appending messages fill a page up to its limit and no further.
    Instance_Options full(nullptr, engine.get());
    // MAX_SLOTS + 2 single-slot appends fill page 0 and log the full-page error once for each of
    // the two extras.
    for (size_t i = 0; i < Instance_Options::MAX_SLOTS + 2; ++i) full.add_options(atoms({-1, "T", 1, 0}));
    EXPECT_EQ(full.pages[0].size(), Instance_Options::MAX_SLOTS);
    EXPECT_EQ(errors("options: Page 0 is full: T not added"), 2);
}

TEST_F(Options_Parse, ClearRemovesEveryPageAndKeepsTheCurrentPage) {
    Instance_Options options(nullptr, engine.get());
    options.add_options(atoms({0, "P", 0, 0}));
    options.add_options(atoms({1, "P", 0, 0, "T", 0, 1}));
    // After page 1 is made current, clear empties every page and the count but leaves current_page
    // at 1, pointing at a page that no longer exists; current() is then empty rather than failing.
    ASSERT_TRUE(options.set_page(1));
    options.clear();
    EXPECT_EQ(options.page_count, 0);
    EXPECT_TRUE(options.pages.empty());
    EXPECT_EQ(options.current_page, 1);
    EXPECT_TRUE(options.current().empty());
    EXPECT_EQ(all_errors(), 0);
    // Page -1 builds the current page again, without counting it as in use.
    options.add_options(atoms({-1, "T", 0, 1}));
    // Appending at page -1 re-creates pages up to index 1, the current page, with page 0 empty.
    ASSERT_EQ(options.pages.size(), 2u);
    EXPECT_EQ(options.current().size(), 1u);
    EXPECT_EQ(options.page_count, 0);
}
