/*
 * Runs the dialog in which an operator sets a sensor's SEM voltage, collector, filament, emission
 * current and alarm hours. The opener fills the members and m_Link; OnInitDialog turns them into
 * slider range, enabled controls and texts, then asks the unit for its ON times. From then on the
 * handlers keep members and controls in step, with DoDataExchange as the common path both ways.
 * The slider position is the master of the SEM voltage, so a typed voltage is brought to the
 * nearest position. OnOK checks the fields, switches the emission current where the head needs it,
 * and ends the dialog, leaving the result in the members.
 */
#include "mainframe/control_panel.h"

#include <algorithm>
#include <cmath>

#include "mainframe/panel_replies.h"
#include "platform/core/cformat.h"
#include "platform/ui/control_extras.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/prompt_gate.h"
#include "platform/ui/window_hooks.h"
#include "recipes/recipe_record.h"
#include "resources/address_dialog_resources.h"

namespace {
constexpr int kSet = 1, kCancel = 2, kFilReset = 3, kSemReset = 4;
constexpr int kSemRadio = 1004, kFcRadio = 1005, kSlider = 1006, kFil1 = 1007, kFil2 = 1008;
constexpr int kRfCheck = 1009, kFilCheck = 1010, kSemCheck = 1011, kSemLabel = 1012, kSemEdit = 1013,
              kVoltText = 1014, kFilTime = 1015, kSemTime = 1016;
constexpr int kEm1 = 1017, kEm2 = 1018, kEm3 = 1019;
constexpr int kUp = 1030, kDown = 1228;
// kGain0 is the first of four consecutive ids; the set-up addresses the others as kGain0 + 1 to
// kGain0 + 3.
constexpr int kGain0 = 1231, kGainGroup = 1425;
constexpr int kAlarm1 = 2551, kAlarm2 = 2552, kAlarmSem = 2553, kHourFil = 2554, kHourSem = 2555;

void enable(CDlgConPane& d, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        d.EnableDlgItem(id, on);
}
}  // namespace

CDlgConPane::CDlgConPane(QWidget* parent) : plat::ui::Dialog(res::ControlPanelTemplate(), parent) {
    OnNotify(kSlider, plat::ui::Notification::Scroll, [this](plat::ui::NotifyInfo& n) { OnSliderMoved(n.pos); });
    OnCommand(kDown, &CDlgConPane::OnSemDown);
    OnCommand(kUp, &CDlgConPane::OnSemUp);
    OnCommand(kSemEdit, plat::ui::Notification::KillFocus, &CDlgConPane::OnSemVoltKillFocus);
    OnCommand(kSemRadio, &CDlgConPane::OnCollectorSem);
    OnCommand(kFcRadio, &CDlgConPane::OnCollectorFc);
    OnCommand(kFil1, &CDlgConPane::OnFilamentChanged);
    OnCommand(kFil2, &CDlgConPane::OnFilamentChanged);
    OnCommand(kFilReset, &CDlgConPane::OnFilReset);
    OnCommand(kSemReset, &CDlgConPane::OnSemReset);
    // A click on a check box reads that box alone. A full UpdateData(true) would also run the
    // voltage range check and could raise its box.
    OnNotify(kFilCheck, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { m_bFil = IsDlgButtonChecked(kFilCheck); });
    OnNotify(kRfCheck, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { m_bRf = IsDlgButtonChecked(kRfCheck); });
    OnNotify(kSemCheck, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { m_bSem = IsDlgButtonChecked(kSemCheck); });
    for (int id : {kEm1, kEm2})
        OnNotify(id, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) {
            // Only family 1 takes its emission choice at the click, and the old value stays when
            // neither radio is checked. The other families get it through DoDataExchange.
            if (m_nHeadFamily == 1)
                m_nEmission = IsDlgButtonChecked(kEm1) ? 0 : IsDlgButtonChecked(kEm2) ? 1 : m_nEmission;
        });
    for (int id : {kAlarm1, kAlarm2, kAlarmSem})
        OnNotify(id, plat::ui::Notification::EditChange, [this](plat::ui::NotifyInfo&) {
            // The operator's typing, not the panel writing its fields.
            if (!quiet_)
                UpdateData(true);
        });
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { PaintScale(dc); });
}

// --- the SEM scale ---------------------------------------------------------------------------

