// The variable IP address over the real link against the simulated control
// unit: what "IP" sets is what "IR" reads back.
#include <gtest/gtest.h>

#include "sensorwindow/local_remote_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/sensorwindow/local_remote_fake.h"

using namespace connecttest;
using namespace sensorwindow;

namespace {

// The recording host, with its exchanges going over the link.
struct LinkHost : swtest::ModeHost {
    LinkHost(swtest::ModeWindow& w, CSensorLink& l, int n) : ModeHost(w), link(l), sensor(n) {}
    std::string QueryReply(const std::string& c, int len) override {
        add(c);
        return QueryReplyOver(link, sensor, c, len);
    }
    bool SendAcknowledged(const std::string& c) override {
        add(c);
        return SendAcknowledgedOver(link, sensor, c);
    }
    CSensorLink& link;
    int sensor;
};

class AddressSim : public ConnectFixture {};

TEST_F(AddressSim, AddressSetIsReadBack) {
    start(2);
    ASSERT_TRUE(connector->ConnectSensor(2));
    CVarnixMVXDoc& doc = *env.docs[2];
    swtest::ModeWindow win;
    win.app = app.get();
    win.sensor = 2;
    LinkHost host(win, *link, 2);
    WindowSequencer seq(*app, doc, win);
    LocalRemote modes(*app, doc, seq, win, host);
    sim.clearReceived();

    host.enteredAddress = {192, 168, 1, 23};
    modes.OnOptionalIpAddress();
    EXPECT_EQ(host.dialogShown, (std::array<std::uint8_t, 4>{127, 0, 0, 1})) << "the unit's address opens the dialog";
    EXPECT_EQ(commands(2), (std::vector<std::string>{"IR", "IP192.168.001.023"}));
    EXPECT_EQ(app->Address.oSensor[1], 0xC0A80117u);
    EXPECT_FALSE(win.has("plc bit 0 on"));

    const std::string ir = QueryReplyOver(*link, 2, "IR", 27);
    std::array<std::uint8_t, 4> octets{};
    ASSERT_TRUE(ParseAddressReply(ir, octets)) << ir;
    EXPECT_EQ(octets, (std::array<std::uint8_t, 4>{192, 168, 1, 23}));

    // The next command opens on the address the unit now has.
    host.addressOk = false;
    modes.OnOptionalIpAddress();
    EXPECT_EQ(host.dialogShown, octets);
}

// The link reports a NAK as an exchange that worked: only the ACK counts.
TEST_F(AddressSim, RefusedCommandIsNoSuccess) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_FALSE(SendAcknowledgedOver(*link, 1, "IP300.168.001.023"));
    EXPECT_TRUE(SendAcknowledgedOver(*link, 1, "IP010.000.000.009"));
    EXPECT_EQ(QueryReplyOver(*link, 1, "IR", 27).substr(5, 15), "010.000.000.009");
    EXPECT_EQ(QueryReplyOver(*link, 1, "IR", 26), "") << "a reply of another length is none";
}

}  // namespace
