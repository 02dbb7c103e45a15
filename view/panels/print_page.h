#pragma once
// The printed page of a sensor window's graph: the page model every printed
// graph uses (0.1 mm units with y growing upwards, the printable rectangle
// inside the user's margins, the scale factors, the five printer fonts and
// the print pens), the printed Y axes, the dashed grid lines, the page header,
// and the dispatch from the page to the renderer of the document's mode.
//
// Distances on the page are multiples of the scales: n·sx is n ten-thousandths
// of the usable width, n·sy of its height, so a layout keeps its proportions
// on every paper.
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"

class CVarnixMVXDoc;
class CVarnixMVXView;
class QPrinter;
class CVarnixMVXApp;

namespace panels {

// The page model of one print.
struct PrintPageModel {
    plat::ui::Rect page;        // inside the margins: left, top (0 or below), right, bottom (top > bottom)
    float sx = 0, sy = 0;       // usable width / 10000, usable height / 10000
    float asp = 1;              // 1 on a portrait page, sx / sy on any other
    bool portrait = false;
    plat::ui::Font print, bold, small, tiny, vert;
};

// The page inside margins mL..mB (thousandths of an inch, from the printable
// area's edges) on a printable area of widthMm x heightMm. None when the
// margins leave no room (right <= left or top <= bottom).
std::optional<PrintPageModel> MakePrintPage(int mL, int mT, int mR, int mB, int widthMm, int heightMm);

// The four pens every renderer creates, by the pen unit u = sy·4·asp.
struct PrintPens {
    plat::ui::Pen frame, axis, bar, grid;
};
float PenUnit(const PrintPageModel& p);
PrintPens MakePrintPens(const PrintPageModel& p, plat::ui::COLORREF barColor, bool analog = false);

// The file-name part of a path: the text after the last "/" or "\".
std::string FileNamePart(const std::string& path);

// The three header lines from x = int(1800·sx/asp + left), y = top.
void PrintHeader(plat::ui::DC& dc, const PrintPageModel& p, const CVarnixMVXDoc& d);

// A dashed line of period `period` (dash period/2) from (x, top) down to
// `bottom`, or from (left, y) right to `right`. A period below 2 draws none.
void DashVertical(plat::ui::DC& dc, int x, int top, int bottom, int period);
void DashHorizontal(plat::ui::DC& dc, int y, int left, int right, int period);

// One Y-axis range: the axis runs from Mmin·10^Emin at the bottom to
// Mmax·10^Emax at the top.
struct AxisRange {
    int Mmax = 1, Emax = 0, Mmin = 1, Emin = -1;
    bool log = false;
};
// A range whose scale is finite and positive (and, on a log axis, whose ends
// have a logarithm).
bool AxisUsable(const AxisRange& r);

// int(y) clamped into [gb, gt]; NaN gives gb.
inline int ClampPrintY(double y, int gt, int gb) {
    if (!(y >= gb)) return gb;
    if (y > gt) return gt;
    return int(y);
}

// The y of value v on a range between bottom gb and top gt, clamped into
// [gb, gt]; 0, negatives and NaN on a log axis, and any value on an unusable
// range, give gb.
int PrintValueY(const AxisRange& r, double v, int gt, int gb);
// The unclamped height of v above gb (for fills that are cut at 0 and gt - gb).
double PrintValueHeight(const AxisRange& r, double v, int gt, int gb);
// The same mapping with the range's bounds worked out once, for a line
// that maps every record of a window.
class PrintYMapping {
public:
    PrintYMapping(const AxisRange& r, int gt, int gb);
    int operator()(double v) const {
        if (!usable_) return gb_;
        if (log_ && !(v > 0)) return gb_;
        return ClampPrintY(Height(v) + gb_, gt_, gb_);
    }
    double Height(double v) const {
        if (!usable_) return 0;
        double w = v;
        if (log_) {
            if (!(v > 0)) return 0;
            w = std::log10(v);
        }
        const double h = (w - lo_) * c_;
        return std::isfinite(h) ? h : (h > 0 ? double(gt_ - gb_) : 0.0);
    }

private:
    bool usable_, log_;
    double lo_ = 0, c_ = 0;
    int gt_, gb_;
};

// The printed axes on graph frame `graph`, keeping the heights of the main
// axis' ticks for the grid lines.
class PrintAxes {
public:
    static constexpr int kMaxTicks = 20;
    PrintAxes(const PrintPageModel& page, const PrintPens& pens) : page_(page), pens_(pens) {}
    plat::ui::Rect graph;
    int tickCount = 0;
    std::array<int, kMaxTicks> ticks{};

    // Main Y axis at the graph's left edge; resets and fills the tick list.
    void YAxis(plat::ui::DC& dc, const AxisRange& r);
    // Extra axis with a value bar of `brush` starting xOffset right of the
    // graph (Scan prints).
    void ScanExtraAxis(plat::ui::DC& dc, const AxisRange& r, const std::string& name, const std::string& unit,
                       plat::ui::COLORREF brush, int xOffset, float value);
    // Extra axis whose line stands 50·sx right of graph.right + xOffset (trend prints).
    void TrendExtraAxis(plat::ui::DC& dc, const AxisRange& r, const std::string& name, const std::string& unit,
                        int xOffset);

private:
    void extraTexts(plat::ui::DC& dc, const AxisRange& r, const std::string& name, const std::string& unit,
                    double xc);
    const PrintPageModel& page_;
    PrintPens pens_;
};

// The main axis of the document's shown quantity, and extra axis c (1 T.P.,
// 2 analog/ratio 1, 3 analog/ratio 2).
AxisRange MainAxisRange(const CVarnixMVXDoc& d);
AxisRange ExtraAxisRange(const CVarnixMVXDoc& d, int c);
// Name and unit of extra axis c; ratios replace the analog inputs when
// `ratios` is set (trend prints).
std::string ExtraAxisName(const CVarnixMVXDoc& d, int c, bool ratios);
std::string ExtraAxisUnit(const CVarnixMVXDoc& d, int c, bool ratios);
// "Ion Current(A)", "Partial Pressure(<unit>)" or "Concentration(ppm)".
std::string YCaption(const CVarnixMVXDoc& d);

// What OnPrint does: the page model from the device's size and the program's
// margins, then the renderer of the document's mode. False (nothing drawn)
// when the margins leave no room.
bool PrintViewPage(CVarnixMVXView& v, plat::ui::DC& dc);
// The renderer OnPrint calls for a document (0 none, 1 Scan, 2 Scan pair,
// 3 Trend, 4 Trend with bars, 5 Analog).
int PageKindOf(const CVarnixMVXDoc& d);

// The program's printer setup as page values (paper by `PaperSize` code, an
// unknown code on A4; `Orient` 1 portrait, any other landscape).
plat::ui::PageSetupValues PrinterSetupOf(const CVarnixMVXApp& app);
// A printer set up from the program's setup; a PDF printer when no queue is set.
void ApplyPrinterSetup(QPrinter& printer, const CVarnixMVXApp& app);

// Commands 57607 (with the print dialog) and 57608 (without): one page of v's
// graph. The margins leaving no room give a message and no job.
void PrintView(CVarnixMVXView& v, bool withDialog);
// Command 57609: the page in a preview window that follows the view.
void PreviewView(CVarnixMVXView& v);

inline constexpr const char* kNoRoomMessage =
    "The margins leave no room to print. Change them with Page Setup.";

// Installs the print and preview commands' hooks on every view.
void InstallPrinting();

}  // namespace panels
