// Objects made and freed in every order, under the sanitizers: the
// process-wide manager and link outlive them, the master passes on, and
// nothing reaches a freed object.
#include <algorithm>

#include "Object_Test.h"

namespace {

using Lifecycle_Test = Object_Test;

bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The object's number, from its register_app debug line.
int index_of(Object_Test& t, t_object* x) {
    t.send(x, "set_debug", "1");
    t.rec.clear();
    t.send(x, "register_app");
    for (const std::string& line : t.debug_lines(x)) {
        int index = -1;
        if (std::sscanf(line.c_str(), "register app: instance: %d", &index) == 1) return index;
    }
    return -1;
}

bool answers_has_app(Object_Test& t, t_object* x) {
    t.rec.clear();
    t.send(x, "has_app", "Nobody");
    return t.texts(1, x) == std::vector<std::string>{"has_app Nobody 0"};
}

TEST_F(Lifecycle_Test, FreeingTheMasterLeavesTheManagerToTheNextObject) {
    t_object* a = make("A");
    t_object* b = make("B");
    EXPECT_TRUE(answers_has_app(*this, a));
    EXPECT_FALSE(answers_has_app(*this, b));
    const int a_index = index_of(*this, a);
    ASSERT_GE(a_index, 0);

    // b never registered: with a gone there is no master until c is made.
    free_object(a);
    EXPECT_FALSE(answers_has_app(*this, b));
    t_object* c = make("C");
    EXPECT_TRUE(answers_has_app(*this, c));
    // Numbers are not given back.
    EXPECT_EQ(index_of(*this, b), a_index + 1);
    EXPECT_EQ(index_of(*this, c), a_index + 2);
}

TEST_F(Lifecycle_Test, ARegisteredAppTakesOverFromAFreedMaster) {
    t_object* a = make("A");
    t_object* b = make("B");
    send(a, "open");
    send(b, "open");
    advance(3000);
    rec.clear();
    free_object(a);
    EXPECT_TRUE(has(texts(1, b), "master 1")) << ::testing::PrintToString(texts(1, b));
    EXPECT_TRUE(answers_has_app(*this, b));
    // The display stays open for b, which is now the active app.
    EXPECT_EQ(frames_during([&] { send(b, "fill", "255"); }, 1), 1u);
}

TEST_F(Lifecycle_Test, TwoObjectsWithTheSameName) {
    t_object* first = make("Twin 1.0");
    t_object* second = make("Twin 2.0");
    send(first, "open");
    send(second, "open");
    advance(3000);
    // The second leaves: the name stays registered for the first.
    free_object(second);
    rec.clear();
    send(first, "has_app", "Twin");
    EXPECT_EQ(texts(1, first), std::vector<std::string>{"has_app Twin 1"});
    EXPECT_EQ(frames_during([&] { send(first, "fill", "255"); }, 1), 1u);
    free_object(first);

    t_object* later = make("Later");
    rec.clear();
    send(later, "has_app", "Twin");
    EXPECT_EQ(texts(1, later), std::vector<std::string>{"has_app Twin 0"});
}

TEST_F(Lifecycle_Test, TheFirstOfTwoSameNamedObjectsLeavesFirst) {
    t_object* first = make("Twin");
    t_object* second = make("Twin");
    send(first, "open");
    rec.clear();
    send(second, "open");
    EXPECT_EQ(texts(0, second), std::vector<std::string>{"grabbed 0"});
    advance(3000);
    free_object(first);
    advance(3000);
    // The refused second was never registered: nobody is master now, and
    // the name is free for it.
    EXPECT_FALSE(answers_has_app(*this, second));
    rec.clear();
    send(second, "open");
    EXPECT_EQ(texts(0, second), std::vector<std::string>{"grabbed 1"});
    EXPECT_TRUE(has(texts(1, second), "master 1")) << ::testing::PrintToString(texts(1, second));
    EXPECT_TRUE(answers_has_app(*this, second));
    send(second, "bang");
    send(second, "dump");
    free_object(second);
}

// The last app, master to the end, closes the display with its closing
// frame and tells of it on its own trace outlet while it goes.
TEST_F(Lifecycle_Test, FreeingTheLastAppLogsTheReleaseOfTheDisplay) {
    t_object* x = make("Last");
    send(x, "set_debug", "1");
    send(x, "open");
    advance(3000);
    rec.clear();
    EXPECT_EQ(frames_during([&] { free_object(x); }, 1), 1u);
    const std::vector<std::string> lines = debug_lines(x);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Releasing display: ", 0) == 0; }),
              1);
    EXPECT_TRUE(has(lines, "Closed")) << ::testing::PrintToString(lines);
}

