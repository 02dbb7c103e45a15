// The colour chooser's custom colours, page set-up values, paper sizes and
// device capabilities of printouts, the one-page preview under a script, and
// child frames: close veto, restore hook, system-menu Close, bar layout.
#include <QAction>
#include <QColorDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QTest>
#include <QToolBar>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/core/registry_profile.h"
#include "platform/ui/dc.h"
#include "platform/ui/frame.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/printing.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/window_hooks.h"
#include "platform/ui/window_geometry.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using namespace plat::ui;

namespace {

// Installs a scripted backend by address for the length of one test. TearDown takes it out again
// while the member still exists. The aliases below reuse this fixture under other suite names.
struct Scripted : ::testing::Test {
    void SetUp() override { SetPromptBackend(&script); }
    void TearDown() override { SetPromptBackend(nullptr); }
    ScriptedBackend script;
};

// Sixteen different colours, from RGB(0, 255, 100) at index 0 to RGB(150, 105, 100) at index 15,
// so a lost or swapped entry shows up in a comparison. The result is the same on each call, so a
// second call serves as the expected value.
std::array<COLORREF, 16> someCustom() {
    std::array<COLORREF, 16> c{};
    for (int i = 0; i < 16; ++i)
        c[std::size_t(i)] = RGB(i * 10, 255 - i * 10, 100);
    return c;
}

}  // namespace

// --- colour chooser ---------------------------------------------------------------

using ColourChooser = Scripted;

// The custom row is both input and output: after OK it holds the sixteen colours of the answer
// instead of those passed in.
TEST_F(ColourChooser, OkReturnsTheColourAndTheCustomRowAsLeft) {
    auto custom = someCustom();
    ChooserResult answer;
    answer.ok = true;
    answer.colour = RGB(1, 2, 3);
    answer.customColours.assign(16, RGB(9, 9, 9));
    script.PushChooserAnswer(answer);
    EXPECT_EQ(ChooseColour(RGB(255, 0, 0), custom), std::optional<COLORREF>(RGB(1, 2, 3)));
    for (COLORREF c : custom)
        EXPECT_EQ(c, RGB(9, 9, 9));
}

TEST_F(ColourChooser, PlainArraysOfTheSettingsWorkToo) {
    COLORREF custom[16] = {};
    ChooserResult answer;
    answer.ok = true;
    answer.colour = RGB(4, 5, 6);
    answer.customColours.assign(16, RGB(7, 7, 7));
    script.PushChooserAnswer(answer);
    EXPECT_EQ(ChooseColour(0, custom), std::optional<COLORREF>(RGB(4, 5, 6)));
    // The last slot is the one checked, because a copy that stopped short would leave it at zero.
    EXPECT_EQ(custom[15], RGB(7, 7, 7));
}

TEST_F(ColourChooser, CancelLeavesTheCustomRowAndPlainOkKeepsIt) {
    auto custom = someCustom();
    // PushAnswer gives a bare button with no colours attached. Cancel yields an empty optional,
    // while OK yields the colour that was proposed, and in both cases the custom row must equal a
    // fresh someCustom().
    script.PushAnswer(IDCANCEL);
    EXPECT_FALSE(ChooseColour(RGB(255, 0, 0), custom).has_value());
    EXPECT_EQ(custom, someCustom());
    script.PushAnswer(IDOK);
    EXPECT_EQ(ChooseColour(RGB(255, 0, 0), custom), std::optional<COLORREF>(RGB(255, 0, 0)));
    EXPECT_EQ(custom, someCustom());
}

// --- page set-up -------------------------------------------------------------------------

using PageSetupTest = Scripted;