int CDlgConPane::SemStep() const { return std::max(1, m_nSemVoltStep); }
// Slider positions per 500 V: a step of 10 V gives 50. A step above 500 V would divide to 0 and
// stall the tick loop in OnInitDialog, hence the lower bound of 1.
int CDlgConPane::TickSpacing() const { return std::max(1, 500 / SemStep()); }
// With a minimum of 1000 V at position 0 and a step of 10 V, position 50 is 1000 + 50 * 10 = 1500
// V.
int CDlgConPane::VoltageOfPosition(int pos) const { return (pos - m_nSemPosMin) * SemStep() + m_nSemVoltMin; }
int CDlgConPane::PositionOfVoltage(float volts) const {
    // Inverse of VoltageOfPosition; adding 0.5 before the cut rounds to the nearest position. With
    // 1000 V at position 0 and 10 V steps, 1504 V gives 50.9 and so position 50, while 1505 V
    // gives 51. The result is not limited to the slider's range here.
    return int((double(volts) - m_nSemVoltMin) / SemStep() + m_nSemPosMin + 0.5);
}

void CDlgConPane::UpdateVoltText() {
    voltText_ = plat::cformat("V ( %4.3fkV )", double(m_fSemVolt) / 1000.0);
    SetDlgItemText(kVoltText, voltText_);
}

// The voltages are held as positive numbers and negated only for display: 1000 is drawn as "-1.0"
// and "-1000V". The scale runs from x = 80 to x = 200, so in a range of 1000 to 3000 each 500 V
// takes 30 pixels. Ranges other than the three tested below get labels at their ends only.
void CDlgConPane::PaintScale(plat::ui::DC& dc) {
    plat::ui::Font font;
    font.face = "MS Sans Serif";
    font.height = 14;
    dc.SelectFont(font);
    dc.SetBkMode(plat::ui::TRANSPARENT);
    dc.TextOut(80, 20, plat::cformat("%4.1f", -m_nSemVoltMin / 1000.0));
    dc.TextOut(200, 20, plat::cformat("%4.1f", -m_nSemVoltMax / 1000.0));
    dc.TextOut(80, 5, plat::cformat("%4.0fV", double(-m_nSemVoltMin)));
    dc.TextOut(200, 5, plat::cformat("%4.0fV", double(-m_nSemVoltMax)));
    if (m_nSemVoltMin == 1000 && m_nSemVoltMax == 3000) {
        dc.TextOut(110, 20, "-1.5");
        dc.TextOut(140, 20, "-2.0");
        dc.TextOut(170, 20, "-2.5");
    } else if (m_nSemVoltMin == 1000 && m_nSemVoltMax == 2000) {
        dc.TextOut(140, 20, "-1.5");
    } else if (m_nSemVoltMin == 500 && m_nSemVoltMax == 1500) {
        dc.TextOut(140, 20, "-1.0");
    }
}

void CDlgConPane::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Radio(&dx, kFil1, m_nFilament);
    DDX_Radio(&dx, kSemRadio, m_nCollector);
    DDX_Check(&dx, kFilCheck, m_bFil);
    DDX_Check(&dx, kRfCheck, m_bRf);
    DDX_Check(&dx, kSemCheck, m_bSem);
    DDX_Text(&dx, kSemEdit, m_fSemVolt);
    // Both limits are allowed values. The check runs only when reading, and is skipped once the
    // exchange has failed, so a field already refused does not bring up this box as well. Every
    // UpdateData(true) passes through here, whichever control caused it.
    if (dx.m_bSaveAndValidate && !dx.Failed() && (m_fSemVolt < float(m_nSemVoltMin) || m_fSemVolt > float(m_nSemVoltMax))) {
        plat::ui::MessageBox("It is outside the range where the SEM voltage can be set.", "Control Panel",
                             plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TASKMODAL);
        dx.Fail(kSemEdit);
    }
    DDX_Radio(&dx, kGain0, m_nAmpGain);
    DDX_Text(&dx, kFilTime, m_strFilTime);
    DDX_Text(&dx, kSemTime, m_strSemTime);
    DDX_Radio(&dx, kEm1, m_nEmission);
    DDX_Text(&dx, kAlarm1, m_nAlarmHours[0]);
    DDX_Text(&dx, kAlarm2, m_nAlarmHours[1]);
    DDX_Text(&dx, kAlarmSem, m_nAlarmHours[2]);
}

