#pragma once
// The view of one sensor window: the form with the Y-range arrows, history
// bars, time-span combo and legend lists, and the graphs of the document's
// measurement mode (Scan spectrum, Trend lines) drawn into an off-screen
// bitmap and copied to the window in one block.
//
// Axes, headers and numeric panels are drawn straight onto the client area;
// every graph is composed in `GraphBitmap` first. The display state that must
// outlive a repaint lives in the document (view_state.h); the view keeps only
// what one paint leaves for the next one or for the handlers.
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_services.h"
#include "platform/ui/dc.h"
#include "platform/ui/frame.h"
#include "platform/ui/list_view_extras.h"
#include "view/line_layer.h"
#include "view/trend_reduce.h"
#include "view/view_mouse.h"
#include "view/view_links.h"

class CVarnixMVXDoc;
class CMVXData;
class CVarnixMVXView;

namespace panels {
class ModePanels;
}

namespace view {

// Control ids of the view's form.
inline constexpr int IDD_VIEW_FORM = 101;
inline constexpr int IDC_DEGAS = 1029;
inline constexpr int IDC_TOP_MANT_DOWN = 1030;
inline constexpr int IDC_BOT_MANT_UP = 1031;
inline constexpr int IDC_BOT_MANT_DOWN = 1032;
inline constexpr int IDC_TOP_EXP_DOWN = 1033;
inline constexpr int IDC_BOT_EXP_UP = 1034;
inline constexpr int IDC_BOT_EXP_DOWN = 1035;
inline constexpr int IDC_TOP_MANT_UP = 1050;
inline constexpr int IDC_TOP_EXP_UP = 1051;
inline constexpr int IDC_HISTORY_BAR = 1072;
inline constexpr int IDC_TIME_SPAN = 1073;
inline constexpr int IDC_SECOND_HISTORY_BAR = 1074;
inline constexpr int IDC_COMMENT = 1246;
inline constexpr int IDC_SEARCH = 1844;
inline constexpr int IDC_LEGEND_SELECT = 2546;
inline constexpr int IDC_LEGEND_TREND = 2547;
inline constexpr int IDC_ANALOG_SPIN = 2609;
inline constexpr int IDC_ANALOG_EDIT = 2610;

// "Auto Calibration of Mass Number" of the sensor windows' menu.
inline constexpr int ID_AUTO_MASS_CALIBRATION_MENU = 32948;

inline constexpr int kHistoryEnd = 32767;  // history bar position that follows the newest data

const plat::ui::DialogTemplate& ViewFormTemplate();

// Seconds and grid divisions of the 18 time spans.
struct TimeSpanRow {
    int seconds;
    int divisions;
};
extern const TimeSpanRow kTimeSpans[18];

// The drawings of the Analog, Calibration and Degas modes live in the panels
// library above the view; the program installs them at start-up. Until then
// (and for a hook left empty) those modes draw nothing.
struct ModePanelHooks {
    void (*analogLayout)(CVarnixMVXView&) = nullptr;
    void (*analogGraph)(CVarnixMVXView&) = nullptr;
    void (*calibrationLayout)(CVarnixMVXView&) = nullptr;
    void (*calibrationGraph)(CVarnixMVXView&) = nullptr;
    void (*calibrationUpdate)(CVarnixMVXView&) = nullptr;
    void (*degasPanel)(CVarnixMVXView&) = nullptr;
    void (*degasStatus)(CVarnixMVXView&) = nullptr;
};
void SetModePanelHooks(const ModePanelHooks& hooks);
const ModePanelHooks& InstalledModePanelHooks();

// "%10.2e" with a three-digit exponent reduced to two exponent digits,
// followed by `unit` ("1.23e-05" after a blank for a positive value).
std::string TwoDigitExponent(double v, const std::string& unit = "");

}  // namespace view

class CVarnixMVXView : public plat::ui::FormView, public doc::DocObserver {
    Q_OBJECT
public:
    explicit CVarnixMVXView(CVarnixMVXDoc* doc, view::ViewLinks* links = nullptr, QWidget* parent = nullptr);
    ~CVarnixMVXView() override;

