#pragma once
// The program on the shipped program folder with the PLC link on a shared
// PLC image of its own, which the simulated PLC sets, against the simulated
// control units; the program's clock is the test's.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plant/plc_interface.h"
#include "platform/core/clock.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/plcsim/plc_sim.h"
#include "tests/support/test_env.h"

namespace testsupport {

// The program on the shipped program folder with the PLC link open on a
// shared PLC image of its own, which the simulated PLC sets, and the
// program's clock in the test's hand.
// Sensor 1's plant words: its pressure, valve and status addresses.
inline plant::PlcAddressMap sensor1PlantWords(int pressure, int valve, int status) {
    plant::PlcAddressMap map;
    plant::PlcSensorAddresses& a = map.Sensor[0];
    a.PressAddress = pressure;
    a.ValbeAddress = valve;
    a.DorskAlarmAddress = status;
    return map;
}

class PlcImageProgram : public testsupport::SimProgramFixture {
protected:
    PlcImageProgram() { plat::setClock(&clock); }
    ~PlcImageProgram() override { plat::setClock(nullptr); }

    // The image and the program started on it; the link is opened by
    // openLink with the test's address map.
    void startOnImage(const std::string& name) {
        static int run = 0;
        image_ = testenv::plcTestImageName("") + name + "-" + std::to_string(run++);
        plcimage::SetImageName(image_);
        plcimage::LinkedBinder binder;
        std::string why;
        ASSERT_TRUE(binder.Load("Kavlet64.dll", &why)) << why;
        for (const char* export_ : plcimage::kKavletExports)
            entries_.Set(export_, binder.Resolve(export_));
        ASSERT_EQ(entries_.Open(), 1);
        ASSERT_NE(plcimage::AttachedImage(), nullptr);
        plc_ = std::make_unique<plcsim::Engine>(*plcimage::AttachedImage());

        ASSERT_NO_FATAL_FAILURE(useShippedFolder(name));
        // Whatever the program writes relative to its working folder stays
        // in the test's folder.
        workingFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
    }
    void openLink(const plant::PlcAddressMap& map) {
        services->Plc().SetAddressMap(map);
        services->Plc().OpenWithoutThreads(entries_);
        app.PlcWorkerStarted = 1;   // the connect must not start the worker over this map
    }
    void TearDown() override {
        SimProgramFixture::TearDown();
        plc_.reset();
        KavletClose();
        ::shm_unlink(image_.c_str());
        if (!workingFolder_.empty())
            std::filesystem::current_path(workingFolder_);
    }

    void set(const std::string& command) {
        std::string error;
        ASSERT_TRUE(plc_->Apply(command, &error)) << error;
    }
    // Runs the program's clock in tenths of a second until `done`, at most
    // `seconds`: the due window timers fire and each exchange with the units
    // of `sensors` finishes (its command thread joined and what it posted
    // taken), so that a timer deferred behind a data request gets its turn
    // as it does on the wall clock, and a reply that comes late on a busy
    // machine costs the run no simulated time.
    bool runUntil(const std::function<bool()>& done, int seconds, std::vector<int> sensors = {1}) {
        for (int i = 0; i < seconds * 10 && !done(); ++i) {
            clock.advance(100);
            uitest::processEvents();
            plat::ui::FireDueTimers();
            for (int n : sensors)
                settleExchanges(n);
        }
        return done();
    }
    // Sensor `n`'s window in Remote operation, as Remote confirmed with Yes
    // puts it there. Call it through ASSERT_NO_FATAL_FAILURE.
    void switchToRemote(int n = 1) {
        sensorwindow::CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr);
        if (!w->Document().RemoteModeFlag) {
            prompts.PushAnswer(plat::ui::IDYES);
            w->Modes().OnRemoteMode();
            uitest::processEvents();
        }
        ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    }
    // The plant's regime for sensor 1 of the shipped TVL100M: the PLC link
    // on `map`, automatic measurement on, the chamber ready (1.00 Pa and the
    // valve open in D100 and D101), the sensor connected on `recipe` in
    // Remote operation; with `measure`, until the plant's start has recorded
    // twice. Call it through ASSERT_NO_FATAL_FAILURE.
    void connectUnderThePlant(const plant::PlcAddressMap& map, int recipe, bool measure) {
        openLink(map);
        app.PlcFlag = 1;
        app.AutoMesFlag = 1;
        set("set D100=100,1");
        useSensor(1, 0, recipe);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        ASSERT_NO_FATAL_FAILURE(switchToRemote());
        if (measure)
            ASSERT_TRUE(runUntil([&] { return measuring() && window(1)->Document().RecordCount >= 2; }, 40))
                << ::testing::PrintToString(sim.commands(1));
    }
    bool measuring(int n = 1) {
        return app.Link[n].Measuring.load() != 0 && window(n)->Document().MeasuringFlag.load() != 0;
    }
    bool stopped(int n = 1) {
        return app.Link[n].Measuring.load() == 0 && window(n)->Document().MeasuringFlag.load() == 0;
    }

    plat::ManualClock clock;
    std::string image_;
    std::filesystem::path workingFolder_;
    plcimage::KavletEntries entries_;
    std::unique_ptr<plcsim::Engine> plc_;
};

}  // namespace testsupport
