/*
 * Drives the qor_zem plug-in through the host driver for the tests. Plugin_Load loads the plug-in
 * at most once per process and keeps the console lines that loading posted. SetUp requires that
 * load and a working simulated controller, then switches the host to virtual time. Objects made
 * here are tracked so TearDown can free the ones left, newest first, and then run what their
 * freeing deferred.
 */
#include "Object_Test.h"

#include <algorithm>

#include "Qor_Zem_Object.h"

bool Plugin_Load::loaded = false;
std::vector<Host_Recorder::Line> Plugin_Load::lines;

bool Plugin_Load::load(const char* path) {
    // A later call returns true without loading again, so lines keeps only what the first load
    // posted.
    if (loaded) return true;
    // The recorder lives only for this call, so it captures just what host_load_plugin posts.
    Host_Recorder recorder;
    loaded = host_load_plugin(path) != 0;
    lines = recorder.lines();
    return loaded;
}

void Object_Test::SetUp() {
    ASSERT_TRUE(Plugin_Load::loaded);
    ASSERT_TRUE(sim.ok());
    host_set_virtual_time(1);
    if (with_controller) sim.add_controller();
}

void Object_Test::TearDown() {
    while (!objects.empty()) free_object(objects.back());
    // What the objects deferred while they were freed.
    host_run_deferred();
}

t_object* Object_Test::make(const std::string& arguments) {
    t_object* x = make_qor_zem(arguments);
    if (x) objects.push_back(x);
    return x;
}

void Object_Test::free_object(t_object* x) {
    objects.erase(std::remove(objects.begin(), objects.end(), x), objects.end());
    object_free(x);
}

int Object_Test::send(t_object* x, const std::string& selector, const std::string& arguments, long inlet) {
    long ac = 0;
    atom* av = nullptr;
    // An empty text leaves ac at 0 and av null, so the host gets the selector without atoms.
    if (!arguments.empty()) atom_setparse(&ac, &av, arguments.c_str());
    const int result = host_send(x, inlet, gensym(selector.c_str()), short(ac), av);
    sysmem_freeptr(av);
    return result;
}

t_atom_long Object_Test::attribute(t_object* x, const char* name) {
    t_atom_long value = -999;
    EXPECT_TRUE(host_attr_getlong(x, name, &value)) << name;
    return value;
}

void Object_Test::advance_to(double t) {
    const double now = host_now();
    // A time at or before now leaves the clock where it is.
    if (t > now) host_advance(t - now);
}

std::vector<std::string> Object_Test::texts(long outlet, const t_object* x) const {
    std::vector<std::string> out;
    for (const Host_Recorder::Message& m : rec.on_outlet(outlet, x)) out.push_back(m.text);
    return out;
}

std::vector<std::string> Object_Test::debug_lines(const t_object* x) const {
    std::vector<std::string> out;
    for (const Host_Recorder::Message& m : rec.on_outlet(2, x))
        if (m.selector == "debug") out.push_back(m.args);
    return out;
}
