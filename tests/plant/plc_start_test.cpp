// Start-up, worker threads and stop of the link over the recording library.
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/ui/messages.h"
#include "tests/plant/plc_fixture.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

// Waits (real time) until `pred` holds; false after 10 s.
template <class P>
bool eventually(P pred) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

}  // namespace

class PlcStart : public PlcFixture {
protected:
    void SetUp() override {
        PlcFixture::SetUp();
        folder = testenv::makeTempDir("plc");
        app->ProgramFolder = folder;
        link->hooks().programPresent = [this](const std::string& t) {
            asked.push_back(t);
            return present;
        };
        link->hooks().startProgram = [this](const std::string& p) { started.push_back(p); };
        link->hooks().setFrameTimer = [this](int id, int ms) { timers.push_back(id * 100000 + ms); };
        fakeplc::state().recordGets = false;
    }
    void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(folder + name) << text;
    }
    void rebind(const std::set<std::string>& missing) {
        binder = fakeplc::binder(missing);
    }

    std::string folder;
    bool present = false;
    std::vector<std::string> asked, started;
    std::vector<int> timers;
};

TEST_F(PlcStart, LoadFailureShowsItsBoxAndLeavesTheLinkClosed) {
    struct Case {
        int opc;
        const char* box;
    };
    for (Case c : {Case{0, "Kavlet64.dll Load Error"}, Case{1, "OPC_Access.dll Load Error"}}) {
        boxes.clear();
        app->OPC_Server_Flg = c.opc;
        binder.loadFails = true;
        link->Start();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        EXPECT_FALSE(link->IsOpen());
        EXPECT_FALSE(link->PollRunning());
        EXPECT_EQ(fakeplc::countOf("KavletOpen"), 0);
    }
}

TEST_F(PlcStart, MissingExportsAreReportedAndNeverCalled) {
    struct Case {
        int virtualFlag;
        std::set<std::string> missing;
        bool opens;
    };
    const Case cases[] = {
        {1, {"KavletCheck"}, true},
        {1, {"KavletPutRecipe", "KavletGetMode"}, true},   // word mode does not need them
        {0, {"KavletPutRecipe"}, false},
        {1, {"KavletOpen"}, false},
        {0, {"KavletPutData"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.missing.begin());
        fakeplc::reset();
        fakeplc::state().recordGets = false;
        boxes.clear();
        rebind(c.missing);
        link = std::make_unique<CPLCinterface>(*app, &binder);
        link->hooks().messageBox = [this](const std::string& t) { boxes.push_back(t); };
        app->VirtualFlag = c.virtualFlag;
        app->NoldMode = 1;
        link->Start();
        std::vector<std::string> expected;
        for (const char* n : plcimage::kKavletExports)
            if (c.missing.count(n))
                expected.push_back(std::string(n) + " GetProcAddress Error");
        EXPECT_EQ(boxes, expected);
        EXPECT_EQ(link->IsOpen(), c.opens);
        EXPECT_EQ(link->PollRunning(), c.opens);
        link->Stop();
        for (const auto& call : fakeplc::calls())
            EXPECT_EQ(c.missing.count(call.name), 0u) << call.name;
    }
}

TEST_F(PlcStart, StartsCompanionsClearsPresetOutputsAndStopsInOrder) {
    app->CCLinkFlg = 1;
    app->StartUpStart = 0;
    writeFile("PLCIF.INI", "[AddressSensor1]\nBaseAddress=1000\nModeAddress=1200\n[AddressSensor32]\nBaseAddress=3000\n");
    for (int i = 0; i < 40; ++i) {
        fakeplc::setWord(1000 + i, 0xAAAA);
        fakeplc::setWord(3000 + i, 0xAAAA);
    }
    fakeplc::setWord(1200, 2);
    link->Start();
    EXPECT_TRUE(link->IsOpen());
    EXPECT_EQ(asked, (std::vector<std::string>{"Pexor", "Nerovex"}));
    EXPECT_EQ(started, (std::vector<std::string>{"Pexo\\exe\\Pexor.exe", "Pexo\\exe\\Kavlet3264Convert.exe", "Nerovex.exe"}));
    EXPECT_EQ(timers, std::vector<int>{20 * 100000 + 5000});
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(fakeplc::word(1000 + i), 0) << i;
        EXPECT_EQ(fakeplc::word(3000 + i), 0) << i;
    }
    EXPECT_EQ(fakeplc::word(1200), 0);
    auto calls = fakeplc::calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "KavletOpen");

    link->Stop();
    EXPECT_FALSE(link->PollRunning());
    EXPECT_EQ(fakeplc::countOf("KavletClose"), 1);
    EXPECT_EQ(fakeplc::state().callsAfterClose, 0);
    link->Stop();   // a second stop does nothing
    EXPECT_EQ(fakeplc::countOf("KavletClose"), 1);
}

