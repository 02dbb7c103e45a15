// The Y axis left of the graph box (linear or decades), the scaling every
// renderer uses to turn a value into a row, and the rows of the horizontal
// grid.
#include <algorithm>
#include <cmath>

#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/drawing_objects.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;
using namespace view;

namespace {

// Exponents beyond this give no representable value; such a range is unusable.
constexpr int kMaxExponent = 300;

// mantissa x 10^exponent by repeated multiplication.
// Beyond 400 decades a double is 0 or infinite: the loop stops there
// whatever exponent a stored range holds.
double powerValue(int mantissa, int exponent) {
    exponent = std::clamp(exponent, -400, 400);
    double v = mantissa;
    if (exponent >= 0)
        for (int i = 0; i < exponent; ++i) v *= 10.0;
    else
        for (int i = 0; i < -exponent; ++i) v /= 10.0;
    return v;
}

bool usableExponents(int E, int e) {
    return E >= -kMaxExponent && E <= kMaxExponent && e >= -kMaxExponent && e <= kMaxExponent;
}

}  // namespace

void CVarnixMVXView::recordGridRow(int y) {
    if (YGridCount < 20) YGridLines[YGridCount++] = y - GraphTop + 2;
}

void CVarnixMVXView::DrawGraphFrame() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    ClientScope dc(*this);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(TextColor);
    const int q = ClampQuantity(AxisQuantity(d));
    const int M = YMaxMantissa(d, q, 0), E = YMaxExponent(d, q, 0);
    const int m = YMinMantissa(d, q, 0), e = YMinExponent(d, q, 0);
    dc->FillSolidRect(GraphLeft - 82, 23, 80, GraphHeight + 39, BackColor);
    const DrawingObjects& g = Drawing();
    dc->SelectPen(g.AxisPen);
    dc->SelectFont(LabelFont);
    YGridCount = 0;

    const bool logAxis = AxisLog(d, 0) != 0;
    const double top = powerValue(M, E), bottom = powerValue(m, e);
    bool usable = usableExponents(E, e) && GraphHeight > 0 && top > bottom;
    if (logAxis) usable = usable && M > 0 && m > 0;
    if (!usable) {
        // No scale: every value lies on the bottom line; only the caption is drawn.
        YAxisBase[0] = 0.0f;
        YAxisScale[0] = 0.0f;
    } else if (logAxis) {
        drawYAxisLog(*dc, M, E, m, e);
    } else {
        drawYAxisLinear(*dc, M, E, m, e);
    }

    dc->SelectFont(VerticalFont);
    std::string caption;
    if (q == 0) caption = "Ion Current(A)";
    else if (q == 1) caption = d.PressureUnit == 0 ? "Partial Pressure(Pa)"
                               : d.PressureUnit == 1 ? "Partial Pressure(Torr)" : "Partial Pressure(mbar)";
    else caption = "Concentration(ppm)";
    const int w = dc->GetTextExtent(caption).cx;
    dc->TextOut(GraphLeft - 70, (GraphTop + GraphBottom) / 2 + w / 2, caption);

    // Scaling of the extra axes (their drawing belongs to the extra-axis display).
    for (int k = 1; k <= 3; ++k) {
        const int mk = YMinMantissa(d, 0, k), ek = YMinExponent(d, 0, k);
        const int Mk = YMaxMantissa(d, 0, k), Ek = YMaxExponent(d, 0, k);
        if (!usableExponents(Ek, ek)) continue;
        double base, span;
        if (AxisLog(d, k)) {
            // A decade axis without positive mantissas keeps the scaling it had;
            // a linear one may run from 0 or from below 0.
            if (mk <= 0 || Mk <= 0) continue;
            base = std::log10(double(mk)) + ek;
            span = (std::log10(double(Mk)) + Ek) - base;
        } else {
            base = powerValue(mk, ek);
            span = powerValue(Mk, Ek) - base;
        }
        YAxisBase[k] = float(base);
        YAxisScale[k] = span > 0 ? float(GraphHeight / span) : 0.0f;
    }
}

