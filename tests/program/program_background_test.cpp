// Background subtraction in the program: in the window of a Trend data file
// the Tools bar's Background button asks for a record, Enter subtracts it
// from every record through the program's own subtraction, and the kept
// result greys Save and marks the document; restoring brings every value
// back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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

// The prompts of the program, answered by `script`; `onBox` sees each box
// first, as a box's own event loop would let the windows paint meanwhile.
class PaintingPrompts final : public plat::ui::PromptBackend {
public:
    PaintingPrompts(plat::ui::ScriptedBackend& script, std::function<void(const plat::ui::BoxRequest&)> onBox)
        : script_(script), onBox_(std::move(onBox)) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        onBox_(r);
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override {
        return script_.AnswerDialog(dlg, templateId);
    }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }

private:
    plat::ui::ScriptedBackend& script_;
    std::function<void(const plat::ui::BoxRequest&)> onBox_;
};

// The drawn Trend graph follows the values: painted while the resume
// question is open it shows the subtracted curves, afterwards the kept ones
// or, restored, the measured ones again.
TEST_F(BackgroundProgram, GraphRedrawsTheSubtractedAndTheRestoredValues) {
    // About 200 s of records.
    sensorwindow::CChildFrame* w = openTrend(400);
    ASSERT_NE(w, nullptr);
    w->MDIActivate();
    uitest::processEvents();
    CVarnixMVXDoc& d = w->Document();
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    plat::ui::ToolBar* tools = w->FindToolBar(sensorwindow::IDR_TOOLS_BAR);
    ASSERT_NE(tools, nullptr);
    // A time span of 5 min spreads them over the graph.
    auto* span = qobject_cast<QComboBox*>(v->GetDlgItem(view::IDC_TIME_SPAN));
    ASSERT_NE(span, nullptr);
    ASSERT_EQ(span->itemText(3), "5min");
    span->setCurrentIndex(3);
    emit span->activated(3);
    // The curves, as painted now: the graph's inside from its left edge to
    // half its width, which the records fill (the newest ones, at their
    // right end, are redrawn with each paint).
    auto graph = [v] {
        const QImage all = v->grab().toImage();
        return all.copy(QRect(QPoint(v->GraphLeft + 1, v->GraphTop + 1),
                              QPoint((v->GraphLeft + v->GraphRight) / 2, v->GraphBottom - 1)));
    };
    QImage whileAsked;
    PaintingPrompts painting(prompts, [&](const plat::ui::BoxRequest& r) {
        if (r.text == view::kBackgroundResumeQuestion)
            whileAsked = graph();
    });
    plat::ui::SetPromptBackend(&painting);

    for (int resume : {plat::ui::IDYES, plat::ui::IDNO}) {
        SCOPED_TRACE(resume == plat::ui::IDYES ? "restored" : "kept");
        whileAsked = QImage();
        tools->UpdateButtons();
        ASSERT_TRUE(tools->Click(sensorwindow::ID_TOOLS_BACKGROUND));
        // The newest record, where the cursor stands.
        view::TrendCursorRecord(d) = d.RecordCount - 1;
        v->BackgroundRecord = d.RecordCount - 1;
        const QImage measured = graph();
        prompts.PushAnswer(plat::ui::IDYES);
        prompts.PushAnswer(resume);
        ASSERT_TRUE(v->OnKeyDown(Qt::Key_Return, {}));
        ASSERT_FALSE(whileAsked.isNull());
        EXPECT_NE(whileAsked, measured);
        const QImage after = graph();
        EXPECT_EQ(after, resume == plat::ui::IDYES ? measured : whileAsked);
    }
    plat::ui::SetPromptBackend(&prompts);
}

}  // namespace
