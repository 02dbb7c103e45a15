// The page model, the printed axes, grid lines and header of every printed
// graph.
#include "view/panels/print_page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/view_state.h"

using namespace plat::ui;

namespace panels {

namespace {
// Exponents beyond these are refused by the display-setting pages.
constexpr int kMaxExponent = 300;
constexpr const char* kPrintFace = "Luchida Console";

Font printFont(float height, int weight = FW_NORMAL, int escapement = 0) {
    Font f;
    f.face = kPrintFace;
    f.height = int(height);
    f.weight = weight;
    f.escapement = escapement;
    return f;
}

int clampY(double y, int gt, int gb) { return ClampPrintY(y, gt, gb); }

// Non-finite input gives 0, and the rest is limited to ±1e9 before the cast, because converting a
// double outside int's range is undefined in C++. The finite test has to come first, since a NaN
// would pass through std::clamp unchanged.
int toInt(double v) {
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(v, -1e9, 1e9));
}

std::string pressureUnitText(int unit) { return unit == 0 ? "(Pa)" : unit == 1 ? "(Torr)" : "(mbar)"; }
}  // namespace

// Margins arrive in thousandths of an inch and the page comes out in tenths of a millimetre, the
// MM_LOMETRIC unit that PrintViewPage sets. In that mode y grows upwards, so top and bottom are
// negative. With margins of 1000 on a 210 x 297 mm sheet, left is 100 * 2.54 = 254, right 2100 -
// 254 = 1846, top -254 and bottom -2716. The integer division by 10 drops the margin's last digit.
std::optional<PrintPageModel> MakePrintPage(int mL, int mT, int mR, int mB, int widthMm, int heightMm) {
    PrintPageModel p;
    p.page.left = int((mL / 10) * 2.54);
    p.page.top = -int((mT / 10) * 2.54);
    p.page.right = int(widthMm * 10 - (mR / 10) * 2.54);
    p.page.bottom = -int(heightMm * 10 - (mB / 10) * 2.54);
    // Margins that meet or cross leave no page. Past this test both extents are above zero, so sx
    // and sy are positive and the division for asp is sound.
    if (p.page.right <= p.page.left || p.page.top <= p.page.bottom) return std::nullopt;
    // The page is laid out on a nominal grid of 10000 x 10000, and sx and sy turn grid units into
    // logical units. A page from 254 to 1846 gives sx = 0.1592.
    p.sx = float(double(p.page.right - p.page.left) / 10000.0);
    p.sy = float(double(p.page.top - p.page.bottom) / 10000.0);
    p.portrait = heightMm > widthMm;
    // Dividing an sx measure by asp leaves it alone in portrait and turns it into an sy measure in
    // landscape. Much of the layout below relies on this instead of testing the orientation.
    p.asp = p.portrait ? 1.0f : p.sx / p.sy;
    const float s = p.portrait ? p.sy : p.sx;
    p.print = printFont(180 * s);
    p.bold = printFont(180 * s, FW_BOLD);
    p.small = printFont(150 * s);
    // This font follows sx in both orientations because the extra axes that use it sit in columns
    // whose widths are multiples of sx.
    p.tiny = printFont(130 * p.sx);
    p.vert = printFont(180 * s, FW_NORMAL, -900);
    return p;
}

// Works out to 4 * sy in portrait and 4 * sx in landscape, the same choice of scale that
// MakePrintPage makes for its main fonts.
float PenUnit(const PrintPageModel& p) { return p.sy * 4 * p.asp; }

PrintPens MakePrintPens(const PrintPageModel& p, COLORREF barColor, bool analog) {
    const float u = PenUnit(p);
    PrintPens pens;
    pens.frame = {PS_SOLID, int(u * 10), 0};
    pens.axis = {PS_SOLID, int(u * 5), 0};
    // Each colour channel is halved on its own, so the bars print darker than barColor: 0xFF8040
    // becomes 0x7F4020. Masking before the division keeps a bit of one channel from sliding into
    // the next. Widths are cut to whole units, so with u = 0.98 a bar is 4 wide, or 2 on the
    // Analog page.
    pens.bar = {PS_SOLID, int(u * (analog ? 3 : 5)),
                ((barColor & 0xFF) / 2) | ((((barColor >> 8) & 0xFF) / 2) << 8) |
                    ((((barColor >> 16) & 0xFF) / 2) << 16)};
    pens.grid = {PS_SOLID, int(u * 2), 0};
    return pens;
}

