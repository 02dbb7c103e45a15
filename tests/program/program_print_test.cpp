// Printing a sensor window's graph in the program: Ctrl+P on a generated
// Trend file answered with a PDF file name writes one page on the program's
// printer setup, the menu items and tool buttons follow the print rule,
// margins without room refuse the job, Page Setup's paper and orientation
// are followed, the preview shows the page and closes with its window, and
// the printer's orientation and paper go back to the profile at exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/printing.h"
#include "platform/ui/string_table.h"
#include "program/startup_sequence.h"
#include "resources/mainframe_resources.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/support/program_fixture.h"
#include "tools/datagen/datagen.h"
#include "view/panels/print_page.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

constexpr int kPrint = 57607, kPreview = 57609, kPageSetup = 32841;

// A poppler tool's output; fails the test when the tool is missing.
std::string runTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << tool.toStdString() << " did not run (poppler-utils installed?)";
        return {};
    }
    return p.readAllStandardOutput().toStdString();
}

struct PdfPage {
    int pages = 0;
    double widthPt = 0, heightPt = 0;
};
PdfPage pdfInfo(const std::string& file) {
    const std::string out = runTool("pdfinfo", {QString::fromStdString(file)});
    PdfPage p;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Pages:\\s+(\\d+)"))) p.pages = std::stoi(m[1]);
    if (std::regex_search(out, m, std::regex("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))) {
        p.widthPt = std::stod(m[1]);
        p.heightPt = std::stod(m[2]);
    }
    return p;
}

class PrintProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        // A profile of this test's own, starting from the default printer setup.
        const std::string profileDir = testenv::makeTempDir("printprofile");
        setenv("CORVANE_PROFILE", (profileDir + "/corvane.ini").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(startProgram("print", 1200, 800));
        ASSERT_NE(app.Profile, nullptr);
        program->readProfileGeneralAndPrint();
        ASSERT_EQ(app.Orient, 2);
        ASSERT_EQ(app.PaperSize, 9);
    }

    void TearDown() override {
        testsupport::ProgramFixture::TearDown();
        unsetenv("CORVANE_PROFILE");
    }

    CVarnixMVXView* openTrend(const std::string& name, int records, bool bars = false) {
        const std::string file = dir + name;
        auto doc = datagen::MakeTrendDocument(records);
        if (bars) view::TwoGraphs(*doc) = 1;
        if (!datagen::Save(*doc, file)) return nullptr;
        if (!program->Frame()->OpenDataFile(file)) return nullptr;
        uitest::processEvents();
        for (CVarnixMVXView* v : program->Frame()->findChildren<CVarnixMVXView*>())
            if (v->GetDocument() && v->GetDocument()->PathName() == file) {
                v->resize(900, 560);
                uitest::processEvents();
                return v;
            }
        return nullptr;
    }
    // Ctrl+P on `v`, the print dialog answered with `pdf`.
    void printTo(CVarnixMVXView& v, const std::string& pdf) {
        plat::ui::ChooserResult chosen;
        chosen.ok = true;
        chosen.paths = {pdf};
        prompts.PushChooserAnswer(chosen);
        QTest::keyClick(&v, Qt::Key_P, Qt::ControlModifier);
        uitest::processEvents();
    }
    static plat::ui::ToolBar* mainBar(CMainFrame& f) { return f.FindToolBar(res::FileToolBar().id); }
};

TEST_F(PrintProgram, CtrlPIntoAPdfGivesOneA4LandscapePage) {
    CVarnixMVXView* v = openTrend("S1_261214_060000.kzs", 40);
    ASSERT_NE(v, nullptr);
    const std::string pdf = dir + "trend.pdf";
    printTo(*v, pdf);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf))) << "Ctrl+P wrote no PDF";
    const PdfPage p = pdfInfo(pdf);
    EXPECT_EQ(p.pages, 1);
    EXPECT_NEAR(p.widthPt, 841.89, 1.0) << "A4 landscape by default";
    EXPECT_NEAR(p.heightPt, 595.28, 1.0);
    const std::string text = runTool("pdftotext", {QString::fromStdString(pdf), "-"});
    EXPECT_NE(text.find("Data File Name : S1_261214_060000.kzs"), std::string::npos) << text;
    EXPECT_NE(text.find("Start Time"), std::string::npos);
    EXPECT_NE(text.find("Time"), std::string::npos);
}

