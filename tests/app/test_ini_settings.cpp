/*
 * Tests how INI text becomes application settings and how part of those settings is written back.
 * A case either hands a parsed document straight to the three group loaders, or puts a file on
 * disk and goes through LoadIniSettings, WriteBackIniSettings and a new read of IniPath. The
 * checks cover defaults, corrected values, rules between options and the messages collected in the
 * fixture. The last tests treat the analog output files, read by their own loaders or from within
 * LoadIniSettings.
 */
#include "tests/app/app_fixture.h"

#include "platform/core/text_file.h"

namespace {

class IniSettings : public AppFixture {
protected:
    // Parses the text once and feeds the same document to the groups in ascending order, so a case
    // can place keys of different groups in one string.
    void loadAll(const std::string& text) {
        const auto doc = ini(text);
        app->LoadIniGroup1(doc);
        app->LoadIniGroup2(doc);
        app->LoadIniGroup3(doc);
    }
};

// Puts the first octet in the highest byte, so ip(10, 1, 2, 7) gives 0x0A010207. Each part is made
// unsigned before the shift, because a first octet of 128 or more shifted by 24 would not fit a
// signed int.
std::uint32_t ip(int a, int b, int c, int d) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

}  // namespace

TEST_F(IniSettings, EmptyFileGivesDefaults) {
    loadAll("");
    EXPECT_EQ(app->ScanModePLC_ChannelMax, 300);
    EXPECT_EQ(app->OutputWordSizeOfSensor, 70);
    EXPECT_EQ(app->NumberOfCalcToHost, 100);
    EXPECT_STREQ(app->ExeFileName, "Nerovex.exe");
    EXPECT_EQ(app->WaitTime, 5);
    EXPECT_EQ(app->VirtualFlag, 1);
    EXPECT_EQ(app->VerCommentStr, "");
    EXPECT_STREQ(app->Auto_CSV_Save_Path, "C:\\Corvane\\CorvaneRGA");
    EXPECT_EQ(app->AnalogRecipe_ScanMax, 2500);
    EXPECT_EQ(app->IGType, 1);
    EXPECT_EQ(app->QLogFlag, 1);
    EXPECT_EQ(app->QLogDirSize, 12000000);
    EXPECT_EQ(app->PORT, 2);
    EXPECT_EQ(app->HLogDirSize, 4000000);
    EXPECT_EQ(app->ReadInterval, 20);
    // Missing keys are normal: the defaults are taken without telling the operator.
    EXPECT_TRUE(messages.shown.empty());
}

