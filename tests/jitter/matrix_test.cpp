// Matrices: layout, setinfo, lock and the matrix query.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <string>

#include "jit_test_support.h"

namespace {

// One expected packed layout, with the stride of each dimension in bytes and the total size. For
// "cell" (char, 4 planes, 120×25): stride0 = 4, stride1 = 120 × 4 = 480, and size = 480 × 25 =
// 12000.
struct Layout_Case {
    const char* label;
    const char* type;
    long planes;
    std::vector<long> dims;
    std::vector<long> strides;
    long size;
};

// Lets gtest print the label instead of the struct's raw bytes in failure messages.
void PrintTo(const Layout_Case& c, std::ostream* os) { *os << c.label; }

class Matrix_Layout : public ::testing::TestWithParam<Layout_Case> {};

TEST_P(Matrix_Layout, GetinfoGivesPackedStridesAndSize) {
    const Layout_Case& c = GetParam();
    Jit_Handle m = make_matrix(c.type, c.planes, c.dims);
    ASSERT_TRUE(m);
    // get_info pre-fills with marker bytes, so the check on dims past dimcount only passes if
    // getinfo writes zeros there.
    t_jit_matrix_info info = get_info(m.get());
    EXPECT_EQ(info.type, gensym(c.type));
    EXPECT_EQ(info.planecount, c.planes);
    ASSERT_EQ(info.dimcount, static_cast<long>(c.dims.size()));
    for (size_t i = 0; i < c.dims.size(); ++i) {
        EXPECT_EQ(info.dim[i], c.dims[i]) << i;
        EXPECT_EQ(info.dimstride[i], c.strides[i]) << i;
    }
    for (size_t i = c.dims.size(); i < JIT_MATRIX_MAX_DIMCOUNT; ++i) EXPECT_EQ(info.dim[i], 0) << i;  // cleared
    EXPECT_EQ(info.size, c.size);
    unsigned char* data = data_of(m.get());
    ASSERT_NE(data, nullptr);
    // Reads every one of the size bytes, so a short or uncleared block fails at its first bad
    // index.
    for (long i = 0; i < c.size; ++i) ASSERT_EQ(data[i], 0) << i;  // zero-filled, and all of it addressable
}

// Strides show no row padding: odd_width gives 231 × 4 = 924 and 924 × 39 = 36036. For float64
// with 2 planes, 8 × 2 = 16, then 16 × 2 = 32, 32 × 3 = 96, and 96 × 4 = 384.
INSTANTIATE_TEST_SUITE_P(Types, Matrix_Layout,
                         ::testing::Values(Layout_Case{"cell", "char", 4, {120, 25}, {4, 480}, 12000},
                                           Layout_Case{"odd_width", "char", 4, {231, 39}, {4, 924}, 36036},
                                           Layout_Case{"long", "long", 1, {3}, {4}, 12},
                                           Layout_Case{"float32", "float32", 3, {5, 2}, {12, 60}, 120},
                                           Layout_Case{"float64", "float64", 2, {2, 3, 4}, {16, 32, 96}, 384},
                                           Layout_Case{"planes32", "char", 32, {1, 1}, {32, 32}, 32},
                                           Layout_Case{"dims32", "char", 1, std::vector<long>(32, 1),
                                                       std::vector<long>(32, 1), 1}),
                         [](const ::testing::TestParamInfo<Layout_Case>& i) { return std::string(i.param.label); });

// A null info pointer must give the defaults. Only the type, plane count, dimension count and size
// are compared with them.
TEST(Matrix, NullInfoGivesTheDefaultMatrix) {
    Jit_Handle m(jit_object_new(gensym("jit_matrix"), nullptr));
    ASSERT_TRUE(m);
    t_jit_matrix_info info = get_info(m.get());
    t_jit_matrix_info def;
    jit_matrix_info_default(&def);
    EXPECT_EQ(info.type, gensym("char"));
    EXPECT_EQ(info.planecount, def.planecount);
    EXPECT_EQ(info.dimcount, def.dimcount);
    EXPECT_EQ(info.size, def.size);
}

struct Bad_Info_Case {
    const char* label;
    t_jit_matrix_info info;
};

// Each case puts one thing out of range. For example, 16384 × 16384 × 4 is 1 GiB, one plane of 256
// MiB + 1 chars is just over 256 MiB, and (LONG_MAX/2)² × 32 planes × 8 bytes overflows long.
std::vector<Bad_Info_Case> bad_infos() {
    std::vector<Bad_Info_Case> v;
    auto add = [&](const char* label, t_jit_matrix_info i) { v.push_back({label, i}); };
    add("unknown type", matrix_info("int8", 4, {8, 8}));
    t_jit_matrix_info no_type = matrix_info("char", 4, {8, 8});
    no_type.type = nullptr;
    add("null type", no_type);
    add("0 planes", matrix_info("char", 0, {8, 8}));
    add("33 planes", matrix_info("char", 33, {8, 8}));
    add("negative planes", matrix_info("char", -4, {8, 8}));
    add("0 dimensions", matrix_info("char", 4, {}));
    t_jit_matrix_info many = matrix_info("char", 4, {8, 8});
    // The count is raised after building, so it exceeds the maximum while the copied dims stay
    // valid.
    many.dimcount = 33;
    add("33 dimensions", many);
    add("zero size", matrix_info("char", 4, {8, 0}));
    add("negative size", matrix_info("char", 4, {-8, 8}));
    add("1 GiB", matrix_info("char", 4, {16384, 16384}));
    add("just over 256 MiB", matrix_info("char", 1, {256L * 1024 * 1024 + 1}));
    add("overflowing product", matrix_info("float64", 32, {LONG_MAX / 2, LONG_MAX / 2}));
    add("huge dimension", matrix_info("char", 1, {LONG_MAX}));
    return v;
}

TEST(Matrix, SetinfoRefusesBadLayoutsAndKeepsTheMatrix) {
    Jit_Handle m = make_matrix("char", 4, {4, 2});
    ASSERT_TRUE(m);
    unsigned char* data = data_of(m.get());
    // The marker byte, together with the pointer check below, shows that a refused setinfo neither
    // reallocates nor clears the block.
    data[5] = 77;
    for (const Bad_Info_Case& c : bad_infos()) {
        t_jit_matrix_info info = c.info;
        // A non-null return from setinfo means the layout was refused.
        EXPECT_NE(method1(m.get(), "setinfo", &info), nullptr) << c.label;
        t_jit_matrix_info now = get_info(m.get());
        EXPECT_EQ(now.dim[0], 4) << c.label;
        EXPECT_EQ(now.size, 32) << c.label;
        EXPECT_EQ(data_of(m.get()), data) << c.label;
        EXPECT_EQ(data[5], 77) << c.label;
        // The same layouts are refused at creation.
        EXPECT_EQ(jit_object_new(gensym("jit_matrix"), &info), nullptr) << c.label;
    }
}

// The old block is filled with a marker first, so the zeros checked below must come from a new
// block. A 232-wide row is 928 bytes, and 928 × 39 = 36192.
TEST(Matrix, SetinfoGivesANewZeroFilledBlock) {
    Jit_Handle m = make_matrix("char", 4, {4, 2});
    ASSERT_TRUE(m);
    std::memset(data_of(m.get()), 0x5A, 32);
    t_jit_matrix_info bigger = matrix_info("char", 4, {232, 39});
    EXPECT_EQ(method1(m.get(), "setinfo", &bigger), nullptr);
    t_jit_matrix_info info = get_info(m.get());
    EXPECT_EQ(info.dimstride[1], 232 * 4);
    EXPECT_EQ(info.size, 232 * 4 * 39);
    unsigned char* data = data_of(m.get());
    for (long i = 0; i < info.size; ++i) ASSERT_EQ(data[i], 0) << i;
    // A null info pointer is an error for both setinfo and getinfo.
    EXPECT_NE(method1(m.get(), "setinfo", nullptr), nullptr);
    EXPECT_NE(method1(m.get(), "getinfo", nullptr), nullptr);
}

TEST(Matrix, LockReturnsThePreviousState) {
    Jit_Handle m = make_matrix("char", 4, {2, 2});
    ASSERT_TRUE(m);
    // lock returns the state it replaces. The first call finds it unlocked (0), and the second
    // finds the lock just set (1).
    EXPECT_EQ(val(method1(m.get(), "lock", ptr(1))), 0);
    EXPECT_EQ(val(method1(m.get(), "lock", ptr(1))), 1);
    // Saving and then restoring the returned state is the nesting pattern: the inner restore
    // returns 1, and the final unlock returns the saved value.
    intptr_t saved = val(method1(m.get(), "lock", ptr(1)));
    EXPECT_EQ(val(method1(m.get(), "lock", ptr(saved))), 1);  // the caller restores what it found
    EXPECT_EQ(val(method1(m.get(), "lock", ptr(0))), saved);
}

TEST(Matrix, OnlyMatricesAnswerTheMatrixQuery) {
    Jit_Handle m = make_matrix("char", 4, {2, 2});
    Jit_Handle render(jit_object_new(gensym("jit_gl_render"), nullptr));
    Jit_Handle text(jit_object_new(gensym("jit_gl_text"), nullptr));
    ASSERT_TRUE(m && render && text);
    // The class_jit_matrix query is answered non-null only by the matrix. getdata on the renderer
    // and an unknown method on the matrix both give null.
    EXPECT_NE(jit_object_method(m.get(), gensym("class_jit_matrix")), nullptr);
    EXPECT_EQ(jit_object_method(render.get(), gensym("class_jit_matrix")), nullptr);
    EXPECT_EQ(jit_object_method(text.get(), gensym("class_jit_matrix")), nullptr);
    EXPECT_EQ(jit_object_method(render.get(), gensym("getdata")), nullptr);
    EXPECT_EQ(jit_object_method(m.get(), gensym("no_such_method")), nullptr);
}

}  // namespace