TEST_F(PlcStart, BridgeNameFromTheSettingsMustBeAPlainFile) {
    app->CCLinkFlg = 1;
    std::strcpy(app->ExeFileName, "../x.exe");
    link->Start();
    EXPECT_EQ(started.size(), 2u);   // server and converter only
}

TEST_F(PlcStart, TolimarAloneNeverOpensAndDrnAloneRunsOnlyItsThread) {
    app->PlcFlag = 0;
    app->TolimarFlag = 1;
    link->Start();
    EXPECT_FALSE(link->IsOpen());
    EXPECT_FALSE(link->PollRunning());
    EXPECT_FALSE(link->DrnRunning());
    EXPECT_EQ(fakeplc::countOf("KavletOpen"), 1);

    fakeplc::reset();
    app->TolimarFlag = 0;
    app->DRN_Flg = 1;
    // Named in another case than the program asks for, like every settings file.
    writeFile("drn.ini", "[MVX_ADDRESS]\nMVX_STATUS_1=700\nMVX_STATUS_3=702\n");
    FakeDoc& d = doc(1);
    d.filament = true;
    doc(2);   // no key: its status goes nowhere
    link = std::make_unique<CPLCinterface>(*app, &binder);
    link->hooks().document = [this](int n) -> plant::PlcDocView* {
        return docs[std::size_t(n)] ? &*docs[std::size_t(n)] : nullptr;
    };
    link->PublishAllSensorStates();
    app->Link[1].Measuring = 1;
    link->Start();
    EXPECT_TRUE(link->DrnRunning());
    EXPECT_FALSE(link->PollRunning());
    EXPECT_FALSE(link->IsOpen());
    EXPECT_TRUE(eventually([] { return fakeplc::word(700) == 7; }));
    link->Stop();
    EXPECT_FALSE(link->DrnRunning());
    for (const auto& c : fakeplc::calls())
        if (c.name == "KavletPutData") {
            EXPECT_TRUE(c.address == 700) << c.address;   // 702 stays 0: no write; never word 0
        }
}

TEST_F(PlcStart, WatchdogCountsWrapsAndFollowsTheOlderProgram) {
    map.WATCH_DOC = 5;
    applyMap();
    open();
    for (int i = 0; i < 1001; ++i)
        link->WriteWatchdog();
    EXPECT_EQ(fakeplc::word(5), 0);          // written after 999
    EXPECT_EQ(link->WatchdogCount(), 1);
    std::vector<int> tail;
    for (const auto& c : fakeplc::calls())
        if (c.address == 5)
            tail.push_back(c.value);
    ASSERT_EQ(tail.size(), 1001u);
    EXPECT_EQ(tail[999], 999);
    EXPECT_EQ(tail[1000], 0);

    // without an address nothing is written, the counter still runs
    map.WATCH_DOC = 0;
    applyMap();
    fakeplc::reset();
    link->WriteWatchdog();
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), 0);
    EXPECT_EQ(link->WatchdogCount(), 2);

    // the older program's word stands still: ours stops after two reads
    map.WATCH_DOC = 5;
    map.WATCH_DOC_Ver3 = 6;
    applyMap();
    app->Ver34TogetherFlag = 1;
    fakeplc::reset();
    for (int i = 0; i < 5; ++i)
        link->WriteWatchdog();
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), 2);
    fakeplc::setWord(6, 1);
    link->WriteWatchdog();
    EXPECT_EQ(fakeplc::countOf("KavletPutData"), 3);
}

