/*
 * Runs the dialogs that route sensors to analog outputs and set up the two analog inputs of 32
 * sensors. The output dialogs show all their rows at once: OnInitDialog builds the mass lists from
 * members filled beforehand, and OnOK takes the chosen masses back into m_MassNo. The input
 * dialogs show one sensor at a time: ShowCurrentSensor copies an entry of m_Sensors into the
 * controls and StoreCurrentSensor copies them back. A handler that changes the sensor or mode must
 * therefore store first and show afterwards. CDlgAnalogSetRem extends this pair with the
 * interlock, pressure limits and delay, which follow the first input's gauge and mode.
 */
#include "plant/analog_dialogs.h"

#include <cmath>
#include <cstdlib>

#include "platform/core/cformat.h"
#include "platform/ui/prompts.h"
#include "resources/analog_dialog_resources.h"

namespace plant {

using plat::ui::Notification;

namespace {

// The list items are the masses themselves as text, so the selected text is turned back into the
// number; -1 means that nothing is selected.
int massOfItem(const plat::ui::Dialog& d, int list) {
    const int sel = d.GetCurSel(list);
    return sel < 0 ? -1 : std::atoi(d.GetLBText(list, sel).c_str());
}

// Fills a mass list with the masses of the channels switched on (channel 20
// left out when it is the background's) and selects `mass`, else the first.
void fillMassList(plat::ui::Dialog& d, int list, const std::array<int, 20>& on, const std::array<short, 20>& mass,
                  bool channel20, int selected) {
    d.ResetContent(list);
    // Index c stands for channel c + 1, so a limit of 19 ends the loop after channel 19.
    const int last = channel20 ? 19 : 20;
    int pick = -1;
    for (int c = 0; c < last; ++c) {
        if (!on[std::size_t(c)])
            continue;
        const int i = d.AddString(list, std::to_string(mass[std::size_t(c)]));
        // When two channels carry the same mass, the first match stays selected. The position
        // comes from AddString and not from c, because channels switched off leave no item.
        if (pick < 0 && mass[std::size_t(c)] == selected)
            pick = i;
    }
    if (d.GetCount(list) > 0)
        d.SetCurSel(list, pick < 0 ? 0 : pick);
}

void warn(const std::string& text, const std::string& caption) {
    plat::ui::MessageBox(text, caption, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

}  // namespace

// ------------------------------------------------------------ CDlgAnaloOut1

CDlgAnaloOut1::CDlgAnaloOut1(QWidget* parent) : plat::ui::Dialog(res::AnalogOut1Template(), parent) { ClearValues(); }

// The per-sensor arrays are indexed by sensor number 1 to 16, so index 0 is not used by the loops
// here. A switch of -1 stands for neither radio button chosen, 0 for off.
void CDlgAnaloOut1::ClearValues() {
    m_Switch.fill(-1);
    m_Channel = {};
    m_Range = {};
    m_MassNo = {};
    m_Connected = {};
    m_ChannelOn = {};
    m_ChannelMass = {};
    m_nSensor = 0;
    m_bChannel20 = 0;
    m_RangeNote.clear();
}

// The off button is the first of its radio group, so m_Switch becomes 0 for off and 1 for on. OnOK
// relies on this when it counts the outputs that are not 0.
void CDlgAnaloOut1::DoDataExchange(plat::ui::DataExchange& dx) {
    for (int g = 1; g <= 16; ++g) {
        const res::AnalogOutGroupIds& i = res::AnalogOutGroup(g);
        plat::ui::DDX_Text(&dx, i.chEdit, m_Channel[std::size_t(g)]);
        plat::ui::DDX_Text(&dx, i.rangeEdit, m_Range[std::size_t(g)]);
        plat::ui::DDX_Radio(&dx, i.off, m_Switch[std::size_t(g)]);
    }
    plat::ui::DDX_Text(&dx, res::IDC_AO1_RANGE_NOTE, m_RangeNote);
}

bool CDlgAnaloOut1::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    for (int g = 1; g <= 16; ++g) {
        const res::AnalogOutGroupIds& i = res::AnalogOutGroup(g);
        // The spin limits repeat the ranges that OnOK tests. The test is still needed because a
        // number can also be typed into the edit field.
        SetRange(i.chSpin, 1, 4);
        SetRange(i.rangeSpin, -14, 1);
        const std::size_t s = std::size_t(g);
        ResetContent(i.massList);
        if (m_Connected[s])
            fillMassList(*this, i.massList, m_ChannelOn[s], m_ChannelMass[s], m_bChannel20 != 0, m_MassNo[s]);
        else
            EnableDlgItem(i.massList, false);
        // With m_nSensor above 0 only that sensor's group can be edited; with 0 no group is
        // locked. The mass list needs both conditions, otherwise this step would enable the empty
        // list of a sensor that is not connected.
        if (m_nSensor > 0) {
            const bool mine = g == m_nSensor;
            for (int id : {i.box, i.off, i.on, i.chLabel, i.chEdit, i.chSpin, i.massLabel, i.rangeLabel, i.rangeEdit,
                           i.rangeSpin})
                EnableDlgItem(id, mine);
            EnableDlgItem(i.massList, mine && m_Connected[s]);
        }
    }
    return true;
}

// The checks run from single fields to combinations, and the first failure keeps the dialog open.
// By then UpdateData has already overwritten the exchanged members, while m_MassNo changes only
// after all checks have passed.
void CDlgAnaloOut1::OnOK() {
    if (!UpdateData(true))
        return;
    // Channel and range are tested for all 16 sensors, including those switched off or locked, so
    // the values filled in beforehand must be in range for them too.
    for (int g = 1; g <= 16; ++g)
        if (m_Channel[std::size_t(g)] < 1 || m_Channel[std::size_t(g)] > 4) {
            warn(plat::cformat("Set the output channel of sensor %d to 1 to 4.", g), "Improper setting of output channel");
            GotoDlgCtrl(res::AnalogOutGroup(g).chEdit);
            return;
        }
    for (int g = 1; g <= 16; ++g)
        if (m_Range[std::size_t(g)] < -14 || m_Range[std::size_t(g)] > 1) {
            warn(plat::cformat("Set the range of sensor %d to 1 to - 14.", g), "Improper setting of range");
            GotoDlgCtrl(res::AnalogOutGroup(g).rangeEdit);
            return;
        }
    // Five outputs switched on would have to share one of the four channels anyway. Counting first
    // gives the user the message about the number of outputs instead of the one about a shared
    // channel.
    int on = 0;
    for (int g = 1; g <= 16; ++g)
        on += m_Switch[std::size_t(g)] != 0;
    if (on > 4) {
        warn("The maximum number of channels that permits analog output is 4. \nDecrease the number of times by which "
             "the output can be turned on to within 4.",
             "Improper setting of output conditions");
        return;
    }
    // For example, sensors 2 and 5 both on with channel 3 give users = 2 at ch = 3 and are
    // refused. If sensor 5 is off, its channel number does not count.
    for (int ch = 1; ch <= 4; ++ch) {
        int users = 0;
        for (int g = 1; g <= 16; ++g)
            users += m_Switch[std::size_t(g)] != 0 && m_Channel[std::size_t(g)] == ch;
        if (users > 1) {
            warn("Multiple sensors are so set as to output to the same channel. Change the setting.",
                 "Improper setting of output conditions");
            return;
        }
    }
    for (int g = 1; g <= 16; ++g) {
        if (!m_Connected[std::size_t(g)])
            continue;
        const int mass = massOfItem(*this, res::AnalogOutGroup(g).massList);
        // Without a selection massOfItem gives -1 and the mass held before stays, so an empty list
        // does not wipe the setting.
        if (mass >= 0 || GetCurSel(res::AnalogOutGroup(g).massList) >= 0)
            m_MassNo[std::size_t(g)] = mass;
    }
    plat::ui::Dialog::OnOK();
}

// ------------------------------------------------------------ CDlgAnaloOut2

CDlgAnaloOut2::CDlgAnaloOut2(QWidget* parent) : plat::ui::Dialog(res::AnalogOut2Template(), parent) {}

// Unlike the first output dialog, switches and polarities are cleared to 0, which selects the
// first button of each group: off and low.
void CDlgAnaloOut2::ClearValues() {
    m_ListFlag = {};
    m_MassNo = {};
    m_ChannelOn = {};
    m_ChannelMass = {};
    m_Switch = {};
    m_Polarity = {};
    m_bChannel20 = 0;
    m_nSensor = 0;
}

void CDlgAnaloOut2::DoDataExchange(plat::ui::DataExchange& dx) {
    for (int k = 0; k < 4; ++k) {
        plat::ui::DDX_Radio(&dx, res::IDC_AO2_OFF[k], m_Switch[std::size_t(k)]);
        plat::ui::DDX_Radio(&dx, res::IDC_AO2_LOW[k], m_Polarity[std::size_t(k)]);
    }
}

// Only rows whose m_ListFlag is 1 get a mass list; OnOK tests the same flag before it reads one.
bool CDlgAnaloOut2::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    for (int k = 0; k < 4; ++k) {
        const std::size_t i = std::size_t(k);
        const int list = res::IDC_AO2_MASS[k];
        ResetContent(list);
        if (m_ListFlag[i] == 1)
            fillMassList(*this, list, m_ChannelOn[i], m_ChannelMass[i], m_bChannel20 != 0, m_MassNo[i]);
        else
            EnableDlgItem(list, false);
    }
    // Sensor 1 keeps its four rows but cannot change the polarity of the first two. A higher
    // sensor number locks all rows, and 0 locks nothing.
    if (m_nSensor == 1) {
        for (int k = 0; k < 2; ++k) {
            EnableDlgItem(res::IDC_AO2_LOW[k], false);
            EnableDlgItem(res::IDC_AO2_HIGH[k], false);
        }
    } else if (m_nSensor > 1) {
        for (int k = 0; k < 4; ++k)
            for (int id : {res::IDC_AO2_OFF[k], res::IDC_AO2_ON[k], res::IDC_AO2_MASS[k], res::IDC_AO2_LOW[k],
                           res::IDC_AO2_HIGH[k]})
                EnableDlgItem(id, false);
    }
    return true;
}

void CDlgAnaloOut2::OnOK() {
    if (!UpdateData(true))
        return;
    // A row without a list or without a selection keeps the mass it came with.
    for (int k = 0; k < 4; ++k)
        if (m_ListFlag[std::size_t(k)] == 1 && GetCurSel(res::IDC_AO2_MASS[k]) >= 0)
            m_MassNo[std::size_t(k)] = massOfItem(*this, res::IDC_AO2_MASS[k]);
    plat::ui::Dialog::OnOK();
}

// ------------------------------------------------------------ analog inputs

double PressureStepPa(int position) { return (4.0 + 2.0 * position) / 10.0; }

// Finds the list position of a pressure, the inverse of PressureStepPa: 1.0 Pa gives 3, since (4 +
// 2 * 3) / 10 = 1.0, while 0.5 Pa lies between two steps and gives -1. The tolerance absorbs
// rounding in the stored value.
int PressureStepOf(double pa) {
    for (int k = 0; k < kPressureSteps; ++k)
        if (std::fabs(pa - PressureStepPa(k)) <= 1e-6)
            return k;
    return -1;
}

// The gauge list offers "TRD250" (code 2), whose condition is the VK4 one,
// and "WOLK" (code 3), whose condition is the ionisation gauge's.
int InterlockSlotOfGauge(int gaugeCode) { return gaugeCode == 2 ? 2 : gaugeCode == 3 ? 0 : gaugeCode; }

namespace {

// The control ids of one analog input, so that both inputs run through the same loops. pres heads
// the radio group of pres, temp and lin, which makes the mode 0, 1 or 2 in that order.
struct InputIds {
    int pres, temp, lin, gauge, tmax, tmin, a, b;
};
const InputIds kInputs[2] = {
    {res::IDC_AI1_PRES, res::IDC_AI1_TEMP, res::IDC_AI1_LINEAR, res::IDC_AI1_GAUGE, res::IDC_AI1_TMAX,
     res::IDC_AI1_TMIN, res::IDC_AI1_A, res::IDC_AI1_B},
    {res::IDC_AI2_PRES, res::IDC_AI2_TEMP, res::IDC_AI2_LINEAR, res::IDC_AI2_GAUGE, res::IDC_AI2_TMAX,
     res::IDC_AI2_TMIN, res::IDC_AI2_A, res::IDC_AI2_B},
};

// A float field read back unchanged keeps the stored double.
double keepUnchanged(double stored, float shown) { return float(stored) == shown ? stored : double(shown); }

}  // namespace

// The handlers capture k by value, since the loop variable is gone when they run. A click on any
// of the three mode buttons goes to one handler, which reads the new mode through the data
// exchange.
AnalogInputDialog::AnalogInputDialog(const plat::ui::DialogTemplate& t, QWidget* parent) : plat::ui::Dialog(t, parent) {
    OnNotify(res::IDC_AI_SENSOR, Notification::SelChange, [this](plat::ui::NotifyInfo&) { OnSensorChanged(); });
    for (int k = 0; k < 2; ++k) {
        for (int id : {kInputs[k].pres, kInputs[k].temp, kInputs[k].lin})
            OnNotify(id, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnModeClicked(); });
        OnNotify(kInputs[k].gauge, Notification::SelChange, [this, k](plat::ui::NotifyInfo&) { OnGaugeChanged(k); });
    }
}

