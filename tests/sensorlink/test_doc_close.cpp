// A live document closed through its command operations and the program's
// sensor link: what reaches the sensor, the link state, the boxes, the
// status bits and the communication log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/doc_link_adapter.h"
#include "platform/core/clock.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"
#include "tests/document/doc_test_env.h"
#include "tests/sensorlink/link_test_support.h"

namespace {

// The program around the document: its boxes and status bits.
struct CloseEnv final : sensorconnect::ConnectEnvironment {
    std::vector<std::pair<std::string, std::string>> boxes;  // text, caption
    std::vector<std::string> bits;
    int MessageBox(const std::string& text, const std::string& caption, unsigned, sensorconnect::BoxOwner) override {
        boxes.emplace_back(text, caption);
        return 1;
    }
    void SetAlarmBit(int n, int bit, bool on, int) override {
        bits.push_back(std::to_string(n) + ":" + std::to_string(bit) + (on ? "+" : "-"));
    }
};

// The commands of the frames sent, the IM-AI table by its first five characters.
std::vector<std::string> commandsOf(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames) {
        std::string c = f.substr(3, f.size() - 5);
        if (c.rfind("IM", 0) == 0)
            c.resize(5);
        out.push_back(c);
    }
    return out;
}

class LinkClose : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        app = std::make_unique<CVarnixMVXApp>();
        app->QLogFlag = 1;
        app->QLogDirSize = 1000000000;
        link = std::make_unique<CSensorLink>(*app, &transport);
        sensorlink::commlog::CreateLogFolders(*app, testenv::makeTempDir("prog"), plat::clock().localNow());
        transport.answer = [this](const std::string& frame) {
            for (const std::string& refused : nak)
                if (frame.rfind("#02" + refused, 0) == 0)
                    return linktest::nak(2);
            return linktest::ack(2);
        };
    }
    void TearDown() override {
        link->WaitForCommandThreads();
        link.reset();
        DocTest::TearDown();
    }
    // A measuring Trend document of sensor 2 with filament, RF and SEM on,
    // with the command operations the connect gives it and the IM-AI rows
    // it read from the unit.
    sensorconnect::DocCommandOps& liveDocument(CVarnixMVXDoc& d) {
        d.SetServices(&s.ui, nullptr, nullptr, &s.host);
        sensorconnect::DocCommandOps& ops = sensorconnect::InstallDocCommandOps(*app, *link, d, env);
        ops.State().ImAiTableRead = 1;
        d.SensorNumber = 2;
        d.MeasurementMode = 2;
        d.Recipe().setU8(doc::rcp::Mode, 2);
        d.MeasuringFlag = 1;
        d.FilamentOnFlag = 1;
        d.RfOnFlag = 1;
        d.SemOnFlag = 1;
        app->Link[2].Connected = 1;
        app->Link[2].Measuring = 1;
        return ops;
    }
    std::string commLog() { return linktest::logText(app->CommLogPath[2]); }

    linktest::FakeTransport transport;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CSensorLink> link;
    std::vector<std::string> nak;
    CloseEnv env;
    std::vector<std::string>& bits = env.bits;
};

}  // namespace

TEST_F(LinkClose, ClosingAMeasuringSensorStopsSwitchesOffAndDisconnects) {
    CVarnixMVXDoc d;
    liveDocument(d);
    d.OnCloseDocument();
    // The IM-AI table goes back to the unit before the disconnect.
    EXPECT_EQ(commandsOf(transport.sent()), (std::vector<std::string>{"SP", "R0", "S0", "F0", "IM000", "DC"}));
    EXPECT_EQ(app->Link[2].Connected.load(), 0);
    EXPECT_EQ(app->Link[2].Measuring.load(), 0);
    EXPECT_TRUE(env.boxes.empty());
    EXPECT_TRUE(s.ui.boxes.empty());
}

// A table the unit never gave holds none of its rows: sending it would
// erase the unit's own.
TEST_F(LinkClose, ImAiRowsNeverReadFromTheUnitAreNotSent) {
    CVarnixMVXDoc d;
    liveDocument(d).State().ImAiTableRead = 0;
    d.OnCloseDocument();
    EXPECT_EQ(commandsOf(transport.sent()), (std::vector<std::string>{"SP", "R0", "S0", "F0", "DC"}));
    EXPECT_TRUE(env.boxes.empty());
}

TEST_F(LinkClose, RefusedSwitchOffIsReportedLoggedAndStillDisconnects) {
    nak = {"R0"};
    CVarnixMVXDoc d;
    liveDocument(d);
    d.OnCloseDocument();
    EXPECT_EQ(commandsOf(transport.sent()), (std::vector<std::string>{"SP", "R0", "IM000", "DC"}));
    const std::string text = "Sensor2\nThe communication error occurred by RF Power OFF";
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0], std::make_pair(text, std::string("Communication error")));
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
    const Case cases[] = {
        {0, 2, 1, "R0", true},
        {1, 2, 1, "R0", false},
        {1, 1, 1, "R0", true},
        {1, 2, 0, "R0", true},
        {0, 1, 0, "IN1a", false},
    };
    nak = {"R0", "IN1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + std::to_string(c.hostCom) + std::to_string(c.mode) + std::to_string(c.measuring));
        CVarnixMVXDoc d;
        env.boxes.clear();
        bits.clear();
        const std::size_t logBefore = commLog().size();
        doc::DocSensorCommands& cmds = liveDocument(d);  // as the document reaches them
        app->HostCOMFlag = c.hostCom;
        d.MeasurementMode = c.mode;
        d.MeasuringFlag = c.measuring;
        EXPECT_FALSE(cmds.sendCommand(c.command, "Test"));
        EXPECT_EQ(env.boxes.size(), c.box ? 1u : 0u);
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
        link->hooks().document = nullptr;
    }
}