    CVarnixMVXDoc* GetDocument() const { return doc_; }
    // Shows another document (null: none); OnInitialUpdate sets it up.
    void AttachDocument(CVarnixMVXDoc* doc);
    void SetLinks(view::ViewLinks* links);
    // Both history bars at the newest record, disabled until there are
    // records to go back to: where the set-up leaves them, and where a
    // measurement that starts puts them.
    void FollowNewestRecords();
    // The "Search" button of a combined file (its search by lot, glass or
    // date). A Scan layout shows or hides it by its own rule.
    void ShowSearchButton();

    // ---- framework slots ------------------------------------------------
    void OnInitialUpdate() override;
    void OnDraw(plat::ui::DC& dc) override;
    void OnSize(int cx, int cy) override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    void updateAllViews() override { Invalidate(); }

    // ---- drawing dispatch and redraw entry points -------------------------
    void DrawScanLayout();
    void DrawTrendLayout();
    void RedrawGraph();
    void RedrawIfFollowing();
    void RedrawScanCurves();
    // Analog (mode 3), Calibration (mode 4) and Degas (mode 5) panels: the
    // whole layout, the graph alone on the layout last drawn, the update
    // after a Calibration reply and the changing part of the Degas panel.
    void DrawAnalogLayout();
    void DrawAnalogGraph();
    void DrawCalibrationLayout();
    void DrawCalibrationGraph();
    void UpdateCalibrationGraph();
    void DrawDegasPanel();
    void DrawDegasStatus();

    // ---- frame and axes ---------------------------------------------------
    void DrawGraphFrame();
    void DrawScanFrame();
    void DrawTrendFrame();
    void DrawScanPairFrame();
    void DrawScanMassAxis();
    void PlaceTrendHistoryBar();

    // ---- renderers ----------------------------------------------------------
    void DrawScanSpectrum();
    void DrawScanHistorySpectrum();
    void DrawTrendGraph();
    void DrawTrendTimeAxis();
    // Trend part of the Scan two-graph display (in TrendPartRect).
    void DrawScanTrendGraph();
    void DrawScanTrendTimeAxis();

    // ---- two-graph split, extra axes, level bars and search bands ----------
    // Scan two-graph display: spectrum left, trend of the scan values right.
    void SplitScanPairAreas();
    // Trend two-graph display: trend graph left, bars of the cursor record right.
    void SplitTrendPairAreas();
    void DrawTrendGraphPair();
    void RedrawTrendGraphs();
    // Moves the trend cursor to the record nearest to client x; the record.
    int PickTrendCursor(int x);
    // The record PickTrendCursor would choose at client x, without moving the
    // cursor; -1 without records.
    int TrendRecordAt(int x) const;
    // The traces with a bar, in bar order: trace 1..20 channels, 21 T.P.,
    // 22 Ana1, 23 Ana2; their value slot and Y axis.
    struct BarTrace {
        int trace, slot, axis;
    };
    std::vector<BarTrace> BarTraces() const;
    // Extra axis i (1 T.P., 2 Ana1/Rat1, 3 Ana2/Rat2) at GraphRight + offset.
    void DrawScanExtraAxis(int i, int offset);
    void DrawTrendExtraAxis(int i, int offset);
    // Level bar of extra trace i in the strip of its Scan axis.
    void DrawLevelBar(int i, float value, int offset);
    // Band of search hit A (which 0) or B (1); scale in pixels per second.
    void DrawRangeMark(int which, double scale);
    void DrawSearchMarkA(float k) { DrawRangeMark(0, k); }
    void DrawSearchMarkB(float k) { DrawRangeMark(1, k); }
    // Row of threshold `level` of `trace` (1..20 channels, 22/23 the extra
    // axes of the ratios) on the screen axes; 0 for a trace without thresholds.
    int ThresholdToScreenY(int trace, int level, int rowOffset, int bottom, int quantity) const;
    // The same on the printed axes between PrintAxisBottomY and PrintAxisTopY
    // (the page's y grows upward).
    int TrendValueToPrintY(int trace, int level, int rowOffset, int quantity) const;
    // Left edge of the trend part of a Scan two-graph display of plot width
    // W: about 1/ratio of the width goes to the trend (ratios outside 1..5
    // count as 2).
    static int ScanPairSplit(int W, int ratio);

