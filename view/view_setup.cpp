// Set-up of the view, its form and controls, the paint dispatch by
// measurement mode, the Scan and Trend screen layouts and the view controls
// (Y-range arrows, history bar, time span, Degas button).
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/controls.h"
#include "platform/ui/data_exchange.h"
#include "view/display_commands.h"
#include "view/drawing_objects.h"
#include "view/setting_openers.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;

namespace view {

// Each row holds the seconds of a span and the number of divisions it is drawn with; 3600 s in 4
// divisions makes 900 s each. The row order has to match the entries of the IDC_TIME_SPAN list in
// ViewFormTemplate, because the selected list row is the index here, and the count of 18 is
// repeated where this table is used.
const TimeSpanRow kTimeSpans[18] = {
    {30, 3},      {60, 4},      {120, 4},     {300, 5},     {600, 5},      {900, 3},
    {1800, 3},    {3600, 4},    {7200, 4},    {18000, 5},   {36000, 5},    {86400, 4},
    {259200, 3},  {604800, 7},  {1296000, 3}, {2592000, 3}, {5184000, 6},  {7776000, 3}};

// Formats a value with two decimals and a two-digit exponent, whichever exponent width the C
// library prints. When it already has two digits, the fourth character from the end is the letter
// e and nothing is cut. The exponent must fit in two digits. The unit is appended as it is, so a
// space between them has to be part of it.
std::string TwoDigitExponent(double v, const std::string& unit) {
    std::string s = plat::cformat("%10.2e", v);
    // "%10.2e" with a three-digit exponent: " 1.23e-005"; drop the first exponent digit.
    if (s.size() >= 10 && (s[s.size() - 4] == '+' || s[s.size() - 4] == '-'))
        s.erase(s.size() - 3, 1);
    return s + unit;
}

namespace {
// The hooks live in a function-local static, so they exist from the first call on, even one made
// while other static objects are being set up.
ModePanelHooks& panelHooks() {
    static ModePanelHooks h;
    return h;
}
}  // namespace

// Replaces the whole set at once. A hook left empty in the new set makes its panel draw nothing.
void SetModePanelHooks(const ModePanelHooks& hooks) { panelHooks() = hooks; }
const ModePanelHooks& InstalledModePanelHooks() { return panelHooks(); }

// A shared default object for views without links. It keeps links_ from being null, so the view's
// methods call through it without a test.
ViewLinks& NullViewLinks() {
    static ViewLinks links;
    return links;
}

// Whole seconds of the system clock. ToggleDegas takes both the start and the elapsed time of a
// run from here, so the two are on the same scale.
std::int64_t ViewLinks::Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The description is built on the first call and kept, so the returned reference stays valid. The
// controls start out hidden with provisional places; the layouts place and show those their mode
// needs at each paint.
const DialogTemplate& ViewFormTemplate() {
    using K = ControlKind;
    const unsigned h = cs::Hidden;
    static const DialogTemplate t{
        IDD_VIEW_FORM, "", "MS Sans Serif", 8, 600, 400, ds::Child | ds::PixelUnits,
        {{IDC_SECOND_HISTORY_BAR, K::ScrollBar, "", 0, 0, 100, 16, h | cs::Disabled},
         {IDC_DEGAS, K::PushButton, "Start", 0, 0, 70, 24, h},
         {IDC_COMMENT, K::Static, "", 0, 0, 100, 16, h},
         {IDC_HISTORY_BAR, K::ScrollBar, "", 0, 0, 100, 16, h | cs::Disabled},
         {IDC_TIME_SPAN, K::ComboBox, "", 0, 0, 70, 200, h | cs::DropDownList,
          {"30sec", "1min", "2min", "5min", "10min", "15min", "30min", "1hour", "2hours", "5hours", "10hours",
           "1day", "3days", "7days", "15days", "30days", "60days", "90days"}},
         {IDC_TOP_EXP_UP, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_TOP_EXP_DOWN, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_BOT_EXP_UP, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_BOT_EXP_DOWN, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_TOP_MANT_UP, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_TOP_MANT_DOWN, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_BOT_MANT_UP, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_BOT_MANT_DOWN, K::BitmapButton, "", 0, 0, 20, 10, h},
         {IDC_SEARCH, K::PushButton, "Search", 0, 0, 70, 20, h},
         {IDC_LEGEND_SELECT, K::ListView, "", 0, 0, 165, 100, h | cs::Checkboxes | cs::FullRowSelect},
         {IDC_LEGEND_TREND, K::ListView, "", 0, 0, 165, 100, h | cs::FullRowSelect},
         {IDC_ANALOG_EDIT, K::Edit, "", 0, 0, 60, 20, h},
         {IDC_ANALOG_SPIN, K::UpDown, "", 0, 0, 20, 20, h}}};
    return t;
}

}  // namespace view

using namespace view;

// Neither the document nor the links are owned. The view registers as an observer of the document,
// and the destructor or AttachDocument removes it again, so a non-null doc_ must still be alive at
// that moment.
CVarnixMVXView::CVarnixMVXView(CVarnixMVXDoc* doc, ViewLinks* links, QWidget* parent)
    : FormView(ViewFormTemplate(), parent), doc_(doc), links_(links ? links : &NullViewLinks()) {
    if (doc_) doc_->AddObserver(this);
    InstallDisplaySettingCommand(*this);
    InstallDisplayCommands(*this);
    // The eight arrow buttons share one handler. The id is captured by value, because the loop
    // variable is gone when a click arrives.
    for (int id : {IDC_TOP_MANT_UP, IDC_TOP_MANT_DOWN, IDC_BOT_MANT_UP, IDC_BOT_MANT_DOWN, IDC_TOP_EXP_UP,
                   IDC_TOP_EXP_DOWN, IDC_BOT_EXP_UP, IDC_BOT_EXP_DOWN})
        OnNotify(id, Notification::Clicked, [this, id](NotifyInfo&) { OnYRangeButton(id); });
    OnNotify(IDC_DEGAS, Notification::Clicked, [this](NotifyInfo&) { ToggleDegas(); });
    OnNotify(IDC_HISTORY_BAR, Notification::Scroll, [this](NotifyInfo& n) { OnHistoryScroll(n); });
    OnNotify(IDC_TIME_SPAN, Notification::SelChange, [this](NotifyInfo&) { OnTimeSpanChange(); });
    InstallInteractionHandlers();
}

