/*
 * Runs the analog settings dialogs: each command copies the application's settings into a dialog,
 * shows it modally and, after IDOK, copies the values back and stores them. Any other result
 * returns before a setting, a board or a file is touched. The output commands also point the alarm
 * state of connected documents at the chosen masses and bring the boards into line, then write
 * their INI files, while the input commands save the sensor profiles. Dialog objects are kept
 * between uses and cleared before each new filling. The boards are optional; without them the
 * settings are still edited and saved.
 */
#include "plant/analog_settings.h"
#include "platform/core/settings_write.h"

#include <cmath>
#include <iostream>

#include "acquisition/alarm_state.h"
#include "acquisition/analog_start.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/analog_dialogs.h"
#include "plant/analog_out.h"
#include "platform/core/cformat.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/dialog.h"
#include "resources/analog_dialog_resources.h"

namespace plant {

namespace {

// Not owned: whoever sets it keeps the object alive and sets it back to null before destroying it.
AnalogSettingsCommands* g_commands = nullptr;

// Pressure unit factors: Pa to the display unit and back.
double toUnit(int unit) { return unit == 0 ? 1.0 : unit == 1 ? 0.0075 : 0.01; }
// The two Torr factors are rounded, so a round trip is not exact: 1 Pa becomes 0.0075 Torr and
// comes back as 0.9999 Pa. This is one reason why pressureBack compares texts first.
double fromUnit(int unit) { return unit == 0 ? 1.0 : unit == 1 ? 133.32 : 100.0; }

// A stored pressure as the dialog shows it: two decimals, a two-digit
// exponent, nine characters.
std::string pressureText(double pa, int unit) { return plat::cformat2("%9.2e", pa * toUnit(unit)); }

// A text back to Pa: unchanged, the stored value stays; not a finite
// number, 0.
double pressureBack(const std::string& text, const std::string& shown, double stored, int unit) {
    // The text holds just two decimals: a stored 1.234e-5 Pa is shown as 1.23e-05, and converting
    // that back would change the setting each time the dialog is confirmed.
    if (text == shown)
        return stored;
    char* end = nullptr;
    const double v = plat::strtodC(text.c_str(), &end);
    // No number at the start, infinity and NaN all end here. Text after a valid number is ignored.
    if (end == text.c_str() || !std::isfinite(v))
        return 0.0;
    return v * fromUnit(unit);
}

// Works like pressureBack for the list positions: a position left as it was shown keeps the stored
// pressure, even one that is not among the steps. A position outside the list gives 1 Pa.
double stepBack(int position, int shown, double stored) {
    if (position == shown)
        return stored;
    return position >= 0 && position < kPressureSteps ? PressureStepPa(position) : 1.0;
}

// A pressure that matches no step is shown at position 3. The same function must supply `shown` to
// stepBack, or an untouched list would look changed.
int shownStep(double pa) {
    const int k = PressureStepOf(pa);
    return k < 0 ? 3 : k;
}

// Takes the recipe in force in the document; the switches are reduced to 0 or 1.
void copyChannels(const CVarnixMVXDoc& d, std::array<int, 20>& on, std::array<short, 20>& mass) {
    for (int c = 0; c < 20; ++c) {
        on[std::size_t(c)] = d.AppliedRecipe.channelOn[c] != 0;
        mass[std::size_t(c)] = d.AppliedRecipe.channelMass[c];
    }
}

// The record index of the last trend channel carrying `mass`; `keep` when
// none does.
int indexOfMass(const CVarnixMVXDoc& d, int mass, int keep) {
    // The loop does not stop at a match, so of two channels with the same mass the higher one
    // counts. The channel number is then turned into a record index, which is what the alarm state
    // holds.
    int channel = -1;
    for (int c = 0; c < 20; ++c)
        if (d.AppliedRecipe.channelMass[c] == mass)
            channel = c;
    return channel < 0 ? keep : acq::RecordIndexOfChannel(d, channel);
}

bool saveIni(const plat::IniDocument& ini, const std::string& path) { return plat::SaveSettingsFile(ini, path); }

void putBoardStatus(plat::IniDocument& ini, const CVarnixMVXApp& app) {
    // DeviceName is a fixed array; strnlen keeps the read inside it even when the name fills it
    // without a closing zero.
    ini.setString("BoardStatus", "DeviceName", std::string(app.DeviceName, strnlen(app.DeviceName, sizeof app.DeviceName)));
    ini.setInt("BoardStatus", "BoardId", app.BoardId);
}

}  // namespace

void SetAnalogSettings(AnalogSettingsCommands* commands) { g_commands = commands; }
AnalogSettingsCommands* TheAnalogSettings() { return g_commands; }

AnalogSettingsCommands::AnalogSettingsCommands(CVarnixMVXApp& app, AnalogBoards* boards) : app_(app), boards_(boards) {
    // The dialogs are built from these templates, so they are registered before the first command
    // can create one.
    res::RegisterAnalogDialogTemplates();
}

AnalogSettingsCommands::~AnalogSettingsCommands() {
    // A QPointer turns null when the owner window has already destroyed the dialog, so nothing is
    // deleted twice.
    delete out1Dialog_.data();
    delete out2Dialog_.data();
    delete inputDialog_.data();
    delete conditionsDialog_.data();
}

// Returns the one kept dialog of this type, ready to be filled. It is created at first use, and
// again if the former owner window was destroyed and took it along.
template <class D>
D& AnalogSettingsCommands::dialogFor(QPointer<D>& kept) {
    QWidget* owner = parent ? parent() : nullptr;
    if (kept.isNull()) {
        kept = new D(owner);
        return *kept;
    }
    // The owner can differ from the last call. setParent without flags would reset the window
    // flags and make the dialog a plain child widget, so the present ones are passed on.
    if (kept->parentWidget() != owner)
        kept->setParent(owner, kept->windowFlags());
    // Callers do not fill each member: m_Connected, for one, is set for connected sensors alone,
    // so a 1 from the last use would remain without this.
    kept->ClearValues();
    kept->RestoreTemplateStates();
    return *kept;
}

// Gives null for a number outside 1..32 and for a sensor that is not connected. Callers take null
// to mean that there are no channels to offer and no alarm state to update.
CVarnixMVXDoc* AnalogSettingsCommands::documentOf(int sensor) const {
    if (sensor < 1 || sensor > 32 || !app_.Link[std::size_t(sensor)].Connected.load())
        return nullptr;
    return app_.Link[std::size_t(sensor)].Doc;
}

bool AnalogSettingsCommands::channel20(const CVarnixMVXDoc* doc) const {
    return doc && app_.BackgroundMassNo != 0 && backgroundChannel && backgroundChannel(*doc);
}

// ------------------------------------------------------------ files

bool AnalogSettingsCommands::WriteAnalogOutIni(const CVarnixMVXApp& app, int onlySensor) {
    const std::string path = app.SettingsFile("AnalogOut.INI");
    // The present file is loaded first, so the sections of sensors skipped below keep their values
    // when the whole document is saved.
    plat::IniDocument ini = plat::IniDocument::load(path);
    putBoardStatus(ini, app);
    for (int n = 1; n <= 32; ++n) {
        // 0 writes all 32 sensors, another number just that one.
        if (onlySensor != 0 && n != onlySensor)
            continue;
        const std::string sec = "Sensor" + std::to_string(n);
        const AnalogOutputAssignment& a = app.AnaOut[std::size_t(n)];
        ini.setInt(sec, "OutFlag", a.OutFlag);
        ini.setInt(sec, "OutCHNo", a.OutCHNo);
        ini.setInt(sec, "OutMassNo", a.OutMassNo);
        ini.setInt(sec, "OutRange", a.OutRange);
    }
    return saveIni(ini, path);
}

bool AnalogSettingsCommands::WriteAnalogOut2Ini(const CVarnixMVXApp& app) {
    const std::string path = app.SettingsFile("AnalogOut2.INI");
    plat::IniDocument ini = plat::IniDocument::load(path);
    putBoardStatus(ini, app);
    for (int ch = 1; ch <= 4; ++ch) {
        const std::string sec = "Ch" + std::to_string(ch);
        ini.setInt(sec, "OutFlag", app.AnaOut2Ch[std::size_t(ch)].OutFlag);
        ini.setInt(sec, "OutMassNo", app.AnaOut2Ch[std::size_t(ch)].OutMassNo);
    }
    // These section names are part of the file format as spelled; another spelling would start a
    // new section beside the old one.
    ini.setInt("DegitalInput", "SignalFilRf", app.SignalFilRf);
    ini.setInt("DegitalInput", "SignalMes", app.SignalMes);
    ini.setInt("DegitalOutput", "SignalStatic", app.SignalStatic);
    ini.setInt("DegitalOutput", "SignalError", app.SignalError);
    return saveIni(ini, path);
}

bool AnalogSettingsCommands::WriteSensorProfiles(CVarnixMVXApp& app) {
    if (!app.Profile)
        return false;
    for (int n = 1; n <= 32; ++n)
        app.SaveSensorSettings(*app.Profile, n);
    // All 32 sensors go into the profile before it is flushed once.
    return plat::FlushSettings(*app.Profile);
}

// ------------------------------------------------------------ analog inputs

namespace {

// Index 0 is input 1 and index 1 is input 2. takeInputs is the reverse, so a field added here must
// be added there too, or edits to it are lost.
void fillInputs(const SensorSettings& s, AnalogInputEntry& e) {
    e.mode = {s.Ana1Type, s.Ana2Type};
    e.pressureRange = {s.Ana1PRange, s.Ana2PRange};
    e.tmax = {s.Ana1Tmax, s.Ana2Tmax};
    e.tmin = {s.Ana1Tmin, s.Ana2Tmin};
    e.a = {s.Ana1A, s.Ana2A};
    e.b = {s.Ana1B, s.Ana2B};
    e.gauge = {s.GaugeKind, s.GaugeKind2};
}

void takeInputs(const AnalogInputEntry& e, SensorSettings& s) {
    // A mode the dialog could not show comes back unset: the stored one stays.
    if (e.mode[0] >= 0)
        s.Ana1Type = e.mode[0];
    if (e.mode[1] >= 0)
        s.Ana2Type = e.mode[1];
    // From here on the values have no unset mark and are copied as they come.
    s.Ana1PRange = e.pressureRange[0];
    s.Ana2PRange = e.pressureRange[1];
    s.Ana1Tmax = e.tmax[0];
    s.Ana2Tmax = e.tmax[1];
    s.Ana1Tmin = e.tmin[0];
    s.Ana2Tmin = e.tmin[1];
    s.Ana1A = e.a[0];
    s.Ana2A = e.a[1];
    s.Ana1B = e.b[0];
    s.Ana2B = e.b[1];
    s.GaugeKind = e.gauge[0];
    s.GaugeKind2 = e.gauge[1];
}

}  // namespace

void AnalogSettingsCommands::OnAnalogInput() {
    // The dialog with measurement conditions appears when AutoMesFlag is on and neither PlcFlag
    // nor AutoStartFlag is.
    if (app_.AutoMesFlag && !app_.PlcFlag && !app_.AutoStartFlag) {
        EditAnalogInputWithConditions();
        return;
    }
    CDlgAnalogSet& dlg = dialogFor(inputDialog_);
    // The application counts sensors from 1, the dialog's entries from 0.
    for (int n = 1; n <= 32; ++n)
        fillInputs(app_.Sensor[std::size_t(n)], dlg.m_Sensors[std::size_t(n - 1)]);
    if (dlg.DoModal() != plat::ui::IDOK)
        return;
    for (int n = 1; n <= 32; ++n)
        takeInputs(dlg.m_Sensors[std::size_t(n - 1)], app_.Sensor[std::size_t(n)]);
    WriteSensorProfiles(app_);
}

void AnalogSettingsCommands::EditAnalogInputWithConditions() {
    CDlgAnalogSetRem& dlg = dialogFor(conditionsDialog_);
    // Kept in a local, so the texts compared after the modal run are formatted in the same unit as
    // those put into the dialog.
    const int unit = app_.PressUnit;
    dlg.m_nPressUnit = unit;
    for (int n = 1; n <= 32; ++n) {
        const SensorSettings& s = app_.Sensor[std::size_t(n)];
        AnalogInputEntry& e = dlg.m_Sensors[std::size_t(n - 1)];
        fillInputs(s, e);
        e.startText = pressureText(s.RemotePress, unit);
        e.endText = pressureText(s.RemotePressEnd, unit);
        e.pgStart = shownStep(s.RemotePressPG);
        e.pgEnd = shownStep(s.RemotePressPGEnd);
        e.vk4Start = shownStep(s.RemotePressVK4);
        e.vk4End = shownStep(s.RemotePressVK4End);
        // The order must match the assignments after IDOK and the slots InterlockSlotOfGauge
        // returns.
        e.interlock = {s.InterLockCondIG, s.InterLockCondPG,       s.InterLockCondVK4,
                       s.InterLockCondKT7, s.InterLockCondHD_R5LOG, s.InterLockCondDPGA};
        e.delay = s.MesDelayTime;
    }
    if (dlg.DoModal() != plat::ui::IDOK)
        return;
    for (int n = 1; n <= 32; ++n) {
        SensorSettings& s = app_.Sensor[std::size_t(n)];
        const AnalogInputEntry& e = dlg.m_Sensors[std::size_t(n - 1)];
        takeInputs(e, s);
        // The settings still hold the former pressure here, so formatting it again yields the text
        // the dialog was given. An unedited field therefore keeps its full precision.
        s.RemotePress = pressureBack(e.startText, pressureText(s.RemotePress, unit), s.RemotePress, unit);
        s.RemotePressEnd = pressureBack(e.endText, pressureText(s.RemotePressEnd, unit), s.RemotePressEnd, unit);
        s.RemotePressPG = stepBack(e.pgStart, shownStep(s.RemotePressPG), s.RemotePressPG);
        s.RemotePressPGEnd = stepBack(e.pgEnd, shownStep(s.RemotePressPGEnd), s.RemotePressPGEnd);
        s.RemotePressVK4 = stepBack(e.vk4Start, shownStep(s.RemotePressVK4), s.RemotePressVK4);
        s.RemotePressVK4End = stepBack(e.vk4End, shownStep(s.RemotePressVK4End), s.RemotePressVK4End);
        s.InterLockCondIG = e.interlock[0];
        s.InterLockCondPG = e.interlock[1];
        s.InterLockCondVK4 = e.interlock[2];
        s.InterLockCondKT7 = e.interlock[3];
        s.InterLockCondHD_R5LOG = e.interlock[4];
        s.InterLockCondDPGA = e.interlock[5];
        s.MesDelayTime = e.delay;
    }
    WriteSensorProfiles(app_);
}

// ------------------------------------------------------------ first output board

void AnalogSettingsCommands::OnAnalogOutput(int sensor, const CVarnixMVXDoc* windowDoc) {
    CDlgAnaloOut1& dlg = dialogFor(out1Dialog_);
    const int unit = app_.PressUnit;
    dlg.m_RangeNote = unit == 0   ? "Pressure(Pa) range :  1 to -10 range"
                      : unit == 1 ? "Pressure(Torr) range :  -2 to -13 range"
                                  : "Pressure(mbar) range :  -1 to -12 range";
    // Opened for all groups, the active document decides if there is a way to ask for it;
    // otherwise the window's document does.
    dlg.m_bChannel20 = channel20(sensor == 0 && activeDocument ? activeDocument() : windowDoc) ? 1 : 0;
    // Each sensor gets its mass, but only connected ones have a document to take trend channels
    // from.
    for (int n = 1; n <= 32; ++n) {
        const std::size_t i = std::size_t(n);
        dlg.m_MassNo[i] = app_.AnaOut[i].OutMassNo;
        if (const CVarnixMVXDoc* d = documentOf(n)) {
            dlg.m_Connected[i] = 1;
            copyChannels(*d, dlg.m_ChannelOn[i], dlg.m_ChannelMass[i]);
        }
    }
    for (int g = 1; g <= 16; ++g) {
        const std::size_t i = std::size_t(g);
        dlg.m_Switch[i] = app_.AnaOut[i].OutFlag;
        dlg.m_Channel[i] = app_.AnaOut[i].OutCHNo;
        dlg.m_Range[i] = app_.AnaOut[i].OutRange;
    }
    dlg.m_nSensor = sensor;
    if (dlg.DoModal() != plat::ui::IDOK)
        return;

    // The sensors the OK applies to: the window's own, or every group.
    const int first = sensor == 0 ? 1 : sensor, last = sensor == 0 ? 16 : sensor;
    // Read before the loop overwrites OutCHNo; it is needed below to settle the channel the sensor
    // leaves.
    const int formerChannel = sensor != 0 ? app_.AnaOut[std::size_t(sensor)].OutCHNo : 0;
    for (int n = first; n <= last; ++n) {
        const std::size_t i = std::size_t(n);
        AnalogOutputAssignment& a = app_.AnaOut[i];
        // Switch, channel and range exist for sensors 1..16 alone; a window of sensor 17..32 can
        // change just its mass.
        if (n <= 16) {
            a.OutFlag = dlg.m_Switch[i];
            a.OutCHNo = dlg.m_Channel[i];
            a.OutRange = dlg.m_Range[i];
        }
        // Without a document the stored mass stays. With one, the record index follows the mass,
        // and keeps its former value if no trend channel carries it.
        if (CVarnixMVXDoc* d = documentOf(n)) {
            acq::AlarmStates& st = acq::Alarms(*d);
            st.AnalogOutIndex = indexOfMass(*d, dlg.m_MassNo[i], st.AnalogOutIndex);
            a.OutMassNo = dlg.m_MassNo[i];
        }
    }
    CAnalogOut* board = boards_ ? &boards_->Ver1() : nullptr;
    // Each channel takes the range of the lowest-numbered sensor set on it;
    // a channel no connected sensor drives goes to 0 V (a channel a sensor
    // was moved away from would stay at its last voltage, also when a
    // sensor that is not connected is set on it: nothing writes it then).
    auto settleChannel = [&](int ch) {
        if (ch < 1 || ch > 4)
            return;
        // Two separate questions: the range comes from the first switched-on sensor, connected or
        // not, while 0 V depends on a connected one. With sensors 2 and 5 on channel 3 at ranges
        // -5 and -7, the channel takes -5, and it goes to 0 V if neither is connected.
        bool ranged = false, driven = false;
        for (int n = 1; n <= 32; ++n) {
            const AnalogOutputAssignment& a = app_.AnaOut[std::size_t(n)];
            if (!a.OutFlag || a.OutCHNo != ch)
                continue;
            if (!ranged)
                app_.AnaOutChannelRange[std::size_t(ch)] = a.OutRange;
            ranged = true;
            driven = driven || documentOf(n) != nullptr;
        }
        if (!driven && board)
            board->OutputVoltage(0.0f, ch);
    };
    if (sensor != 0) {
        // The window's sensor: the channel it drove and the one it drives now.
        const int now = app_.AnaOut[std::size_t(sensor)].OutCHNo;
        // If the sensor moves from channel 1 to 3, channel 1 falls back to its remaining sensors
        // or to 0 V, then channel 3 is settled. The other two are not touched.
        settleChannel(formerChannel);
        if (now != formerChannel)
            settleChannel(now);
    } else {
        for (int ch = 1; ch <= 4; ++ch)
            settleChannel(ch);
    }
    // Comes last so that the file gets the new assignments; for a sensor's own window just its
    // section is rewritten.
    WriteAnalogOutIni(app_, sensor);
}

// ------------------------------------------------------------ Ver.2 board

void AnalogSettingsCommands::OnAnalogOutput2(int sensor, const CVarnixMVXDoc* windowDoc) {
    CDlgAnaloOut2& dlg = dialogFor(out2Dialog_);
    dlg.m_bChannel20 = channel20(sensor == 0 && activeDocument ? activeDocument() : windowDoc) ? 1 : 0;
    // Whatever window opened the dialog, the mass lists come from sensor 1.
    CVarnixMVXDoc* first = documentOf(1);
    for (int k = 0; k < 4; ++k) {
        const std::size_t i = std::size_t(k);
        const AnalogOutput2Channel& c = app_.AnaOut2Ch[i + 1];
        dlg.m_MassNo[i] = c.OutMassNo;
        dlg.m_Switch[i] = c.OutFlag;
        if (first) {
            copyChannels(*first, dlg.m_ChannelOn[i], dlg.m_ChannelMass[i]);
            // Each row holds the same copy of sensor 1's channels, so [i][i] is simply the switch
            // of trend channel i.
            dlg.m_ListFlag[i] = dlg.m_ChannelOn[i][i] ? 1 : 0;
        }
    }
    dlg.m_Polarity = {app_.SignalFilRf, app_.SignalMes, app_.SignalStatic, app_.SignalError};
    dlg.m_nSensor = sensor;
    // Remembered because the settings are overwritten below, and the digital outputs are rewritten
    // only for a changed polarity.
    const int oldStatic = app_.SignalStatic, oldError = app_.SignalError;
    if (dlg.DoModal() != plat::ui::IDOK)
        return;

    for (int k = 0; k < 4; ++k) {
        AnalogOutput2Channel& c = app_.AnaOut2Ch[std::size_t(k + 1)];
        // With sensor 1 not connected the dialog had no mass lists, so the stored masses stay;
        // switches and polarities are taken all the same.
        if (first)
            c.OutMassNo = dlg.m_MassNo[std::size_t(k)];
        c.OutFlag = dlg.m_Switch[std::size_t(k)];
    }
    app_.SignalFilRf = dlg.m_Polarity[0];
    app_.SignalMes = dlg.m_Polarity[1];
    app_.SignalStatic = dlg.m_Polarity[2];
    app_.SignalError = dlg.m_Polarity[3];
    // The Ver.2 outputs serve sensor 1: its document's channels follow.
    if (first) {
        acq::AlarmStates& st = acq::Alarms(*first);
        for (int k = 0; k < 4; ++k)
            st.AnalogOut2Index[k] = indexOfMass(*first, app_.AnaOut2Ch[std::size_t(k + 1)].OutMassNo, st.AnalogOut2Index[k]);
    }
    CAnalogOut2* board = boards_ ? &boards_->Ver2() : nullptr;
    // A channel switched off would otherwise hold its last voltage. Channels that are on are not
    // written here.
    if (board)
        for (int k = 0; k < 4; ++k)
            if (!app_.AnaOut2Ch[std::size_t(k + 1)].OutFlag)
                board->OutputVoltage(0.0f, k);
    // Saved before the test for a board, so the settings are kept without one too.
    WriteAnalogOut2Ini(app_);
    if (!board)
        return;
    if (sensor == 0) {
        // Opened for no particular sensor, both outputs go to logical 0 in the polarity just set,
        // changed or not.
        boards_->WriteDigitalOutputs(0, 0);
        return;
    }
    // The outputs show sensor 1's state at once in the new polarity.
    if (app_.SignalStatic != oldStatic)
        board->WriteDigitalOutput(app_.SignalStatic, 0, first && first->MeasuringFlag.load() ? 1 : 0);
    // If sensor 1 is measuring and SignalStatic goes from 1 to 0, bit 0 is rewritten from 1 to 0
    // above. The error output follows the same way; without a connected sensor 1 or an
    // errorStopped callback its logical value is 0.
    if (app_.SignalError != oldError)
        board->WriteDigitalOutput(app_.SignalError, 1, first && errorStopped && errorStopped(*first) ? 1 : 0);
}

}  // namespace plant
