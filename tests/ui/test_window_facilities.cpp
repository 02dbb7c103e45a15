// Window placement, paint and mouse hooks of dialog surfaces, and control colours.
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/window_geometry.h"
#include "platform/ui/window_hooks.h"
#include "tests/support/ui_test_util.h"

using namespace plat::ui;

namespace {

constexpr int IDC_LABEL = 1046;
constexpr int IDC_BUTTON = 1029;

const DialogTemplate& panelTemplate() {
    static const DialogTemplate t{9401, "Panel", "MS Sans Serif", 8, 200, 100, ds::SysMenu,
                                  {{IDC_LABEL, ControlKind::Static, "Ch1  44", 8, 20, 60, 10},
                                   {IDC_BUTTON, ControlKind::PushButton, "Error", 120, 70, 50, 14, cs::TabStop}}};
    return t;
}

struct Panel : Dialog {
    Panel() : Dialog(panelTemplate()) { BuildControls(Template(), this); }
};

// Pixels close to `c` (text is drawn smoothed, so few pixels take the exact colour).
int countColour(const QImage& img, const QRect& r, QRgb c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(c)) < 80 && std::abs(qGreen(p) - qGreen(c)) < 80 &&
                std::abs(qBlue(p) - qBlue(c)) < 80)
                ++n;
        }
    return n;
}

}  // namespace

// --- geometry -----------------------------------------------------------------------

TEST(WindowGeometry, CentresOverTheOwnerAndStaysOnTheWorkArea) {
    QWidget owner;
    owner.setGeometry(100, 120, 400, 300);
    owner.show();
    QWidget w;
    w.resize(100, 50);
    CenterWindow(&w, &owner);
    const Rect r = GetWindowRect(&w);
    const Rect o = GetWindowRect(&owner);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.left + r.Width() / 2, o.left + o.Width() / 2);
    EXPECT_EQ(r.top + r.Height() / 2, o.top + o.Height() / 2);

    // Owner near the screen's corner: the window is kept on the work area.
    const Rect work = GetWorkArea(&owner);
    owner.move(work.left - 300, work.top - 250);
    CenterWindow(&w, &owner);
    const Rect kept = GetWindowRect(&w);
    EXPECT_EQ(kept.left, work.left);
    EXPECT_EQ(kept.top, work.top);

    // No owner (or a hidden one): the work area's centre.
    owner.hide();
    CenterWindow(&w, &owner);
    const Rect c = GetWindowRect(&w);
    EXPECT_NEAR(c.left + c.Width() / 2, work.left + work.Width() / 2, 1);
    EXPECT_NEAR(c.top + c.Height() / 2, work.top + work.Height() / 2, 1);
}

TEST(WindowGeometry, CentringBeforeTheFirstShowCountsTheFrame) {
    // The caption and borders exist only once the window shows.
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    QWidget w;
    w.resize(200, 100);
    CenterWindow(&w, &owner);
    w.show();
    const QRect o = owner.frameGeometry(), m = w.frameGeometry();
    EXPECT_NEAR(m.center().x(), o.center().x(), 1);
    EXPECT_NEAR(m.center().y(), o.center().y(), 1);
}

TEST(WindowGeometry, SizeCentreAndOffsetBeforeTheFirstShowComeOutAsAsked) {
    // The interlock window's rule: centred over its owner, then moved by a
    // quarter of its own width and height.
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    QWidget w;
    SetWindowSize(&w, 300, 200);
    CenterWindow(&w, &owner);
    const Rect r = GetWindowRect(&w);
    OffsetWindow(&w, r.Width() / 4, r.Height() / 4);
    w.show();
    const Rect shown = GetWindowRect(&w), o = GetWindowRect(&owner);
    EXPECT_EQ(shown.Width(), 300);
    EXPECT_EQ(shown.Height(), 200);
    EXPECT_NEAR(shown.left, o.left + (o.Width() - 300) / 2 + 75, 1);
    EXPECT_NEAR(shown.top, o.top + (o.Height() - 200) / 2 + 50, 1);

    // A minimum outer size set before the first show counts the frame too.
    QWidget m;
    SetMinTrackSize(&m, 250, 150);
    m.show();
    m.resize(10, 10);
    EXPECT_EQ(GetWindowRect(&m).Width(), 250);
    EXPECT_EQ(GetWindowRect(&m).Height(), 150);

    // A later absolute move wins over what came before it.
    QWidget v;
    v.resize(100, 80);
    CenterWindow(&v, &owner);
    MoveWindowTo(&v, 30, 40);
    v.show();
    EXPECT_EQ(GetWindowRect(&v).TopLeft(), (Point{30, 40}));
}