CVarnixMVXView::~CVarnixMVXView() {
    if (doc_) doc_->RemoveObserver(this);
}

// Leaves the old document before joining the new one, so the view observes one document at most.
// Null is allowed and leaves the view without a document; attaching the same one again registers
// it once.
void CVarnixMVXView::AttachDocument(CVarnixMVXDoc* doc) {
    if (doc_) doc_->RemoveObserver(this);
    doc_ = doc;
    if (doc_) doc_->AddObserver(this);
    Invalidate();
}

void CVarnixMVXView::SetLinks(ViewLinks* links) { links_ = links ? links : &NullViewLinks(); }

std::unique_ptr<DC> CVarnixMVXView::MakeClientDC() { return std::make_unique<DC>(&Canvas()); }
std::unique_ptr<DC> CVarnixMVXView::MakeGraphDC() {
    // There is no bitmap until OnSize has run with a large enough window, so callers must be ready
    // for a null result.
    if (GraphBitmap.isNull()) return nullptr;
    return std::make_unique<DC>(&GraphBitmap);
}

// Gives nested drawing methods one common device context. The outermost scope creates it and
// publishes it in client_; inner scopes borrow it and save its state, so fonts and colours they
// select do not leak out. During OnDraw client_ is already the paint's own context, so the scopes
// inside a paint all borrow.
CVarnixMVXView::ClientScope::ClientScope(CVarnixMVXView& v) : v_(v) {
    if (v_.client_) {
        dc_ = v_.client_;
        saved_ = dc_->SaveDC();
    } else {
        owned_ = v_.MakeClientDC();
        dc_ = owned_.get();
        v_.client_ = dc_;
    }
}

CVarnixMVXView::ClientScope::~ClientScope() {
    // The outermost scope withdraws the pointer first, then destroys the context and only then
    // copies the canvas to the window, when drawing has finished. Borrowing scopes just restore
    // the saved state and leave the window alone.
    if (owned_) {
        v_.client_ = nullptr;
        owned_.reset();
        v_.UpdateWindowFromCanvas();
    } else {
        dc_->RestoreDC(saved_);
    }
}

void CVarnixMVXView::resizeEvent(QResizeEvent* e) {
    FormView::resizeEvent(e);
    OnSize(e->size().width(), e->size().height());
}

void CVarnixMVXView::DoDataExchange(DataExchange& dx) {
    if (!ControlsBuilt()) return;
    // Saving copies the control's text into CommentString; the other direction shows CommentString
    // in the control.
    if (dx.m_bSaveAndValidate) CommentString = GetDlgItemText(IDC_COMMENT);
    else SetDlgItemText(IDC_COMMENT, CommentString);
}

void CVarnixMVXView::OnInitialUpdate() {
    FormView::OnInitialUpdate();
    links_->MaximizeFrame();
    // TimeSpanTable holds the same data with rows and columns exchanged: row 0 the seconds, row 1
    // the divisions.
    for (int r = 0; r < 18; ++r) {
        TimeSpanTable[0][r] = kTimeSpans[r].seconds;
        TimeSpanTable[1][r] = kTimeSpans[r].divisions;
    }
    const QImage up = MakeArrowBitmap(true, 7, 4), down = MakeArrowBitmap(false, 6, 4);
    for (int id : {IDC_BOT_MANT_UP, IDC_BOT_EXP_UP, IDC_TOP_MANT_UP, IDC_TOP_EXP_UP}) SetButtonBitmap(id, up);
    for (int id : {IDC_BOT_MANT_DOWN, IDC_BOT_EXP_DOWN, IDC_TOP_MANT_DOWN, IDC_TOP_EXP_DOWN}) SetButtonBitmap(id, down);
    // The range is set before FollowNewestRecords, which moves both thumbs to its upper end.
    for (int id : {IDC_HISTORY_BAR, IDC_SECOND_HISTORY_BAR}) SetScrollRange(id, 0, kHistoryEnd);
    FollowNewestRecords();
    BackColor = GetSysColor(COLOR_BTNFACE);
    TextColor = GetSysColor(COLOR_WINDOWTEXT);
    Dragging = 0;
    BackgroundRecord = 0;
    IntegrationStart = IntegrationEnd = 0;
    // The automatic mass calibration switched off by the installation leaves
    // the menu at every set-up, not only the first one.
    if (theApp().AutoMassCalibDisable) links_->DeleteMainMenuCommand(ID_AUTO_MASS_CALIBRATION_MENU);
    // What follows reads the document. Without one the view has just its general settings.
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    if (d.LoadedFromFileFlag) {
        const int n = d.RecordCount;
        // Unlike BarPositionOf this gives 0 for fewer than two records, so a file with a single
        // record does not start at the following position. With 5 records, record 2 stands at half
        // of the bar.
        auto proportion = [n](int rec) {
            if (n < 2) return 0;
            const double p = double(rec) / double(n - 1) * kHistoryEnd;
            return int(std::clamp(p, 0.0, double(kHistoryEnd)));
        };
        if (d.MeasurementMode == 1) {
            // The bar starts disabled; on the Scan display RedrawScanCurves enables it once there
            // are at least two records.
            setHistoryBar(proportion(ScanHistoryRecord(d)), false);
            SecondHistoryPos = proportion(TrendHistoryEnd(d));
            SetScrollPos(IDC_SECOND_HISTORY_BAR, SecondHistoryPos);
        } else if (d.MeasurementMode == 2 || d.MeasurementMode == 6) {
            // A window end kept with the file may lie beyond its records, so it is brought into
            // range before the bar position is worked out. With no records the upper test is
            // skipped, as it would give -1.
            if (n > 0 && TrendHistoryEnd(d) > n - 1) TrendHistoryEnd(d) = n - 1;
            if (TrendHistoryEnd(d) < 0) TrendHistoryEnd(d) = 0;
            setHistoryBar(proportion(TrendHistoryEnd(d)), false);
        }
        links_->ResetSensorLamps();
        for (Lamp l : {Lamp::TpInterlock, Lamp::PpError, Lamp::PpWarning, Lamp::TpSetpoint, Lamp::ExtInterlock})
            links_->SetLamp(l, 3);
        links_->CheckYAxisScaleButtons(AxisLog(d, 0));
        links_->CheckModeButton(d.MeasurementMode);
        d.SetTitle(plat::cformat("Sensor %d  %s", d.SensorNumber, d.DataFileTitle.c_str()));
    }
    SearchMarkA = SearchMarkB = 0;
    // Both legend lists are filled afresh at the first paint; the trend
    // legend (list 2547) is the one shown first.
    LegendMassFrom = LegendMassTo = 0;
    // -1 differs from the trace numbers 0 to 3 that updateLegendLists knows, and the zero mass
    // range marks a first fill. The list is then filled without resetting trace colours or chosen
    // lines.
    LegendAuxTrace = -1;
    LegendSelectedRow = TrendLegendSelectedRow = -1;
    ShowTrendLegend = 1;
    TrendLegendReady = 0;
    // With the remembered selection all zero, any line the document shows counts as a change at
    // the first paint, and the trend legend is filled.
    std::fill(std::begin(TrendLegendSelection), std::end(TrendLegendSelection), 0);
    std::fill(std::begin(TrendLegendTrace), std::end(TrendLegendTrace), 0);
    InstallLegendColors();
    // The sweeps of an Analog file can be browsed from the first on; a live
    // window shows the spin once a stopped run has kept sweeps.
    if (d.MeasurementMode == 3 && d.LoadedFromFileFlag && ControlsBuilt()) {
        // The sweeps are numbered from 1 for the user, so the spin runs from 1 to the block count
        // and the edit field starts at the same number.
        SetRange(IDC_ANALOG_SPIN, 1, static_cast<int>(d.AnalogBlockCount));
        SetPos(IDC_ANALOG_SPIN, 1);
        SetDlgItemText(IDC_ANALOG_EDIT, "1");
    } else {
        showControl(IDC_ANALOG_SPIN, false);
        showControl(IDC_ANALOG_EDIT, false);
    }
    // The timer is needed just when one of the two host connections is in use.
    if (theApp().PlcFlag || theApp().CCLinkFlg) links_->StartChamberStatusTimer();
}

