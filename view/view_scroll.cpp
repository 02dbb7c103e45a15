// The view's history scroll bars, cursor keys, time-span list, the clicks on
// the Scan displays and the search of a combined data file.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "view/display_commands.h"
#include "view/search_dialog.h"
#include "view/varnix_view.h"
#include "view/view_mouse.h"
#include "view/view_state.h"

using namespace plat::ui;

namespace view {

// Maps record index i, where L is the last index, to a bar position in proportion, cut to an
// integer. With L = 200, record 50 lands at a quarter of kHistoryEnd and record 200 exactly at
// kHistoryEnd. With fewer than two records (L < 1) it gives the end position, which counts as
// following the newest data.
int BarPositionOf(int i, int L) {
    if (L < 1) return kHistoryEnd;
    const float p = float(i) / float(L) * float(kHistoryEnd);
    return int(std::clamp(p, 0.0f, float(kHistoryEnd)));
}

int IndexOfBarPosition(int pos, int L) {
    if (L < 1) return 0;
    const double i = double(float(pos) / float(kHistoryEnd)) * double(L);
    return int(std::clamp(std::trunc(i), 0.0, double(L)));
}

// Gives the records in one line step: about a tenth of the time span, converted with the average
// record rate. A span of 600 s over 5990 s and last index 5990 gives 59.9, so 59 records. The
// result lies between 1 and 1e9, so a step cannot stand still and the conversion to int cannot
// overflow.
int TrendScrollStep(int spanSeconds, double recordedSeconds, int lastIndex) {
    const double whole = std::isfinite(recordedSeconds) ? std::trunc(recordedSeconds) : 0.0;
    if (whole < 1.0) return 1;   // records within one second: one record a step
    const double g = std::trunc((spanSeconds - 1) * 0.1 / whole * double(lastIndex));
    if (!(g >= 1.0)) return 1;
    return g > 1e9 ? 1000000000 : int(g);
}

}  // namespace view

using namespace view;

