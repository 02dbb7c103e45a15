// Sensors closed while their data, degas and gauge threads run, with the
// communication logs on and their settings changed meanwhile. Built for
// ThreadSanitizer as well: every document a thread reaches must still be
// there, and nothing the threads share may be touched unguarded.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/varnix_app.h"
#include "document/app_doc_host.h"
#include "document/doc_link_adapter.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/link_messages.h"
#include "sensorlink/sensor_link.h"
#include "tests/sensorlink/link_test_support.h"
#include "tests/support/test_env.h"

namespace {

// No windows and no plant: a box takes its first answer.
struct QuietEnv final : sensorconnect::ConnectEnvironment {
    int MessageBox(const std::string&, const std::string&, unsigned, sensorconnect::BoxOwner) override { return 1; }
};

// A 146-byte Trend reply of a sensor.
std::string trendReply(int sensor) {
    std::string body;
    for (int k = 0; k < 20; ++k)
        body += "10009,";
    body += "2504,123,000,0,0,";
    return linktest::reply(sensor, body);
}

std::string replyFor(const std::string& frame) {
    const int n = sensorlink::FrameSensorNumber(frame);
    const std::string command = frame.substr(3, frame.size() - 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a sensor takes its time
    if (command == "DD")
        return trendReply(n);
    if (command.rfind("DG", 0) == 0)
        return linktest::reply(n, "125,007,00,");
    if (command == "AN")
        return linktest::reply(n, "250,000,");
    return linktest::ack(n);
}

class LinkThreadsStress : public ::testing::Test {
protected:
    void SetUp() override {
        // The waits of a close (750 ms and more) pass at once.
        plat::setClock(&clock);
        SetTheApp(&app);
        app.QLogFlag = 1;
        app.QLogDirSize = 1000000000;
        transport.answer = replyFor;
        link = std::make_unique<CSensorLink>(app, &transport);
        auto& h = link->hooks();
        // The program's resolver: the document connected to the sensor.
        h.document = [this](int n) -> sensorlink::SensorDocLink* {
            CVarnixMVXDoc* d = app.Link[static_cast<std::size_t>(n)].Doc;
            return d ? &d->LinkAdapter() : nullptr;
        };
        // The handlers of the posted replies free the requests.
        h.post = [this](unsigned msg, std::uintptr_t w, std::intptr_t) {
            SensorLinkState& st = app.Link[w];
            if (msg == sensorlink::kMsgGaugeReply)
                st.GaugeBusy = 0;
            else
                st.DataRequestBusy = 0;
            posts.fetch_add(1);
        };
        sensorlink::commlog::CreateLogFolders(app, testenv::makeTempDir("prog"), plat::clock().localNow());
    }
    void TearDown() override {
        link->WaitForCommandThreads();
        link.reset();
        SetTheApp(nullptr);
        plat::setClock(nullptr);
    }

    std::unique_ptr<CVarnixMVXDoc> connect(int n, bool measuring) {
        auto d = std::make_unique<CVarnixMVXDoc>();
        d->SetServices(nullptr, nullptr, nullptr, &doc::appDocHost());
        sensorconnect::InstallDocCommandOps(app, *link, *d, env);
        d->SensorNumber = n;
        d->MeasurementMode = 2;
        d->Recipe().setU8(doc::rcp::Mode, 2);
        d->MeasuringFlag = measuring ? 1 : 0;
        SensorLinkState& st = app.Link[static_cast<std::size_t>(n)];
        plat::LockGuard lock(app.SensorLock[static_cast<std::size_t>(n)]);
        st.Doc = d.get();
        st.Connected = 1;
        st.Measuring = measuring ? 1 : 0;
        st.ExpectedReplyLength = measuring ? 146 : 17;
        st.DataRequestBusy = 0;
        st.GaugeBusy = 0;
        return d;
    }

    plat::ManualClock clock;
    CVarnixMVXApp app;
    linktest::FakeTransport transport;
    QuietEnv env;
    std::unique_ptr<CSensorLink> link;
    std::atomic<int> posts{0};
};

}  // namespace

TEST_F(LinkThreadsStress, ClosingSensorsWhileTheirThreadsRun) {
    constexpr int kRounds = 40;
    std::size_t firstOfRound = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Sensor 1 measures (data), 2 degasses (degas), 3 waits (gauge).
        std::array<std::unique_ptr<CVarnixMVXDoc>, 4> docs;
        docs[1] = connect(1, true);
        docs[2] = connect(2, true);
        docs[3] = connect(3, false);

        // Log settings change on the main thread while the threads log.
        std::atomic<bool> stop{false};
        std::thread settings([&] {
            while (!stop.load()) {
                sensorlink::commlog::SetLogsOn(app, 0);
                sensorlink::commlog::SetLogsOn(app, 1);
                link->PrepareCommLog(1);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        for (int tick = 0; tick < 10; ++tick) {
            link->RequestSensorData(1);
            link->StartDegasCommand(2, 7);
            link->RequestGaugeReading(3);
            link->LogCommError(2, "tick");
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // Close each sensor while its last request may still be running,
        // and free the document at once, as the window closing it does.
        const std::size_t roundStart = firstOfRound;
        for (int n : {3, 1, 2}) {
            docs[static_cast<std::size_t>(n)]->OnCloseDocument();
            docs[static_cast<std::size_t>(n)].reset();
            EXPECT_EQ(app.Link[static_cast<std::size_t>(n)].Doc, nullptr);
            EXPECT_EQ(app.Link[static_cast<std::size_t>(n)].Connected.load(), 0);
        }
        stop = true;
        settings.join();
        link->WaitForCommandThreads();

        // After a sensor's "DC" nothing more is sent to it.
        const std::vector<std::string> sent = transport.sent();
        std::array<bool, 4> disconnected{};
        for (std::size_t i = roundStart; i < sent.size(); ++i) {
            const std::string& f = sent[i];
            const int n = sensorlink::FrameSensorNumber(f);
            ASSERT_GE(n, 1);
            ASSERT_LE(n, 3);
            EXPECT_FALSE(disconnected[static_cast<std::size_t>(n)]) << f << " after the disconnect";
            if (f.substr(3, 2) == "DC")
                disconnected[static_cast<std::size_t>(n)] = true;
        }
        EXPECT_TRUE(disconnected[1] && disconnected[2] && disconnected[3]);
        firstOfRound = sent.size();
    }
    EXPECT_GT(posts.load(), 0);
}
