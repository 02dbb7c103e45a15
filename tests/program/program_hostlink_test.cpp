// The program's host data link in the program's composition: sensors 1 and
// 2 measure Trend in Remote operation against the simulated units, and the
// simulated TAVIK host takes their result blocks.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/tavik_link.h"
#include "plant/tavik_tcp.h"
#include "program/program_services.h"
#include "resources/mainframe_resources.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote_frame.h"
#include "sensorwindow/sequencer.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_test_util.h"
#include "tools/hostsim/tcp_host.h"

using sensorwindow::CChildFrame;

namespace {

// The program with the host link on, addressed to a host on `port`, and a
// Trend recipe of three channels sampled every 0.1 s for the sensors used.
class TrendLinkProgram : public testsupport::SimProgramFixture {
protected:
    void startWithLink(const std::string& tempName, int port, const std::string& moreKeys) {
        ASSERT_NO_FATAL_FAILURE(startProgram(tempName));
        app.TavikFlag = 1;
        app.AutoMesFlag = 1;
        std::ofstream(app.IniFile()) << "[TAVIK]\r\nTavikFlag=1\r\nSvrIpAddress=127.0.0.1\r\nSvrPortNo=" << port
                                     << "\r\nResultTimeout=1000\r\n"
                                     << moreKeys;
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeTrendRecipe(app.Recipe(60), 0, {{2, 1}, {18, 1}, {28, 1}});
        app.Recipe(60).trendAutoSampling = 0;
        app.Recipe(60).trendSamplingTenths = 1;
    }
};

class HostLinkProgram : public TrendLinkProgram {
protected:
    void SetUp() override {
        std::vector<hostsim::Step> steps;
        ASSERT_TRUE(hostsim::ParseScript("nak,silence", steps));
        host = std::make_unique<hostsim::TcpHost>(steps);
        ASSERT_TRUE(host->Listen(0));
        host->Start();
        ASSERT_NO_FATAL_FAILURE(startWithLink("hostlink", host->Port(), "SampleCnt1=4\r\nSampleCnt2=6\r\n"));
        useSensor(1, 0, 60);
        useSensor(2, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSim(2, 11));
        // The start-up step that follows the recipes.
        program->createHostDataLink();
        ASSERT_NE(services->HostDataLink(), nullptr);
    }
    void TearDown() override {
        testsupport::SimProgramFixture::TearDown();
        host.reset();
    }
    // Distinct sample lines (by their time stamp) of accepted blocks of a sensor.
    std::set<std::string> delivered(int sensor) {
        std::set<std::string> out;
        const auto blocks = host->Blocks();
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].sensor == sensor && blocks[i].ok)
                for (const auto& l : blocks[i].lines)
                    out.insert(l.substr(3, 17));
        return out;
    }
    std::unique_ptr<hostsim::TcpHost> host;
};

}  // namespace