void AnalogInputDialog::ClearValues() {
    m_Sensors = {};
    m_nCurrentSensor = 0;
    mode_ = {-1, -1};
    tmax_ = {};
    tmin_ = {};
    a_ = {};
    b_ = {};
}

void AnalogInputDialog::DoDataExchange(plat::ui::DataExchange& dx) {
    for (int k = 0; k < 2; ++k) {
        const std::size_t i = std::size_t(k);
        plat::ui::DDX_Radio(&dx, kInputs[k].pres, mode_[i]);
        plat::ui::DDX_Text(&dx, kInputs[k].tmax, tmax_[i]);
        plat::ui::DDX_Text(&dx, kInputs[k].tmin, tmin_[i]);
        plat::ui::DDX_Text(&dx, kInputs[k].a, a_[i]);
        plat::ui::DDX_Text(&dx, kInputs[k].b, b_[i]);
    }
}

// The list position is the index into m_Sensors, so "Sensor1" is entry 0. Nothing is stored before
// the first ShowCurrentSensor, as the controls do not yet hold a sensor's values.
bool AnalogInputDialog::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    ResetContent(res::IDC_AI_SENSOR);
    for (int n = 1; n <= 32; ++n)
        AddString(res::IDC_AI_SENSOR, "Sensor" + std::to_string(n));
    SetCurSel(res::IDC_AI_SENSOR, 0);
    m_nCurrentSensor = 0;
    ShowCurrentSensor();
    return true;
}