// The object is freed from the main thread right after its refresh tick
// at 100, while the refresh that tick handed to the main thread is still
// queued. A tick's deferred calls run before the next tick, so the free is
// queued one main-thread phase ahead: a clock at 99 defers a call that
// defers the free, which then runs in the phase after the tick at 100, ahead
// of the refresh queued after it.
struct Freer {
    t_object* victim = nullptr;
    double freed_at = -1.0;
    static void free_victim(Freer* f, symbol*, short, atom*) {
        f->freed_at = host_now();
        object_free(f->victim);
        f->victim = nullptr;
    }
    static void queue_free(Freer* f, symbol*, short, atom*) { defer(f, as_method(&free_victim), nullptr, 0, nullptr); }
    static void fire(Freer* f) { defer(f, as_method(&queue_free), nullptr, 0, nullptr); }
};

TEST_F(Lifecycle_Test, ARefreshDeferredWhenTheObjectIsFreedNeverRuns) {
    t_object* x = make("Doomed @period 100");
    send(x, "open");
    objects.erase(std::remove(objects.begin(), objects.end(), x), objects.end());
    Freer freer{x};
    t_clock* clock = clock_new(&freer, as_method(&Freer::fire));
    const double start = host_now();
    clock_fdelay(clock, 99);
    const uint64_t before = sim.frame_count();
    advance(100);
    EXPECT_EQ(freer.victim, nullptr);
    EXPECT_EQ(freer.freed_at - start, 100.0) << "freed after the refresh tick";
    advance(1000);
    // Only the closing frame of the freed object reached the controller.
    sim.wait_for_frames(before + 1, FRAME_WAIT);
    EXPECT_EQ(sim.frame_count(), before + 1);
    object_free(clock);

    // The manager and the link are still there for the next object.
    t_object* next = make("Next");
    send(next, "open");
    EXPECT_EQ(texts(0, next).back(), "grabbed 1");
}

TEST_F(Lifecycle_Test, ManyObjectsMadeAndFreedInMixedOrder) {
    std::vector<t_object*> made;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            made.push_back(make("App" + std::to_string(i) + (i % 2 ? " @m4l 1" : "")));
            send(made.back(), "open");
            if (i % 2) send(made.back(), "register_app");
        }
        advance(1600);
        EXPECT_TRUE(answers_has_app(*this, made.front())) << "round " << round;
        // Every other one, from the middle.
        for (size_t i = 1; i < made.size(); i += 2) free_object(made[i]);
        made.erase(std::remove_if(made.begin(), made.end(),
                                  [&](t_object* x) { return std::find(objects.begin(), objects.end(), x) == objects.end(); }),
                   made.end());
        advance(1600);
    }
    // The first object made has been master all along.
    auto masters = [&] {
        return std::count_if(made.begin(), made.end(), [&](t_object* x) { return answers_has_app(*this, x); });
    };
    EXPECT_EQ(masters(), 1);
    EXPECT_TRUE(answers_has_app(*this, made.front()));
    // Each master that goes hands over to a live app while one is registered.
    while (!made.empty()) {
        free_object(made.front());
        made.erase(made.begin());
        advance(200);
        EXPECT_EQ(masters(), made.empty() ? 0 : 1) << made.size() << " objects left";
    }
    // Nobody is left as master: the next object made becomes it.
    EXPECT_TRUE(answers_has_app(*this, make("After")));
}

}  // namespace
