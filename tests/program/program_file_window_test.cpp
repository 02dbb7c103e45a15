// Windows of data files opened in the program: Save As Text from the File
// menu writes the CSV of a Scan, Trend and Analog file; the sweeps of a
// multi-sweep Analog file are browsed with the view's spin; the document
// commands of a file window show its recipe read-only, keep an entered
// comment through Save As, show the view-only Control Panel and let Ctrl+R
// edit the recipes. A Trend file's bar graph settings open as the file gives
// them and Save As writes them back into the same fields.
#include <gtest/gtest.h>

#include <QAction>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/control_panel.h"
#include "mainframe/main_frame.h"
#include "mainframe/small_dialogs.h"
#include "platform/core/text_file.h"
#include "platform/ui/controls.h"
#include "platform/ui/prompts.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "recipes/editor/recipe_editor_dialog.h"
#include "sensorwindow/child_frame.h"
#include "tests/document/fixture_writer.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/datagen/datagen.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kOpen = 57601, kSaveAs = 57604, kSaveAsText = 32839;
constexpr int kControlPanel = 32772, kShowRecipe = 32812, kInputComment = 32842;

class FileWindowProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startProgram("filewindow", 1200, 800)); }

    // `doc` written as `name` in the test's folder and opened through
    // File > Open; its window, the active one.
    CChildFrame* openThroughMenu(const std::string& name, CVarnixMVXDoc& doc) {
        const std::string file = dir + name;
        if (!datagen::Save(doc, file))
            return nullptr;
        prompts.PushChooserAnswer(chosen(file));
        if (!clickItem(kOpen))
            return nullptr;
        uitest::processEvents();
        for (CChildFrame* w : windows())
            if (w->Document().PathName() == file) {
                w->MDIActivate();
                uitest::processEvents();
                return w;
            }
        return nullptr;
    }
    static plat::ui::ChooserResult chosen(const std::string& path) {
        plat::ui::ChooserResult r;
        r.ok = true;
        r.paths = {path};
        return r;
    }
    // Chooses the menu item `id` as the user would: it must be on the menu
    // and enabled.
    bool clickItem(int id) {
        CMainFrame* f = program->Frame();
        f->UpdateMenu();
        QAction* item = f->MenuAction(id);
        if (!item || !item->isEnabled())
            return false;
        item->trigger();
        uitest::processEvents();
        return true;
    }
    std::vector<plat::ui::PromptRecord> records(plat::ui::PromptRecord::Kind kind) {
        std::vector<plat::ui::PromptRecord> out;
        for (const auto& r : prompts.Records())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    static std::string readText(const std::string& path) {
        const auto bytes = plat::readFileBytes(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
};

// A header line of the CSV: the key padded to 24 places, " : ", then the values.
std::string headerLine(const std::string& key, const std::string& values) {
    std::string k = key;
    k.resize(24, ' ');
    return "\"" + k + " : \"," + values + "\r\n";
}

int countLines(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

}  // namespace

TEST_F(FileWindowProgram, SaveAsTextExportsAnOpenedFileOfEachKindThroughTheMenu) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CVarnixMVXDoc>()> make;
        const char* file;
        const char* mode;
        const char* heading;   // how the column heading begins
        int rows;              // rows after the heading
    } cases[] = {
        {"scan", [] { return datagen::MakeScanDocument(5); }, "S1_261214_090000.kzs", "Scan Mode", "\"Count   \",", 5},
        {"trend", [] { return datagen::MakeTrendDocument(7); }, "S1_261214_090100.kzt", "Trend Mode", "\"Count   \",",
         7},
        {"analog", [] { return datagen::MakeAnalogDocument(2); }, "S1_261214_090200.kza", "Analog mode",
         "\"DAC Ch\",\"  AMU \",1,2\r\n", 2000},
    };
    for (const Case& c : cases) {
        auto doc = c.make();
        CChildFrame* w = openThroughMenu(c.file, *doc);
        ASSERT_NE(w, nullptr) << c.name;
        QAction* item = program->Frame()->MenuAction(kSaveAsText);
        ASSERT_NE(item, nullptr) << "no Save As Text item on the File menu";
        EXPECT_EQ(item->text().toStdString(), "Save As &Text...");
        prompts.ClearRecords();
        prompts.PushAnswer(plat::ui::IDOK);   // the proposed name
        ASSERT_TRUE(clickItem(kSaveAsText)) << c.name;
        const auto choosers = records(plat::ui::PromptRecord::Kind::Chooser);
        ASSERT_EQ(choosers.size(), 1u) << c.name;
        EXPECT_EQ(choosers[0].caption, "Save As Text.  Sensor 1") << c.name;
        std::string csv = dir + c.file;
        csv = csv.substr(0, csv.size() - 4) + ".CSV";
        EXPECT_EQ(choosers[0].text, csv) << c.name;
        const std::string text = readText(csv);
        ASSERT_FALSE(text.empty()) << c.name;
        EXPECT_EQ(text.rfind(headerLine("Data File Name", "\"" + dir + c.file + "\""), 0), 0u) << c.name;
        EXPECT_NE(text.find(headerLine("Mode", std::string("\"") + c.mode + "\"")), std::string::npos) << c.name;
        const std::size_t heading = text.find(c.heading);
        ASSERT_NE(heading, std::string::npos) << c.name;
        const std::string body = text.substr(text.find('\n', heading) + 1);
        EXPECT_EQ(countLines(body), c.rows) << c.name;
        if (c.rows < 100) {
            // Rows counted from 1 in eight places.
            EXPECT_EQ(body.rfind("       1  ,", 0), 0u) << c.name;
            EXPECT_NE(body.find("\r\n       " + std::to_string(c.rows) + "  ,"), std::string::npos) << c.name;
        }
        EXPECT_TRUE(records(plat::ui::PromptRecord::Kind::Box).empty()) << c.name;
    }
}

