/*
 * Asks for a colour or a page set-up through ShowChooser(), and shows one rendered page in a modal
 * window. A page goes from PageSetupValues through PageSizeLometric() to MakePreviewPage(), which
 * gives the image its pixels and resolution; PrintPreview draws into it and hands it, scaled if
 * need be, to a static control. Answers come back in the chooser's result or, when Qt's own
 * windows were shown, are read back from QColorDialog and the QPrinter.
 */
#include "platform/ui/printing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QColorDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/ui/dc.h"

namespace plat::ui {

namespace {

// Whether the answer comes from Qt's own choosers, which keep the custom
// colours and the page in Qt objects rather than in the result. A script
// answers through the result only.
bool showsQtWindows(const PromptBackend& b) {
    return dynamic_cast<const ScriptedBackend*>(&b) == nullptr &&
           qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Around the page: the buttons' row above it and a border of 8 pixels.
constexpr int kPreviewExtraWidth = 16, kPreviewExtraHeight = 44;
// What a window manager may add around the window (frame and title bar).
constexpr int kFrameWidth = 16, kFrameHeight = 40;

// The size the page is shown at: the whole page, made smaller where the
// window would not fit the available area of the screen it opens on.
QSize shownPageSize(const QImage& page, const QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize full = page.size();
    if (!screen || full.isEmpty())
        return full;
    // Room left for the page itself. On an available area of 1024 x 600 it is 992 x 516, so a page
    // of 420 x 594 pixels is shown at 364 x 516; the page is never enlarged.
    const QRect area = screen->availableGeometry();
    const int roomW = area.width() - kPreviewExtraWidth - kFrameWidth;
    const int roomH = area.height() - kPreviewExtraHeight - kFrameHeight;
    if (roomW <= 0 || roomH <= 0 || (full.width() <= roomW && full.height() <= roomH))
        return full;
    return full.scaled(roomW, roomH, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

DialogTemplate makePreviewTemplate(QSize shown) {
    // At least 180 wide, because the second button ends at 90 + 75 = 165 and could stick out of
    // the window of a narrower page.
    const int w = std::max(shown.width(), 180), h = shown.height();
    DialogTemplate t;
    t.id = IDD_PRINT_PREVIEW;
    t.caption = "Print Preview";
    t.cx = w + kPreviewExtraWidth;
    t.cy = h + kPreviewExtraHeight;
    t.style = ds::SysMenu | ds::PixelUnits;
    t.controls = {{IDOK, ControlKind::PushButton, "&Print...", 8, 8, 75, 23, cs::TabStop},
                  {IDCANCEL, ControlKind::PushButton, "&Close", 90, 8, 75, 23, cs::Default | cs::TabStop},
                  {IDC_PREVIEW_PAGE, ControlKind::Static, "", 8, 36, shown.width(), shown.height(),
                   cs::Bitmap | cs::Border}};
    return t;
}

}  // namespace

namespace {

std::optional<COLORREF> chooseColour(COLORREF initial, COLORREF* custom) {
    constexpr int kCustom = 16;
    PromptBackend& b = Prompts();
    ChooserRequest r;
    r.kind = ChooserKind::Colour;
    r.colour = initial;
    r.customColours.assign(custom, custom + kCustom);
    const bool qt = showsQtWindows(b);
    const int shared = qt ? std::min(kCustom, QColorDialog::customCount()) : 0;
    for (int i = 0; i < shared; ++i)
        QColorDialog::setCustomColor(i, ToQColor(custom[i]));
    const ChooserResult res = ShowChooser(r);
    if (!res.ok)
        return std::nullopt;
    // A result that carries all 16 colours wins; otherwise the row is read back from Qt. With a
    // script that carries none, shared is 0 and custom stays as it was.
    if (res.customColours.size() == std::size_t(kCustom))
        std::copy(res.customColours.begin(), res.customColours.end(), custom);
    else
        for (int i = 0; i < shared; ++i)
            custom[i] = FromQColor(QColorDialog::customColor(i));
    return res.colour;
}

}  // namespace

std::optional<COLORREF> ChooseColour(COLORREF initial, COLORREF (&custom)[16]) {
    return chooseColour(initial, custom);
}

std::optional<COLORREF> ChooseColour(COLORREF initial, std::array<COLORREF, 16>& custom) {
    return chooseColour(initial, custom.data());
}

void ApplyPageSetup(QPrinter& printer, const PageSetupValues& v) {
    // The paper is given as its upright size; the orientation set next turns it, so width and
    // height must not be swapped here for landscape as well.
    printer.setPageSize(QPageSize(QSizeF(v.paperWidthMm, v.paperHeightMm), QPageSize::Millimeter, QString(),
                                  QPageSize::FuzzyMatch));
    printer.setPageOrientation(v.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(v.margins.left / 1000.0, v.margins.top / 1000.0, v.margins.right / 1000.0,
                                     v.margins.bottom / 1000.0),
                           QPageLayout::Inch);
}

PageSetupValues ReadPageSetup(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QMarginsF m = layout.margins(QPageLayout::Inch);
    const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    PageSetupValues v;
    v.margins = {int(std::lround(m.left() * 1000)), int(std::lround(m.top() * 1000)),
                 int(std::lround(m.right() * 1000)), int(std::lround(m.bottom() * 1000))};
    v.landscape = layout.orientation() == QPageLayout::Landscape;
    v.paperWidthMm = mm.width();
    v.paperHeightMm = mm.height();
    return v;
}

bool PageSetupDialog(PageSetupValues& values) {
    PromptBackend& b = Prompts();
    QPrinter printer(QPrinter::HighResolution);
    // The printer must hold the proposal before the chooser opens, since Qt's dialog starts from
    // the printer and leaves the choice there.
    ApplyPageSetup(printer, values);
    ChooserRequest r;
    r.kind = ChooserKind::PageSetup;
    r.title = "Page Setup";
    r.printer = &printer;
    r.page = values;
    const ChooserResult res = ShowChooser(r);
    if (!res.ok)
        return false;
    // A page in the result comes first. A plain scripted OK brings none and shows no Qt window, so
    // values keep the proposal.
    if (res.page)
        values = *res.page;
    else if (showsQtWindows(b))
        values = ReadPageSetup(printer);
    return true;
}

Size PageSizeLometric(const PageSetupValues& page) {
    // An A4 sheet of 210 x 297 mm gives 2100 x 2970 upright and 2970 x 2100 in landscape.
    const int w = int(std::lround(page.paperWidthMm * 10)), h = int(std::lround(page.paperHeightMm * 10));
    return page.landscape ? Size{h, w} : Size{w, h};
}

QImage MakePreviewPage(const PageSetupValues& page, double dotsPerMm) {
    const Size lm = PageSizeLometric(page);
    // For A4 at 2 dots per mm, 2100 tenths become 420 pixels and 2970 become 594. A tiny or zero
    // size still yields an image of one pixel.
    const int w = std::max(1, int(std::lround(lm.cx / 10.0 * dotsPerMm)));
    const int h = std::max(1, int(std::lround(lm.cy / 10.0 * dotsPerMm)));
    QImage img = MakeOffscreen(w, h);
    img.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    img.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    return img;
}

// The holder is the first base, so the template is built before Dialog is given it; a member would
// be built too late. The page made here serves just to measure the window, and Redraw() makes the
// one that is kept.
PrintPreview::PrintPreview(Render render, const PageSetupValues& page, QWidget* parent, double dotsPerMm)
    : detail::PreviewTemplateHolder{makePreviewTemplate(shownPageSize(MakePreviewPage(page, dotsPerMm), parent))},
      Dialog(previewTemplate, parent),
      render_(std::move(render)),
      setup_(page),
      dotsPerMm_(dotsPerMm) {}

// Works before the window exists as well: the image is drawn in full, and PageImage() returns it,
// but without controls nothing is handed on.
void PrintPreview::Redraw() {
    page_ = MakePreviewPage(setup_, dotsPerMm_);
    if (render_) {
        DC dc(&page_);
        dc.SetMapMode(MM_LOMETRIC);
        render_(dc);
    }
    if (!ControlsBuilt())
        return;
    // The page at the size its control was given (smaller on a small screen).
    QSize size = page_.size();
    for (const auto& c : previewTemplate.controls)
        if (c.id == IDC_PREVIEW_PAGE)
            size = QSize(c.cx, c.cy);
    SetStaticBitmap(IDC_PREVIEW_PAGE, size == page_.size() || size.isEmpty()
                                          ? page_
                                          : page_.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool PrintPreview::OnInitDialog() {
    Dialog::OnInitDialog();
    Redraw();
    placeOnScreen();
    return true;
}

// Centred over the window it belongs to, moved as far as needed for the
// whole window (with what a window manager adds around it) to lie in the
// screen's available area.
void PrintPreview::placeOnScreen() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize outer(previewTemplate.cx + kFrameWidth, previewTemplate.cy + kFrameHeight);
    const QPoint centre = owner ? owner->frameGeometry().center() : area.center();
    // The outer max makes the left and top edges win when the window is larger than the area.
    // right() is the last pixel inside, hence the + 1: in an area 1024 wide from 0, a 452 wide
    // window centred on 900 wants 674 and gets 572.
    const int x = std::max(area.left(), std::min(centre.x() - outer.width() / 2, area.right() + 1 - outer.width()));
    const int y = std::max(area.top(), std::min(centre.y() - outer.height() / 2, area.bottom() + 1 - outer.height()));
    move(x, y);
}

}  // namespace plat::ui
