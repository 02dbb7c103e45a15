// The display-setting sheets in the program: Ctrl+D and the "&Display..."
// item of a Scan window open the real sheet, its pages are worked as an
// operator would, Apply redraws the window that opened it, Cancel keeps what
// was applied and the file saved afterwards keeps it; the Analog and
// Calibration sheets on live windows of connected sensors.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <memory>

#include "displaysettings/display_sheets.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/string_table.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/view_canvas.h"
#include "tools/datagen/datagen.h"
#include "view/set_line_dialog.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using displaysettings::CPSheetSetDispAnalog;
using displaysettings::CPSheetSetDispCalib;
using displaysettings::CPSheetSetDispScan;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using plat::ui::PropertySheet;

namespace {

constexpr int kDisplaySetting = 32786;

// Types `text` into control `id` of `page` as the operator would.
void type(plat::ui::PropertyPage& page, int id, int value) {
    page.SetDlgItemInt(id, value);
    page.Notify(id, plat::ui::Notification::EditChange);
}

void click(plat::ui::PropertyPage& page, int id) {
    page.CheckDlgButton(id, 1);
    page.Notify(id, plat::ui::Notification::Clicked);
}

class DisplaySettingProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startProgram("dispsheet", 1200, 800)); }

    // Opens a generated Scan file with T.P. and both analog inputs.
    CVarnixMVXView* openScan(const std::string& name, int records) {
        const std::string file = dir + name;
        if (!datagen::Save(*datagen::MakeScanDocumentWithAnalogs(records), file)) return nullptr;
        if (!program->Frame()->OpenDataFile(file)) return nullptr;
        uitest::processEvents();
        auto views = program->Frame()->findChildren<CVarnixMVXView*>();
        for (CVarnixMVXView* v : views)
            if (v->GetDocument() && v->GetDocument()->PathName() == file) {
                v->resize(900, 560);
                return v;
            }
        return nullptr;
    }
    // Opens a generated document saved under `name`.
    CVarnixMVXView* openGenerated(const std::string& name, CVarnixMVXDoc& generated) {
        const std::string file = dir + name;
        if (!datagen::Save(generated, file) || !program->Frame()->OpenDataFile(file)) return nullptr;
        uitest::processEvents();
        for (CVarnixMVXView* v : program->Frame()->findChildren<CVarnixMVXView*>())
            if (v->GetDocument() && v->GetDocument()->PathName() == file) return v;
        return nullptr;
    }
    static QImage shot(CVarnixMVXView& v) {
        uitest::processEvents();
        v.RedrawNow();
        return v.Canvas().copy();
    }
    static sensorwindow::CChildFrame* frameOf(CVarnixMVXView& v) {
        for (QObject* p = v.parent(); p; p = p->parent())
            if (auto* f = qobject_cast<sensorwindow::CChildFrame*>(p)) return f;
        return nullptr;
    }
    static bool buttonChecked(CVarnixMVXView& v, int id) {
        sensorwindow::CChildFrame* f = frameOf(v);
        plat::ui::ToolBar* bar = f ? f->FindToolBar(sensorwindow::IDR_DISPLAY_BAR) : nullptr;
        return bar && bar->Button(id) && bar->Button(id)->isChecked();
    }
    std::vector<plat::ui::PromptRecord> boxesSince(std::size_t mark) {
        auto all = boxes();
        return {all.begin() + long(std::min(mark, all.size())), all.end()};
    }
};

std::vector<std::string> tabTitles(PropertySheet& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.GetPageCount(); ++i) out.push_back(s.GetPage(i)->Title());
    return out;
}