TEST_F(FileWindowProgram, SaveAsTextFollowsSaveAsEnabling) {
    // A Trend file without records: neither Save As nor Save As Text.
    auto empty = datagen::MakeTrendDocument(0);
    ASSERT_NE(openThroughMenu("S1_261214_090300.kzt", *empty), nullptr);
    CMainFrame* f = program->Frame();
    ASSERT_NE(f->MenuAction(kSaveAsText), nullptr);
    EXPECT_FALSE(f->QueryCommand(kSaveAs).enabled);
    EXPECT_FALSE(f->QueryCommand(kSaveAsText).enabled);
    auto full = datagen::MakeTrendDocument(3);
    ASSERT_NE(openThroughMenu("S1_261214_090400.kzt", *full), nullptr);
    EXPECT_TRUE(f->QueryCommand(kSaveAs).enabled);
    EXPECT_TRUE(f->QueryCommand(kSaveAsText).enabled);
}

// A file saved under a new name heads the File menu's recent files, by its
// full name, as an opened one does.
TEST_F(FileWindowProgram, SaveAsPutsTheSavedFileFirstAmongTheRecentFiles) {
    auto doc = datagen::MakeTrendDocument(3);
    ASSERT_NE(openThroughMenu("S1_261214_090400.kzt", *doc), nullptr);
    const std::string saved = dir + "saved as.kzt";
    prompts.ClearRecords();
    prompts.PushChooserAnswer(chosen(saved));
    ASSERT_TRUE(clickItem(kSaveAs));
    for (const auto& b : records(plat::ui::PromptRecord::Kind::Box))
        ADD_FAILURE() << b.caption << ": " << b.text;
    ASSERT_TRUE(std::filesystem::exists(saved));
    CMainFrame* f = program->Frame();
    f->UpdateMenu();
    QAction* first = f->MenuAction(57616);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(first->text().toStdString(), "&1 " + saved);
    QAction* second = f->MenuAction(57617);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text().toStdString(), "&2 " + dir + "S1_261214_090400.kzt");
}

