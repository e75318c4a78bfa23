// A layout that replaces the cell array while another thread refreshes,
// draws and pulses: every walk over the cells holds the matrix's lock, so
// none of them reads an array being replaced (the sanitizers watch).
#include <atomic>
#include <thread>

#include "Text_Test_Fixture.h"

class Text_Threads : public Text_Test {};

TEST_F(Text_Threads, LayoutChangesWhileRefreshingAndPulsing) {
    Text_Matrix& m = main_matrix();
    m.highlight_row = 2;
    m.show_highlight_row = true;
    m.highlight_col = 1;
    m.show_highlight_col = true;
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        while (!done) {
            m.refresh(false, true, "drawer");
            m.update_timers_2();
            m.draw_text(3, 2, "x", false, false);
            m.draw_highlights(nullptr, false, -1.0f);
            m.move(0, 1);
            m.get_num_dirty();
        }
    });
    for (int i = 0; i < 200; ++i) {
        const bool big = i % 2 == 0;
        m.set_dims(big ? 8 : 3, big ? 6 : 2, 0, 0, 0, 0, 0, 0, 2, 1, false);
        m.update("layout", 0, 0, m.cells_x, m.cells_y, [](Text_Cell& c) { c.dirty = true; });
    }
    done = true;
    drawer.join();
    EXPECT_EQ(m.cells_x, 3);
    EXPECT_EQ(m.cells_y, 2);
}