namespace {

// Values of MeasurementMode. Mode 5, Degas, has no constant because none of the branches below act
// on it.
constexpr int kScan = 1, kTrend = 2, kAnalog = 3, kCalibration = 4, kHeLeak = 6;

// A record the document does not deliver counts as 0 s, so the window searches can compare it
// without testing for null.
double elapsedOf(const CVarnixMVXDoc& d, int i) {
    const CMVXData* r = d.Record(i);
    return r ? r->ElapsedSeconds : 0.0;
}
std::int64_t stampOf(const CVarnixMVXDoc& d, int i) {
    const CMVXData* r = d.Record(i);
    return r ? r->TimeStamp : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Window of the trend renderers without drawing

int CVarnixMVXView::TrendWindowFirstFor(int pos, int end) const {
    // Returns the index of the first record a window shows when the bar stands at pos and the
    // window ends at record index end. At kHistoryEnd the window is measured back from the newest
    // record and end is not used; elsewhere the end index is turned into a time. MoveTrendWindowTo
    // calls this repeatedly to try out positions.
    if (!doc_) return 0;
    const CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    if (n <= 0) return 0;
    const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
    end = std::clamp(end, 0, n - 1);
    if (d.MeasurementMode == kScan) {
        // The trend part of the Scan two-graph display places by time stamps.
        const std::int64_t t0 = stampOf(d, 0), tn = stampOf(d, n - 1);
        // When the whole recording fits the span, each bar position gives the same window,
        // starting at record 0.
        if (std::int64_t(A) >= tn - t0) return 0;
        if (pos == kHistoryEnd) {
            // Bisection for the first record less than A seconds older than the newest; the one
            // before it is returned, so the window covers the full span. With stamps 0, 10 ... 100
            // and A = 30 the search ends at the record stamped 80 and returns the one stamped 70.
            // The stamps must not decrease.
            int lo = 0, hi = n - 1;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (tn - stampOf(d, mid) >= A) lo = mid + 1;
                else hi = mid;
            }
            return std::max(0, lo - 1);
        }
        // The end index is scaled over the whole recording as if records were evenly spaced, then
        // the span is taken off. With 101 records over 1000 s, end = 50 and A = 120, T is 500 -
        // 120 = 380, and the search below finds the first record at least 380 s after the start.
        const double T = n > 1 ? std::trunc(double(end) / double(n - 1) * double(tn - t0)) - A : -1.0;
        if (T < 1) return 0;
        int lo = 0, hi = n - 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (double(stampOf(d, mid) - t0) < T) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }
    // Trend and He leak: records at a stride of about 1/1200 of the span.
    const int periodMs = UsablePeriodMs(d.TrendRequestPeriodMs);
    // A span of 3600 s is 3 s per step, so a period of 1000 ms gives a stride of 3. Short spans
    // come out below 1 and use each record; the upper cap keeps the conversion to int in range.
    const double sd = std::trunc((A / 1200.0) / (periodMs / 1000.0));
    const int s = sd < 1 ? 1 : (sd > 1e9 ? 1000000000 : int(sd));
    auto e = [&](int i) { return float(elapsedOf(d, i)); };
    const float last = e(n - 1);
    if (float(A) >= last) return 0;
    if (pos == kHistoryEnd) {
        // Starts at the highest multiple of s within the records and goes back by whole strides
        // until the span is covered or index 0 is reached. With 101 records and s = 3 it starts at
        // 99. Staying on multiples of s keeps the result on a stride point.
        int i = ((n - 1) / s) * s;
        while (last - e(i) < float(A) && i - s >= 0) i -= s;
        return i;
    }
    const double T = n > 1 ? std::trunc(double(end) / double(n - 1) * double(last)) - A : -1.0;
    if (T <= 0) return 0;
    // The first stride point s, 2s, ... at or after T (or the last record).
    long long lo = 1, hi = (static_cast<long long>(n) - 1 + s - 1) / s;
    // hi is (n - 1) / s rounded up, the stride count that reaches or passes the last record: 101
    // records with s = 3 give 34. It is computed as long long because s may be as large as 1e9.
    if (hi < 1) hi = 1;
    // The index test comes first, so no record past the last is read, and it makes hi a valid
    // answer for the bisection even when no stride point is late enough.
    auto reached = [&](long long k) { return k * s >= n - 1 || double(e(int(k * s))) >= T; };
    while (lo < hi) {
        const long long mid = lo + (hi - lo) / 2;
        if (reached(mid)) hi = mid;
        else lo = mid + 1;
    }
    return int(std::min<long long>(lo * s, n - 1));
}

// ---------------------------------------------------------------------------
// History bars

void CVarnixMVXView::OnHistoryScroll(NotifyInfo& n) { OnHScroll(n.scrollCode, n.pos, n.id ? n.id : IDC_HISTORY_BAR); }

// Turns one scroll action on either bar into a new record index, stores it in the document, moves
// the bar and redraws. The line and page codes step the index and derive the position from it;
// SB_THUMBTRACK is the only code that reads pos, and derives the index from that.
void CVarnixMVXView::OnHScroll(int code, int pos, int bar) {
    if (!doc_ || (bar != IDC_HISTORY_BAR && bar != IDC_SECOND_HISTORY_BAR)) return;
    CVarnixMVXDoc& d = *doc_;
    const int L = d.RecordCount - 1;
    // A single record leaves nothing to scroll, and the code below relies on L being at least 1.
    if (L < 1) return;
    const int mode = d.MeasurementMode;
    const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
    auto setSecond = [&](int p) {
        SecondHistoryPos = p;
        if (ControlsBuilt()) SetScrollPos(IDC_SECOND_HISTORY_BAR, p);
    };
    // Line and page steps of a trend window end `idx` by g records; at the
    // end of the bar (following the newest data) a step right moves nothing.
    auto stepTrend = [&](int& idx, int& barPos, int g, bool endRule) {
        const bool atEnd = endRule && barPos == kHistoryEnd;
        switch (code) {
        case SB_LINELEFT: idx = std::max(0, idx - g); barPos = BarPositionOf(idx, L); break;
        // A page is five line steps. Since g can be 1e9, the product is formed as long long; as an
        // int it would overflow before the clamp to 0 could act.
        case SB_PAGELEFT: idx = int(std::max<long long>(0, (long long)idx - 5LL * g)); barPos = BarPositionOf(idx, L); break;
        case SB_LINERIGHT:
        case SB_PAGERIGHT:
            if (atEnd) {
                if (code == SB_LINERIGHT) {
                    if (SearchFollowA == 3) SearchFollowA = 4;
                    if (SearchFollowB == 3) SearchFollowB = 4;
                }
                break;
            }
            idx = int(std::min<long long>(L, (long long)idx + (code == SB_LINERIGHT ? 1LL : 5LL) * g));
            barPos = BarPositionOf(idx, L);
            break;
        case SB_THUMBTRACK:
            idx = IndexOfBarPosition(pos, L);
            // The bar keeps the position dragged to. Recomputing it from idx would pull the thumb
            // back to that record's own position, as several positions share a record when the
            // history is short.
            barPos = std::clamp(pos, 0, kHistoryEnd);
            break;
        default: break;
        }
    };

    if (bar == IDC_HISTORY_BAR && mode == kScan) {
        // On the Scan display this bar selects the record whose spectrum is shown. Its steps are 1
        // and 10 records whatever the time span, unlike the trend steps below.
        int idx = std::clamp(ScanHistoryRecord(d), 0, L);
        int barPos = HistoryPos;
        switch (code) {
        case SB_LINELEFT: idx = std::max(0, idx - 1); barPos = BarPositionOf(idx, L); break;
        case SB_LINERIGHT: idx = std::min(L, idx + 1); barPos = BarPositionOf(idx, L); break;
        case SB_PAGELEFT: idx = std::max(0, idx - 10); barPos = BarPositionOf(idx, L); break;
        case SB_PAGERIGHT: idx = std::min(L, idx + 10); barPos = BarPositionOf(idx, L); break;
        case SB_THUMBTRACK:
            idx = IndexOfBarPosition(pos, L);
            // While dragging, the trend end goes along with the spectrum's record. With two graphs
            // and a span no longer than the recording, the centring below replaces this value.
            TrendHistoryEnd(d) = idx;
            barPos = std::clamp(pos, 0, kHistoryEnd);
            break;
        default: break;
        }
        ScanHistoryRecord(d) = idx;
        setHistoryBar(barPos, HistoryEnabled);
        const double recorded = double(stampOf(d, L) - stampOf(d, 0));
        if (TwoGraphs(d) && double(A) <= recorded) {
            // The trend part stays centred on the spectrum's record.
            const int period = UsablePeriodMs(d.ScanRequestPeriodMs);
            // Half the span expressed in records: 600 s at a period of 2000 ms is 600 / 4 = 150. A
            // spectrum at record 40 therefore puts the trend end at 190, or at L if there are
            // fewer records.
            const double half = std::trunc(A / (2.0 * period / 1000.0));
            TrendHistoryEnd(d) = int(std::min<double>(L, idx + half));
            setSecond(BarPositionOf(TrendHistoryEnd(d), L));
        }
        // The newest record of a running measurement is left out, so its present display values
        // are not overwritten from the history. In a loaded file the last record is read like the
        // others.
        if (!(idx == L && !d.LoadedFromFileFlag)) LoadHistoryValues(idx);
        RedrawScanCurves();
    } else if (bar == IDC_HISTORY_BAR && (mode == kTrend || mode == kHeLeak || mode == kCalibration)) {
        const bool calibration = mode == kCalibration;
        // The two time sources differ by mode: calibration measures the recording by time stamps,
        // Trend and He leak by elapsed seconds. The step g depends on this length.
        const double recorded = calibration ? double(stampOf(d, L) - stampOf(d, 0)) : elapsedOf(d, L) - elapsedOf(d, 0);
        const int g = TrendScrollStep(A, recorded, L);
        int idx = std::clamp(TrendHistoryEnd(d), 0, L);
        int barPos = HistoryPos;
        stepTrend(idx, barPos, g, !calibration);
        TrendHistoryEnd(d) = idx;
        setHistoryBar(barPos, HistoryEnabled);
        if (calibration) Invalidate();
        else RedrawTrendGraphs();
    } else if (bar == IDC_SECOND_HISTORY_BAR && mode == kScan) {
        // The second bar moves the trend part alone. The spectrum's record stays, so no display
        // values need loading before the redraw.
        const int g = TrendScrollStep(A, double(stampOf(d, L) - stampOf(d, 0)), L);
        int idx = std::clamp(TrendHistoryEnd(d), 0, L);
        int barPos = SecondHistoryPos;
        stepTrend(idx, barPos, g, true);
        TrendHistoryEnd(d) = idx;
        setSecond(barPos);
        RedrawScanCurves();
    } else {
        return;   // Analog and Degas: the bar changes nothing
    }

    // A search result shown is not replaced by the newest data: one step
    // back from the end. Only one: when all records fit the time span the
    // renderer puts the bar back at the end, and the window stays as drawn.
    static bool steppingBack = false;
    // The nested OnHScroll call runs down to this point as well. The flag makes it pass over the
    // block, so the recursion is one level deep even if the redraw has put the bar at the end
    // again.
    if ((SearchMarkA || SearchMarkB) && !steppingBack) {
        steppingBack = true;
        if ((mode == kTrend || mode == kHeLeak) && bar == IDC_HISTORY_BAR && HistoryPos == kHistoryEnd)
            OnHScroll(SB_THUMBTRACK, kHistoryEnd - 1, IDC_HISTORY_BAR);
        else if (mode == kScan && bar == IDC_SECOND_HISTORY_BAR && SecondHistoryPos == kHistoryEnd)
            OnHScroll(SB_THUMBTRACK, kHistoryEnd - 1, IDC_SECOND_HISTORY_BAR);
        steppingBack = false;
    }
}

// ---------------------------------------------------------------------------
// Cursor keys

// The Scan cursor moved by one mass: redrawn inside the shown range, else
// the range shifts by `shiftCommand`; a range of one mass moves onto it.
void CVarnixMVXView::followScanCursor(int shiftCommand) {
    // Both callers have checked doc_ and have already changed the cursor mass before coming here.
    CVarnixMVXDoc& d = *doc_;
    const int c = ScanCursorMass(d);
    if (c >= ScanXFrom(d) && c <= ScanXTo(d)) RedrawScanCurves();
    else if (ScanXTo(d) - ScanXFrom(d) >= 1) OnDisplayCommand(shiftCommand);
    else {
        ScanXFrom(d) = ScanXTo(d) = c;
        d.UpdateAllViews();
    }
}

void CVarnixMVXView::OnCursorLeft() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    ViewDocState& x = Extra(d);
    switch (d.MeasurementMode) {
    case kScan: {
        int& c = ScanCursorMass(d);
        // Mass 1 is the lowest the cursor can take; at that limit the key returns without a
        // redraw.
        if (c <= 1) return;
        --c;
        followScanCursor(ID_WIDE_SHIFT_LEFT);
        break;
    }
    case kTrend:
    case kHeLeak: {
        if (d.RecordCount < 2) return;
        int& c = TrendCursorRecord(d);
        // The value -1 means that the cursor follows the newest record, so the first step left
        // goes to the one before it: with 10 records, index 8. An index past the records is
        // treated alike, which is why at least two records are needed.
        if (c == -1 || c >= d.RecordCount) c = d.RecordCount - 2;
        else if (c > 0) --c;
        // BackgroundRecord goes with the cursor for as long as BackgroundPending is set.
        if (x.BackgroundPending) BackgroundRecord = c;
        RedrawTrendGraphs();
        break;
    }
    case kAnalog:
        if (AnalogCursorPoint <= 0) return;
        --AnalogCursorPoint;
        // There are 20 Analog points per mass, counted from 0 at mass 1. A range starting at mass
        // 5 has 80 as its first shown point, so moving to 79 shifts the range instead of redrawing
        // in place.
        if (AnalogCursorPoint < d.AnalogGraphXStart * 20 - 20) OnDisplayCommand(ID_WIDE_SHIFT_LEFT);
        else Invalidate();
        break;
    default: break;
    }
}

