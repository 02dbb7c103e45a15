// The program's PLC link in image mode against the simulated PLC (plcsim,
// started as the plant's server): a sensor window in Remote is closed and
// its sensor connected again in Local. The plant's Remote word follows:
// 1 in Remote, 0 once the window is closed, and 0 after the new connection
// in Local, while the link keeps sending the sensor's block.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/core/text_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "platform/ui/prompts.h"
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

class PlcReconnect : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("plc-reconnect", nullptr, [](plat::IniDocument& ini) {
            ini.setString("PLC", "PlcFlag", "1");
            ini.setString("TOLIMAR", "VirtualFlag", "0");   // image mode
            ini.setString("AutoMeasure", "AutoMesFlag", "1");
        }));
        const auto plcif = plat::readFileBytes(std::string(CORVANE_SOURCE_DIR) + "/demo/PLCIF.INI");
        ASSERT_TRUE(plcif);
        ASSERT_TRUE(plat::writeFileAtomic(dir + "PLCIF.INI", *plcif));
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
        plcsim_.start(QString::fromStdString(testsupport::binDir() + "plcsim"), {"serve"});
        ASSERT_TRUE(plcsim_.waitForStarted(10000));
        ASSERT_TRUE(testsupport::waitFor([] { return ipc::isPresent("Pexor", 200); }, std::chrono::seconds(30)));
        image_ = plcimage::Image::Open(imageName_, plcimage::Image::Mode::OpenExisting, nullptr);
        ASSERT_TRUE(image_);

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
    int word(int address) { return image_->get('D', address); }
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
