// The program's PLC link in image mode against the simulated PLC (plcsim,
// started as the plant's server): a sensor window in Remote is closed and
// its sensor connected again in Local. The plant's Remote word follows:
// 1 in Remote, 0 once the window is closed, and 0 after the new connection
// in Local, while the link keeps sending the sensor's block. The plant's
// degas or Trend left by the window's close or the program's end leaves
// degas-complete and Remote at 0; the blocks go out again after the server
// restarts; a reset request standing at a reconnect is served once; words
// an earlier run left set are at rest after the start, in word and image
// mode.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/core/text_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "platform/ui/prompts.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_test_util.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kShippedTrend = 62;
// The demo's address file: sensor 1's block D1000..D1069, its Remote word
// D1048, the watchdog D5.
constexpr int kWatchdog = 5, kRemoteWord = 1048;
// Sensor 1's words the tests add to the demo's: the plant's degas and
// calibration requests and filament-1 reset in D106..D108, the program's
// degas-complete, calibration status, gas alarm words and reset answer in
// its block.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 106, kCalibStart = 107, kResetRequest = 108,
              kDegasComplete = 1070, kCalibStatus = 1071, kGasAlarm = 1072, kResetAnswer = 1074;
constexpr const char* kMoreAddresses =
    "DegasAddress=106\nCalibStartAddress=107\nFil1ResetFlagAddress=108\nDegasCompAddress=1070\n"
    "CalibStatusAddress=1071\nGasAlarmAddress=1072\nFil1ResetAnsAddress=1074\n";

class PlcReconnect : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("plc-reconnect", nullptr, [this](plat::IniDocument& ini) {
            ini.setString("PLC", "PlcFlag", "1");
            ini.setString("TOLIMAR", "VirtualFlag", wordMode() ? "1" : "0");
            ini.setString("AutoMeasure", "AutoMesFlag", "1");
            // Room in sensor 1's block for the words the demo does not give it.
            ini.setString("PLC", "OutputWordSizeOfSensor", "80");
            editSettings(ini);
        }));
        const auto plcif = plat::readFileBytes(std::string(CORVANE_SOURCE_DIR) + "/demo/PLCIF.INI");
        ASSERT_TRUE(plcif);
        std::string addresses = *plcif;
        const std::string section = "[AddressSensor1]\n";
        const std::size_t at = addresses.find(section);
        ASSERT_NE(at, std::string::npos);
        addresses.insert(at + section.size(), kMoreAddresses);
        ASSERT_TRUE(plat::writeFileAtomic(dir + "PLCIF.INI", addresses));
        std::filesystem::create_directories(dir + "Pexo/exe");

        // The link's image lives under a runtime folder of this test's own,
        // where the simulated PLC serves it.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime_ = old;
        const std::string runtime = dir + "rt/";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        imageName_ = plcimage::DefaultImageName();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        plcsim_.setProcessEnvironment(env);
        plcsim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ASSERT_NO_FATAL_FAILURE(startPlcsim());
        ASSERT_TRUE(testsupport::waitFor([] { return ipc::isPresent("Pexor", 200); }, std::chrono::seconds(30)));
        image_ = plcimage::Image::Open(imageName_, plcimage::Image::Mode::OpenExisting, nullptr);
        ASSERT_TRUE(image_);
        beforeTheProgram();

        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        useSensor(1, 0, kShippedTrend);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
    }
    void TearDown() override {
        SimProgramFixture::TearDown();
        image_.reset();
        if (plcsim_.state() != QProcess::NotRunning) {
            plcsim_.terminate();
            if (!plcsim_.waitForFinished(10000))
                plcsim_.kill();
            plcsim_.waitForFinished(5000);
        }
        plcimage::Image::Remove(imageName_, nullptr);
        if (savedRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }
    // Word mode instead of the image mode, and what the plant's image holds
    // before the program starts.
    virtual bool wordMode() const { return false; }
    virtual void beforeTheProgram() {}
    virtual void editSettings(plat::IniDocument&) {}
    void startPlcsim() {
        plcsim_.start(QString::fromStdString(testsupport::binDir() + "plcsim"), {"serve"});
        ASSERT_TRUE(plcsim_.waitForStarted(10000));
    }
    void stopPlcsim() {
        plcsim_.terminate();
        if (!plcsim_.waitForFinished(10000))
            plcsim_.kill();
        plcsim_.waitForFinished(5000);
    }
    int word(int address) { return image_->get('D', address); }
    void put(int address, int value) { image_->put('D', address, value); }
    // Lets the program run until the watchdog has moved on `steps` times
    // (about 2 s each): every sensor's block has gone out several times.
    bool watchdogSteps(int steps, const std::function<bool()>& fail = {}) {
        int seen = 0, last = word(kWatchdog);
        return waitFor([&] {
            if (fail && fail())
                return true;
            const int now = word(kWatchdog);
            if (now != last) {
                ++seen;
                last = now;
            }
            return seen >= steps;
        }, 90000) && !(fail && fail());
    }
    plat::ui::ToolBar* modeBar() { return window(1)->FindToolBar(sensorwindow::IDR_MODE_BAR); }

    QProcess plcsim_;
    std::unique_ptr<plcimage::Image> image_;
    std::string imageName_, savedRuntime_;
};

}  // namespace