// Copies the controls into the entry of m_nCurrentSensor, which must still be the sensor on
// display. The gauge is missing here because OnGaugeChanged writes it into the entry at once. This
// base form never refuses; the derived dialog can return false.
bool AnalogInputDialog::StoreCurrentSensor(bool) {
    UpdateData(true);   // a bad entry was reported; what was read is kept
    AnalogInputEntry& e = m_Sensors[std::size_t(m_nCurrentSensor)];
    for (std::size_t i = 0; i < 2; ++i) {
        e.mode[i] = mode_[i];
        e.tmax[i] = tmax_[i];
        e.tmin[i] = tmin_[i];
        // The edit field works with a float. A stored 0.1 is shown as 0.1f and would come back as
        // about 0.1000000015; as float(0.1) equals the shown value, the stored double is kept and
        // repeated showing and storing does not change it.
        e.a[i] = keepUnchanged(e.a[i], a_[i]);
        e.b[i] = keepUnchanged(e.b[i], b_[i]);
    }
    return true;
}

// Leaves just the fields of the chosen mode open: the gauge for 0, the two T limits for 1, a and b
// for 2. With any other mode, such as -1 for none chosen, the controls stay as they are.
void AnalogInputDialog::enableByMode() {
    for (int k = 0; k < 2; ++k) {
        const int m = mode_[std::size_t(k)];
        if (m < 0 || m > 2)
            continue;
        EnableDlgItem(kInputs[k].gauge, m == 0);
        EnableDlgItem(kInputs[k].tmax, m == 1);
        EnableDlgItem(kInputs[k].tmin, m == 1);
        EnableDlgItem(kInputs[k].a, m == 2);
        EnableDlgItem(kInputs[k].b, m == 2);
    }
}

