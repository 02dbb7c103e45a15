#pragma once
// The window of a trend display scrolled back in history, shared by the
// Trend graph and the trend part of the Scan two-graph display.
#include <algorithm>

namespace view {

// Last record of a window that starts at record `first` of `count` records:
// `before(i)` says record i lies less than a span after the first one. The
// walk goes in steps of `step` while the records lie before the span's end
// (never past record count - step - 1), steps back once and goes on record by
// record (never past record count - 2). It stops on the first record a span
// or more after the first one, which the drawing puts on the right edge (cut
// to it when it lies beyond), or on the newest record.
template <class Before>
int ScrolledBackLastRecord(int first, int count, int step, Before before) {
    if (count <= 0) return 0;
    if (step < 1) step = 1;
    long long i = (long long)first + step;
    while (i <= (long long)count - step - 1 && before(int(i))) i += step;
    i -= step;
    if (i < first) i = first;
    long long j = i + 1;
    while (j <= (long long)count - 2 && before(int(j))) ++j;
    return int(std::min<long long>(j, count - 1));
}

}  // namespace view
