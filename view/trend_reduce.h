#pragma once
// Per-column reduction of a trend line: of each run of consecutive points
// that share a pixel column only the first, the lowest, the highest and the
// last (in record order) are kept. A polyline through the kept points covers
// exactly the pixels of the polyline through every point, with one-pixel pens
// and with wide pens stroked segment by segment, however many records fall
// into one column (bursts, records closer than the trend period).
#include <vector>

#include "platform/ui/ui_types.h"

namespace view {

class ColumnReducer {
public:
    explicit ColumnReducer(std::vector<plat::ui::Point>& out) : out_(&out) { out_->clear(); }
    // A point reduced with the others of its column.
    void Add(int x, int y) {
        if (open_ && x == x_) {
            ++count_;
            if (y < minY_) { minY_ = y; minAt_ = count_; }
            if (y > maxY_) { maxY_ = y; maxAt_ = count_; }
            lastY_ = y;
            return;
        }
        Flush();
        open_ = true;
        x_ = x;
        firstY_ = minY_ = maxY_ = lastY_ = y;
        count_ = minAt_ = maxAt_ = 0;
    }
    // A point kept as it is (the runs at both ends of a line).
    void Keep(int x, int y) {
        Flush();
        out_->push_back({x, y});
    }
    // Writes the open column; call once after the last point.
    void Flush() {
        if (!open_) return;
        open_ = false;
        push(firstY_);
        if (minAt_ <= maxAt_) { push(minY_); push(maxY_); }
        else { push(maxY_); push(minY_); }
        push(lastY_);
    }

private:
    void push(int y) {
        if (!out_->empty() && out_->back().x == x_ && out_->back().y == y) return;
        out_->push_back({x_, y});
    }
    std::vector<plat::ui::Point>* out_;
    bool open_ = false;
    int x_ = 0, firstY_ = 0, minY_ = 0, maxY_ = 0, lastY_ = 0;
    int count_ = 0, minAt_ = 0, maxAt_ = 0;
};

// Reduces a line given by its x list (`xs`, in record order) and rows: the
// first and the last run of equal x are kept whole, the rasteriser treats the
// first and last pixel of a polyline specially, so only there the path itself
// matters.
template <class RowOf>
void ReduceLine(const std::vector<int>& xs, RowOf rowOf, std::vector<plat::ui::Point>& out) {
    ColumnReducer r(out);
    const std::size_t n = xs.size();
    if (n == 0) return;
    std::size_t headEnd = 1, tailStart = n - 1;
    while (headEnd < n && xs[headEnd] == xs[0]) ++headEnd;
    while (tailStart > 0 && xs[tailStart - 1] == xs[n - 1]) --tailStart;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < headEnd || i >= tailStart) r.Keep(xs[i], rowOf(i));
        else r.Add(xs[i], rowOf(i));
    }
    r.Flush();
}

// Row of value `u` on an axis whose bottom row is `bottom` (top row 2):
// linear y = bottom - (u - base) x scale, logarithmic with log10 u. Values
// without a row (NaN, -infinity, and on a logarithmic axis 0 or below) lie
// on the bottom line, +infinity on the top line; rows are clamped to 2..bottom.
int ValueRow(float u, bool logAxis, float base, float scale, int bottom);

}  // namespace view