void CVarnixMVXView::drawYAxisLinear(DC& dc, int M, int E, int m, int e) {
    const int L = GraphLeft;
    const double base = float(powerValue(m, e));
    YAxisBase[0] = float(base);
    YAxisScale[0] = float(GraphHeight / (powerValue(M, E) - YAxisBase[0]));
    auto row = [&](double v) {
        const double y = GraphBottom - (v - YAxisBase[0]) * YAxisScale[0];
        if (y < GraphTop) return GraphTop;
        if (y > GraphBottom) return GraphBottom;
        return int(y);
    };
    auto tick = [&](int y) {
        dc.MoveTo(L - 2, y);
        dc.LineTo(L - 7, y);
    };
    auto mant = [&](int y, int i) { dc.TextOut(L - 52, y - 7, plat::cformat("%dx10", i)); };
    auto expo = [&](int y, int x) { dc.TextOut(L - 24, y - 13, plat::cformat("%2d", x)); };
    // Mantissas are single digits; a stored range with more gets no longer
    // run than the extra axes give it (not a step per unit, billions of them).
    const int step = M == 1 ? 9 : std::min(M, 100) - 1;
    const int stepExp = M == 1 ? E - 1 : E;
    tick(GraphTop);
    mant(GraphTop, M == 1 ? 1 : M);
    for (int i = step; i >= 1; --i) {
        const int y = row(powerValue(i, stepExp));
        if (y < GraphBottom - 2) recordGridRow(y);
        tick(y);
        if (y < GraphBottom - 12) mant(y, i);
    }
    tick(GraphBottom);
    mant(GraphBottom, m);
    dc.SelectFont(SmallFont);
    expo(GraphTop, E);
    for (int i = step; i >= 1; --i) {
        const int y = row(powerValue(i, stepExp));
        if (y < GraphBottom - 12) expo(y, stepExp);
    }
    expo(GraphBottom, e);
}

void CVarnixMVXView::drawYAxisLog(DC& dc, int M, int E, int m, int e) {
    const int L = GraphLeft;
    const double base = std::log10(double(m)) + e;
    const double P = GraphHeight / ((std::log10(double(M)) + E) - base);
    YAxisBase[0] = float(base);
    YAxisScale[0] = float(P);
    int s = int(40 / P);
    if (s == 0) s = 1;
    auto y = [&](double dd) { return GraphBottom - (dd - base) * P; };
    auto clampRow = [&](double v) {
        if (v < GraphTop) return GraphTop;
        if (v > GraphBottom) return GraphBottom;
        return int(v);
    };
    auto tick = [&](int r) {
        dc.MoveTo(L - 2, r);
        dc.LineTo(L - 7, r);
    };
    auto mant = [&](int r, int i) { dc.TextOut(L - 52, r - 7, plat::cformat("%dx10", i)); };
    auto expo = [&](int r, int x) { dc.TextOut(L - 24, r - 13, plat::cformat("%2d", x)); };
    const int last = M == 1 ? E - 1 : E;   // decade range e .. last
    const bool topLabel = M > 1 && P * std::log10(double(M)) > 15;
    const bool bottomLabel = m > 1 && P * (1 - std::log10(double(m))) > 15;

    if (M == 1) {
        tick(GraphTop);
        mant(GraphTop, 1);
    } else if (topLabel) {
        mant(GraphTop, M);
    }
    if (m == 1) {
        tick(GraphBottom);
        mant(GraphBottom, 1);
    }
    for (int dd = e; dd <= last; dd += s) {
        const double r = y(dd);
        if (r >= GraphTop && r <= GraphBottom) mant(int(r), 1);
    }
    for (int dd = e; dd <= last; ++dd) {
        const double r = y(dd);
        if (r > GraphTop + 1 && r < GraphBottom - 1) {
            recordGridRow(int(r));
            tick(int(r));
        }
    }
    if (bottomLabel) mant(GraphBottom, m);

    dc.SelectFont(SmallFont);
    if (m == 1) {
        if (topLabel) expo(GraphTop, E);
        for (int dd = e; dd <= last; dd += s) expo(clampRow(y(dd)), dd);
        if (M == 1) expo(GraphTop, E);
        else expo(GraphBottom, e);
    } else {
        for (int dd = e; dd <= last; dd += s) {
            const int r = int(y(dd));
            if (r < GraphBottom - 1) expo(r, dd);
        }
        if (M == 1 || topLabel) expo(GraphTop, E);
        if (bottomLabel) expo(GraphBottom, e);
    }

    if (P > 50) {
        dc.SelectPen(Drawing().ThinAxisPen);
        for (int r : {GraphTop, GraphBottom}) {
            dc.MoveTo(L - 2, r);
            dc.LineTo(L - 6, r);
        }
        const double topValue = powerValue(M, E), bottomValue = powerValue(m, e);
        for (int dd = e - 1; dd <= E; ++dd) {
            for (int n = 2; n <= 9; ++n) {
                const double v = powerValue(n, dd);
                if (bottomValue < v && v < topValue) {
                    const int r = clampRow(y(std::log10(v)));
                    dc.MoveTo(L - 2, r);
                    dc.LineTo(L - 6, r);
                }
            }
        }
    }
}

void CVarnixMVXView::DrawScanFrame() {
    DrawGraphFrame();
    if (!doc_) return;
    int offset = 15;
    for (int k = 1; k <= 3; ++k) {
        if (!ScanExtraShown(*doc_, k - 1)) continue;
        DrawScanExtraAxis(k, offset);
        offset += 35;
    }
}

void CVarnixMVXView::DrawTrendFrame() {
    DrawGraphFrame();
    if (!doc_) return;
    int offset = 2;
    for (int k = 1; k <= 3; ++k) {
        if (!TrendExtraShown(*doc_, k - 1)) continue;
        DrawTrendExtraAxis(k, offset);
        offset += 35;
    }
}

