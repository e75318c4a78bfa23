// Objects by class name and the name registry.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host_driver.h"
#include "jit_test_support.h"

namespace {

TEST(Registry, ClassNamesAndUnknownClasses) {
    for (const char* name : {"jit_matrix", "jit_gl_render", "jit_gl_text", "jit_gl_text3d", "jit_gl_text2d"}) {
        // jit_matrix is created with a null argument, and the other classes with a name symbol.
        Jit_Handle x(name == std::string("jit_matrix") ? jit_object_new(gensym(name), nullptr)
                                                        : jit_object_new(gensym(name), gensym("m")));
        ASSERT_TRUE(x) << name;
        EXPECT_EQ(jit_object_classname(x.get()), gensym(name));
    }
    // An unregistered class name or a null class name creates nothing.
    EXPECT_EQ(jit_object_new(gensym("jit_gl_videoplane"), nullptr), nullptr);
    EXPECT_EQ(jit_object_new(nullptr, nullptr), nullptr);
}

TEST(Registry, RegisterFindUnregister) {
    Jit_Handle a = make_matrix("char", 4, {2, 2});
    Jit_Handle b = make_matrix("char", 4, {2, 2});
    symbol* name = gensym("registry_test_a");
    EXPECT_EQ(jit_object_findregistered(name), nullptr);
    // jit_object_register returns the object when the binding holds and null when it is refused.
    EXPECT_EQ(jit_object_register(a.get(), name), a.get());
    EXPECT_EQ(jit_object_findregistered(name), a.get());
    EXPECT_EQ(jit_object_register(a.get(), name), a.get());  // binding again is harmless
    EXPECT_EQ(jit_object_register(b.get(), name), nullptr);  // the name belongs to a
    EXPECT_EQ(jit_object_findregistered(name), a.get());
    // Unregistering reports MAX_ERR_NONE only while the object holds a binding.
    EXPECT_EQ(jit_object_unregister(a.get()), MAX_ERR_NONE);
    EXPECT_EQ(jit_object_findregistered(name), nullptr);
    EXPECT_NE(jit_object_unregister(a.get()), MAX_ERR_NONE);  // nothing bound any more
    EXPECT_EQ(jit_object_register(b.get(), name), b.get());
    EXPECT_EQ(jit_object_findregistered(name), b.get());
    // Null and empty names are refused.
    EXPECT_EQ(jit_object_register(b.get(), nullptr), nullptr);
    EXPECT_EQ(jit_object_register(b.get(), gensym("")), nullptr);
    EXPECT_EQ(jit_object_findregistered(nullptr), nullptr);
}

// An object holds one name at a time, so binding it to a new name releases the old name for
// lookup.
TEST(Registry, ANewNameReleasesTheOldOne) {
    Jit_Handle a = make_matrix("char", 4, {2, 2});
    EXPECT_EQ(jit_object_register(a.get(), gensym("registry_test_old")), a.get());
    EXPECT_EQ(jit_object_register(a.get(), gensym("registry_test_new")), a.get());
    EXPECT_EQ(jit_object_findregistered(gensym("registry_test_old")), nullptr);
    EXPECT_EQ(jit_object_findregistered(gensym("registry_test_new")), a.get());
}

TEST(Registry, FreeingUnregistersAndStalePointersAreRefused) {
    symbol* name = gensym("registry_test_freed");
    // The handle is released so the object is freed by hand below and not freed a second time at
    // scope end.
    void* m = make_matrix("char", 4, {2, 2}).release();
    ASSERT_EQ(jit_object_register(m, name), m);
    // Freeing also drops the registry binding, so the name resolves to nothing afterwards.
    EXPECT_EQ(jit_object_free(m), MAX_ERR_NONE);
    EXPECT_EQ(jit_object_findregistered(name), nullptr);
    // The freed pointer is no object any more: every entry point refuses it.
    EXPECT_NE(jit_object_free(m), MAX_ERR_NONE);
    EXPECT_EQ(jit_object_classname(m), nullptr);
    EXPECT_EQ(jit_object_method(m, gensym("getdata")), nullptr);
    EXPECT_EQ(jit_object_register(m, name), nullptr);
    EXPECT_NE(jit_attr_setsym(m, gensym("text"), gensym("x")), MAX_ERR_NONE);
    int not_an_object = 0;
    // The address of a local int was never an object and is refused like the freed pointer.
    EXPECT_NE(jit_object_free(&not_an_object), MAX_ERR_NONE);
    EXPECT_NE(jit_object_free(nullptr), MAX_ERR_NONE);
    Jit_Handle fresh = make_matrix("char", 4, {2, 2});
    // The name freed with the old object can be taken by a new one.
    EXPECT_EQ(jit_object_register(fresh.get(), name), fresh.get());
}

TEST(Registry, FailingClassesAreNotCreated) {
    // host_fail_jit_class makes creation of the named class fail while the flag is 1. Other
    // classes are unaffected, and 0 restores it.
    host_fail_jit_class("jit_gl_render", 1);
    EXPECT_EQ(jit_object_new(gensym("jit_gl_render"), nullptr), nullptr);
    Jit_Handle text(jit_object_new(gensym("jit_gl_text"), nullptr));
    EXPECT_TRUE(text);
    host_fail_jit_class("jit_gl_render", 0);
    Jit_Handle render(jit_object_new(gensym("jit_gl_render"), nullptr));
    EXPECT_TRUE(render);
}

// Four threads each run 200 rounds. Each thread's own name always binds, while the shared name can
// be held by only one object at a time. Both handles free at the end of each round and drop their
// bindings, so the shared name ends unbound.
TEST(Registry, ConcurrentCreateRegisterFree) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            symbol* name = gensym(("registry_test_thread_" + std::to_string(t)).c_str());
            symbol* shared = gensym("registry_test_shared");
            for (int i = 0; i < 200; ++i) {
                Jit_Handle m = make_matrix("char", 4, {4, 4});
                Jit_Handle n = make_matrix("char", 4, {4, 4});
                ASSERT_EQ(jit_object_register(m.get(), name), m.get());
                // A null result means another thread's object holds the shared name at this
                // moment.
                void* owner = jit_object_register(n.get(), shared);  // contended: one holder at a time
                if (owner) {
                    EXPECT_EQ(jit_object_findregistered(shared), n.get());
                }
                EXPECT_EQ(jit_object_findregistered(name), m.get());
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // Every object that held the shared name has been freed by now, so nothing is bound to it.
    EXPECT_EQ(jit_object_findregistered(gensym("registry_test_shared")), nullptr);
}

}  // namespace
