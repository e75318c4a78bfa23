/*
 * Starts the one shared Xvfb lazily and opens a fresh client per test; SetUp fails when either is
 * unavailable.
 */
#include "X_Test.h"

std::unique_ptr<Xvfb_Server> X_Test::server;

bool X_Test::start_server() {
    if (!server) server = std::make_unique<Xvfb_Server>(SCREEN_W, SCREEN_H, 24);
    return server->is_running();
}

void X_Test::SetUpTestSuite() {
    start_server();
}

void X_Test::SetUp() {
    ASSERT_TRUE(server && server->is_running()) << "Xvfb did not start";
    client = std::make_unique<X_Test_Client>();
    ASSERT_TRUE(client->is_open()) << "cannot connect to " << server->display_name();
}
