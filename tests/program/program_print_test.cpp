// Printing a sensor window's graph in the program: Ctrl+P on a generated
// Trend file answered with a PDF file name writes one page on the program's
// printer setup, the menu items and tool buttons follow the print rule,
// margins without room refuse the job, Page Setup's paper and orientation
// are followed, the preview shows the page and closes with its window, the
// printer's orientation and paper go back to the profile at exit, every page
// kind's PDF has the marks of its preview, and an Analog file and a Trend
// measured live from the simulated unit print into PDFs.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/printing.h"
#include "platform/ui/string_table.h"
#include "program/startup_sequence.h"
#include "resources/mainframe_resources.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/print_page_compare.h"
#include "tests/support/program_fixture.h"
#include "tools/datagen/datagen.h"
#include "view/panels/print_page.h"
#include "view/panels/print_renderers.h"
#include "view/drawing_objects.h"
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

// The words of a PDF's first page with their boxes (points, y down).
struct PdfWord {
    double xMin, yMin, xMax, yMax;
    std::string text;
};
std::vector<PdfWord> pdfWords(const std::string& file) {
    const std::string html = runTool("pdftotext", {"-bbox", QString::fromStdString(file), "-"});
    std::vector<PdfWord> out;
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
    return out;
}
std::vector<PdfWord> wordsNamed(const std::vector<PdfWord>& all, const std::string& text) {
    std::vector<PdfWord> out;
    for (const PdfWord& w : all)
        if (w.text == text) out.push_back(w);
    return out;
}

class PrintProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        // A profile of this test's own, starting from the default printer setup.
        const std::string profileDir = testenv::makeTempDir("printprofile");
        setenv("CORVANE_PROFILE", (profileDir + "/corvane.ini").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(startProgram("print", 1200, 800));
        ASSERT_NE(app.Profile, nullptr);
        program->readProfileGeneralAndPrint();
        // The colours as start-up reads them (the defaults of an empty profile).
        app.LoadColorSettings(*app.Profile);
        view::BuildDrawingObjects(app, true);
        ASSERT_EQ(app.Orient, 2);
        ASSERT_EQ(app.PaperSize, 9);
    }

    void TearDown() override {
        testsupport::SimProgramFixture::TearDown();
        unsetenv("CORVANE_PROFILE");
    }

    // `doc` saved as `name` and opened in the program; its window.
    CVarnixMVXView* openSaved(const std::string& name, CVarnixMVXDoc& doc) {
        const std::string file = dir + name;
        if (!datagen::Save(doc, file)) return nullptr;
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
    // A generated Trend opened; with `bars` the bars of its traces beside it,
    // with `span` that row of the time spans.
    CVarnixMVXView* openTrend(const std::string& name, int records, bool bars = false, int span = -1) {
        auto doc = datagen::MakeTrendDocument(records);
        if (bars) datagen::SetTwoGraphs(*doc);
        if (span >= 0) view::TimeSpanIndexRaw(*doc) = span;
        return openSaved(name, *doc);
    }
    // A generated Scan spectrum with its sub-trend beside it, opened.
    CVarnixMVXView* openScanPair(const std::string& name, int records) {
        auto doc = datagen::MakeScanDocumentWithAnalogs(records);
        datagen::SetTwoGraphs(*doc);
        return openSaved(name, *doc);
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
    // Ctrl+P on v into `name` in the test's folder: one A4 landscape page.
    std::string printA4Landscape(CVarnixMVXView& v, const std::string& name) {
        const std::string pdf = dir + name;
        printTo(v, pdf);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(pdf))) << "Ctrl+P wrote no PDF";
        const PdfPage p = pdfInfo(pdf);
        EXPECT_EQ(p.pages, 1);
        EXPECT_NEAR(p.widthPt, 841.89, 1.0);
        EXPECT_NEAR(p.heightPt, 595.28, 1.0);
        return pdf;
    }
    // The preview (57609) of the active window's page, closed without printing.
    QImage previewPage() {
        QImage page;
        prompts.PushDialogAction([&](QDialog& q) {
            if (auto* preview = dynamic_cast<plat::ui::PrintPreview*>(&q)) page = preview->PageImage().copy();
            return plat::ui::IDCANCEL;
        });
        program->Frame()->RunCommand(kPreview);
        uitest::processEvents();
        return page.convertToFormat(QImage::Format_RGB32);
    }
    // The colours of the lines, bars and marks of v's page, drawn once more
    // by the renderer the program prints with.
    std::set<QRgb> markColours(CVarnixMVXView& v) {
        QImage sheet = plat::ui::MakePreviewPage(panels::PrinterSetupOf(app), 100 / 25.4);
        printcompare::InkDC dc(&sheet);
        panels::PrintViewPage(v, dc);
        return dc.MarkColours();
    }
    // Ctrl+P on v into a PDF, rasterised at 100 dpi without anti-aliasing,
    // against the 100 dpi preview of the same page.
    void expectPdfLikeItsPreview(CVarnixMVXView& v, const std::string& what) {
        const std::string pdf = dir + what + ".pdf";
        printTo(v, pdf);
        ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf))) << what << ": Ctrl+P wrote no PDF";
        EXPECT_EQ(pdfInfo(pdf).pages, 1) << what;
        const QImage printed = printcompare::RasterisePdf(pdf, 100);
        const QImage preview = previewPage();
        printcompare::ExpectSameMarks(preview, printed, markColours(v), what, dir + what);
    }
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
    CVarnixMVXView* v = openTrend("S1_261214_060400.kzs", 600, true, 4);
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
        if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
            img.save(QString::fromStdString(std::string(out) + "/print-preview.png"));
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

