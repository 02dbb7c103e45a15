/*
 * Builds the button tables of a sensor window's four toolbars, registers their texts, and answers
 * the questions that decide which bars show and which mode button belongs to a recipe mode. The
 * tables hold command ids only, and a pressed button's command travels the chain that BarRouter
 * derives from the frame's. FrameCommandHost is the other half: it passes command effects on to
 * the frame, its view, or callbacks installed from outside. The view, the unit operations and the
 * callbacks may each be absent, and a call then does nothing or returns false or 0.
 */
#include "sensorwindow/bars.h"

#include <algorithm>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/string_table.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "view/varnix_view.h"
#include "view/view_mouse.h"

namespace sensorwindow {

using plat::ui::ToolBarTemplate;
using plat::ui::ToolButton;
namespace tbs = plat::ui::tbs;

namespace {

ToolButton sep() { return ToolButton(0, {}, -1, tbs::Separator); }

ToolBarTemplate bar(int id, const char* title, std::vector<ToolButton> buttons) {
    ToolBarTemplate t;
    t.id = id;
    t.title = title;
    t.buttons = std::move(buttons);
    return t;
}

}  // namespace

// The table is built on the first call and shared afterwards, so callers get a reference that
// stays valid. Log and Lin carry the group style because they exclude each other; the other
// buttons are plain commands.
const ToolBarTemplate& DisplayBarTemplate() {
    const unsigned group = tbs::Check | tbs::Group;
    static const ToolBarTemplate t =
        bar(IDR_DISPLAY_BAR, "Display setting",
            {{ID_Y_AXIS_LOG, "Log", -1, group}, {ID_Y_AXIS_LINEAR, "Lin", -1, group}, {32786, "Disp"},
             {32829, "Num"}, {32850, "2G"}, {32842, "Cmt"}, sep(), {32828, "<<"}, {32820, "<"}, {32821, ">"},
             {32827, ">>"}, sep(), {32825, "Exp"}, {32826, "Shr"}, {32838, "Fit"}, {32848, "New"}});
    return t;
}

// The six grouped buttons use the ids that ModeButtonOf returns for modes 1 to 6, so a changed id
// has to change in both places. The Recipe button stands outside the group.
const ToolBarTemplate& RecipeBarTemplate() {
    const unsigned group = tbs::Check | tbs::Group;
    static const ToolBarTemplate t = bar(IDR_RECIPE_BAR, "Recipe setting",
                                         {{32795, "Scan", -1, group},
                                          {32796, "Trend", -1, group},
                                          {32797, "Analog", -1, group},
                                          {32823, "Calib", -1, group},
                                          {32824, "Degas", -1, group},
                                          {32862, "He", -1, group},
                                          sep(),
                                          {32812, "Recipe"}});
    return t;
}

// Check without Group: the two tools switch on and off independently of each other.
const ToolBarTemplate& ToolsBarTemplate() {
    static const ToolBarTemplate t = bar(IDR_TOOLS_BAR, "Tools",
                                         {{ID_TOOLS_BACKGROUND, "BG", -1, tbs::Check},
                                          {ID_TOOLS_INTEGRATE, "Int", -1, tbs::Check}});
    return t;
}

const ToolBarTemplate& ModeBarTemplate() {
    const unsigned group = tbs::Check | tbs::Group;
    static const ToolBarTemplate t =
        bar(IDR_MODE_BAR, "Mode", {{ID_LOCAL_MODE, "Local", -1, group}, {ID_REMOTE_MODE, "Remote", -1, group}});
    return t;
}

// A newline splits a text into its two parts; the text of 32850 has one part only.
void RegisterBarStrings() {
    static const struct {
        int id;
        const char* text;
    } strings[] = {
        {ID_Y_AXIS_LINEAR, "Change Y axis to linear scale\nChange Y axis to linear scale"},
        {ID_Y_AXIS_LOG, "Change Y axis to log scale\nChange Y axis to log scale"},
        {ID_TOOLS_BACKGROUND, "Background\nBackground"},
        {ID_TOOLS_INTEGRATE, "Integrate\nIntegrate"},
        {ID_LOCAL_MODE, "Local mode is selected\nLocal mode is selected"},
        {ID_REMOTE_MODE, "Remote mode is selected\nRemote mode is selected"},
        {32812, "Show the setting Recipe.\nShow the Recipe"},
        // The view's display commands (the two cursor commands have keys only).
        {32829, "Show or hide Numeric display\nToggle Numeric display"},
        {32850, "Changes the display ratio of two graphs. (2 graphs)"},
        {32820, "The graph is moved to the left\nLeft shift"},
        {32821, "The graph is moved to the right\nRight shift"},
        {32828, "The graph is moved to the left(wide)\nLeft shift"},
        {32827, "The graph is moved to the right(wide)\nRight shift"},
        {32825, "Expand X axis\nExpand"},
        {32826, "Shrink X axis\nShrink"},
        {32838, "The width of the display is matched to the width of the measurement. \nFitting"},
        {32848, "Display the latest data.\nLatest data"},
        {32833, "Cursor is moved to the left.\nmove left"},
        {32834, "Cursor is moved to the right.\nmove rigth"},
    };
    // Ids that already have a text keep it, so calling this again changes nothing.
    for (const auto& s : strings)
        if (!plat::ui::HasString(s.id))
            plat::ui::RegisterStrings({{s.id, s.text}});
}

// The ids are not consecutive (mode 3 gives 32797, mode 4 gives 32823), hence a table and no
// offset. Any other mode gives 0, which is also the separators' id, so callers must take 0 as "no
// button".
int ModeButtonOf(int mode) {
    switch (mode) {
    case 1: return 32795;
    case 2: return 32796;
    case 3: return 32797;
    case 4: return 32823;
    case 5: return 32824;
    case 6: return 32862;
    default: return 0;
    }
}

bool ModeBarWanted(const CVarnixMVXApp& app) { return app.AutoMesFlag && app.CommunicationType == 0; }

// Matters only in the graph-only layout; outside it the answer is false whatever the document
// holds.
bool KeepsBarsHidden(const CVarnixMVXApp& app, const CVarnixMVXDoc& doc) {
    if (!app.GraphOnlyLayout)
        return false;
    const int n = doc.SensorNumber;
    // The range test must come before the lookup, as it guards the index. Sensor 0 or 33 counts as
    // not shown, so its bars stay hidden; sensor 5 with DispEnable[5] == 1 keeps them hidden only
    // while GraphOnlyFlag is set.
    const bool shownInLayout = n >= 1 && n <= 32 && app.Layout.DispEnable[std::size_t(n)] == 1;
    return !shownInLayout || doc.GraphOnlyFlag;
}

// Works on its own copy of the frame's chain, so taking the main frame out leaves the frame's own
// routing as it was.
std::vector<plat::ui::CommandTarget*> BarRouter::CommandChain() {
    std::vector<plat::ui::CommandTarget*> chain = frame_.CommandChain();
    plat::ui::CommandTarget* main = frame_.GetMainFrame();
    if (main)
        std::erase(chain, main);
    return chain;
}

// ------------------------------------------------------ the window's host

int FrameCommandHost::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
    return frame_.MessageBox(text, caption, style);
}