// Cross rules between the options, each row one INI text and its outcome.
TEST_F(IniSettings, CrossRules) {
    // The numbers follow the order of the checks in the loop below. When a column is added, every
    // row and the checks must change together, since all are plain ints and a shifted value would
    // still compile.
    struct Case {
        const char* text;
        int plc, ccl, autoStart, autoMes, unit, hostCom, multi, mode;
    };
    const Case cases[] = {
        // OPC server alone: CC-Link regime on, unit left as read.
        {"[OPC_Server]\nOPC_Server_Flg=1\n[UNIT]\nPressUnit=1\n", 0, 1, 1, 1, 1, 0, 0, 0},
        // PLC forces Pa and automatic measurement; MultiAlarmFlag read with the PLC link.
        {"[PLC]\nPlcFlag=1\nMultiAlarmFlag=1\n[UNIT]\nPressUnit=2\n", 1, 0, 0, 1, 0, 0, 1, 0},
        // MultiAlarmFlag ignored without PLC.
        {"[PLC]\nMultiAlarmFlag=1\n", 0, 0, 0, 0, 0, 0, 0, 0},
        // TOLIMAR with PLC: PLC off, automatic measurement on, host COM off.
        {"[PLC]\nPlcFlag=1\n[TOLIMAR]\nTolimarFlag=1\n[REMOTECOM]\nHostCOMFlag=1\n", 0, 0, 0, 1, 0, 0, 0, 0},
        // CC-Link with automatic start turns automatic measurement on.
        {"[CCLINK_IE]\nCCLinkFlg=1\nAutoStartFlag=1\n", 0, 1, 1, 1, 0, 0, 0, 0},
        // MODE other than 0/1 becomes 0; MODE=1 stays.
        {"[REMOTECOM]\nMODE=5\nHostCOMFlag=1\n", 0, 0, 0, 0, 0, 1, 0, 0},
        {"[REMOTECOM]\nMODE=1\n", 0, 0, 0, 0, 0, 0, 0, 1},
        // Host data link: host COM off, automatic measurement on.
        {"[TAVIK]\nTavikFlag=1\n[REMOTECOM]\nHostCOMFlag=1\n", 0, 0, 0, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row gets a new application, so no flag set by an earlier row can influence it. The
        // new object does not know the fixture's message sink, which is why it is set again before
        // loading.
        app = std::make_unique<CVarnixMVXApp>();
        app->SetMessages(&messages);
        loadAll(c.text);
        EXPECT_EQ(app->PlcFlag, c.plc);
        EXPECT_EQ(app->CCLinkFlg, c.ccl);
        EXPECT_EQ(app->AutoStartFlag, c.autoStart);
        EXPECT_EQ(app->AutoMesFlag, c.autoMes);
        EXPECT_EQ(app->PressUnit, c.unit);
        EXPECT_EQ(app->HostCOMFlag, c.hostCom);
        EXPECT_EQ(app->MultiAlarmFlag, c.multi);
        EXPECT_EQ(app->MODE, c.mode);
    }
}

// The text has no IGType key, so this is the default itself moving from 1 to 2 when TavikFlag is
// on.
TEST_F(IniSettings, TavikChangesGaugeTypeDefault) {
    loadAll("[TAVIK]\nTavikFlag=1\n");
    EXPECT_EQ(app->IGType, 2);
}

// A text that is too long is cut, not rejected: of 40 characters the first 31 remain, still ended
// by a terminator, as the comparison reads it as a C string.
TEST_F(IniSettings, VersionCommentAndLongTexts) {
    loadAll("[VERSIONCOMMENT]\nVerCommentStr=Line A\n[CCLINK_IE]\nExeFileName=" + std::string(40, 'x') + "\n");
    EXPECT_EQ(app->VerCommentStr, "Line A");
    EXPECT_EQ(std::string(app->ExeFileName), std::string(31, 'x'));
}

// Both limits have a floor of 1000: 999 is raised with one message, 1000 passes silently. The
// floor for HLogDirSize applies only with HostCOMFlag=1, so the same value 10 stays 10 in one row
// and becomes 1000 in the next.
TEST_F(IniSettings, LogFolderSizes) {
    struct Case {
        const char* text;
        // 64 bits are needed here, since the row with 50000000000 is far beyond the range of a
        // 32-bit int.
        std::int64_t qlog, hlog;
        int messageCount;
    };
    const Case cases[] = {
        {"[QMASSLOG]\nQLogDirSize=999\n", 1000, 4000000, 1},
        {"[QMASSLOG]\nQLogDirSize=1000\n", 1000, 4000000, 0},
        {"[QMASSLOG]\nQLogDirSize=50000000000\n", 50000000000LL, 4000000, 0},
        // A negative size would make every log file count as over the limit.
        {"[QMASSLOG]\nQLogDirSize=-5\n", 1000, 4000000, 1},
        {"[REMOTECOM]\nHLogDirSize=10\n", 12000000, 10, 0},
        {"[REMOTECOM]\nHLogDirSize=10\nHostCOMFlag=1\n", 12000000, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The message list belongs to the fixture and outlives each application, so without this
        // the counts of the rows would add up.
        messages.shown.clear();
        app = std::make_unique<CVarnixMVXApp>();
        app->SetMessages(&messages);
        loadAll(c.text);
        EXPECT_EQ(app->QLogDirSize, c.qlog);
        EXPECT_EQ(app->HLogDirSize, c.hlog);
        ASSERT_EQ(static_cast<int>(messages.shown.size()), c.messageCount);
        for (const auto& m : messages.shown) EXPECT_EQ(m.caption, "Size error");
    }
    app = std::make_unique<CVarnixMVXApp>();
    app->SetMessages(&messages);
    // The last row above leaves one message behind, which would otherwise be the one found at
    // index 0 below.
    messages.shown.clear();
    loadAll("[QMASSLOG]\nQLogDirSize=999\n");
    EXPECT_EQ(messages.shown[0].text,
              "The maximum size of the folder for the communication log between PC <-> Sensors is less than "
              "1KByte. The size is changed to 1KByte.");
}

TEST_F(IniSettings, SensorAddresses) {
    loadAll(
        "[IPADDRESS]\n"
        "sSensor1=127.0.0.1\n"
        "sSensor3=0.0.0.0\n"
        "sSensor4=\n"
        "IpTypeSensor5=1\n"
        "sSensor6=10.1.2.3\noSensor6=10.9.9.9\nIpTypeSensor6=1\n"
        "sSensor7=10.1.2.7\noSensor7=10.9.9.7\nIpTypeSensor7=2\n");
    EXPECT_EQ(app->Address.sSensor[0], ip(127, 0, 0, 1));
    EXPECT_EQ(app->Address.Effective[0].load(), ip(127, 0, 0, 1));
    EXPECT_EQ(app->Address.sSensor[1], CVarnixMVXApp::DefaultSensorAddress(2));
    EXPECT_EQ(app->Address.sSensor[2], CVarnixMVXApp::DefaultSensorAddress(3));
    EXPECT_EQ(app->Address.sSensor[3], CVarnixMVXApp::DefaultSensorAddress(4));
    EXPECT_EQ(app->Address.IpTypeSensor[4], 1);
    // Type 1 was chosen without any oSensor5 key, so the effective address comes from the default
    // of that second address.
    EXPECT_EQ(app->Address.Effective[4].load(), CVarnixMVXApp::DefaultSensorAddress(5));
    EXPECT_EQ(app->Address.Effective[5].load(), ip(10, 9, 9, 9));
    EXPECT_EQ(app->Address.IpTypeSensor[6], 0);
    EXPECT_EQ(app->Address.Effective[6].load(), ip(10, 1, 2, 7));
    // The last octet of a built-in address is the sensor number plus 10: 11 for sensor 1, 42 for
    // sensor 32.
    EXPECT_EQ(CVarnixMVXApp::DefaultSensorAddress(1) & 0xff, 11u);
    EXPECT_EQ(CVarnixMVXApp::DefaultSensorAddress(32) & 0xff, 42u);
    EXPECT_TRUE(messages.shown.empty());
}

// A text that is no address must not turn into 255.255.255.255 (and be
// written back at exit): the sensor keeps its built-in address, and the
// operator hears about it once.
TEST_F(IniSettings, UnparsableAddressTakesDefaultAndIsReportedOnce) {
    loadAll("[IPADDRESS]\nsSensor2=192.168.1.300\noSensor2=junk\nsSensor9=abc\n");
    EXPECT_EQ(app->Address.sSensor[1], CVarnixMVXApp::DefaultSensorAddress(2));
    EXPECT_EQ(app->Address.oSensor[1], CVarnixMVXApp::DefaultSensorAddress(2));
    EXPECT_EQ(app->Address.sSensor[8], CVarnixMVXApp::DefaultSensorAddress(9));
    // Three texts fail, two of them for sensor 2, yet they share one message that names the
    // sensors.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("2, 9"), std::string::npos);

    // The write takes the corrected fields, so the file receives the built-in addresses and not
    // the rejected texts.
    ASSERT_TRUE(app->WriteBackIniSettings());
    const auto back = plat::IniDocument::load(app->IniPath);
    EXPECT_EQ(back.getString("IPADDRESS", "sSensor2"), "192.168.10.12");
    EXPECT_EQ(back.getString("IPADDRESS", "sSensor9"), "192.168.10.19");
}

// Reading a fixture and writing back reproduces the keys the exit writes,
// in their formats, and leaves every other line alone.
TEST_F(IniSettings, WriteBackRoundTrip) {
    writeIni(
        "; installation\n[UNIT]\nPressUnit=1\n[QMASSLOG]\nQLogFlag=0\nQLogDirSize=50000000000\n"
        "[REMOTECOM]\nPORT=7\nHLogFlag=0\nHLogDirSize=5000\n"
        "[IPADDRESS]\nsSensor3=0.0.0.0\noSensor1=10.0.0.5\nIpTypeSensor1=1\n[Other]\nKeep=me\n");
    ASSERT_TRUE(app->LoadIniSettings());
    ASSERT_TRUE(app->WriteBackIniSettings());
    const auto back = plat::IniDocument::load(app->IniPath);
    EXPECT_EQ(back.getString("UNIT", "PressUnit"), "1");
    EXPECT_EQ(back.getString("QMASSLOG", "QLogFlag"), "0");
    EXPECT_EQ(back.getString("QMASSLOG", "QLogDirSize"), "50000000000");
    EXPECT_EQ(back.getString("IPADDRESS", "sSensor3"), "192.168.10.13");
    EXPECT_EQ(back.getString("IPADDRESS", "oSensor1"), "10.0.0.5");
    EXPECT_EQ(back.getString("IPADDRESS", "IpTypeSensor1"), "1");
    // Sensor 32 had no keys in the fixture. The write covers it all the same and adds its
    // defaults.
    EXPECT_EQ(back.getString("IPADDRESS", "IpTypeSensor32"), "0");
    EXPECT_EQ(back.getString("IPADDRESS", "sSensor32"), "192.168.10.42");
    // HostCOMFlag is 0: the [REMOTECOM] keys stay as they were.
    EXPECT_EQ(back.getString("REMOTECOM", "PORT"), "7");
    EXPECT_EQ(back.getString("REMOTECOM", "HLogDirSize"), "5000");
    EXPECT_EQ(back.getString("Other", "Keep"), "me");

    // A second load of the written file gives the same values.
    CVarnixMVXApp again;
    // Pointing the second application at the same folder makes it read the file just written.
    again.SetProgramFolder(dir);
    ASSERT_TRUE(again.LoadIniSettings());
    EXPECT_EQ(again.QLogDirSize, 50000000000LL);
    // Compares the addresses in use, which depend on both stored addresses and the type, so a loss
    // in any of the three that matters to a sensor shows up here.
    for (int n = 1; n <= 32; ++n)
        EXPECT_EQ(again.Address.Effective[n - 1].load(), app->Address.Effective[n - 1].load()) << n;
}

TEST_F(IniSettings, WriteBackHostLineKeysWithHostCom) {
    writeIni("[REMOTECOM]\nHostCOMFlag=1\nPORT=3\nHLogFlag=1\nHLogDirSize=999999\n");
    ASSERT_TRUE(app->LoadIniSettings());
    // Changed after loading, so a 4 in the file can only come from memory and not from the old
    // line PORT=3.
    app->PORT = 4;
    ASSERT_TRUE(app->WriteBackIniSettings());
    const auto back = plat::IniDocument::load(app->IniPath);
    EXPECT_EQ(back.getString("REMOTECOM", "PORT"), "4");
    EXPECT_EQ(back.getString("REMOTECOM", "HLogFlag"), "1");
    EXPECT_EQ(back.getString("REMOTECOM", "HLogDirSize"), "999999");
}

// Sensors 2 and 5 share channel 2 with ranges -8 and -4, and the channel takes the lower one, -8.
// Sensor 6 names channel 3 but its output is off, so it has no say and that channel stays 0.
TEST_F(IniSettings, AnalogOutputChannelsTakeLowestSensorRange) {
    writeFile("AnalogOut.INI",
              "[BoardStatus]\nDeviceName=AIO777\nBoardId=3\n"
              "[Sensor2]\nOutFlag=1\nOutCHNo=2\nOutRange=-8\n"
              "[Sensor5]\nOutFlag=1\nOutCHNo=2\nOutRange=-4\n"
              "[Sensor6]\nOutFlag=0\nOutCHNo=3\nOutRange=-3\n");
    app->AnaOutFlag = 1;
    app->LoadAnalogOutSettings();
    EXPECT_STREQ(app->DeviceName, "AIO777");
    EXPECT_EQ(app->BoardId, 3);
    EXPECT_EQ(app->AnaOutChannelRange[2], -8);
    EXPECT_EQ(app->AnaOutChannelRange[3], 0);
    EXPECT_EQ(app->AnaOut[1].OutMassNo, 18);

    // With the option off the file no longer counts, although it is still on disk: entry 2 shows
    // output off and range -6.
    app->AnaOutFlag = 0;
    app->LoadAnalogOutSettings();
    EXPECT_EQ(app->AnaOut[2].OutFlag, 0);
    EXPECT_EQ(app->AnaOut[2].OutRange, -6);
}

TEST_F(IniSettings, AnalogOutput2Settings) {
    writeFile("AnalogOut2.INI",
              "[BoardStatus]\nDeviceName=AIO002\n[Ch3]\nOutFlag=1\nOutMassNo=44\n"
              "[DegitalInput]\nSignalMes=65537\n[DegitalOutput]\nSignalError=1\n");
    app->AnaOut2Flag = 1;
    app->LoadAnalogOut2Settings();
    EXPECT_STREQ(app->DeviceName, "AIO002");
    EXPECT_EQ(app->AnaOut2Ch[3].OutFlag, 1);
    EXPECT_EQ(app->AnaOut2Ch[3].OutMassNo, 44);
    EXPECT_EQ(app->AnaOut2Ch[1].OutMassNo, 18);
    EXPECT_EQ(app->SignalMes, 1);  // kept to 16 bits
    EXPECT_EQ(app->SignalError, 1);

    // Both links are switched on just before the call, so the zeros below show that the rule
    // turned them off.
    app->PlcFlag = 1;
    app->TolimarFlag = 1;
    app->ApplyAnalogBoardRules(true);
    EXPECT_EQ(app->AutoMesFlag, 1);
    EXPECT_EQ(app->PlcFlag, 0);
    EXPECT_EQ(app->TolimarFlag, 0);
}

// The board file is read by LoadIniSettings itself once AnaOutFlag is 1, so it must exist before
// that call. There is no second board file here, and its channels still get their default mass 18.
TEST_F(IniSettings, GroupThreeReadsTheBoardFilesWhenOn) {
    writeIni("[AnalogOut]\nAnaOutFlag=1\n");
    writeFile("AnalogOut.INI", "[BoardStatus]\nDeviceName=AIO123\n[Sensor1]\nOutFlag=1\nOutCHNo=4\nOutRange=-9\n");
    ASSERT_TRUE(app->LoadIniSettings());
    EXPECT_STREQ(app->DeviceName, "AIO123");
    EXPECT_EQ(app->AnaOutChannelRange[4], -9);
    EXPECT_EQ(app->AnaOut2Ch[2].OutMassNo, 18);
}