void AnalogInputDialog::ShowCurrentSensor() {
    const AnalogInputEntry& e = m_Sensors[std::size_t(m_nCurrentSensor)];
    for (std::size_t i = 0; i < 2; ++i) {
        mode_[i] = e.mode[i];
        tmax_[i] = e.tmax[i];
        tmin_[i] = e.tmin[i];
        a_[i] = float(e.a[i]);
        b_[i] = float(e.b[i]);
        // The gauge list has two items: code 2 is item 0 and any other code shows as item 1.
        // OnGaugeChanged maps them back to 2 and 3.
        SetCurSel(kInputs[i].gauge, e.gauge[i] == 2 ? 0 : 1);
    }
    enableByMode();
    // showExtra loads further exchange members in the derived dialog, so it must run before
    // UpdateData(false) writes the members to the controls.
    showExtra();
    UpdateData(false);
}

void AnalogInputDialog::OnGaugeChanged(int input) {
    AnalogInputEntry& e = m_Sensors[std::size_t(m_nCurrentSensor)];
    e.gauge[std::size_t(input)] = GetCurSel(kInputs[input].gauge) == 0 ? 2 : 3;
    // The pressure range belongs to the gauge chosen before, so a new choice starts again at 0.
    e.pressureRange[std::size_t(input)] = 0;
}