// A panel that exists but is hidden counts as not shown, as does an unknown kind, for which the
// frame returns null.
bool FrameCommandHost::LampPanelShown(int kind) const {
    QWidget* w = frame_.LampPanelWindow(kind);
    return w && w->isVisible();
}

// No kind is passed: the frame chooses the panel from the applied recipe and MultiAlarmFlag, and
// does nothing when that panel is already visible.
void FrameCommandHost::OpenLampPanel() { frame_.OnErrorWarningDisplay(); }

bool FrameCommandHost::BarVisible(int barId) const { return frame_.IsControlBarVisible(barId); }

void FrameCommandHost::ShowBar(int barId, bool show) {
    // A hidden bar comes back where it was docked (or at the top).
    if (show && plat::ui::BarDockSide(frame_, barId) == Qt::NoToolBarArea)
        plat::ui::DockControlBar(frame_, barId, Qt::TopToolBarArea);
    // Docking comes first, so the bar has a place when it appears. Hiding skips the docking and
    // only changes visibility.
    frame_.ShowControlBar(barId, show);
}

void FrameCommandHost::RedrawGraph() {
    if (CVarnixMVXView* v = frame_.GraphView())
        v->RedrawGraph();
}

// A tool switched either way ends a range drag the view had begun.
void FrameCommandHost::ClearPendingPick() {
    if (CVarnixMVXView* v = frame_.GraphView())
        v->Dragging = 0;
}

// Clears the same field as ClearPendingPick, so either call ends the drag.
void FrameCommandHost::ClearPendingRange() {
    if (CVarnixMVXView* v = frame_.GraphView())
        v->Dragging = 0;
}

void FrameCommandHost::FreeBackgroundCopy() { view::Background().FreeBackgroundCopy(frame_.Document()); }

// False means either that the window has no unit operations or that the call itself failed; the
// caller cannot tell which.
bool FrameCommandHost::SetRecipeToSensor() {
    auto* o = frame_.ops();
    return o && o->SetRecipeToSensor();
}

int FrameCommandHost::CalibrationStartAddress(int sensor) {
    return calibrationStartAddress ? calibrationStartAddress(sensor) : 0;
}

// An id without an entry, or with an empty one, is ignored silently.
void FrameCommandHost::RunUnitService(int commandId) {
    const auto it = unitServices.find(commandId);
    if (it != unitServices.end() && it->second)
        it->second();
}

int FrameCommandHost::RemoteCalibrationState(int sensor) {
    return remoteCalibrationState ? remoteCalibrationState(sensor) : 0;
}

}  // namespace sensorwindow