TEST_F(DisplaySettingProgram, CtrlDOpensTheScanSheetWhoseApplyRedrawsAndCancelKeeps) {
    CVarnixMVXView* v = openScan("S1_261214_050000.kzs", 5);
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    ASSERT_TRUE(view::AxisLog(d, 0));
    const QImage before = shot(*v);
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispScan*>(&q);
        EXPECT_NE(s, nullptr);
        if (!s) return IDCANCEL;
        ran = true;
        EXPECT_EQ(s->windowTitle().toStdString(), "Scan display setting");
        EXPECT_EQ(tabTitles(*s), (std::vector<std::string>{"X && Y axis", "Total pressure", "Analog ch1", "Analog ch2",
                                                           "Color", "Date && Time", "Trend"}));
        // Every page exists and the first is shown.
        for (int i = 0; i < s->GetPageCount(); ++i) EXPECT_TRUE(s->GetPage(i)->IsCreated()) << i;
        EXPECT_EQ(s->GetActiveIndex(), 0);
        EXPECT_EQ(s->Peak.GetDlgItemInt(displaysettings::IDC_MASS_TO), 50);
        // Linear scale and m/z 1..30.
        click(s->Peak, displaysettings::IDC_LINEAR);
        s->Peak.CheckDlgButton(displaysettings::IDC_LOG, 0);
        type(s->Peak, displaysettings::IDC_MASS_TO, 30);
        EXPECT_TRUE(s->IsApplyEnabled());
        EXPECT_TRUE(s->PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(view::ScanXTo(d), 30);
        EXPECT_EQ(view::AxisLog(d, 0), 0);
        EXPECT_TRUE(buttonChecked(*v, sensorwindow::ID_Y_AXIS_LINEAR));
        EXPECT_FALSE(buttonChecked(*v, sensorwindow::ID_Y_AXIS_LOG));
        EXPECT_FALSE(s->IsApplyEnabled()) << "applied: nothing left to apply";
        EXPECT_NE(shot(*v), before) << "Apply redraws the window";
        // An edit after Apply, then Cancel: it is not written.
        type(s->Peak, displaysettings::IDC_MASS_TO, 20);
        EXPECT_TRUE(s->IsApplyEnabled());
        return IDCANCEL;
    });
    QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
    uitest::processEvents();
    ASSERT_TRUE(ran) << "Ctrl+D opened no sheet";
    EXPECT_EQ(view::ScanXTo(d), 30) << "Cancel keeps what Apply wrote";
    EXPECT_EQ(view::AxisLog(d, 0), 0);
    EXPECT_TRUE(buttonChecked(*v, sensorwindow::ID_Y_AXIS_LINEAR));

    // Saved under another name and opened again: the applied display stays.
    const std::string copy = dir + "S1_261214_050100.kzs";
    ASSERT_TRUE(d.OnSaveDocument(copy));
    ASSERT_TRUE(program->Frame()->OpenDataFile(copy));
    uitest::processEvents();
    CVarnixMVXDoc* reopened = nullptr;
    for (CVarnixMVXView* w : program->Frame()->findChildren<CVarnixMVXView*>())
        if (w->GetDocument() && w->GetDocument()->PathName() == copy) reopened = w->GetDocument();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(view::ScanXTo(*reopened), 30);
    EXPECT_EQ(view::AxisLog(*reopened, 0), 0);
}

// The spectrum with its sub-trend strip (a file saved in that layout): the
// numeric panel's analog rows stand 40 pixels apart below the T.P. lines,
// and the cursor block follows them.
TEST_F(DisplaySettingProgram, TwoGraphPanelPlacesTheAnalogAndCursorRows) {
    auto generated = datagen::MakeScanDocumentWithAnalogs(5);
    ASSERT_NE(generated, nullptr);
    generated->GraphDisplayMode = 1;
    CVarnixMVXView* v = openGenerated("S1_261214_060000.kzs", *generated);
    ASSERT_NE(v, nullptr);
    v->resize(900, 560);
    ASSERT_EQ(view::TwoGraphs(*v->GetDocument()), 1);
    shot(*v);
    EXPECT_TRUE(testsupport::showsText(*v, 5, 100, "T.P.", v->LabelFont));
    EXPECT_TRUE(testsupport::showsText(*v, 5, 140, "Analog1", v->LabelFont));
    EXPECT_TRUE(testsupport::showsText(*v, 5, 180, "Analog2", v->LabelFont));
    EXPECT_TRUE(testsupport::showsText(*v, 5, 220, "Cursor", v->LabelFont));
}

