// Menus and tool bars of the main window.
#include "resources/mainframe_resources.h"

#include <map>

namespace res {
namespace {
MenuItem sep() { return MenuItem::Separator(); }

MenuItem helpMenu() { return {0, "&Help", {{57664, "&About Corvane RGA...", {}}}}; }

// The View menu of both frames: the bars, the alarm display and the map,
// then what only one of them offers.
MenuItem viewMenu(const char* connectBar, std::vector<MenuItem> own) {
    // Both frames send the same ids from here; just the caption of 32803 is passed in. The
    // caller's own items come straight after the EQP map entry, so a caller that wants a separator
    // there must start its list with one.
    std::vector<MenuItem> items = {{32802, "&Main bar", {}},
                                   {32803, connectBar, {}},
                                   sep(),
                                   {32951, "Delete All bar", {}},
                                   {32953, "Display All bar", {}},
                                   sep(),
                                   {32882, "Alarm &Display", {}},
                                   {32928, "&EQP Map", {}}};
    items.insert(items.end(), own.begin(), own.end());
    return {0, "&View", std::move(items)};
}

// A tool button of a command (id 0: a separator); its label is the short
// text the frame shows when the command has none.
plat::ui::ToolButton button(int id, unsigned style = plat::ui::tbs::Button) {
    // Checked first because ToolButtonText(0) would return the text 0 and give a separator a
    // label.
    if (id == 0)
        return plat::ui::ToolButton(0, {}, -1, plat::ui::tbs::Separator);
    return plat::ui::ToolButton(id, ToolButtonText(id), -1, style);
}

// The five recent-file entries of the File menus, then a separator.
std::vector<MenuItem> recentFiles() {
    std::vector<MenuItem> items;
    // Ids run from 57616 to 57620. The list ends with a separator, so the caller can put Exit
    // right after it.
    for (int i = 0; i < 5; ++i)
        items.push_back({57616 + i, "Recent File", {}});
    items.push_back(sep());
    return items;
}

// The first list is taken by value and extended, so a caller's list stays as it was unless it is
// moved in. Calls nest to chain three lists, as in the Setting menu of SensorMenu.
std::vector<MenuItem> join(std::vector<MenuItem> a, const std::vector<MenuItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The sensor window's own items: its five bars, its sensor commands and
// its settings.
std::vector<MenuItem> sensorWindowBarItems() {
    // Has a separator at both ends, since it goes between the common View items and the graph
    // items; do not add another beside it.
    return {sep(),
            {32799, "&Display bar", {}},
            {32800, "&Control bar", {}},
            {32801, "Reci&pe bar", {}},
            {32867, "T&oolbar", {}},
            {32875, "M&easurement mode bar", {}},
            sep()};
}

// Starts with a separator but has none at the end, as it closes the Sensor menu.
std::vector<MenuItem> sensorWindowSensorItems() {
    return {sep(),
            {32772, "&Control Panel...\tCtrl+C", {}},
            {32773, "&Recipe...\tCtrl+R", {}},
            {32842, "Input a &Comment...", {}},
            sep(),
            {32830, "Save Cali&bration Data...", {}},
            {32831, "Open Calib&ration Data...", {}},
            {32832, "Send Calibration &Data", {}},
            sep(),
            {32844, "T.P.&interlock Setting...", {}},
            {32845, "T.P. set&point Setting...", {}},
            {32872, "S&EM Interlock Setting...", {}},
            {32881, "T.P. coefficie&nt Setting...", {}},
            {32883, "&Analyzer Protect function...", {}},
            sep(),
            {32916, "Sensor &Unit Maintenance", {}},
            {32948, "Auto Calibration of Mass Number", {}}};
}

std::vector<MenuItem> sensorWindowSettingItems() {
    // A double && shows a plain ampersand, where a single & marks the access key. The two analog
    // output ids, 32859 and 32889, differ from 32858 and 32890 in MainMenu although the captions
    // match, so a handler for one pair does not serve the other.
    return {sep(),
            {32896, "BaseLine &Subtraction...", {}},
            {32950, "&BaseLine_SubtractionForScan...", {}},
            {32843, "Error&&Warning &Display...", {}},
            {32859, "Set analog &output conditions...", {}},
            {32889, "Set analog &output Ver.2 conditions...", {}}};
}
}  // namespace

// An entry with id 0 opens a submenu; the others carry a command id. Text after a tab shows the
// shortcut beside the item, and the key itself is not bound here.
const MenuTemplate& MainMenu() {
    static const MenuTemplate m = {IDR_MAINFRAME, {
        {0, "&File",
         join({{57601, "&Open Data File...\tCtrl+O", {}},
               {32921, "Open Data File(Combine)", {}},
               sep(),
               {32860, "Set of communication &log file...", {}},
               {57606, "P&rint Setup...", {}},
               sep()},
              join(recentFiles(), {{57665, "E&xit", {}}}))},
        {0, "&Sensor", {{32771, "Sensor &Setting...", {}}}},
        {0, "Se&tting",
         {{32806, "&Com IP Address...", {}},
          {32808, "Edit &Recipe...", {}},
          sep(),
          {32816, "&Analog Input...", {}},
          {32858, "Set analog &output conditions...", {}},
          {32890, "Set analog &output Ver.2 conditions...", {}},
          sep(),
          {32865, "Set gas &name...", {}},
          {32877, "Set Ar coefficient...", {}},
          {32861, "Setting Pressure Unit", {}},
          {32947, "Setting Gas Definitions", {}},
          sep(),
          {32923, "Password(&P)...", {}}}},
        viewMenu("&Connect Sensor bar", {{32955, "Only TrendGrap&h Set(ScanMode)", {}}}),
        helpMenu(),
    }};
    return m;
}

// Items with one caption can have different ids in the two menus: Set gas name is 32868 here and
// 32865 in MainMenu. Others, such as 32771, 32923 and 57601, are the same in both, so changing
// what those ids do affects both menus.
const MenuTemplate& SensorMenu() {
    static const MenuTemplate m = {IDR_SENSORTYPE, {
        {0, "&File",
         join({{57601, "&Open Data File...\tCtrl+O", {}},
          {32921, "Open Data File(Combine)", {}},
          {57603, "&Save\tCtrl+S", {}},
          {57604, "Save &As...", {}},
          {32839, "Save As &Text...", {}},
          sep(),
          {32841, "Page Set&up...", {}},
          {57607, "&Print...\tCtrl+P", {}},
          {57609, "Print Pre&view", {}},
          sep()},
              join(recentFiles(), {{57665, "E&xit", {}}}))},
        {0, "&Sensor", join({{32771, "Sensor &Setting...", {}},
                             sep(),
                             {32846, "&Filament On/Off \tCtrl+F", {}},
                             {32847, "&Mes. Start/Stop \tCtrl+M", {}}},
                            sensorWindowSensorItems())},
        {0, "Se&tting", join({{32786, "&Display...\tCtrl+D", {}},
                              {32868, "Set gas &name...", {}},
                              {32876, "Measurement &mode...", {}},
                              {32920, "Optional &IP Address Setting", {}}},
                             join(sensorWindowSettingItems(),
                                  {sep(),
                                   {32923, "Password(&P)...", {}},
                                   sep(),
                                   {32855, "&Initial value setting of He sensitivity calibration...", {}},
                                   {32856, "Set &He sensitivity calibration conditions...", {}}}))},
        {0, "&Local Mode Setting", {{32869, "&ANY mass number...", {}}, {32871, "&Sensitivity Factor...", {}}}},
        viewMenu("&Sensor connect bar", join(sensorWindowBarItems(),
                                             {{32955, "Only Grap&h Set", {}},
                                              {32957, "Only Graph", {}},
                                              sep(),
                                              {32857, "Sensitivity calibration &log", {}}})),
        {0, "&Window", {{57650, "&Cascade", {}}, {32849, "&Tile", {}}}},
        helpMenu(),
    }};
    return m;
}

// Order is what counts here: ToolButtonText turns a position into the button number, and
// SensorToolBar adds its buttons in this order. The 32 ids come in pieces, so the number cannot be
// found by subtraction: 32805 is 4, 32906 is 9 and 32929 is 17. Putting an id in the middle
// renumbers those after it.
const std::vector<int>& ConnectCommandIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> v = {32784, 32785, 32804, 32805, 32851, 32852, 32853, 32854};
        for (int id = 32906; id <= 32913; ++id)
            v.push_back(id);
        for (int id = 32929; id <= 32944; ++id)
            v.push_back(id);
        return v;
    }();
    return ids;
}

