// The serial host line: the request-to-reply table, and the receive thread
// against a pseudo-terminal standing in for the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "acquisition/host_line.h"
#include "plant/remote_com.h"
#include "platform/core/com_port.h"
#include "platform/core/pty_pair.h"
#include "tests/support/test_env.h"

namespace {

std::string withCheck(const std::string& text) { return text + plant::ComputeCheckValue(text); }

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The expected values fit a byte sum with its carry added back in, written as two upper-case hex
// digits: "DA01" is 68+65+48+49 = 230 = E6, while "da1NON" is 481 = 1E1 hex, so E1 + 1 = E2.
TEST(RemoteCom, CheckValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"DA01", "E6"}, {"er", "D7"}, {"da1NON", "E2"}, {"erSUM", "CD"}, {"da1E00", "9C"}, {"", "00"}};
    for (auto [text, check] : cases)
        EXPECT_EQ(plant::ComputeCheckValue(text), check) << text;
    EXPECT_TRUE(plant::VerifyCheckValue("DA01E6"));
    EXPECT_FALSE(plant::VerifyCheckValue("DA01e6"));  // compared exactly, upper case
    EXPECT_FALSE(plant::VerifyCheckValue("E"));
}

// Sensor 12 is in error and sensor 1 has no state, so one answers ERR and the other NON. A wrong
// check value gets erSUM, while an unknown command, sensor number 0 and a request without check
// characters get plain er.
TEST(RemoteCom, RequestToReply) {
    acq::HostLineSensors records;
    records.SetSensorState(12, acq::HostLineSensors::kError);
    struct Case {
        std::string request;
        const char* reply;
    };
    const Case cases[] = {
        {"DA01E6", "da1NONE2"},
        {"DA01E7", "erSUMCD"},
        {"DA01e6", "erSUMCD"},
        {withCheck("DA33"), "erD7"},
        {withCheck("XY01"), "erD7"},
        {withCheck("DA00"), "erD7"},
        {withCheck("DAx1"), "erD7"},
        {"DA01", "erD7"},
        {"", "erD7"},
        {withCheck("DA01X"), "da1E009C"},
        {withCheck("DA1"), "da1NONE2"},  // the number ends at the first non-digit
        {withCheck("DA12"), "da12ERR13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plant::RemoteReply(c.request, records, 0), c.reply) << c.request;
}

TEST(RemoteCom, DataReplies) {
    acq::HostLineSensors records;
    const int n = 3;
    records.SetSensorState(n, acq::HostLineSensors::kDataAvailable);
    records.SetSensorMode(n, 2);
    std::array<int, 20> masses{};
    // Index 1 has a value but mass 0: a mass of 0 blanks the whole group to 000,0.00E-00,0000, so
    // the 9.0 must not show up in the reply.
    masses[0] = 28, masses[1] = 0, masses[2] = 4, masses[19] = 40;
    records.SetMassNumbers(n, masses);
    float values[20] = {};
    values[0] = 4.5e-7f, values[1] = 9.0f, values[2] = -1.23e-5f, values[19] = 2.0e-9f;
    records.SetValues(n, values);
    char flags[20] = {};
    flags[2] = 9;
    records.SetChannelFlags(n, flags);
    // The last field of a group is the channel flag in four binary digits, so flag 9 gives 1001. T
    // is the unit letter for sensor mode 2.
    const std::string head = "da3T,028,4.50E-07,0000,000,0.00E-00,0000,004,-1.23E-05,1001";
    std::string twelve = head;
    for (int i = 3; i < 12; ++i)
        twelve += ",000,0.00E-00,0000";
    std::string twenty = head;
    // Sixteen blank groups after the three in head lead up to index 19, whose mass 40 shows that
    // the long reply reaches the last channel.
    for (int i = 3; i < 19; ++i)
        twenty += ",000,0.00E-00,0000";
    twenty += ",040,2.00E-09,0000";
    struct Case {
        int mode;
        std::string reply;
    };
    // Of these modes, 1 gives the twenty-channel reply; 5 falls back to twelve channels like 0.
    for (const Case& c : {Case{0, withCheck(twelve)}, Case{5, withCheck(twelve)}, Case{1, withCheck(twenty)}})
        EXPECT_EQ(plant::RemoteReply(withCheck("DA03"), records, c.mode), c.reply) << c.mode;
    // Unit letters.
    const std::pair<int, char> units[] = {{0, 'A'}, {1, 'P'}, {2, 'T'}, {3, 'B'}, {4, 'M'}, {9, 'M'}};
    for (auto [u, letter] : units) {
        records.SetSensorMode(n, u);
        EXPECT_EQ(plant::RemoteReply(withCheck("DA03"), records, 0)[3], letter);
    }
}

TEST(RemoteCom, ClearingRecords) {
    acq::HostLineSensors records;
    for (int s : {1, 19, 20})
        records.SetSensorState(s, acq::HostLineSensors::kDataAvailable);
    records.ClearSensor(20);
    EXPECT_EQ(records.GetSensorState(20), 0);
    EXPECT_EQ(records.GetSensorState(19), 1);
    // Sensor 0 stands for the whole table: one call clears both 1 and 19.
    records.ClearSensor(0);
    EXPECT_EQ(records.GetSensorState(1), 0);
    EXPECT_EQ(records.GetSensorState(19), 0);
    records.SetSensorState(2, acq::HostLineSensors::kError);
    records.SetSensorState(3, acq::HostLineSensors::kDataAvailable);
    // ClearError must leave a sensor that has data alone, so sensor 3 keeps state 1.
    records.ClearError(2);
    records.ClearError(3);
    EXPECT_EQ(records.GetSensorState(2), 0);
    EXPECT_EQ(records.GetSensorState(3), 1);
}

TEST(RemoteCom, LogText) {
    EXPECT_EQ(plant::HostLogText("da1NONE2\r\n", false), "da1NONE2[CR][LF]");
    // With true, 06 and 15 hex become [AK] and [NK]; with false they are dropped. A doubled CR
    // shows once and 01 disappears. The literal is split after \x06 because the hex escape would
    // otherwise take the A as another digit.
    EXPECT_EQ(plant::HostLogText("\x06" "A\r\rB\x15\x01\n", true), "[AK]A[CR]B[NK][LF]");
    EXPECT_EQ(plant::HostLogText("\x06\x15x", false), "x");
}

// Maps a COM number to the slave end of a pseudo-terminal, so the test plays the host at the other
// end. Message box texts are collected in boxes.
class RemoteComLine : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        dir = testenv::makeTempDir("remotecom");
        plat::SetComPortDevice(kPort, pty.slave());
    }
    // The device mapping is not held by the fixture, so it is emptied here for the next test.
    void TearDown() override { plat::SetComPortDevice(kPort, ""); }
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. The
    // line comes back without its CR LF, and a missing reply fails the test after three seconds.
    std::string ask(const std::string& request) {
        EXPECT_TRUE(pty.Send(request));
        std::string line;
        EXPECT_TRUE(pty.ReadLine(line, 3000)) << request;
        return line;
    }
    static constexpr int kPort = 7;
    plat::PtyPair pty;
    std::string dir;
    acq::HostLineSensors records;
    std::vector<std::string> boxes;
    std::function<void(const std::string&)> box = [this](const std::string& t) { boxes.push_back(t); };
};