TEST_F(PlcStart, AliveFlagDropsAtTheSecondCheckWithoutIncrease) {
    map.CCLinkIE_Check = 7;
    applyMap();
    open();
    struct Step {
        int counter, alive;
    };
    const Step steps[] = {{5, 1}, {5, 1}, {5, 0}, {6, 1}, {6, 1}, {6, 0}, {0, 0}, {1, 1}};
    int i = 0;
    for (Step s : steps) {
        SCOPED_TRACE(i++);
        fakeplc::setWord(7, s.counter);
        link->AliveCheck();
        EXPECT_EQ(app->CCLinkAlive.load(), s.alive);
    }
}

TEST_F(PlcStart, ImageModeStartsWithAWatchdogStepThenSendsBlocks) {
    imageMode();
    app->NoldMode = 1;   // no handshake
    app->OutputWordSizeOfSensor = 40;
    writeFile("PLCIF.INI", "[Configuration]\nWATCH_DOC=5\n[AddressSensor1]\nBaseAddress=1000\n");
    doc(1);
    link->Start();
    ASSERT_TRUE(eventually([] { return fakeplc::countOf("KavletPutRecipe") >= 3; }));
    link->Stop();
    auto calls = fakeplc::calls();
    auto firstOf = [&](const std::string& name, int address) {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == name && calls[i].address == address)
                return i;
        return calls.size();
    };
    // The start sends the sensor's block at rest once, before the poll
    // thread; the thread's first step is the watchdog's, then its blocks.
    const std::size_t watchdog = firstOf("KavletPutCommand", 5);
    const std::size_t restBlock = firstOf("KavletPutRecipe", 1000);
    EXPECT_LT(restBlock, watchdog);
    std::size_t before = 0;
    for (std::size_t i = 0; i < watchdog && i < calls.size(); ++i)
        before += calls[i].name == "KavletPutRecipe" ? 1 : 0;
    EXPECT_EQ(before, 1u);
    for (const auto& c : calls)
        if (c.name == "KavletPutRecipe") {
            EXPECT_EQ(c.count, 40);
        }
    EXPECT_EQ(fakeplc::countOf("KavletGetMode"), 0);
    EXPECT_EQ(fakeplc::state().callsAfterClose, 0);
}

// A sensor let go before its close's clear has waited its time: the poll
// thread sent the sensor's row as it stood at the disconnect, so the row
// put at rest afterwards leaves once more, and the plant is left with the
// words at rest rather than the last ones of the closed window.
TEST_F(PlcStart, ImageRowPutAtRestAfterItsSensorWasLetGoLeavesOnceMore) {
    imageMode();
    app->NoldMode = 1;   // no handshake
    app->OutputWordSizeOfSensor = 40;
    writeFile("PLCIF.INI", "[Configuration]\nWATCH_DOC=5\n[AddressSensor1]\nBaseAddress=1000\n"
                           "CalibStatusAddress=1030\nLocalRemoteAddress=5000\n");
    doc(1);
    link->Start();
    link->WriteCalibStatus(1, 2);
    ASSERT_TRUE(eventually([] { return fakeplc::word(1030) == 2; }));
    // The close's clear waits its time; the sensor is let go meanwhile. The
    // poll thread writes the Local/Remote word of a sensor not connected
    // straight to the PLC: once it has, the thread has seen the disconnect.
    link->ClearOutputs(1, 2);
    fakeplc::setWord(5000, 77);
    app->Link[1].Connected = 0;
    ASSERT_TRUE(eventually([] { return fakeplc::word(5000) != 77; }));
    EXPECT_EQ(fakeplc::word(1030), 2) << "the row left as it stood at the disconnect";
    plat::ui::PumpMessagesFor(CPLCinterface::kClearWaitMs + 100);
    EXPECT_TRUE(eventually([] { return fakeplc::word(1030) == 0; })) << "the row at rest never reached the plant";
    link->Stop();
}

