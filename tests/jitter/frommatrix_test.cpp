// frommatrix: plane map, areas, nearest and bilinear sampling, types, and
// areas that do not fit.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "jit_test_support.h"

namespace {

// Zeroes the whole struct, then sets the flags and an identity plane map, so only the fields a
// test changes differ from the defaults.
t_matrix_conv_info conv_info(long flags) {
    t_matrix_conv_info c;
    std::memset(&c, 0, sizeof c);
    c.flags = flags;
    for (long p = 0; p < JIT_MATRIX_MAX_PLANECOUNT; ++p) c.planemap[p] = p;
    return c;
}

// Writes an x, y start and end into the two-element area arrays of the conversion info.
void set_area(long* start, long* end, long x0, long y0, long x1, long y1) {
    start[0] = x0; start[1] = y0;
    end[0] = x1; end[1] = y1;
}

// Returns the frommatrix result; these tests treat null as success and anything else as refusal.
void* copy(void* dst, void* src, t_matrix_conv_info* c) {
    return jit_object_method(dst, gensym("frommatrix"), src, c);
}

// One plane of char cells, filled from a list.
Jit_Handle char_row(std::vector<unsigned char> values, long height = 1) {
    // Fills each of `height` rows with the same values, assuming rows lie values.size() bytes
    // apart in one char plane.
    Jit_Handle m = make_matrix("char", 1, {static_cast<long>(values.size()), height});
    for (long y = 0; y < height; ++y)
        std::memcpy(data_of(m.get()) + y * values.size(), values.data(), values.size());
    return m;
}

// Copies info.size bytes, the whole data block of the matrix.
std::vector<unsigned char> bytes(void* m) {
    t_jit_matrix_info info = get_info(m);
    unsigned char* d = data_of(m);
    return std::vector<unsigned char>(d, d + info.size);
}

// Area ends are inclusive, so both areas are 2 × 2. Destination (x, y) reads source (x + 1, y − 1)
// with the planes reversed. For example, destination (0, 2) plane 0 reads source (1, 1) plane 3,
// which holds 16 + 4 + 3 = 23. Cells outside the area keep 0xEE.
TEST(FromMatrix, PlaneMapAndAreas) {
    // Source cell (x, y) plane p holds 16y + 4x + p.
    Jit_Handle src = make_matrix("char", 4, {4, 4});
    Jit_Handle dst = make_matrix("char", 4, {4, 4});
    unsigned char* s = data_of(src.get());
    for (int i = 0; i < 64; ++i) s[i] = static_cast<unsigned char>(i);
    std::memset(data_of(dst.get()), 0xEE, 64);
    t_matrix_conv_info c = conv_info(JIT_MATRIX_CONVERT_SRCDIM | JIT_MATRIX_CONVERT_DSTDIM);
    for (int p = 0; p < 4; ++p) c.planemap[p] = 3 - p;  // the capture's blue-green-red-alpha to alpha-red-green-blue
    set_area(c.srcdimstart, c.srcdimend, 1, 1, 2, 2);
    set_area(c.dstdimstart, c.dstdimend, 0, 2, 1, 3);
    ASSERT_EQ(copy(dst.get(), src.get(), &c), nullptr);
    unsigned char* d = data_of(dst.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int p = 0; p < 4; ++p) {
                bool inside = x <= 1 && y >= 2;
                int expected = inside ? 16 * (y - 1) + 4 * (x + 1) + (3 - p) : 0xEE;
                EXPECT_EQ(d[16 * y + 4 * x + p], expected) << x << "," << y << " plane " << p;
            }
}

// With no conversion info, 4 cells onto 2 take source cells 0 and 2 (10, 30), 4 onto 8 repeat each
// cell twice, and 4 onto 4 copy the source exactly.
TEST(FromMatrix, WithoutAreasTheWholeSourceScalesOntoTheWholeDestination) {
    Jit_Handle src = char_row({10, 20, 30, 40});
    Jit_Handle half = char_row({0, 0});
    Jit_Handle twice = char_row({0, 0, 0, 0, 0, 0, 0, 0});
    Jit_Handle same = char_row({0, 0, 0, 0});
    ASSERT_EQ(copy(half.get(), src.get(), nullptr), nullptr);
    ASSERT_EQ(copy(twice.get(), src.get(), nullptr), nullptr);
    ASSERT_EQ(copy(same.get(), src.get(), nullptr), nullptr);
    EXPECT_EQ(bytes(half.get()), (std::vector<unsigned char>{10, 30}));
    EXPECT_EQ(bytes(twice.get()), (std::vector<unsigned char>{10, 10, 20, 20, 30, 30, 40, 40}));
    EXPECT_EQ(bytes(same.get()), bytes(src.get()));
}

TEST(FromMatrix, NearestAndBilinearOnAKnownPattern) {
    Jit_Handle src = char_row({0, 100});
    Jit_Handle dst = char_row({0, 0, 0, 0});
    t_matrix_conv_info nearest = conv_info(0);
    t_matrix_conv_info bilinear = conv_info(JIT_MATRIX_CONVERT_INTERP);
    // With nearest sampling, destination cells 0 and 1 map to source 0, and cells 2 and 3 map to
    // source 1.
    ASSERT_EQ(copy(dst.get(), src.get(), &nearest), nullptr);
    EXPECT_EQ(bytes(dst.get()), (std::vector<unsigned char>{0, 0, 100, 100}));
    ASSERT_EQ(copy(dst.get(), src.get(), &bilinear), nullptr);
    // Cell centres: 0.5 × 2/4 − 0.5 = −0.25 (edge), 0.25, 0.75, 1.25 (edge).
    EXPECT_EQ(bytes(dst.get()), (std::vector<unsigned char>{0, 25, 75, 100}));

    // In two dimensions: a 2 × 2 ramp onto 4 × 4.
    Jit_Handle ramp = make_matrix("char", 1, {2, 2});
    unsigned char* r = data_of(ramp.get());
    r[0] = 0; r[1] = 100; r[2] = 100; r[3] = 200;
    Jit_Handle big = make_matrix("char", 1, {4, 4});
    ASSERT_EQ(copy(big.get(), ramp.get(), &bilinear), nullptr);
    unsigned char* b = data_of(big.get());
    // The ramp is 100x + 100y over source cells, so (0.25, 0.25) gives 50 and (0.25, 0.75) gives
    // 100. The corners clamp at the edges to 0 and 200.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[4 * 1 + 1], 50);   // (0.25, 0.25)
    EXPECT_EQ(b[4 * 2 + 1], 100);  // (0.25, 0.75)
    EXPECT_EQ(b[15], 200);
}

// Source cells 0–2 onto destination 1–3 give 1 1 2 3 only if the original cells are read. A
// forward copy done in place would give 1 1 1 1.
TEST(FromMatrix, CopyOntoItselfReadsTheOriginalCells) {
    Jit_Handle m = char_row({1, 2, 3, 4});
    t_matrix_conv_info c = conv_info(JIT_MATRIX_CONVERT_SRCDIM | JIT_MATRIX_CONVERT_DSTDIM);
    set_area(c.srcdimstart, c.srcdimend, 0, 0, 2, 0);
    set_area(c.dstdimstart, c.dstdimend, 1, 0, 3, 0);
    ASSERT_EQ(copy(m.get(), m.get(), &c), nullptr);
    EXPECT_EQ(bytes(m.get()), (std::vector<unsigned char>{1, 1, 2, 3}));
}

// Char to float divides by 255, so 51 becomes 0.2. Float to char clamps: 2.0 becomes 255, and both
// NaN and −1 become 0.
TEST(FromMatrix, TypesConvertWithClamping) {
    Jit_Handle chars = char_row({0, 51, 255});
    Jit_Handle floats = make_matrix("float32", 1, {3, 1});
    ASSERT_EQ(copy(floats.get(), chars.get(), nullptr), nullptr);
    float* f = reinterpret_cast<float*>(data_of(floats.get()));
    EXPECT_FLOAT_EQ(f[0], 0.0f);
    EXPECT_FLOAT_EQ(f[1], 0.2f);
    EXPECT_FLOAT_EQ(f[2], 1.0f);
    f[0] = 2.0f;
    f[1] = std::numeric_limits<float>::quiet_NaN();
    f[2] = -1.0f;
    ASSERT_EQ(copy(chars.get(), floats.get(), nullptr), nullptr);
    EXPECT_EQ(bytes(chars.get()), (std::vector<unsigned char>{255, 0, 0}));

    // Long to char clamps without scaling: 300 becomes 255, −3 becomes 0 and 7 stays 7. Long to
    // float64 keeps 300 as 300.0.
    Jit_Handle longs = make_matrix("long", 1, {3, 1});
    int32_t* l = reinterpret_cast<int32_t*>(data_of(longs.get()));
    l[0] = 300; l[1] = -3; l[2] = 7;
    ASSERT_EQ(copy(chars.get(), longs.get(), nullptr), nullptr);
    EXPECT_EQ(bytes(chars.get()), (std::vector<unsigned char>{255, 0, 7}));
    Jit_Handle doubles = make_matrix("float64", 1, {3, 1});
    ASSERT_EQ(copy(doubles.get(), longs.get(), nullptr), nullptr);
    EXPECT_DOUBLE_EQ(reinterpret_cast<double*>(data_of(doubles.get()))[0], 300.0);
}

// A dimension the source lacks counts as size 1, so its one row or layer is repeated over the
// destination: 3 cells fill both rows of 3 × 2, and a 2 × 2 fills both layers of 2 × 2 × 2.
TEST(FromMatrix, MissingDimensionsCountAsOne) {
    Jit_Handle line = make_matrix("char", 1, {3});
    std::memcpy(data_of(line.get()), "\x01\x02\x03", 3);
    Jit_Handle plane = make_matrix("char", 1, {3, 2});
    ASSERT_EQ(copy(plane.get(), line.get(), nullptr), nullptr);
    EXPECT_EQ(bytes(plane.get()), (std::vector<unsigned char>{1, 2, 3, 1, 2, 3}));
    Jit_Handle cube = make_matrix("char", 1, {2, 2, 2});
    Jit_Handle flat = char_row({5, 6}, 2);
    ASSERT_EQ(copy(cube.get(), flat.get(), nullptr), nullptr);
    EXPECT_EQ(bytes(cube.get()), (std::vector<unsigned char>{5, 6, 5, 6, 5, 6, 5, 6}));
}

// Area coordinates are x0, y0, x1, y1. `ok` says whether frommatrix should accept the areas.
struct Area_Case {
    const char* label;
    long src[4];  // x0, y0, x1, y1
    long dst[4];
    bool ok;
};

// The source is 4 × 4 and filled with 9; the destination is 6 × 5.
TEST(FromMatrix, HostileAreasNeverLeaveTheMatrices) {
    const Area_Case cases[] = {
        {"negative starts", {-5, -5, 2, 2}, {-3, -3, 3, 3}, true},
        {"huge ends", {0, 0, LONG_MAX, LONG_MAX}, {0, 0, LONG_MAX, LONG_MAX}, true},
        {"whole range", {LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX}, {LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX}, true},
        {"source outside", {100, 100, 200, 200}, {0, 0, 3, 3}, true},
        {"destination outside", {0, 0, 3, 3}, {100, 100, 200, 200}, true},
        {"destination before", {0, 0, 3, 3}, {-200, -200, -100, -100}, true},
        {"source backwards", {3, 0, 0, 3}, {0, 0, 3, 3}, false},
        {"destination backwards", {0, 0, 3, 3}, {0, 3, 3, 0}, false},
    };
    Jit_Handle src = make_matrix("char", 4, {4, 4});
    std::memset(data_of(src.get()), 9, 64);
    // Every case runs once with nearest sampling and once with interpolation.
    for (long flags : {0L, long(JIT_MATRIX_CONVERT_INTERP)}) {
        for (const Area_Case& a : cases) {
            Jit_Handle dst = make_matrix("char", 4, {6, 5});
            std::vector<unsigned char> before = bytes(dst.get());
            t_matrix_conv_info c = conv_info(flags | JIT_MATRIX_CONVERT_SRCDIM | JIT_MATRIX_CONVERT_DSTDIM);
            set_area(c.srcdimstart, c.srcdimend, a.src[0], a.src[1], a.src[2], a.src[3]);
            set_area(c.dstdimstart, c.dstdimend, a.dst[0], a.dst[1], a.dst[2], a.dst[3]);
            c.planemap[1] = -5;  // planes the source does not have stay as they are
            c.planemap[2] = 99;
            void* r = copy(dst.get(), src.get(), &c);
            EXPECT_EQ(r == nullptr, a.ok) << a.label;
            std::vector<unsigned char> after = bytes(dst.get());
            // Whatever the areas, each byte must be 0 or a copied 9. Planes 1 and 2, mapped to
            // planes the source lacks, must never receive a 9.
            for (size_t i = 0; i < after.size(); ++i) {
                int plane = static_cast<int>(i % 4);
                ASSERT_TRUE(after[i] == 0 || (after[i] == 9 && plane != 1 && plane != 2)) << a.label << " byte " << i;
            }
            // Areas with an end before their start are refused, and the destination keeps every
            // byte it had.
            if (!a.ok) {
                EXPECT_EQ(after, before) << a.label;
            }
        }
    }
}

// A render object, a pointer to an int and a null pointer are each refused as a source with a
// non-null result.
TEST(FromMatrix, RefusesSourcesThatAreNoMatrix) {
    Jit_Handle dst = make_matrix("char", 4, {2, 2});
    Jit_Handle render(jit_object_new(gensym("jit_gl_render"), nullptr));
    int junk = 0;
    EXPECT_NE(copy(dst.get(), render.get(), nullptr), nullptr);
    EXPECT_NE(copy(dst.get(), &junk, nullptr), nullptr);
    EXPECT_NE(copy(dst.get(), nullptr, nullptr), nullptr);
}

}  // namespace