void CVarnixMVXView::OnSize(int cx, int cy) {
    // In the normal layout 75 by 25 pixels are kept outside the graph bitmap: an 800 x 600 client
    // area gives 725 x 575. A window no larger than these margins keeps the previous bitmap, as
    // the subtraction would leave no size to create.
    if (cx <= 75 || cy <= 25) return;
    const bool graphOnly = doc_ && doc_->GraphOnlyFlag;
    GraphBitmap = MakeOffscreen(graphOnly ? cx : cx - 75, graphOnly ? cy : cy - 25);
}

// Puts both bars at the end and disables them until a redraw finds enough records. The members are
// set even before the controls exist, so drawing can already rely on them.
void CVarnixMVXView::FollowNewestRecords() {
    setHistoryBar(kHistoryEnd, false);
    SecondHistoryPos = kHistoryEnd;
    SecondHistoryEnabled = false;
    if (!ControlsBuilt()) return;
    SetScrollPos(IDC_SECOND_HISTORY_BAR, kHistoryEnd);
    EnableDlgItem(IDC_SECOND_HISTORY_BAR, false);
}

// The members hold the state and the control merely mirrors it, so this also works before the
// controls are built. A caller that only wants to move the bar passes HistoryEnabled back in to
// leave that state as it is.
void CVarnixMVXView::setHistoryBar(int pos, bool enabled) {
    HistoryPos = pos;
    HistoryEnabled = enabled;
    if (!ControlsBuilt()) return;
    SetScrollPos(IDC_HISTORY_BAR, pos);
    EnableDlgItem(IDC_HISTORY_BAR, enabled);
}

// Takes a corner and a size, and converts them to the left, top, right and bottom edges that
// MoveDlgItem expects.
void CVarnixMVXView::placeControl(int id, int x, int y, int cx, int cy, bool show) {
    if (!ControlsBuilt()) return;
    MoveDlgItem(id, {x, y, x + cx, y + cy});
    ShowDlgItem(id, show);
}

void CVarnixMVXView::ShowSearchButton() { showControl(IDC_SEARCH, true); }

void CVarnixMVXView::showControl(int id, bool show) {
    if (ControlsBuilt()) ShowDlgItem(id, show);
}

// Following means exactly the end position. One position lower is already a fixed window, which
// the search uses to hold its result while new records arrive.
bool CVarnixMVXView::followingNewest() const { return HistoryPos == kHistoryEnd; }

// ---------------------------------------------------------------------------
// Paint dispatch

void CVarnixMVXView::OnDraw(DC& dc) {
    // Refreshed before anything else, since the layouts and the legend lists compute all their
    // places from it.
    ClientRect = GetClientRect();
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    if (!d.DrawEnabledFlag) return;
    // Published so that each ClientScope opened during this paint draws into dc. It is cleared on
    // the last line; the early returns lie before this point, so none of them leaves a stale
    // pointer.
    client_ = &dc;
    dc.FillSolidRect(ClientRect, BackColor);
    // While this is above zero, changes in the lists come from the program and are not a user's
    // pick. It is a counter because RedrawScanCurves raises it too.
    ++LegendRebuilding;
    updateLegendLists();
    --LegendRebuilding;
    // Without a recipe the paint ends with the background and the legend lists; no layout is
    // drawn.
    if (d.RecipeNumber >= 0) {
        switch (d.MeasurementMode) {
        case 1: DrawScanLayout(); break;
        case 2:
        case 6: DrawTrendLayout(); break;
        case 3: DrawAnalogLayout(); break;
        case 4: DrawCalibrationLayout(); break;
        case 5: DrawDegasPanel(); break;
        default: break;
        }
    }
    CVarnixMVXApp& app = theApp();
    if (app.ViewRefreshRequest == 1) {
        // Moved on to 2 before the views are updated, so a paint caused by that update does not
        // find the request again and start another round.
        app.ViewRefreshRequest = 2;
        d.UpdateAllViews();
    }
    // The request is good for one paint. It is cleared here, after both legend lists have had the
    // chance to read it.
    Extra(d).LegendRefreshRequest = 0;
    if (ControlsBuilt()) {
        // The sweep spin appears in Analog mode once sweeps are kept and measuring has stopped. It
        // is placed after the layout because it hangs on the graph edges the layout has just set.
        const bool spin = d.MeasurementMode == 3 && !d.AnalogBlocks.empty() && !d.MeasuringFlag;
        placeControl(IDC_ANALOG_EDIT, GraphRight - 80, GraphTop - 24, 60, 20, spin);
        placeControl(IDC_ANALOG_SPIN, GraphRight - 20, GraphTop - 24, 20, 20, spin);
    }
    client_ = nullptr;
}

