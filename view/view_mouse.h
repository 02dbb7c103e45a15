#pragma once
// What the view's mouse, key, scroll and search handlers need from outside
// the view: the background subtraction of the document's records, the "Set
// Line" dialog of one trend line, and the texts of their questions.
//
// Both default to doing nothing (a subtraction that fails, a dialog that is
// cancelled) until the program installs its own.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/ui_types.h"

class CVarnixMVXDoc;

namespace view {

// Background subtraction over the document's records.
class BackgroundSubtraction {
public:
    virtual ~BackgroundSubtraction() = default;
    // Subtracts record `record` from every record, keeping a copy of the
    // data before; false when it failed (it reports its own failure).
    virtual bool SubtractBackground(CVarnixMVXDoc& d, int record) { (void)d; (void)record; return false; }
    virtual void RestoreBackgroundCopy(CVarnixMVXDoc& d) { (void)d; }
    virtual void FreeBackgroundCopy(CVarnixMVXDoc& d) { (void)d; }
};
// The document's own subtraction, over its records and background copy.
class DocumentBackground final : public BackgroundSubtraction {
public:
    bool SubtractBackground(CVarnixMVXDoc& d, int record) override;
    void RestoreBackgroundCopy(CVarnixMVXDoc& d) override;
    void FreeBackgroundCopy(CVarnixMVXDoc& d) override;
};
// Installs `b` (not owned); null returns to the default.
void SetBackgroundSubtraction(BackgroundSubtraction* b);
BackgroundSubtraction& Background();

// The "Set Line" dialog of one trace: filled with the trace's colour, bold
// flag, a title and the colour chooser's custom colours; on OK the colour,
// bold flag and `deleted` (the dialog's Delete was confirmed) come back.
struct SetLineRequest {
    std::string title;
    plat::ui::COLORREF color = 0;
    int bold = 0;
    plat::ui::COLORREF customColors[16] = {};
    bool deleted = false;
};
// Runs the dialog; true on OK.
using SetLineDialogFn = std::function<bool(SetLineRequest&)>;
// Installs the dialog (an empty function: none, every request is cancelled).
void SetSetLineDialog(SetLineDialogFn fn);
bool RunSetLineDialog(SetLineRequest& r);

inline constexpr const char* kBackgroundCaption = "Background processing";
inline constexpr const char* kBackgroundQuestion =
    "Subtract background from all data using the designated position as background position. OK?";
inline constexpr const char* kBackgroundResumeQuestion = "Background processing ended. Resume data before background subtraction?";
inline constexpr const char* kIntegralCaption = "Integral processing";
inline constexpr const char* kIntegralRangeError =
    "The integration designated range is not correct. Re-designate the range so that the start position and the end "
    "position of the data do not overlap.";
inline constexpr const char* kSearchingMessage = "Searching...";

// Legend colours: the highlighted row, the selected-and-focused first cell.
inline constexpr plat::ui::COLORREF kLegendHighlight = 0xC4FFFF;   // RGB(255, 255, 196)
inline constexpr plat::ui::COLORREF kLegendFocusGrey = 0xAAAAAA;

// Trace of a "Set Line" request and the trace-table line it switches off.
struct LegendTrace {
    int trace = 0;   // 1..300 m/z, 301 extra trace, 304 TP(Host), 310 + j calculated value j
    int line = -1;   // line of TrendLineShown, -1 none
};

// The question of an integration over records `first`..`last`: clock times
// and elapsed times (from record 0) of both.
std::string IntegrationQuestion(const CVarnixMVXDoc& d, int first, int last);

// Scroll step of the trend history: about a tenth of the time span in
// records, from the whole seconds the records span (`recordedSeconds`);
// at least 1, and 1 when the records span less than a second.
int TrendScrollStep(int spanSeconds, double recordedSeconds, int lastIndex);

// Bar position (0..32767) of record index i of 0..L, in single precision.
int BarPositionOf(int i, int L);
// Record index of bar position `pos` of 0..L.
int IndexOfBarPosition(int pos, int L);

}  // namespace view