TEST(WindowGeometry, MovesSizesAndAlignsByOuterRectangle) {
    // The main window lies on the screen (800 x 600 offscreen).
    QWidget main;
    main.setGeometry(50, 60, 700, 500);
    main.show();
    QWidget w;
    MoveWindow(&w, {10, 20, 210, 120});
    EXPECT_EQ(GetWindowRect(&w), (Rect{10, 20, 210, 120}));
    EXPECT_EQ(GetClientRect(&w), (Rect{0, 0, 200, 100}));
    OffsetWindow(&w, 5, -5);
    EXPECT_EQ(GetWindowRect(&w), (Rect{15, 15, 215, 115}));
    SetClientSize(&w, 300, 75);
    EXPECT_EQ(GetWindowRect(&w), (Rect{15, 15, 315, 90}));
    // The alarm list's rule: right edge on the main window's right edge, top and size kept.
    AlignRightEdge(&w, &main);
    EXPECT_EQ(GetWindowRect(&w), (Rect{GetWindowRect(&main).right - 300, 15, GetWindowRect(&main).right, 90}));

    // A child is placed in its parent's client pixels.
    auto* child = new QWidget(&main);
    MoveWindow(child, {30, 40, 80, 60});
    EXPECT_EQ(child->geometry(), QRect(30, 40, 50, 20));
    EXPECT_EQ(GetWindowRect(child), (Rect{30, 40, 80, 60}));
    EXPECT_EQ(ClientToScreen(child, {0, 0}), (Point{child->mapToGlobal(QPoint(0, 0)).x(), child->mapToGlobal(QPoint(0, 0)).y()}));
}

TEST(WindowGeometry, PlacedWindowsStayOnTheWorkArea) {
    QWidget w;
    w.resize(200, 100);
    w.show();
    const Rect area = GetWorkArea(&w);
    // The outer size (the frame included).
    const int cx = GetWindowRect(&w).Width(), cy = GetWindowRect(&w).Height();
    // Past the right and bottom edges: back against them.
    MoveWindowTo(&w, area.right - 50, area.bottom - 20);
    EXPECT_EQ(GetWindowRect(&w), (Rect{area.right - cx, area.bottom - cy, area.right, area.bottom}));
    // Past the left and top edges: against them.
    OffsetWindow(&w, -2 * area.Width(), -2 * area.Height());
    EXPECT_EQ(GetWindowRect(&w).TopLeft(), (Point{area.left, area.top}));
    MoveWindow(&w, {area.left - 30, area.top + 10, area.left + 170, area.top + 110});
    EXPECT_EQ(GetWindowRect(&w), (Rect{area.left, area.top + 10, area.left + 200, area.top + 110}));

    // Aligned with a window narrower than itself near the screen's left
    // edge: its left edge stays on the screen.
    QWidget main;
    main.setGeometry(area.left, area.top, 300, 200);
    main.show();
    AlignRightEdge(&w, &main);
    EXPECT_EQ(GetWindowRect(&w).left, std::max(area.left, GetWindowRect(&main).right - GetWindowRect(&w).Width()));
    QWidget wide;
    wide.resize(GetWindowRect(&main).Width() + 82, 100);
    AlignRightEdge(&wide, &main);
    wide.show();
    EXPECT_EQ(GetWindowRect(&wide).left, area.left);

    // A window larger than the area keeps its left and top edges on it.
    QWidget huge;
    huge.resize(area.Width() + 100, area.Height() + 100);
    huge.show();
    MoveWindowTo(&huge, area.left - 82, area.top - 10);
    EXPECT_EQ(GetWindowRect(&huge).TopLeft(), (Point{area.left, area.top}));
}