TEST_F(FileWindowProgram, TheSpinStepsThroughTheSweepsOfAnAnalogFile) {
    auto doc = datagen::MakeAnalogDocument(3);
    CChildFrame* w = openThroughMenu("S1_261214_091000.kza", *doc);
    ASSERT_NE(w, nullptr);
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    v->repaint();
    uitest::processEvents();
    auto* spin = qobject_cast<plat::ui::UpDownControl*>(v->GetDlgItem(view::IDC_ANALOG_SPIN));
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(v->IsDlgItemVisible(view::IDC_ANALOG_SPIN));
    EXPECT_TRUE(v->IsDlgItemVisible(view::IDC_ANALOG_EDIT));
    EXPECT_EQ(spin->Lower(), 1);
    EXPECT_EQ(spin->Upper(), 3);
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    for (QToolButton* b : spin->findChildren<QToolButton*>())
        (b->arrowType() == Qt::UpArrow ? up : down) = b;
    ASSERT_TRUE(up && down);
    // The peak of m/z 28 (point 550) is k times as high in sweep k.
    const CVarnixMVXDoc& d = w->Document();
    const float peak1 = doc->AnalogBlocks[0]->Value[550];
    auto shownSweep = [&] { return d.CurrentSweep[550] / peak1; };
    struct Step {
        QToolButton* button;
        const char* text;
        float sweep;
    };
    EXPECT_EQ(v->GetDlgItemText(view::IDC_ANALOG_EDIT), "1");
    EXPECT_NEAR(shownSweep(), 1.0f, 0.01f);
    const Step steps[] = {{up, "2", 2}, {up, "3", 3}, {up, "3", 3}, {down, "2", 2}, {down, "1", 1}, {down, "1", 1}};
    for (const Step& s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        uitest::processEvents();
        EXPECT_EQ(v->GetDlgItemText(view::IDC_ANALOG_EDIT), s.text);
        EXPECT_NEAR(shownSweep(), s.sweep, 0.01f) << s.text;
    }
}