    // ---- controls -------------------------------------------------------------
    void OnYRangeButton(int id);
    void ToggleDegas();
    void ClickDegasButton() { ToggleDegas(); }
    // Command 32786 and the view's double click: the display-setting sheet of
    // the document's mode (setting_openers.h).
    void OnDisplaySetting();
    // Chamber name and, under Remote operation, the plant's chamber pressure
    // and valve state above the graph (chamber_line.h); the sensor window's
    // one-second timer calls it.
    void DrawChamberStatus();

    // Each of red, green and blue halved (the print renderers' colours).
    static plat::ui::COLORREF HalveColor(plat::ui::COLORREF c) {
        return ((c & 0xFF) / 2) | ((((c >> 8) & 0xFF) / 2) << 8) | ((((c >> 16) & 0xFF) / 2) << 16);
    }
    void OnHistoryScroll(plat::ui::NotifyInfo& n);
    // Display commands of the toolbar, menu and accelerators (display_commands.h):
    // the enabling rule under the settings lock, and the command on this
    // view's document; false when the command is disabled or not one of them.
    bool IsDisplayCommandEnabled(int id) const;
    bool OnDisplayCommand(int id);
    void OnTimeSpanChange();

    // ---- mouse, keys, scroll bars, legends and search (view_mouse.cpp,
    // view_scroll.cpp) --------------------------------------------------------
    void OnLButtonDown(plat::ui::UINT flags, plat::ui::Point p) override;
    // Analog mode while not measuring: a calibration point at the cursor.
    void OnRButtonDown(plat::ui::UINT flags, plat::ui::Point p) override;
    void OnLButtonUp(plat::ui::UINT flags, plat::ui::Point p) override;
    void OnLButtonDblClk(plat::ui::UINT flags, plat::ui::Point p) override;
    void OnMouseMove(plat::ui::UINT flags, plat::ui::Point p) override;
    // Enter confirms a pending background subtraction; the arrow keys move
    // the cursor. False for keys passed on.
    bool OnKeyDown(int key, Qt::KeyboardModifiers mods) override;
    // The record nearest to `p` (clamped into the trend graph) ends the
    // integration range; false when it is the start record.
    bool SetIntegrationEnd(plat::ui::Point p);
    // The record nearest to client x by the rule the end of a range is
    // picked with (its x in `chosenX`); -1 without records. Draws nothing.
    int NearestTrendRecord(int x, int* chosenX = nullptr) const;
    // The host-data header lines belong in prints, exports and the alarm log.
    bool IsHostDataShown() const;
    view::ViewLinks& Links() const { return *links_; }
    // A press on the trend graph: cursor, background record, range start.
    void PressOnTrendGraph(plat::ui::Point p);
    void SetScanCursorFromPoint(plat::ui::Point p);
    // `ScanDisplayValues` from record r: m/z values, then the extra values.
    void LoadHistoryValues(int r);
    void OnHScroll(int code, int pos, int bar);
    void OnCursorLeft();
    void OnCursorRight();
    void OnSelchangeTimeSpan();
    void OnSearch();
    // The window of a scrollable trend history moved to start at `target`
    // as the search moves it (its bar and window end set; nothing drawn).
    void MoveTrendWindowTo(int target);
    void OnLegendColumnClick();
    void OnTrendLegendColumnClick();
    void OnLegendDblClk(int row);
    void OnTrendLegendDblClk(int row);
    void OnTraceLegendChanged(plat::ui::NotifyInfo& n);
    void OnTrendLegendChanged(plat::ui::NotifyInfo& n);
    // Colours of a cell of list 2546 or 2547 as drawn.
    plat::ui::CellColors LegendCellColors(int list, int row, int column, bool selected) const;
    // Trace of row `row` of list 2546 (trace 0 for no row).
    view::LegendTrace LegendRowTrace(int row) const;
    // The "Set Line" dialog for `t`; true on OK.
    bool SetLineOfTrace(view::LegendTrace t);
    // The first record of the trend window a renderer would compute with the
    // history bar at `pos` and the window end at record `end`.
    int TrendWindowFirstFor(int pos, int end) const;
    // Notifications of the bars, lists and Search button; cell colours of the lists.
    void InstallInteractionHandlers();
    void InstallLegendColors();
    // The spin that picks a stored Analog block: range 1..count at count,
    // shown for count above 0, hidden for 0.
    void ShowRecordSpin(int count);
    // Shows the Analog block the spin's edit names.
    void OnAnalogBlockChange();
    // Background subtraction question and run (Enter and double click).
    void AskBackgroundSubtraction();

