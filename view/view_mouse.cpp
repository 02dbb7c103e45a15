// The view's mouse and key handlers: cursor picks on the graphs, the range
// drag of an integration with its rubber band, double clicks (settings,
// recipe, comment, background subtraction), the legend lists and their
// colours, and the question whether host data is shown.
#include "view/view_mouse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <ctime>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/prompts.h"
#include "view/display_commands.h"
#include "view/pixel.h"
#include "view/set_line_dialog.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;

namespace view {
namespace {

// Stands in whenever no implementation has been set, so Background() has an object to return and
// its callers need no null check.
BackgroundSubtraction g_nullBackground;
BackgroundSubtraction* g_background = nullptr;
// A function-local static is built on first use, so a dialog can be registered from another file's
// static initialiser without depending on the order of construction.
SetLineDialogFn& setLineDialog() {
    static SetLineDialogFn fn;
    return fn;
}

// Gives the time in the machine's local time zone. The text is 8 characters plus the terminator,
// which fits the 16-byte buffer.
std::string clockTime(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// Fractions are cut off, not rounded: 3725.9 becomes 3725 and prints as "   1:02:05". Infinity and
// NaN count as 0, and the clamp keeps the value inside the range of long long, since converting a
// larger double would be undefined. Minutes and seconds come from the absolute value, so a minus
// sign can only stand before the hours: -3700 gives "  -1:01:40".
std::string elapsedText(double seconds) {
    const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0.0;
    const long long s = static_cast<long long>(std::clamp(whole, -9.0e15, 9.0e15));
    const long long a = s < 0 ? -s : s;
    return plat::cformat("%4lld", s / 3600) + plat::cformat(":%02lld:%02lld", (a / 60) % 60, a % 60);
}

// Values of the document's MeasurementMode that these handlers tell apart; in other modes the
// presses and double clicks on the graphs do nothing more.
constexpr int kScan = 1, kTrend = 2, kAnalog = 3, kHeLeak = 6;

}  // namespace

// Keeps the bare pointer and takes no ownership, so the object must outlive its use here. Passing
// null goes back to the default object.
void SetBackgroundSubtraction(BackgroundSubtraction* b) { g_background = b; }

// A negative record is turned away before the cast, which would otherwise make a huge unsigned
// index of it. Only a result of exactly 1 from the document counts as success.
bool DocumentBackground::SubtractBackground(CVarnixMVXDoc& d, int record) {
    return record >= 0 && d.SubtractBackground(static_cast<unsigned>(record)) == 1;
}
void DocumentBackground::RestoreBackgroundCopy(CVarnixMVXDoc& d) { d.RestoreBackgroundCopy(); }
void DocumentBackground::FreeBackgroundCopy(CVarnixMVXDoc& d) { d.FreeBackgroundCopy(); }
BackgroundSubtraction& Background() { return g_background ? *g_background : g_nullBackground; }

void SetSetLineDialog(SetLineDialogFn fn) { setLineDialog() = std::move(fn); }
// With no dialog installed the answer is false, which SetLineOfTrace takes like a cancelled
// dialog: it changes no colour and no line.
bool RunSetLineDialog(SetLineRequest& r) { return setLineDialog() ? setLineDialog()(r) : false; }

// Clock times are those of the two records, while elapsed times are counted from record 0. With
// record 0 at 5 s and the first chosen record at 65 s, the text shows 0:01:00. A record that
// cannot be fetched counts as time 0 instead of being dereferenced.
std::string IntegrationQuestion(const CVarnixMVXDoc& d, int first, int last) {
    const CMVXData* r0 = d.Record(0);
    const CMVXData* a = d.Record(first);
    const CMVXData* b = d.Record(last);
    const double e0 = r0 ? r0->ElapsedSeconds : 0.0;
    return "Execute integral processing in designated range?\n   Measurement time    " +
           clockTime(a ? a->TimeStamp : 0) + "  -    " + clockTime(b ? b->TimeStamp : 0) + "\n   Elapsed time  " +
           elapsedText((a ? a->ElapsedSeconds : 0.0) - e0) + "  -  " + elapsedText((b ? b->ElapsedSeconds : 0.0) - e0);
}

}  // namespace view

using namespace view;

// ---------------------------------------------------------------------------
// Presses, releases and the range drag

namespace {

struct TrendArea {
    int left, right, top, bottom;
};

}  // namespace

// BarPartRect.left is an offset from GraphLeft, not a client coordinate: with GraphLeft 60 and an
// offset of 500 the trend part ends at 556. The press, the drag, the release and the double click
// share this rule, so they agree on where the trend graph is.
static TrendArea trendArea(const CVarnixMVXView& v, bool pair) {
    // With two trend graphs the trend part ends 4 pixels before the bars.
    const int right = pair ? v.GraphLeft + v.BarPartRect.left - 4 : v.GraphRight;
    return {v.GraphLeft, right, v.GraphTop, v.GraphBottom};
}

void CVarnixMVXView::OnLButtonDown(UINT flags, Point p) {
    (void)flags;
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    switch (d.MeasurementMode) {
    case kScan: SetScanCursorFromPoint(p); break;
    case kTrend:
    case kHeLeak: {
        const TrendArea a = trendArea(*this, TwoGraphs(d) != 0);
        // Fewer than two records give no range to drag, so such a press starts nothing and picks
        // no record.
        if (d.RecordCount >= 2 && p.x >= a.left && p.x <= a.right && p.y >= a.top && p.y <= a.bottom) {
            Dragging = 1;
            // The press position stays as it is until the next press and later tells a click from
            // a drag. The start position is the band's corner and may be moved onto a record by
            // PressOnTrendGraph, which therefore has to run after these assignments.
            DragPressX = DragStartX = DragLastX = p.x;
            DragPressY = DragStartY = DragLastY = p.y;
            PressOnTrendGraph(p);
        }
        break;
    }
    case kAnalog: {
        // A click into the graph puts the cursor on the point under it.
        const double pw = AnalogPointWidth;
        // The width test keeps the division below from running with zero. The right edge itself is
        // excluded.
        if (pw > 0 && p.y >= GraphTop && p.y <= GraphBottom && p.x >= GraphLeft && p.x < GraphRight) {
            // Example: a point width of 2.5, GraphLeft 60 and a click at 85 give 25 / 2.5 = 10
            // points into the graph; with the shown range starting at 100 the cursor goes to point
            // 110.
            AnalogCursorPoint = int((p.x - GraphLeft) / pw + ShownAnalogRange(d).first);
            DrawAnalogGraph();
        }
        break;
    }
    default: break;
    }
}

void CVarnixMVXView::OnRButtonDown(UINT flags, Point p) {
    (void)flags;
    (void)p;
    // The click position plays no part: the point used is the analog cursor, as the last left
    // click or cursor step left it. Nothing is set while a measurement runs.
    if (doc_ && doc_->MeasurementMode == kAnalog && !doc_->MeasuringFlag.load())
        links_->SetCalibrationPoint(AnalogCursorPoint);
}

// Client x of record i by the rule the trend renderers place the records with.
static double recordX(const CVarnixMVXView& v, const CVarnixMVXDoc& d, int i, bool following) {
    const int n = d.RecordCount;
    const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
    const int W = TwoGraphs(const_cast<CVarnixMVXDoc&>(d)) ? v.PairPlotWidth : v.GraphWidth;
    // The stored range can lie outside the present record list, for instance after records were
    // dropped. The inner max keeps the upper bound from falling below the lower one, even with no
    // records at all.
    const int F = std::clamp(v.FirstShownRecord, 0, std::max(0, n - 1));
    const int Lst = std::clamp(v.LastShownRecord, F, std::max(F, n - 1));
    auto e = [&](int r) {
        const CMVXData* rec = d.Record(r);
        return rec ? rec->ElapsedSeconds : 0.0;
    };
    double scale, base;
    if (following) {
        // While following the newest record, 20 pixels stay free at the right. Once the shown
        // records span more than the axis, the base slides so that the last one sits at the end of
        // the scale. Example: width 620, axis 600 s, records from 100 s to 1000 s: the scale is 1,
        // the base 400, and the last record lands at GraphLeft + 600.
        scale = double(W - 20) / A;
        base = double(A) >= e(Lst) - e(F) ? e(F) : e(Lst) - A;
    } else {
        // When not following, the axis fills the whole width and begins at the first shown record,
        // so later records may lie beyond the right edge.
        scale = double(W) / A;
        base = e(F);
    }
    // Callers treat a negative x as no usable position and then keep the mouse position for the
    // band.
    return SafePixel(v.GraphLeft + (e(i) - base) * scale, -1000000);
}

// One press can serve both pending operations: it notes the record for a background subtraction
// and the start of an integration range. It asks nothing itself; the background question comes
// with Enter or a double click, the integration question with the release.
void CVarnixMVXView::PressOnTrendGraph(Point p) {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    ViewDocState& x = Extra(d);
    const int c = PickTrendCursor(p.x);
    if (c < 0) return;
    if (x.BackgroundPending) BackgroundRecord = c;
    if (x.IntegrationRequested) {
        IntegrationStart = unsigned(c);
        // The band starts at the picked record.
        const int sx = int(recordX(*this, d, c, followingNewest()));
        // Both x values move together, so the band still has no width when the first mouse move
        // comes to erase the previous one.
        if (sx >= 0) DragStartX = DragLastX = sx;
    }
}

// Draws the rubber band of a requested integration. Comparing the flags for equality also ignores
// moves made with Shift, Ctrl or another button held.
void CVarnixMVXView::OnMouseMove(UINT flags, Point p) {
    if (!doc_ || flags != MK_LBUTTON) return;   // the left button alone
    CVarnixMVXDoc& d = *doc_;
    if (!Extra(d).IntegrationRequested || !Dragging || d.RecordCount <= 1) return;
    // Without a change of position the band would only be erased and drawn again at the same
    // place.
    if (p.x == DragLastX && p.y == DragLastY) return;
    const TrendArea a = trendArea(*this, TwoGraphs(d) != 0);
    // Keeps the band inside the trend part when the mouse leaves it. The max guards std::clamp,
    // whose behaviour is undefined if the upper bound is below the lower one.
    const int x = std::clamp(p.x, a.left, std::max(a.left, a.right));
    const int y = std::clamp(p.y, a.top, std::max(a.top, a.bottom));
    ClientScope dc(*this);
    // Drawing the same rectangle twice in XOR mode restores the pixels beneath, so the graph need
    // not be repainted on each move. This holds only if the erasing call uses exactly the
    // coordinates of the last drawing, which is why the new position is stored between the two
    // calls.
    dc->SetROP2(R2_XORPEN);
    auto band = [&] {
        dc->Rectangle(std::min(DragStartX, DragLastX), std::min(DragStartY, DragLastY), std::max(DragStartX, DragLastX),
                      std::max(DragStartY, DragLastY));
    };
    band();   // erases the band drawn last
    DragLastX = x;
    DragLastY = y;
    band();
}

// Finds the record whose drawn x is nearest to px by a binary search from the first shown record
// on, and returns -1 without records. It measures with recordX, the same rule that places the
// start of the band, so both ends of a range agree with the picture. chosenX, if given, receives
// the record's x cut to an integer.
int CVarnixMVXView::NearestTrendRecord(int px, int* chosenX) const {
    if (!doc_ || doc_->RecordCount <= 0) return -1;
    const CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    const bool following = followingNewest();
    const int W = TwoGraphs(*doc_) ? PairPlotWidth : GraphWidth;
    const int F = std::clamp(FirstShownRecord, 0, n - 1);
    auto x = [&](int i) { return recordX(*this, d, i, following); };
    // Records are in time order: the first one not left of the point.
    int lo = F, hi = n - 1;
    if (x(hi) < px) {
        lo = n - 1;   // right of the newest record
    } else {
        while (lo < hi) {
            // Narrows to the first record with x >= px. The check above made sure that the last
            // record qualifies, so the loop ends on a valid index.
            const int mid = lo + (hi - lo) / 2;
            if (x(mid) < px) lo = mid + 1;
            else hi = mid;
        }
        // Records before the first shown one are never considered. With neighbours at 100 and 110,
        // a point at 104 picks the earlier record (4 against 6), while 105 is a tie and keeps the
        // later one.
        if (lo > F) {
            // The nearer of the two (the later one at equal distance); one
            // left of the graph or right of the plot loses to its neighbour.
            const double before = px - x(lo - 1), after = x(lo) - px;
            const bool beforeOff = x(lo - 1) < GraphLeft;
            const bool afterOff = x(lo) > GraphLeft + W;
            if (afterOff && !beforeOff) lo = lo - 1;
            else if (!beforeOff && before < after) lo = lo - 1;
        }
    }
    if (chosenX) *chosenX = int(x(lo));
    return lo;
}

// Sets the end of the range from the release point and puts start and end in ascending order.
// False means there is no usable range: no records, or both ends on the same record, which is
// reported to the user.
bool CVarnixMVXView::SetIntegrationEnd(Point p) {
    int cx = -1;
    const int chosen = NearestTrendRecord(p.x, &cx);
    if (chosen < 0) return false;
    // The range ends at the record; the band itself is gone with the release.
    if (cx >= 0) DragLastX = cx;
    IntegrationEnd = unsigned(chosen);
    if (IntegrationEnd == IntegrationStart) {
        MessageBox(kIntegralRangeError, kIntegralCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A drag from right to left is allowed; the swap lets the question and the integration rely on
    // start < end.
    if (IntegrationStart > IntegrationEnd) std::swap(IntegrationStart, IntegrationEnd);
    return true;
}

void CVarnixMVXView::OnLButtonUp(UINT flags, Point p) {
    (void)flags;
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    ViewDocState& x = Extra(d);
    if (d.MeasurementMode == kHeLeak) {
        // Integration is offered in Trend mode only: the drag just ends.
        if (Dragging) {
            Dragging = 0;
            RedrawTrendGraphs();
        }
        return;
    }
    if (d.MeasurementMode != kTrend) return;
    // Worked out before the drag flag is cleared below. The release is compared with the raw press
    // position, not with the band's start, which may have been moved onto a record; otherwise a
    // plain click could pass for a drag.
    const bool integrate =
        x.IntegrationRequested && Dragging && (p.x != DragPressX || p.y != DragPressY) && d.RecordCount > 1;
    // The band is drawn on the window, not into the graph: the release paints
    // the graph again before any question or message, which would otherwise
    // stand over a band nobody drags any more.
    if (d.RecordCount > 1 && Dragging) {
        Dragging = 0;
        RedrawTrendGraphs();
    }
    if (integrate) {
        const TrendArea a = trendArea(*this, TwoGraphs(d) != 0);
        // The button may be released outside the trend part; the point is then drawn in to the
        // nearest edge, as the band was.
        const Point q{std::clamp(p.x, a.left, std::max(a.left, a.right)), std::clamp(p.y, a.top, std::max(a.top, a.bottom))};
        if (SetIntegrationEnd(q)) {
            const int first = int(IntegrationStart), last = int(IntegrationEnd);
            if (MessageBox(IntegrationQuestion(d, first, last), kIntegralCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                const int span[2] = {first, last};
                d.ShowIntegralResult(span);
                // The request ends only after Yes. After No, or when both ends fell on one record,
                // it stays set and the user can drag another range.
                x.IntegrationRequested = 0;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Background subtraction (Enter and double click)

void CVarnixMVXView::AskBackgroundSubtraction() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    ViewDocState& x = Extra(d);
    // The records may be dropped (a reset, the midnight restart) while a
    // question is open: the chosen record and the copy then belong to
    // records that are gone.
    const unsigned chosenIn = d.RecordListResets;
    if (MessageBox(kBackgroundQuestion, kBackgroundCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;   // still pending: another position may be chosen
    // Ends any drag still marked as under way, so later mouse moves and the next release do not
    // take it for an integration range.
    Dragging = 0;
    BackgroundSubtraction& b = Background();
    // Subtracts only if the record list is still the one the record was chosen from; after a reset
    // the same index would mean a different record.
    if (chosenIn == d.RecordListResets && b.SubtractBackground(d, BackgroundRecord)) {
        // The second button, No, is the default, so a plain Enter keeps the subtracted data.
        const bool restore =
            MessageBox(kBackgroundResumeQuestion, kBackgroundCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
        // The second question can stay open as long as the first, so the reset counter is checked
        // again. After a reset neither the copy is put back nor the background marked active.
        if (chosenIn == d.RecordListResets) {
            if (restore) {
                b.RestoreBackgroundCopy(d);
            } else {
                d.BackgroundActiveFlag = 1;
                d.SetModifiedFlag();
            }
        }
        // Runs after every successful subtraction, whichever answer was given and whether or not
        // the records were reset in between.
        b.FreeBackgroundCopy(d);
    }
    // Once the first question was answered with Yes the request is over, even if nothing was
    // subtracted.
    x.BackgroundPending = 0;
    d.UpdateAllViews();
}

namespace {

// The display commands' keys (besides the cursor's arrow keys): Shift+Left
// and Shift+Right shift the graph wide, E and C expand and shrink the X axis.
// 0 for any other key.
int DisplayCommandOfKey(int key, Qt::KeyboardModifiers mods) {
    // Ctrl, Alt and Meta combinations are left to others. The keypad modifier is not tested, so
    // the keypad's arrows work as well.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    static const struct {
        int key;
        bool shift;
        int id;
    } keys[] = {{Qt::Key_Left, true, ID_WIDE_SHIFT_LEFT},
                {Qt::Key_Right, true, ID_WIDE_SHIFT_RIGHT},
                {Qt::Key_E, false, ID_EXPAND_X},
                {Qt::Key_C, false, ID_SHRINK_X}};
    // Shift has to match exactly: Shift+E finds nothing, and a plain Left finds nothing here and
    // goes on to the cursor handling in OnKeyDown.
    for (const auto& k : keys)
        if (k.key == key && k.shift == shift) return k.id;
    return 0;
}

}  // namespace

// Returns true when the key was used up. Enter counts only while a background subtraction is
// pending; otherwise it is passed on.
bool CVarnixMVXView::OnKeyDown(int key, Qt::KeyboardModifiers mods) {
    if (!doc_) return false;
    CVarnixMVXDoc& d = *doc_;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!Extra(d).BackgroundPending) return false;
        const int c = TrendCursorRecord(d);
        // Without a trend cursor the newest record is taken. With no records this gives -1, which
        // DocumentBackground refuses.
        BackgroundRecord = c == -1 ? d.RecordCount - 1 : c;
        AskBackgroundSubtraction();
        return true;
    }
    // Has to come before the arrow keys below: that branch looks at the key alone and would treat
    // Shift+Left as a cursor step.
    if (const int id = DisplayCommandOfKey(key, mods)) {
        OnDisplayCommand(id);  // a disabled command swallows its key
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // A disabled cursor step still reports the key as used, so it does not reach another
        // handler.
        if (!IsDisplayCommandEnabled(key == Qt::Key_Left ? ID_CURSOR_LEFT : ID_CURSOR_RIGHT)) return true;
        if (key == Qt::Key_Left) OnCursorLeft();
        else OnCursorRight();
        return true;
    }
    return false;
}

bool CVarnixMVXView::IsHostDataShown() const {
    if (!doc_) return false;
    const CVarnixMVXApp& app = theApp();
    const int m = doc_->MeasurementMode;
    return (app.PlcFlag || app.CCLinkFlg) && (m == kScan || m == kTrend) && Extra(*doc_).HostDataPresent == 1;
}

// ---------------------------------------------------------------------------
// Double clicks

void CVarnixMVXView::OnLButtonDblClk(UINT flags, Point p) {
    (void)flags;
    if (!doc_ || theApp().SettingsLocked) return;
    CVarnixMVXDoc& d = *doc_;
    // In a graph-only layout the double click does nothing but leave it; none of the zones below
    // is looked at.
    if (theApp().GraphOnlyLayout || d.GraphOnlyFlag) {
        ScanTwoGraphRatio(d) = 2;
        links_->LeaveGraphOnlyLayout();
        return;
    }
    const int mode = d.MeasurementMode;
    int w = 10, textHeight = 16;
    {
        // Measures the comment in the font it is drawn with, to size its click zone. The inner
        // block ends the drawing scope before any dialog can open.
        ClientScope dc(*this);
        dc->SelectFont(LabelFont);
        const Size s = dc->GetTextExtent(d.Comment);
        w = s.cx + 10;
        textHeight = dc->GetTextExtent("A").cy;
    }
    auto r = d.Recipe();
    const int first = r.i16(doc::rcp::ScanFirstMass), last = r.i16(doc::rcp::ScanLastMass);
    if (mode == kScan && TwoGraphs(d) && d.RecordCount >= 1) {
        // The mass comes from the scan cursor, not from this click's position; the press that
        // preceded the double click has placed the cursor.
        const int mass = ScanCursorMass(d);
        const bool inSpectrum = p.y >= GraphTop && p.y <= GraphBottom && p.x >= GraphLeft &&
                                p.x < GraphLeft + SpectrumPartRect.right - 4;
        if (inSpectrum && mass >= first && mass <= last) {
            const int row = mass - first;
            if (TrendLineShown(d, row) == 0) {
                if (MessageBox(plat::cformat("Display on trend graph? [m/z %ld]", long(mass)), "",
                               MB_YESNO | MB_ICONQUESTION) == IDYES) {
                    // The setting is written directly, so it holds even when the controls are not
                    // built; the tick only brings the list into line with it.
                    TrendLineShown(d, row) = 1;
                    if (ControlsBuilt() && row < LvItemCount(IDC_LEGEND_SELECT)) LvSetCheck(IDC_LEGEND_SELECT, row, true);
                    RedrawScanCurves();
                }
            } else {
                SetLineOfTrace({mass, row});
            }
        }
    }
    // The axis zones are the 50 pixels left of the graph and the 40 pixels below it. Both open the
    // display settings.
    auto axisZones = [&] {
        if (p.x > GraphLeft - 50 && p.x < GraphLeft && p.y >= GraphTop - 5 && p.y <= GraphBottom + 5) {
            ExecuteCommand(ID_DISPLAY_SETTING);
            return true;
        }
        if (p.x >= GraphLeft && p.x <= GraphRight && p.y >= GraphBottom && p.y <= GraphBottom + 40) {
            ExecuteCommand(ID_DISPLAY_SETTING);
            return true;
        }
        return false;
    };
    // A text height of 16 gives 24, so the comment zone runs from y 20 to 44, below the recipe
    // zone, which ends at 18.
    const int commentHeight = int(1.5 * textHeight);
    // Any double click that gets here also places and shows the comment control, wherever it fell;
    // only a click inside the zone opens the input. A comment too wide for the graph has no zone.
    auto commentZone = [&](bool shown) {
        if (!shown) return false;
        if (ControlsBuilt()) {
            MoveDlgItem(IDC_COMMENT, {GraphLeft, 20, GraphLeft + w, 20 + commentHeight});
            ShowDlgItem(IDC_COMMENT, true);
        }
        if (p.x > GraphLeft && p.x < GraphLeft + w && p.y > 20 && p.y < 20 + commentHeight) {
            links_->InputComment();
            return true;
        }
        return false;
    };
    if (mode == kScan || mode == kAnalog) {
        if (commentZone(w < GraphWidth)) return;
        if (p.x > GraphLeft + 5 && p.x < GraphLeft + 100 && p.y >= 4 && p.y <= 18) {
            links_->ShowRecipe();
            return;
        }
        axisZones();
        return;
    }
    if (mode == kTrend || mode == kHeLeak) {
        if (commentZone(w < GraphWidth - 75)) return;
        if (p.x >= GraphLeft && p.x < GraphLeft + 100 && p.y >= 1 && p.y <= 18) {
            links_->ShowRecipe();
            return;
        }
        if (axisZones()) return;
        const TrendArea a = trendArea(*this, TwoGraphs(d) != 0);
        // Comes last, so the comment, recipe and axis zones go first. The question refers to the
        // record noted by the preceding press.
        if (Extra(d).BackgroundPending && d.RecordCount > 1 && p.x >= a.left && p.x <= a.right && p.y >= a.top &&
            p.y <= a.bottom)
            AskBackgroundSubtraction();
    }
}

// ---------------------------------------------------------------------------
// Legend lists

LegendTrace CVarnixMVXView::LegendRowTrace(int row) const {
    if (!doc_ || row < 0) return {};
    const CVarnixMVXDoc& d = *doc_;
    const CVarnixMVXApp& app = theApp();
    auto r = d.Recipe();
    const int first = r.i16(doc::rcp::ScanFirstMass), last = r.i16(doc::rcp::ScanLastMass);
    const int masses = (first >= 0 && last <= 400 && first <= last) ? last - first + 1 : 0;
    if (row < masses) return {first + row, row};
    int k = masses;
    const int aux = AuxTrace(d);
    if (aux != 0) {
        if (row == k) return {301, 300};
        ++k;
    }
    // The host pressure has a row only beside auxiliary trace 1, with a PLC or CC-Link connection
    // and a pressure address set for this sensor.
    const bool hostRow = (app.PlcFlag || app.CCLinkFlg) && links_->HostData(d.SensorNumber).PressAddress != 0 && aux == 1;
    if (hostRow) {
        if (row == k) return {304, 303};
        ++k;
    }
    if (d.AppliedRecipe.calcActive) {
        // Only defined values have a row (as the list is filled).
        for (int j = 0; j < 100; ++j) {
            if (!d.AppliedRecipe.calcDefinitions[j].defined) continue;
            // Undefined values are skipped without counting a row. If only definitions 3 and 7
            // exist, they take consecutive rows but keep traces 313 and 317.
            if (row == k) return {310 + j, 309 + j};
            ++k;
        }
    }
    return {};
}

// Goes from a trace number to its line, without a row. A mass below the recipe's first one gives a
// negative line, so users of the result must test the line before indexing with it.
static LegendTrace traceLine(const CVarnixMVXDoc& d, int trace) {
    const int first = d.Recipe().i16(doc::rcp::ScanFirstMass);
    if (trace >= 1 && trace <= 300) return {trace, trace - first};
    if (trace == 301) return {301, 300};
    if (trace == 304) return {304, 303};
    if (trace >= 310 && trace <= 409) return {trace, trace - 1};
    return {};
}

bool CVarnixMVXView::SetLineOfTrace(LegendTrace t) {
    // The trace number indexes the program's colour and bold tables below, so anything outside
    // them is refused first.
    if (!doc_ || t.trace < 1 || t.trace >= kTraceIds) return false;
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    SetLineRequest q;
    if (t.trace <= 300) {
        q.title = MassLineTitle(long(t.trace));
    } else if (t.trace == 301) {
        const int aux = AuxTrace(d);
        q.title = aux == 1 ? "T.P." : aux == 2 ? "Ana1" : aux == 3 ? "Ana2" : "";
    } else if (t.trace == 304) {
        q.title = "TP(Host)";
    } else if (t.trace >= 310 && t.trace <= 409) {
        const auto& def = d.AppliedRecipe.calcDefinitions[t.trace - 310];
        // The description may fill its array with no terminator, so its length is bounded by the
        // array size.
        q.title.assign(def.description, strnlen(def.description, sizeof def.description));
    } else {
        return false;
    }
    q.color = app.TraceColor[t.trace];
    q.bold = app.TraceBold[t.trace];
    std::copy(std::begin(app.CustomColors), std::end(app.CustomColors), q.customColors);
    // Up to here only the request was filled in; a cancelled dialog therefore leaves the settings
    // untouched.
    if (!RunSetLineDialog(q)) return false;
    app.TraceColor[t.trace] = q.color;
    app.TraceBold[t.trace] = q.bold;
    // The legends' swatches are drawn from these settings as the rows are
    // painted; nothing else repaints the lists.
    if (ControlsBuilt()) {
        LvRedrawItems(*this, IDC_LEGEND_SELECT);
        LvRedrawItems(*this, IDC_LEGEND_TREND);
    }
    // Deleting only takes the line off the trend graph; the chosen colour and bold setting have
    // been stored all the same.
    if (q.deleted && t.line >= 0) {
        TrendLineShown(d, t.line) = 0;
        // Unticks the row of list 2546 that shows this line.
        if (ControlsBuilt())
            for (int row = 0; row < LvItemCount(IDC_LEGEND_SELECT); ++row)
                if (LegendRowTrace(row).trace == t.trace) {
                    LvSetCheck(IDC_LEGEND_SELECT, row, false);
                    break;
                }
    }
    d.UpdateAllViews();
    return true;
}

// Together with the next handler this toggles between the two legends: a click on the header of
// either list switches to the other.
void CVarnixMVXView::OnLegendColumnClick() {
    ShowTrendLegend = 1;
    Invalidate();
}

void CVarnixMVXView::OnTrendLegendColumnClick() {
    ShowTrendLegend = 0;
    Invalidate();
}

void CVarnixMVXView::OnLegendDblClk(int row) {
    // Set Line changes settings, like the commands the lock greys.
    if (!doc_ || row < 0 || theApp().SettingsLocked) return;
    const LegendTrace t = LegendRowTrace(row);
    // Only a line that is shown on the trend graph can be edited from this list; the first test
    // also stops rows without a trace.
    if (t.trace == 0 || t.line < 0 || TrendLineShown(*doc_, t.line) == 0) return;
    SetLineOfTrace(t);
}

void CVarnixMVXView::OnTrendLegendDblClk(int row) {
    if (!doc_ || row < 0 || row >= 410 || theApp().SettingsLocked) return;
    CVarnixMVXDoc& d = *doc_;
    const int trace = TrendLegendTrace[row];
    // The cursor moves to the trace before the dialog opens and stays there even if the dialog is
    // cancelled.
    ScanCursorMass(d) = trace;
    // Calculated traces can be edited only while the recipe's calculations are active, since their
    // titles come from those definitions.
    const bool calc = trace >= 310 && trace <= 409;
    if (!calc || d.AppliedRecipe.calcActive) {
        const LegendTrace t = traceLine(d, trace);
        if (t.trace != 0) SetLineOfTrace(t);
    }
    RedrawScanCurves();
}

// Handles two things that arrive by the same notification: a changed tick, which shows or hides
// the line, and a newly chosen row, which moves the scan cursor. Notifications sent while the list
// is being refilled are ignored, so filling it does not alter the user's choice.
void CVarnixMVXView::OnTraceLegendChanged(NotifyInfo& n) {
    if (!doc_ || n.item < 0 || LegendRebuilding) return;
    CVarnixMVXDoc& d = *doc_;
    const UINT mask = LVIS_STATEIMAGEMASK;
    // An old state image of 0 means the row had no check box yet, so its first state is not a
    // user's tick. Image 1 is unticked and image 2 ticked.
    if ((n.uOldState & mask) != 0 && (n.uOldState & mask) != (n.uNewState & mask)) {
        const bool ticked = (n.uNewState & mask) == INDEXTOSTATEIMAGEMASK(2);
        const LegendTrace t = LegendRowTrace(n.item);
        if (t.line >= 0) {
            TrendLineShown(d, t.line) = ticked ? 1 : 0;
            if (t.trace <= 300) TrendLineTrace(d, t.line) = t.trace;
        }
        d.UpdateAllViews();
    }
    auto r = d.Recipe();
    const int first = r.i16(doc::rcp::ScanFirstMass), last = r.i16(doc::rcp::ScanLastMass);
    // A row stands for a mass only while the list was built for the present recipe range and
    // auxiliary trace. If they differ, the selection is left alone until the list fits again.
    const bool current = LegendMassFrom == first && LegendMassTo == last && LegendAuxTrace == AuxTrace(d);
    if (n.item != LegendSelectedRow && current) {
        ScanCursorMass(d) = first + n.item;
        LegendSelectedRow = n.item;
        RedrawScanCurves();
    }
}

void CVarnixMVXView::OnTrendLegendChanged(NotifyInfo& n) {
    if (!doc_ || n.item < 0 || n.item >= 410 || LegendRebuilding) return;
    // Changing the selection also reports the row that lost it; only the row that gained it
    // counts, and only if it differs from the last one.
    if (!(n.uNewState & LVIS_SELECTED) || n.item == TrendLegendSelectedRow) return;
    ScanCursorMass(*doc_) = TrendLegendTrace[n.item];
    TrendLegendSelectedRow = n.item;
    RedrawScanCurves();
}

CellColors CVarnixMVXView::LegendCellColors(int list, int row, int column, bool selected) const {
    if (!doc_ || row < 0) return {};
    const CVarnixMVXApp& app = theApp();
    constexpr COLORREF black = 0, white = 0xFFFFFF;
    // A row with non-zero item data is highlighted in all its columns, ahead of the rules below.
    if (ControlsBuilt() && LvGetItemData(*this, list, row) != 0) return {black, kLegendHighlight};
    if (column == 0) {
        const bool focused = ControlsBuilt() && LvGetFocused(list) == row;
        return {black, selected && focused ? kLegendFocusGrey : white};
    }
    if (column != 1) {
        // A selected and focused row keeps its colours: no highlight over it.
        const bool focused = ControlsBuilt() && LvGetFocused(list) == row;
        return selected && focused ? CellColors{black, white} : CellColors{};
    }
    int t = 0;
    if (list == IDC_LEGEND_SELECT) {
        t = LegendRowTrace(row).trace;
    } else if (row < 410) {
        t = TrendLegendTrace[row];
        const int last = doc_->Recipe().i16(doc::rcp::ScanLastMass);
        // The legend may still hold masses above the recipe's last one; they get no colour. The
        // auxiliary, host and calculated traces have higher numbers by design and are exempt.
        if (t > last && t != 301 && t != 304 && !(t >= 310 && t <= 409)) t = 0;
    }
    if (t <= 0 || t >= kTraceIds) return {};
    const COLORREF c = app.TraceColor[t];
    // Column 1 is the colour swatch. For a bold trace the two colours are complements, 0x0000FF
    // giving 0xFFFF00, so the cell's text stands out; otherwise both are equal and the cell is one
    // plain block.
    return {app.TraceBold[t] ? (c ^ 0xFFFFFF) : c, c};
}

void CVarnixMVXView::InstallInteractionHandlers() {
    OnNotify(IDC_SECOND_HISTORY_BAR, Notification::Scroll, [this](NotifyInfo& n) {
        OnHScroll(n.scrollCode, n.pos, IDC_SECOND_HISTORY_BAR);
    });
    OnNotify(IDC_SEARCH, Notification::Clicked, [this](NotifyInfo&) { OnSearch(); });
    OnNotify(IDC_LEGEND_SELECT, Notification::ColumnClick, [this](NotifyInfo&) { OnLegendColumnClick(); });
    OnNotify(IDC_LEGEND_TREND, Notification::ColumnClick, [this](NotifyInfo&) { OnTrendLegendColumnClick(); });
    OnNotify(IDC_LEGEND_SELECT, Notification::ItemDblClick, [this](NotifyInfo& n) { OnLegendDblClk(n.item); });
    OnNotify(IDC_LEGEND_TREND, Notification::ItemDblClick, [this](NotifyInfo& n) { OnTrendLegendDblClk(n.item); });
    OnNotify(IDC_LEGEND_SELECT, Notification::ItemChanged, [this](NotifyInfo& n) { OnTraceLegendChanged(n); });
    OnNotify(IDC_LEGEND_TREND, Notification::ItemChanged, [this](NotifyInfo& n) { OnTrendLegendChanged(n); });
    OnNotify(IDC_ANALOG_SPIN, Notification::Scroll, [this](NotifyInfo& n) {
        // OnAnalogBlockChange reads the number back from the edit, so the text has to be set
        // before the call.
        SetDlgItemText(IDC_ANALOG_EDIT, std::to_string(n.pos));
        OnAnalogBlockChange();
    });
    OnNotify(IDC_ANALOG_EDIT, Notification::EditChange, [this](NotifyInfo&) { OnAnalogBlockChange(); });
    CommandTarget::OnCommand(ID_CURSOR_LEFT, [this] { OnCursorLeft(); });
    CommandTarget::OnCommand(ID_CURSOR_RIGHT, [this] { OnCursorRight(); });
    CommandTarget::OnUpdateCommand(ID_CURSOR_LEFT, [this](CmdUI& ui) { ui.Enable(IsDisplayCommandEnabled(ID_CURSOR_LEFT)); });
    CommandTarget::OnUpdateCommand(ID_CURSOR_RIGHT, [this](CmdUI& ui) { ui.Enable(IsDisplayCommandEnabled(ID_CURSOR_RIGHT)); });
}

void CVarnixMVXView::InstallLegendColors() {
    if (!ControlsBuilt()) return;
    for (int list : {IDC_LEGEND_SELECT, IDC_LEGEND_TREND})
        LvSetColorCallback(*this, list, [this, list](int item, int column, bool selected) {
            return LegendCellColors(list, item, column, selected);
        });
}

// ---------------------------------------------------------------------------
// Analog block spin

void CVarnixMVXView::ShowRecordSpin(int count) {
    if (ControlsBuilt()) {
        // Block numbers start at 1 and the last block is preselected. With a count of 0 the range
        // keeps its old values and both controls are hidden.
        if (count > 0) {
            SetRange(IDC_ANALOG_SPIN, 1, count);
            SetPos(IDC_ANALOG_SPIN, count);
            SetDlgItemText(IDC_ANALOG_EDIT, std::to_string(count));
        }
        showControl(IDC_ANALOG_SPIN, count > 0);
        showControl(IDC_ANALOG_EDIT, count > 0);
    }
    Invalidate();
}

void CVarnixMVXView::OnAnalogBlockChange() {
    if (!doc_ || !ControlsBuilt()) return;
    CVarnixMVXDoc& d = *doc_;
    // The shown sweep is not replaced while a measurement runs.
    if (d.MeasurementMode != kAnalog || d.AnalogBlocks.empty() || d.MeasuringFlag) return;
    std::string text = GetDlgItemText(IDC_ANALOG_EDIT).substr(0, 31);
    // Commas are dropped so that a number with thousands separators, such as "1,234", is read as
    // 1234 and not as 1.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The edit is fed by the spin only; anything else shows nothing new.
    if (end == text.c_str() || n < 1 || n > long(d.AnalogBlocks.size()) || !d.AnalogBlocks[std::size_t(n - 1)]) return;
    const doc::AnalogSweep& b = *d.AnalogBlocks[std::size_t(n - 1)];
    // Copies the values, so the shown sweep does not depend on the stored block afterwards. Number
    // 1 in the edit is entry 0 of the list.
    d.CurrentSweep.assign(std::begin(b.Value), std::end(b.Value));
    Invalidate();
}
