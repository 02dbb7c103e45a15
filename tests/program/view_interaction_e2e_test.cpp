// The program's main frame with a generated Trend file opened: the time-span
// combo, the history bar, the cursor keys and a mouse drag work the view as
// a person would, and a range integrated from the drag is confirmed and saved
// by the answers of an unattended run, with every box logged.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program/corvane_program.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/history_files.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "platform/core/cformat.h"
#include "platform/ui/prompts.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/datagen/datagen.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace fs = std::filesystem;

namespace {

class ViewInteraction : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("view-e2e");
        script = dir + "answers.txt";
        boxLog = dir + "boxes.log";
        result = dir + "range_IR.TXT";
        // The integration question, the result dialog's Save, the file chooser.
        std::ofstream(script) << "YES\n3\nOK " << result << "\n";
        setenv("CORVANE_UNATTENDED", script.c_str(), 1);
        setenv("CORVANE_BOX_LOG", boxLog.c_str(), 1);
        plat::ui::SetPromptBackend(nullptr);
        plat::ui::ResetPromptEnvironment();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir, 1200, 800));
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        doc::SetIntegralUi(nullptr);
        unsetenv("CORVANE_UNATTENDED");
        unsetenv("CORVANE_BOX_LOG");
        plat::ui::ResetPromptEnvironment();
    }
    QImage shot(CVarnixMVXView& v, const std::string& name) {
        uitest::processEvents();
        v.RedrawNow();
        QImage img = v.Canvas().copy();
        img.save(QString::fromStdString(dir + name + ".png"));
        return img;
    }

    std::string script, boxLog, result;
};

TEST_F(ViewInteraction, KeysScrollBarComboAndDragIntegrateAndSave) {
    const std::string file = dir + "S1_231114_221320.kzt";
    ASSERT_TRUE(datagen::Save(*datagen::MakeTrendDocument(3000), file));
    ASSERT_TRUE(program->Frame()->OpenDataFile(file));
    uitest::processEvents();
    auto views = program->Frame()->findChildren<CVarnixMVXView*>();
    ASSERT_EQ(views.size(), 1);
    CVarnixMVXView& v = *views.front();
    CVarnixMVXDoc& d = *v.GetDocument();
    ASSERT_EQ(d.RecordCount, 3000);
    v.resize(1000, 600);
    const QImage start = shot(v, "start");

    // The time-span combo: 5 minutes, a window of the history.
    auto* combo = qobject_cast<QComboBox*>(v.GetDlgItem(view::IDC_TIME_SPAN));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    EXPECT_EQ(view::TimeSpanIndex(d), 3);
    const QImage span = shot(v, "span");
    EXPECT_NE(span, start);
    ASSERT_TRUE(v.HistoryEnabled);

    // The cursor keys move the cursor off the newest record.
    QTest::keyClick(&v, Qt::Key_Left);
    QTest::keyClick(&v, Qt::Key_Left);
    EXPECT_EQ(view::TrendCursorRecord(d), d.RecordCount - 3);
    const QImage cursor = shot(v, "cursor");
    EXPECT_NE(cursor, span);

    // The history bar: a page to the left moves the window back.
    auto* bar = qobject_cast<QScrollBar*>(v.GetDlgItem(view::IDC_HISTORY_BAR));
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_LT(v.HistoryPos, view::kHistoryEnd);
    EXPECT_LT(view::TrendHistoryEnd(d), d.RecordCount - 1);
    const QImage scrolled = shot(v, "scrolled");
    EXPECT_NE(scrolled, cursor);
    const int firstShown = v.FirstShownRecord;
    EXPECT_GT(firstShown, 0);

    // A drag over the graph with integration requested.
    view::Extra(d).IntegrationRequested = 1;
    const int y = (v.GraphTop + v.GraphBottom) / 2;
    const QPoint from(v.GraphLeft + 100, y), to(v.GraphLeft + 400, y);
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&v, to);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, to);
    uitest::processEvents();
    const int s = int(v.IntegrationStart), e = int(v.IntegrationEnd);
    EXPECT_GE(s, firstShown);
    EXPECT_LT(s, e);
    EXPECT_EQ(view::Extra(d).IntegrationRequested, 0);
    shot(v, "integrated");

    // The question shows both records' clock times; the result was saved.
    const std::string log = testsupport::readAll(boxLog);
    const std::string question = "Integral processing\tExecute integral processing in designated range?\\n   "
                                 "Measurement time    " +
                                 testsupport::clockText(d.Record(s)->TimeStamp) + "  -    " + testsupport::clockText(d.Record(e)->TimeStamp);
    EXPECT_NE(log.find(question), std::string::npos) << log;
    EXPECT_NE(log.find("\tYES\n"), std::string::npos) << log;
    const std::string text = testsupport::readAll(result);
    ASSERT_FALSE(text.empty()) << log;
    EXPECT_NE(text.find("\"Integral processing start time : \",\"" + testsupport::clockText(d.Record(s)->TimeStamp) + "\""),
              std::string::npos)
        << text;
    const std::string ch1 = plat::cformat("%10.2e", double(doc::IntegrateSpan(d, 0, s, e)));
    EXPECT_NE(text.find("\"Integral value CH 1 : \"," + ch1), std::string::npos) << text;
}