// On a screen smaller than the page at 100 dpi the whole preview window is
// on the screen: the page shown whole, smaller, in its proportions, and the
// buttons above it.
TEST_F(PrintProgram, PreviewFitsASmallScreen) {
    CVarnixMVXView* v = openTrend("S1_261214_060450.kzs", 60);
    ASSERT_NE(v, nullptr);
    QRect area, window;
    std::vector<std::pair<int, QRect>> controls;
    QSize shown, page;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* preview = dynamic_cast<plat::ui::PrintPreview*>(&q);
        EXPECT_NE(preview, nullptr);
        if (!preview) return plat::ui::IDCANCEL;
        area = q.screen()->availableGeometry();
        window = q.frameGeometry();
        for (int id : {plat::ui::IDOK, plat::ui::IDCANCEL, plat::ui::IDC_PREVIEW_PAGE})
            if (QWidget* c = preview->GetDlgItem(id))
                controls.emplace_back(id, c->geometry());
        if (auto* label = qobject_cast<QLabel*>(preview->GetDlgItem(plat::ui::IDC_PREVIEW_PAGE)))
            shown = label->pixmap().size();
        page = preview->PageImage().size();
        return plat::ui::IDCANCEL;
    });
    program->Frame()->RunCommand(kPreview);
    uitest::processEvents();
    ASSERT_TRUE(area.width() < page.width() + 16 || area.height() < page.height() + 44)
        << "the test screen holds the page at 100 dpi";
    EXPECT_TRUE(area.contains(window)) << window.x() << "," << window.y() << " " << window.width() << "x"
                                       << window.height();
    ASSERT_EQ(controls.size(), 3u);
    for (const auto& [id, r] : controls)
        EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(r)) << id;
    // The whole page, in its proportions.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE(shown.width(), area.width());
    EXPECT_NEAR(double(shown.width()) / shown.height(), double(page.width()) / page.height(), 0.01);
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
        EXPECT_TRUE(preview->isVisible());
        // The sensor window goes while the preview is open: the preview
        // closes as its Cancel does, before anyone answers it.
        delete sub;
        uitest::processEvents();
        EXPECT_FALSE(preview->isVisible());
        EXPECT_EQ(preview->result(), plat::ui::IDCANCEL);
        // A redraw now shows blank paper.
        preview->Redraw();
        const QImage& img = preview->PageImage();
        int dark = 0;
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) dark += qGray(img.pixel(x, y)) < 250;
        EXPECT_EQ(dark, 0);
        return plat::ui::IDOK;   // too late: the preview ended with Cancel
    });
    const std::size_t before = prompts.Records().size();
    program->Frame()->RunCommand(kPreview);
    uitest::processEvents();
    EXPECT_TRUE(ran);
    // No print dialog followed.
    for (std::size_t i = before; i < prompts.Records().size(); ++i)
        EXPECT_NE(prompts.Records()[i].kind, plat::ui::PromptRecord::Kind::Chooser);
}

