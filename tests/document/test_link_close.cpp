// A live document closed through the program's sensor link: what reaches
// the sensor, the link state and the communication log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/doc_link_adapter.h"
#include "document/doc_link_commands.h"
#include "sensorlink/sensor_link.h"
#include "tests/document/doc_test_env.h"
#include "tests/sensorlink/link_test_support.h"

namespace {

// Puts a document on the program's own CSensorLink, with a fake transport below it and the fake
// user interface above. SetUp acknowledges the commands sent to sensor 2 except those listed in
// nak, so a test chooses its failures by filling that list before it acts. It then compares the
// frames sent, the boxes shown, the alarm bits and the log file.
class LinkClose : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        app = std::make_unique<CVarnixMVXApp>();
        app->QLogFlag = 1;
        app->QLogDirSize = 1000000000;
        link = std::make_unique<CSensorLink>(*app, &transport);
        // A change is noted as sensor, bit and sign: bit 0 of sensor 2 switched on becomes 2:0+.
        link->hooks().setAlarmBit = [this](int n, int bit, bool on, int) {
            bits.push_back(std::to_string(n) + ":" + std::to_string(bit) + (on ? "+" : "-"));
        };
        link->InitCommLogPaths(testenv::makeTempDir("prog"));
        transport.answer = [this](const std::string& frame) {
            // The list is read anew for each frame, so entries added after SetUp count. A frame
            // must match whole: R0 refuses #02R0 with its line end and nothing longer.
            for (const std::string& refused : nak)
                if (frame == "#02" + refused + "\r\n")
                    return linktest::nak(2);
            return linktest::ack(2);
        };
    }
    void TearDown() override {
        // Command threads may still be using the link, so they have to end before it is destroyed.
        // The app and the transport it was built on outlive it.
        link->WaitForCommandThreads();
        link.reset();
        DocTest::TearDown();
    }
    // A measuring Trend document of sensor 2 with filament, RF and SEM on.
    void liveDocument(CVarnixMVXDoc& d) {
        d.SetServices(&s.ui, nullptr, nullptr, &s.host);
        d.AdoptSensorCommands(std::make_unique<doc::LinkDocCommands>(*link, *app, d, s.ui));
        d.SensorNumber = 2;
        d.MeasurementMode = 2;
        d.Recipe().setU8(doc::rcp::Mode, 2);
        d.MeasuringFlag = 1;
        d.FilamentOnFlag = 1;
        d.RfOnFlag = 1;
        d.SemOnFlag = 1;
        // The link keeps its own connected and measuring state apart from the document's flags.
        // Both sides are set so that the close can be seen to clear the link's.
        app->Link[2].Connected = 1;
        app->Link[2].Measuring = 1;
    }
    std::string commLog() { return linktest::logText(app->CommLogPath[2]); }

    linktest::FakeTransport transport;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CSensorLink> link;
    std::vector<std::string> nak;
    std::vector<std::string> bits;
};

}  // namespace

TEST_F(LinkClose, ClosingAMeasuringSensorStopsSwitchesOffAndDisconnects) {
    CVarnixMVXDoc d;
    liveDocument(d);
    d.OnCloseDocument();
    // The whole list is compared, so order and completeness both count: stop, RF, SEM, filament,
    // disconnect. The 02 in a frame is the sensor number.
    EXPECT_EQ(transport.sent(), (std::vector<std::string>{"#02SP\r\n", "#02R0\r\n", "#02S0\r\n", "#02F0\r\n",
                                                          "#02DC\r\n"}));
    EXPECT_EQ(app->Link[2].Connected.load(), 0);
    EXPECT_EQ(app->Link[2].Measuring.load(), 0);
    EXPECT_TRUE(s.ui.boxes.empty());
}