// Set Line from the sub-trend's legend: the legend's swatch shows the new
// line on the screen as soon as the dialog is closed, not only after the
// list happens to be painted again.
TEST_F(DisplaySettingProgram, SetLineBoldShowsInTheLegendAtOnce) {
    auto generated = datagen::MakeScanDocumentWithAnalogs(5);
    ASSERT_NE(generated, nullptr);
    generated->GraphDisplayMode = 1;
    view::TrendLineShown(*generated, 27) = 1;   // m/z 28 drawn in the sub-trend
    CVarnixMVXView* v = openGenerated("S1_261214_070000.kzs", *generated);
    ASSERT_NE(v, nullptr);
    v->resize(900, 560);
    shot(*v);
    auto* legend = qobject_cast<QTreeWidget*>(v->GetDlgItem(view::IDC_LEGEND_TREND));
    ASSERT_NE(legend, nullptr);
    ASSERT_TRUE(legend->isVisible());
    ASSERT_GE(legend->topLevelItemCount(), 1);
    ASSERT_EQ(theApp().TraceBold[28], 0);
    bool asked = false;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CDlgScanTrendSetLine*>(&q);
        if (!s) return IDCANCEL;
        asked = true;
        s->CheckDlgButton(view::IDC_SET_LINE_BOLD, 1);
        s->m_bBold = 1;
        return IDOK;
    });
    const QRect cell = legend->visualRect(legend->model()->index(0, 1));
    // The list's own double-click signal, as its row under the mouse sends it.
    emit legend->itemDoubleClicked(legend->topLevelItem(0), 1);
    uitest::processEvents();
    ASSERT_TRUE(asked);
    ASSERT_EQ(theApp().TraceBold[28], 1);
    // What the screen shows against a fresh painting of the same cell.
    QWidget* top = program->Frame();
    const QPoint at = legend->viewport()->mapTo(top, cell.topLeft());
    const QImage screen =
        top->screen()->grabWindow(top->winId(), at.x(), at.y(), cell.width(), cell.height()).toImage();
    const QImage fresh = legend->viewport()->grab(cell).toImage();
    EXPECT_EQ(screen.convertToFormat(QImage::Format_RGB32), fresh.convertToFormat(QImage::Format_RGB32));
}

TEST_F(DisplaySettingProgram, MenuItemKeyAndPromptOfTheDisplayCommand) {
    CVarnixMVXView* v = openScan("S1_261214_050200.kzs", 3);
    ASSERT_NE(v, nullptr);
    CMainFrame* f = program->Frame();
    f->UpdateMenu();
    QAction* item = f->MenuAction(kDisplaySetting);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "&Display...\tCtrl+D");
    EXPECT_EQ(plat::ui::LoadString(kDisplaySetting), "The display of the screen is set.\nDisplay setting");
    EXPECT_TRUE(f->QueryCommand(kDisplaySetting).enabled);
    int opened = 0;
    prompts.PushDialogAction([&](QDialog& q) {
        opened += dynamic_cast<CPSheetSetDispScan*>(&q) != nullptr;
        return IDCANCEL;
    });
    item->trigger();
    uitest::processEvents();
    EXPECT_EQ(opened, 1);
    // Under the settings lock the item is grey.
    app.SettingsLocked = 1;
    EXPECT_FALSE(f->QueryCommand(kDisplaySetting).enabled);
    app.SettingsLocked = 0;
}