TEST(WindowGeometry, TopMostKeepsAShownWindowShown) {
    // Changing the stays-on-top flag hides a shown window in Qt; the layer shows it again.
    QWidget w;
    w.setGeometry(40, 50, 120, 80);
    w.show();
    const Rect before = GetWindowRect(&w);
    SetTopMost(&w, true);
    EXPECT_TRUE(IsTopMost(&w));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(GetWindowRect(&w), before);
    SetTopMost(&w, false);
    EXPECT_FALSE(IsTopMost(&w));
    EXPECT_TRUE(w.isVisible());

    QWidget hidden;
    SetTopMost(&hidden, true);
    EXPECT_TRUE(IsTopMost(&hidden));
    EXPECT_FALSE(hidden.isVisible());
}

TEST(WindowGeometry, ForegroundShowsAndRestores) {
    QWidget w;
    SetForegroundWindow(&w);
    EXPECT_TRUE(w.isVisible());
    w.showMinimized();
    SetForegroundWindow(&w);
    EXPECT_FALSE(w.isMinimized());
}

TEST(WindowGeometry, MinimumSizeOfAnMdiChildLimitsItsFrame) {
    QMdiArea area;
    area.resize(800, 600);
    auto* frame = new QWidget;
    QMdiSubWindow* sub = area.addSubWindow(frame);
    area.show();
    sub->show();
    SetMinTrackSize(frame, 350, 320);
    EXPECT_EQ(GetMinTrackSize(frame), (Size{350, 320}));
    sub->resize(100, 100);
    EXPECT_GE(sub->width(), 350);
    EXPECT_GE(sub->height(), 320);
    SetMinTrackSize(frame, 100, 100);
    sub->resize(100, 100);
    EXPECT_EQ(sub->size(), QSize(100, 100));
    // Moving an MDI child moves its frame in the area.
    MoveWindowTo(frame, 20, 30);
    EXPECT_EQ(sub->pos(), QPoint(20, 30));
}

// --- paint and mouse hooks ------------------------------------------------------------------