TEST_F(PageSetupTest, ChosenMarginsAndOrientationComeBack) {
    PageSetupValues v;
    ChooserResult answer;
    answer.ok = true;
    // Margins are in thousandths of an inch, so 500 is half an inch. The paper size is in
    // millimetres and stays in portrait order, with the orientation carried by the separate flag.
    answer.page = PageSetupValues{{500, 750, 1000, 1250}, true, 215.9, 279.4};
    script.PushChooserAnswer(answer);
    ASSERT_TRUE(PageSetupDialog(v));
    EXPECT_EQ(v.margins, (Rect{500, 750, 1000, 1250}));
    EXPECT_TRUE(v.landscape);

    script.PushAnswer(IDCANCEL);
    // A copy goes into the cancelled dialog so that v remains as the reference to compare with.
    PageSetupValues kept = v;
    EXPECT_FALSE(PageSetupDialog(kept));
    EXPECT_EQ(kept, v);
    // A plain OK keeps the proposal exactly.
    script.PushAnswer(IDOK);
    // Margins such as 1005 and 333 are not whole millimetres or hundredths of an inch, so a
    // conversion there and back with rounding would break the exact comparison.
    PageSetupValues odd{{1005, 0, 333, 2500}, false, 100.0, 150.0};
    const PageSetupValues proposed = odd;
    EXPECT_TRUE(PageSetupDialog(odd));
    EXPECT_EQ(odd, proposed);
}

// The margins must survive the trip through QPrinter exactly, but the paper size gets half a
// millimetre of slack, because Qt may express it in whole points: 210 mm is about 595.3 points.
TEST(PageSetupValuesTest, PrinterRoundTripKeepsThousandthsOfAnInch) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const PageSetupValues v{{500, 750, 1000, 1250}, true, 210.0, 297.0};
    ApplyPageSetup(printer, v);
    const PageSetupValues back = ReadPageSetup(printer);
    EXPECT_EQ(back.margins, v.margins);
    EXPECT_TRUE(back.landscape);
    EXPECT_NEAR(back.paperWidthMm, 210.0, 0.5);
    EXPECT_NEAR(back.paperHeightMm, 297.0, 0.5);
    // The result is in tenths of a millimetre with the orientation applied, so 210.0 x 297.0 in
    // landscape gives 2970 x 2100.
    EXPECT_EQ(PageSizeLometric(v), (Size{2970, 2100}));
}

// --- printouts --------------------------------------------------------------------------------

TEST(PrintDCCaps, PageSizeIsKnownBeforeTheFirstPage) {
    // The same width is asked for before StartDoc, after it and inside a page. A caller can
    // therefore lay out a printout before it starts the document.
    const std::string dir = testenv::makeTempDir("print");
    PrintDC a4(dir + "a4.pdf");
    EXPECT_EQ(a4.GetDeviceCaps(HORZSIZE), 210);
    EXPECT_EQ(a4.GetDeviceCaps(VERTSIZE), 297);
    EXPECT_EQ(a4.GetDeviceCaps(LOGPIXELSX), 300);
    ASSERT_TRUE(a4.StartDoc("caps"));
    EXPECT_EQ(a4.GetDeviceCaps(HORZSIZE), 210);
    ASSERT_TRUE(a4.StartPage());
    EXPECT_EQ(a4.GetDeviceCaps(HORZSIZE), 210);
    a4.EndPage();
    a4.EndDoc();
}

TEST(PrintDCCaps, AnyPaperSizeAndOrientation) {
    const std::string dir = testenv::makeTempDir("print");
    struct Case {
        double w, h;
        bool landscape;
        // The expected size in whole millimetres after the orientation is applied: w and h are
        // given in portrait order, so 297 x 420 in landscape reports 420 x 297.
        int horz, vert;
    } cases[] = {{215.9, 279.4, false, 215, 279}, {215.9, 279.4, true, 279, 215}, {100, 150, false, 100, 150},
                 {297, 420, true, 420, 297}};
    for (const Case& c : cases) {
        PrintDC dc(dir + "p.pdf", c.w, c.h, c.landscape, 200);
        // The tolerance of 1 accepts both ways of making 215.9 whole, 215 by cutting and 216 by
        // rounding.
        EXPECT_NEAR(dc.GetDeviceCaps(HORZSIZE), c.horz, 1) << c.w << "x" << c.h;
        EXPECT_NEAR(dc.GetDeviceCaps(VERTSIZE), c.vert, 1) << c.w << "x" << c.h;
        ASSERT_TRUE(dc.StartDoc("size"));
        ASSERT_TRUE(dc.StartPage());
        dc.MoveTo(0, 0);
        dc.LineTo(100, -100);
        dc.EndPage();
        EXPECT_TRUE(dc.EndDoc());
    }
}

// --- preview -------------------------------------------------------------------------------------