namespace {

// Default trace colours, in a cycle of 20 over the trace ids.
constexpr COLORREF kTraceCycle[20] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFF0080,
                                      0xFFFF80, 0x80FF00, 0x80FFFF, 0x80FF00, 0x8080FF, 0x80FF00, 0x80FF80,
                                      0x80FFFF, 0xFF80FF, 0xFF0080, 0xFF00FF, 0xFF8000, 0xFF8080};

// Gas names are fixed-size fields that may fill all their bytes, hence the bounded length. The
// text is padded to six characters after a leading space.
std::string legendName(const char* gasName) {
    return plat::cformat(" %-6s", std::string(gasName, strnlen(gasName, kGasNameBytes)).c_str());
}

}  // namespace

// Keeps the two legend lists in step with the recipe and the chosen lines: the selection list
// offers each possible line with a check box, the trend list holds only the chosen ones. It runs
// at each paint, so both are refilled only when something they show has changed.
void CVarnixMVXView::updateLegendLists() {
    if (!ControlsBuilt()) return;
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    auto r = d.Recipe();
    const int first = r.i16(doc::rcp::ScanFirstMass), last = r.i16(doc::rcp::ScanLastMass);
    const int aux = AuxTrace(d);
    ViewDocState& x = Extra(d);
    const bool shown = d.MeasurementMode == 1 && TwoGraphs(d) && NumericDisplay(d, 0) && ClientRect.Width() > 400 &&
                       !d.GraphOnlyFlag;
    // The host pressure row needs an active host connection, an address for the value and extra
    // trace 1.
    const bool hostRow = (app.PlcFlag || app.CCLinkFlg) && links_->HostData(d.SensorNumber).PressAddress != 0 &&
                         aux == 1;
    const bool calcActive = d.AppliedRecipe.calcActive != 0;
    auto calcDefined = [&](int j) { return d.AppliedRecipe.calcDefinitions[j].defined != 0; };
    auto calcName = [&](int j) {
        const char* desc = d.AppliedRecipe.calcDefinitions[j].description;
        return plat::cformat(" %-6s", std::string(desc, strnlen(desc, sizeof d.AppliedRecipe.calcDefinitions[j].description)).c_str());
    };
    const char* auxName = aux == 1 ? "T.P." : aux == 2 ? "Ana1" : aux == 3 ? "Ana2" : "";
    const int height = ClientRect.bottom - LegendTop - ClientRect.top - 10;
    // Guards the reading of GasNames: a range reversed or outside 0 to 400 yields no mass rows,
    // while the other rows still appear.
    const bool validRange = first >= 0 && last <= 400 && first <= last;

    if (shown) {
        MoveDlgItem(IDC_LEGEND_SELECT, {3, LegendTop + ClientRect.top, 168, LegendTop + ClientRect.top + height});
        if (first != LegendMassFrom || last != LegendMassTo || aux != LegendAuxTrace || x.LegendRefreshRequest) {
            // Both bounds zero means that the list was empty, at start or after being hidden. The
            // user's lines and colours are then kept; they are reset just when a filled list
            // changes its range.
            if (LegendMassFrom != 0 || LegendMassTo != 0) {
                // Line entries count from the first mass, so a new range gives them another
                // meaning: entry 4 is mass 5 with a range from 1, but mass 14 with one from 10.
                // Hence the choices up to entry 308 are cleared. The calculated lines from 309 on
                // do not depend on the range and stay.
                if (first != LegendMassFrom || last != LegendMassTo) {
                    for (int t = 1; t <= 409 && t < kTraceIds; ++t) {
                        // The colours repeat after 20 traces, so trace 21 starts with the colour
                        // of trace 1.
                        app.TraceColor[t] = kTraceCycle[(t - 1) % 20];
                        app.TraceBold[t] = 0;
                    }
                    for (int k = 0; k <= 308; ++k) TrendLineShown(d, k) = 0;
                }
                if (aux != LegendAuxTrace) {
                    // The arrays use different numbering. A mass has entry m - first but trace id
                    // m; for the other lines the trace id is the entry plus one, as with 300 and
                    // 301, 303 and 304, or 309 + j and 310 + j.
                    TrendLineShown(d, 300) = TrendLineShown(d, 303) = 0;
                    app.TraceBold[301] = app.TraceBold[304] = 0;
                }
            }
            LvSetColumns(IDC_LEGEND_SELECT, {{"Trend", 65}, {"", 20}, {"", 65}});
            LvDeleteAllItems(IDC_LEGEND_SELECT);
            auto row = [&](const std::string& text, int entry) {
                const int item = LvInsertItem(IDC_LEGEND_SELECT, -1, text);
                LvSetItemText(IDC_LEGEND_SELECT, item, 1, "B");
                LvSetCheck(IDC_LEGEND_SELECT, item, TrendLineShown(d, entry) == 1);
            };
            if (validRange)
                for (int m = first; m <= last; ++m) row(legendName(app.GasNames[m]), m - first);
            if (aux != 0) row(auxName, 300);
            if (hostRow) row("TP(Host)", 303);
            if (calcActive)
                for (int j = 0; j < 100; ++j)
                    if (calcDefined(j)) row(calcName(j), 309 + j);
            // Remembers what the rows stand for. The next paint compares against these values and
            // leaves the list alone if they still match.
            LegendMassFrom = first;
            LegendMassTo = last;
            LegendAuxTrace = aux;
        }
        ShowDlgItem(IDC_LEGEND_SELECT, ShowTrendLegend != 1);
    } else {
        ShowDlgItem(IDC_LEGEND_SELECT, false);
        // A hidden list is emptied and its range zeroed, so that showing it again fills it afresh
        // without losing the chosen lines.
        LvDeleteAllItems(IDC_LEGEND_SELECT);
        LegendMassFrom = LegendMassTo = 0;
    }

    if (shown) {
        MoveDlgItem(IDC_LEGEND_TREND, {3, LegendTop + ClientRect.top, 168, LegendTop + ClientRect.top + height});
        if (!TrendLegendReady) {
            LvSetColumns(IDC_LEGEND_TREND, {{"Trend", 65}, {"", 20}, {"", 60}});
            TrendLegendReady = 1;
        }
        bool changed = x.LegendRefreshRequest != 0;
        // Compares the chosen lines with those of the last fill and copies the differences. The
        // 409 entries reach up to 408, the last of the 100 calculated lines (309 + 99).
        for (int k = 0; k < 409; ++k) {
            if (TrendLegendSelection[k] != TrendLineShown(d, k)) {
                TrendLegendSelection[k] = TrendLineShown(d, k);
                changed = true;
            }
        }
        if (changed) {
            LvDeleteAllItems(IDC_LEGEND_TREND);
            int rows = 0;
            auto row = [&](const std::string& text, int trace) {
                const int item = LvInsertItem(IDC_LEGEND_TREND, -1, text);
                LvSetItemText(IDC_LEGEND_TREND, item, 1, "B");
                // Records which trace each row stands for, since the rows hold just the chosen
                // lines and the row number alone does not tell. The bound is the size of the
                // array.
                if (rows < 410) TrendLegendTrace[rows++] = trace;
            };
            if (validRange)
                for (int m = first; m <= last; ++m)
                    if (TrendLineShown(d, m - first) == 1) row(legendName(app.GasNames[m]), m);
            if (aux != 0 && TrendLineShown(d, 300) == 1) row(auxName, 301);
            if (hostRow && TrendLineShown(d, 303) == 1) row("TP(Host)", 304);
            if (calcActive)
                for (int j = 0; j < 100; ++j)
                    if (calcDefined(j) && TrendLineShown(d, 309 + j) == 1) row(calcName(j), 310 + j);
        }
        ShowDlgItem(IDC_LEGEND_TREND, ShowTrendLegend == 1);
    } else {
        ShowDlgItem(IDC_LEGEND_TREND, false);
        LvDeleteAllItems(IDC_LEGEND_TREND);
        // Zeroing the remembered selection makes each chosen line count as changed when the list
        // is next shown, and so refills it.
        for (int k = 0; k < 410; ++k) TrendLegendSelection[k] = TrendLegendTrace[k] = 0;
    }
}