TEST_F(PlcReconnect, RemoteWordIsZeroAfterTheSensorConnectsAgainInLocal) {
    ASSERT_TRUE(connectSensor1());
    ASSERT_TRUE(waitFor([&] { return services->Plc().IsOpen(); }));
    ASSERT_TRUE(watchdogSteps(1));
    CChildFrame* w = window(1);
    if (!w->Document().RemoteModeFlag) {
        ASSERT_NE(modeBar(), nullptr);
        ASSERT_TRUE(modeBar()->Click(sensorwindow::ID_REMOTE_MODE));
    }
    ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    ASSERT_TRUE(waitFor([&] { return word(kRemoteWord) == 1; })) << word(kRemoteWord);

    // The window closed: the sensor is no longer connected, the plant reads Local.
    program->Frame()->MdiArea()->subWindowList().front()->close();
    uitest::processEvents();
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0 && app.Link[1].Doc == nullptr; }));
    uitest::flushDeletes();
    ASSERT_TRUE(waitFor([&] { return word(kRemoteWord) == 0; })) << word(kRemoteWord);

    // Connected again, in Local: the word stays 0 while the blocks go out.
    ASSERT_TRUE(connectSensor1());
    w = window(1);
    if (w->Document().RemoteModeFlag) {
        ASSERT_NE(modeBar(), nullptr);
        ASSERT_TRUE(modeBar()->Click(sensorwindow::ID_LOCAL_MODE));
    }
    ASSERT_EQ(w->Document().RemoteModeFlag, 0);
    EXPECT_TRUE(watchdogSteps(3, [&] { return word(kRemoteWord) != 0; }))
        << "the plant reads Remote " << word(kRemoteWord) << " for a window in Local";
    EXPECT_EQ(word(kRemoteWord), 0);
}

namespace {

// Sensor 1 in Remote on the plant's degas: the chamber not ready for a
// measurement, the plant's degas word; the plant reads its degas in
// progress. Call it through ASSERT_NO_FATAL_FAILURE.
// What runs (the plant's degas or its Trend) and how the sensor leaves (its
// window's close box or the program's end).
struct ImageLeave {
    bool degas;
    bool programEnd;
};

class PlantDegasImage : public PlcReconnect, public ::testing::WithParamInterface<ImageLeave> {
protected:
    void inRemote() {
        ASSERT_TRUE(connectSensor1());
        ASSERT_TRUE(waitFor([&] { return services->Plc().IsOpen(); }));
        CChildFrame* w = window(1);
        if (!w->Document().RemoteModeFlag) {
            ASSERT_NE(modeBar(), nullptr);
            ASSERT_TRUE(modeBar()->Click(sensorwindow::ID_REMOTE_MODE));
        }
        ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    }
    void plantDegasRuns() {
        app.Sensor[1].RecipeNo[recipes::ModeDegas] = kShippedDegas;
        ASSERT_NO_FATAL_FAILURE(inRemote());
        CChildFrame* w = window(1);
        put(kDegasWord, 1);
        ASSERT_TRUE(waitFor([&] { return word(kDegasComplete) == 1 && word(kRemoteWord) == 1; }, 120000))
            << "degas-complete " << word(kDegasComplete) << ", mode " << w->Document().MeasurementMode << ", image "
            << services->Plc().ImageWord(1, kDegasComplete - 1000) << ", block of " << services->Plc().OutputWords()
            << ": " << [&] {
                   const auto c = sim.commands(1);
                   std::string tail;
                   for (std::size_t i = c.size() > 25 ? c.size() - 25 : 0; i < c.size(); ++i)
                       tail += c[i] + " ";
                   return tail;
               }() << " degas start " << sensorwindow::Automation(w->Document()).DegasState;
    }
    static constexpr int kShippedDegas = 65;
};

}  // namespace

