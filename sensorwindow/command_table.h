#pragma once
// The sensor window's commands in one table: every item of the window's menu
// and every button of its bars (the Display, Recipe setting, Tools and Mode
// bars, and the Sensor Control bar's FIL and MES), built from the tables the
// window's menus and bars are made from, each with what it can reach. The
// window's enable rules decide whether one runs now (ExecuteCommand /
// QueryCommand on the window); the table names them all, so that whatever
// must see every command (the holder of the unit, the step matrix) finds a
// new one by its being in the menu or on a bar.
#include <string>
#include <vector>

namespace sensorwindow {

enum class CommandReach {
    Unit,     // switches the unit or its run, changes its recipe or mode, or sends to it
    Dialog,   // opens a window or dialog; what it sends waits for its OK
    View,     // the window, its graph, bars or files only
};

struct WindowCommand {
    int id = 0;
    std::string name;     // the menu text or the button's text, without "&" and the key
    CommandReach reach = CommandReach::View;
};

// Menu items first (in menu order), then the bars' buttons not in the menu.
const std::vector<WindowCommand>& SensorWindowCommands();
// The name of a command of the table ("" when it is none of them).
std::string CommandName(int id);
CommandReach ReachOf(int id);

}  // namespace sensorwindow
