#pragma once
// The display commands of a sensor window's "Display setting" toolbar and the
// print buttons: each changes the display state the document keeps (X range,
// cursor, time span, history position, numeric display, two-graph split) and
// asks for a redraw; none of them talks to the sensor.
//
// The commands work on the document plus a small state record of what the
// view and the sensor head contribute, so that the view, the print renderers
// and tests share one implementation.
#include <vector>

class CVarnixMVXDoc;
class CVarnixMVXView;

namespace view {

enum DisplayCommandId {
    ID_DISPLAY_SETTING = 32786,
    ID_SHIFT_LEFT = 32820,
    ID_SHIFT_RIGHT = 32821,
    ID_EXPAND_X = 32825,
    ID_SHRINK_X = 32826,
    ID_WIDE_SHIFT_RIGHT = 32827,
    ID_WIDE_SHIFT_LEFT = 32828,
    ID_NUMERIC_DISPLAY = 32829,
    ID_CURSOR_LEFT = 32833,
    ID_CURSOR_RIGHT = 32834,
    ID_FITTING = 32838,
    ID_LATEST_DATA = 32848,
    ID_TWO_GRAPH_RATIO = 32850,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
};

// What the commands need besides the document.
struct DisplayCommandState {
    // Limits of the connected sensor head.
    int SensorMinMass = 2, SensorMaxMass = 100, SensorMaxAmu = 100;
    // Analog cursor in 1/20-amu points; Analog point of each mass number.
    int AnalogCursorPoint = 0;
    std::vector<int> MassAxisPoints;
    // Record at the trend cursor as last drawn (the view's `CursorRecord`).
    int CursorRecord = 0;
    // History bars (0..32767).
    int HistoryPos = 32767, SecondHistoryPos = 32767;
    // Redraws asked of the document's views.
    int Redraws = 0;
};

// The connected sensor head's limits and its mass axis (the Analog point of
// each m/z, from the document's mass-calibration table) as the commands and
// the display-setting sheets use them. A document without a head entry keeps
// the whole mass range.
struct SensorHead {
    int MinMass = 1, MaxMass = 400, MaxAmu = 400;
    std::vector<int> MassAxisPoints;
};
SensorHead SensorHeadOf(const CVarnixMVXDoc& d);

// Commands of the "Display setting" toolbar (and menu) that OnDisplayCommand
// runs, besides the display-setting sheet.
inline constexpr int kToolbarDisplayCommands[] = {ID_NUMERIC_DISPLAY, ID_TWO_GRAPH_RATIO, ID_WIDE_SHIFT_LEFT,
                                                  ID_SHIFT_LEFT,      ID_SHIFT_RIGHT,     ID_WIDE_SHIFT_RIGHT,
                                                  ID_EXPAND_X,        ID_SHRINK_X,        ID_FITTING,
                                                  ID_LATEST_DATA};

// Printing lives above the view; the program installs its commands' work.
// Until then (or with a hook left empty) the print commands stay disabled.
struct PrintHooks {
    void (*print)(CVarnixMVXView&, bool withDialog) = nullptr;
    void (*preview)(CVarnixMVXView&) = nullptr;
};
void SetPrintHooks(const PrintHooks& hooks);

// Routes the toolbar's (and menu's) display commands of `v` to its
// OnDisplayCommand, each enabled by its rule.
void InstallDisplayCommands(CVarnixMVXView& v);

// Enabling rule of a command: off while the settings lock is on, else by mode
// (print and print preview: records held, or an Analog measurement held).
bool DisplayCommandEnabled(const CVarnixMVXDoc& d, int id, bool settingsLocked);

// Runs command `id` (a disabled or unknown one does nothing); true when the
// command was one of this set.
bool RunDisplayCommand(CVarnixMVXDoc& d, int id, DisplayCommandState& s);

// Request period in ms as a divisor: a stored period of 0 or less counts as
// one second.
int UsablePeriodMs(int periodMs);

// Places the trend window so that the cursor record sits in the middle of the
// time span, and the history bar to match.
void PlaceWindowAboutCursor(CVarnixMVXDoc& d, DisplayCommandState& s);

// Rebuilds the m/z part of `ScanDisplayValues` from record `index`: 1e-15
// everywhere, then the record's values from the recipe's first mass on (only
// slots up to m/z 400 and only values the record holds).
void RebuildScanDisplayValues(CVarnixMVXDoc& d, int index);

}  // namespace view
