// The SEM interlock of a shipped head in the program, against the simulated
// control unit: the shipped TVL100M with the shipped profile defaults (SEM
// collector, interlock on at 1e-2 Pa) measures on the SEM until the unit's
// total pressure rises past the limit; the reply that carries it stops the
// measurement ("SP" before any further "DD"), and the window reports the
// interlock once, however often it trips before the report is acknowledged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/control_panel.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/ui/dialog.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorwindow/child_frame.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kSemInterlockWindow = 376;

class SemInterlockProgram : public testsupport::SimProgramFixture, public ::testing::WithParamInterface<int> {
protected:
    SemInterlockProgram() {
        setenv("TZ", "UTC", 1);
        tzset();
        plat::setClock(&clock);
    }
    ~SemInterlockProgram() override { plat::setClock(nullptr); }

    // The shipped folder and an empty profile; sensor 1 is the shipped
    // Type00 with its recipe of `mode` (the type's Scan recipe, + 2 Trend),
    // switched to its SEM collector.
    void connectShipped(int mode) {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("sem-interlock"));
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir, 1200, 800));
        ASSERT_EQ(std::string(app.SensorTypes[0].name), "TVL100M");
        const int slot = (app.SensorTypes[0].defaultRecipe & 0xFFFF) + (mode == recipes::ModeTrend ? 2 : 0);
        ASSERT_EQ(app.Recipe(slot).mode, mode);
        app.Sensor[1].Type = 0;
        app.Sensor[1].RecipeNo[0] = slot;
        app.Sensor[1].Check = 1;
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
        ASSERT_TRUE(connectSensor1());
        window(1)->MDIActivate();
        uitest::processEvents();
        // The operator picks the SEM collector in the Control Panel.
        prompts.PushDialogAction([](QDialog& q) {
            auto& p = dynamic_cast<CDlgConPane&>(q);
            p.m_nCollector = 0;
            p.UpdateData(false);
            return plat::ui::IDOK;
        });
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
        ASSERT_EQ(window(1)->Document().CollectorSelect, 0);
        prompts.ClearRecords();
    }

    void setTotalPressure(double pa) {
        sim.withSensor(1, [pa](sensorsim::SimSensor& s) { s.generator().totalPressure = pa; });
    }

    // Starts a measurement through the window's menu and lets it record.
    void startMeasuring() {
        CVarnixMVXDoc& d = window(1)->Document();
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        auto recording = [&] { return app.Link[1].Measuring.load() != 0 && d.RecordCount >= 3; };
        for (int i = 0; i < 60 && !recording(); ++i) runSeconds(clock, 1);
        ASSERT_TRUE(recording()) << d.RecordCount;
    }

    // Raises the unit's total pressure and runs until the measurement ends.
    // The commands the program sent from then on.
    std::vector<std::string> raiseUntilStopped(double pa) {
        const std::size_t from = sim.commands(1).size();
        setTotalPressure(pa);
        for (int i = 0; i < 60 && app.Link[1].Measuring.load(); ++i) runSeconds(clock, 1);
        runSeconds(clock, 1);
        const auto all = sim.commands(1);
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    // The SEM interlock windows shown now.
    std::vector<plat::ui::Dialog*> interlockWindows() {
        std::vector<plat::ui::Dialog*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = dynamic_cast<plat::ui::Dialog*>(w); d && d->TemplateId() == kSemInterlockWindow &&
                                                              d->isVisible())
                out.push_back(d);
        return out;
    }

    plat::ManualClock clock;
};

// What the program sent after the raise: one "DD" (the reply with the high
// pressure), then "SP", and no data request in between.
void expectStopAtTheFirstReply(const std::vector<std::string>& sent) {
    const auto dd = std::find(sent.begin(), sent.end(), "DD");
    ASSERT_NE(dd, sent.end());
    const auto sp = std::find(dd, sent.end(), "SP");
    ASSERT_NE(sp, sent.end()) << "no SP after the raise";
    EXPECT_EQ(std::count(dd, sp, std::string("DD")), 1) << "data requests went on past the limit";
    EXPECT_EQ(std::count(sp, sent.end(), std::string("DD")), 0);
}

}  // namespace

TEST_P(SemInterlockProgram, ShippedHeadStopsAtTheReplyAboveTheLimitAndReportsItOnce) {
    {
        ASSERT_NO_FATAL_FAILURE(connectShipped(GetParam()));
        CChildFrame* w = window(1);
        CVarnixMVXDoc& d = w->Document();
        // What the shipped defaults gave the sensor.
        ASSERT_EQ(d.SemInterlockActive, 1);
        ASSERT_FLOAT_EQ(d.SemInterlockPressure, 1e-2f);
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        setTotalPressure(2.5e-4);
        ASSERT_NO_FATAL_FAILURE(startMeasuring());
        ASSERT_NE(d.SemOnFlag.load(), 0);
        ASSERT_TRUE(interlockWindows().empty());

        ASSERT_NO_FATAL_FAILURE(expectStopAtTheFirstReply(raiseUntilStopped(5e-2)));
        EXPECT_EQ(app.Link[1].Measuring.load(), 0);
        EXPECT_EQ(d.SemOnFlag.load(), 0);
        auto shown = interlockWindows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->windowTitle().toStdString(), "SEM interlock Sensor1");
        EXPECT_EQ(acq::SemInterlockState(d), 0);
        // The program asked nothing on the way.
        for (const auto& b : boxes())
            ADD_FAILURE() << "box: " << b.caption << ": " << b.text;

        // Started again above the limit before anyone acknowledged: the
        // first reply stops it again, still one window.
        setTotalPressure(2.5e-4);
        ASSERT_NO_FATAL_FAILURE(startMeasuring());
        ASSERT_NO_FATAL_FAILURE(expectStopAtTheFirstReply(raiseUntilStopped(5e-2)));
        EXPECT_EQ(interlockWindows().size(), 1u);
        // Acknowledged, the window goes with the next tick of its timer.
        shown = interlockWindows();
        ASSERT_EQ(shown.size(), 1u);
        shown[0]->OnOK();
        runSeconds(clock, 1);
        EXPECT_TRUE(interlockWindows().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(ScanAndTrend, SemInterlockProgram, ::testing::Values(recipes::ModeScan, recipes::ModeTrend),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == recipes::ModeScan ? "Scan" : "Trend");
                         });