TEST_F(PlcStart, HandshakeCountsThePeerStates) {
    struct Case {
        std::vector<int> modes;
        int putModes;   // PutMode calls once the thread waits in silence
    };
    const Case cases[] = {
        {{1, 1}, 3},      // step, put, step's handshake done, next step
        {{1, 2}, 3},
        {{3, 1}, 3},
        {{2, 2, 1}, 4},
        {{}, 1},          // silence: the first handshake waits, asking again
    };
    // The server silent this many waits of 10 ms: the transfer is asked for again.
    constexpr int kSilentGets = int(CPLCinterface::kHandshakeRetryMs / 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes.size());
        fakeplc::reset();
        fakeplc::state().recordGets = false;
        for (int m : c.modes)
            fakeplc::state().modes.push_back(m);
        imageMode();
        link = std::make_unique<CPLCinterface>(*app, &binder);
        std::vector<std::string> lines;
        std::mutex linesLock;
        link->hooks().logLine = [&](const std::string& l) {
            std::lock_guard lock(linesLock);
            lines.push_back(l);
        };
        link->Start();
        // Silent long enough for two more requests.
        ASSERT_TRUE(eventually([&] {
            std::lock_guard l(fakeplc::state().m);
            return fakeplc::state().modes.empty() && fakeplc::state().counts["KavletGetMode"] > 2 * kSilentGets + 10;
        }));
        link->Stop();
        EXPECT_FALSE(link->PollRunning());
        EXPECT_EQ(fakeplc::state().callsAfterClose, 0);
        // Every unanswered wait after the last state but the one the stop
        // cut short; each full silence asked once more.
        const int silent = fakeplc::countOf("KavletGetMode") - int(c.modes.size());
        const int again = (silent - 1) / kSilentGets;
        EXPECT_GE(again, 2);
        EXPECT_EQ(fakeplc::countOf("KavletPutMode"), c.putModes + again);
        // One line for the silence, not one per request.
        std::lock_guard lock(linesLock);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "PLC image mode: the PLC server has not answered for 5 s; the transfer is asked for again");
    }
}

TEST_F(PlcStart, StopDuringTheStartWaitsReturnsAtOnce) {
    plat::setClock(nullptr);   // real waits of 3 s and 2 s
    link->StartThread();
    std::this_thread::sleep_for(20ms);
    auto t0 = std::chrono::steady_clock::now();
    link->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_FALSE(link->IsOpen());
    link->StartThread();   // never again after a stop
    EXPECT_EQ(fakeplc::countOf("KavletOpen"), 0);
}

TEST_F(PlcStart, WordModePollWritesTheSensorWords) {
    writeFile("PLCIF.INI",
              "[AddressSensor1]\nLocalRemoteAddress=10\nFil1ONIntegralTimeAddress=11\nFil1ResetFlagAddress=12\n"
              "Fil1ResetAnsAddress=13\n[AddressSensor2]\nLocalRemoteAddress=20\nFil1ResetFlagAddress=22\n");
    FakeDoc& d = doc(1);
    d.remote = true;
    publish(1);
    app->Link[1].Fil1OnHours = 321;
    app->Link[1].Fil1ResetDone = 1;
    fakeplc::setWord(12, 1);
    fakeplc::setWord(22, 1);
    fakeplc::setWord(20, 9);
    app->Link[2].Fil1ResetRequest = 5;
    link->Start();
    ASSERT_TRUE(eventually([&] { return app->Link[1].Fil1ResetRequest.load() == 1 && fakeplc::word(11) == 321; }));
    EXPECT_TRUE(eventually([] { return fakeplc::word(10) == 1 && fakeplc::word(13) == 1 && fakeplc::word(20) == 0; }));
    EXPECT_TRUE(eventually([&] { return app->Link[2].Fil1ResetRequest.load() == 0; }));
    link->Stop();
}

