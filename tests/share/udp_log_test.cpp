// The library's log lines as a UDP listener on this machine receives them.
#include <gtest/gtest.h>

#include <string>

#include "Share_Test_Support.h"
#include "Udp_Log.h"

namespace {

TEST(UdpLog, EachLineIsOneDatagramAndLongLinesAreCutAt255Characters) {
    Udp_Listener listener;
    const Udp_Log log(listener.port());
    const std::string long_text(300, 'x');
    log.line("%s", long_text.c_str());
    log.line("Opened: %s", "/tmp/_zem");
    // A line handed over whole, as the exported call takes it, is cut the same.
    EXPECT_EQ(log.send(long_text.c_str()), 0);
    EXPECT_EQ(listener.lines(),
              (std::vector<std::string>{std::string(255, 'x'), "Opened: /tmp/_zem", std::string(255, 'x')}));
}

TEST(UdpLog, ASendTheSystemRefusesIsReportedAsFailed) {
    // The system refuses a datagram to port 0 outright.
    EXPECT_EQ(Udp_Log(0).send("libusb_zem_heartbeat"), 1);
}

TEST(UdpLog, SendingWithoutAListenerStillReportsTheSocketMade) {
    Udp_Listener listener;
    const Udp_Log log(listener.port());
    EXPECT_EQ(log.send("libusb_zem_heartbeat"), 0);
    EXPECT_EQ(listener.lines(), std::vector<std::string>{"libusb_zem_heartbeat"});
    uint16_t unused;
    {
        Udp_Listener gone;
        unused = gone.port();
    }
    EXPECT_EQ(Udp_Log(unused).send("nobody listens"), 0);
}

}  // namespace