TEST(WindowHooks, PaintHandlerDrawsOnTheSurfaceOnEveryPaint) {
    Panel dlg;
    int paints = 0;
    SetPaintHandler(&dlg, [&](DC& dc) {
        ++paints;
        dc.FillSolidRect({100, 10, 130, 27}, RGB(255, 0, 0));
        dc.DrawEdge({100, 10, 130, 27}, EDGE_SUNKEN);
    });
    const QImage img = dlg.grab().toImage();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(img.pixel(115, 18) & 0xFFFFFF, 0xFF0000u);
    // Controls stay above what the handler paints.
    SetPaintHandler(&dlg, [&](DC& dc) { dc.FillSolidRect(GetClientRect(&dlg), RGB(0, 0, 255)); });
    const QImage covered = dlg.grab().toImage();
    const Rect b = dlg.GetDlgItemRect(IDC_BUTTON);
    EXPECT_NE(covered.pixel(b.left + b.Width() / 2, b.top + 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(covered.pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
    // Removed: the standard background again.
    SetPaintHandler(&dlg, nullptr);
    EXPECT_NE(dlg.grab().toImage().pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
}

TEST(WindowHooks, PaintHandlerOfAFormViewDrawsOverItsCanvas) {
    static const DialogTemplate form{9402, "", "MS Sans Serif", 8, 100, 60, ds::Child, {}};
    FormView view(form);
    view.resize(150, 98);
    view.OnInitialUpdate();
    SetPaintHandler(&view, [](DC& dc) { dc.FillSolidRect({0, 0, 10, 10}, RGB(0, 128, 0)); });
    EXPECT_EQ(view.grab().toImage().pixel(5, 5) & 0xFFFFFF, 0x008000u);
}

TEST(WindowHooks, DoubleClicksReachTheSurfaceAlsoThroughLabels) {
    Panel dlg;
    dlg.show();
    std::vector<std::pair<MouseMessage, Point>> seen;
    UINT lastFlags = 0;
    for (MouseMessage m : {MouseMessage::LButtonDown, MouseMessage::LButtonUp, MouseMessage::LButtonDblClk,
                           MouseMessage::RButtonDown})
        SetMouseHandler(&dlg, m, [&seen, &lastFlags, m](UINT flags, Point p) {
            seen.push_back({m, p});
            lastFlags = flags;
        });
    QTest::mouseDClick(&dlg, Qt::LeftButton, Qt::ControlModifier, QPoint(150, 20));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, MouseMessage::LButtonDblClk);
    EXPECT_EQ(seen.back().second, (Point{150, 20}));
    EXPECT_TRUE(lastFlags & MK_CONTROL);

    // A label does not take the mouse: the click arrives in the surface's pixels.
    seen.clear();
    QWidget* label = dlg.GetDlgItem(IDC_LABEL);
    QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(3, 4));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, MouseMessage::LButtonDblClk);
    EXPECT_EQ(seen.back().second, (Point{label->x() + 3, label->y() + 4}));

    // A button takes its own clicks.
    seen.clear();
    QTest::mouseClick(dlg.GetDlgItem(IDC_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(seen.empty());

    QTest::mouseClick(&dlg, Qt::RightButton, {}, QPoint(10, 90));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, MouseMessage::RButtonDown);
}

// --- control colours ---------------------------------------------------------------------------

TEST(ControlColors, SettingThemOnEveryPaintDoesNotRepaintForever) {
    // The lamp panels colour their labels inside their own paint.
    Panel dlg;
    dlg.show();
    int paints = 0;
    SetPaintHandler(&dlg, [&](DC&) {
        ++paints;
        SetDlgItemColors(dlg, IDC_LABEL, RGB(255, 0, 0));
        dlg.SetDlgItemText(IDC_LABEL, " Ch1   44");
        dlg.EnableDlgItem(IDC_LABEL, true);
    });
    dlg.repaint();
    for (int i = 0; i < 5; ++i)
        uitest::processEvents();
    const int settled = paints;
    for (int i = 0; i < 5; ++i)
        uitest::processEvents();
    EXPECT_EQ(paints, settled);
    EXPECT_LE(settled, 4);
}

TEST(ControlColors, LabelTextTakesItsColourButGreysWhenDisabled) {
    Panel dlg;
    SetDlgItemColors(dlg, IDC_LABEL, RGB(255, 0, 0));
    EXPECT_EQ(GetControlTextColor(dlg.GetDlgItem(IDC_LABEL)), std::optional<COLORREF>(RGB(255, 0, 0)));
    QWidget* label = dlg.GetDlgItem(IDC_LABEL);
    const QImage on = label->grab().toImage();
    EXPECT_GT(countColour(on, on.rect(), qRgb(255, 0, 0)), 5);

    dlg.EnableDlgItem(IDC_LABEL, false);
    const QImage off = label->grab().toImage();
    EXPECT_EQ(countColour(off, off.rect(), qRgb(255, 0, 0)), 0);

    dlg.EnableDlgItem(IDC_LABEL, true);
    SetDlgItemColors(dlg, IDC_LABEL, std::nullopt, RGB(255, 255, 196));
    const QImage back = label->grab().toImage();
    EXPECT_EQ(back.pixel(back.width() - 1, back.height() - 1) & 0xFFFFFF, 0xFFFFC4u);
    EXPECT_GT(countColour(back, back.rect(), qRgb(255, 0, 0)), 5);  // the text colour stays

    ResetDlgItemColors(dlg, IDC_LABEL);
    EXPECT_FALSE(GetControlTextColor(label).has_value());
    EXPECT_EQ(countColour(label->grab().toImage(), label->rect(), qRgb(255, 0, 0)), 0);
}