// Accepts both kinds of separator, whichever system the path came from. A path without one is
// returned whole, and a path that ends in one gives an empty name.
std::string FileNamePart(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Writes with whatever font and colours the caller has selected, and spaces the lines by 1.2 times
// the measured height of the line before. y is reduced for each line because it grows upwards.
void PrintHeader(DC& dc, const PrintPageModel& p, const CVarnixMVXDoc& d) {
    const int x = int(1800 * p.sx / p.asp + p.page.left);
    int y = p.page.top;
    const std::string line1 =
        plat::cformat("Data File Name : %s , Sensor %d", FileNamePart(d.PathName()).c_str(), d.SensorNumber);
    dc.TextOut(x, y, line1);
    y -= int(1.2 * dc.GetTextExtent(line1).cy);
    const std::string line2 = plat::cformat("Recipe No : %2d , Recipe Name : %s", d.RecipeNumber, d.RecipeName.c_str());
    dc.TextOut(x, y, line2);
    y -= int(1.2 * dc.GetTextExtent(line2).cy);
    dc.TextOut(x, y, d.Comment);
}

// Draws dashes of half a period from top down to bottom, where top is the larger y. From 100 to 50
// with period 40 it draws 100 to 80, then a last dash shortened to 60 to 50. If the line ends
// inside a gap, the final test draws nothing.
void DashVertical(DC& dc, int x, int top, int bottom, int period) {
    // A period of 0 would never move y and the loop would not end; a period of 1 has a half of 0
    // and would give dashes without length.
    if (period < 2) return;
    int y = top;
    for (; y - period / 2 > bottom; y -= period) {
        dc.MoveTo(x, y);
        dc.LineTo(x, y - period / 2);
    }
    if (y > bottom) {
        dc.MoveTo(x, y);
        dc.LineTo(x, bottom);
    }
}

// The same pattern along x, where left is the smaller value: from 0 to 90 with period 40 it draws
// 0 to 20, 40 to 60 and a shortened 80 to 90.
void DashHorizontal(DC& dc, int y, int left, int right, int period) {
    if (period < 2) return;
    int x = left;
    for (; x + period / 2 < right; x += period) {
        dc.MoveTo(x, y);
        dc.LineTo(x + period / 2, y);
    }
    if (x < right) {
        dc.MoveTo(x, y);
        dc.LineTo(right, y);
    }
}

// Tells whether a range can carry a scale. The printing functions here ask it before they take
// logarithms or divide by the span. The comparisons are strict, so a range whose two ends are
// equal is refused as well.
bool AxisUsable(const AxisRange& r) {
    if (r.Emax < -kMaxExponent || r.Emax > kMaxExponent || r.Emin < -kMaxExponent || r.Emin > kMaxExponent)
        return false;
    if (r.log) {
        // A logarithm needs positive mantissas. A linear range may start at zero or below, so this
        // test applies to log ranges only.
        if (r.Mmax <= 0 || r.Mmin <= 0) return false;
        return std::log10(double(r.Mmax)) + r.Emax > std::log10(double(r.Mmin)) + r.Emin;
    }
    return double(r.Mmax) * std::pow(10.0, r.Emax) > double(r.Mmin) * std::pow(10.0, r.Emin);
}

PrintYMapping::PrintYMapping(const AxisRange& r, int gt, int gb) : usable_(AxisUsable(r)), log_(r.log), gt_(gt), gb_(gb) {
    // Returns before any logarithm or division; the remaining members keep the values they were
    // declared with, so usable_ has to be consulted before they are.
    if (!usable_) return;
    double hi;
    if (r.log) {
        lo_ = std::log10(double(r.Mmin)) + r.Emin;
        hi = std::log10(double(r.Mmax)) + r.Emax;
    } else {
        lo_ = double(float(r.Mmin * std::pow(10.0, r.Emin)));
        hi = double(float(r.Mmax * std::pow(10.0, r.Emax)));
    }
    // Logical units per decade on a log axis, per unit of value on a linear one. A range of 1e-9
    // to 1e-5 on a graph 2000 units high gives 500 per decade.
    c_ = double(float(double(gt - gb) / (hi - lo_)));
}

// Builds a mapping for this single value. Code that places many points on one range does better to
// keep a PrintYMapping, which works out the logarithms and powers once.
double PrintValueHeight(const AxisRange& r, double v, int gt, int gb) { return PrintYMapping(r, gt, gb).Height(v); }

int PrintValueY(const AxisRange& r, double v, int gt, int gb) { return PrintYMapping(r, gt, gb)(v); }

// ------------------------------------------------------------ main Y axis

void PrintAxes::YAxis(DC& dc, const AxisRange& r) {
    // ticks and tickCount are results of this call: they keep the rows of the steps or decades
    // between the two ends, while the ends themselves are not recorded. Resetting the count first
    // keeps rows of an earlier axis out.
    tickCount = 0;
    const Font oldFont = dc.SelectFont(page_.print);
    const Pen oldPen = dc.SelectPen(pens_.frame);
    const int L = graph.left, T = graph.top, B = graph.bottom;
    // All offsets derive from the size of "1x10" in the print font, so that font has to be
    // selected before this measurement. hh raises a label by half a line to centre it on its row,
    // and yE lifts the exponent further, as a superscript.
    const Size ext = dc.GetTextExtent("1x10");
    const int hh = ext.cy / 2, yE = int(hh * 1.9), xM = int(ext.cx * 1.7), t = int(ext.cx * 0.2),
              xE = int(ext.cx * 0.8), m = int(ext.cx * 0.1);
    auto tick = [&](int y) {
        dc.MoveTo(L, y);
        dc.LineTo(L - t, y);
    };
    // mant and expo each select their own font, because their calls follow one another in varying
    // order and neither may depend on what was drawn before.
    auto mant = [&](int n, int y) {
        dc.SelectFont(page_.print);
        dc.TextOut(L - xM, y + hh, plat::cformat("%dx10", n));
    };
    auto expo = [&](int e, int y) {
        dc.SelectFont(page_.small);
        dc.TextOut(L - xE, y + yE, plat::cformat("%2d", e));
    };
    // Rows beyond kMaxTicks are dropped rather than written past the array. The tick is still
    // drawn, since drawing is a separate call.
    auto record = [&](double y) {
        if (tickCount < kMaxTicks) ticks[std::size_t(tickCount++)] = int(y);
    };
    auto clamp = [&](double y) { return clampY(y, T, B); };

    // tickCount stays 0 on this path, and no tick is drawn.
    if (!AxisUsable(r)) {
        // Only the end labels of a range without a scale.
        mant(r.Mmax, T);
        mant(r.Mmin, B);
        expo(r.Emax, T);
        expo(r.Emin, B);
    } else if (!r.log) {
        const double vmin = double(float(r.Mmin * std::pow(10.0, r.Emin)));
        const double s = double(float((T - B) / (r.Mmax * std::pow(10.0, r.Emax) - vmin)));
        auto yOf = [&](double v) { return (v - vmin) * s + B; };
        // A top of 1 has no whole step below it in its own decade, so the steps move one decade
        // down: a maximum of 1e-5 is divided at 9e-6 to 1e-6, while 5e-5 is divided at 4e-5 to
        // 1e-5.
        const int eStep = r.Mmax == 1 ? r.Emax - 1 : r.Emax;
        // Mantissas are single digits; a stored range with more gets no
        // longer run than on the screen (not a label per unit).
        const int top = std::min(r.Mmax, 100);
        const int kTop = r.Mmax == 1 ? 9 : top - 1;
        if (r.Mmax == 1) {
            mant(1, T);
            tick(T);
        } else {
            tick(T);
            mant(r.Mmax, T);
        }
        for (int k = kTop; k >= 1; --k) {
            const double y = yOf(k * std::pow(10.0, eStep));
            // Steps at or below the bottom edge are left out, which is how a minimum such as 3
            // loses its steps 3, 2 and 1.
            if (y > B) {
                record(y);
                tick(toInt(y));
                // A step within 30 units (3 mm) of the bottom keeps its tick but loses its label,
                // which would run into the label of the minimum drawn at B.
                if (toInt(y) > B + 30) mant(k, toInt(y));
            }
        }
        tick(B);
        mant(r.Mmin, B);
        if (r.Mmax == 1) {
            expo(r.Emax, T);
            for (int k = 9; k >= 1; --k) {
                const int y = clamp(yOf(k * std::pow(10.0, r.Emax - 1)));
                if (y > B + yE) expo(r.Emax - 1, y);
            }
        } else {
            // Starts at top and not at kTop, because for a one-digit maximum the label already
            // written at T needs its exponent too. Rows up to B + yE are passed over to leave room
            // for the minimum's exponent.
            for (int k = top; k >= 1; --k) {
                const int y = clamp(yOf(k * std::pow(10.0, r.Emax)));
                if (y > B + yE) expo(r.Emax, y);
            }
        }
        expo(r.Emin, B);
    } else {
        const double lmin = r.Emin + std::log10(double(r.Mmin)), lmax = r.Emax + std::log10(double(r.Mmax));
        // Logical units per decade. The thresholds below compare distances on paper with this
        // value, so the same range can get fewer labels on a smaller graph.
        const double p = (T - B) / (lmax - lmin);
        // Decades closer than about 40 units are labelled only every n-th time: p = 15 gives n =
        // 2, and p = 50 gives 0, which is raised to 1 so that the loops advance.
        int n = toInt(40 / p);
        if (n <= 0) n = 1;
        auto yOf = [&](int e) { return (std::log10(double(float(std::pow(10.0, e)))) - lmin) * p + B; };
        // Both comparisons are strict because the ends of the axis get labels and ticks of their
        // own.
        auto inside = [&](double y) { return B < y && y < T; };
        const bool minOne = r.Mmin == 1, maxOne = r.Mmax == 1;
        // The end labels need more than 30 units to the nearest decade inside the range, or the
        // two would overlap. With p = 100, a maximum mantissa of 5 lies 69.9 above its decade and
        // a minimum mantissa of 5 lies 30.1 below the next one, so both are labelled.
        const bool topLabel = p * std::log10(double(r.Mmax)) > 30;
        const bool bottomLabel = (1 - std::log10(double(r.Mmin))) * p > 30;
        // Ends.
        if (maxOne) {
            mant(1, T);
            tick(T);
        } else if (topLabel) {
            mant(r.Mmax, T);
        }
        if (minOne) {
            tick(B);
            mant(1, B);
        } else if (bottomLabel) {
            mant(r.Mmin, B);
        }
        for (int e = r.Emin; e <= r.Emax; e += n)
            if (inside(yOf(e))) mant(1, toInt(yOf(e)));
        // Every decade inside gets a tick and a recorded row, even those that the step n leaves
        // without a label.
        for (int e = r.Emin; e <= r.Emax; ++e)
            if (inside(yOf(e))) {
                record(yOf(e));
                tick(toInt(yOf(e)));
            }
        if (minOne && maxOne) {
            for (int e = r.Emin; e < r.Emax; e += n) expo(e, clamp(yOf(e)));
            expo(r.Emax, T);
        } else if (minOne) {
            if (topLabel) expo(r.Emax, T);
            for (int e = r.Emin + 1; e <= r.Emax; e += n) expo(e, clamp(yOf(e)));
            expo(r.Emin, B);
        } else {
            // Here Mmin is at least 2, so 10^Emin lies below the bottom edge and the tests yOf(e)
            // > B drop its exponent. The exponent at B is written only together with the mantissa
            // there, under the same bottomLabel condition.
            if (maxOne) {
                for (int e = r.Emin; e < r.Emax; e += n)
                    if (yOf(e) > B) expo(e, toInt(yOf(e)));
                expo(r.Emax, T);
            } else {
                if (topLabel) expo(r.Emax, T);
                for (int e = r.Emin; e <= r.Emax; e += n)
                    if (yOf(e) > B) expo(e, toInt(yOf(e)));
            }
            if (bottomLabel) expo(r.Emin, B);
        }
        dc.SelectPen(pens_.axis);
        // Ticks for 2 to 9 within a decade are drawn only when a decade is taller than 50 units;
        // closer than that they would merge.
        if (p > 50) {
            const double vmin = double(float(r.Mmin * std::pow(10.0, r.Emin)));
            const double vmax = double(float(r.Mmax * std::pow(10.0, r.Emax)));
            for (int e = r.Emin - 1; e <= r.Emax; ++e)
                for (int k = 2; k <= 9; ++k) {
                    // Rounded to float just like vmin and vmax, so that a tick lying on an end of
                    // the range compares equal to it and is kept.
                    const double v = double(float(k * std::pow(10.0, e)));
                    if (vmin <= v && v <= vmax) {
                        const int y = clamp((std::log10(v) - lmin) * p + B);
                        dc.MoveTo(L - 2, y);
                        dc.LineTo(L - 2 - m, y);
                    }
                }
        }
    }
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
}

// ------------------------------------------------------------ extra axes

void PrintAxes::extraTexts(DC& dc, const AxisRange& r, const std::string& name, const std::string& unit,
                           double xc) {
    const int T = graph.top, B = graph.bottom;
    auto centred = [&](const std::string& s, int y) {
        const Size e = dc.GetTextExtent(s);
        dc.TextOut(int(xc - e.cx / 2), y, s);
        return e.cy;
    };
    // An empty name is measured as "A", so the line spacing does not depend on there being a name.
    // From the top down come name, unit and maximum, stacked above the graph at 3.6, 2.4 and 1.2
    // line heights; the minimum goes just below its bottom edge.
    const int cy = dc.GetTextExtent(name.empty() ? std::string("A") : name).cy;
    centred(name, T + int(3.6 * cy));
    centred(unit, T + int(2.4 * cy));
    centred(plat::cformat("%de%d", r.Mmax, r.Emax), T + int(1.2 * cy));
    centred(plat::cformat("%de%d", r.Mmin, r.Emin), B - int(0.4 * cy));
}

namespace {
// Decade ticks and labels of a usable log extra axis: tick(y, x1) draws a
// tick from the axis line, label(e, y) a decade label.
template <class Tick, class Label>
void logDecades(const AxisRange& r, int T, int B, double lmin, double p, Tick tick, Label label) {
    auto yOf = [&](int e) { return (std::log10(double(float(std::pow(10.0, e)))) - lmin) * p + B; };
    const bool minOne = r.Mmin == 1, maxOne = r.Mmax == 1;
    for (int e = r.Emin; e <= r.Emax; ++e) {
        const double y = yOf(e);
        // The ends are left to the caller, which knows how long their ticks should be.
        if (!(B < y && y < T)) continue;
        tick(toInt(y));
        // An end that is itself a decade is already named by extraTexts. Rounding in yOf can put
        // such a decade just inside the graph, so it is excluded by its exponent as well.
        const bool skip = (minOne && e == r.Emin) || (maxOne && e == r.Emax);
        if (!skip) label(e, toInt(y));
    }
}

// The sign is always shown and the text is padded to three characters: 5 gives "+5 " and -12 gives
// "-12". Zero is handled apart because the format would print it as "+0".
std::string decadeText(int e) { return e == 0 ? " 0" : plat::cformat("%-+3d", e); }
}  // namespace

void PrintAxes::ScanExtraAxis(DC& dc, const AxisRange& r, const std::string& name, const std::string& unit,
                              COLORREF colour, int xOffset, float value) {
    const Font oldFont = dc.SelectFont(page_.tiny);
    const Pen oldPen = dc.SelectPen(pens_.axis);
    const int R = graph.right, T = graph.top, B = graph.bottom;
    const float sx = page_.sx;
    extraTexts(dc, r, name, unit, R + xOffset + 50 * sx);
    // The axis line is the right-hand edge of the value bar, 100 grid units beyond the bar's left
    // edge; ticks and labels extend to the right from it.
    const int X = int(R + xOffset + 100 * sx);
    const int cy = dc.GetTextExtent("0").cy;
    auto tick = [&](int y, int x1) {
        dc.MoveTo(X, y);
        dc.LineTo(x1, y);
    };
    // Stays 0 for a range without a scale, which then prints as an empty frame with its texts.
    double hb = 0;
    if (AxisUsable(r)) {
        if (r.log) {
            const double lmin = std::log10(double(r.Mmin)) + r.Emin;
            const double p = (T - B) / (std::log10(double(r.Mmax)) + r.Emax - lmin);
            const int x1 = int(X + 50 * sx);
            if (r.Mmin == 1 && r.Mmax == 1) {
                tick(T, x1);
                tick(B, x1);
            } else if (r.Mmin == 1) {
                tick(B, x1);
            } else if (r.Mmax == 1) {
                tick(T, X + 5);
            }
            logDecades(r, T, B, lmin, p, [&](int y) { tick(y, x1); },
                       [&](int e, int y) { dc.TextOut(int(X + 40 * sx), int(0.8 * cy + y), decadeText(e)); });
            dc.SelectPen(pens_.grid);
            if (p > 70) {
                const double vmin = r.Mmin * std::pow(10.0, r.Emin), vmax = r.Mmax * std::pow(10.0, r.Emax);
                for (int e = r.Emin - 1; e <= r.Emax; ++e)
                    for (int k = 2; k <= 9; ++k) {
                        const double v = double(float(k * std::pow(10.0, e)));
                        if (vmin <= v && v <= vmax) tick(clampY((std::log10(v) - lmin) * p + B, T, B), int(X + 40 * sx));
                    }
            }
            // Zero and negative values have no logarithm and leave the bar empty. On 1e-9 to 1e-5
            // over 2000 units, a value of 1e-7 lies two decades up and gives a bar of 1000.
            hb = value > 0 ? (std::log10(double(value)) - lmin) * p : 0;
        } else {
            const double vmin = r.Mmin * std::pow(10.0, r.Emin);
            const double s = (T - B) / (r.Mmax * std::pow(10.0, r.Emax) - vmin);
            tick(T, int(X + 50 * sx));
            const int e = r.Mmax == 1 ? r.Emax - 1 : r.Emax;
            // Follows the main axis: nine steps in the decade below when the maximum's mantissa is
            // 1, otherwise the steps under the maximum, with the same limit of 100.
            for (int k = r.Mmax == 1 ? 9 : std::min(r.Mmax, 100) - 1; k >= 1; --k) {
                const double y = (k * std::pow(10.0, e) - vmin) * s + B;
                if (y > B) {
                    tick(toInt(y), int(X + 50 * sx));
                    dc.TextOut(int(X + 60 * sx), toInt(y) + cy / 2, plat::cformat("%-d", k));
                }
            }
            tick(B, int(X + 50 * sx));
            hb = (double(value) - vmin) * s;
        }
    }
    // Written as a negation so that a NaN, for which every comparison is false, also becomes 0.
    // Together with the cap below it keeps the bar inside the frame and the cast to int in range.
    if (!(hb > 0)) hb = 0;
    if (hb > T - B) hb = T - B;
    const int bl = R + xOffset, br = R + xOffset + int(100 * sx);
    // Filled before the frame is drawn, so the outline stays visible over the bar's edges.
    dc.FillRect({bl, B + int(hb), br, B}, Brush{colour});
    dc.SelectPen(pens_.axis);
    dc.MoveTo(bl, T);
    dc.LineTo(br, T);
    dc.LineTo(br, B);
    dc.LineTo(bl, B);
    dc.LineTo(bl, T);
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
}

void PrintAxes::TrendExtraAxis(DC& dc, const AxisRange& r, const std::string& name, const std::string& unit,
                               int xOffset) {
    const Font oldFont = dc.SelectFont(page_.tiny);
    const Pen oldPen = dc.SelectPen(pens_.axis);
    const int R = graph.right, T = graph.top, B = graph.bottom;
    const float sx = page_.sx, asp = page_.asp;
    extraTexts(dc, r, name, unit, R + xOffset + 80 * sx);
    const int X = int(R + xOffset + 50 * sx);
    dc.MoveTo(X, T);
    dc.LineTo(X, B);
    const int cy = dc.GetTextExtent("0").cy;
    auto tick = [&](int y, int x1) {
        dc.MoveTo(X, y);
        dc.LineTo(x1, y);
    };
    // Both lengths are the same in portrait, where asp is 1. In landscape longTick follows the
    // page's height scale and plainTick its width scale: with sx = 0.25 and sy = 0.16 they reach
    // 12 and 18 units.
    const int longTick = int(75 * sx / asp + X), plainTick = int(X + 75 * sx);
    if (AxisUsable(r) && r.log) {
        const double lmin = std::log10(double(r.Mmin)) + r.Emin;
        const double p = (T - B) / (std::log10(double(r.Mmax)) + r.Emax - lmin);
        const bool both = r.Mmin == 1 && r.Mmax == 1;
        const int decadeTick = both ? longTick : plainTick;
        const int labelX = both ? int(60 * sx / asp + X) : int(X + 60 * sx);
        if (both) {
            tick(T, longTick);
            tick(B, longTick);
        } else if (r.Mmin == 1) {
            tick(B, longTick);
        } else if (r.Mmax == 1) {
            tick(T, plainTick);
        }
        logDecades(r, T, B, lmin, p, [&](int y) { tick(y, decadeTick); },
                   [&](int e, int y) { dc.TextOut(labelX, int(0.8 * cy + y), decadeText(e)); });
        dc.SelectPen(pens_.grid);
        if (p > 70) {
            const double vmin = r.Mmin * std::pow(10.0, r.Emin), vmax = r.Mmax * std::pow(10.0, r.Emax);
            for (int e = r.Emin - 1; e <= r.Emax; ++e)
                for (int k = 2; k <= 9; ++k) {
                    const double v = double(float(k * std::pow(10.0, e)));
                    if (vmin <= v && v <= vmax)
                        tick(clampY((std::log10(v) - lmin) * p + B, T, B), int(60 * sx / asp + X));
                }
        }
    } else if (AxisUsable(r)) {
        const double vmin = r.Mmin * std::pow(10.0, r.Emin);
        const double s = (T - B) / (r.Mmax * std::pow(10.0, r.Emax) - vmin);
        tick(T, longTick);
        // A stored mantissa of more digits gets no longer run than on the screen.
        int k = std::clamp(r.Mmax, -10, 100) - 1, e = r.Emax;   // the default
        if (r.Mmax >= 1 && r.Mmin >= 0) {
            if (r.Emax >= r.Emin && r.Mmax == 1) k = 9, e = r.Emax - 1;
        } else if (r.Mmax >= 1 && r.Mmin < 0) {
            if (r.Emax > r.Emin) {
                if (r.Mmax == 1) k = 9, e = r.Emax - 1;
            } else if (r.Emax < r.Emin) {
                // The negative side reaches further here, so the steps start at zero and use the
                // minimum's decade: 5e0 to -3e1 is marked at 0, -10 and -20. A minimum of -1e1
                // would leave nothing between zero and the end, so the steps go one decade lower,
                // to -1 through -9.
                k = 0;
                e = (r.Mmax != 1 && r.Mmin == -1) ? r.Emin - 1 : r.Emin;
            }
        } else if (r.Mmax < 0) {
            if (r.Mmin < 0 && r.Emax < r.Emin) {
                // With both ends negative, zero lies outside the range and the steps begin at -1:
                // -2e0 to -3e1 is marked at -10 and -20.
                k = -1;
                e = (r.Mmax != -1 && r.Mmin == -1) ? r.Emin - 1 : r.Emin;
            }
        }
        if (k > -10)
            for (; k >= -9; --k) {
                // The loop runs on to -9 whatever the minimum is; the test against B discards the
                // steps that fall at or below the bottom.
                const double y = (k * std::pow(10.0, e) - vmin) * s + B;
                if (y > B) {
                    tick(toInt(y), longTick);
                    dc.TextOut(int(100 * sx / asp + X), toInt(y) + cy / 2, plat::cformat("%-d", k));
                }
            }
        tick(B, int(50 * sx / asp + X));
    }
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
}

// ------------------------------------------------------------ document inputs

AxisRange MainAxisRange(const CVarnixMVXDoc& dc) {
    // The view's accessors take a non-const document, hence the cast here and in the functions
    // below.
    auto& d = const_cast<CVarnixMVXDoc&>(dc);
    const int q = view::ClampQuantity(view::AxisQuantity(d));
    // The values are matched by position, so their order has to agree with AxisRange: maximum
    // mantissa and exponent, minimum mantissa and exponent, then the log flag. The last argument 0
    // selects the main axis.
    return {view::YMaxMantissa(d, q, 0), view::YMaxExponent(d, q, 0), view::YMinMantissa(d, q, 0),
            view::YMinExponent(d, q, 0), view::AxisLog(d, 0) != 0};
}

AxisRange ExtraAxisRange(const CVarnixMVXDoc& dc, int c) {
    auto& d = const_cast<CVarnixMVXDoc&>(dc);
    // Axis 0 is the main one, so the extra axes are held to 1 to 3. Their settings are read under
    // quantity 0, whatever the main axis shows.
    c = std::clamp(c, 1, 3);
    return {view::YMaxMantissa(d, 0, c), view::YMaxExponent(d, 0, c), view::YMinMantissa(d, 0, c),
            view::YMinExponent(d, 0, c), view::AxisLog(d, c) != 0};
}

std::string ExtraAxisName(const CVarnixMVXDoc& d, int c, bool ratios) {
    // This return also protects the offset below: c - 2 would wrap round as an unsigned number for
    // c = 1. Axes 2 and 3 read two 32-bit flags that lie 4 bytes apart.
    if (c == 1) return "T.P.";
    const bool ratio = ratios && d.Recipe().i32(doc::rcp::Ratio1On + std::size_t(c - 2) * 4) != 0;
    return c == 2 ? (ratio ? "Rat1" : "Ana1") : (ratio ? "Rat2" : "Ana2");
}

std::string ExtraAxisUnit(const CVarnixMVXDoc& d, int c, bool ratios) {
    if (c == 1) return pressureUnitText(d.PressureUnit);
    // A ratio has no unit, so this comes before the analog input's data type is looked at.
    if (ratios && d.Recipe().i32(doc::rcp::Ratio1On + std::size_t(c - 2) * 4) != 0) return "";
    const int type = d.AnalogInput[c == 2 ? 0 : 1].DataType;
    return type == 0 ? pressureUnitText(d.PressureUnit) : type == 1 ? "(deg)" : "";
}

std::string YCaption(const CVarnixMVXDoc& dc) {
    auto& d = const_cast<CVarnixMVXDoc&>(dc);
    const int q = view::AxisQuantity(d);
    if (q == 0) return "Ion Current(A)";
    if (q == 1)
        return d.PressureUnit == 0   ? "Partial Pressure(Pa)"
               : d.PressureUnit == 1 ? "Partial Pressure(Torr)"
                                     : "Partial Pressure(mbar)";
    return "Concentration(ppm)";
}

int PageKindOf(const CVarnixMVXDoc& dc) {
    auto& d = const_cast<CVarnixMVXDoc&>(dc);
    // The numbers returned are the cases of the switch in PrintViewPage, so the two have to change
    // together. A mode without a printed graph gives 0, for which that switch draws nothing.
    switch (d.MeasurementMode) {
    case 1: return view::TwoGraphs(d) ? 2 : 1;
    case 2:
    case 6: return view::TwoGraphs(d) ? 4 : 3;
    case 3: return 5;
    default: return 0;
    }
}

PageSetupValues PrinterSetupOf(const CVarnixMVXApp& app) {
    struct Paper {
        int code;
        double width, height;
    };
    // Sizes are in millimetres with the sheet upright; the orientation travels separately in
    // page.landscape. A paper code that is not listed leaves the default size of PageSetupValues
    // in place.
    static constexpr Paper kPapers[] = {{9, 210, 297}, {8, 297, 420}, {1, 215.9, 279.4}, {5, 215.9, 355.6},
                                        {11, 148, 210}};
    PageSetupValues page;
    page.margins = {app.MarginLeft, app.MarginTop, app.MarginRight, app.MarginBottom};
    page.landscape = app.Orient != 1;
    for (const Paper& p : kPapers)
        if (p.code == app.PaperSize) {
            page.paperWidthMm = p.width;
            page.paperHeightMm = p.height;
        }
    return page;
}

}  // namespace panels
