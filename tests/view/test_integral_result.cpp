// The integral result dialog: its result codes, the texts it shows and the
// traces the document integrates through it.
#include <gtest/gtest.h>

#include <QPushButton>

#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "view/integral_result_dialog.h"
#include "view_test_support.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

// Runs the real dialog without a user. Each test queues an action on the scripted backend before
// the dialog opens; the backend hands the running dialog to that action, which clicks a button or
// reads the controls.
struct IntegralResult : viewtest::ViewFixture {
    plat::ui::ScriptedBackend prompts;
    void SetUp() override {
        ViewFixture::SetUp();
        plat::ui::SetPromptBackend(&prompts);
    }
    void TearDown() override {
        // Both globals point at objects of the test: the fixture's backend and a ui local to the
        // test body. Clearing them keeps a later test from reaching either.
        plat::ui::SetPromptBackend(nullptr);
        doc::SetIntegralUi(nullptr);
        ViewFixture::TearDown();
    }
};

TEST_F(IntegralResult, ResultCodes) {
    struct Row {
        const char* action;
        int rc;
    } rows[] = {{"save", view::kIntegralSaveResult}, {"ok", IDOK}, {"close", IDCANCEL}};
    for (const Row& r : rows) {
        // A std::string makes the == tests in the action compare text, where two const char* would
        // compare addresses. The lambda captures its own copy.
        const std::string action = r.action;
        prompts.PushDialogAction([action](QDialog& d) {
            auto& dlg = dynamic_cast<CDlgIntegralResult&>(d);
            if (action == "save") qobject_cast<QPushButton*>(dlg.GetDlgItem(view::IDC_INTEGRAL_SAVE))->click();
            else if (action == "ok") qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK))->click();
            else dlg.close();
            return IDOK;  // not used: the dialog has ended
        });
        CDlgIntegralResult dlg;
        EXPECT_EQ(dlg.DoModal(), r.rc) << r.action;
    }
}

TEST_F(IntegralResult, ShowsTheCallersTexts) {
    std::vector<std::pair<int, std::string>> seen;
    prompts.PushDialogAction([&seen](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgIntegralResult&>(d);
        for (int id : {view::IDC_INTEGRAL_FILE, view::IDC_INTEGRAL_START, view::IDC_INTEGRAL_END,
                       view::IntegralValueControl(0), view::IntegralValueControl(10), view::IntegralValueControl(19),
                       view::IntegralValueControl(20), view::IntegralValueControl(22)})
            seen.emplace_back(id, dlg.GetDlgItemText(id));
        return IDOK;
    });
    view::DialogIntegralUi ui;
    doc::IntegralUi::Texts t;
    t.fileName = "A.MVX";
    t.startTime = "10:00:00";
    t.endTime = "10:00:05";
    for (int q = 0; q < 23; ++q) t.values[q] = "v" + std::to_string(q);
    EXPECT_EQ(ui.runIntegralDialog(t), IDOK);
    // The literal ids pin the mapping, which does not rise with the index: 10 and 19 give 1586 and
    // 1595, but 20 and 22 drop back to 1583 and 1585.
    const std::vector<std::pair<int, std::string>> want = {
        {1557, "A.MVX"}, {1558, "10:00:00"}, {1559, "10:00:05"}, {1573, "v0"},
        {1586, "v10"},   {1595, "v19"},      {1583, "v20"},      {1585, "v22"},
    };
    EXPECT_EQ(seen, want);
}

TEST_F(IntegralResult, UnshownChannelShowsDashesAndOkSavesNothing) {
    MakeTrend({18, 28});
    // Both channels integrate to 4e-9: channel 0 averages 2e-9 over 2 s, and channel 1 stays at
    // 2e-9 for the same time. The dashes expected for channel 1 thus come from its being hidden,
    // not from a zero area.
    AddTrendRecord(0, {1e-9f, 2e-9f});
    AddTrendRecord(2, {3e-9f, 2e-9f});
    doc->ChannelDisplayValue[1] = 0;  // m/z 28 hidden on the trend graph
    view::DialogIntegralUi ui;
    doc::SetIntegralUi(&ui);
    std::string ch1, ch2;
    prompts.PushDialogAction([&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgIntegralResult&>(d);
        ch1 = dlg.GetDlgItemText(view::IntegralValueControl(0));
        ch2 = dlg.GetDlgItemText(view::IntegralValueControl(1));
        return IDOK;
    });
    const int span[2] = {1, 0};
    // Reaches the dialog through the ui registered above; the queued action has filled ch1 and ch2
    // by the time this returns.
    doc->ShowIntegralResult(span);
    EXPECT_NE(ch1.find("4.00e-0"), std::string::npos) << ch1;  // the document formats the value
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(ch2.rfind("----------", 0), 0u) << ch2;
    // OK: no file chooser and no box followed.
    for (const auto& rec : prompts.Records()) EXPECT_EQ(rec.kind, plat::ui::PromptRecord::Kind::Dialog);
}

// Indexes below 20 are looked up in ChannelDisplayValue, and 20 onwards in the extra traces, so 21
// is extra trace 1. An extra trace needs both of its switches on, and 23, past the last value, is
// reported as not shown.
TEST(IntegralTraceShown, FollowsTheTrendDisplay) {
    CVarnixMVXDoc d;
    view::DialogIntegralUi ui;
    d.ChannelDisplayValue[3] = 1;
    d.TrendExtraSwitch[0] = 1;
    d.TrendExtraAlarmSwitch[0] = 1;
    d.TrendExtraSwitch[1] = 1;  // recorded but not shown
    EXPECT_TRUE(ui.traceShown(d, 3));
    EXPECT_FALSE(ui.traceShown(d, 4));
    EXPECT_TRUE(ui.traceShown(d, 20));
    EXPECT_FALSE(ui.traceShown(d, 21));
    EXPECT_FALSE(ui.traceShown(d, 22));
    EXPECT_FALSE(ui.traceShown(d, 23));
}

}  // namespace