TEST_F(PrintProgram, ScanSpectrumWithItsSubTrendPrintsLegendAndTheScreensWindow) {
    CVarnixMVXView* v = openScanPair("S1_261214_070000.kzs", 200);
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    ASSERT_EQ(d.MeasurementMode, 1);
    ASSERT_EQ(view::TwoGraphs(d), 1);
    ASSERT_EQ(panels::PageKindOf(d), 2);
    const std::string pdf = dir + "scanpair.pdf";
    printTo(*v, pdf);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf))) << "Ctrl+P wrote no PDF";
    const PdfPage p = pdfInfo(pdf);
    EXPECT_EQ(p.pages, 1);
    EXPECT_NEAR(p.widthPt, 841.89, 1.0);
    const auto words = pdfWords(pdf);
    ASSERT_FALSE(words.empty());
    constexpr double kMm = 72.0 / 25.4;
    // The header: 1800 of 10,000 of the usable width right of the left margin
    // (A4 landscape, one-inch margins: 54.0 mm).
    const auto data = wordsNamed(words, "Data");
    ASSERT_FALSE(data.empty());
    EXPECT_NEAR(data.front().xMin, 54.0 * kMm, 1.0);
    // The time block and below it the legend at the left margin: the five
    // m/z lines, then the sub data's "T.P.".
    auto atLeft = [&](const PdfWord& w) { return std::abs(w.xMin - 25.4 * kMm) < 1.0; };
    const auto trend = wordsNamed(words, "Trend");
    ASSERT_EQ(trend.size(), 1u);
    EXPECT_TRUE(atLeft(trend.front()));
    const PdfWord* tp = nullptr;
    for (const PdfWord& w : words)
        if (w.text == "T.P." && atLeft(w)) tp = &w;
    ASSERT_NE(tp, nullptr) << "no T.P. in the legend";
    EXPECT_GT(tp->yMin, trend.front().yMax);
    // Five m/z lines above it (their names are blank without a gas-name table).
    EXPECT_GT(tp->yMin - trend.front().yMax, 5 * 1.3 * (trend.front().yMax - trend.front().yMin) - 1.0);
    for (const char* w : {"Measurement", "Elapse", "m/z", "Time"})
        EXPECT_FALSE(wordsNamed(words, w).empty()) << w;
    // The trend starts and ends at the screen's window records (it fits the
    // time span), labelled with date and time at the trend's two ends.
    ASSERT_LE(d.Record(v->LastShownRecord)->ElapsedSeconds - d.Record(v->FirstShownRecord)->ElapsedSeconds,
              view::kTimeSpans[view::TimeSpanIndex(d)].seconds);
    char end[32], start[32];
    std::time_t te = std::time_t(d.Record(v->LastShownRecord)->TimeStamp),
                ts = std::time_t(d.Record(v->FirstShownRecord)->TimeStamp);
    std::strftime(end, sizeof end, "%m/%d-%H:%M:%S", std::localtime(&te));
    std::strftime(start, sizeof start, "%m/%d-%H:%M:%S", std::localtime(&ts));
    const auto endWords = wordsNamed(words, end), startWords = wordsNamed(words, start);
    ASSERT_EQ(endWords.size(), 1u) << end;
    ASSERT_EQ(startWords.size(), 1u) << start;
    EXPECT_LT(startWords.front().xMax, endWords.front().xMin);
    EXPECT_NEAR(startWords.front().yMin, endWords.front().yMin, 1.0);
    // The axis title is the lowest "Time" ("Start Time" is at the top).
    auto tWord = wordsNamed(words, "Time");
    ASSERT_FALSE(tWord.empty());
    const PdfWord title = *std::max_element(tWord.begin(), tWord.end(),
                                            [](const PdfWord& a, const PdfWord& b) { return a.yMin < b.yMin; });
    EXPECT_GT(title.xMin, startWords.front().xMax) << "Time centred under the trend";
    EXPECT_LT(title.xMax, endWords.front().xMin);
}

