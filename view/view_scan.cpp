// The one-graph Scan display: one bar per m/z over the document's X range,
// the cursor bar, the grids, and the numeric panel left of the graph.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/drawing_objects.h"
#include "view/trend_reduce.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;
using namespace view;

namespace view {

// A pressure, current or concentration with its unit: " 1.23e-05Torr ".
// `limit` caps the characters after the exponent sign (the exponent digits
// and the unit).
std::string ValueText(double v, const std::string& unit, int limit) {
    // The character at index 7 is cut out and at most `limit` characters from index 8 on are kept.
    // With a three-digit exponent, " 1.23e-005Torr " loses the first exponent zero and becomes "
    // 1.23e-05Torr ". The length test comes first because substr throws when its start lies past
    // the end.
    const std::string s = plat::cformat("%10.2e", v) + unit;
    if (s.size() < 8) return s;
    return s.substr(0, 7) + s.substr(8, limit);
}

std::string PressureUnitText(int pressureUnit) {
    // Any code other than 0 and 1 reads as mbar. The trailing blank counts towards the `limit` of
    // ValueText.
    return pressureUnit == 0 ? "Pa " : pressureUnit == 1 ? "Torr " : "mbar ";
}

std::string LocalTimeText(std::int64_t t, const char* format) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    // A time that cannot be converted gives an empty text, and so does a result too long for
    // `buf`, because strftime then returns 0.
    if (!localtime_r(&tt, &tm)) return {};
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

// "%4d" whole hours followed by ":%M:%S  " of the rest.
std::string ElapsedText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Hours are not wrapped into days: 90061 seconds gives "  25:01:01  ".
    const std::int64_t h = seconds / 3600, rest = seconds % 3600;
    return plat::cformat("%4lld:%02lld:%02lld  ", static_cast<long long>(h), static_cast<long long>(rest / 60),
                         static_cast<long long>(rest % 60));
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

std::string FixedText(const char* field, std::size_t size) {
    // strnlen stops at `size`, so a field filled to its last byte without a terminator is not read
    // past its end.
    return TrimRight(std::string(field, strnlen(field, size)));
}

}  // namespace view

void CVarnixMVXView::DrawScanSpectrum() { drawScanRenderer(false); }
void CVarnixMVXView::DrawScanHistorySpectrum() { drawScanRenderer(true); }

