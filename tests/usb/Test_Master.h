// A master object whose three values a test sets directly.
#pragma once

#include <atomic>

#include "link/IPush2_Master.h"

class Test_Master final : public IPush2_Master {
public:
    bool get_live_master() const override { return live_master; }
    long get_async() const override { return async; }
    long get_log_render() const override { return log_render; }

    std::atomic<bool> live_master{false};
    std::atomic<long> async{0};
    std::atomic<long> log_render{0};
};
