// The alarm log and the serial host line as the program composes them: the
// log made by the start-up's CreateLogs and fed by the PLC link's status
// events, the equipment map reading its status bits, the serial line opened
// by the connect sequence's hook and answering over a pseudo-terminal, and
// both taken down at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "acquisition/host_line.h"
#include "mainframe/frame_dialogs.h"
#include "plant/remote_com.h"
#include "platform/core/com_port.h"
#include "platform/core/pty_pair.h"
#include "tests/support/program_fixture.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ProgramHostLogTest : public testsupport::ProgramFixture {};

TEST_F(ProgramHostLogTest, StatusEventsReachTheAlarmLogAndTheEquipmentMap) {
    ASSERT_NO_FATAL_FAILURE(startProgram("hostlog"));
    app.ChamberNames[2] = "Load Lock";
    program->createLogs();
    plant::CLog* log = services->AlarmLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Folder(), dir + "AlarmLog/");
    auto& dialogs = program->Frame()->FrameDialogs();
    ASSERT_TRUE(dialogs.statusBits);
    EXPECT_EQ(dialogs.statusBits(2), 0);
    // The PLC link's status operation writes the event before its words.
    services->Plc().SetAlarmBit(2, 1, true, 0);
    EXPECT_EQ(dialogs.statusBits(2), 1 << 1);
    const std::string text = readAll(log->CurrentFile());
    EXPECT_NE(text.find("S2  Load Lock       " + std::string(51, ' ') + "Filament Error\r\n"), std::string::npos)
        << text;
    // No Alarm Display window exists yet: the frame's request is answered and cleared.
    waitFor([&] { return program->Frame()->m_bAlarmDisplayPending.load() == 0; });
    EXPECT_EQ(program->Frame()->m_bAlarmDisplayPending.load(), 0);
    services->Plc().SetAlarmBit(2, 1, false, 0);
    EXPECT_EQ(dialogs.statusBits(2), 0);
    program->deleteLogs();
    EXPECT_EQ(services->AlarmLog(), nullptr);
    EXPECT_EQ(dialogs.statusBits(2), 0);
    services->Plc().SetAlarmBit(2, 1, true, 0);  // no log: nothing happens
}

TEST_F(ProgramHostLogTest, SerialHostLineOpensAnswersAndCloses) {
    plat::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const std::string devices = "5=" + pty.slave() + ",x=y";
    setenv("CORVANE_COM_DEVICES", devices.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(startProgram("hostline"));
    unsetenv("CORVANE_COM_DEVICES");
    EXPECT_EQ(plat::ComPortDevice(5), pty.slave());
    app.HostCOMFlag = 1;
    app.HLogFlag = 1;
    EXPECT_TRUE(services->Connect().OpenHostPort(5, 0, 0));
    ASSERT_NE(services->RemoteCom(), nullptr);
    std::string reply;
    pty.Send("DA01E6\r\n");
    ASSERT_TRUE(pty.ReadLine(reply, 3000));
    EXPECT_EQ(reply, "da1NONE2");
    // The reply processing's outputs keep the record the line answers from.
    auto& out = services->Documents().Alarms();
    EXPECT_TRUE(out.hostComFlag());
    out.setRemoteComState(1, 1);
    float values[20] = {2.5e-6f};
    out.setRemoteValues(1, values);
    services->HostLine().SetMassNumbers(1, {28});
    pty.Send("DA01E6\r\n");
    ASSERT_TRUE(pty.ReadLine(reply, 3000));
    EXPECT_EQ(reply.substr(0, 27), "da1A,028,2.50E-06,0000,000,");
    // A sensor fault, then a clear status: ERR, then no data.
    services->Connect().hostLineError(1);
    pty.Send("DA01E6\r\n");
    ASSERT_TRUE(pty.ReadLine(reply, 3000));
    EXPECT_EQ(reply, "da1ERR" + plant::ComputeCheckValue("da1ERR"));
    services->Connect().ClearHostLineError(1);
    EXPECT_EQ(services->HostLine().GetSensorState(1), 0);
    services->HostLine().SetSensorState(3, 1);
    services->Connect().ClearHostSensor(3);
    EXPECT_EQ(services->HostLine().GetSensorState(3), 0);
    // 32860 hands the line its log settings.
    auto ctx = program->Frame()->FrameDialogs().commLogContext();
    ASSERT_TRUE(ctx.setHostLineLog);
    ctx.setHostLineLog(0, 5000);
    EXPECT_FALSE(services->RemoteCom()->Log().On());
    app.HostPortOpen = 1;
    program->closeHostLine();
    EXPECT_FALSE(services->RemoteCom()->IsOpen());
    EXPECT_EQ(app.HostPortOpen, 0);
    plat::SetComPortDevice(5, "");
}

// The host on the line hangs up and is started again on the same device
// (a new pseudo-terminal in its place): the program's line opens the port
// again and answers it; the next connection's open finds the line its own.
TEST_F(ProgramHostLogTest, SerialHostThatHungUpIsAnsweredAgainWhenItComesBack) {
    ASSERT_NO_FATAL_FAILURE(startProgram("hostline3"));
    app.HostCOMFlag = 1;
    auto first = std::make_unique<plat::PtyPair>();
    ASSERT_TRUE(first->ok());
    plat::SetComPortDevice(6, first->slave());
    ASSERT_TRUE(services->Connect().OpenHostPort(6, 0, 0));
    std::string reply;
    first->Send("DA01E6\r\n");
    ASSERT_TRUE(first->ReadLine(reply, 3000));
    EXPECT_EQ(reply, "da1NONE2");

    first->HangUp();
    plat::PtyPair restarted;
    ASSERT_TRUE(restarted.ok());
    plat::SetComPortDevice(6, restarted.slave());
    EXPECT_TRUE(services->Connect().OpenHostPort(6, 0, 0));
    reply.clear();
    EXPECT_TRUE(waitFor(
        [&] {
            restarted.Send("DA01E6\r\n");
            return restarted.ReadLine(reply, 200);
        },
        10000));
    EXPECT_EQ(reply, "da1NONE2");
    EXPECT_TRUE(services->RemoteCom()->IsOpen());
    EXPECT_TRUE(boxes().empty());
    plat::SetComPortDevice(6, "");
}

TEST_F(ProgramHostLogTest, PortThatCannotBeOpenedIsReportedAndTriedAgain) {
    ASSERT_NO_FATAL_FAILURE(startProgram("hostline2"));
    app.HostCOMFlag = 1;
    plat::SetComPortDevice(2, dir + "missing");
    EXPECT_FALSE(services->Connect().OpenHostPort(2, 0, 0));
    EXPECT_TRUE(waitFor([&] {
        for (const auto& b : boxes())
            if (b.text == "COM2 cannot be opened.")
                return true;
        return false;
    }));
    plat::PtyPair pty;
    plat::SetComPortDevice(2, pty.slave());
    EXPECT_TRUE(services->Connect().OpenHostPort(2, 0, 0));
    plat::SetComPortDevice(2, "");
}

}  // namespace
