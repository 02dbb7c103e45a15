#include "platform/ui/dc.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPdfWriter>
#include <QPrinter>
#include <QPointer>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QTextLayout>
#include <QThread>
#include <array>
#include <cmath>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ui/font_map.h"

namespace plat::ui {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

QImage MakeOffscreen(int cx, int cy, COLORREF fill) {
    QImage img(std::max(1, cx), std::max(1, cy), QImage::Format_RGB32);
    img.fill(ToQColor(fill));
    return img;
}

namespace {
std::string pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// "Polyline 1,2 3,4 ..." as recorded for a call with a list of points.
std::string pointsLine(const char* call, const Point* pts, int count) {
    std::string line = call;
    for (int i = 0; i < count; ++i) {
        line += ' ';
        line += pt(pts[i].x, pts[i].y);
    }
    return line;
}
std::string hex(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(c & 0xFFFFFF));
    return buf;
}
}  // namespace

struct DC::State {
    Pen pen;
    Brush brush;
    Font font;
    COLORREF textColor, bkColor;
    int bkMode, rop, mapMode;
    UINT textAlign;
    Point viewportOrg, windowOrg;
};

DC::DC(QPaintDevice* device) { attach(device); }

DC::DC(RecordOnly) : recordOnly_(true) {}

DC::~DC() {
    if (painter_ && painter_->isActive())
        painter_->end();
}

void DC::attach(QPaintDevice* device) {
    device_ = device;
    if (!device)
        return;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(device)) {
        painter_.reset();
        return;
    }
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

// --- mapping --------------------------------------------------------------------

double DC::devScale() const {
    if (mapMode_ != MM_LOMETRIC || !device_)
        return 1.0;
    return device_->logicalDpiX() / 254.0;
}

QPolygonF DC::devPolygon(const Point* pts, int count) const {
    // toDev's mapping with the scale read once: the device's resolution is a
    // virtual metric query, too dear per point of a long trace.
    const double s = devScale();
    const double ys = mapMode_ == MM_LOMETRIC ? -s : s;
    QPolygonF poly(count);
    for (int i = 0; i < count; ++i)
        poly[i] = QPointF((double(pts[i].x) - windowOrg_.x) * s + viewportOrg_.x,
                          (double(pts[i].y) - windowOrg_.y) * ys + viewportOrg_.y);
    return poly;
}

QPointF DC::toDev(double x, double y) const {
    const double s = devScale();
    const double ys = mapMode_ == MM_LOMETRIC ? -s : s;
    return {(x - windowOrg_.x) * s + viewportOrg_.x, (y - windowOrg_.y) * ys + viewportOrg_.y};
}

