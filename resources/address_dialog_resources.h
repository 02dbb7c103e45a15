#pragma once
// Dialog templates of the sensor address dialogs, the control panel and the
// small input dialogs of the main window's subsystems.
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_COM_SELECT5 = 292;
inline constexpr int IDD_COM_SELECT6 = 293;
inline constexpr int IDD_ORIG_IP_ADDRESS = 359;
inline constexpr int IDD_ANY_MASS = 261;
inline constexpr int IDD_CALI_SET = 172;
inline constexpr int IDD_CALI_RESET = 173;
inline constexpr int IDD_CALI_END = 174;
inline constexpr int IDD_COMMENT_INPUT = 180;
inline constexpr int IDD_CONTROL_PANEL = 131;
inline constexpr int IDD_EQP_MAP = 381;

// Row k = 1..16 of "Select COM IP Address".
struct ComSelectRowIds {
    int group, fixed, variable, fixedEdit, variableEdit;
};
const ComSelectRowIds& ComSelectRow(int row);
inline constexpr int IDC_HOST_COM_LIST = 1756;
inline constexpr int IDC_PAGE_UP = 2437;
inline constexpr int IDC_PAGE_DOWN = 2438;

const plat::ui::DialogTemplate& ComSelect5Template();       // 292
const plat::ui::DialogTemplate& ComSelect6Template();       // 293, with "Host COM Port"
const plat::ui::DialogTemplate& OrigIpAddressTemplate();    // 359
const plat::ui::DialogTemplate& AnyMassTemplate();          // 261
const plat::ui::DialogTemplate& CaliSetTemplate();          // 172
const plat::ui::DialogTemplate& CaliResetTemplate();        // 173
const plat::ui::DialogTemplate& CaliEndTemplate();          // 174
const plat::ui::DialogTemplate& CommentInputTemplate();     // 180
const plat::ui::DialogTemplate& ControlPanelTemplate();     // 131
const plat::ui::DialogTemplate& EqpMapTemplate();           // 381

}  // namespace res