    int DragLastX = 0, DragLastY = 0, DragStartX = 0, DragStartY = 0;
    int DragPressX = 0, DragPressY = 0;       // the press point as given
    int SearchChoice = 0;                     // last dialog choice: 0 none, 1 lot, 2 date
    int SearchGlassId = 0;
    std::string SearchLotText, SearchDateText, SearchGlassText;
    int LegendSelectedRow = -1, TrendLegendSelectedRow = -1;
    int LegendRebuilding = 0;

    // ---- members ----------------------------------------------------------------
    plat::ui::Font LabelFont{"MS Sans Serif", 16};
    plat::ui::Font SmallFont{"MS Sans Serif", 14};
    plat::ui::Font VerticalFont{"Luchida Console", 14, plat::ui::FW_NORMAL, 900};
    plat::ui::Font LargeFont{"Luchida Console", 36};
    QImage GraphBitmap;
    int GraphHeight = 0, GraphBitmapBottom = 0, GraphTop = 0, GraphBottom = 0;
    int GraphWidth = 0, GraphLeft = 0, GraphRight = 0;
    int TimeSpanTable[2][51] = {};
    int YGridCount = 0;
    int YGridLines[20] = {};
    int MassGridCount = 0;
    int MassGridLines[401] = {};
    int LastTraceX = 0;
    int ChannelLastY[20] = {};
    int ExtraLastY[3] = {};
    int FirstShownRecord = 0, LastShownRecord = 0;
    float YAxisBase[4] = {};
    float YAxisScale[4] = {};
    plat::ui::COLORREF BackColor = 0, TextColor = 0;
    std::vector<plat::ui::Point> TrendPoints;
    // The lines of the Trend displays and of the Scan trend part reduced per
    // column, kept while the window follows the newest records.
    view::LiveReduction TrendReduction, ScanTrendReduction;
    // Their pixels kept the same way (line_layer.h).
    view::LineLayer TrendLines, ScanTrendLines;
    // Plotted samples of the Scan trend part: bitmap x and the first record
    // drawn in that column, in x order.
    struct ScanTrendSample {
        int x, record;
    };
    std::vector<ScanTrendSample> ScanTrendSamples;
    int ScanTrendSamplesUpTo = -1;   // the last record ScanTrendSamples covers
    int CursorRecord = 0;
    int AnalogCursorPoint = 0;  // Analog cursor in 1/20-amu points
    float AnalogPointWidth = 0.0f;  // pixels per Analog point of the last layout
    plat::ui::Point NewestPoint;    // client position of the newest Calibration point drawn
    int TrendWindowShifted = 0;
    int SearchMarkA = 0, SearchFollowA = 0, SearchStartA = 0, SearchEndA = 0;
    int SearchMarkB = 0, SearchFollowB = 0, SearchStartB = 0, SearchEndB = 0;
    int SearchResumeRecord = 0;
    int LegendTop = 0;
    // Widths of the chamber status lines as last drawn: the next draw clears
    // at least that far, so a shorter text leaves no tail of the longer one.
    int ChamberNameWidth = 0, ChamberValueWidth = 0;
    // Legend lists 2546 (selection) and 2547 (trend legend).
    int LegendMassFrom = 0, LegendMassTo = 0, LegendAuxTrace = -1;
    int ShowTrendLegend = 1, TrendLegendReady = 0;
    int TrendLegendSelection[410] = {};
    int TrendLegendTrace[410] = {};
    plat::ui::Rect ClientRect;
    float BarPitch = 1.0f;
    // Two-graph layouts: the parts inside the off-screen bitmap.
    plat::ui::Rect SpectrumPartRect, TrendPartRect, BarPartRect;
    int SpectrumPlotWidth = 0, PairPlotWidth = 0;
    // Printed Y axis ends (set by the print renderer).
    int PrintAxisTopY = 0, PrintAxisBottomY = 0;
    int Dragging = 0, BackgroundRecord = 0;
    unsigned IntegrationStart = 0, IntegrationEnd = 0;
    std::string CommentString;
    // History bars: position 0..32767 (32767 = newest) and enabled state.
    int HistoryPos = view::kHistoryEnd, SecondHistoryPos = view::kHistoryEnd;
    bool HistoryEnabled = false, SecondHistoryEnabled = false;

protected:
    // Device contexts of the client area and of the off-screen bitmap; tests
    // replace them with recording ones.
    virtual std::unique_ptr<plat::ui::DC> MakeClientDC();
    virtual std::unique_ptr<plat::ui::DC> MakeGraphDC();
    void resizeEvent(QResizeEvent* e) override;

