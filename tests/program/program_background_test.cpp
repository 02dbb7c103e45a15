// Background subtraction in the program: in the window of a Trend data file
// the Tools bar's Background button asks for a record, Enter subtracts it
// from every record through the program's own subtraction, and the kept
// result greys Save and marks the document; restoring brings every value
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/datagen/datagen.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "view/varnix_view.h"
#include "view/view_mouse.h"
#include "view/view_state.h"

namespace {

class BackgroundProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startProgram("background", 1200, 800)); }

    sensorwindow::CChildFrame* openTrend(int records) {
        const std::string file = dir + "S1_231114_221320.kzt";
        if (!datagen::Save(*datagen::MakeTrendDocument(records), file) || !program->Frame()->OpenDataFile(file))
            return nullptr;
        uitest::processEvents();
        for (auto* w : program->Frame()->findChildren<sensorwindow::CChildFrame*>())
            if (w->Document().PathName() == file)
                return w;
        return nullptr;
    }
    static std::vector<float> values(const CVarnixMVXDoc& d) {
        std::vector<float> v;
        for (int i = 0; i < d.RecordCount; ++i)
            v.insert(v.end(), d.Records[i]->Values(), d.Records[i]->Values() + d.Records[i]->ValueCount());
        return v;
    }
};

TEST_F(BackgroundProgram, ToolSubtractsTheChosenRecordKeptOrRestored) {
    sensorwindow::CChildFrame* w = openTrend(20);
    ASSERT_NE(w, nullptr);
    w->MDIActivate();
    uitest::processEvents();
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 2);
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    plat::ui::ToolBar* tools = w->FindToolBar(sensorwindow::IDR_TOOLS_BAR);
    ASSERT_NE(tools, nullptr);
    const std::vector<float> measured = values(d);

    for (int resume : {plat::ui::IDYES, plat::ui::IDNO}) {
        prompts.ClearRecords();
        tools->UpdateButtons();
        ASSERT_TRUE(tools->Button(sensorwindow::ID_TOOLS_BACKGROUND)->isEnabled());
        ASSERT_TRUE(tools->Click(sensorwindow::ID_TOOLS_BACKGROUND));
        ASSERT_EQ(view::Extra(d).BackgroundPending, 1);
        view::TrendCursorRecord(d) = 4;
        v->BackgroundRecord = 4;
        prompts.PushAnswer(plat::ui::IDYES);
        prompts.PushAnswer(resume);
        ASSERT_TRUE(v->OnKeyDown(Qt::Key_Return, {}));
        const auto b = boxes();
        ASSERT_EQ(b.size(), 3u);
        EXPECT_EQ(b[1].text, view::kBackgroundQuestion);
        EXPECT_EQ(b[2].text, view::kBackgroundResumeQuestion);
        EXPECT_EQ(d.BackgroundRecordCount, 0);   // the copy is freed either way
        if (resume == plat::ui::IDYES) {
            EXPECT_EQ(values(d), measured);
            EXPECT_EQ(d.BackgroundActiveFlag, 0);
        }
    }
    // Kept: record 4 holds only floor values, Save is grey, the data changed.
    const float floor = d.SensorKind == 1 ? 1e-10f : 1e-14f;
    for (int k = 0; k < d.Records[4]->ValueCount(); ++k)
        EXPECT_EQ(d.Records[4]->Values()[k], floor) << k;
    EXPECT_EQ(d.BackgroundActiveFlag, 1);
    EXPECT_TRUE(d.IsModified());
    EXPECT_FALSE(program->Frame()->QueryCommand(57603).enabled);
}

}  // namespace