QRectF DC::toDevRect(int l, int t, int r, int b) const {
    const QPointF a = toDev(l, t), c = toDev(r, b);
    return QRectF(QPointF(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                  QPointF(std::max(a.x(), c.x()), std::max(a.y(), c.y())));
}

Point DC::LPtoDP(Point p) const {
    const QPointF d = toDev(p.x, p.y);
    return {int(std::lround(d.x())), int(std::lround(d.y()))};
}

Point DC::DPtoLP(Point p) const {
    const double s = devScale();
    const double ys = mapMode_ == MM_LOMETRIC ? -s : s;
    return {int(std::lround((p.x - viewportOrg_.x) / s + windowOrg_.x)),
            int(std::lround((p.y - viewportOrg_.y) / ys + windowOrg_.y))};
}

// --- state ------------------------------------------------------------------------

Pen DC::SelectPen(const Pen& pen) {
    Pen old = pen_;
    pen_ = pen;
    return old;
}

Brush DC::SelectBrush(const Brush& brush) {
    Brush old = brush_;
    brush_ = brush;
    return old;
}

Font DC::SelectFont(const Font& font) {
    Font old = font_;
    font_ = font;
    return old;
}

COLORREF DC::SetTextColor(COLORREF c) { return std::exchange(textColor_, c); }
COLORREF DC::SetBkColor(COLORREF c) { return std::exchange(bkColor_, c); }
int DC::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
UINT DC::SetTextAlign(UINT align) { return std::exchange(textAlign_, align); }
int DC::SetROP2(int mode) {
    record("SetROP2 " + std::to_string(mode));
    return std::exchange(rop_, mode);
}
int DC::SetMapMode(int mode) { return std::exchange(mapMode_, mode); }
Point DC::SetViewportOrg(int x, int y) { return std::exchange(viewportOrg_, Point{x, y}); }
Point DC::SetWindowOrg(int x, int y) { return std::exchange(windowOrg_, Point{x, y}); }

int DC::SaveDC() {
    saved_.push_back(std::make_unique<State>(
        State{pen_, brush_, font_, textColor_, bkColor_, bkMode_, rop_, mapMode_, textAlign_, viewportOrg_, windowOrg_}));
    if (painter_)
        painter_->save();
    return int(saved_.size());
}

bool DC::RestoreDC(int saved) {
    if (saved_.empty())
        return false;
    const int target = saved < 0 ? int(saved_.size()) + saved + 1 : saved;
    if (target < 1 || target > int(saved_.size()))
        return false;
    while (int(saved_.size()) >= target) {
        const State s = *saved_.back();
        saved_.pop_back();
        if (painter_)
            painter_->restore();
        pen_ = s.pen;
        brush_ = s.brush;
        font_ = s.font;
        textColor_ = s.textColor;
        bkColor_ = s.bkColor;
        bkMode_ = s.bkMode;
        rop_ = s.rop;
        mapMode_ = s.mapMode;
        textAlign_ = s.textAlign;
        viewportOrg_ = s.viewportOrg;
        windowOrg_ = s.windowOrg;
    }
    return true;
}

QPen DC::qpen() const {
    if (pen_.style == PS_NULL)
        return QPen(Qt::NoPen);
    const double w = pen_.width <= 1 ? 0.0 : pen_.width * devScale();
    QPen p(ToQColor(pen_.color));
    if (w <= 1.0) {
        p.setWidth(0);  // cosmetic: one device pixel
        p.setCapStyle(Qt::FlatCap);
        p.setJoinStyle(Qt::MiterJoin);
    } else {
        p.setWidthF(w);
        p.setCapStyle(Qt::RoundCap);
        p.setJoinStyle(Qt::RoundJoin);
    }
    // Styled pens are one pixel wide; wider ones draw solid.
    if (w <= 1.0) {
        switch (pen_.style) {
        case PS_DASH: p.setDashPattern({18, 6}); break;
        case PS_DOT: p.setDashPattern({3, 3}); break;
        case PS_DASHDOT: p.setDashPattern({9, 6, 3, 6}); break;
        case PS_DASHDOTDOT: p.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
        }
    }
    return p;
}

QBrush DC::qbrush() const { return brush_.null ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush_.color)); }

namespace {

// Text is drawn piece by piece with the same few fonts and, redraw after
// redraw, the same labels (axis numbers, legend names, units). Resolving a
// font (a cell height measures it) and laying text out (shaping it) cost
// more than drawing it, so the fonts, widths and layouts made are kept, on
// the GUI thread, for as long as the application's fonts stay as they are:
// the texts the most recently used, up to a fixed number, so a program that
// runs for weeks does not grow.
struct MadeFont {
    Font font;
    double scale;  // kLayoutScale: the printout layout font
    QFont made;
};
constexpr double kLayoutScale = -1.0;

// One line of text laid out in a font: its glyph runs, placed with the line's
// baseline at `ascent`.
struct LaidText {
    QList<QGlyphRun> runs;
    double ascent = 0;
};

// A bounded map from (font, text) to what was made of them; the entry used
// least recently goes first.
template <class Value>
class TextCache {
public:
    struct Key {
        QFont font;
        QString text;
        int variant = 0;  // a layout direction, or which of two kinds of font
        bool operator==(const Key&) const = default;
    };
    static constexpr std::size_t kCapacity = 1024;