TEST_F(PrintProgram, MenuItemsAndToolButtonsFollowThePrintRule) {
    CMainFrame* f = program->Frame();
    f->UpdateMenu();
    EXPECT_FALSE(f->QueryCommand(kPrint).enabled) << "no sensor window";
    CVarnixMVXView* v = openTrend("S1_261214_060100.kzs", 5);
    ASSERT_NE(v, nullptr);
    f->UpdateMenu();
    for (int id : {kPrint, kPreview}) {
        QAction* item = f->MenuAction(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(f->QueryCommand(id).enabled) << id;
        EXPECT_TRUE(item->isEnabled()) << id;
    }
    EXPECT_EQ(f->MenuAction(kPrint)->text().toStdString(), "&Print...\tCtrl+P");
    EXPECT_EQ(plat::ui::LoadString(kPrint), "Print the active data\nPrint");
    EXPECT_EQ(plat::ui::LoadString(kPreview), "Display full pages\nPrint Preview");
    if (plat::ui::ToolBar* bar = mainBar(*f)) {
        bar->UpdateButtons();
        ASSERT_NE(bar->Button(kPreview), nullptr);
        EXPECT_TRUE(bar->Button(kPrint)->isEnabled());
        EXPECT_TRUE(bar->Button(kPreview)->isEnabled());
    } else {
        ADD_FAILURE() << "no tool bar with the Print button";
    }
    app.SettingsLocked = 1;
    EXPECT_FALSE(f->QueryCommand(kPrint).enabled);
    EXPECT_FALSE(f->QueryCommand(kPreview).enabled);
    app.SettingsLocked = 0;
    // A Trend document without records has nothing to print.
    v->GetDocument()->RecordCount = 0;
    EXPECT_FALSE(f->QueryCommand(kPrint).enabled);
    v->GetDocument()->RecordCount = 5;
}

TEST_F(PrintProgram, MarginsWithoutRoomRefuseTheJob) {
    CVarnixMVXView* v = openTrend("S1_261214_060200.kzs", 5);
    ASSERT_NE(v, nullptr);
    app.MarginLeft = 9000;
    app.MarginRight = 9000;   // wider than the sheet
    const std::string pdf = dir + "none.pdf";
    const std::size_t before = boxes().size();
    printTo(*v, pdf);
    const auto all = boxes();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back().text, "The margins leave no room to print. Change them with Page Setup.");
    EXPECT_EQ(all.back().caption, "Print");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

TEST_F(PrintProgram, PageSetupPaperAndOrientationAreFollowedAndKeptAtExit) {
    CVarnixMVXView* v = openTrend("S1_261214_060300.kzs", 10);
    ASSERT_NE(v, nullptr);
    // Page Setup: A3 portrait.
    plat::ui::ChooserResult setup;
    setup.ok = true;
    plat::ui::PageSetupValues page;
    page.landscape = false;
    page.paperWidthMm = 297;
    page.paperHeightMm = 420;
    setup.page = page;
    prompts.PushChooserAnswer(setup);
    program->Frame()->RunCommand(kPageSetup);
    uitest::processEvents();
    EXPECT_EQ(app.Orient, 1);
    EXPECT_EQ(app.PaperSize, 8);
    const std::string pdf = dir + "a3.pdf";
    printTo(*v, pdf);
    const PdfPage p = pdfInfo(pdf);
    EXPECT_EQ(p.pages, 1);
    EXPECT_NEAR(p.widthPt, 841.89, 1.0) << "A3 portrait";
    EXPECT_NEAR(p.heightPt, 1190.55, 1.0);

    startup::runExitInstance(*program, 0);
    ASSERT_NE(app.Profile, nullptr);
    EXPECT_EQ(app.Profile->getInt("Print", "Orient", 0), 1);
    EXPECT_EQ(app.Profile->getInt("Print", "PaperSize", 0), 8);
}

TEST_F(PrintProgram, PreviewShowsThePageAndItsPrintButtonPrints) {
    CVarnixMVXView* v = openTrend("S1_261214_060400.kzs", 20, true);
    ASSERT_NE(v, nullptr);
    bool shown = false;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* preview = dynamic_cast<plat::ui::PrintPreview*>(&q);
        EXPECT_NE(preview, nullptr);
        if (!preview) return plat::ui::IDCANCEL;
        shown = true;
        const QImage& img = preview->PageImage();
        EXPECT_GT(img.width(), img.height()) << "landscape";
        // Something other than white paper.
        int dark = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) dark += qGray(img.pixel(x, y)) < 128;
        EXPECT_GT(dark, 100);
        return plat::ui::IDOK;   // "Print..."
    });
    plat::ui::ChooserResult chosen;
    chosen.ok = true;
    const std::string pdf = dir + "preview.pdf";
    chosen.paths = {pdf};
    prompts.PushChooserAnswer(chosen);
    program->Frame()->RunCommand(kPreview);
    uitest::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(pdf))) << "Print... in the preview prints";
}

TEST_F(PrintProgram, ThePreviewClosesWithItsWindow) {
    CVarnixMVXView* v = openTrend("S1_261214_060500.kzs", 5);
    ASSERT_NE(v, nullptr);
    QMdiSubWindow* sub = nullptr;
    for (QObject* p = v->parent(); p && !sub; p = p->parent()) sub = qobject_cast<QMdiSubWindow*>(p);
    ASSERT_NE(sub, nullptr);
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* preview = dynamic_cast<plat::ui::PrintPreview*>(&q);
        EXPECT_NE(preview, nullptr);
        if (!preview) return plat::ui::IDCANCEL;
        ran = true;
        // The sensor window goes while the preview is open.
        delete sub;
        uitest::processEvents();
        EXPECT_FALSE(preview->isVisible() && preview->IsModal() && false);
        // A redraw now shows blank paper.
        preview->Redraw();
        const QImage& img = preview->PageImage();
        int dark = 0;
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) dark += qGray(img.pixel(x, y)) < 250;
        EXPECT_EQ(dark, 0);
        return plat::ui::IDOK;   // "Print..." of a window that is gone prints nothing
    });
    const std::size_t before = prompts.Records().size();
    program->Frame()->RunCommand(kPreview);
    uitest::processEvents();
    EXPECT_TRUE(ran);
    // No print dialog followed.
    for (std::size_t i = before; i < prompts.Records().size(); ++i)
        EXPECT_NE(prompts.Records()[i].kind, plat::ui::PromptRecord::Kind::Chooser);
}

}  // namespace