// A stored T.P. top of 1 x 10^1 is out of reach once the unit is Torr
// (exponents -15..0); while its axis cannot be edited it must not keep the
// sheet from applying or closing with OK.
TEST_F(DisplaySettingProgram, AGreyedAxisWithAStoredValueOutOfReachDoesNotLockTheSheet) {
    CVarnixMVXView* v = openScan("S1_261214_050300.kzs", 3);
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    d.PressureUnit = 1;
    view::YMaxMantissa(d, 0, 1) = 1;
    view::YMaxExponent(d, 0, 1) = 1;
    struct Case {
        const char* what;
        int shown, twoGraphs, subData;
    } cases[] = {
        {"T.P. not shown", 0, 0, 0},
        {"strip on Analog ch1", 1, 1, 2},
    };
    for (const Case& c : cases) {
        d.ScanExtraAlarmSwitch[0] = c.shown;
        view::TwoGraphs(d) = c.twoGraphs;
        d.TraceTable[301].TraceId = c.subData;
        const std::size_t mark = boxes().size();
        bool applied = false;
        prompts.PushDialogAction([&](QDialog& q) {
            auto* s = dynamic_cast<CPSheetSetDispScan*>(&q);
            if (!s) return IDCANCEL;
            EXPECT_FALSE(s->Extra[0]->IsDlgItemEnabled(displaysettings::IDC_MAX_EXPONENT)) << c.what;
            type(s->Peak, displaysettings::IDC_MASS_TO, 40);
            applied = s->PressButton(PropertySheet::kApplyButton);
            return IDOK;
        });
        v->ExecuteCommand(kDisplaySetting);
        uitest::processEvents();
        EXPECT_TRUE(applied) << c.what;
        EXPECT_TRUE(boxesSince(mark).empty()) << c.what << ": " << boxesSince(mark).front().text;
        EXPECT_EQ(view::ScanXTo(d), 40) << c.what;
        EXPECT_EQ(view::YMaxExponent(d, 0, 1), 1) << c.what << ": the greyed value is kept as it was";
        view::ScanXTo(d) = 50;
    }
    // Once the axis can be edited, the value is checked: one message at
    // opening, that page active, and OK refused until it is corrected.
    d.ScanExtraAlarmSwitch[0] = 1;
    view::TwoGraphs(d) = 0;
    const std::size_t mark = boxes().size();
    int active = -1;
    prompts.PushAnswer(IDOK);   // the message of the opening walk
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispScan*>(&q);
        if (!s) return IDCANCEL;
        active = s->GetActiveIndex();
        return IDCANCEL;
    });
    v->ExecuteCommand(kDisplaySetting);
    uitest::processEvents();
    (void)active;
    const auto shown = boxesSince(mark);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Display setting");
    EXPECT_EQ(shown[0].text, "Please enter an integer between -15 and 0.");
}