// A Scan file with scans 10 s apart, shown with its trend part at a span of
// two minutes and scrolled back one line with that part's history bar: the
// window runs from its first scan to the scan two minutes later, which lies
// on the right edge of the trend part.
TEST_F(FileWindowProgram, AScanTrendPartScrolledBackOneLineEndsOnTheScanASpanAfterItsFirst) {
    auto doc = datagen::MakeScanDocument(60);
    datagen::SetTwoGraphs(*doc);
    doc->TrendGraphSettings[0] = 2;   // "2min"
    doc->TrendCursorIndex = 59;       // the trend part follows the newest scan
    CChildFrame* w = openThroughMenu("S1_261214_093000.kzs", *doc);
    ASSERT_NE(w, nullptr);
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    v->repaint();
    uitest::processEvents();
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(view::kTimeSpans[view::TimeSpanIndex(d)].seconds, 120);
    ASSERT_TRUE(view::TwoGraphs(d));
    auto* bar = qobject_cast<QScrollBar*>(v->GetDlgItem(view::IDC_SECOND_HISTORY_BAR));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(v->SecondHistoryPos, view::kHistoryEnd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    uitest::processEvents();
    ASSERT_NE(v->SecondHistoryPos, view::kHistoryEnd);
    const int F = v->FirstShownRecord, L = v->LastShownRecord;
    ASSERT_GT(F, 0);
    EXPECT_EQ(d.Record(L)->TimeStamp, d.Record(F)->TimeStamp + 120);
    ASSERT_FALSE(v->ScanTrendSamples.empty());
    EXPECT_EQ(v->ScanTrendSamples.back().record, L);
    EXPECT_EQ(v->ScanTrendSamples.back().x, v->TrendPartRect.right - 2);
}

// A Trend file written by another program in the file layout: its graph
// settings hold the bar graph drawn with the bars of Ch1, Ch5 and the total
// pressure. Opened through File > Open it shows exactly those bars beside
// the trend; Save As writes them back into the same fields.
TEST_F(FileWindowProgram, ATrendFilesBarGraphSettingsOpenAndSaveInTheirFields) {
    fixture::Spec spec;
    spec.version = 26;
    spec.mode = 2;
    spec.sensor = 1;
    spec.trendValues = 5;
    for (int k = 0; k < 3; ++k) {
        fixture::Record r;
        r.time = 1797238800 + k;
        r.elapsed = k;
        r.values = {1e-7f, 2e-7f, 3e-7f, 4e-7f, 5e-7f};
        spec.records.push_back(r);
    }
    std::vector<std::int32_t> block(26, 0);
    block[0] = 7;        // one hour
    block[1] = 1;        // the bar graph is drawn
    block[2] = 1;        // Ch1
    block[6] = 1;        // Ch5
    block[22] = 1;       // total pressure
    block[25] = -1;      // the cursor follows the newest record
    spec.trendGraphSettings = block;
    const std::string file = dir + "S1_261214_093000.kzt";
    {
        const std::vector<std::uint8_t> bytes = fixture::build(spec);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    prompts.PushChooserAnswer(chosen(file));
    ASSERT_TRUE(clickItem(kOpen));
    CChildFrame* w = nullptr;
    for (CChildFrame* c : windows())
        if (c->Document().PathName() == file)
            w = c;
    ASSERT_NE(w, nullptr) << "the file did not open";
    CVarnixMVXDoc& d = w->Document();
    EXPECT_NE(view::TwoGraphs(d), 0) << "the bar graph is drawn";
    std::vector<int> shown;
    for (int bar = 0; bar < 23; ++bar)
        if (view::BarShown(d, bar))
            shown.push_back(bar);
    EXPECT_EQ(shown, (std::vector<int>{0, 4, 20})) << "Ch1, Ch5 and T.P.";
    EXPECT_EQ(view::BarPressureWarning(d), 1);
    EXPECT_EQ(view::TimeSpanIndex(d), 7);

    const std::string copy = dir + "S1_261214_093000_copy.kzt";
    prompts.PushChooserAnswer(chosen(copy));
    w->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(clickItem(kSaveAs));
    std::ifstream in(copy, std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::int32_t> back = fixture::trendGraphSettingsOf(written, false);
    ASSERT_EQ(back.size(), 26u) << "no Trend graph settings in " << copy;
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(std::vector<std::int32_t>(back.begin() + 1, back.begin() + 25),
              std::vector<std::int32_t>(block.begin() + 1, block.begin() + 25));
}

TEST_F(FileWindowProgram, ATrendFileShowsItsRecipeReadOnlyKeepsItsCommentAndShowsTheViewOnlyPanel) {
    auto doc = datagen::MakeTrendDocument(4);
    CChildFrame* w = openThroughMenu("S1_261214_092000.kzt", *doc);
    ASSERT_NE(w, nullptr);
    prompts.ClearRecords();

    // The recipe, read-only.
    std::string title;
    int openMode = -1;
    prompts.PushDialogAction([&](QDialog& q) {
        auto& e = dynamic_cast<recipes::CDlgRcpEdit&>(q);
        title = e.GetWindowText();
        openMode = e.m_nOpenMode;
        return plat::ui::IDCANCEL;
    });
    EXPECT_TRUE(program->Frame()->QueryCommand(kShowRecipe).enabled);
    EXPECT_TRUE(program->Frame()->ClickMenu(kShowRecipe));
    EXPECT_EQ(title, "Recipe for Sensor1  Recipe cannot be edited.");
    EXPECT_EQ(openMode, 7);

    // A comment, kept by Save As.
    prompts.PushDialogAction([](QDialog& q) {
        dynamic_cast<CDlgCmntInput&>(q).SetDlgItemText(1153, "after bake-out");
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(clickItem(kInputComment));
    EXPECT_EQ(w->Document().Comment, "after bake-out");
    const std::string copy = dir + "S1_261214_092000_copy.kzt";
    prompts.PushChooserAnswer(chosen(copy));
    ASSERT_TRUE(clickItem(kSaveAs));
    std::unique_ptr<CVarnixMVXDoc> reread(CVarnixMVXDoc::CreateObject());
    ASSERT_TRUE(reread && reread->OnOpenDocument(copy));
    EXPECT_EQ(reread->Comment, "after bake-out");

    // The Control Panel in its view-only form.
    bool viewOnly = false, setEnabled = true;
    std::string closeText;
    prompts.PushDialogAction([&](QDialog& q) {
        auto& p = dynamic_cast<CDlgConPane&>(q);
        viewOnly = p.m_bFromFile != 0;
        setEnabled = p.IsDlgItemEnabled(1);
        closeText = p.GetDlgItemText(2);
        return plat::ui::IDCANCEL;
    });
    ASSERT_TRUE(clickItem(kControlPanel));
    EXPECT_TRUE(viewOnly);
    EXPECT_FALSE(setEnabled);
    EXPECT_EQ(closeText, "Close");

    // Ctrl+R edits the recipes: the selector in its editing use.
    int chooseForSensor = -1;
    prompts.PushDialogAction([&](QDialog& q) {
        chooseForSensor = dynamic_cast<recipes::CDlgRcpSelect&>(q).m_bChooseForSensor;
        return plat::ui::IDCANCEL;
    });
    QWidget* target = w->GetActiveView() ? static_cast<QWidget*>(w->GetActiveView()) : static_cast<QWidget*>(w);
    QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
    uitest::processEvents();
    EXPECT_EQ(chooseForSensor, 0);

    // The commands that need a unit stay grey.
    for (int id : {32830, 32831, 32832, 32844, 32845, 32872, 32881})
        EXPECT_FALSE(program->Frame()->QueryCommand(id).enabled) << id;
    EXPECT_TRUE(records(plat::ui::PromptRecord::Kind::Box).empty());
}
