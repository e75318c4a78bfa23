#include <benchmark/benchmark.h>

#include "AtomList.h"
#include "MAXOutput.h"

namespace {

// What every message handler does: wrap the message's atoms.
void BM_AtomList_FromMessage(benchmark::State& state) {
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, "0 1 hello 0.5 2 3 4 5");
    symbol* sel = gensym("text");
    for (auto _ : state) {
        AtomList list(sel, static_cast<short>(ac), av, false);
        benchmark::DoNotOptimize(list.argv());
    }
    sysmem_freeptr(av);
}
BENCHMARK(BM_AtomList_FromMessage);

void BM_AtomList_ToStringTest(benchmark::State& state) {
    AtomList list = AtomList::Mixed(5, "i:60", "i:0", "f:0.25", "i:100", "s:mute");
    for (auto _ : state) benchmark::DoNotOptimize(list.to_string_test());
}
BENCHMARK(BM_AtomList_ToStringTest);

// An object with four outlets whose messages go nowhere (no sink).
struct Outlet_Owner {
    Outlet_Owner() {
        static t_class* c = class_new("bench_box", reinterpret_cast<method>(+[]() -> void* { return nullptr; }),
                                      nullptr, sizeof(t_object), nullptr, A_NOTHING);
        obj = object_alloc(c);
        for (int i = 3; i >= 0; --i) outlets[i] = outlet_new(obj, nullptr);
    }
    ~Outlet_Owner() { object_free(obj); }
    void* obj;
    void* outlets[4];
};

// One info line to an outlet, log file off.
void BM_MAXOutput_InfoLine(benchmark::State& state) {
    Outlet_Owner owner;
    MAXOutput out(owner.outlets, "bench", 3, 2, "banner");
    int i = 0;
    for (auto _ : state) out.info("refresh: instance %d, frame %d", 0, i++ & 7);
}
BENCHMARK(BM_MAXOutput_InfoLine);

// A debug line while debug output is off: must cost next to nothing.
void BM_MAXOutput_DebugOff(benchmark::State& state) {
    Outlet_Owner owner;
    MAXOutput out(owner.outlets, "bench", 3, 2, "banner");
    for (auto _ : state) out.debug("refresh: instance %d", 0);
}
BENCHMARK(BM_MAXOutput_DebugOff);

}  // namespace