    // One client DC per drawing: nested users share it with SaveDC/RestoreDC.
    class ClientScope {
    public:
        explicit ClientScope(CVarnixMVXView& v);
        ~ClientScope();
        plat::ui::DC* operator->() { return dc_; }
        plat::ui::DC& operator*() { return *dc_; }

    private:
        CVarnixMVXView& v_;
        std::unique_ptr<plat::ui::DC> owned_;
        plat::ui::DC* dc_;
        int saved_ = 0;
    };

private:
    friend class panels::ModePanels;
    void followScanCursor(int shiftCommand);
    void drawScanRenderer(bool history);
    void drawYAxisLinear(plat::ui::DC& dc, int M, int E, int m, int e);
    void drawYAxisLog(plat::ui::DC& dc, int M, int E, int m, int e);
    void recordGridRow(int y);
    void drawMassLabels(plat::ui::DC& dc, int from, int to);
    void drawStatusBanner(plat::ui::DC& gdc);
    void drawTrend(bool pair);
    void drawTrendBars(plat::ui::DC& gdc, plat::ui::DC& dc);
    // Numeric panel (when `panel`) and host-data lines of the Scan displays;
    // sets LegendTop. `afterTotal` is the row that follows the T.P. lines,
    // `analogStep` the distance from an analog input's label to the next row.
    void drawScanNumbers(plat::ui::DC& dc, const float* v, const CMVXData* r, const CMVXData* first, bool panel,
                         int afterTotal, int analogStep);
    void drawScanPair(bool history);
    void fillLegendValues(const float* v, const CMVXData* r, bool live);
    void drawTrendLegend(plat::ui::DC& dc, int n, bool numeric);
    void setHistoryBar(int pos, bool enabled);
    void placeControl(int id, int x, int y, int cx, int cy, bool show = true);
    void showControl(int id, bool show);
    void writeHeaderAndComment(plat::ui::DC& dc, bool twoGraphs);
    void updateLegendLists();
    bool followingNewest() const;

    CVarnixMVXDoc* doc_;
    view::ViewLinks* links_;
    plat::ui::DC* client_ = nullptr;   // the client DC of the drawing in progress
    plat::ui::DC* graph_ = nullptr;    // the off-screen DC of the renderer in progress
};
