#pragma once
// Per-column reduction of a trend line: of each run of consecutive points
// that share a pixel column only the first, the lowest, the highest and the
// last (in record order) are kept. A polyline through the kept points covers
// exactly the pixels of the polyline through every point, with one-pixel pens
// and with wide pens stroked segment by segment, however many records fall
// into one column (bursts, records closer than the trend period).
#include <cstdint>
#include <vector>

#include "platform/ui/ui_types.h"

namespace view {

class ColumnReducer {
public:
    explicit ColumnReducer(std::vector<plat::ui::Point>& out) : out_(&out) { out_->clear(); }
    // Goes on from where `state` stands, writing to `out` (which holds what
    // `state` wrote so far).
    ColumnReducer(const ColumnReducer& state, std::vector<plat::ui::Point>& out) : ColumnReducer(state) { out_ = &out; }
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

// The reduction of a window's lines kept from one drawing to the next while
// the window only grows at its end (a view following the newest records):
// the records up to the start of the last run are reduced once, a drawing
// reduces only the records added since and copies the kept points. Anything
// else that shapes the lines (first record, x mapping, rows, lines, the
// records themselves) goes into the key; a different key, a window that
// shrank or `keep` false reduces the whole window again. The result is the
// same as ReduceLine over every record of the window, line by line.
class LiveReduction {
public:
    LiveReduction() = default;
    LiveReduction(const LiveReduction&) = delete;
    LiveReduction& operator=(const LiveReduction&) = delete;
    // Lines of records first..last: `xOf(i)` is record i's column (`headX`
    // for the first), `rowsOf(i, ys)` writes record i's row of every line.
    // Returns true when only the records added since the last call were
    // reduced.
    template <class XOf, class RowsOf>
    bool Reduce(const std::vector<double>& key, bool keep, int first, int last, int headX, std::size_t lines,
                XOf xOf, RowsOf rowsOf, std::vector<std::vector<plat::ui::Point>>& out) {
        const bool extend = keep && kept_ && key == key_ && first == first_ && last >= last_ &&
                            lines == points_.size();
        if (!extend) {
            key_ = key;
            first_ = next_ = first;
            inHead_ = true;
            points_.assign(lines, {});
            reducers_.clear();
            for (auto& p : points_) reducers_.emplace_back(p);
            ++FullReductions;
        } else {
            ++PartReductions;
        }
        kept_ = keep;
        last_ = last;
        ys_.resize(lines);
        // The last run of equal columns is kept whole and stays open: the
        // next record may still fall into its column.
        const int xLast = xOf(last);
        int tail = last;
        while (tail > next_ && xOf(tail - 1) == xLast) --tail;
        for (int i = next_; i < tail; ++i) {
            const int x = xOf(i);
            rowsOf(i, ys_.data());
            inHead_ = inHead_ && x == headX;
            for (std::size_t li = 0; li < lines; ++li) {
                if (inHead_) reducers_[li].Keep(x, ys_[li]);
                else reducers_[li].Add(x, ys_[li]);
            }
        }
        next_ = tail;
        out.resize(lines);
        open_.clear();
        for (std::size_t li = 0; li < lines; ++li) {
            out[li] = points_[li];
            open_.emplace_back(reducers_[li], out[li]);
        }
        for (int i = tail; i <= last; ++i) {
            const int x = xOf(i);
            rowsOf(i, ys_.data());
            for (std::size_t li = 0; li < lines; ++li) open_[li].Keep(x, ys_[li]);
        }
        return extend;
    }
    // The next drawing reduces the whole window.
    void Forget() { kept_ = false; }
    // Leading points of line `line` of the last result that stay as they are
    // while the window grows (the columns reduced for good).
    std::size_t FixedPoints(std::size_t line) const { return line < points_.size() ? points_[line].size() : 0; }

    // Drawings that reduced the whole window and those that went on from the
    // kept reduction.
    std::uint64_t FullReductions = 0, PartReductions = 0;

private:
    std::vector<double> key_;
    bool kept_ = false, inHead_ = true;
    int first_ = 0, next_ = 0, last_ = -1;
    std::vector<std::vector<plat::ui::Point>> points_;
    std::vector<ColumnReducer> reducers_, open_;
    std::vector<int> ys_;
};

// Origin of the lines of a window `span` seconds wide over `columns` pixel
// columns that follows a live document's newest record (at `newest`) and
// holds more than a span: the exact left edge, newest - span, moved back to
// the start of its pixel column, the columns counted from `start`. Between
// two steps every record keeps its column, so an appended record only adds
// to the newest column and the reduction of the others stays as it is; the
// newest record lies in the column of the right edge.
double ColumnStepOrigin(double start, double newest, double span, int columns);

// Row of value `u` on an axis whose bottom row is `bottom` (top row 2):
// linear y = bottom - (u - base) x scale, logarithmic with log10 u. Values
// without a row (NaN, -infinity, and on a logarithmic axis 0 or below) lie
// on the bottom line, +infinity on the top line; rows are clamped to 2..bottom.
int ValueRow(float u, bool logAxis, float base, float scale, int bottom);

}  // namespace view