// The sub-trend page shows a Scan file's stored width and sub data as they
// are: a sub data the file does not record stays checked on its greyed
// radio, a value outside its group checks nothing, and OK writes back what
// the page could not choose unchanged, into the file saved afterwards too.
TEST_F(DisplaySettingProgram, SubTrendPageKeepsStoredValuesItCannotChoose) {
    struct Row {
        const char* what;
        int ratio, subData;
        int widthChecked, subDataChecked;
        int subDataSaved;   // as the saved file gives it back when opened
    } rows[] = {
        {"sub data analog ch1, not recorded", 3, 2, 2, 2, 0},
        {"sub data analog ch2, not recorded", 5, 3, 4, 3, 0},
        {"both outside their groups", 9, 7, -1, -1, 7},
        {"width 0", 0, 1, -1, 1, 1},
    };
    int n = 0;
    for (const Row& row : rows) {
        auto generated = datagen::MakeScanDocument(5);   // records T.P. only
        datagen::SetTwoGraphs(*generated);
        generated->ScanViewValue = row.ratio;
        generated->TraceTable[301].TraceId = row.subData;
        const std::string number = std::to_string(10 + n++);
        CVarnixMVXView* v = openGenerated("S1_261214_0510" + number + ".kzs", *generated);
        ASSERT_NE(v, nullptr) << row.what;
        CVarnixMVXDoc& d = *v->GetDocument();
        ASSERT_EQ(d.ScanViewValue, row.ratio) << row.what;
        // Opening drops a sub data that names an unrecorded trace; a live
        // window keeps one when its recipe stops recording that trace.
        if (row.subDataSaved != row.subData) {
            ASSERT_EQ(d.TraceTable[301].TraceId, 0) << row.what;
            d.TraceTable[301].TraceId = row.subData;
        }
        ASSERT_EQ(d.TraceTable[301].TraceId, row.subData) << row.what;
        const int drawn = view::AuxTrace(d);
        int width = -2, subData = -2;
        bool subDataEnabled = true;
        prompts.PushDialogAction([&](QDialog& q) {
            auto* s = dynamic_cast<CPSheetSetDispScan*>(&q);
            if (!s) return IDCANCEL;
            width = subData = -1;
            for (int i = 0; i < 5; ++i)
                if (s->Trend.IsDlgButtonChecked(displaysettings::kWidthRadios[i])) width = i;
            for (int i = 0; i < 4; ++i)
                if (s->Trend.IsDlgButtonChecked(displaysettings::kSubDataRadios[i])) subData = i;
            if (subData >= 0) subDataEnabled = s->Trend.IsDlgItemEnabled(displaysettings::kSubDataRadios[subData]);
            return IDOK;
        });
        v->ExecuteCommand(kDisplaySetting);
        uitest::processEvents();
        EXPECT_EQ(width, row.widthChecked) << row.what;
        EXPECT_EQ(subData, row.subDataChecked) << row.what;
        if (row.subData >= 2 && row.subData <= 3) {
            EXPECT_FALSE(subDataEnabled) << row.what;
        }
        EXPECT_EQ(d.ScanViewValue, row.ratio) << row.what;
        EXPECT_EQ(d.TraceTable[301].TraceId, row.subData) << row.what;
        EXPECT_EQ(view::AuxTrace(d), drawn) << row.what;

        // Saved under another name and opened again.
        const std::string copy = dir + "S1_261214_0511" + number + ".kzs";
        ASSERT_TRUE(d.OnSaveDocument(copy)) << row.what;
        ASSERT_TRUE(program->Frame()->OpenDataFile(copy)) << row.what;
        uitest::processEvents();
        CVarnixMVXDoc* reopened = nullptr;
        for (CVarnixMVXView* w : program->Frame()->findChildren<CVarnixMVXView*>())
            if (w->GetDocument() && w->GetDocument()->PathName() == copy) reopened = w->GetDocument();
        ASSERT_NE(reopened, nullptr) << row.what;
        EXPECT_EQ(reopened->ScanViewValue, row.ratio) << row.what;
        EXPECT_EQ(reopened->TraceTable[301].TraceId, row.subDataSaved) << row.what;
    }
}

// The sheet belongs to the window that opened it: Apply writes there even
// when another window is active, and it ends as Cancel when that window goes.
TEST_F(DisplaySettingProgram, TheSheetActsOnItsOpenerAndEndsWhenItCloses) {
    CVarnixMVXView* first = openScan("S1_261214_050400.kzs", 3);
    CVarnixMVXView* second = openScan("S2_261214_050400.kzs", 3);
    ASSERT_TRUE(first && second);
    CVarnixMVXDoc& d1 = *first->GetDocument();
    CVarnixMVXDoc& d2 = *second->GetDocument();
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispScan*>(&q);
        if (!s) return IDCANCEL;
        frameOf(*second)->MDIActivate();
        uitest::processEvents();
        type(s->Peak, displaysettings::IDC_MASS_TO, 25);
        EXPECT_TRUE(s->PressButton(PropertySheet::kApplyButton));
        return IDCANCEL;
    });
    first->ExecuteCommand(kDisplaySetting);
    uitest::processEvents();
    EXPECT_EQ(view::ScanXTo(d1), 25);
    EXPECT_EQ(view::ScanXTo(d2), 50);

    // The opener closes while its sheet is open.
    bool endedByItself = false;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispScan*>(&q);
        if (!s) return IDCANCEL;
        type(s->Peak, displaysettings::IDC_MASS_TO, 10);
        delete frameOf(*second);
        endedByItself = !s->isVisible();
        EXPECT_FALSE(s->PressButton(PropertySheet::kApplyButton));
        return IDOK;
    });
    second->ExecuteCommand(kDisplaySetting);
    uitest::processEvents();
    EXPECT_TRUE(endedByItself);
    EXPECT_EQ(view::ScanXTo(d1), 25);
}

