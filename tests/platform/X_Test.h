// Fixture of the tests that need an X server: one Xvfb of 1920 x 1080 at
// 24 bits for the test program, and a fresh client connection per test
// (closing it removes the test's windows).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "X_Test_Client.h"
#include "Xvfb_Server.h"

class X_Test : public ::testing::Test {
public:
    static constexpr int SCREEN_W = 1920;
    static constexpr int SCREEN_H = 1080;

    // Starts the program's server at the first call (the screen tests that
    // both builds share use it too); false when it is not running.
    static bool start_server();

protected:
    static void SetUpTestSuite();
    void SetUp() override;

    std::unique_ptr<X_Test_Client> client;

private:
    // Kept until the program ends, across suites: the platform keeps its
    // connection from call to call, and a server replaced under it counts
    // as lost (a console line).
    static std::unique_ptr<Xvfb_Server> server;
};
