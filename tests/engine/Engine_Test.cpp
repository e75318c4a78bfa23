/*
 * Supports the engine test fixture with four kinds of helper. Named host matrices register under a
 * name when made and are freed when destroyed. Setup installs a fresh process-wide instance
 * manager over the simulated controller, and teardown frees the apps before that manager. Pixel
 * helpers read and write 16-bit values inside a frame block, and blocks can be compared with the
 * built-in banner.
 */
#include "Engine_Test.h"

#include <cstring>

#include "engine/Banner.h"
#include "host_driver.h"

namespace {

// Widens the integer to pointer size so it can travel as a host method argument; set_lock turns
// the returned pointer back the same way.
void* as_arg(long v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

t_jit_matrix_info info_of(void* m) {
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    jit_object_method(m, gensym("getinfo"), &info);
    return info;
}

}  // namespace

Named_Matrix::Named_Matrix(const char* name, const char* type, long planes, long w, long h) {
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    info.type = gensym(type);
    info.planecount = planes;
    info.dimcount = 2;
    info.dim[0] = w;
    info.dim[1] = h;
    object = jit_object_new(gensym("jit_matrix"), &info);
    // Registering the name lets anything that looks a matrix up by name find this one until the
    // destructor frees it.
    jit_object_register(object, gensym(name));
}

Named_Matrix::~Named_Matrix() {
    jit_object_free(object);
}

uint8_t* Named_Matrix::data() const {
    return static_cast<uint8_t*>(jit_object_method(object, gensym("getdata")));
}

long Named_Matrix::size() const {
    return info_of(object).size;
}

long Named_Matrix::set_lock(long state) {
    return long(reinterpret_cast<intptr_t>(jit_object_method(object, gensym("lock"), as_arg(state))));
}

void Engine_Test::SetUp() {
    ASSERT_TRUE(sim.ok());
    host_set_virtual_time(1);
    sim.add_controller();
    manager = std::make_unique<Instance_Manager>(nullptr, &manager_out);
    Instance_Manager::set_instance(manager.get());
}

void Engine_Test::TearDown() {
    // Apps go first, then the manager; the check below expects that resetting the manager leaves
    // no process-wide instance set.
    apps.clear();
    manager.reset();
    EXPECT_EQ(Instance_Manager::instance(), nullptr);
}

Fake_App& Engine_Test::make_app(const std::string& name, const std::string& version, bool m4l) {
    apps.emplace_back(name, version, m4l);
    return apps.back();
}

Fake_App& Engine_Test::open_app(const std::string& name, bool banner) {
    Fake_App& app = make_app(name);
    // Clearing first_open makes the manager act as if the banner was already shown.
    if (!banner) manager->first_open = false;
    EXPECT_TRUE(app.open());
    return app;
}

void Engine_Test::free_app(Fake_App& app) {
    apps.remove_if([&](const Fake_App& a) { return &a == &app; });
}

uint16_t Engine_Test::pixel(const std::vector<uint8_t>& block, int x, int y) {
    return block.empty() ? 0 : pixel(block.data(), x, y);
}

void Engine_Test::put_pixel(uint8_t* block, int x, int y, uint16_t value) {
    uint8_t* p = block + Push2_Frame::offset(x, y);
    // Writes the low byte first, so 0x1234 is stored as 0x34 then 0x12.
    p[0] = uint8_t(value & 0xFF);
    p[1] = uint8_t(value >> 8);
}

bool Engine_Test::same_block(const std::vector<uint8_t>& a, const uint8_t* b) {
    // A vector of any other size never matches, so the empty result of a missed frame compares
    // false.
    return a.size() == Push2_Frame::BLOCK_BYTES && std::memcmp(a.data(), b, a.size()) == 0;
}

std::vector<uint8_t> Engine_Test::banner() {
    return std::vector<uint8_t>(p_banner_buf, p_banner_buf + Push2_Frame::BLOCK_BYTES);
}
