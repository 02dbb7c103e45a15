#pragma once
// Per-column reduction of a trend line: of each run of consecutive points
// that share a pixel column only the first, the lowest, the highest and the
// last (in record order) are kept. A polyline through the kept points covers
// exactly the pixels of the polyline through every point, with one-pixel pens
// and with wide pens stroked segment by segment, however many records fall
// into one column (bursts, records closer than the trend period). The runs at
// both ends of the line keep every point: the rasteriser treats the first and
// last pixel of a polyline specially, so only there the path itself matters.
#include <vector>

#include "platform/ui/ui_types.h"

namespace view {

class ColumnReducer {
public:
    explicit ColumnReducer(std::vector<plat::ui::Point>& out) : out_(out) { out_.clear(); }
    void Add(int x, int y) {
        if (open_ && x == x_) {
            run_.push_back(y);
            ++count_;
            if (y < minY_) { minY_ = y; minAt_ = count_; }
            if (y > maxY_) { maxY_ = y; maxAt_ = count_; }
            lastY_ = y;
            return;
        }
        flushRun(false);
        open_ = true;
        run_.clear();
        run_.push_back(y);
        x_ = x;
        firstY_ = minY_ = maxY_ = lastY_ = y;
        count_ = minAt_ = maxAt_ = 0;
    }
    // Writes the open column; call once after the last point.
    void Flush() { flushRun(true); }

private:
    void flushRun(bool last) {
        if (!open_) return;
        open_ = false;
        const bool whole = last || firstRun_;
        firstRun_ = false;
        if (whole) {
            for (int y : run_) out_.push_back({x_, y});
            return;
        }
        push(firstY_);
        if (minAt_ <= maxAt_) { push(minY_); push(maxY_); }
        else { push(maxY_); push(minY_); }
        push(lastY_);
    }

    void push(int y) {
        if (!out_.empty() && out_.back().x == x_ && out_.back().y == y) return;
        out_.push_back({x_, y});
    }
    std::vector<plat::ui::Point>& out_;
    std::vector<int> run_;
    bool open_ = false, firstRun_ = true;
    int x_ = 0, firstY_ = 0, minY_ = 0, maxY_ = 0, lastY_ = 0;
    int count_ = 0, minAt_ = 0, maxAt_ = 0;
};

// Row of value `u` on an axis whose bottom row is `bottom` (top row 2):
// linear y = bottom - (u - base) x scale, logarithmic with log10 u. Values
// without a row (NaN, -infinity, and on a logarithmic axis 0 or below) lie
// on the bottom line, +infinity on the top line; rows are clamped to 2..bottom.
int ValueRow(float u, bool logAxis, float base, float scale, int bottom);

}  // namespace view