// The Integrate tool armed from the window's tool bar and a drag over a
// Trend file's graph: once the button is released, the graph under the
// question and the result dialog is the graph as a fresh paint draws it, with
// no rubber band left on it.
class IntegrationBand : public testsupport::ProgramFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startProgram("band", 1200, 800)); }
};

TEST_F(IntegrationBand, TheReleaseLeavesNoBandOnTheGraph) {
    const std::string file = dir + "S1_231114_221320.kzt";
    ASSERT_TRUE(datagen::Save(*datagen::MakeTrendDocument(3000), file));
    ASSERT_TRUE(program->Frame()->OpenDataFile(file));
    uitest::processEvents();
    auto frames = program->Frame()->findChildren<sensorwindow::CChildFrame*>();
    ASSERT_EQ(frames.size(), 1);
    sensorwindow::CChildFrame* w = frames.front();
    w->MDIActivate();
    CVarnixMVXView& v = *w->GraphView();
    CVarnixMVXDoc& d = *v.GetDocument();
    v.resize(1000, 600);
    uitest::processEvents();
    // A five-minute window of the history.
    auto* combo = qobject_cast<QComboBox*>(v.GetDlgItem(view::IDC_TIME_SPAN));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    v.RedrawNow();

    plat::ui::ToolBar* tools = w->FindToolBar(sensorwindow::IDR_TOOLS_BAR);
    ASSERT_NE(tools, nullptr);
    tools->UpdateButtons();
    prompts.PushAnswer(plat::ui::IDOK);   // "integrate on"
    ASSERT_TRUE(tools->Click(sensorwindow::ID_TOOLS_INTEGRATE));
    ASSERT_EQ(view::Extra(d).IntegrationRequested, 1);

    const int y = (v.GraphTop + v.GraphBottom) / 2;
    const QPoint from(v.GraphLeft + 100, y - 40), to(v.GraphLeft + 400, y + 40);
    const QRect band = QRect(from, to).adjusted(-2, -2, 2, 2);
    QImage atResult, freshAtResult;
    prompts.PushAnswer(plat::ui::IDYES);   // the integration question
    prompts.PushDialogAction([&](QDialog&) {   // the result dialog
        atResult = v.Canvas().copy(band);
        v.RedrawTrendGraphs();
        freshAtResult = v.Canvas().copy(band);
        return plat::ui::IDCANCEL;
    });
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&v, QPoint(v.GraphLeft + 250, y));
    QTest::mouseMove(&v, to);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, to);
    uitest::processEvents();
    ASSERT_FALSE(atResult.isNull()) << "the result dialog was shown";
    EXPECT_EQ(view::Extra(d).IntegrationRequested, 0);
    EXPECT_EQ(atResult, freshAtResult);
}

}  // namespace