TEST_F(HostLinkProgram, RemoteTrendBlocksAreAnsweredRepeatedAndFinishedAtStop) {
    // The status pane shows the connection.
    ASSERT_TRUE(waitFor([&] {
        return program->Frame()->PaneText(res::ID_INDICATOR_TAVIK) == "TAVIK CONNECTED";
    }));
    // The documentation's screenshot when CORVANE_SCREENSHOTS names a folder.
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
        EXPECT_TRUE(program->Frame()->grab().save(QString::fromLocal8Bit(out) + "/tavik-connected.png"));
    std::array<CChildFrame*, 3> w{};
    for (int n = 1; n <= 2; ++n) {
        services->ConnectSensor(n);
        w[std::size_t(n)] = window(n);
        ASSERT_NE(w[std::size_t(n)], nullptr) << n;
        w[std::size_t(n)]->Modes().OnRemoteMode();
        ASSERT_EQ(app.Link[std::size_t(n)].Doc->RemoteModeFlag, 1) << n;
        ASSERT_EQ(app.Link[std::size_t(n)].Doc->MeasurementMode, 2) << n;
        // The recipe applied in Trend built the sensor's header.
        EXPECT_EQ(std::string(services->HostDataLink()->Header(n)).substr(0, 9), std::to_string(n) + "_RESULT:");
        ASSERT_TRUE(switchOn(w[std::size_t(n)])) << n;
        if (!app.Link[std::size_t(n)].Doc->MeasuringFlag.load())
            w[std::size_t(n)]->Sequencer().SwitchMeasurement(true);
    }
    // Blocks of both sensors arrive; the first was rejected and the second
    // left unanswered, and both went again.
    ASSERT_TRUE(waitFor([&] { return delivered(1).size() >= 8 && delivered(2).size() >= 12; }, 20000))
        << host->Verdicts().size();
    const auto blocks = host->Blocks();
    ASSERT_GE(blocks.size(), 4u);
    int again = 0;
    for (std::size_t i = 1; i < blocks.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (blocks[j].sensor == blocks[i].sensor && blocks[j].lines == blocks[i].lines) {
                ++again;
                break;
            }
    EXPECT_EQ(again, 2);
    for (const auto& b : blocks)
        EXPECT_TRUE(b.ok) << b.reason;
    // Stopped: every line of the measurement but its first record reaches
    // the host, the last ones in a partial block.
    for (int n = 1; n <= 2; ++n)
        w[std::size_t(n)]->Sequencer().SwitchMeasurement(false);
    for (int n = 1; n <= 2; ++n) {
        CVarnixMVXDoc& d = *app.Link[std::size_t(n)].Doc;
        ASSERT_TRUE(waitFor([&] {
            return !d.MeasuringFlag.load() && services->HostDataLink()->Ring(n)->Available() == 0 &&
                   !services->HostDataLink()->Ring(n)->flight.pending;
        }, 15000)) << n;
        EXPECT_EQ(int(delivered(n).size()), d.RecordCount - 1) << n;
    }
}

// The header's background field names the background mass exactly while
// channel 20 carries it in the measurement: a pressure recipe on a head
// with the base-line option (the shipped setting) does, an ion-current
// recipe does not.
TEST_F(HostLinkProgram, HeaderNamesTheBackgroundMassWhileChannel20CarriesIt) {
    app.BackgroundMassNo = 40;
    connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{2, 1}, {18, 1}, {28, 1}});
    app.Recipe(60).trendYAxisUnit = 1;   // pressure
    app.Recipe(62).trendYAxisUnit = 0;   // ion current
    useSensor(2, 0, 62);
    struct Row {
        int sensor;
        const char* field;
    };
    for (const Row& row : {Row{1, "040"}, Row{2, "000"}}) {
        services->ConnectSensor(row.sensor);
        CChildFrame* w = window(row.sensor);
        ASSERT_NE(w, nullptr) << row.sensor;
        w->Modes().OnRemoteMode();
        ASSERT_EQ(app.Link[std::size_t(row.sensor)].Doc->MeasurementMode, 2) << row.sensor;
        const std::string h = services->HostDataLink()->Header(row.sensor);
        std::vector<std::string> fields;
        for (std::size_t start = 0, at = 0; at != std::string::npos; start = at + 1) {
            at = h.find(':', start);
            fields.push_back(h.substr(start, at == std::string::npos ? std::string::npos : at - start));
        }
        ASSERT_EQ(fields.size(), 42u) << h;
        EXPECT_EQ(fields[40], row.field) << h;
    }
}

