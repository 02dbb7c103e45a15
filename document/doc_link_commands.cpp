/*
 * Turns the document's requests into sensor commands on the shared link, addressed by the
 * document's current sensor number. The switch methods all go through sendCommand, which decides
 * from the reply whether the command succeeded and how a failure is reported. Queries,
 * disconnecting and logging go to the link or its log directly.
 */
#include "document/doc_link_commands.h"

#include <cstdio>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/frame_checks.h"

namespace doc {

LinkDocCommands::LinkDocCommands(CSensorLink& link, CVarnixMVXApp& app, CVarnixMVXDoc& doc, DocUi& ui)
    : link_(link), app_(app), doc_(doc), ui_(ui) {}

int LinkDocCommands::sensor() const { return doc_.SensorNumber; }

void LinkDocCommands::setStatusBit(bool on) {
    // The hook is optional; without one the status bit is simply not reported.
    if (link_.hooks().setAlarmBit)
        link_.hooks().setAlarmBit(sensor(), 0, on, 0);
}

bool LinkDocCommands::sendCommand(const std::string& command, const std::string& operationName) {
    const int n = sensor();
    const bool silent = command == "IN1a";
    char reply[CSensorLink::kLineBuffer] = {};
    const bool exchanged = link_.SendSensorCommand(n, silent ? "IN1" : command, reply);
    // A completed exchange is not enough: a reply that is no acknowledgement counts as a failure
    // too.
    const bool acked = exchanged && sensorlink::IsAcknowledged(reply);
    const bool quiet = app_.HostCOMFlag && doc_.MeasurementMode == 2 && doc_.MeasuringFlag.load();
    if (acked) {
        plat::clock().sleepMs(10);
        // In the quiet case success leaves the status bit alone as well, so an earlier error stays
        // shown.
        if (!quiet)
            setStatusBit(false);
        return true;
    }
    char text[512];
    std::snprintf(text, sizeof text, "Sensor%d\nThe communication error occurred by %s", n, operationName.c_str());
    if (!quiet && !silent) {
        setStatusBit(true);
        ui_.messageBox(text, "Communication error", BoxOk | BoxIconStop | BoxTaskModal);
    }
    link_.LogCommError(n, text);
    plat::clock().sleepMs(10);
    return false;
}

int LinkDocCommands::querySensor(const std::string& command, int expectedLength) {
    char reply[CSensorLink::kLineBuffer] = {};
    // The reply text is dropped; the caller judges by the returned number alone, as closeDegas
    // does when it expects 20 for "DG000".
    return link_.QuerySensor(sensor(), command, expectedLength, reply);
}

// The result steers the close: switchOffAndRelease goes from RF to SEM to filament and skips the
// rest after the first false.
bool LinkDocCommands::setFilament(bool on) {
    return sendCommand(on ? "F1" : "F0", on ? "Filament ON" : "Filament OFF");
}

bool LinkDocCommands::setRfPower(bool on) { return sendCommand(on ? "R1" : "R0", on ? "RF Power ON" : "RF Power OFF"); }

bool LinkDocCommands::setSemHighVoltage(bool on) {
    return sendCommand(on ? "S1" : "S0", on ? "SEM H.V. ON" : "SEM H.V. OFF");
}

bool LinkDocCommands::sendImAiTable() { return imAiDownload ? imAiDownload() : false; }

void LinkDocCommands::disconnectSensor() { link_.DisconnectSensor(sensor()); }

void LinkDocCommands::clearLinkMeasuringFlag() {
    const int n = sensor();
    // The table is indexed by the sensor number itself, so a number outside 1 to 32 changes
    // nothing.
    if (n >= 1 && n <= 32)
        app_.Link[static_cast<std::size_t>(n)].Measuring = 0;
}

void LinkDocCommands::appendCommLog(const std::string& text) {
    const int n = sensor();
    if (!sensorlink::commlog::LogsOn(app_))
        return;
    const std::string path = sensorlink::commlog::CurrentPath(app_, n, sensorlink::commlog::Kind::Comm);
    if (!path.empty())
        sensorlink::commlog::AppendText(path, text);
}

}  // namespace doc