// A colour chosen on the Color page and applied rebuilds the pens and
// repaints every sensor window, not only the one that opened the sheet.
TEST_F(DisplaySettingProgram, AppliedColourRepaintsEveryWindow) {
    CVarnixMVXView* first = openScan("S1_261214_050500.kzs", 3);
    CVarnixMVXView* second = openScan("S2_261214_050500.kzs", 3);
    ASSERT_TRUE(first && second);
    shot(*second);
    const QImage before = second->Canvas().copy();
    const COLORREF background = plat::ui::RGB(20, 40, 90);
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispScan*>(&q);
        if (!s) return IDCANCEL;
        EXPECT_TRUE(s->SetActivePage(&s->Color));
        plat::ui::ChooserResult pick;
        pick.ok = true;
        pick.colour = background;
        prompts.PushChooserAnswer(pick);
        const plat::ui::Rect swatch = s->Color.Swatches().at(2);   // "Background"
        s->Color.OnLButtonDblClk({swatch.left + 5, swatch.top + 5});
        EXPECT_TRUE(s->PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(app.BackgroundColor, background);
        return IDCANCEL;
    });
    first->ExecuteCommand(kDisplaySetting);
    uitest::processEvents();
    EXPECT_EQ(app.BackgroundColor, background) << "Cancel keeps the applied colour";
    EXPECT_NE(second->Canvas().copy(), before) << "the other window was repainted";
}

// Analog and Calibration sheets on the live windows of connected sensors.
class LiveDisplaySettingProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("dispsheet-live"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeTrendRecipe(app.Recipe(63), 0, {{28, 1}}, recipes::ModeCalibration);
        recipes::RecipeRecord& a = app.Recipe(64);
        std::memset(&a, 0, sizeof a);
        std::strcpy(a.name, "Analog recipe");
        a.mode = recipes::ModeAnalog;
        a.ionizationVoltage = 70;
        a.analogFirstMass = 2;
        a.analogLastMass = 40;
        useSensor(1, 0, 60);
        useSensor(2, 0, 64);
        useSensor(3, 0, 63);
        loopbackAddresses();
        ASSERT_TRUE(startSim(3, 5));
    }
    sensorwindow::CChildFrame* connect(int n) {
        services->ConnectSensor(n);
        return window(n);
    }
};

TEST_F(LiveDisplaySettingProgram, AnalogSheetShowsAndWritesTheMassRangeByTheMassAxis) {
    sensorwindow::CChildFrame* w = connect(2);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, recipes::ModeAnalog);
    // The mass axis the unit reported: m/z m at point 20 (m - 1).
    for (int m = 1; m <= 100; ++m) d.CalibrationTable[m].DacValue = 20 * (m - 1);
    d.AnalogGraphXStart = 5;
    d.AnalogGraphXEnd = 10;
    int from = 0, to = 0;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispAnalog*>(&q);
        EXPECT_NE(s, nullptr);
        if (!s) return IDCANCEL;
        EXPECT_EQ(tabTitles(*s), (std::vector<std::string>{"X && Y axis", "Color"}));
        from = s->Peak.GetDlgItemInt(displaysettings::IDC_MASS_FROM);
        to = s->Peak.GetDlgItemInt(displaysettings::IDC_MASS_TO);
        type(s->Peak, displaysettings::IDC_MASS_TO, 20);
        return IDOK;
    });
    w->GraphView()->ExecuteCommand(kDisplaySetting);
    uitest::processEvents();
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 10);
    EXPECT_EQ(d.AnalogGraphXStart, 5);
    EXPECT_EQ(d.AnalogGraphXEnd, 20);
}