// The list already shows the new sensor, but the other controls still hold the old one. They are
// stored under the old index first; if that is refused, the list is set back and the user stays on
// the old sensor.
void AnalogInputDialog::OnSensorChanged() {
    if (!StoreCurrentSensor(true)) {
        SetCurSel(res::IDC_AI_SENSOR, m_nCurrentSensor);
        return;
    }
    const int sel = GetCurSel(res::IDC_AI_SENSOR);
    m_nCurrentSensor = sel < 0 || sel > 31 ? 0 : sel;
    ShowCurrentSensor();
}

// Storing first takes over the clicked mode and keeps what was typed; showing again then enables
// the fields of that mode.
void AnalogInputDialog::OnModeClicked() {
    StoreCurrentSensor(false);
    ShowCurrentSensor();
}

// Only the sensor on display needs storing, since the others were stored when the user left them.
void AnalogInputDialog::OnOK() {
    if (!StoreCurrentSensor(true))
        return;
    plat::ui::Dialog::OnOK();
}

CDlgAnalogSet::CDlgAnalogSet(QWidget* parent) : AnalogInputDialog(res::AnalogSetTemplate(), parent) {}

// ------------------------------------------------------------ CDlgAnalogSetRem

namespace {
// The order must match the positions array in StoreCurrentSensor, which pairs list k with field k.
const int kPressureLists[4] = {res::IDC_AI_PG_START, res::IDC_AI_PG_END, res::IDC_AI_VK4_START, res::IDC_AI_VK4_END};
// The first input's pressure interlock controls that are usable only in mode 0; showExtra switches
// them as a group.
const int kModeDependent[] = {res::IDC_AI_RANGE_START, res::IDC_AI_EMPTY1, res::IDC_AI_LABEL_START,
                              res::IDC_AI_LABEL_SEC,   res::IDC_AI_LABEL_DELAY, res::IDC_AI_LABEL_END,
                              res::IDC_AI_EMPTY2,      res::IDC_AI_RANGE_END, res::IDC_AI_DELAY,
                              res::IDC_AI_IL_HIGH,     res::IDC_AI_IL_LOW};
}  // namespace

CDlgAnalogSetRem::CDlgAnalogSetRem(QWidget* parent) : AnalogInputDialog(res::AnalogSetRemTemplate(), parent) {
    for (int id : kPressureLists)
        OnNotify(id, Notification::SelChange, [this, id](plat::ui::NotifyInfo&) { OnPressureListChanged(id); });
}

