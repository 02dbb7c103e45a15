// The Trend display sheet in the program: Ctrl+D in a window of a generated
// Trend file (T.P. recorded; PP-Ratio1 drawn on analog ch1) opens "Trend
// display setting"; every page is worked as an operator would; Apply redraws
// the window with its bars and colours and sets the scale buttons; Cancel
// keeps what was applied. In a generated He leak file the same sheet edits
// the main axis in the row of the file's Scan quantity.
#include <gtest/gtest.h>

#include <QTest>

#include "displaysettings/trend_sheet.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/control_extras.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/support/program_fixture.h"
#include "tools/datagen/datagen.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using displaysettings::CPSheetSetDispTrend;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using plat::ui::PropertySheet;
namespace ds = displaysettings;

namespace {

void type(plat::ui::PropertyPage& page, int id, int value) {
    page.SetDlgItemInt(id, value);
    page.Notify(id, plat::ui::Notification::EditChange);
}
void setCheck(plat::ui::PropertyPage& page, int id, int state) {
    page.CheckDlgButton(id, state);
    page.Notify(id, plat::ui::Notification::Clicked);
}

class TrendSheetProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("trendsheet", 1200, 800));
        // The colours the start-up reads from the profile (the fixture starts
        // the frame without that step): the sheet's Color page shows them.
        program->readColours();
    }

    CVarnixMVXView* openTrend(const std::string& name, int records) {
        return openGenerated(name, datagen::MakeTrendDocumentWithRatio(records));
    }
    CVarnixMVXView* openGenerated(const std::string& name, std::unique_ptr<CVarnixMVXDoc> generated) {
        const std::string file = dir + name;
        if (!generated || !datagen::Save(*generated, file)) return nullptr;
        if (!program->Frame()->OpenDataFile(file)) return nullptr;
        uitest::processEvents();
        for (CVarnixMVXView* v : program->Frame()->findChildren<CVarnixMVXView*>())
            if (v->GetDocument() && v->GetDocument()->PathName() == file) {
                v->resize(900, 560);
                return v;
            }
        return nullptr;
    }
    static QImage shot(CVarnixMVXView& v) {
        uitest::processEvents();
        v.RedrawNow();
        return v.Canvas().copy();
    }
    // The sheet a dialog action was given, which must be "Trend display setting".
    static CPSheetSetDispTrend* trendSheet(QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispTrend*>(&q);
        EXPECT_NE(s, nullptr);
        if (s) EXPECT_EQ(s->windowTitle().toStdString(), "Trend display setting");
        return s;
    }
    static std::vector<std::string> tabTitles(const PropertySheet& s) {
        std::vector<std::string> tabs;
        for (int i = 0; i < s.GetPageCount(); ++i) tabs.push_back(s.GetPage(i)->Title());
        return tabs;
    }
    static bool buttonChecked(CVarnixMVXView& v, int id) {
        for (QObject* p = v.parent(); p; p = p->parent())
            if (auto* f = qobject_cast<sensorwindow::CChildFrame*>(p)) {
                plat::ui::ToolBar* bar = f->FindToolBar(sensorwindow::IDR_DISPLAY_BAR);
                return bar && bar->Button(id) && bar->Button(id)->isChecked();
            }
        return false;
    }
};