TEST_F(RemoteComLine, AnswersOverThePort) {
    plant::CRemoteCom line(records, dir, box);
    line.SetLogSettings(1, 4000000);
    ASSERT_EQ(line.OpenHostPort(kPort, 0, 0), 1);
    EXPECT_EQ(ask("DA01E6\r\n"), "da1NONE2");
    // Byte by byte.
    for (char c : std::string("DA01E7\r"))
        pty.Send(std::string(1, c));
    EXPECT_EQ(ask("\n"), "erSUMCD");
    // 4,097 bytes without a line end are dropped; the next request is clean.
    pty.Send(std::string(4097, 'Z'));
    std::string none;
    EXPECT_FALSE(pty.ReadLine(none, 200));
    EXPECT_EQ(ask("DA01E6\r\n"), "da1NONE2");
    // Two requests at once: the second waits for the next received byte.
    records.SetSensorState(12, acq::HostLineSensors::kError);
    EXPECT_EQ(ask("DA01E6\r\n" + withCheck("DA12") + "\r\n"), "da1NONE2");
    EXPECT_FALSE(pty.ReadLine(none, 200));
    // The stray X makes the thread look at its buffer again, where the second request is already
    // complete.
    EXPECT_EQ(ask("X"), "da12ERR13");
    EXPECT_EQ(line.Close(), 1);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.Close(), 1);
    // Read after Close, when the receive thread has ended and adds nothing more.
    const std::string log = readAll(line.Log().CurrentPath());
    // R(8) counts the received bytes: six characters plus CR and LF.
    EXPECT_NE(log.find(" R(8):DA01E6[CR][LF]\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" S:da1NONE2[CR][LF]\r\n\r\n"), std::string::npos) << log;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RemoteComLine, PortThatCannotBeOpenedIsTriedAgain) {
    plant::CRemoteCom line(records, dir, box);
    plat::SetComPortDevice(2, dir + "no-such-device");
    EXPECT_EQ(line.OpenHostPort(2, 0, 0), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "COM2 cannot be opened.");
    // Held exclusively by another line: refused too.
    plant::CRemoteCom holder(records, dir, box);
    ASSERT_EQ(holder.OpenHostPort(kPort, 1, 0), 1);
    // COM2 now points at the device that holder has open, so this refusal comes from the device
    // being in use and not from a missing path.
    plat::SetComPortDevice(2, pty.slave());
    EXPECT_EQ(line.OpenHostPort(2, 0, 0), 0);
    EXPECT_EQ(boxes.size(), 2u);
    holder.Close();
    EXPECT_EQ(line.OpenHostPort(2, 2, 0), 1);
    EXPECT_EQ(ask("DA01E6\r\n"), "da1NONE2");
    // TearDown resets kPort alone, so this mapping is undone here.
    plat::SetComPortDevice(2, "");
}

TEST_F(RemoteComLine, WritesWithoutAPortReport) {
    plant::CRemoteCom line(records, dir, box);
    EXPECT_EQ(line.SendReply("er"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Communication is not started.");
    ASSERT_EQ(line.OpenHostPort(kPort, 0, 0), 1);
    EXPECT_EQ(line.WriteHostPort(std::string(4097, 'x').data(), 4097), 0);
    EXPECT_EQ(boxes.back(), "Transmission data is too long.");
}

}  // namespace

namespace {

// The host hangs up (its end of the line closes): the thread logs one
// failed read for the episode and waits between looks instead of spinning,
// and Close still ends it at once.
TEST_F(RemoteComLine, HungUpLineNeitherSpinsNorFloodsTheLog) {
    plant::CRemoteCom line(records, dir, box);
    line.SetLogSettings(1, 4000000);
    ASSERT_EQ(line.OpenHostPort(kPort, 0, 0), 1);
    EXPECT_EQ(ask("DA01E6\r\n"), "da1NONE2");
    pty.HangUp();
    const long self = long(::getpid());
    const double before = testenv::threadCpuSeconds(self, plant::CRemoteCom::kReceiveThreadName);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = testenv::threadCpuSeconds(self, plant::CRemoteCom::kReceiveThreadName) - before;
    // A spinning thread uses the whole 2 s; one that waits uses next to none.
    EXPECT_LT(used, 0.5);
    EXPECT_EQ(line.Close(), 1);
    EXPECT_FALSE(line.IsOpen());
    const std::string log = readAll(line.Log().CurrentPath());
    std::size_t errors = 0;
    // The search resumes one past the last hit, so an entry counts once. A read logged at each
    // failure for two seconds would give many.
    for (std::size_t at = log.find("<CommError>"); at != std::string::npos; at = log.find("<CommError>", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << log;
    EXPECT_NE(log.find(" <CommError> R:false ReturnERR("), std::string::npos) << log;
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