// The limits are one range in three units, tied by the factors the pressure lists use: 1e-7 to 1
// Pa times 0.0075 gives 7.5e-10 to 7.5e-3, and times 0.01 gives 1e-9 to 1e-2.
void CDlgAnalogSetRem::PressureBounds(int unit, double& lo, double& hi) {
    if (unit == 0) {
        lo = 1e-7, hi = 1;
    } else if (unit == 1) {
        lo = 7.5e-10, hi = 7.5e-3;
    } else {
        lo = 1e-9, hi = 1e-2;
    }
}

void CDlgAnalogSetRem::ClearValues() {
    AnalogInputDialog::ClearValues();
    m_nPressUnit = 0;
    interlock_ = -1;
    start_.clear();
    end_.clear();
    delay_ = 5;
    empty1_.clear();
    empty2_.clear();
}

void CDlgAnalogSetRem::DoDataExchange(plat::ui::DataExchange& dx) {
    AnalogInputDialog::DoDataExchange(dx);
    plat::ui::DDX_Radio(&dx, res::IDC_AI_IL_HIGH, interlock_);
    plat::ui::DDX_Text(&dx, res::IDC_AI_START_TEXT, start_);
    plat::ui::DDV_MaxChars(&dx, res::IDC_AI_START_TEXT, start_, 10);
    plat::ui::DDX_Text(&dx, res::IDC_AI_END_TEXT, end_);
    plat::ui::DDX_Text(&dx, res::IDC_AI_EMPTY1, empty1_);
    plat::ui::DDX_Text(&dx, res::IDC_AI_EMPTY2, empty2_);
    plat::ui::DDX_Text(&dx, res::IDC_AI_DELAY, delay_);
    plat::ui::DDV_MinMaxInt(&dx, res::IDC_AI_DELAY, delay_, 0, 30);
}

// The pressure lists are filled before the base call because that call shows the first sensor and
// selects positions in them.
bool CDlgAnalogSetRem::OnInitDialog() {
    for (int id : kPressureLists) {
        ResetContent(id);
        for (int k = 0; k < kPressureSteps; ++k) {
            const double pa = PressureStepPa(k);
            // Only the text depends on the unit, the position does not: step 3 reads "1.0",
            // "0.0075" or "0.010". Stored positions therefore stay valid when the unit changes.
            AddString(id, m_nPressUnit == 0   ? plat::cformat("%.1f", pa)
                          : m_nPressUnit == 1 ? plat::cformat("%.4f", pa * 0.0075)
                                              : plat::cformat("%.3f", pa * 0.01));
        }
    }
    return AnalogInputDialog::OnInitDialog();
}

namespace {
// A typed pressure as a number: anything that is not a finite number is 0.
double pressureOf(const std::string& text) {
    // The 0 returned for unreadable text lies below the lower limit in each unit, so a checked
    // store refuses it.
    char* end = nullptr;
    const double v = plat::strtodC(text.c_str(), &end);
    return end == text.c_str() || !std::isfinite(v) ? 0.0 : v;
}
}  // namespace

// With check set, both typed pressures must lie within PressureBounds: in Pa, a start of 0.5 with
// an end of 2 is refused because 2 exceeds 1. The base values are already stored by then, the
// extra ones not yet. Mode, gauge and list changes pass false, so a half-finished entry does not
// block them.
bool CDlgAnalogSetRem::StoreCurrentSensor(bool check) {
    AnalogInputDialog::StoreCurrentSensor(check);
    AnalogInputEntry& e = m_Sensors[std::size_t(m_nCurrentSensor)];
    if (check && e.gauge[0] != 2) {   // "WOLK" (the list shows any code but 2 as it)
        double lo = 0, hi = 0;
        PressureBounds(m_nPressUnit, lo, hi);
        const double s = pressureOf(start_), t = pressureOf(end_);
        if (s < lo || s > hi || t < lo || t > hi) {
            plat::ui::AfxMessageBox(plat::cformat("Enter a pressure value (start) between %5.2e and %5.2e", lo, hi),
                                    plat::ui::MB_OK);
            return false;
        }
    }
    e.startText = start_;
    e.endText = end_;
    // The condition goes to the slot of the current gauge, slot 2 for code 2 and slot 0 for code
    // 3, so each gauge keeps its own. With no button chosen the slot is left alone.
    if (interlock_ >= 0)
        e.interlock[std::size_t(InterlockSlotOfGauge(e.gauge[0]))] = interlock_;
    e.delay = delay_;
    int* positions[4] = {&e.pgStart, &e.pgEnd, &e.vk4Start, &e.vk4End};
    for (int k = 0; k < 4; ++k)
        if (GetCurSel(kPressureLists[k]) >= 0)
            *positions[k] = GetCurSel(kPressureLists[k]);
    return true;
}