void CVarnixMVXView::OnCursorRight() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    ViewDocState& x = Extra(d);
    switch (d.MeasurementMode) {
    case kScan: {
        int& c = ScanCursorMass(d);
        // The sensor's own limit is used when it is positive, but no higher than kMaxMassNumber.
        const int maxMass = d.SensorTypeValue(3) > 0 ? std::min(d.SensorTypeValue(3), doc::kMaxMassNumber)
                                                     : doc::kMaxMassNumber;
        if (c >= maxMass) return;
        ++c;
        followScanCursor(ID_WIDE_SHIFT_RIGHT);
        break;
    }
    case kTrend:
    case kHeLeak: {
        const int n = d.RecordCount;
        int& c = TrendCursorRecord(d);
        if (n == 0 || c == -1 || c >= n - 1) return;
        ++c;
        if (c == n - 1) c = -1;   // follows the newest record again
        // BackgroundRecord takes a real index, so the following value -1 is turned into the last
        // record here.
        if (x.BackgroundPending) BackgroundRecord = c == -1 ? n - 1 : c;
        RedrawTrendGraphs();
        break;
    }
    case kAnalog: {
        const int maxAmu = d.SensorTypeValue(4) > 0 ? d.SensorTypeValue(4) : doc::kMaxMassNumber;
        // The highest point is the last of the top mass: a limit of 100 gives point 1999. The test
        // on the shown range below counts the same way.
        if (AnalogCursorPoint >= maxAmu * 20 - 1) return;
        ++AnalogCursorPoint;
        if (AnalogCursorPoint > d.AnalogGraphXEnd * 20 - 1) OnDisplayCommand(ID_WIDE_SHIFT_RIGHT);
        else Invalidate();
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Time span

void CVarnixMVXView::OnTimeSpanChange() { OnSelchangeTimeSpan(); }

void CVarnixMVXView::OnSelchangeTimeSpan() {
    if (!doc_ || !ControlsBuilt()) return;
    const int sel = GetCurSel(IDC_TIME_SPAN);
    // The list rows are used directly as indices into the 18 rows of kTimeSpans, so no selection
    // (a negative value) and anything above 17 are refused.
    if (sel < 0 || sel > 17) return;
    CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    const double s = kTimeSpans[sel].seconds;
    // The new window is centred on the spectrum's record or the trend cursor.
    auto windowEnd = [&](int centre, int periodMs) {
        if (n <= 0) return 0;
        // Half the new span in records: 1800 s at 5000 ms is 180. The clamp holds the end inside
        // the recording, so near either end of the data the centre is no longer in the middle.
        const double half = std::trunc(s / (2.0 * UsablePeriodMs(periodMs) / 1000.0));
        return int(std::clamp(double(centre) + half, 0.0, double(n - 1)));
    };
    if (d.MeasurementMode == kScan) {
        TrendHistoryEnd(d) = windowEnd(ScanHistoryRecord(d), d.ScanRequestPeriodMs);
        SecondHistoryPos = n < 2 ? kHistoryEnd : BarPositionOf(TrendHistoryEnd(d), n - 1);
        SetScrollPos(IDC_SECOND_HISTORY_BAR, SecondHistoryPos);
        // Stored before the redraw, so that the curves are drawn with the new span and the window
        // end computed for it.
        TimeSpanIndexRaw(d) = sel;
        RedrawScanCurves();
        return;
    }
    if (d.MeasurementMode == kTrend || d.MeasurementMode == kHeLeak || d.MeasurementMode == kCalibration) {
        // With CursorRecord at 0 there is no centre to use: the window end and the bar stay, and
        // just the length of the window changes.
        if (CursorRecord != 0) {
            TrendHistoryEnd(d) = windowEnd(CursorRecord, d.TrendRequestPeriodMs);
            setHistoryBar(n < 2 ? kHistoryEnd : BarPositionOf(TrendHistoryEnd(d), n - 1), HistoryEnabled);
        }
        TimeSpanIndexRaw(d) = sel;
        if (d.MeasurementMode == kCalibration) Invalidate();
        else RedrawTrendGraphs();
    }
}

// ---------------------------------------------------------------------------
// Scan displays

void CVarnixMVXView::LoadHistoryValues(int r) {
    // Fills the display values from record r. The mass values come from RebuildScanDisplayValues,
    // then the extra channels are added; an index outside the records changes nothing.
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    if (r < 0 || r >= d.RecordCount) return;
    RebuildScanDisplayValues(d, r);
    const CMVXData* rec = d.Record(r);
    if (!rec) return;
    float* v = ScanDisplayValues(d);
    // Extra channels follow the scan points in the record without gaps, one per switch that is on,
    // while their display places are fixed. With 100 points and switches 0 and 2 on, value 100
    // goes to place 401 and value 101 to 403. A record too short for a channel gives 1e-15.
    int slot = d.ScanPointCount;
    for (int k = 0; k < 3; ++k) {
        if (!d.ScanExtraSwitch[k]) continue;
        v[401 + k] = slot < rec->ValueCount() ? rec->Value(slot) : 1e-15f;
        ++slot;
    }
}

void CVarnixMVXView::SetScanCursorFromPoint(Point p) {
    // A click on a spectrum moves the mass cursor; a click on the trend part of the two-graph
    // display selects the nearest record. Points outside both areas do nothing.
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const bool yIn = p.y >= GraphTop && p.y <= GraphBottom;
    auto pickMass = [&] {
        const float pitch = BarPitch > 0 ? BarPitch : 1.0f;
        // Counts whole bars from the left edge: with the range from mass 10, a pitch of 6 and a
        // click 20 pixels in, 20 / 6 gives 3 and the cursor goes to mass 13.
        ScanCursorMass(d) = ScanXFrom(d) + int(float(p.x - GraphLeft) / pitch);
        RedrawScanCurves();
    };
    if (!TwoGraphs(d)) {
        if (yIn && p.x >= GraphLeft && p.x < GraphRight) pickMass();
        return;
    }
    if (yIn && p.x >= GraphLeft && p.x < GraphLeft + SpectrumPartRect.right - 4) {
        pickMass();
        return;
    }
    if (!(yIn && p.x >= GraphLeft + TrendPartRect.left && p.x < GraphRight)) return;
    const int n = d.RecordCount;
    if (n <= 0) return;
    if (n == 1) {
        ScanHistoryRecord(d) = 0;
        LoadHistoryValues(0);
        return;
    }
    const int count = int(ScanTrendSamples.size());
    if (count == 0) return;
    const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
    const int F = std::clamp(FirstShownRecord, 0, n - 1), Lst = std::clamp(LastShownRecord, 0, n - 1);
    // The samples searched are those from s up to, but not including, m. If the records drawn
    // cover more than the span, one lies outside the window: the last when scrolled back, the
    // first when at the end of the bar. The max and min keep at least one sample in the search.
    int m = count, s = 0;
    if (stampOf(d, Lst) - stampOf(d, F) > A) {
        if (SecondHistoryPos != kHistoryEnd) m = std::max(1, count - 1);
        else s = std::min(1, count - 1);
    }
    // Brings the click into the coordinates of the samples' x values.
    const int h = p.x - GraphLeft + 2;
    // Finds the first sample at or right of the click, then takes its left neighbour if that is
    // nearer. With samples at 10 and 20, a click at 14 picks 10; at 15, halfway, it stays with 20.
    // The samples must be ordered by x.
    int k = s;
    while (k < m && ScanTrendSamples[std::size_t(k)].x < h) ++k;
    if (k >= m) k = m - 1;   // right of the last sample drawn
    else if (k > s && h - ScanTrendSamples[std::size_t(k - 1)].x < ScanTrendSamples[std::size_t(k)].x - h) --k;
    const int rec = std::min(ScanTrendSamples[std::size_t(k)].record, n - 1);
    const bool changed = rec != ScanHistoryRecord(d);
    ScanHistoryRecord(d) = rec;
    setHistoryBar(BarPositionOf(rec, n - 1), HistoryEnabled);
    if (changed || d.LoadedFromFileFlag) LoadHistoryValues(rec);
    RedrawScanCurves();
}

// ---------------------------------------------------------------------------
// Search of a combined data file

namespace {

// The length is bounded by the field size, because a full Text field need not end in a zero byte.
std::string entryText(const doc::LotDateEntry& e) { return std::string(e.Text, strnlen(e.Text, sizeof e.Text)); }

}  // namespace

void CVarnixMVXView::OnSearch() {
    // The dialog opens with the previous choices. Cancelling returns before a member is changed,
    // so an earlier result and its marks stay.
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    CDlg_Search_Set dlg(doc_, this);
    for (const auto& e : d.LotList) dlg.LotChoices.push_back(entryText(e));
    for (const auto& e : d.DateList) dlg.DateChoices.push_back(entryText(e));
    dlg.SearchByLot = SearchChoice == 1;
    dlg.SearchByDate = SearchChoice == 2;
    dlg.GlassFilter = SearchGlassId;
    dlg.SelectedLot = SearchLotText;
    dlg.SelectedGlass = SearchGlassText;
    dlg.SelectedDate = SearchDateText;
    if (dlg.DoModal() != IDOK) return;
    // The lot search wins if both switches are set; neither set means that the marks are to be
    // cleared.
    const bool byLot = dlg.SearchByLot != 0, byDate = !byLot && dlg.SearchByDate != 0;
    SearchChoice = byLot ? 1 : byDate ? 2 : 0;
    SearchGlassId = byLot ? dlg.GlassFilter : 0;
    SearchMarkA = byLot ? 1 : 0;
    SearchMarkB = byDate ? 1 : 0;
    SearchFollowA = SearchFollowB = 0;
    if (!byLot && !byDate) {   // Clear
        Invalidate();
        return;
    }
    // From here on both exits, match and no match, have to close this message.
    links_->ShowMainMessage(kSearchingMessage);
    SearchTarget t;
    if (byLot) {
        SearchLotText = dlg.SelectedLot;
        SearchGlassText = dlg.SelectedGlass;
        t = FindSearchTarget(d, true, SearchGlassId != 0, SearchLotText, SearchGlassText, "");
    } else {
        SearchDateText = dlg.SelectedDate;
        t = FindSearchTarget(d, false, false, "", "", SearchDateText);
    }
    // Each kind of search has its own pair of result indices; the references let the code below
    // serve both.
    int& start = byLot ? SearchStartA : SearchStartB;
    int& end = byLot ? SearchEndA : SearchEndB;
    if (!t.found) {
        // The window stays; the previous target is forgotten.
        start = end = 0;
        SearchMarkA = SearchMarkB = 0;
        // The waiting message goes first, because MessageBox does not return until the user
        // answers.
        links_->CloseMainMessage();
        MessageBox(kNoSearchMatch, "", MB_OK | MB_ICONINFORMATION);
        Invalidate();
        return;
    }
    start = t.first;
    end = t.last;
    MoveTrendWindowTo(start);
    SearchFollowA = SearchFollowB = 0;
    links_->CloseMainMessage();
    Invalidate();
}

// Moves the trend window of a scrollable history (Trend and He leak: bar
// 1072; Scan two-graph display: bar 1074) to where stepping its bar from the
// left would first show record `target` at the window's start, then refines
// by line steps as the search does. The renderers' window is a function of
// the bar and the window end, so no step is drawn.
void CVarnixMVXView::MoveTrendWindowTo(int target) {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const int mode = d.MeasurementMode;
    const int L = d.RecordCount - 1;
    const bool scan = mode == kScan;
    // On the Scan display it is the second bar that moves the trend, and that needs the two-graph
    // display. In the other modes the main bar must be enabled.
    const bool scrollable = scan ? (TwoGraphs(d) && SecondHistoryEnabled) : HistoryEnabled;
    if (scrollable && L >= 1 && (scan || mode == kTrend || mode == kHeLeak)) {
        // The window a renderer computes is a function of the bar and the
        // window end, so the stepping of the bar is worked out without
        // drawing: the first position whose window starts at the target,
        // then the line steps that bring its first record closest.
        const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
        // These are the inputs OnHScroll uses, so g equals the step of a real click on the bar's
        // arrow.
        const double recorded = scan ? double(stampOf(d, L) - stampOf(d, 0)) : elapsedOf(d, L) - elapsedOf(d, 0);
        const int g = TrendScrollStep(A, recorded, L);
        int idx = 0, pos = 0;
        // The end position would make the window follow the newest data and ignore idx. It is
        // replaced by the position just below, so the two give the same window.
        auto keepOffEnd = [&] {
            if (pos == kHistoryEnd) {
                pos = kHistoryEnd - 1;
                idx = IndexOfBarPosition(pos, L);
            }
        };
        auto thumb = [&](int p) {
            pos = p;
            idx = IndexOfBarPosition(p, L);
            keepOffEnd();
        };
        auto first = [&] { return TrendWindowFirstFor(pos, idx); };
        // Thumb positions 0, 1, ... until the window reaches the target.
        int lo = 0, hi = kHistoryEnd;
        auto reaches = [&](int p) {
            thumb(p);
            return first() >= target;
        };
        // If even the rightmost position starts before the target, the search is skipped and that
        // position taken. Otherwise the bisection finds the lowest one that reaches it, which
        // relies on the window start not moving back as the position grows.
        if (!reaches(hi)) {
            lo = hi;
        } else {
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (reaches(mid)) hi = mid;
                else lo = mid + 1;
            }
        }
        const int found = lo;
        thumb(found);
        if (found != 0) {
            const int d1 = first();
            thumb(found - 1);
            int prev = first();
            // D is how far the window start moves over the last thumb position. Line steps then go
            // on from one position before the found one until the target is reached, or until a
            // step moves the window by D or not at all.
            const int D = d1 - prev;
            bool reached = prev >= target;
            for (int guard = 0; !reached && guard <= L; ++guard) {
                if (pos == kHistoryEnd) break;
                idx = std::min(L, idx + g);
                pos = BarPositionOf(idx, L);
                keepOffEnd();
                const int now = first();
                const int moved = now - prev;
                reached = now >= target;
                if (reached || moved == D || moved == 0) break;
                // Still short of the target although the step moved further than a thumb position
                // does: the step is taken back and the search ends. With D = 3, a step of 5
                // records is undone.
                if (moved > D) {
                    idx = std::max(0, idx - g);
                    pos = BarPositionOf(idx, L);
                    break;
                }
                prev = now;
            }
        }
        // Index and bar are stored together but nothing is drawn here; the redraw is left to the
        // caller.
        TrendHistoryEnd(d) = idx;
        if (scan) {
            SecondHistoryPos = pos;
            if (ControlsBuilt()) SetScrollPos(IDC_SECOND_HISTORY_BAR, pos);
        } else {
            setHistoryBar(pos, HistoryEnabled);
        }
    }
}