namespace {

// A host of the test's own, on a plain socket: it reads the program's result
// blocks and writes whatever bytes the test gives it, one write each.
class RawHost {
public:
    RawHost() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 1) == 0) {
            socklen_t len = sizeof a;
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
            port_ = ntohs(a.sin_port);
        }
    }
    ~RawHost() {
        if (client_ >= 0)
            ::close(client_);
        ::close(listen_);
    }
    int Port() const { return port_; }
    bool Accepted() {
        if (client_ < 0) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1)
                client_ = ::accept(listen_, nullptr, nullptr);
        }
        return client_ >= 0;
    }
    // The next whole block (its header and lines) when it has arrived.
    std::optional<std::vector<std::string>> Block() {
        char buf[4096];
        for (pollfd p{client_, POLLIN, 0}; ::poll(&p, 1, 0) == 1;) {
            const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            bytes_.append(buf, std::size_t(n));
        }
        std::vector<std::string> lines;
        std::size_t at = 0;
        for (std::size_t cr; (cr = bytes_.find('\r', at)) != std::string::npos; at = cr + 1)
            lines.push_back(bytes_.substr(at, cr - at));
        if (lines.empty() || lines[0].find("_RESULT:") == std::string::npos)
            return std::nullopt;
        const std::size_t count = std::size_t(std::atoi(lines[0].substr(9, 2).c_str()));
        if (lines.size() < 1 + count)
            return std::nullopt;
        lines.resize(1 + count);
        std::size_t used = 0;
        for (const auto& l : lines)
            used += l.size() + 1;
        bytes_.erase(0, used);
        return lines;
    }
    bool Write(const std::string& text) { return ::send(client_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }

private:
    int listen_ = -1, client_ = -1, port_ = 0;
    std::string bytes_;
};

class HostAnswerProgram : public TrendLinkProgram {
protected:
    void SetUp() override {
        ASSERT_GT(host.Port(), 0);
        ASSERT_NO_FATAL_FAILURE(startWithLink("hostanswer", host.Port(), "ELogFlag=1\r\nSampleCnt1=3\r\n"));
        useSensor(1, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 13));
        program->createHostDataLink();
        ASSERT_NE(services->HostDataLink(), nullptr);
    }
    // What the link's communication log holds so far.
    std::string linkLog() {
        std::string text;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(app.ProgramFolder + "TAVIKLOG", ec))
            text += testsupport::readAll(e.path().string());
        return text;
    }
    RawHost host;
};

}  // namespace

// The host's answer in two writes: a fragment that its next write does not
// complete into a message is dropped, and that next write's "1ACK" still
// ends the block, so no block reaches the host twice. An answer split
// inside its word is joined.
TEST_F(HostAnswerProgram, AFragmentNeverSwallowsTheHostsNextAnswer) {
    ASSERT_TRUE(waitFor([&] { return host.Accepted(); }));
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    w->Modes().OnRemoteMode();
    ASSERT_EQ(app.Link[1].Doc->MeasurementMode, 2);
    ASSERT_TRUE(switchOn(w));
    if (!app.Link[1].Doc->MeasuringFlag.load())
        w->Sequencer().SwitchMeasurement(true);

    struct Row {
        const char* first;
        const char* second;
    } rows[] = {{"1N", "1ACK\r"}, {"1AC", "K\r"}, {"1ACK\r1N", "1ACK\r"}};
    std::optional<std::vector<std::string>> block;
    ASSERT_TRUE(waitFor([&] { return bool(block = host.Block()); }, 20000));
    for (const Row& row : rows) {
        // The first write is received alone before the second is written.
        const std::string seen = "R:" + plant::tavik::EscapeForLog(row.first) + "\r\n";
        auto received = [&] {
            const std::string log = linkLog();
            int n = 0;
            for (std::size_t at = log.find(seen); at != std::string::npos; at = log.find(seen, at + 1))
                ++n;
            return n;
        };
        const int before = received();
        ASSERT_TRUE(host.Write(row.first)) << row.first;
        ASSERT_TRUE(waitFor([&] { return received() > before; })) << row.first;
        ASSERT_TRUE(host.Write(row.second)) << row.first;
        // The next block is a new one, not this one again after the time-out.
        std::optional<std::vector<std::string>> next;
        ASSERT_TRUE(waitFor([&] { return bool(next = host.Block()); }, 20000)) << row.first;
        EXPECT_NE(*next, *block) << row.first << "+" << row.second;
        block = next;
    }
    w->Sequencer().SwitchMeasurement(false);
}