void CVarnixMVXView::DrawScanPairFrame() {
    DrawGraphFrame();
    if (doc_ && AuxTrace(*doc_) != 0) DrawTrendExtraAxis(AuxTrace(*doc_), 0);
}

// One-graph Scan X axis: the pitch, the history bar and the labelled masses.
void CVarnixMVXView::DrawScanMassAxis() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    // Masses outside 0..400 have no values; an empty or reversed range counts
    // as one mass (as the spectrum renderers draw it).
    const int from = std::clamp(ScanXFrom(d), 0, 400), to = std::clamp(ScanXTo(d), 0, 400);
    const int count = to >= from ? to - from + 1 : 1;
    BarPitch = float(GraphWidth) / float(count);
    ClientScope dc(*this);
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SelectFont(LabelFont);
    placeControl(IDC_HISTORY_BAR, GraphLeft - 2, GraphTop + GraphHeight + 3, GraphWidth + 4, 10, !d.GraphOnlyFlag);
    showControl(IDC_SECOND_HISTORY_BAR, false);
    const std::string caption = "m/z";
    dc->TextOut((GraphLeft + GraphRight - dc->GetTextExtent(caption).cx) / 2, ClientRect.bottom - 18, caption);
    drawMassLabels(*dc, from, to);
}

// Labels under the spectrum on the multiples of a step that leaves about 50
// pixels per label; only labels inside GraphLeft..GraphRight are written.
void CVarnixMVXView::drawMassLabels(DC& dc, int from, int to) {
    const double P = BarPitch;
    const double fit = P > 0 ? std::trunc(50.0 / P) : 1e9;
    int step = 100;
    for (auto [limit, s] : {std::pair{0.0, 1}, {2.0, 2}, {5.0, 5}, {10.0, 10}, {20.0, 20}, {25.0, 25}, {50.0, 50}}) {
        if (fit <= limit) {
            step = s;
            break;
        }
    }
    dc.SelectPen(Drawing().ThinAxisPen);
    MassGridCount = 0;
    const int last = std::min(to >= from ? to : from, 400);
    for (int m = 0; m <= last; m += step) {
        if (m < from) continue;
        const int x = int(std::trunc((m - from) * P + GraphLeft + P * 0.5));
        if (x < GraphLeft || x > GraphRight) continue;
        if (MassGridCount < 401) MassGridLines[MassGridCount++] = x - GraphLeft + 2;
        const std::string t = std::to_string(m);
        dc.TextOut(int(std::trunc(x - dc.GetTextExtent(t).cx * 0.5)), GraphBottom + 17, t);
        dc.MoveTo(x, GraphBottom + 13);
        dc.LineTo(x, GraphBottom + 16);
    }
}

int CVarnixMVXView::ScanPairSplit(int W, int ratio) {
    // A ratio of 0 would divide by zero; stored files may carry anything.
    if (ratio < 1 || ratio > 5) ratio = 2;
    return W + 4 - int(std::trunc((W + 4.0) / ratio + 2.0));
}

// Two-graph Scan X axes: the spectrum part left, the trend part right, both
// history bars and the mass labels under the spectrum.
void CVarnixMVXView::SplitScanPairAreas() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const int W = GraphWidth, H = GraphHeight;
    const int ratio = ScanTwoGraphRatio(d) < 1 || ScanTwoGraphRatio(d) > 5 ? 2 : ScanTwoGraphRatio(d);
    const int T = ScanPairSplit(W, ratio);
    TrendPartRect = {T, 0, W + 4, H + 4};
    SpectrumPartRect = {0, 0, T - 2, H + 4};
    SpectrumPlotWidth = T - 6;
    PairPlotWidth = W + 4 - T - 4;
    const bool graphOnly = d.GraphOnlyFlag != 0;
    placeControl(IDC_HISTORY_BAR, GraphLeft - 2, GraphTop + H + 3, T - 2, 10, !graphOnly && ratio >= 2);
    placeControl(IDC_SECOND_HISTORY_BAR, T + GraphLeft - 2, GraphTop + H + 3, PairPlotWidth + 4, 10, !graphOnly);
    const int from = std::clamp(ScanXFrom(d), 0, 400), to = std::clamp(ScanXTo(d), 0, 400);
    const int count = to >= from ? to - from + 1 : 1;
    BarPitch = float(SpectrumPlotWidth) / float(count);
    if (ControlsBuilt()) SetCurSel(IDC_TIME_SPAN, TimeSpanIndex(d));
    if (ratio < 2) return;   // the trend part fills the plot: no spectrum, no labels
    ClientScope dc(*this);
    dc->SaveDC();
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SelectFont(LabelFont);
    const std::string caption = "m/z";
    dc->TextOut((SpectrumPartRect.right - dc->GetTextExtent(caption).cx) / 2 + GraphLeft, ClientRect.bottom - 18,
                caption);
    drawMassLabels(*dc, from, to);
    dc->RestoreDC(-1);
}