using PreviewTest = Scripted;

// The page is drawn by the callback, and the scripted action fetches its image while the dialog is
// open. The action's return value then becomes the result of DoModal.
TEST_F(PreviewTest, TheScriptAnswersThePreviewAndItShowsThePage) {
    PageSetupValues a4;
    int renders = 0;
    auto render = [&](DC& dc) {
        ++renders;
        EXPECT_EQ(dc.GetDeviceCaps(HORZSIZE), 210);
        // Units are tenths of a millimetre and y runs negative down the page. At 2 pixels per
        // millimetre the box covers x from 20 to 220 and y from 20 to 120 in the image.
        dc.FillSolidRect({100, -100, 1100, -600}, RGB(0, 0, 0));  // 10 cm x 5 cm, 1 cm from the corner
    };
    QImage seen;
    script.PushDialogAction([&](QDialog& d) {
        // The backend hands over a plain QDialog, so the cast goes down through Dialog to
        // PrintPreview. It holds because the preview is the dialog this action was queued for.
        seen = static_cast<PrintPreview&>(static_cast<Dialog&>(d)).PageImage();
        return IDOK;
    });
    PrintPreview preview(render, a4);
    EXPECT_EQ(preview.DoModal(), IDOK);
    EXPECT_GE(renders, 1);
    ASSERT_EQ(seen.size(), QSize(420, 594));  // 2 pixels per millimetre
    // The mask drops the alpha byte, so only red, green and blue are compared. The three points
    // lie well away from the edges of the box, where smoothing could change a pixel.
    EXPECT_EQ(seen.pixel(40, 40) & 0xFFFFFF, 0u);         // 20 mm, 20 mm: inside
    EXPECT_EQ(seen.pixel(300, 40) & 0xFFFFFF, 0xFFFFFFu);  // right of the box
    EXPECT_EQ(seen.pixel(40, 15) & 0xFFFFFF, 0xFFFFFFu);   // above it
    const auto rec = script.Records();
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec.back().dialogId, IDD_PRINT_PREVIEW);

    script.PushAnswer(IDCANCEL);
    PrintPreview again(render, a4);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

// --- child frames ------------------------------------------------------------------------------------

namespace {

// Built on first use and then shared, so both frames in the layout test get bars with identical
// ids. The saved layout can then be applied to a frame other than the one it came from.
const ToolBarTemplate& toolsBar() {
    static const ToolBarTemplate t{9501, "Tools", 16, 15, {{32800, "A"}, {32801, "B"}}};
    return t;
}
const ToolBarTemplate& modeBar() {
    static const ToolBarTemplate t{9502, "Mode", 16, 15, {{32802, "M"}}};
    return t;
}

// The main frame is shown before a child is added, because Qt reports a widget as visible only
// when its ancestors are visible too.
struct FrameFixture : ::testing::Test {
    void SetUp() override {
        main.resize(900, 700);
        main.show();
    }
    // The tests ask for SubWindow() after this returns, when the frame has been placed in the main
    // frame.
    ChildFrame* addChild() {
        auto* f = new ChildFrame();
        f->SetView(new View);
        main.AddChild(f);
        return f;
    }
    MainFrame main;
};

}  // namespace

TEST_F(FrameFixture, CloseHandlerMayRefuseButDestroyWindowIsNotAsked) {
    ChildFrame* f = addChild();
    // A QPointer turns null when its object is deleted, which lets the test ask about the window
    // after it has gone.
    QPointer<QMdiSubWindow> sub = f->SubWindow();
    bool allow = false;
    int asked = 0;
    SetCloseHandler(f, [&] {
        ++asked;
        return allow;
    });
    EXPECT_FALSE(RequestClose(f));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sub && sub->isVisible());
    // The close box and Ctrl+F4 go the same way.
    EXPECT_FALSE(sub->close());
    EXPECT_EQ(asked, 2);

    // Destroying the window bypasses the handler, so the count stays at 2 even though allow is
    // still false. The deletion may be deferred, hence the flush before looking at the pointer.
    f->DestroyWindow();
    EXPECT_EQ(asked, 2);
    uitest::flushDeletes();
    EXPECT_TRUE(sub.isNull());
}