TEST_F(LinkClose, RefusedSwitchOffIsReportedLoggedAndStillDisconnects) {
    nak = {"R0"};
    CVarnixMVXDoc d;
    liveDocument(d);
    d.OnCloseDocument();
    // After the refused R0 neither S0 nor F0 is sent, but the disconnect still is.
    EXPECT_EQ(transport.sent(), (std::vector<std::string>{"#02SP\r\n", "#02R0\r\n", "#02DC\r\n"}));
    const std::string text = "Sensor2\nThe communication error occurred by RF Power OFF";
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0], std::make_pair(text, std::string("Communication error")));
    // The log file has carriage return and line feed where the box text has a line feed alone.
    EXPECT_NE(commLog().find("<CommError> Sensor2\r\nThe communication error occurred by RF Power OFF\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(bits.back(), "2:0+");
}

// A failed command shows its box and sets status bit 0 except in the quiet
// case (serial host line on, Trend, measuring) and for "IN1a"; the log line
// is written in every case.
TEST_F(LinkClose, FailedCommandReportingFollowsTheQuietCase) {
    struct Case {
        int hostCom, mode, measuring;
        const char* command;
        bool box;
    };
    // The second row is the quiet case, and the next two change one condition of it each, mode 1
    // and then not measuring, which brings the box back. The last row meets none of the three
    // conditions, so there the command itself keeps the box away.
    const Case cases[] = {
        {0, 2, 1, "R0", true},
        {1, 2, 1, "R0", false},
        {1, 1, 1, "R0", true},
        {1, 2, 0, "R0", true},
        {0, 1, 0, "IN1a", false},
    };
    // IN1a goes out as IN1, as the last check shows, so the refused name is the one without the
    // letter.
    nak = {"R0", "IN1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + std::to_string(c.hostCom) + std::to_string(c.mode) + std::to_string(c.measuring));
        CVarnixMVXDoc d;
        liveDocument(d);
        app->HostCOMFlag = c.hostCom;
        d.MeasurementMode = c.mode;
        d.MeasuringFlag = c.measuring;
        s.ui.boxes.clear();
        bits.clear();
        // The log file grows from case to case. Searching from its earlier size keeps an old entry
        // from passing for a new one.
        const std::size_t logBefore = commLog().size();
        doc::LinkDocCommands cmds(*link, *app, d, s.ui);
        EXPECT_FALSE(cmds.sendCommand(c.command, "Test"));
        EXPECT_EQ(s.ui.boxes.size(), c.box ? 1u : 0u);
        EXPECT_EQ(bits, c.box ? std::vector<std::string>{"2:0+"} : std::vector<std::string>{});
        EXPECT_NE(commLog().find("<CommError> Sensor2", logBefore), std::string::npos);
        d.LoadedFromFileFlag = 1;  // nothing more to do at its end
    }
    EXPECT_EQ(transport.sent().back(), "#02IN1\r\n");
}

// A measurement start takes the window's Remote mode as the remote start for
// Trend, and for Scan only while the plant may start Scan measurements.
TEST_F(LinkClose, StartTakesTheRemoteModeForTrendAndPlantScan) {
    struct Case {
        int mode, scanPlc, remoteMode, remoteStart;
    };
    // An expected 7 means that the start left the remote start flag alone, as 7 is the value it is
    // given beforehand. So Scan without the plant's permission, 1 and 0, keeps 7, while Scan with
    // it, 1 and 1, takes the remote mode 1.
    const Case cases[] = {
        {2, 0, 1, 1}, {2, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 1, 7}, {3, 1, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.scanPlc));
        CVarnixMVXDoc d;
        d.SensorNumber = 2;
        d.Recipe().setU8(doc::rcp::Mode, static_cast<std::uint8_t>(c.mode));
        d.RemoteModeFlag = c.remoteMode;
        d.RemoteStartFlag = 7;
        app->ScanModePLCEnableFlag = c.scanPlc;
        link->hooks().document = [&](int n) -> sensorlink::SensorDocLink* { return n == 2 ? &d.LinkAdapter() : nullptr; };
        link->hooks().prepareMeasurementStart = [](int) { return false; };  // no thread: the document part only
        link->StartSensorMeasurement(2);
        EXPECT_EQ(d.MeasuringFlag.load(), 1);
        EXPECT_EQ(d.RemoteStartFlag, c.remoteStart);
        // The hook holds a reference to this round's document, so it is removed before the
        // document goes out of scope.
        link->hooks().document = nullptr;
    }
}