// Every page kind printed into a PDF and rasterised at 100 dpi without
// anti-aliasing has the lines, bars and marks of its 100 dpi preview: each
// of their pixels finds its colour within a pixel in the other image.
TEST_F(PrintProgram, PrintedPagesHaveTheMarksOfTheirPreview) {
    struct Case {
        const char* what;
        std::function<CVarnixMVXView*()> open;
        int kind;
    } cases[] = {
        {"trend", [&] { return openTrend("S1_261214_080000.kzt", 600, false, 4); }, 3},
        {"trend-bars", [&] { return openTrend("S1_261214_080100.kzt", 600, true, 4); }, 4},
        {"scan", [&] { auto d = datagen::MakeScanDocument(30); return openSaved("S1_261214_080200.kzs", *d); }, 1},
        {"scan-pair", [&] { return openScanPair("S1_261214_080300.kzs", 200); }, 2},
        {"analog", [&] { auto d = datagen::MakeAnalogDocument(); return openSaved("S1_261214_080400.kza", *d); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVarnixMVXView* v = c.open();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(panels::PageKindOf(*v->GetDocument()), c.kind);
        expectPdfLikeItsPreview(*v, c.what);
    }
}

// A generated Analog sweep (".kza") printed into a PDF: one A4 landscape
// page with the header, the axis captions, the time block and the labels of
// the calibration points.
TEST_F(PrintProgram, AnalogFilePrintsItsSweepIntoAPdf) {
    auto doc = datagen::MakeAnalogDocument();
    CVarnixMVXView* v = openSaved("S2_261214_090000.kza", *doc);
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = *v->GetDocument();
    ASSERT_EQ(panels::PageKindOf(d), 5);
    const std::string pdf = printA4Landscape(*v, "analog.pdf");
    const std::string text = runTool("pdftotext", {QString::fromStdString(pdf), "-"});
    EXPECT_NE(text.find("Data File Name : S2_261214_090000.kza , Sensor " + std::to_string(d.SensorNumber)),
              std::string::npos)
        << text;
    for (const char* t : {"Measurement", "Elapse time", "m/z", "Ion Current(A)"})
        EXPECT_NE(text.find(t), std::string::npos) << t;
    const auto words = pdfWords(pdf);
    constexpr double kMm = 72.0 / 25.4;
    const auto data = wordsNamed(words, "Data");
    ASSERT_FALSE(data.empty());
    EXPECT_NEAR(data.front().xMin, 54.0 * kMm, 1.0) << "the header 1800 scale units right of the left margin";
    // Each shown calibration point is labelled with its mass number inside
    // the graph, above the row of mass numbers under it.
    std::map<long, int> rows;
    for (const PdfWord& w : words)
        if (!w.text.empty() && std::all_of(w.text.begin(), w.text.end(), ::isdigit)) ++rows[std::lround(w.yMin)];
    ASSERT_FALSE(rows.empty());
    const double axisRow = double(std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                                      return a.second < b.second;
                                  })->first);
    const view::AnalogRange shown = view::ShownAnalogRange(d);
    int points = 0;
    for (int m = 1; m <= 400; ++m) {
        const doc::CalibrationEntry& e = d.CalibrationTable[m];
        const long long at = e.PointDac;
        if (!e.PointFlag || at < (long long)shown.first || at > (long long)shown.last) continue;
        ++points;
        const auto named = wordsNamed(words, std::to_string(m));
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const PdfWord& w) { return w.yMax < axisRow - 2; }))
            << "calibration point " << m;
    }
    EXPECT_GT(points, 0);
}

// A Trend measured live from the simulated unit: Ctrl+P during the
// measurement gives one page headed by the sensor and its recipe, and once
// the measurement stops the PDF has the marks of the preview.
TEST_F(PrintProgram, LiveTrendFromTheSimulatedUnitPrintsIntoAPdf) {
    app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
    app.SensorTypeCount = 1;
    connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}, {44, 1}, {18, 1}});
    useSensor(1, 0, 62);
    app.Sensor[1].SaveFolder = dir + "data/";   // the automatic save at the stop
    loopbackAddresses();
    ASSERT_TRUE(startSim(1, 5));
    ASSERT_TRUE(connectSensor1());
    sensorwindow::CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    auto* v = w->findChild<CVarnixMVXView*>("graphView");
    ASSERT_NE(v, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 20; }, 20000)) << d.RecordCount << " records";
    ASSERT_EQ(panels::PageKindOf(d), 3);

    const std::string live = printA4Landscape(*v, "live.pdf");
    const std::string text = runTool("pdftotext", {QString::fromStdString(live), "-"});
    EXPECT_NE(text.find(", Sensor 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Recipe No : 62 , Recipe Name : Trend recipe"), std::string::npos) << text;
    for (const char* t : {"Start Time", "Elapse time", "Time"}) EXPECT_NE(text.find(t), std::string::npos) << t;

    w->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0; }));
    uitest::processEvents();
    expectPdfLikeItsPreview(*v, "live-stopped");
}

}  // namespace