TEST_F(PlcStart, WritersAndCommandThreadsRunBesideThePollAndDrnThreads) {
    imageMode();
    app->NoldMode = 1;
    app->DRN_Flg = 1;
    writeFile("PLCIF.INI", "[AddressSensor1]\nBaseAddress=1000\nDorskAlarmAddress=1030\nModeAddress=1031\n"
                           "LocalRemoteAddress=1032\n");
    writeFile("DRN.INI", "[MVX_ADDRESS]\nMVX_STATUS_1=700\n");
    FakeDoc& d = doc(1);
    d.enabled[1] = true;
    d.mass[1] = 4;
    d.values = {1e-6f};
    link->Start();
    ASSERT_TRUE(link->PollRunning());
    std::thread command([&] {
        for (int i = 0; i < 200; ++i) {
            link->SetAlarmBit(1, 0, i % 2 == 0, 0);
            link->WriteModeWord(1, 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        d.remote = i % 3 != 0;
        publish(1);
        link->WriteMassNumbers(1);
        link->WritePressureValues(1);
    }
    command.join();
    link->Stop();
    EXPECT_FALSE(link->PollRunning());
    EXPECT_FALSE(link->DrnRunning());
    EXPECT_EQ(fakeplc::state().callsAfterClose, 0);
}

TEST_F(PlcStart, ImageModeStartLogsEveryOutputTheBlockCannotCarry) {
    // Block of 70 words from D1000: the status word at 1070 and the
    // Remote-operation flag at 110 lie outside, the mode word at 1045 inside;
    // sensor 2's 20 channel alarms from 2060 run past its block.
    writeFile("PLCIF.INI",
              "[AddressSensor1]\nBaseAddress=1000\nDorskAlarmAddress=1070\nModeAddress=1045\n"
              "LocalRemoteAddress=110\n[AddressSensor2]\nBaseAddress=2000\nSPAlarmAddress=2060\n");
    for (const bool image : {true, false}) {
        app->VirtualFlag = image ? 0 : 1;
        app->CCLinkFlg = 0;
        std::vector<std::string> lines;
        link = std::make_unique<CPLCinterface>(*app, &binder);
        // Only the block's lines: the poll thread's handshake may log its own
        // (a PLC server slow to answer on a busy machine).
        link->hooks().logLine = [&lines](const std::string& l) {
            if (l.find("lies outside the block") != std::string::npos)
                lines.push_back(l);
        };
        link->Start();
        ASSERT_TRUE(link->IsOpen());
        link->Stop();
        if (!image) {
            EXPECT_TRUE(lines.empty()) << "word mode writes every address itself";
            continue;
        }
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_NE(lines[0].find("sensor 1 DorskAlarmAddress=1070"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("D1000..D1069"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("sensor 1 LocalRemoteAddress=110"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find("sensor 2 SPAlarmAddress=2060 (20 words)"), std::string::npos) << lines[2];
    }
}

TEST_F(PlcStart, AddressMapIsReadBeforeTheStartThreadRuns) {
    // The main window reads the map from its first second on; the start
    // thread's waits must not leave it unread (or written under a reader).
    plat::setClock(nullptr);
    writeFile("PLCIF.INI", "[AddressSensor1]\nBaseAddress=1000\nCalibStartAddress=1234\n");
    link->StartThread();
    EXPECT_EQ(link->AddressMap().of(1).BaseAddress, 1000);
    EXPECT_EQ(link->AddressMap().of(1).CalibStartAddress, 1234);
    link->Stop();
}
