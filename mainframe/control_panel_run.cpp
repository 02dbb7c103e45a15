/*
 * Runs the modal control panel dialog for one sensor. Values travel from ControlPanelData into the
 * dialog's fields, the dialog runs, and after Set the choices are copied back into the same
 * structure. A panel for a connected sensor also gets callbacks that reach the sensor link, the
 * command operations and the environment. The view-only run fills the same fields but installs no
 * callbacks and copies nothing back.
 */
#include "mainframe/control_panel_run.h"

#include <cstring>
#include <vector>

#include "app/varnix_app.h"
#include "mainframe/control_panel.h"
#include "platform/ui/messages.h"
#include "sensorlink/connect/connect_env.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"

namespace mf {

namespace {

// The panel's fields from the command's values.
void fillPanel(CDlgConPane& p, const sensorconnect::ControlPanelData& d, const CVarnixMVXApp& app, int ionVoltage) {
    p.m_nSensor = d.Sensor;
    p.m_nMode = d.Mode;
    p.m_bMeasuring = d.Measuring;
    p.m_bSemOn = d.SemOn;
    p.m_bFromFile = d.LoadedFromFile;
    p.m_bFilButtonOn = d.FilButtonOn;
    p.m_bFil = d.FilButton[0];
    p.m_bRf = d.FilButton[1];
    p.m_bSem = d.FilButton[2];
    p.m_nSemPos = d.Sem;
    p.m_nSemPosMin = d.SemMin;
    p.m_nSemPosMax = d.SemMax;
    p.m_nSemVoltMin = d.SemVoltMin;
    p.m_nSemVoltMax = d.SemVoltMax;
    p.m_nSemVoltStep = d.Slope;
    p.m_nCollector = d.Collector;
    p.m_nFilament = d.Filament;
    p.m_nSensorType = d.TypeIndex;
    p.m_nAmpGain = d.Amplification;
    p.m_nHeadFamily = d.Family;
    p.m_nEmission = d.Emission;
    p.m_bFcAllowed = d.CollectorChoice ? 1 : 0;
    p.m_nAlarmHours = {d.Fil1TimeAlarm, d.Fil2TimeAlarm, d.SemTimeAlarm};
    // The index arrives with the data, so it is checked before it selects a table entry. Outside
    // the table the filament count and the SEM flag keep the values the dialog was constructed
    // with.
    if (d.TypeIndex >= 0 && d.TypeIndex < int(std::size(app.SensorTypes))) {
        const SensorTypeEntry& t = app.SensorTypes[d.TypeIndex];
        p.m_nFilaments = t.filamentCount;
        p.m_bSemFitted = t.semPresent != 0;
    }
    p.m_nIonVoltage = ionVoltage;
    p.m_bHostComFlag = app.HostCOMFlag != 0;
}

}  // namespace

void PreparePanel(CDlgConPane& p, const sensorconnect::ControlPanelData& d, const ControlPanelSetup& s) {
    fillPanel(p, d, s.app, s.ionVoltage);

    const int n = d.Sensor;
    CSensorLink& link = s.link;
    // The text ends at the first zero byte or at the end of the buffer, so a reply that fills the
    // buffer without a terminator is still not read past its end.
    auto asText = [](const std::vector<char>& buf) { return std::string(buf.data(), strnlen(buf.data(), buf.size())); };
    // The callbacks hold references to the objects behind the setup, not to the setup itself, so a
    // temporary setup will do, but those objects must outlive the panel.
    p.m_Link.exchange = [&link, n, asText](const std::string& command, std::string& reply) {
        std::vector<char> buf(CSensorLink::kLineBuffer, '\0');
        const bool ok = link.ExchangeSensorCommand(n, command, 0, buf);
        // The reply is filled even when the exchange fails, so the return value decides whether it
        // counts.
        reply = asText(buf);
        return ok;
    };
    p.m_Link.readMultiLine = [&link, n, asText](const std::string& command, std::string& reply) {
        std::vector<char> buf(CSensorLink::kLineBuffer, '\0');
        const bool ok = link.ReadSensorMultiLine(n, command, buf);
        reply = asText(buf);
        return ok;
    };
    sensorconnect::DocCommandOps& ops = s.ops;
    p.m_Link.sendCommand = [&ops](const std::string& command, const std::string& operation) {
        return ops.SendCommand(command, operation);
    };
    sensorconnect::ConnectEnvironment& env = s.env;
    p.m_Link.setCommError = [&env, n](bool on) { env.SetAlarmBit(n, 0, on, 0); };
    CVarnixMVXApp& app = s.app;
    p.m_Link.logCommError = [&link, &app, n](const std::string& text) {
        // The flag is read at each call, so switching it while the panel is open takes effect at
        // once.
        if (app.QLogFlag)
            link.LogCommError(n, text);
    };
    // The wait pumps messages instead of sleeping, so other handlers can run during a pause.
    p.m_Link.pause = [](int ms) { plat::ui::PumpMessagesFor(ms); };
}

void TakePanel(const CDlgConPane& p, sensorconnect::ControlPanelData& d) {
    // The order must match the one in fillPanel: filament, RF, SEM.
    d.FilButton = {p.m_bFil, p.m_bRf, p.m_bSem};
    d.Sem = p.m_nSemPos;
    d.Collector = p.m_nCollector;
    d.Filament = p.m_nFilament;
    d.Amplification = p.m_nAmpGain;
    d.Emission = p.m_nEmission;
    d.Fil1TimeAlarm = p.m_nAlarmHours[0];
    d.Fil2TimeAlarm = p.m_nAlarmHours[1];
    d.SemTimeAlarm = p.m_nAlarmHours[2];
}

bool RunControlPanel(sensorconnect::ControlPanelData& d, const ControlPanelSetup& s) {
    CDlgConPane panel(s.parent);
    PreparePanel(panel, d, s);
    // Any result but OK returns before TakePanel, which leaves the command's values as they were.
    if (panel.DoModal() != plat::ui::IDOK)
        return false;
    TakePanel(panel, d);
    return true;
}

bool RunViewOnlyControlPanel(const sensorconnect::ControlPanelData& d, const CVarnixMVXApp& app, int ionVoltage,
                             QWidget* parent) {
    CDlgConPane panel(parent);
    // This has to come first, because it copies d.LoadedFromFile into m_bFromFile and would undo
    // the assignment below.
    fillPanel(panel, d, app, ionVoltage);
    // The view-only form: every choice and Set disabled, nothing asked of a unit.
    panel.m_bFromFile = 1;
    return panel.DoModal() == plat::ui::IDOK;
}

}  // namespace mf