// The sensor's window closes, or the program ends (its main window closed),
// in image mode while the plant's degas runs or while the plant's Trend
// measures: the plant reads the degas finished with nothing pending and the
// sensor in Local.
TEST_P(PlantDegasImage, LeavingPutsDegasCompleteAndRemoteAtZero) {
    if (GetParam().degas) {
        ASSERT_NO_FATAL_FAILURE(plantDegasRuns());
    } else {
        put(kPressure, 100);
        put(kValve, 1);
        ASSERT_NO_FATAL_FAILURE(inRemote());
        ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() != 0 && word(kRemoteWord) == 1; }, 60000));
        prompts.PushAnswer(plat::ui::IDNO);   // "Save the measurement data?"
    }
    if (GetParam().programEnd)
        program->Frame()->PostMessage(plat::ui::WM_CLOSE);
    else
        window(1)->SubWindow()->close();
    ASSERT_TRUE(waitFor(
        [&] {
            uitest::flushDeletes();
            return window(1) == nullptr;
        },
        60000));
    if (GetParam().programEnd) {
        program.reset();
        services.reset();
    } else {
        // The block put at rest goes out with the link's next passes.
        waitFor([&] { return word(kDegasComplete) == 0 && word(kRemoteWord) == 0; }, 10000);
    }
    EXPECT_EQ(word(kDegasComplete), 0);
    EXPECT_EQ(word(kRemoteWord), 0);
    EXPECT_EQ(word(kCalibStatus), 0);
    EXPECT_EQ(word(kGasAlarm), 0);
    EXPECT_EQ(word(kGasAlarm + 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Running, PlantDegasImage,
                         ::testing::Values(ImageLeave{true, true}, ImageLeave{false, true}, ImageLeave{true, false},
                                           ImageLeave{false, false}),
                         [](const ::testing::TestParamInfo<ImageLeave>& i) {
                             return std::string(i.param.degas ? "PlantDegas" : "RemoteTrend") +
                                    (i.param.programEnd ? "ProgramEnd" : "CloseBox");
                         });

// The plant's server is restarted while the link waits for its answer to a
// transfer request: the watchdog and the blocks go out again.
TEST_F(PlcReconnect, ImageLeavesAgainAfterThePlcServerRestarts) {
    ASSERT_TRUE(connectSensor1());
    ASSERT_TRUE(waitFor([&] { return services->Plc().IsOpen(); }));
    ASSERT_TRUE(watchdogSteps(1));
    ASSERT_NO_FATAL_FAILURE(stopPlcsim());
    waitFor([] { return false; }, 500);
    ASSERT_NO_FATAL_FAILURE(startPlcsim());
    put(kRemoteWord, 7);   // not the program's: its next block puts it right
    EXPECT_TRUE(watchdogSteps(2));
    EXPECT_TRUE(waitFor([&] { return word(kRemoteWord) != 7; }, 30000));
}

// The plant's filament-1 reset request stands while the sensor's window is
// closed and its sensor connected again: the reset the plant saw done is
// not served a second time.
TEST_F(PlcReconnect, ResetRequestStandingAtAReconnectIsServedOnce) {
    put(kResetRequest, 1);
    auto lightFilament = [&] {
        CChildFrame* w = window(1);
        ASSERT_NE(w, nullptr);
        if (w->Document().RemoteModeFlag) {
            ASSERT_NE(modeBar(), nullptr);
            ASSERT_TRUE(modeBar()->Click(sensorwindow::ID_LOCAL_MODE));
        }
        ASSERT_TRUE(switchOn(w));
    };
    ASSERT_TRUE(connectSensor1());
    ASSERT_TRUE(waitFor([&] { return services->Plc().IsOpen(); }));
    ASSERT_NO_FATAL_FAILURE(lightFilament());
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "FR1") == 1 && word(kResetAnswer) == 1; }, 30000))
        << "FR1 " << countCommand(1, "FR1") << ", answer " << word(kResetAnswer);

    window(1)->SubWindow()->close();
    ASSERT_TRUE(waitFor([&] {
        uitest::flushDeletes();
        return app.Link[1].Connected.load() == 0 && window(1) == nullptr;
    }));
    ASSERT_TRUE(connectSensor1());
    ASSERT_NO_FATAL_FAILURE(lightFilament());
    // A few housekeeping ticks (one a second) with the request still up.
    waitFor([&] { return countCommand(1, "FR1") > 1; }, 5000);
    EXPECT_EQ(countCommand(1, "FR1"), 1);
}

