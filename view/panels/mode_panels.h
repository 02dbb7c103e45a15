#pragma once
// The Analog, Calibration and Degas panels of the sensor window's view. They
// draw with the view's own state (graph rectangle, off-screen image, fonts,
// drawing contexts), so they are the view's friend; the view reaches them
// through the hooks that InstallModePanels sets.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dc.h"

class CVarnixMVXView;
class CVarnixMVXDoc;

namespace panels {

class ModePanels {
public:
    // Analog (mode 3): header, controls, mass axis, frame and graph.
    static void AnalogLayout(CVarnixMVXView& v);
    // The bars, numeric block and graph-only status on the last layout.
    static void AnalogGraph(CVarnixMVXView& v);
    // Calibration (mode 4).
    static void CalibrationLayout(CVarnixMVXView& v);
    static void CalibrationGraph(CVarnixMVXView& v);
    static void CalibrationUpdate(CVarnixMVXView& v);
    // Degas (mode 5).
    static void DegasPanel(CVarnixMVXView& v);
    static void DegasStatus(CVarnixMVXView& v);

private:
    static void analogMassAxis(CVarnixMVXView& v, plat::ui::DC& dc);
    static void analogNumbers(CVarnixMVXView& v, plat::ui::DC& dc);
    static void placeArrows(CVarnixMVXView& v);
    static void graphOnlyRect(CVarnixMVXView& v);
    // Graph rows of a panel whose graph ends `margin` pixels above the
    // client area's bottom (52 from the top).
    static void graphRows(CVarnixMVXView& v, int margin);
    // Image row of value `v` on the main axis, clamped to 2 .. baseline.
    static int imageRow(const CVarnixMVXView& v, double value);
    // Background, grids, labels, target band and curve of the Calibration
    // image; the records chosen and their points.
    static void composeCalibrationImage(CVarnixMVXView& v, plat::ui::DC& gdc);
    static void calibrationTimes(CVarnixMVXView& v, plat::ui::DC& dc);
    static void calibrationTexts(CVarnixMVXView& v, plat::ui::DC& dc, bool full);
    static void copyImage(CVarnixMVXView& v, plat::ui::DC& dc);
};

// Sets the view's hooks to these panels (the program does it at start-up).
void InstallModePanels();

// Mass at Analog point `c` by the calibration positions `p[0..400]`.
double AnalogMassAt(const int* p, int c);

// The records a Calibration curve draws and their image columns.
struct CalibrationChoice {
    enum Kind { AllFit, Following, History } kind = AllFit;
    int first = 0, last = 0;
    double pixelsPerSecond = 0, spacing = 0;  // spacing of the grid divisions
    struct Point {
        int record, x;
    };
    std::vector<Point> points;
};
// n records with elapsed times `elapsed(r)`, span S seconds in D divisions,
// every R-th record, a graph `width` pixels wide, following the newest record
// or showing the window that ends at record `displayRecord`.
CalibrationChoice ChooseCalibrationRecords(const std::function<double(int)>& elapsed, int n, int S, int D, int R,
                                           int width, bool following, int displayRecord);

// "%02d:%02d:%02d"-style spans: negative spans show 0.
std::string DegasSpanText(long long seconds, bool wideHours);

}  // namespace panels
