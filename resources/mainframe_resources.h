#pragma once
// Resource tables of the main window and its dialogs: dialog templates,
// menus, tool bars and the strings they show.
#include <string>
#include <vector>

#include "platform/ui/command_tables.h"
#include "platform/ui/dialog_template.h"

namespace res {

// Dialog and resource ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_SENSORTYPE = 129;
inline constexpr int IDD_SENSOR_SETTING = 130;
inline constexpr int IDD_COMM_OPEN = 143;
inline constexpr int IDD_CHILD_MSG = 144;
inline constexpr int IDR_SENSOR_BAR = 145;
inline constexpr int IDD_MAIN_MSG = 178;
inline constexpr int IDD_PLC_ERROR = 268;
inline constexpr int IDD_PRESSURE_UNIT = 256;
inline constexpr int IDD_PASSWORD = 368;
inline constexpr int IDD_COMBINE_FILE = 398;
inline constexpr int IDD_MESSAGE = 376;
inline constexpr int IDD_CHAMBER_BAR = 391;

// Status bar pane ids, in pane order (0 is the message pane).
inline constexpr int ID_SEPARATOR = 0;
inline constexpr int ID_INDICATOR_KANA = 59142;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;
inline constexpr int ID_INDICATOR_TAVIK = 59143;
inline constexpr int kStatusPanes[] = {ID_SEPARATOR,      ID_INDICATOR_KANA, ID_INDICATOR_CAPS,
                                       ID_INDICATOR_NUM,  ID_INDICATOR_SCRL, ID_INDICATOR_TAVIK};

// Menus and tool bars use the window layer's table types.
using plat::ui::MenuItem;
using plat::ui::MenuTemplate;
using plat::ui::ToolBarTemplate;

const MenuTemplate& MainMenu();         // 128: no sensor window open
const MenuTemplate& SensorMenu();       // 129: with sensor windows
const ToolBarTemplate& FileToolBar();   // 128 "File"
const ToolBarTemplate& SensorToolBar(); // 145 "Sensor connection"
// The short label a tool button shows (its command's text when it has one).
std::string ToolButtonText(int commandId);
// The command ids of the 32 connect buttons, sensor 1 first.
const std::vector<int>& ConnectCommandIds();

const plat::ui::DialogTemplate& ChamberBarTemplate();      // 391, pixel units
const plat::ui::DialogTemplate& SensorSettingTemplate();   // 130
const plat::ui::DialogTemplate& MainMessageTemplate();     // 178
const plat::ui::DialogTemplate& ChildMessageTemplate();    // 144
const plat::ui::DialogTemplate& CommOpenTemplate();        // 143
const plat::ui::DialogTemplate& MessageTemplate();         // 376
const plat::ui::DialogTemplate& PlcErrorTemplate();        // 268
const plat::ui::DialogTemplate& AboutTemplate();           // 100
const plat::ui::DialogTemplate& PasswordTemplate();        // 368
const plat::ui::DialogTemplate& PressureUnitTemplate();    // 256
const plat::ui::DialogTemplate& CombineFileTemplate();     // 398

// Registers the strings of the main window (status prompts, pane texts) and
// the dialog templates above with the window layer. Safe to call twice.
void RegisterMainFrameResources();

}  // namespace res