// Shared by the one-graph and two-graph displays, which differ in row spacing: `afterTotal` is the
// y of the row after T.P., `analogStep` the height of an analog block. With `r` null the labels
// stay and the record's values are left out. `first` must be set whenever `r` is, and `v` must
// reach index 403. Host data and LegendTop are handled even when `panel` is false.
void CVarnixMVXView::drawScanNumbers(DC& dc, const float* v, const CMVXData* r, const CMVXData* first, bool panel,
                                     int afterTotal, int analogStep) {
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    // Numeric panel.
    auto right = [&](int y, const std::string& t) { dc.TextOut(80 - dc.GetTextExtent(t).cx, y, t); };
    // Room for two exponent digits and the unit: "05Pa " is 5 characters, "05Torr " and "05mbar "
    // are 7.
    const int unitLimit = d.PressureUnit == 0 ? 5 : 7;
    auto pressure = [&](double x) { return ValueText(x, PressureUnitText(d.PressureUnit), unitLimit); };
    auto analog = [&](int type, double x) {
        if (type == 0) return ValueText(x, "", 2) + PressureUnitText(d.PressureUnit);
        if (type == 1) return plat::cformat("%7.1fdeg   ", x);
        return plat::cformat("%f", x);
    };
    // y of the next free row. With all three extras shown it goes 100, 150, 200, 250 in the
    // one-graph display and 100, 140, 180, 220 in the two-graph one. The cursor block then fills l
    // to l + 40 without advancing it, so host data starts at l + 60.
    int l = 100;
    if (panel) {
        const bool values = r != nullptr;
        if (values) {
            right(20, LocalTimeText(r->TimeStamp, "%m/%d/%y"));
            right(35, LocalTimeText(r->TimeStamp, "%H:%M:%S"));
            right(70, ElapsedText(r->TimeStamp - first->TimeStamp));
        }
        if (ScanExtraShown(d, 0)) {
            dc.TextOut(5, 100, "T.P.");
            if (values) dc.TextOut(5, 120, pressure(v[401]));
            l = afterTotal;
        }
        if (ScanExtraShown(d, 1)) {
            dc.TextOut(5, l, "Analog1");
            if (values) dc.TextOut(5, l + 20, analog(d.AnalogInput[0].DataType, v[402]));
            l += analogStep;
        }
        if (ScanExtraShown(d, 2)) {
            dc.TextOut(5, l, "Analog2");
            if (values) dc.TextOut(5, l + 20, analog(d.AnalogInput[1].DataType, v[403]));
            l += analogStep;
        }
        const int cursor = ScanCursorMass(d);
        dc.TextOut(5, l, "Cursor");
        dc.TextOut(5, l + 20, plat::cformat("m/z=%3d   ", cursor));
        // Entries 401 to 403 of `v` are the extras, so a cursor above 400 must not be used as an
        // index here.
        if (values && cursor >= 0 && cursor <= 400) {
            const int unit = d.Recipe().u8(doc::rcp::YAxisUnit);
            const std::string u = unit == 1 ? PressureUnitText(d.PressureUnit) : unit == 0 ? "A " : "ppm ";
            dc.TextOut(5, l + 40, ValueText(v[cursor], u, unitLimit));
        }
    }

    // Host data of the record shown.
    int b = 0;
    const bool plant = app.PlcFlag || app.CCLinkFlg;
    if (plant && (Extra(d).HostDataRecorded == 1 || (d.LoadedFromFileFlag == 1 && Extra(d).HostDataPresent == 1))) {
        const HostDataOptions o = links_->HostData(d.SensorNumber);
        // Opaque text erases only its own extent; clearing the whole strip removes what a longer
        // earlier ID left behind.
        auto strip = [&](int y) { dc.FillSolidRect(0, y, GraphLeft - 70, 19, BackColor); };
        auto value = [&](int y, const std::string& t) {
            dc.TextOut(std::max(10, 80 - dc.GetTextExtent(t).cx), y, t);
        };
        if (o.LotIdFlag == 1 && !(o.LotGlassIdEnable == 1 && o.LotIdStrAddress == 0)) {
            dc.TextOut(5, l + 60, "Lot ID");
            strip(l + 75);
            value(l + 75, r ? FixedText(r->LotText, sizeof r->LotText) : std::string());
            b = 30;
        }
        // `b` is the height used by the host rows so far. With all three shown, Lot ID sits at l +
        // 60 and l + 75, the substrate at l + 90 and l + 105, the pressure at l + 120 and l + 135,
        // and `b` ends at 90.
        if (o.SubNoFlag == 1 && (o.LotGlassIdEnable != 1 || o.GlassIdStrAddress != 0)) {
            dc.TextOut(5, l + b + 60, o.LotGlassIdEnable != 1 ? "Substrate No" : "Glass ID");
            b += 15;
            strip(l + b + 60);
            value(l + b + 60, r ? FixedText(r->SubstrateText, sizeof r->SubstrateText) : std::string());
            b += 15;
        }
        if (o.PressAddress != 0) {
            dc.TextOut(5, l + b + 60, "Chamber Press");
            const bool measuring = d.MeasuringFlag != 0;
            // The pressure is withheld only during a measurement that is neither remote-controlled
            // nor shown from a loaded file.
            if ((d.RemoteModeFlag && measuring) || d.LoadedFromFileFlag || !measuring) {
                strip(l + b + 75);
                if (r) dc.TextOut(5, l + b + 75, plat::cformat("%10.2ePa", double(r->HostPressure)));
            }
            b += 30;
        }
    }
    LegendTop = plant ? l + b + 65 : l + 60;

}

