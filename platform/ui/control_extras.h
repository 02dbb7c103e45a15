#pragma once
// Control facilities beyond plain access by id: tooltips whose texts a
// callback supplies when they are about to show, slider tick marks at given
// values, and date and time pickers with their data exchange.
//
//   EnableToolTips(*this, [this](int id) { return id == IDOK ? "The recipe is saved." : ""; });
//   SetTics(*this, IDC_VOLTAGE, {10, 20, 30, 40, 50, 60, 70, 80, 90});
//   DDX_DateTimeCtrl(&dx, IDC_DATE, m_tDate);          // seconds since 1970, local time
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/ui_types.h"

class QObject;
class QWidget;

namespace plat::ui {

class ControlHost;
class DataExchange;

// --- tooltips -------------------------------------------------------------------
// Asked for the text of control `id` each time its tooltip is about to show;
// an empty text shows none (TTN_NEEDTEXT).
using ToolTipTextFn = std::function<std::string(int id)>;
// Gives every control of `host` a tooltip from `needText` (null turns them off).
void EnableToolTips(ControlHost& host, ToolTipTextFn needText);
// The text the tooltip of `id` would show now (empty when none).
std::string ToolTipTextFor(ControlHost& host, int id);

// --- slider tick marks -------------------------------------------------------------
// A tick mark at `value` besides the marks at both ends (TBM_SETTIC); marks
// outside the range are kept but not drawn.
void SetTic(ControlHost& host, int id, int value);
// Replaces the marks by `values`.
void SetTics(ControlHost& host, int id, const std::vector<int>& values);
void ClearTics(ControlHost& host, int id);
// The marks set (without the two ends), in ascending order.
std::vector<int> GetTics(const ControlHost& host, int id);
// Slider pixel (x of a horizontal, y of a vertical slider) of the mark for
// `value`; -1 when the value lies outside the range.
int GetTicPixel(const ControlHost& host, int id, int value);

// --- date and time pickers -----------------------------------------------------------
// Values are std::time_t seconds, shown in local time. The date picker edits
// the date and keeps the time of day; the time picker edits the time of day
// and keeps the date.
void DtSetTime(ControlHost& host, int id, std::time_t t);
std::time_t DtGetTime(const ControlHost& host, int id);
// Limits the values the operator can enter (both ends included).
void DtSetRange(ControlHost& host, int id, std::time_t first, std::time_t last);
// Display format with the pattern letters "yyyy", "MM", "dd", "HH", "mm", "ss".
void DtSetFormat(ControlHost& host, int id, const std::string& format);

void DDX_DateTimeCtrl(DataExchange* dx, int id, std::time_t& value);

namespace detail {
// Used by the control builder.
QWidget* CreateDateTimeControl(const ControlTemplate& c, QWidget* parent);
// Connects the notifications the builder itself does not wire.
void WireExtraNotifications(ControlHost& host, const ControlTemplate& c, QWidget* w, QObject* context);
}  // namespace detail

}  // namespace plat::ui
