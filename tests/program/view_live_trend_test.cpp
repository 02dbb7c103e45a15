// The program's main frame with a sensor measuring Trend against the
// simulated unit: while records arrive, a click and the cursor keys move the
// trend cursor, the history bar scrolls the window back and to the end again
// (where it follows the newest data), the time-span combo widens the window,
// and a range dragged over the live graph is integrated from the answers of
// an unattended run, with every box logged.
//
// The program's clock runs ten times faster than real time, so the
// records of a few seconds span more than the shortest time span (30 s) and
// the history bar has something to scroll; the unit is still polled at the
// real pace of the window's timer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>

#include "program/corvane_program.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/history_files.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

// Wall time and tick that move `rate` times faster than real time. Sleeps
// last their real length, so no wait of the program ends sooner in real time.
class FastClock final : public plat::Clock {
public:
    explicit FastClock(int rate)
        : rate_(rate),
          start_(std::chrono::steady_clock::now()),
          tick0_(plat::SystemClock().tickMs()),
          epochMs0_(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count()) {}
    std::uint32_t tickMs() override { return tick0_ + static_cast<std::uint32_t>(elapsedMs()); }
    std::int64_t now() override { return (epochMs0_ + elapsedMs()) / 1000; }
    plat::LocalTime localNow() override {
        const std::int64_t ms = epochMs0_ + elapsedMs();
        const std::time_t t = static_cast<std::time_t>(ms / 1000);
        std::tm tm{};
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min,         tm.tm_sec,     int(ms % 1000), tm.tm_wday};
    }
    void sleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    std::int64_t elapsedMs() const {
        const auto real = std::chrono::steady_clock::now() - start_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(real).count() * rate_;
    }
    const int rate_;
    const std::chrono::steady_clock::time_point start_;
    const std::uint32_t tick0_;
    const std::int64_t epochMs0_;
};

class LiveTrendView : public ::testing::Test {
protected:
    void SetUp() override {
        plat::setClock(&clock);
        dir = testenv::makeTempDir("view-live");
        script = dir + "answers.txt";
        boxLog = dir + "boxes.log";
        result = dir + "live_IR.TXT";
        // The integration question, the result dialog's Save, the file chooser.
        std::ofstream(script) << "YES\n3\nOK " << result << "\n";
        setenv("CORVANE_UNATTENDED", script.c_str(), 1);
        setenv("CORVANE_BOX_LOG", boxLog.c_str(), 1);
        plat::ui::SetPromptBackend(nullptr);
        plat::ui::ResetPromptEnvironment();
        app.SetProgramFolder(dir);
        app.QLogFlag = 0;
        SetTheApp(&app);
        services = std::make_unique<startup::CorvaneServices>(app);
        program = std::make_unique<startup::CorvaneProgram>(app, *services);
        program->loadProfileSettings();
        ASSERT_TRUE(program->createMainFrame());
        program->Frame()->resize(1200, 800);
        program->Frame()->show();
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeTrendRecipe(app.Recipe(60), 0, {{2, 1}, {18, 1}, {28, 1}});
        app.Recipe(60).trendAutoSampling = 0;
        app.Recipe(60).trendSamplingTenths = 1;   // a record every 100 ms
        app.Sensor[1].Type = 0;
        app.Sensor[1].RecipeNo[0] = 60;
        app.Sensor[1].Check = 1;
        app.Sensor[1].TypeGM = 2;
        for (int i = 0; i < 32; ++i)
            app.Address.Effective[static_cast<std::size_t>(i)] = linktest::kLoopback;
        for (int tries = 0; tries < 5; ++tries) {
            const int remote = linktest::freePortBase(32), local = linktest::freePortBase(32);
            sensorsim::SimOptions opt;
            opt.listenBase = remote;
            opt.replyBase = local;
            opt.seed = 9;
            opt.sensors[1] = linktest::kLoopback;
            if (sim.start(opt) && sim.errors().empty()) {
                services->Link().setPortBases(remote, local);
                break;
            }
            sim.stop();
        }
        ASSERT_TRUE(sim.running());
    }
    void TearDown() override {
        program.reset();
        services.reset();
        sim.stop();
        SetTheApp(nullptr);
        doc::SetIntegralUi(nullptr);
        unsetenv("CORVANE_UNATTENDED");
        unsetenv("CORVANE_BOX_LOG");
        plat::ui::ResetPromptEnvironment();
        plat::setClock(nullptr);
    }
    bool waitFor(const std::function<bool()>& done, int ms = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            uitest::processEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // The view as painted now; no queued record is taken in between.
    static QImage grab(CVarnixMVXView& v) { return v.grab().toImage(); }

    FastClock clock{10};
    std::string dir, script, boxLog, result;
    sensorsim::SimEngine sim;
    CVarnixMVXApp app;
    std::unique_ptr<startup::CorvaneServices> services;
    std::unique_ptr<startup::CorvaneProgram> program;
};

TEST_F(LiveTrendView, CursorHistoryBarTimeSpanAndRangeWorkWhileRecordsArrive) {
    services->ConnectSensor(1);
    CChildFrame* w = services->Connect().WindowOf(1);
    ASSERT_NE(w, nullptr);
    if (w->SubWindow())
        w->SubWindow()->showMaximized();
    ASSERT_TRUE(testsupport::SwitchOnSettled(w));
    w->Sequencer().SwitchMeasurement(true);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 2);
    CVarnixMVXView* view = w->GraphView();
    ASSERT_NE(view, nullptr);
    CVarnixMVXView& v = *view;
    auto* combo = qobject_cast<QComboBox*>(v.GetDlgItem(view::IDC_TIME_SPAN));
    auto* bar = qobject_cast<QScrollBar*>(v.GetDlgItem(view::IDC_HISTORY_BAR));
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(bar, nullptr);