TEST_F(TrendSheetProgram, CtrlDOpensTheTrendSheetWhoseApplyRedrawsWithBarsAndColours) {
    CVarnixMVXView* v = openTrend("S1_231114_221320.kzt", 600);
    if (!v)
        for (const auto& b : boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    // The file records the ratio m/z 28 / m/z 18 in place of analog ch1.
    ASSERT_EQ(d.Recipe().i32(doc::rcp::Ratio1On), 1);
    ASSERT_EQ(d.Recipe().i32(doc::rcp::RatioMasses), 28);
    ASSERT_EQ(d.TrendExtraSwitch[1], 1);
    ASSERT_EQ(d.ExtraValueCount, 2);
    ASSERT_EQ(d.MeasurementMode, 2);
    ASSERT_EQ(view::TwoGraphs(d), 0);
    const QImage before = shot(*v);
    QImage applied;
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& q) {
        CPSheetSetDispTrend* s = trendSheet(q);
        if (!s) return IDCANCEL;
        ran = true;
        EXPECT_EQ(tabTitles(*s), (std::vector<std::string>{"X && Y axis", "Total pressure", "PP-Ratio1", "Color", "Bar"}));
        // X and Y axis: linear, one hour, left end at record 400.
        setCheck(s->Trend1, ds::IDC_LINEAR, 1);
        s->Trend1.CheckDlgButton(ds::IDC_LOG, 0);
        s->Trend1.SetCurSel(ds::IDC_WIDTH_COMBO, 7);
        s->Trend1.Notify(ds::IDC_WIDTH_COMBO, plat::ui::Notification::SelChange);
        plat::ui::DtSetTime(s->Trend1, ds::IDC_LEFT_DATE, std::time_t(d.Record(400)->TimeStamp));
        s->Trend1.Notify(ds::IDC_LEFT_DATE, plat::ui::Notification::DateTimeChange);
        // The documentation's pictures of the three Trend pages, as edited.
        auto snap = [&](const char* name) {
            const char* out = std::getenv("CORVANE_SCREENSHOTS");
            if (!out || !*out) return;
            uitest::processEvents();
            s->grab().save(QString::fromStdString(std::string(out) + "/" + name));
        };
        snap("trend-sheet-xy-axis.png");
        // Total pressure: a narrower axis; PP-Ratio1 shown.
        s->SetActivePage(s->Extra[0].get());
        type(*s->Extra[0], ds::IDC_MIN_EXPONENT, -6);
        s->SetActivePage(s->Extra[1].get());
        setCheck(*s->Extra[1], ds::IDC_EXTRA_SHOW, 1);
        type(*s->Extra[1], ds::IDC_MIN_EXPONENT, -3);
        type(*s->Extra[1], ds::IDC_MAX_EXPONENT, 3);
        // Color: channel 2 bold, background black.
        s->SetActivePage(&s->Trend2);
        // The page shows the colours the program read at start-up, not black.
        EXPECT_NE(s->Trend2.SwatchColor(0), plat::ui::RGB(0, 0, 0));
        setCheck(s->Trend2, ds::kChannelBoldIds[1], 1);
        plat::ui::ChooserResult black;
        black.ok = true;
        black.colour = plat::ui::RGB(0, 0, 0);
        prompts.PushChooserAnswer(black);
        const plat::ui::Rect bg = ds::TrendSwatchRect(23);
        s->Trend2.OnLButtonDblClk({bg.left + 5, bg.top + 5});
        snap("trend-sheet-color.png");
        // Bar: shown at 1/3 with every channel and T.P.
        s->SetActivePage(&s->Bar);
        setCheck(s->Bar, ds::IDC_BAR_SHOW, 1);
        s->Bar.CheckRadioButton(ds::kBarWidthRadios[0], ds::kBarWidthRadios[3], ds::kBarWidthRadios[1]);
        s->Bar.Notify(ds::kBarWidthRadios[1], plat::ui::Notification::Clicked);
        for (int i : {0, 1, 2, 3, 20}) setCheck(s->Bar, ds::IDC_BAR_ITEM_FIRST + i, 1);
        snap("trend-sheet-bar.png");
        EXPECT_TRUE(s->IsApplyEnabled());
        EXPECT_TRUE(s->PressButton(PropertySheet::kApplyButton));
        EXPECT_FALSE(s->IsApplyEnabled());
        applied = shot(*v);
        EXPECT_TRUE(buttonChecked(*v, sensorwindow::ID_Y_AXIS_LINEAR));
        EXPECT_FALSE(buttonChecked(*v, sensorwindow::ID_Y_AXIS_LOG));
        // Edited after Apply, then Cancel: not written.
        s->SetActivePage(&s->Trend1);
        type(s->Trend1, ds::IDC_MAX_MANTISSA, 9);
        return IDCANCEL;
    });
    QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
    uitest::processEvents();
    ASSERT_TRUE(ran) << "Ctrl+D opened no sheet";
    EXPECT_NE(applied, before) << "Apply redraws the window";
    EXPECT_EQ(view::TwoGraphs(d), 1);
    EXPECT_EQ(d.ScanViewValue, 3);
    EXPECT_EQ(view::BarShown(d, 20), 1);
    EXPECT_EQ(view::AxisLog(d, 0), 0);
    EXPECT_EQ(view::TimeSpanIndex(d), 7);
    EXPECT_EQ(view::TrendHistoryEnd(d), 400);
    EXPECT_EQ(view::YMinExponent(d, 0, 1), -6);
    EXPECT_EQ(d.TrendExtraAlarmSwitch[1], 1);
    EXPECT_EQ(app.TrendChannelBold[1], 1);
    EXPECT_EQ(app.BackgroundColor, plat::ui::RGB(0, 0, 0));
    EXPECT_NE(view::YMaxMantissa(d, view::AxisQuantity(d), 0), 9) << "Cancel drops the edit after Apply";
    // The background drawn is the chosen one.
    const QImage now = shot(*v);
    long black = 0;
    for (int y = 0; y < now.height(); y += 4)
        for (int x = 0; x < now.width(); x += 4) black += (now.pixel(x, y) & 0xffffff) == 0;
    EXPECT_GT(black * 16, long(now.width()) * now.height() / 4) << "the graph is drawn on the chosen background";
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    if (out && *out) applied.save(QString::fromStdString(std::string(out) + "/trend_sheet_applied.png"));
}

