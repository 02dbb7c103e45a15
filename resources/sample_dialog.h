#pragma once
// A sample dialog with one control of every kind, a sample menu, tool bar and
// string table. The layer's tests and the box demo use them; they also show
// how a program writes its own resource tables.
#include "platform/ui/command_tables.h"
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_SAMPLE = 9001;
inline constexpr int IDD_SAMPLE_PAGE1 = 9002;
inline constexpr int IDD_SAMPLE_PAGE2 = 9003;
inline constexpr int IDR_SAMPLE_MENU = 9100;
inline constexpr int IDR_SAMPLE_CHILD_MENU = 9101;
inline constexpr int IDR_SAMPLE_TOOLBAR = 9200;

// Controls of IDD_SAMPLE.
inline constexpr int IDC_SAMPLE_INT = 1001;
inline constexpr int IDC_SAMPLE_BYTE = 1002;
inline constexpr int IDC_SAMPLE_FLOAT = 1003;
inline constexpr int IDC_SAMPLE_DOUBLE = 1004;
inline constexpr int IDC_SAMPLE_NAME = 1005;
inline constexpr int IDC_SAMPLE_ENABLE = 1006;
inline constexpr int IDC_SAMPLE_PERCENT = 1007;
inline constexpr int IDC_SAMPLE_MODE_A = 1010;
inline constexpr int IDC_SAMPLE_MODE_B = 1011;
inline constexpr int IDC_SAMPLE_MODE_C = 1012;
inline constexpr int IDC_SAMPLE_START = 1020;
inline constexpr int IDC_SAMPLE_GASES = 1030;
inline constexpr int IDC_SAMPLE_CHANNELS = 1040;
inline constexpr int IDC_SAMPLE_LEVEL = 1050;
inline constexpr int IDC_SAMPLE_COUNT = 1060;
inline constexpr int IDC_SAMPLE_COUNT_SPIN = 1061;
inline constexpr int IDC_SAMPLE_PAGE_UP = 1070;
inline constexpr int IDC_SAMPLE_PROGRESS = 1080;
inline constexpr int IDC_SAMPLE_GROUP = 1090;
inline constexpr int IDC_SAMPLE_EDITABLE = 1100;
inline constexpr int IDC_SAMPLE_HISTORY = 1110;
inline constexpr int IDC_SAMPLE_LAMP = 1120;

// Controls of the two sample property pages.
inline constexpr int IDC_PAGE1_VALUE = 1201;
inline constexpr int IDC_PAGE2_VALUE = 1202;

// Sample commands.
inline constexpr int ID_SAMPLE_OPEN = 32801;
inline constexpr int ID_SAMPLE_START = 32802;
inline constexpr int ID_SAMPLE_STOP = 32803;
inline constexpr int ID_SAMPLE_VIEW_SCAN = 32804;
inline constexpr int ID_SAMPLE_VIEW_TREND = 32805;
inline constexpr int ID_SAMPLE_MARK = 32806;
inline constexpr int ID_SAMPLE_EXIT = 32807;

const plat::ui::DialogTemplate& SampleDialogTemplate();
const plat::ui::DialogTemplate& SamplePage1Template();
const plat::ui::DialogTemplate& SamplePage2Template();
const plat::ui::MenuTemplate& SampleMenu();
const plat::ui::MenuTemplate& SampleChildMenu();
const plat::ui::ToolBarTemplate& SampleToolBar();
// Registers the sample string table (status prompts and tool tips).
void RegisterSampleStrings();

}  // namespace res
