/*
 * Keeps the one set of pens, brushes and colours the views share, and refills it in place from the
 * application's colour settings. The set and its built flag are local statics, so they come into
 * being on first use. Either Drawing or BuildDrawingObjects may come first: whichever does sets
 * the flag and builds the axis pens too. Later rebuilds write to the same object, so a reference
 * from Drawing stays valid.
 */
#include "view/drawing_objects.h"

#include "app/varnix_app.h"

namespace view {
namespace {

DrawingObjects& storage() {
    static DrawingObjects d;
    return d;
}

bool& built() {
    static bool b = false;
    return b;
}

}  // namespace

COLORREF Dim(COLORREF c) { return CVarnixMVXApp::DimColor(c); }

DrawingObjects& Drawing() {
    if (!built()) {
        // Set before the build, or BuildDrawingObjects would take itself for the first call and
        // make the axis pens again.
        built() = true;
        RebuildAxisPens();
        BuildDrawingObjects(theApp(), true);
    }
    return storage();
}

// These follow the system colour, not the application's settings, so a later BuildDrawingObjects
// leaves them alone.
void RebuildAxisPens() {
    using namespace plat::ui;
    DrawingObjects& d = storage();
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    d.AxisPen = {PS_SOLID, 2, text};
    d.ThinAxisPen = {PS_SOLID, 0, text};
}

void BuildDrawingObjects(const CVarnixMVXApp& app, bool withOutlines) {
    using namespace plat::ui;
    DrawingObjects& d = storage();
    if (!built()) {
        built() = true;
        RebuildAxisPens();
        // A first build must fill the outline pens whatever the caller asked for, or they would
        // keep their defaults.
        withOutlines = true;
    }
    COLORREF colors[23];
    for (int k = 0; k < 20; ++k) colors[k] = app.TrendChannelColor[k];
    colors[20] = app.TotalPresColor;
    colors[21] = app.Analog1Color;
    colors[22] = app.Analog2Color;
    for (int k = 0; k < 23; ++k) {
        const bool bold = k < 20 && app.TrendChannelBold[k];
        // Pens sit one slot above brushes: channel 1 is TrendPens[1] but TrendBrushes[0]. Only the
        // 20 channels can be bold.
        d.TrendPens[k + 1] = {PS_SOLID, bold ? 3 : 0, colors[k]};
        d.TrendBrushes[k] = Brush{colors[k]};
        d.TrendThresholdPens[k] = {PS_SOLID, 2, Dim(colors[k])};
        if (withOutlines) d.TrendOutlinePens[k] = {PS_SOLID, 0, Dim(colors[k])};
    }
    // Slot 0 belongs to no trace and repeats channel 1.
    d.TrendPens[0] = d.TrendPens[1];
    d.GridPen = {PS_DOT, 0, app.GridColor};
    d.BarPen = {PS_SOLID, 0, Dim(app.BarColor)};
    d.BarBrush = Brush{app.BarColor};
    d.CursorPen = {PS_SOLID, 0, Dim(app.CursorColor)};
    d.CursorBrush = Brush{app.CursorColor};
    d.MarkDotPen = {PS_DOT, 0, app.MarkColor};
    d.MarkPen = {PS_SOLID, 0, app.MarkColor};
    d.MeasuringPen = {PS_SOLID, 0, Dim(app.MeasuringColor)};
    d.MeasuringBrush = Brush{app.MeasuringColor};
    d.CalibrationPen = {PS_SOLID, 0, Dim(app.CalibrationColor)};
    d.CalibrationBrush = Brush{app.CalibrationColor};
    d.IonCurrentPen = {PS_SOLID, 0, app.IonCurrentColor};
    d.BackgroundColor = app.BackgroundColor;
    d.BarColor = app.BarColor;
    d.CursorColor = app.CursorColor;
    d.GridColor = app.GridColor;
    d.MeasuringColor = app.MeasuringColor;
    d.CalibrationColor = app.CalibrationColor;
}

}  // namespace view