// The bar page shows the stored bar ratio as it is: outside 2..5 it checks
// no width, and OK (bar page visited or not) leaves that value stored.
TEST_F(TrendSheetProgram, BarPageKeepsAStoredRatioItCannotChoose) {
    struct Row {
        const char* what;
        int ratio;
        bool visit;
        int checked;
    } rows[] = {
        {"ratio 9, bar page visited", 9, true, -1},
        {"ratio 9, bar page not visited", 9, false, -1},
        {"ratio 1", 1, true, -1},
        {"ratio 4", 4, true, 2},
    };
    int n = 0;
    for (const Row& row : rows) {
        auto generated = datagen::MakeTrendDocumentWithRatio(20);
        datagen::SetTwoGraphs(*generated);
        CVarnixMVXView* v = openGenerated("S1_261214_0520" + std::to_string(10 + n++) + ".kzt", std::move(generated));
        ASSERT_NE(v, nullptr) << row.what;
        CVarnixMVXDoc& d = *v->GetDocument();
        // A Trend file does not carry the bar ratio (an opened one has 2); a
        // live window takes it from the sensor's profile, where any number
        // may stand. Here it is the document's stored ratio.
        d.ScanViewValue = row.ratio;
        int checked = -2;
        prompts.PushDialogAction([&](QDialog& q) {
            CPSheetSetDispTrend* s = trendSheet(q);
            if (!s) return IDCANCEL;
            if (row.visit) {
                s->SetActivePage(&s->Bar);
                checked = -1;
                for (int i = 0; i < 4; ++i)
                    if (s->Bar.IsDlgButtonChecked(ds::kBarWidthRadios[i])) checked = i;
            }
            return IDOK;
        });
        v->ExecuteCommand(32786);
        uitest::processEvents();
        if (row.visit) {
            EXPECT_EQ(checked, row.checked) << row.what;
        }
        EXPECT_EQ(d.ScanViewValue, row.ratio) << row.what;
    }
}