void CVarnixMVXView::drawScanRenderer(bool history) {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    if (history && n <= 0) return;
    // The live display takes its values from CurrentValues but its times and host data from the
    // newest record. It can therefore draw before a record exists, while the history display has
    // returned above.
    const float* v = history ? ScanDisplayValues(d) : d.CurrentValues;
    int ri = -1;
    if (n > 0) ri = history ? std::clamp(ScanHistoryRecord(d), 0, n - 1) : n - 1;
    const CMVXData* r = ri >= 0 ? d.Record(ri) : nullptr;
    const CMVXData* first = n > 0 ? d.Record(0) : nullptr;
    const DrawingObjects& g = Drawing();

    ClientScope dc(*this);
    dc->SelectFont(LabelFont);
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SetBkMode(OPAQUE);
    // Rounded up so that neighbouring bars leave no gap: a pitch of 2.5 gives 3 pixels, a pitch of
    // 4 stays 4.
    const int w = int(BarPitch + 0.999999999);
    const int W = GraphWidth, H = GraphHeight, bottom = GraphBitmapBottom;

    drawScanNumbers(*dc, v, r, first, NumericDisplay(d, 0) && ScanExtraAxisCount(d) * 35 + 300 < ClientRect.right,
                    150, 50);

    int from = std::clamp(ScanXFrom(d), 0, 400);
    int to = std::clamp(ScanXTo(d), 0, 400);
    // A reversed range shrinks to one mass, which keeps `count` below at least 1 for the
    // divisions.
    if (to < from) to = from;
    {
        // The block ends the graph DC's life before GraphBitmap is copied to the window.
        std::unique_ptr<DC> gdc = MakeGraphDC();
        if (gdc) {
            gdc->FillSolidRect(0, 0, W + 4, H + 4, g.BackgroundColor);
            gdc->SelectPen(g.GridPen);
            gdc->SetBkMode(TRANSPARENT);
            const int count = to - from + 1;
            // Vertical lines are drawn only when 50 pixels cover at least three masses: 600 pixels
            // for 50 masses gives 4 and draws them, for 20 masses gives 1 and does not.
            if (W > 0 && int(50.0f / (float(W) / float(count))) > 2) {
                for (int i = 0; i < MassGridCount; ++i) {
                    gdc->MoveTo(MassGridLines[i], 2);
                    gdc->LineTo(MassGridLines[i], H + 2);
                }
            }
            const bool logAxis = AxisLog(d, 0) != 0;
            auto bar = [&](int mass, const Pen& pen, const Brush& brush, COLORREF fill) {
                const int x = int((mass - from) * BarPitch + 2);
                const int t = ValueRow(v[mass], logAxis, YAxisBase[0], YAxisScale[0], bottom);
                if (BarPitch > 4) {
                    gdc->SelectPen(pen);
                    gdc->SelectBrush(brush);
                    gdc->Rectangle(x, t, x + w, bottom);
                } else {
                    gdc->FillSolidRect(x, t, w, bottom - t, fill);
                }
            };
            for (int mass = from; mass <= to; ++mass) bar(mass, g.BarPen, g.BarBrush, g.BarColor);
            const int cursor = ScanCursorMass(d);
            // Drawn after the other bars, because bars rounded up in width can overlap their
            // neighbours and would cover the cursor's edge.
            if (cursor >= from && cursor <= to) bar(cursor, g.CursorPen, g.CursorBrush, g.CursorColor);
            gdc->SelectPen(g.GridPen);
            gdc->SetBkMode(TRANSPARENT);
            for (int i = 0; i < YGridCount; ++i) {
                gdc->MoveTo(2, YGridLines[i]);
                gdc->LineTo(W + 2, YGridLines[i]);
            }
            gdc->DrawEdge({0, 0, W + 4, H + 4}, EDGE_SUNKEN);
        }
    }
    if (!GraphBitmap.isNull())
        dc->BitBlt(GraphLeft - 2, d.GraphOnlyFlag ? 2 : 50, W + 4, H + 4, GraphBitmap, 0, 0);

    // Only shown extras advance the offset, so the level bars close up: three lie at 15, 50 and
    // 85, and a hidden one leaves no gap.
    int offset = 15;
    for (int k = 0; k < 3; ++k) {
        if (!ScanExtraShown(d, k)) continue;
        DrawLevelBar(k + 1, v[401 + k], offset);
        offset += 35;
    }
}