// Loads the extra members and sets up the controls from the first input alone. The gauge decides
// between typed pressures and the VK4 lists, and the mode comes afterwards: in modes 1 and 2 it
// must override the enabling done for the gauge.
void CDlgAnalogSetRem::showExtra() {
    const AnalogInputEntry& e = m_Sensors[std::size_t(m_nCurrentSensor)];
    const bool wolk = e.gauge[0] != 2;
    start_ = e.startText;
    end_ = e.endText;
    for (int id : {res::IDC_AI_VK4_START, res::IDC_AI_VK4_END}) {
        ShowDlgItem(id, !wolk);
        EnableDlgItem(id, !wolk);
    }
    for (int id : {res::IDC_AI_START_TEXT, res::IDC_AI_END_TEXT}) {
        ShowDlgItem(id, wolk);
        EnableDlgItem(id, wolk);
    }
    ShowDlgItem(res::IDC_AI_PG_START, false);
    ShowDlgItem(res::IDC_AI_PG_END, false);
    interlock_ = e.interlock[std::size_t(InterlockSlotOfGauge(e.gauge[0]))];
    const int m = e.mode[0];
    if (m == 0) {
        for (int id : kModeDependent)
            EnableDlgItem(id, true);
    } else if (m == 1 || m == 2) {
        for (int id : kModeDependent)
            EnableDlgItem(id, false);
        for (int id : {res::IDC_AI_START_TEXT, res::IDC_AI_END_TEXT})
            EnableDlgItem(id, false);
        for (int id : kPressureLists)
            EnableDlgItem(id, false);
    }
    static const char* const kRange[2][3] = {
        {"  ( 0.4 -- 3.8 Pa ) ", "( 3.0e-3 -- 2.85e-2 )", "( 4.0e-3 -- 3.80e-2 )"},
        {" (  1e-7 -- 1 Pa  ) ", "( 7.5e-10 -- 7.5e-3 )", " (  1e-9 -- 1e-2  ) "},
    };
    const char* range = kRange[wolk ? 1 : 0][m_nPressUnit == 0 ? 0 : m_nPressUnit == 1 ? 1 : 2];
    SetDlgItemText(res::IDC_AI_RANGE_START, range);
    SetDlgItemText(res::IDC_AI_RANGE_END, range);
    // The hidden PG lists are still set to their positions, because StoreCurrentSensor reads all
    // four lists back and would otherwise store another sensor's selection.
    SetCurSel(res::IDC_AI_PG_START, e.pgStart);
    SetCurSel(res::IDC_AI_PG_END, e.pgEnd);
    SetCurSel(res::IDC_AI_VK4_START, e.vk4Start);
    SetCurSel(res::IDC_AI_VK4_END, e.vk4End);
    delay_ = e.delay;
}

// The order matters: storing under the old gauge code puts the interlock button into the old
// gauge's slot. Going from code 2 to 3, the button is saved in slot 2, the code changes, and the
// display then loads slot 0.
void CDlgAnalogSetRem::OnGaugeChanged(int input) {
    StoreCurrentSensor(false);
    AnalogInputDialog::OnGaugeChanged(input);
    ShowCurrentSensor();
}

void CDlgAnalogSetRem::OnPressureListChanged(int id) {
    AnalogInputEntry& e = m_Sensors[std::size_t(m_nCurrentSensor)];
    const int sel = GetCurSel(id);
    int* target = id == res::IDC_AI_PG_START   ? &e.pgStart
                  : id == res::IDC_AI_PG_END   ? &e.pgEnd
                  : id == res::IDC_AI_VK4_START ? &e.vk4Start
                                                : &e.vk4End;
    // A list without a selection leaves the stored position as it was.
    if (sel >= 0)
        *target = sel;
    StoreCurrentSensor(false);
    ShowCurrentSensor();
}

}  // namespace plant
