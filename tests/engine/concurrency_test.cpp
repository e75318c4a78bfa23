// The lock order under load: the refresh clock's work, message operations,
// manager operations and an object being made inside the host's critical
// region, each on its own thread, finish (no thread waits on another for
// ever) and leave the registry and the link as they should be.
#include <thread>

#include "AtomList.h"
#include "Engine_Test.h"
#include "host_driver.h"

namespace {

constexpr int ROUNDS = 30;

class Concurrency : public Engine_Test {};

TEST_F(Concurrency, RefreshMessagesManagerAndCreationOnFourThreads) {
    Fake_App& alpha = open_app("Alpha");
    open_app("Bravo");
    Lumadeck& engine = *alpha.engine;
    engine.get_instance(0)->mode(Mode::Text, false);
    Named_Matrix picture("threads_picture", "char", 4, Push2_Frame::WIDTH, Push2_Frame::HEIGHT);
    AtomList name;
    name.push("threads_picture");

    std::thread timer([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            engine.refresh_display(true, true, true);
            engine.update_timers_2();
        }
    });
    std::thread messages([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            engine.update(0, Lumadeck_Instance::LOCK);
            engine.matrix(0, name);
            engine.redraw(0, i % 5 == 0);
            engine.update(0, Lumadeck_Instance::UNLOCK);
            engine.snapshot(0, "threads_picture");
        }
    });
    std::thread registry([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            manager->select(i % 2 ? "Alpha" : "Bravo", false, true);
            manager->show_menu(i % 3 == 0);
            manager->draw_menu();
            manager->dump_apps();
        }
        manager->show_menu(false);
    });
    std::thread creation([&] {
        // What an object's constructor does inside the critical region.
        for (int i = 0; i < ROUNDS; ++i) {
            critical_enter(0);
            EXPECT_TRUE(manager->has_app("Alpha"));
            EXPECT_NE(manager->get_master(), nullptr);
            critical_exit(0);
        }
    });
    timer.join();
    messages.join();
    registry.join();
    creation.join();

    EXPECT_TRUE(manager->get_USB()->is_open());
    EXPECT_EQ(engine.get_instance(0)->lock_count, 0);
    EXPECT_TRUE(bool(engine.get_instance(0)->updating));
    EXPECT_FALSE(manager->is_menu_shown());
    EXPECT_EQ(alpha.out.count("err", ""), 0);
}

}  // namespace