void CVarnixMVXView::RedrawGraph() {
    if (!doc_) return;
    // Opened before any drawing, so the methods called below share this context and the window is
    // updated once, when the scope ends.
    ClientScope dc(*this);
    if (doc_->MeasurementMode == 5) {
        // The Degas panel has no graph and no axis.
        DrawDegasPanel();
        return;
    }
    DrawGraphFrame();
    switch (doc_->MeasurementMode) {
    case 1: RedrawScanCurves(); break;
    case 2:
    case 6:
        // Clears the narrow strip beside the right edge, which lies outside the graph, so marks
        // from the previous drawing do not remain there.
        dc->FillSolidRect(GraphRight + 2, GraphTop - 3, 6, GraphHeight + 7, BackColor);
        if (TwoGraphs(*doc_)) DrawTrendGraphPair();
        else DrawTrendGraph();
        break;
    case 3: DrawAnalogGraph(); break;
    case 4: DrawCalibrationGraph(); break;
    default: break;
    }
}

// The panels' drawings run through the hooks the program installed.
#define CORVANE_PANEL_ENTRY(member, hook) \
    void CVarnixMVXView::member() {       \
        if (doc_ && InstalledModePanelHooks().hook) InstalledModePanelHooks().hook(*this); \
    }
// Each of these methods does nothing when there is no document or its hook was not installed, so
// callers need no test.
CORVANE_PANEL_ENTRY(DrawAnalogLayout, analogLayout)
CORVANE_PANEL_ENTRY(DrawAnalogGraph, analogGraph)
CORVANE_PANEL_ENTRY(DrawCalibrationLayout, calibrationLayout)
CORVANE_PANEL_ENTRY(DrawCalibrationGraph, calibrationGraph)
CORVANE_PANEL_ENTRY(UpdateCalibrationGraph, calibrationUpdate)
CORVANE_PANEL_ENTRY(DrawDegasPanel, degasPanel)
CORVANE_PANEL_ENTRY(DrawDegasStatus, degasStatus)
#undef CORVANE_PANEL_ENTRY

void CVarnixMVXView::RedrawIfFollowing() {
    // Redraws when new data has arrived, but not while the user looks at older records or at a
    // file. With no records it draws in either case.
    if (!doc_ || !doc_->RemoteModeFlag) return;
    const bool follows = (!doc_->LoadedFromFileFlag && followingNewest()) || doc_->RecordCount == 0;
    if (!follows) return;
    if (doc_->MeasurementMode == 1) RedrawScanCurves();
    else if (doc_->MeasurementMode == 2 || doc_->MeasurementMode == 6) {
        if (TwoGraphs(*doc_)) DrawTrendGraphPair();
        else DrawTrendGraph();
    }
}

void CVarnixMVXView::RedrawScanCurves() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    // The bars become usable from two records on. Both states are set in the one-graph display
    // too, so code that moves the second bar has to test TwoGraphs as well.
    const bool scrollable = d.RecordCount >= 2;
    HistoryEnabled = scrollable;
    SecondHistoryEnabled = scrollable;
    if (ControlsBuilt()) {
        EnableDlgItem(IDC_HISTORY_BAR, scrollable);
        EnableDlgItem(IDC_SECOND_HISTORY_BAR, scrollable);
    }
    // With no records, or live data with the bar at its end, the newest spectrum is drawn. A file
    // with records is drawn from the history even when its bar stands at the end.
    const bool following = d.RecordCount == 0 || (!d.LoadedFromFileFlag && followingNewest());
    if (TwoGraphs(d)) {
        drawScanPair(!following);
    } else if (following) {
        DrawScanSpectrum();
    } else {
        DrawScanHistorySpectrum();
    }
    // The selection legend marks the cursor's row. The row is the one just
    // drawn, so its selection is not taken for a pick in the list (which
    // would draw everything a second time).
    if (ControlsBuilt() && TwoGraphs(d)) {
        auto r = d.Recipe();
        const int first = r.i16(doc::rcp::ScanFirstMass), last = r.i16(doc::rcp::ScanLastMass);
        const int cursor = ScanCursorMass(d);
        ++LegendRebuilding;
        const int selected = LvGetNextSelected(IDC_LEGEND_SELECT);
        if (selected >= 0) LvSetSelected(IDC_LEGEND_SELECT, selected, false);
        // Mass rows come first in the list and in order, so the row is the cursor mass minus the
        // first mass: mass 18 in a range from 10 is row 8. The item count is checked because the
        // list may not have been filled for this range yet.
        if (cursor >= first && cursor <= last && cursor - first < LvItemCount(IDC_LEGEND_SELECT)) {
            LvSetSelected(IDC_LEGEND_SELECT, cursor - first, true);
            LvSetFocused(IDC_LEGEND_SELECT, cursor - first);
            // The row is remembered only if the list was filled for the present range and extra
            // trace; otherwise its rows may stand for other masses.
            if (LegendMassFrom == first && LegendMassTo == last && LegendAuxTrace == AuxTrace(d))
                LegendSelectedRow = cursor - first;
        }
        --LegendRebuilding;
    }
}