    static std::size_t HashOf(const Key& k) { return Hash{}(k); }
    const Value* Find(const Key& key) {
        const auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    const Value& Add(Key key, Value value) {
        if (index_.size() >= kCapacity) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(std::move(key), std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        return order_.front().second;
    }
    void Clear() {
        index_.clear();
        order_.clear();
    }

private:
    struct Hash {
        std::size_t operator()(const Key& k) const { return qHash(k.font, qHash(k.text, std::size_t(k.variant))); }
    };
    std::list<std::pair<Key, Value>> order_;
    std::unordered_map<Key, typename std::list<std::pair<Key, Value>>::iterator, Hash> index_;
};

// Hashes of texts drawn once, so that only a text drawn again (a label, not
// a changing value) is laid out to be kept: keeping a layout costs more than
// drawing the text once. A slot holds the last hash that fell into it.
class SeenTexts {
public:
    // True when `hash` was seen since it last fell out; notes it either way.
    bool Again(std::size_t hash) {
        std::size_t& slot = slots_[hash % slots_.size()];
        const bool again = slot == hash;
        slot = hash;
        return again;
    }
    void Clear() { slots_.fill(0); }

private:
    std::array<std::size_t, 4096> slots_{};
};

struct TextCaches {
    std::vector<MadeFont> fonts;
    TextCache<double> widths;
    TextCache<std::optional<LaidText>> layouts;  // nullopt: not one line
    SeenTexts seen;
    void Clear() {
        fonts.clear();
        widths.Clear();
        layouts.Clear();
        seen.Clear();
    }
};

TextCaches* textCaches() {
    static TextCaches caches;
    static QPointer<QGuiApplication> watched;
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return nullptr;
    if (watched != qGuiApp) {
        caches.Clear();
        watched = qGuiApp;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { caches.Clear(); });
        // Layouts hold on to font engines: let them go while the
        // application that made them still stands.
        qAddPostRoutine([] { caches.Clear(); });
    }
    return &caches;
}

// The font `make` gives for `font` at `scale`, made once.
template <class Make>
QFont cachedFont(const Font& font, double scale, Make make) {
    TextCaches* caches = textCaches();
    if (caches) {
        for (const MadeFont& m : caches->fonts)
            if (m.scale == scale && m.font == font)
                return m.made;
    }
    QFont f = make();
    if (caches) {
        if (caches->fonts.size() >= 16)
            caches->fonts.erase(caches->fonts.begin());
        caches->fonts.push_back({font, scale, f});
    }
    return f;
}

// What QFontMetricsF::horizontalAdvance answers for `text` in `font`; the
// printout layout fonts (`layout`) are kept apart from the screen's.
double textWidth(const QFont& font, const QString& text, bool layout = false) {
    TextCaches* caches = textCaches();
    if (!caches)
        return QFontMetricsF(font).horizontalAdvance(text);
    TextCache<double>::Key key{font, text, layout ? 1 : 0};
    if (const double* w = caches->widths.Find(key))
        return *w;
    const double w = QFontMetricsF(font).horizontalAdvance(text);
    return caches->widths.Add(std::move(key), w);
}

// `text` laid out on one line in `font` (as a painter resolved it) and the
// painter's `direction`, as QPainter::drawText lays it out; nullopt when it
// does not fit one line (a line separator in it).
std::optional<LaidText> layText(const QFont& font, const QString& text, Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    LaidText laid;
    layout.beginLayout();
    QTextLine line = layout.createLine();
    bool oneLine = false;
    if (line.isValid()) {
        line.setLineWidth(1e9);  // no wrapping: as wide as a line can be
        line.setPosition(QPointF(0, 0));
        laid.ascent = line.ascent();
        oneLine = line.textLength() == text.size() && !layout.createLine().isValid();
    }
    layout.endLayout();
    if (!oneLine)
        return std::nullopt;
    laid.runs = layout.glyphRuns();
    return laid;
}

}  // namespace

QFont DC::qfont() const {
    const double scale = devScale();
    return cachedFont(font_, scale, [&] { return makeQFont(scale); });
}

QFont DC::makeQFont(double scale) const {
    // Heights are logical units: map them to device pixels.
    const double px = std::max(1.0, std::abs(font_.height) * scale);
    QFont f = MakePixelFont(font_.face, int(std::lround(px)), font_.weight >= 600);
    if (font_.height > 0) {
        // A positive height is the whole cell (ascent + descent).
        QFontMetricsF fm(f);
        if (fm.height() > 0)
            f.setPixelSize(std::max(1, int(std::lround(px * px / fm.height()))));
    }
    f.setItalic(font_.italic);
    f.setUnderline(font_.underline);
    return f;
}

void DC::applyRop() {
    if (!painter_)
        return;
    switch (rop_) {
    case R2_XORPEN: painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case R2_NOT: painter_->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    default: painter_->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

// --- drawing --------------------------------------------------------------------------

Point DC::MoveTo(int x, int y) {
    if (Recording())
        record("MoveTo " + pt(x, y));
    return std::exchange(pos_, Point{x, y});
}

bool DC::LineTo(int x, int y) {
    if (Recording())
        record("LineTo " + pt(x, y));
    const Point from = pos_;
    pos_ = {x, y};
    if (!painter_)
        return true;
    applyRop();
    painter_->setPen(qpen());
    const QPointF a = toDev(from.x, from.y), b = toDev(x, y);
    if (a == b)
        return true;
    // A cosmetic pen with flat caps leaves out the end point, as lines here must.
    painter_->drawLine(a, b);
    return true;
}

bool DC::Polyline(const Point* pts, int count) {
    if (!pts || count < 2)
        return false;
    if (Recording())
        record(pointsLine("Polyline", pts, count));
    if (!painter_)
        return true;
    applyRop();
    const QPen pen = qpen();
    painter_->setPen(pen);
    if (rop_ == R2_COPYPEN && pen.widthF() > 1.0) {
        // A wide pen stroked over the whole trace as one path costs seconds
        // for long traces. Segments with round caps look the same (the caps
        // fill the joints), and a run of points in one pixel column is one
        // vertical stroke from its lowest to its highest point: the union of
        // the run's strokes is exactly that stroke.
        const QPolygonF dev = devPolygon(pts, count);
        constexpr int kBatch = 4096;
        std::vector<QLineF> lines;
        lines.reserve(std::min(count, kBatch));
        auto flush = [&] {
            if (!lines.empty())
                painter_->drawLines(lines.data(), int(lines.size()));
            lines.clear();
        };
        QPointF prev = dev[0];
        for (int i = 1; i < count;) {
            if (dev[i].x() == prev.x()) {
                double lo = prev.y(), hi = prev.y(), last = prev.y();
                for (; i < count && dev[i].x() == prev.x(); ++i) {
                    last = dev[i].y();
                    lo = std::min(lo, last);
                    hi = std::max(hi, last);
                }
                lines.emplace_back(QPointF(prev.x(), lo), QPointF(prev.x(), hi));
                prev = QPointF(prev.x(), last);
            } else {
                lines.emplace_back(prev, dev[i]);
                prev = dev[i++];
            }
            if (int(lines.size()) >= kBatch)
                flush();
        }
        flush();
        return true;
    }
    if (rop_ == R2_COPYPEN) {
        // One call: much faster for long traces; the last point stays out.
        painter_->drawPolyline(devPolygon(pts, count));
        return true;
    }
    // Mixing modes draw segment by segment, each leaving out its end point,
    // so every joint is drawn once and an XOR polyline stays reversible.
    for (int i = 1; i < count; ++i) {
        const QPointF a = toDev(pts[i - 1].x, pts[i - 1].y), b = toDev(pts[i].x, pts[i].y);
        if (a != b)
            painter_->drawLine(a, b);
    }
    return true;
}

bool DC::Polygon(const Point* pts, int count) {
    if (!pts || count < 2)
        return false;
    if (Recording())
        record(pointsLine("Polygon", pts, count));
    if (!painter_)
        return true;
    applyRop();
    painter_->setPen(qpen());
    painter_->setBrush(qbrush());
    painter_->drawPolygon(devPolygon(pts, count));
    return true;
}

bool DC::Rectangle(int l, int t, int r, int b) {
    record("Rectangle " + pt(l, t) + " " + pt(r, b));
    if (!painter_)
        return true;
    applyRop();
    const QRectF d = toDevRect(l, t, r, b);
    // GDI: the outline runs along the inside of left..right-1, top..bottom-1.
    const QRect px(int(std::lround(d.left())), int(std::lround(d.top())), int(std::lround(d.width())),
                   int(std::lround(d.height())));
    if (px.width() <= 0 || px.height() <= 0)
        return true;
    if (!brush_.null) {
        painter_->fillRect(px, qbrush());
    }
    if (pen_.style != PS_NULL) {
        painter_->setPen(qpen());
        painter_->setBrush(Qt::NoBrush);
        if (px.width() == 1 || px.height() == 1)
            painter_->drawLine(px.topLeft(), px.bottomRight());
        else
            painter_->drawRect(px.adjusted(0, 0, -1, -1));
    }
    return true;
}

bool DC::Ellipse(int l, int t, int r, int b) {
    record("Ellipse " + pt(l, t) + " " + pt(r, b));
    if (!painter_)
        return true;
    applyRop();
    const QRectF d = toDevRect(l, t, r, b);
    painter_->setPen(qpen());
    painter_->setBrush(qbrush());
    painter_->drawEllipse(d.adjusted(0, 0, -1, -1));
    return true;
}

void DC::FillSolidRect(const Rect& rc, COLORREF c) {
    record("FillSolidRect " + pt(rc.left, rc.top) + " " + pt(rc.right, rc.bottom) + " " + hex(c));
    if (!painter_)
        return;
    // Fills ignore the mix mode, as in GDI.
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF d = toDevRect(rc.left, rc.top, rc.right, rc.bottom);
    painter_->fillRect(QRect(int(std::lround(d.left())), int(std::lround(d.top())), int(std::lround(d.width())),
                             int(std::lround(d.height()))),
                       ToQColor(c));
}

void DC::FillRect(const Rect& rc, const Brush& b) {
    if (!b.null)
        FillSolidRect(rc, b.color);
}

void DC::FrameRect(const Rect& rc, COLORREF c) {
    FillSolidRect({rc.left, rc.top, rc.right, rc.top + 1}, c);
    FillSolidRect({rc.left, rc.bottom - 1, rc.right, rc.bottom}, c);
    FillSolidRect({rc.left, rc.top, rc.left + 1, rc.bottom}, c);
    FillSolidRect({rc.right - 1, rc.top, rc.right, rc.bottom}, c);
}

void DC::InvertRect(const Rect& rc) {
    record("InvertRect " + pt(rc.left, rc.top) + " " + pt(rc.right, rc.bottom));
    if (!painter_)
        return;
    painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
    const QRectF d = toDevRect(rc.left, rc.top, rc.right, rc.bottom);
    painter_->fillRect(d, Qt::black);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DC::Draw3dRect(const Rect& rc, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect({rc.left, rc.top, rc.right - 1, rc.top + 1}, topLeft);
    FillSolidRect({rc.left, rc.top, rc.left + 1, rc.bottom - 1}, topLeft);
    FillSolidRect({rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);
    FillSolidRect({rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
}

bool DC::DrawEdge(const Rect& rc, UINT edge) {
    const COLORREF shadow = RGB(160, 160, 160), dark = RGB(105, 105, 105), light = RGB(227, 227, 227),
                   white = RGB(255, 255, 255);
    if (edge == EDGE_SUNKEN) {
        Draw3dRect(rc, shadow, white);
        Draw3dRect({rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, dark, light);
    } else if (edge == EDGE_RAISED) {
        Draw3dRect(rc, light, dark);
        Draw3dRect({rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, white, shadow);
    } else {
        Draw3dRect(rc, shadow, white);
        Draw3dRect({rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, white, shadow);
    }
    return true;
}

void DC::SetPixel(int x, int y, COLORREF c) {
    record("SetPixel " + pt(x, y) + " " + hex(c));
    if (!painter_)
        return;
    applyRop();
    const QPointF d = toDev(x, y);
    painter_->fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), ToQColor(c));
}

COLORREF DC::GetPixel(int x, int y) const {
    auto* img = dynamic_cast<QImage*>(device_);
    if (!img)
        return 0xFFFFFFFF;
    const QPointF d = toDev(x, y);
    const QPoint p(int(d.x()), int(d.y()));
    if (!img->rect().contains(p))
        return 0xFFFFFFFF;
    return FromQColor(img->pixelColor(p));
}

// --- text ---------------------------------------------------------------------------

void DC::drawTextAt(double x, double y, const QString& text) {
    const QFont f = qfont();
    QFontMetricsF fm(f);
    // The width takes a layout of the text as long as drawing it: only
    // centred or right-aligned text and an opaque background need it.
    const bool centred = (textAlign_ & TA_CENTER) == TA_CENTER, right = !centred && (textAlign_ & TA_RIGHT);
    const double width = centred || right || bkMode_ == OPAQUE ? textWidth(f, text) : 0.0;
    const QPointF anchor = toDev(x, y);
    double ox = 0;
    if (centred)
        ox = -width / 2;
    else if (right)
        ox = -width;
    double baseline = fm.ascent();  // TA_TOP: the anchor is the cell's top
    if ((textAlign_ & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (textAlign_ & TA_BOTTOM)
        baseline = -fm.descent();

    // Upright text on an image or a window in pixels (nothing scales it on
    // the way to the device), the common case, is drawn from a kept layout
    // (its glyphs land on the pixels QPainter::drawText gives them), and the
    // few painter settings it changes are put back after it instead of
    // saving and restoring the painter's whole state; the font stays
    // selected, as every text call selects its own.
    TextCaches* caches = textCaches();
    if (caches && font_.escapement == 0 && !font_.underline && mapMode_ == MM_TEXT &&
        painter_->paintEngine()->type() == QPaintEngine::Raster &&
        painter_->deviceTransform().type() <= QTransform::TxTranslate) {
        painter_->setFont(f);
        const Qt::LayoutDirection direction = painter_->layoutDirection();
        TextCache<std::optional<LaidText>>::Key key{painter_->font(), text, int(direction)};
        const std::optional<LaidText>* laid = caches->layouts.Find(key);
        if (!laid && caches->seen.Again(TextCache<std::optional<LaidText>>::HashOf(key)))
            laid = &caches->layouts.Add(std::move(key), layText(painter_->font(), text, direction));
        if (laid && laid->has_value()) {
            const QTransform transform = painter_->transform();
            const QPainter::CompositionMode mode = painter_->compositionMode();
            const QPen pen = painter_->pen();
            painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter_->translate(anchor);
            if (bkMode_ == OPAQUE)
                painter_->fillRect(QRectF(ox, baseline - fm.ascent(), width, fm.height()), ToQColor(bkColor_));
            painter_->setPen(ToQColor(textColor_));
            const QPointF origin(ox, baseline - (*laid)->ascent);
            for (const QGlyphRun& run : (*laid)->runs)
                painter_->drawGlyphRun(origin, run);
            painter_->setPen(pen);
            painter_->setTransform(transform);
            painter_->setCompositionMode(mode);
            return;
        }
    }

    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->translate(anchor);
    if (font_.escapement != 0)
        painter_->rotate(-font_.escapement / 10.0);
    if (bkMode_ == OPAQUE)
        painter_->fillRect(QRectF(ox, baseline - fm.ascent(), width, fm.height()), ToQColor(bkColor_));
    painter_->setFont(f);
    painter_->setPen(ToQColor(textColor_));
    painter_->drawText(QPointF(ox, baseline), text);
    painter_->restore();
}

bool DC::TextOut(int x, int y, const std::string& text) {
    record("TextOut " + pt(x, y) + " \"" + text + "\"");
    if (!painter_)
        return true;
    drawTextAt(x, y, QString::fromStdString(text));
    return true;
}

int DC::DrawText(const std::string& text, const Rect& rc, UINT format) {
    record("DrawText " + pt(rc.left, rc.top) + " " + pt(rc.right, rc.bottom) + " \"" + text + "\"");
    const QFont f = qfont();
    QFontMetricsF fm(f);
    if (!painter_)
        return int(std::lround(fm.height() / std::max(1e-9, devScale())));
    const QRectF d = toDevRect(rc.left, rc.top, rc.right, rc.bottom);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else
        flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!(format & DT_NOCLIP))
        painter_->setClipRect(d, Qt::IntersectClip);
    painter_->setFont(f);
    QRectF bound;
    const QString t = QString::fromStdString(text);
    bound = painter_->boundingRect(d, flags, t);
    if (bkMode_ == OPAQUE)
        painter_->fillRect(bound, ToQColor(bkColor_));
    painter_->setPen(ToQColor(textColor_));
    painter_->drawText(d, flags, t);
    painter_->restore();
    return int(std::lround(bound.height() / std::max(1e-9, devScale())));
}

Size DC::GetTextExtent(const std::string& text) const {
    if (mapMode_ == MM_LOMETRIC) {
        // Printouts lay text out by its size at the logical height, unhinted,
        // so that a preview, a PDF and a printer of any resolution place every
        // item alike.
        const QFont f = cachedFont(font_, kLayoutScale, [this] {
            const int px = std::max(1, std::abs(font_.height));
            QFont made = MakePixelFont(font_.face, px, font_.weight >= 600);
            made.setHintingPreference(QFont::PreferNoHinting);
            if (font_.height > 0) {
                QFontMetricsF cell(made);
                if (cell.height() > 0)
                    made.setPixelSize(std::max(1, int(std::lround(double(px) * px / cell.height()))));
            }
            made.setItalic(font_.italic);
            made.setUnderline(font_.underline);
            return made;
        });
        QFontMetricsF lm(f);
        return {int(std::lround(textWidth(f, QString::fromStdString(text), true))), int(std::lround(lm.height()))};
    }
    const QFont f = qfont();
    QFontMetricsF fm(f);
    const double s = std::max(1e-9, devScale());
    return {int(std::lround(textWidth(f, QString::fromStdString(text)) / s)), int(std::lround(fm.height() / s))};
}

int DC::GetTextHeight() const { return GetTextExtent("Xg").cy; }

// --- clipping and copying -----------------------------------------------------------

void DC::IntersectClipRect(const Rect& rc) {
    record("IntersectClipRect " + pt(rc.left, rc.top) + " " + pt(rc.right, rc.bottom));
    if (painter_)
        painter_->setClipRect(toDevRect(rc.left, rc.top, rc.right, rc.bottom),
                              painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void DC::SelectClipRect(const Rect* rc) {
    record(rc ? "SelectClipRect " + pt(rc->left, rc->top) + " " + pt(rc->right, rc->bottom) : "SelectClipRect none");
    if (!painter_)
        return;
    if (!rc)
        painter_->setClipping(false);
    else
        painter_->setClipRect(toDevRect(rc->left, rc->top, rc->right, rc->bottom), Qt::ReplaceClip);
}

bool DC::BitBlt(int x, int y, int cx, int cy, const QImage& src, int sx, int sy, UINT rop) {
    record("BitBlt " + pt(x, y) + " " + pt(cx, cy) + " " + pt(sx, sy));
    if (!painter_)
        return true;
    const QRectF d = toDevRect(x, y, x + cx, y + cy);
    painter_->setCompositionMode(rop == SRCINVERT ? QPainter::RasterOp_SourceXorDestination
                                                  : QPainter::CompositionMode_Source);
    painter_->drawImage(d, src, QRectF(sx, sy, cx, cy));
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

bool DC::StretchBlt(const Rect& dst, const QImage& src, const Rect& s) {
    record("StretchBlt " + pt(dst.left, dst.top) + " " + pt(dst.right, dst.bottom));
    if (!painter_)
        return true;
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->drawImage(toDevRect(dst.left, dst.top, dst.right, dst.bottom), src,
                        QRectF(s.left, s.top, s.Width(), s.Height()));
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

int DC::GetDeviceCaps(int index) const {
    // A printout answers from its page before drawing starts, so a renderer
    // may size its page from the start of the document.
    const QPaintDevice* dev = device_ ? device_ : CapsDevice();
    if (!dev)
        return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0;
    switch (index) {
    case HORZRES: return dev->width();
    case VERTRES: return dev->height();
    case HORZSIZE: return dev->widthMM();
    case VERTSIZE: return dev->heightMM();
    case LOGPIXELSX: return dev->logicalDpiX();
    case LOGPIXELSY: return dev->logicalDpiY();
    default: return 0;
    }
}

// --- recording ----------------------------------------------------------------------

RecordingDC::RecordingDC() : DC(RecordOnly{}) {}
RecordingDC::RecordingDC(QPaintDevice* device) : DC(device) {}

// --- printing -----------------------------------------------------------------------

PrintDC::PrintDC(const std::string& pdfPath, int dpi, bool landscape) : DC(RecordOnly{}) {
    pdf_ = std::make_unique<QPdfWriter>(QString::fromStdString(pdfPath));
    pdf_->setResolution(dpi);
    pdf_->setPageSize(QPageSize(QPageSize::A4));
    pdf_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    pdf_->setPageMargins(QMarginsF(0, 0, 0, 0));
}

PrintDC::PrintDC(const std::string& pdfPath, double paperWidthMm, double paperHeightMm, bool landscape, int dpi)
    : DC(RecordOnly{}) {
    pdf_ = std::make_unique<QPdfWriter>(QString::fromStdString(pdfPath));
    pdf_->setResolution(dpi);
    pdf_->setPageSize(QPageSize(QSizeF(paperWidthMm, paperHeightMm), QPageSize::Millimeter, QString(),
                                QPageSize::ExactMatch));
    pdf_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    pdf_->setPageMargins(QMarginsF(0, 0, 0, 0));
}

PrintDC::PrintDC(QPrinter* printer) : DC(RecordOnly{}), printer_(printer) {}

QPaintDevice* PrintDC::CapsDevice() const {
    return pdf_ ? static_cast<QPaintDevice*>(pdf_.get()) : static_cast<QPaintDevice*>(printer_);
}

PrintDC::~PrintDC() {
    if (started_)
        EndDoc();
}

bool PrintDC::StartDoc(const std::string& title) {
    if (started_)
        return false;
    QPaintDevice* dev = pdf_ ? static_cast<QPaintDevice*>(pdf_.get()) : static_cast<QPaintDevice*>(printer_);
    if (!dev)
        return false;
    if (pdf_)
        pdf_->setTitle(QString::fromStdString(title));
    else
        printer_->setDocName(QString::fromStdString(title));
    started_ = true;
    pageOpen_ = false;
    return true;
}

bool PrintDC::StartPage() {
    if (!started_ || pageOpen_)
        return false;
    if (pages_ == 0) {
        // The painter's first begin() opens the first page.
        attach(pdf_ ? static_cast<QPaintDevice*>(pdf_.get()) : static_cast<QPaintDevice*>(printer_));
        if (!Painter())
            return false;
    } else {
        const bool ok = pdf_ ? pdf_->newPage() : printer_->newPage();
        if (!ok)
            return false;
    }
    SetMapMode(MM_LOMETRIC);
    pageOpen_ = true;
    ++pages_;
    return true;
}

bool PrintDC::EndPage() {
    if (!pageOpen_)
        return false;
    pageOpen_ = false;
    return true;
}

bool PrintDC::EndDoc() {
    if (!started_)
        return false;
    started_ = false;
    pageOpen_ = false;
    if (Painter() && Painter()->isActive())
        return Painter()->end();
    return pages_ > 0;
}

bool PrintDC::AbortDoc() {
    started_ = false;
    pageOpen_ = false;
    if (Painter() && Painter()->isActive())
        Painter()->end();
    return true;
}

Size PrintDC::PageSizeLometric() const {
    const QPageLayout layout = pdf_ ? pdf_->pageLayout() : printer_->pageLayout();
    const QSizeF mm = layout.fullRectPoints().size() * (25.4 / 72.0);
    return {int(std::lround(mm.width() * 10)), int(std::lround(mm.height() * 10))};
}

}  // namespace plat::ui
