// The fade of one pixel field against single-precision arithmetic written
// out here step by step (this file is built without contraction, so the
// reference is not fused either), over every field value and fade.
#include <gtest/gtest.h>

#include "Fade_Table.h"
#include "Frame_Runner.h"

namespace {

TEST(FadeField, MatchesSinglePrecisionStepsForEveryValueAndFade) {
    int wrong = 0;
    for (int fade = 0; fade <= 63; ++fade)
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b)
                if (Fade_Table::field(a, b, fade) != reference_fade_field(a, b, fade) && wrong++ < 5)
                    ADD_FAILURE() << "a " << a << ", b " << b << ", fade " << fade;
    EXPECT_EQ(wrong, 0);
}

struct Known {
    int a, b, fade, result;
};

TEST(FadeField, KnownValues) {
    for (const Known& k : {Known{0, 31, 32, 15}, Known{31, 0, 32, 15}, Known{0, 63, 32, 32}, Known{0, 31, 62, 30},
                           Known{10, 10, 17, 10}, Known{5, 20, 0, 5}})
        EXPECT_EQ(Fade_Table::field(k.a, k.b, k.fade), k.result) << k.a << " " << k.b << " " << k.fade;
}

TEST(FadeTable, BlendsEachFieldOfAPixelByItsWidth) {
    Fade_Table table;
    for (int fade : {1, 32, 62}) {
        table.prepare(fade);
        for (uint32_t s = 0; s < 0x10000; s += 251)
            for (uint32_t d = 0; d < 0x10000; d += 509) {
                const int red = reference_fade_field(s & 31, d & 31, fade);
                const int green = reference_fade_field((s >> 5) & 63, (d >> 5) & 63, fade);
                const int blue = reference_fade_field(s >> 11, d >> 11, fade);
                ASSERT_EQ(table.blend(uint16_t(s), uint16_t(d)), red | green << 5 | blue << 11) << s << " " << d << " " << fade;
            }
    }
}

}  // namespace
