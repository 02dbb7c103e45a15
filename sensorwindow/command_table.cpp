#include "sensorwindow/command_table.h"

#include <algorithm>
#include <set>

#include "resources/mainframe_resources.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/window_commands.h"

namespace sensorwindow {

namespace {

// Commands that reach the unit or its run as they run: the filament and
// measurement switches, the recipe bar's mode changes, Local and Remote and
// the mode dialog, the unit services, the sensitivity factor window (its
// command mode 0) and the calibration data sent to the unit. Every other
// command opens a dialog (whose OK may send) or works on the window only.
const std::set<int>& unitCommands() {
    static const std::set<int> ids = {
        ID_FILAMENT_ON_OFF, ID_MEASUREMENT_START_STOP, IDC_FIL, IDC_MES,
        ID_PREV_SCAN, ID_PREV_TREND, ID_PREV_ANALOG, ID_PREV_CALIBRATION, ID_PREV_DEGAS, ID_PREV_HE_LEAK,
        ID_LOCAL_MODE, ID_REMOTE_MODE, ID_MEASUREMENT_MODE_SETTING,
        ID_UNIT_MAINTENANCE, ID_AUTO_MASS_CALIBRATION,
        32871,   // Sensitivity Factor...
        32832,   // Send Calibration Data
        57665,   // Exit
    };
    return ids;
}

// Menu items that only show or hide bars, arrange windows or print.
bool viewOnly(int id) {
    return (id >= ID_VIEW_DISPLAY_BAR && id <= ID_VIEW_RECIPE_BAR) || id == ID_VIEW_TOOLS_BAR ||
           id == ID_VIEW_MODE_BAR || id == ID_Y_AXIS_LINEAR || id == ID_Y_AXIS_LOG || id == ID_TOOLS_BACKGROUND ||
           id == ID_TOOLS_INTEGRATE || id == 57650 || id == 32849 || (id >= 57616 && id <= 57620);
}

std::string plain(const std::string& text) {
    std::string s;
    for (char c : text.substr(0, text.find('\t'))) {
        if (c == '&')
            continue;
        s += c;
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

void add(std::vector<WindowCommand>& out, std::set<int>& seen, int id, const std::string& text) {
    if (id <= 0 || !seen.insert(id).second)
        return;
    const CommandReach reach =
        unitCommands().count(id) ? CommandReach::Unit : viewOnly(id) ? CommandReach::View : CommandReach::Dialog;
    out.push_back({id, plain(text), reach});
}

void addItems(std::vector<WindowCommand>& out, std::set<int>& seen, const std::vector<plat::ui::MenuItem>& items) {
    for (const auto& item : items) {
        if (!item.popup.empty())
            addItems(out, seen, item.popup);
        else
            add(out, seen, item.id, item.text);
    }
}

}  // namespace

const std::vector<WindowCommand>& SensorWindowCommands() {
    static const std::vector<WindowCommand> table = [] {
        std::vector<WindowCommand> out;
        std::set<int> seen;
        addItems(out, seen, res::SensorMenu().items);
        for (const plat::ui::ToolBarTemplate* bar :
             {&DisplayBarTemplate(), &RecipeBarTemplate(), &ToolsBarTemplate(), &ModeBarTemplate()})
            for (const auto& b : bar->buttons)
                add(out, seen, b.id, b.text);
        add(out, seen, IDC_FIL, "FIL");
        add(out, seen, IDC_MES, "MES");
        return out;
    }();
    return table;
}

std::string CommandName(int id) {
    for (const auto& c : SensorWindowCommands())
        if (c.id == id)
            return c.name;
    return {};
}

CommandReach ReachOf(int id) {
    for (const auto& c : SensorWindowCommands())
        if (c.id == id)
            return c.reach;
    return CommandReach::View;
}

}  // namespace sensorwindow