// ---------------------------------------------------------------------------
// Layouts

void CVarnixMVXView::writeHeaderAndComment(DC& dc, bool twoGraphs) {
    CVarnixMVXDoc& d = *doc_;
    const std::string header = plat::cformat("Rcp No %d : %s", d.RecipeNumber, d.RecipeName.c_str());
    // A header as wide as the graph or wider is left out, not cut.
    if (dc.GetTextExtent(header).cx < GraphWidth) dc.TextOut(GraphLeft, 3, header);
    const std::string& comment = d.Comment;
    bool shown = false;
    if (!comment.empty()) {
        const Size ext = dc.GetTextExtent(comment);
        // Three extra pixels per character and 10 more are allowed for the control's own font: 20
        // characters measured at 120 pixels need 190. If that does not fit, the comment is hidden
        // altogether.
        const int width = ext.cx + 3 * int(comment.size()) + 10;
        // The 75 pixels leave room for the 70 pixel wide time-span list at the right edge. The
        // trend layout passes true even with one graph, because it shows that list too.
        const int limit = twoGraphs ? GraphWidth - 75 : GraphWidth;
        if (width < limit) {
            placeControl(IDC_COMMENT, GraphLeft, 20, width, int(1.5 * ext.cy));
            if (ControlsBuilt()) SetDlgItemText(IDC_COMMENT, comment);
            shown = true;
        }
    }
    if (!shown) showControl(IDC_COMMENT, false);
}

void CVarnixMVXView::DrawScanLayout() {
    // Works out the graph edges, places the controls around them, draws the frame and then the
    // curves. The order matters: the text, the split of the areas and the frame all read the edges
    // set before.
    CVarnixMVXDoc& d = *doc_;
    ClientScope dc(*this);
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SelectFont(SmallFont);
    showControl(IDC_HISTORY_BAR, true);
    const int cb = ClientRect.bottom, cr = ClientRect.right;
    const bool graphOnly = d.GraphOnlyFlag != 0;
    GraphTop = 52;
    GraphBottom = cb - 52;
    // The margins of 52 above and below come off the height: 600 pixels leave 496.
    GraphHeight = cb - 104;
    GraphBitmapBottom = GraphHeight + 2;
    // A window too low for the margins draws no graph. The graph-only layout passes, because it
    // replaces these edges below.
    if (!graphOnly && GraphHeight < 0) return;
    const bool two = TwoGraphs(d) != 0;
    const int extra = ScanExtraAxisCount(d);
    if (two) {
        // The numeric panel gives way in a narrow window; without it the graph starts further left
        // and gains the width.
        const bool panel = NumericDisplay(d, 0) && cr > 400;
        GraphLeft = panel ? 247 : 107;
        if (panel) {
            dc->TextOut(5, 5, "Measurement ");
            dc->TextOut(5, 55, "Elapse time ");
        }
        // The extra trace of the two-graph display: the document's selector row.
        GraphRight = cr - 12 - (AuxTrace(d) != 0 ? 25 : 0);
    } else {
        // Each extra axis takes 35 pixels at the right, so the width needed for the panel grows
        // with them: with two axes the window must be wider than 370.
        const bool panel = NumericDisplay(d, 0) && cr > 300 + 35 * extra;
        GraphLeft = panel ? 187 : 107;
        if (panel) {
            dc->TextOut(5, 5, "Measurement ");
            dc->TextOut(5, 55, "Elapse time ");
        }
        GraphRight = cr - 35 * extra - 17;
    }
    if (graphOnly) {
        // Both displays take the whole client area in the graph-only layout.
        GraphTop = 2;
        GraphBottom = cb - 2;
        GraphHeight = cb - 4;
        GraphBitmapBottom = GraphHeight + 2;
        GraphLeft = 10;
        GraphRight = cr - 10;
    }
    // Computed after the graph-only edges have been put in, so it holds for either layout.
    GraphWidth = GraphRight - GraphLeft;
    writeHeaderAndComment(*dc, two);
    placeControl(IDC_TOP_MANT_UP, GraphLeft - 50, 2, 20, 10);
    placeControl(IDC_TOP_MANT_DOWN, GraphLeft - 50, 12, 20, 10);
    placeControl(IDC_TOP_EXP_UP, GraphLeft - 25, 2, 20, 10);
    placeControl(IDC_TOP_EXP_DOWN, GraphLeft - 25, 12, 20, 10);
    placeControl(IDC_BOT_MANT_UP, GraphLeft - 50, GraphBottom + 12, 20, 10);
    placeControl(IDC_BOT_MANT_DOWN, GraphLeft - 50, GraphBottom + 22, 20, 10);
    placeControl(IDC_BOT_EXP_UP, GraphLeft - 25, GraphBottom + 12, 20, 10);
    placeControl(IDC_BOT_EXP_DOWN, GraphLeft - 25, GraphBottom + 22, 20, 10);
    showControl(IDC_DEGAS, false);
    if (two) {
        placeControl(IDC_TIME_SPAN, GraphRight - 70, GraphTop - 24, 70, 20);
        // Searching needs a file combined from several recordings; for live data or a plain file
        // the button stays hidden.
        showControl(IDC_SEARCH, d.LoadedFromFileFlag && d.CombinedFlag);
        // The split comes first, because the frame and the curves of the pair are placed in the
        // two parts it computes.
        SplitScanPairAreas();
        DrawScanPairFrame();
    } else {
        showControl(IDC_TIME_SPAN, false);
        showControl(IDC_SEARCH, false);
        DrawScanMassAxis();
        DrawScanFrame();
    }
    RedrawScanCurves();
    if (ControlsBuilt()) MoveDlgItem(IDC_SEARCH, {GraphRight - 150, GraphTop - 24, GraphRight - 80, GraphTop - 4});
}