    // The shortest time span (30 s); the records soon span more than it.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(view::TimeSpanIndex(d), 0);
    auto lastElapsed = [&] {
        const CMVXData* r = d.Record(d.RecordCount - 1);
        return r ? r->ElapsedSeconds : 0.0;
    };
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 10 && lastElapsed() > 60.0; }, 15000)) << d.RecordCount;

    // Following the newest data: the window ends at the newest record.
    grab(v);
    EXPECT_EQ(v.HistoryPos, view::kHistoryEnd);
    EXPECT_TRUE(v.HistoryEnabled);
    EXPECT_EQ(v.LastShownRecord, d.RecordCount - 1);
    const int followFirst = v.FirstShownRecord;
    EXPECT_GT(followFirst, 0);

    // A click at the left of the graph puts the cursor on an old record.
    const int y = (v.GraphTop + v.GraphBottom) / 2;
    const QPoint leftEdge(v.GraphLeft + 2, y);
    const QImage beforeClick = grab(v);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, leftEdge);
    const int picked = view::TrendCursorRecord(d);
    EXPECT_GE(picked, v.FirstShownRecord);
    EXPECT_LT(picked, d.RecordCount - 1);
    const QImage clicked = grab(v);
    EXPECT_NE(clicked, beforeClick);

    // The cursor keys move it a record at a time.
    QTest::keyClick(&v, Qt::Key_Left);
    QTest::keyClick(&v, Qt::Key_Left);
    EXPECT_EQ(view::TrendCursorRecord(d), picked - 2);
    const QImage left = grab(v);
    EXPECT_NE(left, clicked);
    QTest::keyClick(&v, Qt::Key_Right);
    EXPECT_EQ(view::TrendCursorRecord(d), picked - 1);
    EXPECT_NE(grab(v), left);

    // New records leave the cursor on its record; the window follows them
    // (after more than a span of new data it starts past the old newest).
    const int oldNewest = d.RecordCount - 1;
    const double oldNewestElapsed = lastElapsed();
    ASSERT_TRUE(waitFor([&] { return lastElapsed() > oldNewestElapsed + 31.0; }, 15000));
    grab(v);
    EXPECT_EQ(view::TrendCursorRecord(d), picked - 1);
    EXPECT_EQ(v.HistoryPos, view::kHistoryEnd);
    EXPECT_EQ(v.LastShownRecord, d.RecordCount - 1);
    EXPECT_GE(v.FirstShownRecord, oldNewest);
    EXPECT_GT(oldNewest, followFirst);

    // Stepped right onto the newest record, the cursor follows the newest
    // record again.
    const int steps = d.RecordCount - 1 - view::TrendCursorRecord(d);
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(&v, Qt::Key_Right);
    EXPECT_EQ(view::TrendCursorRecord(d), -1);
    const int newest = d.RecordCount;
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= newest + 2; }));
    EXPECT_EQ(view::TrendCursorRecord(d), -1);
    QTest::keyClick(&v, Qt::Key_Left);
    EXPECT_EQ(view::TrendCursorRecord(d), d.RecordCount - 2);

    // Two pages to the left: the window ends on an older record and stays
    // there while records arrive.
    const int firstBefore = v.FirstShownRecord;
    const QImage beforeScroll = grab(v);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_LT(v.HistoryPos, view::kHistoryEnd);
    const int end = view::TrendHistoryEnd(d);
    EXPECT_LT(end, d.RecordCount - 1);
    const QImage scrolled = grab(v);
    EXPECT_NE(scrolled, beforeScroll);
    EXPECT_LT(v.FirstShownRecord, firstBefore);
    EXPECT_LT(v.LastShownRecord, d.RecordCount - 1);
    const int backCount = d.RecordCount;
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= backCount + 5; }));
    grab(v);
    EXPECT_LT(v.HistoryPos, view::kHistoryEnd);
    EXPECT_EQ(view::TrendHistoryEnd(d), end);
    EXPECT_LT(v.LastShownRecord, d.RecordCount - 1);
    EXPECT_EQ(bar->value(), v.HistoryPos);

    // The thumb dragged to the end: the window follows the newest data again.
    bar->setSliderPosition(bar->maximum());
    EXPECT_EQ(v.HistoryPos, view::kHistoryEnd);
    const int againCount = d.RecordCount;
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= againCount + 3; }));
    grab(v);
    EXPECT_EQ(v.HistoryPos, view::kHistoryEnd);
    EXPECT_EQ(view::TrendHistoryEnd(d), d.RecordCount - 1);
    EXPECT_EQ(v.LastShownRecord, d.RecordCount - 1);
    EXPECT_EQ(bar->value(), view::kHistoryEnd);

    // A wider time span (60 s) shows older records in the window.
    const int narrowFirst = v.FirstShownRecord;
    const QImage narrow = grab(v);
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(view::TimeSpanIndex(d), 1);
    const QImage wide = grab(v);
    EXPECT_NE(wide, narrow);
    EXPECT_LT(v.FirstShownRecord, narrowFirst);
    EXPECT_EQ(v.LastShownRecord, d.RecordCount - 1);

    // A range dragged over the live graph, integration requested.
    view::Extra(d).IntegrationRequested = 1;
    const QPoint from(v.GraphLeft + v.GraphWidth / 4, y), to(v.GraphLeft + v.GraphWidth * 3 / 4, y);
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&v, to);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, to);
    const int s = int(v.IntegrationStart), e = int(v.IntegrationEnd);
    EXPECT_GE(s, v.FirstShownRecord);
    EXPECT_LT(s, e);
    EXPECT_EQ(view::Extra(d).IntegrationRequested, 0);
    ASSERT_NE(d.Record(s), nullptr);
    ASSERT_NE(d.Record(e), nullptr);
    const std::int64_t ts = d.Record(s)->TimeStamp, te = d.Record(e)->TimeStamp;
    EXPECT_LT(ts, te);
    uitest::processEvents();

    // The question showed both records' clock times; the result was saved.
    const std::string log = testsupport::readAll(boxLog);
    const std::string question = "Integral processing\tExecute integral processing in designated range?\\n   "
                                 "Measurement time    " +
                                 testsupport::clockText(ts) + "  -    " + testsupport::clockText(te);
    EXPECT_NE(log.find(question), std::string::npos) << log;
    EXPECT_NE(log.find("\tYES\n"), std::string::npos) << log;
    const std::string text = testsupport::readAll(result);
    EXPECT_NE(text.find("\"Integral processing start time : \",\"" + testsupport::clockText(ts) + "\""), std::string::npos)
        << text << log;

    // The measurement went on throughout.
    EXPECT_EQ(app.Link[1].Measuring.load(), 1);
    const int finalCount = d.RecordCount;
    EXPECT_TRUE(waitFor([&] { return d.RecordCount > finalCount; }));
}

}  // namespace