TEST_F(FrameFixture, CloseHandlerAllowingLetsTheWindowGo) {
    ChildFrame* f = addChild();
    QPointer<QMdiSubWindow> sub = f->SubWindow();
    SetCloseHandler(f, [] { return true; });
    EXPECT_TRUE(RequestClose(f));
    uitest::flushDeletes();
    EXPECT_TRUE(sub.isNull());
}

// Disabling the system Close has to act in two places, the menu entry and the close() path, and
// enabling it has to undo both.
TEST_F(FrameFixture, GreyedSystemCloseRefusesTheCloseBox) {
    ChildFrame* f = addChild();
    QMdiSubWindow* sub = f->SubWindow();
    EnableSystemClose(f, false);
    EXPECT_FALSE(IsSystemCloseEnabled(f));
    QAction* close = nullptr;
    // The entry is found by its standard shortcut, so the search does not depend on the caption.
    for (QAction* a : sub->systemMenu()->actions())
        if (a->shortcut() == QKeySequence(QKeySequence::Close))
            close = a;
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(sub->close());
    EnableSystemClose(f, true);
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(RequestClose(f));
}

// The hook reacts to a return to normal from either state and not to entering one: maximising
// leaves the count at 0, the restore makes it 1, and minimising and restoring makes it 2.
TEST_F(FrameFixture, RestoreHookRunsAfterMaximisedOrMinimisedOnly) {
    ChildFrame* f = addChild();
    QMdiSubWindow* sub = f->SubWindow();
    int restores = 0;
    SetRestoreHandler(f, [&] { ++restores; });
    sub->showMaximized();
    EXPECT_EQ(restores, 0);
    sub->showNormal();
    EXPECT_EQ(restores, 1);
    sub->showMinimized();
    sub->showNormal();
    EXPECT_EQ(restores, 2);
}

TEST_F(FrameFixture, MinimumSizeOfAChildFrame) {
    ChildFrame* f = addChild();
    SetMinTrackSize(f, 350, 320);
    // Both sides ask for less than the minimum, so each must be held at its own limit. The checks
    // use "at least" because the window may be larger than the limit.
    f->SubWindow()->resize(120, 120);
    EXPECT_GE(f->SubWindow()->width(), 350);
    EXPECT_GE(f->SubWindow()->height(), 320);
}