// Knows nothing of an empty SEM range: a caller that switches the controls on must disable the
// voltage controls again when SemRangeEmpty() holds.
void CDlgConPane::EnableSemControls(bool on) {
    enable(*this, {kSemCheck, kSlider, kSemLabel, kSemEdit, kDown, kUp}, on);
}

// --- initialisation --------------------------------------------------------------------------

bool CDlgConPane::HostTrendMeasuring() const {
    // While this holds, a failed ON-time query shows no box, and the queries leave the
    // communication-error status as it is.
    return m_bHostComFlag && m_bMeasuring && m_nMode == recipes::ModeTrend;
}

// The order matters: the slider fixes the voltage first, the enabling rules follow from general to
// special, and the fields are written before the unit is queried. quiet_ stays true throughout, so
// writing the alarm fields does not read half-prepared controls back into the members.
bool CDlgConPane::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Control Panel  Sensor %d", m_nSensor));

    // The slider, its ticks (one per 500 V) and the voltage of its position.
    const int lo = m_nSemPosMin, hi = std::max(m_nSemPosMin, m_nSemPosMax);
    SetRange(kSlider, lo, hi);
    std::vector<int> ticks;
    // The upper end is not in the list: positions 0 to 200 with a spacing of 50 give 0, 50, 100
    // and 150. When both ends are equal the loop adds nothing, and the single tick comes from the
    // test after it.
    for (int p = lo; p < hi; p += TickSpacing())
        ticks.push_back(p);
    if (hi == lo)
        ticks.push_back(lo);
    plat::ui::SetTics(*this, kSlider, ticks);
    // std::clamp needs lo <= hi, which the std::max in hi ensures even if the opener's limits are
    // reversed.
    m_nSemPos = std::clamp(m_nSemPos, lo, hi);
    inSlider_ = true;
    SetPos(kSlider, m_nSemPos);
    inSlider_ = false;
    // Replaces whatever voltage the opener left in m_fSemVolt; the position decides.
    m_fSemVolt = float(VoltageOfPosition(m_nSemPos));
    UpdateVoltText();

    if (!m_bSemFitted) {
        EnableDlgItem(kSemRadio, false);
        EnableSemControls(false);
        ShowDlgItem(kAlarmSem, false);
        ShowDlgItem(kHourSem, false);
    }
    if (m_nFilaments < 2) {
        EnableDlgItem(kFil2, false);
        ShowDlgItem(kAlarm2, false);
    } else {
        // One alarm field is visible at a time, that of the chosen filament; OnFilamentChanged
        // swaps them later.
        ShowDlgItem(m_nFilament == 1 ? kAlarm1 : kAlarm2, false);
    }
    if (m_nCollector == 1)
        EnableSemControls(false);
    // A type whose SEM codes leave nothing to choose offers no voltage.
    if (SemRangeEmpty())
        enable(*this, {kSlider, kSemLabel, kSemEdit, kDown, kUp}, false);
    if (!m_bFcAllowed)
        EnableDlgItem(kFcRadio, false);

    const std::initializer_list<int> gains = {kGain0, kGain0 + 1, kGain0 + 2, kGain0 + 3};
    // Data from a file can only be viewed: the settings are disabled, and the unit is not asked
    // for its ON times.
    if (m_bFromFile) {
        enable(*this, {kSemCheck, kSlider, kSemEdit, kUp, kDown, kFilCheck, kRfCheck, kFil1, kFil2, kSemRadio, kFcRadio, kSet,
                       kAlarm1, kAlarm2, kAlarmSem},
               false);
        enable(*this, gains, false);
        SetEmissionRadios();
        SetDlgItemText(kCancel, "Close");
    } else {
        SetEmissionRadios();
        if (m_nMode == recipes::ModeDegas) {
            enable(*this, {kSemCheck, kSlider, kSemEdit, kUp, kDown, kFilCheck, kRfCheck}, false);
            if (m_bMeasuring) {
                enable(*this, {kFil1, kFil2, kSet}, false);
                SetDlgItemText(kCancel, "Close");
            }
            enable(*this, gains, false);
            enable(*this, {kSemRadio, kFcRadio}, false);
        } else if (m_bFilButtonOn) {
            // With the FIL button on, the switch selection, filament, collector and gain are
            // locked, but the SEM voltage can still be set unless a calibration is measuring.
            enable(*this, {kFilCheck, kRfCheck, kSemCheck, kFil1, kFil2, kSemRadio, kFcRadio}, false);
            enable(*this, gains, false);
            if (m_nMode == recipes::ModeCalibration && m_bMeasuring) {
                enable(*this, {kSemCheck, kSlider, kSemEdit, kUp, kDown, kSet}, false);
                SetDlgItemText(kCancel, "Close");
            }
        }
        // The resets are refused while the filament is lit or the unit
        // measures, also when a failed query below ends the set-up.
        EnableDlgItem(kFilReset, !m_bFilButtonOn && !m_bMeasuring);
        EnableDlgItem(kSemReset, m_bSemFitted && !m_bMeasuring && !m_bSemOn);
        // Set reads every control back, also when a failed query below ends
        // the set-up: the controls hold the panel's values (the voltage of the
        // slider's position among them) before anything is asked of the unit.
        WriteFields();
        // A failed query does not close the panel. It returns before the hour texts are made, so
        // quiet_ has to be released here too, or typed alarm hours would not be read as they
        // change.
        if (!QueryOnTimes()) {
            queryFailed_ = true;
            quiet_ = false;
            return true;
        }
    }

    if (m_bFromFile) {
        EnableDlgItem(kFilTime, false);
        m_strFilTime = m_nFilament == 1 ? "FIL2 : -- hour" : "FIL1 : -- hour";
        m_strSemTime = "SEM  : -- hour";
        enable(*this, {kSemTime, kFilReset, kSemReset}, false);
    } else {
        m_strFilTime = m_nFilament == 1 ? plat::cformat("FIL2 : %ld hour", m_nFil2Hours)
                                        : plat::cformat("FIL1 : %ld hour", m_nFil1Hours);
        if (m_bSemFitted) {
            m_strSemTime = plat::cformat("SEM  : %ld hour", m_nSemHours);
            EnableDlgItem(kSemTime, true);
        } else {
            m_strSemTime = "SEM  : 0 hour";
            EnableDlgItem(kSemTime, false);
        }
    }
    // Holding Ctrl while the panel opens shows the amplifier gain radios. Whether they are enabled
    // was settled above and is not changed here.
    if (plat::ui::IsCtrlHeld()) {
        ShowDlgItem(kGainGroup, true);
        for (int id : gains)
            ShowDlgItem(id, true);
    }
    WriteFields();
    quiet_ = false;
    return true;
}