namespace {

// A killed run left sensor 1's words as a plant degas leaves them (status
// bits 0 and 9, mode, Remote, degas-complete) together with its calibration
// status and gas alarm words, and with the Scan's alarms on the plant (30
// rows from D1050) every alarm row; the program starts in word or image
// mode and sensor 1 stays away (not connected).
constexpr int kStatusWord = 1044, kModeWord = 1045, kAlarmRows = 1050, kScanRows = 30;

struct StartCase {
    bool wordMode;
    bool scanAlarms;
};

class PlcStartWords : public PlcReconnect, public ::testing::WithParamInterface<StartCase> {
protected:
    bool wordMode() const override { return GetParam().wordMode; }
    void editSettings(plat::IniDocument& ini) override {
        if (!GetParam().scanAlarms)
            return;
        ini.setString("PLC", "ScanModePLCEnableFlag", "1");
        ini.setString("PLC", "ScanModeAlarmPLCEnableFlag", "1");
        ini.setString("PLC", "ScanModePLC_ChannelMax", std::to_string(kScanRows));
    }
    void beforeTheProgram() override {
        for (const auto& [address, value] : leftWords())
            put(address, value);
    }
    std::vector<std::pair<int, int>> leftWords() const {
        std::vector<std::pair<int, int>> w = {{kStatusWord, 513}, {kModeWord, 1},  {kRemoteWord, 1},
                                              {kDegasComplete, 1}, {kCalibStatus, 1}, {kGasAlarm, 1},
                                              {kGasAlarm + 1, 1}};
        if (GetParam().scanAlarms)
            for (int row = 0; row < kScanRows; ++row)
                w.emplace_back(kAlarmRows + row, 9);
        return w;
    }
};

}  // namespace

TEST_P(PlcStartWords, StartPutsWordsLeftByAnEarlierRunAtRest) {
    // Nothing is connected: the program's start opens the link (PlcFlag is
    // set) and alone puts the words at rest.
    program->startPlcLink();
    ASSERT_TRUE(waitFor([&] { return services->Plc().IsOpen(); }));
    ASSERT_TRUE(watchdogSteps(1));
    ASSERT_EQ(app.Link[1].Connected.load(), 0);
    for (const auto& [address, value] : leftWords())
        EXPECT_EQ(word(address), 0) << "D" << address;
}

INSTANTIATE_TEST_SUITE_P(Modes, PlcStartWords,
                         ::testing::Values(StartCase{true, false}, StartCase{false, false}, StartCase{true, true},
                                           StartCase{false, true}),
                         [](const ::testing::TestParamInfo<StartCase>& i) {
                             return std::string(i.param.wordMode ? "Word" : "Image") +
                                    (i.param.scanAlarms ? "ScanAlarms" : "");
                         });