TEST_F(FrameFixture, BarLayoutIsSavedAndRestored) {
    const std::string dir = testenv::makeTempDir("bars");
    plat::RegistryProfile profile(dir + "profile.ini");
    {
        ChildFrame* f = addChild();
        f->AddToolBar(toolsBar());
        f->AddToolBar(modeBar());
        ASSERT_TRUE(EnableBarDocking(*f, 9501, Qt::AllToolBarAreas));
        ASSERT_TRUE(DockControlBar(*f, 9501, Qt::LeftToolBarArea));
        // Hiding the second bar puts a visibility change into the saved state as well as a docking
        // side.
        f->ShowControlBar(9502, false);
        EXPECT_EQ(BarDockSide(*f, 9501), Qt::LeftToolBarArea);
        // The layout is read from the live frame, so it is saved before DestroyWindow.
        SaveBarLayout(*f, profile, "Settings", "ToolBarState2");
        f->DestroyWindow();
    }
    ChildFrame* g = addChild();
    g->AddToolBar(toolsBar());
    g->AddToolBar(modeBar());
    // A new frame starts with the bar at the top. This shows that the left side seen after loading
    // comes from the profile and not from the first frame.
    EXPECT_EQ(BarDockSide(*g, 9501), Qt::TopToolBarArea);
    ASSERT_TRUE(LoadBarLayout(*g, profile, "Settings", "ToolBarState2"));
    EXPECT_EQ(BarDockSide(*g, 9501), Qt::LeftToolBarArea);
    EXPECT_FALSE(g->IsControlBarVisible(9502));

    // Missing or damaged: nothing changes.
    EXPECT_FALSE(LoadBarLayout(*g, profile, "Settings", "Missing"));
    // Eight bytes that are no saved layout: the load must return false and leave the left docking
    // just restored as it was.
    profile.writeBinary("Settings", "Damaged", {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_FALSE(LoadBarLayout(*g, profile, "Settings", "Damaged"));
    EXPECT_EQ(BarDockSide(*g, 9501), Qt::LeftToolBarArea);
}

// --- a colour page built from the facilities -----------------------------------------------------

namespace {

const DialogTemplate& colourPageTemplate() {
    static const DialogTemplate t{9601, "Color", "MS Sans Serif", 8, 210, 154, ds::Child,
                                  {{1049, ControlKind::Static, "Bar", 7, 11, 40, 8},
                                   {1091, ControlKind::Static, "Cursor", 7, 29, 40, 8}}};
    return t;
}

// Two swatches painted beside their labels; a double click on one picks its colour.
class SwatchPage : public PropertyPage {
public:
    SwatchPage() : PropertyPage(colourPageTemplate()) {
        // The fill comes first and the edge second, since both use the same rectangle and the fill
        // would otherwise cover the edge.
        SetPaintHandler(this, [this](DC& dc) {
            for (int i = 0; i < 2; ++i) {
                dc.FillSolidRect(swatch(i), colours[std::size_t(i)]);
                dc.DrawEdge(swatch(i), EDGE_SUNKEN);
            }
        });
        SetMouseHandler(this, MouseMessage::LButtonDblClk, [this](UINT, Point p) {
            for (int i = 0; i < 2; ++i) {
                const Rect r = swatch(i);
                // Frame lines included on every side.
                if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
                    // Cancelling gives an empty optional, so the colour, the changed flag and the
                    // modified mark all stay as they were. The custom row is passed along to be
                    // updated by the chooser.
                    if (auto c = ChooseColour(colours[std::size_t(i)], custom)) {
                        colours[std::size_t(i)] = *c;
                        changed = 1;
                        SetModified(true);
                    }
                }
            }
            InvalidateWindow(this);
        });
    }
    // In the page's pixels, index 0 gives {90, 16, 120, 33}. Index 1 gives 45.5, cut to 45, and so
    // {90, 45, 120, 62}. The gap between them means one click can hit at most one swatch, even
    // with the borders counted.
    static Rect swatch(int i) {
        const int top = int(i * 29.5 + 16);
        return {90, top, 120, top + 17};
    }
    std::array<COLORREF, 2> colours{RGB(255, 0, 0), RGB(0, 0, 255)};
    COLORREF custom[16] = {};
    // A flag rather than a count: it is set to 1 however many colours are picked.
    int changed = 0;
};

}  // namespace

TEST_F(ColourChooser, SwatchPagePaintsAndPicksByDoubleClick) {
    SwatchPage page;
    PropertySheet sheet("Scan display setting");
    sheet.AddPage(&page);
    // Answers in the order asked: the sheet, then the colour dialog opened from it.
    script.PushDialogAction([&](QDialog&) {
        // A double click exactly on the right frame line of the second swatch.
        const Rect r = SwatchPage::swatch(1);
        // The click lands at x 120, y 50, where an exclusive right border would miss. The chooser
        // opens inside this call and takes the second queued answer before the sheet's own action
        // returns.
        QTest::mouseDClick(&page, Qt::LeftButton, {}, QPoint(r.right, r.top + 5));
        return IDOK;
    });
    ChooserResult answer;
    answer.ok = true;
    answer.colour = RGB(0, 160, 0);
    answer.customColours.assign(16, RGB(1, 1, 1));
    script.PushChooserAnswer(answer);
    sheet.DoModal();
    EXPECT_EQ(page.colours[1], RGB(0, 160, 0));
    EXPECT_EQ(page.colours[0], RGB(255, 0, 0));
    EXPECT_EQ(page.custom[0], RGB(1, 1, 1));
    EXPECT_EQ(page.changed, 1);

    // The page shows the swatches in their colours.
    const QImage img = page.grab().toImage();
    const Rect r0 = SwatchPage::swatch(0), r1 = SwatchPage::swatch(1);
    // The samples at (100, 24) and (100, 53) are inside the swatches, clear of the sunken edge.
    // QImage gives red in the highest colour byte, so RGB(0, 160, 0) reads as 0x00A000.
    EXPECT_EQ(img.pixel(r0.left + 10, r0.top + 8) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(r1.left + 10, r1.top + 8) & 0xFFFFFF, 0x00A000u);
}