void CDlgConPane::WriteFields() {
    // The former value is restored instead of false, so a call during the set-up does not end the
    // quiet phase early.
    const bool was = quiet_;
    quiet_ = true;
    UpdateData(false);
    quiet_ = was;
}

// Shows, enables or hides the three emission radios by head family: 'E' is enabled, 'D' visible
// but disabled, 'H' hidden. A choice is possible only while the unit is not measuring and the data
// are not from a file.
void CDlgConPane::SetEmissionRadios() {
    const bool viewOnly = m_bFromFile != 0;
    const bool still = !m_bMeasuring && !viewOnly;
    auto state = [this](int id, char s) {
        if (s == 'H') {
            ShowDlgItem(id, false);
        } else {
            ShowDlgItem(id, true);
            EnableDlgItem(id, s == 'E');
        }
    };
    switch (m_nHeadFamily) {
    case 1:
        state(kEm1, still ? 'E' : 'D');
        state(kEm2, still ? 'E' : 'D');
        state(kEm3, 'H');
        break;
    case 3:
        SetDlgItemText(kEm1, "50uA");
        SetDlgItemText(kEm2, "500uA");
        state(kEm1, still ? 'E' : 'D');
        if (still && m_nIonVoltage == 70) {
            state(kEm2, 'E');
            state(kEm3, 'E');
        } else {
            // Without 70 V only the first current is offered, so another selection falls back to
            // 0. The member changes before WriteFields runs, so the radio shows it, but the panel
            // has sent nothing yet; hence the request to press Set.
            if (still && m_nEmission != 0) {
                m_nEmission = 0;
                plat::ui::MessageBox("Emission current is set to 50uA. Press the [Set] button.");
            }
            state(kEm2, 'D');
            state(kEm3, 'D');
        }
        break;
    case 4:
        SetDlgItemText(kEm1, "50uA");
        SetDlgItemText(kEm2, "500uA");
        state(kEm1, still ? 'E' : 'D');
        state(kEm2, still ? 'E' : 'D');
        state(kEm3, 'H');
        break;
    case 5:
        SetDlgItemText(kEm1, "10uA");
        state(kEm1, 'D');
        state(kEm2, 'D');
        state(kEm3, 'D');
        break;
    default:
        state(kEm1, viewOnly ? 'H' : 'D');
        state(kEm2, viewOnly ? 'H' : 'D');
        state(kEm3, 'H');
        break;
    }
}

