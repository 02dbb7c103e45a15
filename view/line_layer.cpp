#include "view/line_layer.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

using plat::ui::DC;
using plat::ui::Point;

namespace view {

namespace {

// Columns a segment's pixels may reach beyond its end points (a 3-pixel pen
// with round caps, runs in one column stroked as one).
constexpr int kReach = 4;
// Points at each end of a polyline drawn apart from where the seam lies.
constexpr std::size_t kEndPoints = 3;
// The kept image is drawn again once this many columns became final since.
constexpr int kRedrawColumns = 32;

void drawLine(DC& dc, const Point* p, std::size_t count, const plat::ui::Pen& pen) {
    if (count == 0) return;
    dc.SelectPen(pen);
    if (count == 1) dc.SetPixel(p[0].x, p[0].y, pen.color);
    else dc.Polyline(p, int(count));
}

bool nondecreasingX(const std::vector<Point>& p) {
    for (std::size_t i = 1; i < p.size(); ++i)
        if (p[i].x < p[i - 1].x) return false;
    return true;
}

}  // namespace

void LineLayer::Forget() {
    keptRight_ = INT_MIN;
    kept_ = QImage();
    scratch_ = QImage();
    key_.clear();
}

void LineLayer::Draw(DC& dc, QImage& target, const std::vector<LayerLine>& lines, const std::vector<double>& key,
                     bool goOn) {
    // Composing needs plain copying lines on the image itself: solid pens
    // (a dash pattern starts with its polyline), no clipping or mapping, x
    // growing along every line.
    QPainter* painter = dc.Painter();
    bool whole = !goOn || dynamic_cast<plat::ui::RecordingDC*>(&dc) || !painter || target.isNull() || painter->hasClipping() ||
                 !painter->transform().isIdentity() || painter->device() != &target;
    if (!whole) {
        const int rop = dc.SetROP2(plat::ui::R2_COPYPEN);
        dc.SetROP2(rop);
        whole = rop != plat::ui::R2_COPYPEN;
    }
    // Columns left of `finalRight` take their pixels from fixed points only.
    int finalRight = INT_MAX, maxX = INT_MIN;
    for (const LayerLine& l : lines) {
        const std::vector<Point>& p = *l.points;
        if (p.empty()) continue;
        if (l.pen.style != plat::ui::PS_SOLID || !nondecreasingX(p)) whole = true;
        maxX = std::max(maxX, p.back().x);
        // The rasteriser treats the joints next to a polyline's ends apart
        // from those along it: the last points of the kept polylines, and
        // the first ones of the strip's, lie well away from the seam.
        const std::size_t fixed = std::min(l.fixedPoints, p.size());
        const std::size_t from = fixed > kEndPoints ? fixed - kEndPoints : 0;
        finalRight = std::min(finalRight, p[from].x - kReach);
    }
    if (!whole && (key != key_ || kept_.size() != target.size())) keptRight_ = INT_MIN;
    if (whole || finalRight <= 0 || finalRight == INT_MAX) {
        if (whole) Forget();
        for (const LayerLine& l : lines) drawLine(dc, l.points->data(), l.points->size(), l.pen);
        return;
    }
    if (keptRight_ == INT_MIN || finalRight < keptRight_ || finalRight - keptRight_ >= kRedrawColumns) {
        if (kept_.size() != target.size()) kept_ = QImage(target.size(), QImage::Format_ARGB32_Premultiplied);
        kept_.fill(Qt::transparent);
        DC k(&kept_);
        for (const LayerLine& l : lines)
            if (l.fixedPoints >= 2) drawLine(k, l.points->data(), std::min(l.fixedPoints, l.points->size()), l.pen);
        keptRight_ = finalRight;
        key_ = key;
    }

    // The newest part: every segment that reaches a column from keptRight_
    // on, drawn from a point well left of it, into a strip of its own that
    // holds the whole of those polylines (the rasteriser's clipping at an
    // image's edge moves a line's pixels).
    std::vector<std::size_t> starts;
    int stripLeft = keptRight_;
    for (const LayerLine& l : lines) {
        const std::vector<Point>& p = *l.points;
        auto it = std::lower_bound(p.begin(), p.end(), keptRight_ - 2 * kReach,
                                   [](const Point& a, int x) { return a.x < x; });
        it -= std::min<std::ptrdiff_t>(it - p.begin(), std::ptrdiff_t(kEndPoints));
        starts.push_back(std::size_t(it - p.begin()));
        if (it != p.end()) stripLeft = std::min(stripLeft, it->x - kReach);
    }
    stripLeft = std::max(0, stripLeft);
    // Its right edge lies beyond every point, or is the target's own.
    const int edge = maxX + 2 * kReach + 1 < target.width() ? maxX + 2 * kReach + 1 : target.width();
    // A view that no longer follows its newest records (a measurement ending
    // while its last replies come in) has points right of the image: the
    // strip then lies wholly outside it and there is nothing to draw.
    const int stripWidth = edge - stripLeft;
    if (stripWidth > 0) {
        if (scratch_.width() < stripWidth || (edge == target.width() && scratch_.width() != stripWidth) ||
            scratch_.height() != target.height())
            scratch_ = QImage(stripWidth, target.height(), QImage::Format_ARGB32_Premultiplied);
        scratch_.fill(Qt::transparent);
        DC s(&scratch_);
        std::vector<Point> shifted;
        for (std::size_t li = 0; li < lines.size(); ++li) {
            const std::vector<Point>& p = *lines[li].points;
            shifted.assign(p.begin() + std::ptrdiff_t(starts[li]), p.end());
            for (Point& q : shifted) q.x -= stripLeft;
            drawLine(s, shifted.data(), shifted.size(), lines[li].pen);
        }
    }
    const int keptWidth = std::min(keptRight_, target.width());
    const int stripRight = std::clamp(maxX + kReach + 1, keptWidth, target.width());
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int h = target.height();
    painter->drawImage(QRect(0, 0, keptWidth, h), kept_, QRect(0, 0, keptWidth, h));
    const int w = stripRight - keptRight_;
    if (w > 0 && stripWidth > 0) painter->drawImage(QRect(keptRight_, 0, w, h), scratch_, QRect(keptRight_ - stripLeft, 0, w, h));
    painter->restore();
    ++Composed;
}

}  // namespace view