const ToolBarTemplate& FileToolBar() {
    static const ToolBarTemplate t = [] {
        ToolBarTemplate b;
        b.id = IDR_MAINFRAME;
        b.title = "File";
        // A 0 in the list becomes a separator through button().
        for (int id : {57601, 57603, 0, 57607, 57609, 0, 57664})
            b.buttons.push_back(button(id));
        return b;
    }();
    return t;
}

// Holds the 32 connect buttons, a separator, a plain CH button and a Graph button that can stay
// pressed like the connect ones. Building it calls ToolButtonText, which in turn uses
// ConnectCommandIds; function statics make sure each table exists before it is read, whichever is
// called first.
const ToolBarTemplate& SensorToolBar() {
    static const ToolBarTemplate t = [] {
        ToolBarTemplate b;
        b.id = IDR_SENSOR_BAR;
        b.title = "Sensor connection";
        // The connect buttons show pressed while their sensor is connected.
        for (int id : ConnectCommandIds())
            b.buttons.push_back(button(id, plat::ui::tbs::Check));
        b.buttons.push_back(button(0));
        b.buttons.push_back(button(32954));
        b.buttons.push_back(button(32960, plat::ui::tbs::Check));
        return b;
    }();
    return t;
}

// Tries three sources in turn: the fixed names, then the place in ConnectCommandIds counted from
// 1, then the id itself as digits. So 57607 gives Print, 32852 gives 6, and an id known to
// neither, say 32771, gives 32771.
std::string ToolButtonText(int id) {
    static const std::map<int, std::string> names = {
        {57601, "Open"}, {57603, "Save"}, {57607, "Print"}, {57609, "Preview"}, {57664, "About"},
        {32954, "CH"},   {32960, "Graph"}};
    if (auto it = names.find(id); it != names.end())
        return it->second;
    const auto& ids = ConnectCommandIds();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return std::to_string(i + 1);
    return std::to_string(id);
}

}  // namespace res