bool CDlgConPane::ParseOnTimeHours(std::string_view reply, long& hours) { return panelreplies::OnTimeHours(reply, hours); }

bool CDlgConPane::ZrAllowsEmission(std::string_view reply) { return panelreplies::ZrAllowsEmission(reply); }

void CDlgConPane::ReportCommError(const std::string& command) {
    if (HostTrendMeasuring())
        return;
    // Each link function is tested first because calling an empty std::function throws.
    if (m_Link.setCommError)
        m_Link.setCommError(true);
    const std::string text =
        plat::cformat("Sensor%d\nThe communication error occurred in the %s command.", m_nSensor, command.c_str());
    sensorwindow::PromptGate::Instance().Box(nullptr, text, "Communication error",
                                             plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
    if (m_Link.logCommError)
        m_Link.logCommError(text);
}

// Asks for the hours of each fitted part in turn and stops at the first failure; hours read before
// it are kept. With one filament and no SEM, only "LF1" is sent.
bool CDlgConPane::QueryOnTimes() {
    struct Query {
        const char* command;
        long* hours;
        bool wanted;
    };
    const Query queries[] = {{"LF1", &m_nFil1Hours, true},
                             {"LF2", &m_nFil2Hours, m_nFilaments >= 2},
                             {"LS", &m_nSemHours, m_bSemFitted != 0}};
    for (const Query& q : queries) {
        if (!q.wanted)
            continue;
        std::string reply;
        long hours = 0;
        // No exchange function, a failed exchange and an unreadable reply all count as the same
        // failure. The hours go into a local first, so a bad reply cannot disturb the member.
        const bool ok = m_Link.exchange && m_Link.exchange(q.command, reply) && ParseOnTimeHours(reply, hours);
        if (!ok) {
            ReportCommError(q.command);
            if (m_Link.pause)
                m_Link.pause(10);
            return false;
        }
        *q.hours = hours;
        if (!HostTrendMeasuring() && m_Link.setCommError)
            m_Link.setCommError(false);
        if (m_Link.pause)
            m_Link.pause(10);
    }
    return true;
}

// --- handlers --------------------------------------------------------------------------------

void CDlgConPane::OnSliderMoved(int pos) {
    // Set while the panel itself positions the slider, so that its own move is not handled as the
    // operator's.
    if (inSlider_)
        return;
    m_nSemPos = pos;
    m_fSemVolt = float(VoltageOfPosition(pos));
    UpdateVoltText();
    // Only the voltage: the other fields keep what the operator has set on screen.
    SetDlgItemText(kSemEdit, plat::cformat("%g", double(m_fSemVolt)));
}

// Moves one position and stops at the limit. OnSliderMoved is called directly, so voltage and
// texts follow whether or not SetPos sends a notification.
void CDlgConPane::OnSemDown() {
    const int pos = GetPos(kSlider);
    if (pos > m_nSemPosMin) {
        SetPos(kSlider, pos - 1);
        OnSliderMoved(GetPos(kSlider));
    }
}

void CDlgConPane::OnSemUp() {
    const int pos = GetPos(kSlider);
    if (pos < m_nSemPosMax) {
        SetPos(kSlider, pos + 1);
        OnSliderMoved(GetPos(kSlider));
    }
}

// Brings the voltage to a slider step: with 10 V steps from 1000 V, a typed 1504 becomes 1500.
// WriteFields then rewrites all fields from the members, so call this only after a successful
// UpdateData(true), or unread entries on screen are lost.
void CDlgConPane::ApplyVoltageField() {
    inSlider_ = true;
    SetPos(kSlider, PositionOfVoltage(m_fSemVolt));
    inSlider_ = false;
    // The position is read back from the control, so the voltage matches where the slider really
    // stands.
    m_nSemPos = GetPos(kSlider);
    m_fSemVolt = float(VoltageOfPosition(m_nSemPos));
    UpdateVoltText();
    WriteFields();
}

void CDlgConPane::OnSemVoltKillFocus() {
    // The edit can also lose focus because the dialog is closing; an ended dialog must not check
    // the voltage and raise the range box.
    if (HasEnded() || !UpdateData(true))
        return;
    ApplyVoltageField();
}

void CDlgConPane::OnCollectorSem() {
    EnableSemControls(true);
    // EnableSemControls has just enabled everything; with an empty range only the SEM check box
    // may remain usable.
    if (SemRangeEmpty())
        enable(*this, {kSlider, kSemLabel, kSemEdit, kDown, kUp}, false);
    m_nCollector = 0;
    UpdateData(true);
}

void CDlgConPane::OnCollectorFc() {
    EnableSemControls(false);
    m_nCollector = 1;
    UpdateData(true);
}

// Uses the hours already held, without a new query, and swaps the alarm field to match the
// filament.
void CDlgConPane::OnFilamentChanged() {
    m_nFilament = IsDlgButtonChecked(kFil1) ? 0 : 1;
    m_strFilTime = m_nFilament == 0 ? plat::cformat("FIL1 : %ld hour", m_nFil1Hours)
                                    : plat::cformat("FIL2 : %ld hour", m_nFil2Hours);
    ShowDlgItem(kAlarm1, m_nFilament == 0);
    ShowDlgItem(kAlarm2, m_nFilament == 1);
    SetDlgItemText(kFilTime, m_strFilTime);
}

// Acts on the filament selected in the panel, even if Set has not been pressed yet. The hours
// shown become 0 only after the command succeeded; sendCommand reports its own failure, so nothing
// is shown here.
void CDlgConPane::OnFilReset() {
    const int fil = m_nFilament + 1;
    if (plat::ui::MessageBox(plat::cformat("Can FIL%d ON integral time be initialized to 0 (hour)?", fil),
                             "Confirm resetting of FIL ON integral time",
                             plat::ui::MB_YESNO | plat::ui::MB_ICONEXCLAMATION) != plat::ui::IDYES)
        return;
    const std::string command = fil == 2 ? "FR2" : "FR1";
    const std::string operation = plat::cformat("Resetting of FIL%d ON integral time", fil == 2 ? 2 : 1);
    if (!m_Link.sendCommand || !m_Link.sendCommand(command, operation))
        return;
    (fil == 2 ? m_nFil2Hours : m_nFil1Hours) = 0;
    m_strFilTime = plat::cformat("FIL%d : %ld hour", fil == 2 ? 2 : 1, 0L);
    SetDlgItemText(kFilTime, m_strFilTime);
}

void CDlgConPane::OnSemReset() {
    if (plat::ui::MessageBox("Can SEM ON integral time be initialized to 0 (hour)?", "Confirm resetting of SEM ON integral time",
                             plat::ui::MB_YESNO | plat::ui::MB_ICONEXCLAMATION) != plat::ui::IDYES)
        return;
    // As for the filament, a refused or unavailable command leaves the hours as they were.
    if (!m_Link.sendCommand || !m_Link.sendCommand("SR", "Resetting of SEM ON integral time"))
        return;
    m_nSemHours = 0;
    m_strSemTime = plat::cformat("SEM  : %ld hour", 0L);
    SetDlgItemText(kSemTime, m_strSemTime);
}

void CDlgConPane::OnOK() {
    // Everything is checked before anything goes to the sensor.
    if (!UpdateData(true))
        return;
    // Set can come while the voltage edit still has the focus, so the typed value is brought to a
    // slider step here as well.
    ApplyVoltageField();
    m_nSemPos = GetPos(kSlider);
    if (m_nHeadFamily == 1 && m_Link.readMultiLine) {
        std::string reply;
        // The current is switched only if the head's "ZR" reply allows it; otherwise no switch
        // command goes out and the panel goes on to close.
        if (m_Link.readMultiLine("ZR", reply) && ZrAllowsEmission(reply)) {
            const std::string command = m_nEmission != 0 ? "ZB1,007,104" : "ZB1,007,108";
            std::string answer;
            // A refused switch leaves the panel open: nothing is stored as if
            // the sensor had taken the new current.
            if (!m_Link.readMultiLine(command, answer) || !panelreplies::Acknowledged(answer)) {
                ReportCommError(command);
                return;
            }
        }
    }
    // The controls are read once more after the exchange with the sensor, so the members handed to
    // the opener match the screen at closing.
    if (!UpdateData(true))
        return;
    EndDialog(plat::ui::IDOK);
}