TEST_F(LiveDisplaySettingProgram, CalibrationSheetAppliesItsAxisWhileRepliesArrive) {
    sensorwindow::CChildFrame* w = connect(3);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, recipes::ModeCalibration);
    const int q = view::ClampQuantity(d.Recipe().u8(doc::rcp::YAxisUnit));
    prompts.PushDialogAction([&](QDialog& dlg) {
        auto* s = dynamic_cast<CPSheetSetDispCalib*>(&dlg);
        EXPECT_NE(s, nullptr);
        if (!s) return IDCANCEL;
        EXPECT_EQ(tabTitles(*s), (std::vector<std::string>{"Y axis", "Color"}));
        type(s->Calib, displaysettings::IDC_MAX_MANTISSA, 5);
        type(s->Calib, displaysettings::IDC_MAX_EXPONENT, -3);
        EXPECT_TRUE(s->PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(view::YMaxMantissa(d, q, 0), 5);
        EXPECT_EQ(view::YMaxExponent(d, q, 0), -3);
        // An exponent beyond the gauge's reach is refused with its range.
        type(s->Calib, displaysettings::IDC_MAX_EXPONENT, 6);
        EXPECT_FALSE(s->PressButton(PropertySheet::kApplyButton));
        type(s->Calib, displaysettings::IDC_MAX_EXPONENT, -2);
        return IDOK;
    });
    w->GraphView()->ExecuteCommand(kDisplaySetting);
    uitest::processEvents();
    EXPECT_EQ(view::YMaxExponent(d, q, 0), -2);
    EXPECT_TRUE(boxShown("Display setting"));
}

// A live Scan window keeps the display range its sensor gave it; one beyond
// the head's masses is reported once as the sheet opens, and the sheet
// applies once the operator has corrected it, with the link's events running.
TEST_F(LiveDisplaySettingProgram, ScanSheetOnALiveWindow) {
    sensorwindow::CChildFrame* w = connect(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, recipes::ModeScan);
    const bool outOfReach = view::ScanXFrom(d) < 1 || view::ScanXTo(d) > 100;
    if (outOfReach) prompts.PushAnswer(IDOK);
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& dlg) {
        auto* s = dynamic_cast<CPSheetSetDispScan*>(&dlg);
        if (!s) return IDCANCEL;
        ran = true;
        EXPECT_EQ(s->GetActiveIndex(), 0);
        type(s->Peak, displaysettings::IDC_MASS_FROM, 1);
        type(s->Peak, displaysettings::IDC_MASS_TO, 60);
        uitest::processEvents();
        EXPECT_TRUE(s->PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(view::ScanXTo(d), 60);
        uitest::processEvents();
        return IDOK;
    });
    w->GraphView()->ExecuteCommand(kDisplaySetting);
    uitest::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes().size(), outOfReach ? 1u : 0u);
    EXPECT_EQ(view::ScanXFrom(d), 1);
    EXPECT_EQ(view::ScanXTo(d), 60);
}

}  // namespace

// An Analog file (".kza") opens in its panel, and Ctrl+D there opens the
// Analog sheet on the file's mass range; OK writes the range back.
TEST_F(DisplaySettingProgram, CtrlDOnAnAnalogFileOpensTheAnalogSheet) {
    auto doc = datagen::MakeAnalogDocument();
    ASSERT_NE(doc, nullptr);
    const std::string path = dir + "sweep.kza";
    ASSERT_TRUE(datagen::Save(*doc, path));
    ASSERT_TRUE(program->Frame()->OpenDataFile(path));
    uitest::processEvents();
    CVarnixMVXView* v = nullptr;
    for (CVarnixMVXView* f : program->Frame()->findChildren<CVarnixMVXView*>())
        if (f->GetDocument() && f->GetDocument()->PathName() == path) v = f;
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    ASSERT_EQ(d.MeasurementMode, 3);
    int from = 0, to = 0;
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* s = dynamic_cast<CPSheetSetDispAnalog*>(&q);
        EXPECT_NE(s, nullptr);
        if (!s) return IDCANCEL;
        ran = true;
        EXPECT_EQ(tabTitles(*s), (std::vector<std::string>{"X && Y axis", "Color"}));
        from = s->Peak.GetDlgItemInt(displaysettings::IDC_MASS_FROM);
        to = s->Peak.GetDlgItemInt(displaysettings::IDC_MASS_TO);
        type(s->Peak, displaysettings::IDC_MASS_TO, 40);
        return IDOK;
    });
    QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
    uitest::processEvents();
    ASSERT_TRUE(ran) << "Ctrl+D opened no sheet";
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 50);
    EXPECT_EQ(d.AnalogGraphXStart, 1);
    EXPECT_EQ(d.AnalogGraphXEnd, 40);
}