void CVarnixMVXView::DrawTrendLayout() {
    CVarnixMVXDoc& d = *doc_;
    ClientScope dc(*this);
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SelectFont(SmallFont);
    const int cb = ClientRect.bottom, cr = ClientRect.right;
    GraphTop = 52;
    GraphBottom = cb - 62;
    // The bottom margin is 62 here, 10 more than in the Scan layout.
    GraphHeight = cb - 114;
    GraphBitmapBottom = GraphHeight + 2;
    const bool graphOnly = d.GraphOnlyFlag != 0;
    if (!graphOnly && GraphHeight < 0) return;
    const bool two = TwoGraphs(d) != 0;
    if (graphOnly) {
        GraphTop = 2;
        GraphBottom = cb - 2;
        GraphHeight = cb - 4;
        GraphBitmapBottom = GraphHeight + 2;
        GraphLeft = 10;
        GraphRight = cr - 10;
        GraphWidth = cr - 20;
        // This branch returns before the controls are placed, so those a previous layout left
        // visible have to be hidden one by one.
        for (int id : {IDC_TOP_MANT_UP, IDC_TOP_MANT_DOWN, IDC_TOP_EXP_UP, IDC_TOP_EXP_DOWN, IDC_BOT_MANT_UP,
                       IDC_BOT_MANT_DOWN, IDC_BOT_EXP_UP, IDC_BOT_EXP_DOWN, IDC_SECOND_HISTORY_BAR, IDC_TIME_SPAN,
                       IDC_DEGAS})
            showControl(id, false);
        DrawTrendFrame();
        if (two) {
            SplitTrendPairAreas();
            DrawTrendGraphPair();
        } else {
            PlaceTrendHistoryBar();
            DrawTrendGraph();
        }
        return;
    }
    const int extra = TrendExtraAxisCount(d);
    // The pair of graphs needs a wider window before the panel is shown: with one extra axis, more
    // than 485 pixels against 335 for a single graph.
    const bool panel = NumericDisplay(d, 1) && cr > (two ? 450 : 300) + 35 * extra;
    if (panel) {
        dc->TextOut(5, 5, "Measurement time ");
        dc->TextOut(5, 40, "Elapse time ");
        CVarnixMVXApp& app = theApp();
        const bool hostData = (app.PlcFlag || app.CCLinkFlg) &&
                              (Extra(d).HostDataRecorded == 1 || (d.LoadedFromFileFlag && Extra(d).HostDataPresent == 1));
        if (hostData) {
            const HostDataOptions o = links_->HostData(d.SensorNumber);
            dc->TextOut(5, 75, "Chamber Name");
            // The height of the last label written. The next one goes 35 pixels below it, so
            // absent labels leave no gap. With lot and glass labels the pressure stands at 180,
            // with one of them at 145, with neither at 110.
            int last = 75;
            if (o.LotIdFlag == 1 && !(o.LotGlassIdEnable == 1 && o.LotIdStrAddress == 0)) {
                dc->TextOut(5, 110, "Lot ID");
                last = 110;
            }
            if (o.SubNoFlag == 1 && (o.LotGlassIdEnable != 1 || o.GlassIdStrAddress != 0)) {
                last = last == 110 ? 145 : 110;
                dc->TextOut(5, last, o.LotGlassIdEnable == 1 ? "Glass ID" : "Substrate No");
            }
            if (o.PressAddress != 0) dc->TextOut(5, (last == 75 ? 110 : last + 35), "Chamber Press");
        }
    }
    GraphLeft = panel ? 207 : 127;
    GraphRight = cr - 35 * extra - 10;
    GraphWidth = GraphRight - GraphLeft;
    writeHeaderAndComment(*dc, true);
    placeControl(IDC_TOP_MANT_UP, GraphLeft - 50, 2, 20, 10);
    placeControl(IDC_TOP_MANT_DOWN, GraphLeft - 50, 12, 20, 10);
    placeControl(IDC_TOP_EXP_UP, GraphLeft - 25, 2, 20, 10);
    placeControl(IDC_TOP_EXP_DOWN, GraphLeft - 25, 12, 20, 10);
    placeControl(IDC_BOT_MANT_UP, GraphLeft - 50, GraphBottom + 12, 20, 10);
    placeControl(IDC_BOT_MANT_DOWN, GraphLeft - 50, GraphBottom + 22, 20, 10);
    placeControl(IDC_BOT_EXP_UP, GraphLeft - 25, GraphBottom + 12, 20, 10);
    placeControl(IDC_BOT_EXP_DOWN, GraphLeft - 25, GraphBottom + 22, 20, 10);
    showControl(IDC_SECOND_HISTORY_BAR, false);
    placeControl(IDC_TIME_SPAN, GraphRight - 70, GraphTop - 24, 70, 20);
    // Shows the document's span in the list, as the layout may be drawn for another document or
    // after the span was changed elsewhere.
    if (ControlsBuilt()) SetCurSel(IDC_TIME_SPAN, TimeSpanIndex(d));
    showControl(IDC_DEGAS, false);
    DrawTrendFrame();
    if (two) {
        SplitTrendPairAreas();
        DrawTrendGraphPair();
    } else {
        PlaceTrendHistoryBar();
        DrawTrendGraph();
    }
    if (ControlsBuilt()) MoveDlgItem(IDC_SEARCH, {GraphRight - 150, GraphTop - 24, GraphRight - 80, GraphTop - 4});
}

void CVarnixMVXView::PlaceTrendHistoryBar() {
    // The bar reaches 2 pixels beyond the graph on either side and lies 4 below it. In the
    // graph-only layout it is placed over the lower edge, but hidden.
    placeControl(IDC_HISTORY_BAR, GraphLeft - 2, GraphBottom + 2 + (doc_ && doc_->GraphOnlyFlag ? -16 : 2),
                 GraphWidth + 4, 16, !(doc_ && doc_->GraphOnlyFlag));
}

