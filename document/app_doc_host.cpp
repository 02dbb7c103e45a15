/*
 * Answers a document's questions about the application by reading theApp() at the time of each
 * call, so nothing is cached and a changed setting counts from the next call. Per-sensor queries
 * check the number first and give an empty string, 0 or false when it is out of range. Inspection
 * state and texts come from probes installed from outside, with 0 or the settings file as the
 * fallback.
 */
#include "document/app_doc_host.h"

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "platform/core/paths.h"
#include "platform/core/sync.h"

namespace doc {

namespace {
// Sensor numbers start at 1 and index the application's arrays directly, so those need kMaxSensors
// + 1 elements.
bool validSensor(int s) { return s >= 1 && s <= kMaxSensors; }

CVarnixMVXDoc* documentOf(int sensor) {
    return validSensor(sensor) ? theApp().Link[static_cast<std::size_t>(sensor)].Doc : nullptr;
}
}  // namespace

// A non-empty folder ends in '/', so a file name can be appended: "/data/a" becomes "/data/a/". An
// empty one stays empty, as a lone '/' would mean the root directory.
std::string AppDocHost::dataSaveFolder(int sensor) {
    if (!validSensor(sensor)) return {};
    std::string folder = plat::toNativePath(theApp().Sensor[static_cast<std::size_t>(sensor)].SaveFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string AppDocHost::chamberName(int sensor) {
    return validSensor(sensor) ? theApp().ChamberNames[static_cast<std::size_t>(sensor)] : std::string();
}

std::string AppDocHost::equipmentName(int sensor) {
    return validSensor(sensor) ? theApp().EquipmentNames[static_cast<std::size_t>(sensor)] : std::string();
}

bool AppDocHost::multiAlarmFlag() { return theApp().MultiAlarmFlag != 0; }

int AppDocHost::gaugeKind(int sensor) {
    return validSensor(sensor) ? theApp().Sensor[static_cast<std::size_t>(sensor)].GaugeKind : 0;
}

bool AppDocHost::isPlcRemoteMeasurement(int sensor) {
    const CVarnixMVXDoc* d = documentOf(sensor);
    return d && plcRemoteMeasurementOf(*d, sensor);
}

bool AppDocHost::isTolimarRemoteMeasurement(int sensor) {
    const CVarnixMVXDoc* d = documentOf(sensor);
    return d && tolimarRemoteMeasurementOf(*d, sensor);
}

// Judges the document passed in, which need not be the one linked to a sensor; the sensor number
// is ignored. Mode 1 or 2 qualifies here, but only mode 2 in the Tolimar test.
bool AppDocHost::plcRemoteMeasurementOf(const CVarnixMVXDoc& d, int) {
    return (theApp().PlcFlag || theApp().CCLinkFlg) && (d.MeasurementMode == 1 || d.MeasurementMode == 2) &&
           d.RemoteStartFlag == 1;
}

bool AppDocHost::tolimarRemoteMeasurementOf(const CVarnixMVXDoc& d, int) {
    return theApp().TolimarFlag && d.MeasurementMode == 2 && d.RemoteStartFlag == 1;
}

bool AppDocHost::graphOnlyLayout() { return theApp().GraphOnlyLayout != 0; }
bool AppDocHost::settingsLocked() { return theApp().SettingsLocked != 0; }
bool AppDocHost::autoMesFlag() { return theApp().AutoMesFlag != 0; }
bool AppDocHost::commLogEnabled() { return theApp().QLogFlag != 0; }
bool AppDocHost::hostComEnabled() { return theApp().HostCOMFlag != 0; }
int AppDocHost::communicationType() { return theApp().CommunicationType; }

void AppDocHost::addRecentFile(const std::string& path) {
    if (onRecentFile) onRecentFile(path);
}

void AppDocHost::clearDocumentPointer(int sensor) {
    if (!validSensor(sensor)) return;
    // Command threads look the document up and use it only under this lock.
    CVarnixMVXApp& app = theApp();
    // The lock is this sensor's own, so commands on other sensors are not held up.
    plat::LockGuard lock(app.SensorLock[static_cast<std::size_t>(sensor)]);
    app.Link[static_cast<std::size_t>(sensor)].Doc = nullptr;
}

// The probe's last argument selects the answer: false for the state, true for the sub-step.
int AppDocHost::inspectionState(int sensor, const std::string& section) {
    return probe_ ? probe_(sensor, section, false) : 0;
}

int AppDocHost::inspectionSubStep(int sensor, const std::string& section) {
    return probe_ ? probe_(sensor, section, true) : 0;
}

std::string AppDocHost::inspectionText(int sensor, int sensorType, const std::string& section,
                                      const std::string& key) {
    // A text from the probe wins even when it is empty; only nullopt leads on to the file.
    if (textProbe_)
        if (std::optional<std::string> text = textProbe_(sensor, section, key))
            return *text;
    // The file goes by sensor type, not sensor number: type 2 reads "Inspect2.INI". It is loaded
    // anew on each call, and a missing key gives "".
    const std::string file = theApp().SettingsFile("Inspect" + std::to_string(sensorType) + ".INI");
    return plat::IniDocument::load(file).getString(section, key, "");
}

// Built on the first call; probes and callbacks set on it therefore serve every caller.
AppDocHost& appDocHost() {
    static AppDocHost host;
    return host;
}

}  // namespace doc