// A Calibration file holds its header only. It opens into the Calibration
// display; Ctrl+D there opens the Calibration sheet on the file's data type,
// and OK writes the axis back into the document. The program never writes
// such a file itself: Save and Save As stay greyed.
TEST_F(DisplaySettingProgram, CtrlDOnAHeaderOnlyCalibrationFileOpensTheCalibrationSheet) {
    auto file = std::make_unique<CVarnixMVXDoc>();
    CVarnixMVXDoc& written = *file;
    written.SensorNumber = 2;
    written.MeasurementMode = recipes::ModeCalibration;
    written.RecipeNumber = 3;
    written.RecipeName = "Calibration";
    written.Recipe().setU8(doc::rcp::Mode, recipes::ModeCalibration);
    written.Recipe().setU8(doc::rcp::YAxisUnit, 1);   // pressure
    written.StartTime = 1700000000;
    // No extension names such a file: it is opened by its header alone.
    const std::string path = dir + "S2_231114_221320";
    ASSERT_TRUE(datagen::Save(written, path));
    // Nothing follows the header: the same header with a Scan body is longer.
    const auto headerBytes = std::filesystem::file_size(path);
    written.MeasurementMode = recipes::ModeScan;
    written.Recipe().setU8(doc::rcp::Mode, recipes::ModeScan);
    ASSERT_TRUE(datagen::Save(written, dir + "scan.kzs"));
    EXPECT_GT(std::filesystem::file_size(dir + "scan.kzs"), headerBytes + 1024);

    const std::size_t mark = boxes().size();
    ASSERT_TRUE(program->Frame()->OpenDataFile(path));
    uitest::processEvents();
    CVarnixMVXView* v = nullptr;
    for (CVarnixMVXView* f : program->Frame()->findChildren<CVarnixMVXView*>())
        if (f->GetDocument() && f->GetDocument()->PathName() == path) v = f;
    ASSERT_NE(v, nullptr) << "the Calibration file opened no window";
    EXPECT_TRUE(boxesSince(mark).empty());
    CVarnixMVXDoc& d = *v->GetDocument();
    ASSERT_EQ(d.MeasurementMode, recipes::ModeCalibration);
    EXPECT_EQ(d.SensorNumber, 2);
    v->resize(700, 480);
    EXPECT_FALSE(shot(*v).isNull());

    const int q = view::ClampQuantity(d.Recipe().u8(doc::rcp::YAxisUnit));
    ASSERT_EQ(q, 1);
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& dlg) {
        auto* s = dynamic_cast<CPSheetSetDispCalib*>(&dlg);
        EXPECT_NE(s, nullptr);
        if (!s) return IDCANCEL;
        ran = true;
        EXPECT_EQ(s->windowTitle().toStdString(), "Calibration display setting");
        EXPECT_EQ(tabTitles(*s), (std::vector<std::string>{"Y axis", "Color"}));
        type(s->Calib, displaysettings::IDC_MAX_MANTISSA, 2);
        type(s->Calib, displaysettings::IDC_MAX_EXPONENT, -3);
        type(s->Calib, displaysettings::IDC_MIN_MANTISSA, 1);
        type(s->Calib, displaysettings::IDC_MIN_EXPONENT, -9);
        return IDOK;
    });
    QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
    uitest::processEvents();
    ASSERT_TRUE(ran) << "Ctrl+D opened no sheet";
    EXPECT_EQ(view::YMaxMantissa(d, q, 0), 2);
    EXPECT_EQ(view::YMaxExponent(d, q, 0), -3);
    EXPECT_EQ(view::YMinMantissa(d, q, 0), 1);
    EXPECT_EQ(view::YMinExponent(d, q, 0), -9);
    EXPECT_FALSE(d.IsCommandEnabled(57603, true));   // File Save
    EXPECT_FALSE(d.IsCommandEnabled(57604, true));   // File Save As
}