// ---------------------------------------------------------------------------
// Controls

void CVarnixMVXView::OnYRangeButton(int id) {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const int q = ClampQuantity(AxisQuantity(d));
    // References into the document's axis settings: changing them below changes the stored range
    // at once, and RedrawGraph then reads the new values.
    int& M = YMaxMantissa(d, q, 0);
    int& E = YMaxExponent(d, q, 0);
    int& m = YMinMantissa(d, q, 0);
    int& e = YMinExponent(d, q, 0);
    // Limits of the exponents: U1 for the upper end when the mantissa carries over, U2 for its
    // exponent button, L for the lower end. They depend on the quantity, the pressure unit and the
    // gauge kind.
    int U1 = 2, U2 = 2, L = -14;
    const bool gauge2 = d.GaugeKind2 == 2;
    if (q == 1 && d.PressureUnit != 0) {
        U1 = 0;
        U2 = gauge2 ? 3 : 0;
        L = -15;
    } else if (q == 2) {
        U1 = U2 = 8;
        L = -8;
    } else {
        U2 = gauge2 ? 5 : 2;
    }
    auto p10 = [](int x) { return std::pow(10.0, x); };
    const double top = M * p10(E), bottom = m * p10(e);
    const int before[4] = {M, E, m, e};
    switch (id) {
    case IDC_TOP_MANT_UP:
        // Mantissas run from 1 to 9 and then carry: 9e-5 goes to 1e-4. At the exponent limit a 9
        // stays as it is.
        if (M < 9) ++M;
        else if (E < U1) { M = 1; ++E; }
        break;
    case IDC_TOP_MANT_DOWN:
        // The upper end may step down only while it remains above the lower one. With a lower end
        // of 1e-9, 3e-9 exceeds 2.1e-9 and goes to 2e-9, which then stays. The 0.1 beyond a full
        // step keeps rounding from letting the two ends meet.
        if (top > (m + 1.1) * p10(e)) {
            if (M > 1) --M;
            else { M = 9; --E; }
        }
        break;
    case IDC_BOT_MANT_UP:
        if (top > (m + 1.1) * p10(e)) {
            if (m < 9) ++m;
            else { m = 1; ++e; }
        }
        break;
    case IDC_BOT_MANT_DOWN:
        if (m > 1) --m;
        else if (e > L) { m = 9; --e; }
        break;
    case IDC_TOP_EXP_UP:
        if (E < U2) ++E;
        break;
    case IDC_TOP_EXP_DOWN:
        // Tries the value one decade lower before accepting it: with a lower end of 1e-9, 5e-8 may
        // go to 5e-9, but not on to 5e-10.
        if (M * p10(E - 1) > bottom) --E;
        break;
    case IDC_BOT_EXP_UP:
        if (top > m * p10(e + 1)) ++e;
        break;
    case IDC_BOT_EXP_DOWN:
        if (e > L) --e;
        break;
    default: return;
    }
    // A click stopped by a limit leaves the four values as they were and costs no redraw.
    if (before[0] != M || before[1] != E || before[2] != m || before[3] != e) RedrawGraph();
}

// The history bars and the time span: view_scroll.cpp.

void CVarnixMVXView::ToggleDegas() {
    // A press while a run is already ending is ignored.
    if (!doc_ || links_->DegasEnding()) return;
    CVarnixMVXDoc& d = *doc_;
    ViewDocState& x = Extra(d);
    // A start time of 0 means that no run is active, so this press starts one; otherwise it stops
    // the run.
    if (x.DegasStartTime == 0) {
        links_->KillStatusTimer();
        if (d.FilamentOnFlag) {
            // Filament, RF and SEM voltage must be off before the unit changes mode. Each lamp
            // goes out only after its command succeeded, and a refusal ends the start at once,
            // with what was switched off before staying off.
            if (!links_->SetFilament(false)) return;
            links_->SetLamp(Lamp::Filament, 0);
        }
        if (d.RfOnFlag) {
            if (!links_->SetRfPower(false)) return;
            links_->SetLamp(Lamp::Rf, 0);
        }
        if (d.SemOnFlag) {
            if (!links_->SetSemHighVoltage(false)) return;
            links_->SetLamp(Lamp::Sem, 0);
        }
        links_->EnableFilamentCheck(false);
        // The run's flags and times are set only after the unit has accepted the mode, so a
        // refused command leaves no run marked as started.
        if (!links_->SendCommand("DM1", "Change Degas Mode")) return;
        d.MeasuringFlag = 1;
        d.DegasModeFlag = 1;
        links_->SetLinkMeasuring(true);
        // The run lasts the applied recipe's degas time; the degas tick needs
        // the power-on flag to switch the power off and send "DM0" at the end.
        x.DegasEndTime = std::int64_t(d.AppliedRecipe.degasHours) * 3600 + std::int64_t(d.AppliedRecipe.degasMinutes) * 60;
        x.DegasPowerOn = 1;
        // The start is a clock time, while DegasEndTime is a length counted from it: 1 hour 30
        // minutes is 5400. The non-zero start is also what makes the next press a stop.
        x.DegasStartTime = links_->Now();
        links_->DegasStarted();
        if (ControlsBuilt()) SetDlgItemText(IDC_DEGAS, "Stop");
        return;
    }
    // Disabled at once, so that the stop cannot be requested a second time while the run winds
    // down.
    if (ControlsBuilt()) EnableDlgItem(IDC_DEGAS, false);
    links_->SetLinkMeasuring(false);
    x.DegasStep = 0;
    // With the filament still on, the end is left to StopDegasPower. Otherwise the planned length
    // is shortened to the time already run plus 30 s: a stop after 600 s sets it to 630.
    if (d.DegasFilamentOnFlag) {
        // The power and the filament off wait on the unit: the window's step
        // (which also ends the run when the unit refuses the power off).
        links_->StopDegasPower();
        return;
    }
    // The run ends 30 s from now; the sensor window's degas tick then sends
    // "DM0" and ends it.
    x.DegasEndTime = (links_->Now() - x.DegasStartTime) + 30;
}
