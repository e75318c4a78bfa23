// The fade of one pixel field against single-precision arithmetic written
// out here step by step (this file is built without contraction, so the
// reference is not fused either), over every field value and fade.
#include <gtest/gtest.h>

#include "Fade_Table.h"
#include "Frame_Runner.h"
#include "Integer_Fade.h"
#include "Share_Test_Support.h"

#include <algorithm>
#include <string>
#include <vector>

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

// The integer blend's rule is the exact floor of the weighted mean, and the
// float rule is never above it and at most one below: what its corrections
// rely on.
TEST(FadeField, IntegerRuleIsTheFloorAndTheFloatRuleAtMostOneBelow) {
    for (int fade = 0; fade <= 63; ++fade)
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b) {
                const int exact = Integer_Fade::field(a, b, fade);
                ASSERT_EQ(exact, (a * (63 - fade) + b * fade) / 63) << a << " " << b << " " << fade;
                const int below = exact - reference_fade_field(a, b, fade);
                ASSERT_TRUE(below == 0 || below == 1) << a << " " << b << " " << fade;
            }
}

struct Known {
    int a, b, fade, result;
};

TEST(FadeField, KnownValues) {
    for (const Known& k : {Known{0, 31, 32, 15}, Known{31, 0, 32, 15}, Known{0, 63, 32, 32}, Known{0, 31, 62, 30},
                           Known{10, 10, 17, 10}, Known{5, 20, 0, 5},
                           Known{9, 0, 42, 2}})  // 3 in double precision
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

// Masked runs blended by each way the processor has (the integer blend at
// each vector width, the float blend, tables alone) against the reference:
// every pair of field values at every fade, and run lengths that leave every
// kind of remainder.
class FadeRun : public ::testing::TestWithParam<Fade_Table::Vectors> {
protected:
    void SetUp() override {
        if (!Fade_Table::available(GetParam())) GTEST_SKIP() << "the processor lacks these vectors";
    }
};

uint16_t read_masked(const std::vector<uint8_t>& run, int p) {
    return uint16_t((run[2 * p] ^ WIRE_MASK[(2 * p) % 4]) | (run[2 * p + 1] ^ WIRE_MASK[(2 * p + 1) % 4]) << 8);
}

std::vector<uint8_t> masked_run(const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> run(2 * pixels.size());
    for (size_t p = 0; p < pixels.size(); ++p) {
        run[2 * p] = uint8_t(pixels[p]) ^ WIRE_MASK[(2 * p) % 4];
        run[2 * p + 1] = uint8_t(pixels[p] >> 8) ^ WIRE_MASK[(2 * p + 1) % 4];
    }
    return run;
}

TEST_P(FadeRun, EveryFieldPairAtEveryFadeMatchesTheReference) {
    constexpr int PIXELS = 4096;  // every 6-bit pair once, every 5-bit pair four times
    std::vector<uint16_t> system(PIXELS), live(PIXELS);
    for (int i = 0; i < PIXELS; ++i) {
        const int red = i % 1024, green = i, blue = (i * 7) % 1024;
        system[i] = uint16_t((red / 32) | (green / 64) << 5 | (blue / 32) << 11);
        live[i] = uint16_t((red % 32) | (green % 64) << 5 | (blue % 32) << 11);
    }
    const std::vector<uint8_t> system_run = masked_run(system);
    Fade_Table table;
    for (int fade = 1; fade <= 62; ++fade) {
        table.prepare(fade);
        std::vector<uint8_t> run = masked_run(live);
        for (int start = 0; start < PIXELS; start += 960)
            table.blend_masked_run(run.data() + 2 * start, system_run.data() + 2 * start, std::min(960, PIXELS - start), GetParam());
        for (int p = 0; p < PIXELS; ++p) {
            const uint16_t s = system[p], d = live[p];
            const int want = reference_fade_field(s & 31, d & 31, fade) | reference_fade_field((s >> 5) & 63, (d >> 5) & 63, fade) << 5 |
                             reference_fade_field(s >> 11, d >> 11, fade) << 11;
            ASSERT_EQ(read_masked(run, p), want) << "fade " << fade << ", pixel " << p;
        }
    }
    EXPECT_EQ(system_run, masked_run(system)) << "the source run is only read";
}

TEST_P(FadeRun, RunsOfAnyLengthStopAtTheirEnd) {
    Fade_Table table;
    table.prepare(21);
    std::vector<uint16_t> system(80), live(80);
    for (int i = 0; i < 80; ++i) {
        system[i] = uint16_t(i * 1021);
        live[i] = uint16_t(0xFFFF - i * 517);
    }
    for (int px = 0; px <= 72; ++px) {  // 32, 16 and 8 pixels a vector, and the rest
        std::vector<uint8_t> run = masked_run(live);
        table.blend_masked_run(run.data(), masked_run(system).data(), px, GetParam());
        for (int p = 0; p < 80; ++p) {
            const uint16_t s = system[p], d = live[p];
            const int blended = reference_fade_field(s & 31, d & 31, 21) | reference_fade_field((s >> 5) & 63, (d >> 5) & 63, 21) << 5 |
                                reference_fade_field(s >> 11, d >> 11, 21) << 11;
            ASSERT_EQ(read_masked(run, p), p < px ? blended : d) << "length " << px << ", pixel " << p;
        }
    }
}

const char* const WAY_NAMES[] = {"widest", "avx512", "avx2", "sse2", "float_avx2", "float_sse2", "tables"};

INSTANTIATE_TEST_SUITE_P(Widths, FadeRun,
                         ::testing::Values(Fade_Table::Vectors::widest, Fade_Table::Vectors::avx512, Fade_Table::Vectors::avx2,
                                           Fade_Table::Vectors::sse2, Fade_Table::Vectors::float_avx2,
                                           Fade_Table::Vectors::float_sse2, Fade_Table::Vectors::none),
                         [](const ::testing::TestParamInfo<Fade_Table::Vectors>& info) {
                             return std::string(WAY_NAMES[int(info.param)]);
                         });

}  // namespace
