#pragma once
// The pens, brushes and colours that every sensor view draws with: one set
// for the whole program, built from the colour settings at start-up and
// rebuilt whenever a display-setting sheet changed a colour.
#include "platform/ui/dc.h"

class CVarnixMVXApp;

namespace view {
using plat::ui::COLORREF;

struct DrawingObjects {
    plat::ui::Pen AxisPen{plat::ui::PS_SOLID, 2, 0};
    plat::ui::Pen ThinAxisPen{plat::ui::PS_SOLID, 0, 0};
    plat::ui::Pen GridPen{plat::ui::PS_DOT, 0, 0};
    plat::ui::Pen BarPen{plat::ui::PS_SOLID, 0, 0};
    plat::ui::Brush BarBrush{0x0000ff};
    plat::ui::Pen CursorPen{plat::ui::PS_SOLID, 0, 0};
    plat::ui::Brush CursorBrush{0};
    plat::ui::Pen MarkDotPen{plat::ui::PS_DOT, 0, 0};
    plat::ui::Pen MarkPen{plat::ui::PS_SOLID, 0, 0};
    // Analog measuring block and calibration points: dimmed outline, full fill.
    plat::ui::Pen MeasuringPen{plat::ui::PS_SOLID, 0, 0};
    plat::ui::Brush MeasuringBrush{0xff0000};
    plat::ui::Pen CalibrationPen{plat::ui::PS_SOLID, 0, 0};
    plat::ui::Brush CalibrationBrush{0};
    // The Calibration curve (the "CalibP" colour).
    plat::ui::Pen IonCurrentPen{plat::ui::PS_SOLID, 0, 0};
    // TrendPens[1..20] the channels, [21] Total, [22] Analog ch1, [23] Analog ch2.
    plat::ui::Pen TrendPens[24];
    // Index 0 = channel 1 .. 19 = channel 20, 20..22 Total, Analog ch1, Analog ch2.
    plat::ui::Brush TrendBrushes[23];
    plat::ui::Pen TrendOutlinePens[23];
    plat::ui::Pen TrendThresholdPens[23];
    COLORREF BackgroundColor = 0xffffff;
    COLORREF BarColor = 0x0000ff;
    COLORREF CursorColor = 0;
    COLORREF GridColor = 0;
    COLORREF MeasuringColor = 0xff0000;
    COLORREF CalibrationColor = 0;
};

// The program's set (built from the application's colours on first use).
DrawingObjects& Drawing();
// Rebuilds every colour-dependent object from the application's colour
// settings; `withOutlines` also rebuilds the outline pens (start-up only).
void BuildDrawingObjects(const CVarnixMVXApp& app, bool withOutlines = false);
// Rebuilds the two axis pens from the system window-text colour.
void RebuildAxisPens();
// Each of red, green and blue times 0.75, truncated.
COLORREF Dim(COLORREF c);

}  // namespace view