TEST_F(TrendSheetProgram, CtrlDInAHeLeakWindowEditsTheMainAxisInTheRowOfTheScanQuantity) {
    CVarnixMVXView* v = openGenerated("S1_231114_221320_He.kzt", datagen::MakeHeLeakDocument(600));
    if (!v)
        for (const auto& b : boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    ASSERT_EQ(d.MeasurementMode, 6);
    ASSERT_EQ(d.RecipeMode(), 6);
    // The main axis is in the Scan quantity's row (pressure); the Trend
    // quantity reads as ion current, whose row holds other values.
    ASSERT_EQ(view::AxisQuantity(d), 1);
    ASSERT_EQ(d.Recipe().u8(doc::rcp::TrendYAxisUnit), 0);
    ASSERT_EQ(view::YMaxExponent(d, 1, 0), -4);
    ASSERT_EQ(view::YMinExponent(d, 1, 0), -12);
    ASSERT_EQ(view::YMaxExponent(d, 0, 0), -6);
    ASSERT_EQ(view::YMinExponent(d, 0, 0), -14);
    const int totalRow1Min = view::YMinExponent(d, 1, 1);
    const QImage before = shot(*v);
    QImage applied;
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& q) {
        CPSheetSetDispTrend* s = trendSheet(q);
        if (!s) return IDCANCEL;
        ran = true;
        EXPECT_EQ(tabTitles(*s), (std::vector<std::string>{"X && Y axis", "Total pressure", "Color", "Bar"}));
        // Filled from the pressure row.
        EXPECT_EQ(s->Trend1.GetDlgItemInt(ds::IDC_MAX_EXPONENT), -4);
        EXPECT_EQ(s->Trend1.GetDlgItemInt(ds::IDC_MIN_EXPONENT), -12);
        // The helium background and its sprays fill an axis of 1x10^-11 .. 1x10^-9.
        type(s->Trend1, ds::IDC_MAX_EXPONENT, -9);
        type(s->Trend1, ds::IDC_MIN_EXPONENT, -11);
        // Total pressure: the extra graphs keep row 0.
        s->SetActivePage(s->Extra[0].get());
        type(*s->Extra[0], ds::IDC_MIN_EXPONENT, -7);
        // Color: m/z 4 bold; Bar: shown with m/z 4 and T.P.
        s->SetActivePage(&s->Trend2);
        setCheck(s->Trend2, ds::kChannelBoldIds[0], 1);
        s->SetActivePage(&s->Bar);
        setCheck(s->Bar, ds::IDC_BAR_SHOW, 1);
        for (int i : {0, 20}) setCheck(s->Bar, ds::IDC_BAR_ITEM_FIRST + i, 1);
        EXPECT_TRUE(s->PressButton(PropertySheet::kApplyButton));
        applied = shot(*v);
        EXPECT_EQ(view::YMaxExponent(d, 1, 0), -9) << "Apply stores the main axis in the pressure row";
        EXPECT_EQ(view::YMinExponent(d, 1, 0), -11);
        return IDOK;
    });
    QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
    uitest::processEvents();
    ASSERT_TRUE(ran) << "Ctrl+D opened no sheet";
    EXPECT_NE(applied, before) << "Apply redraws the window";
    EXPECT_EQ(view::YMaxExponent(d, 1, 0), -9);
    EXPECT_EQ(view::YMinExponent(d, 1, 0), -11);
    EXPECT_EQ(view::YMaxExponent(d, 0, 0), -6) << "the ion-current row is not the He leak axis";
    EXPECT_EQ(view::YMinExponent(d, 0, 0), -14);
    EXPECT_EQ(view::YMinExponent(d, 0, 1), -7);
    EXPECT_EQ(view::YMinExponent(d, 1, 1), totalRow1Min);
    EXPECT_EQ(app.TrendChannelBold[0], 1);
    EXPECT_EQ(view::TwoGraphs(d), 1);
    EXPECT_EQ(view::BarShown(d, 0), 1);
    EXPECT_EQ(view::BarShown(d, 20), 1);
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    if (out && *out) applied.save(QString::fromStdString(std::string(out) + "/trend_sheet_he_leak_applied.png"));
}

// A date and time picked on the X axis page chooses the last record not
// later than it, scanning from the first record up to the first later one:
// after the clock was set back during the measurement (stamps 10, 20, 30,
// then 5, 15, 25), 22 picks record 1, not the last record before 22.
TEST_F(TrendSheetProgram, PickedTimeChoosesTheRecordBeforeTheFirstLaterOne) {
    auto generated = datagen::MakeTrendDocument(6);
    ASSERT_NE(generated, nullptr);
    const std::int64_t base = generated->Record(0)->TimeStamp;
    const int offsets[6] = {10, 20, 30, 5, 15, 25};
    for (int i = 0; i < 6; ++i) generated->Record(i)->TimeStamp = base + offsets[i];
    CVarnixMVXView* v = openGenerated("S1_231114_221320.kzt", std::move(generated));
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    ASSERT_EQ(d.RecordCount, 6);
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& q) {
        CPSheetSetDispTrend* s = trendSheet(q);
        if (!s) return IDCANCEL;
        ran = true;
        plat::ui::DtSetTime(s->Trend1, ds::IDC_LEFT_DATE, std::time_t(base + 22));
        s->Trend1.Notify(ds::IDC_LEFT_DATE, plat::ui::Notification::DateTimeChange);
        return IDOK;
    });
    QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
    uitest::processEvents();
    ASSERT_TRUE(ran) << "Ctrl+D opened no sheet";
    EXPECT_EQ(view::TrendHistoryEnd(d), 1);
}

}  // namespace
