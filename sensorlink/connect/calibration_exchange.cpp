/*
 * Edits, transmits, saves and loads the mass calibration of one document. All operations work on
 * the document's CalibrationTable, whose flagged points are the input and whose DacValue entries
 * take the interpolated values the sensor has acknowledged. After a change of points the stored
 * count is made anew from the flags. Loading a file can lead straight into sending; sending goes
 * block by block through the link and ends with the analog range command, which depends on every
 * block having been accepted.
 */
#include "sensorlink/connect/calibration_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/clock.h"
#include "platform/core/text_file.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"

namespace sensorconnect {

namespace {

constexpr int kAnswerYes = 6;

// `f` must hold exactly one int conversion. Text beyond 159 characters is cut, not overrun.
std::string format(const char* f, int v) {
    char b[160];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Replaces the first "%s" by hand, so a path of any length fits and percent signs inside it are
// not taken as conversions.
std::string formatText(const char* f, const std::string& v) {
    std::string out(f);
    const auto at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, v);
    return out;
}

}  // namespace

CalibrationExchange::CalibrationExchange(CSensorLink& link, DocCommandOps& ops, CalibrationUi& ui)
    : link_(link), ops_(ops), ui_(ui) {}

// Dereferences without a test, so the operations must have a document when this is called.
CVarnixMVXDoc& CalibrationExchange::doc() { return *ops_.Document(); }

const char* CalibrationExchange::FileFilter() { return "Calibration data (*.cal)|*.cal|All files (*.*)|*.*||"; }
std::string CalibrationExchange::SaveTitle(int sensor) { return format("Save calibration data file  Sensor%2d", sensor); }
std::string CalibrationExchange::OpenTitle(int sensor) { return format("Load calibration data file  Sensor%2d", sensor); }

void CalibrationExchange::SetCalibrationPoint(int dac) {
    CVarnixMVXDoc& d = doc();
    auto& t = d.CalibrationTable;
    // A result of 0 means no point lies at this DAC value; otherwise m is the mass of the point
    // there. A hit offers deletion and ends the call whichever way the operator answers, so no new
    // point is asked for.
    if (const int m = doc::CalibrationPointAt(t, dac)) {
        if (ui_.ConfirmDeletePoint(m)) {
            t[m].PointFlag = 0;
            t[m].PointDac = -1;
            d.CalibrationPointCount = doc::CountCalibrationPoints(t);
            ui_.RedrawAnalogGraph();
        }
        return;
    }
    const double x = doc::MassAtDac(t, dac);
    const int highest = std::clamp<int>(d.SensorTypeCopy.maxMass, 1, doc::kMaxMassNumber);
    // Rounds to the nearest whole mass: 27.6 + 0.5 = 28.1 gives 28. The cap is the sensor's
    // highest mass, itself held within 1 to kMaxMassNumber. This is a proposal; the number entered
    // is checked separately.
    const int preset = std::min(static_cast<int>(std::floor(x + 0.5)), highest);
    const std::optional<int> entered = ui_.AskPointMass(dac, x, preset);
    if (!entered)
        return;
    const int n = *entered;
    // n indexes the table below, so an entry outside it is dropped without a message.
    if (n < 1 || n > doc::kMaxMassNumber)
        return;
    if (t[n].PointFlag) {
        const int answer = ui_.MessageBox(format("Mass number %d has already been set.\n Delete an old setting?", n),
                                          "Calibration point setting", kBoxYesNo | kBoxIconQuestion);
        // Yes moves the existing point to the new DAC value and leaves its flag set; any other
        // answer keeps the old position. The count is the same in both cases.
        if (answer == kAnswerYes)
            t[n].PointDac = dac;
    } else {
        t[n].PointFlag = 1;
        t[n].PointDac = dac;
    }
    d.CalibrationPointCount = doc::CountCalibrationPoints(t);
    ui_.RedrawAnalogGraph();
}

bool CalibrationExchange::OnSendCalibrationData() {
    if (!ops_.attached())
        return false;
    CVarnixMVXDoc& d = doc();
    auto& t = d.CalibrationTable;
    const int n = ops_.Sensor();
    // The points as flagged now: the automatic calibration and the files
    // change them without going through the count.
    d.CalibrationPointCount = doc::CountCalibrationPoints(t);
    const doc::DacTable dac = doc::InterpolateDacTable(doc::CalibrationPoints(t));
    ops_.showWindowMessage("The calibration data is being transmitted.");
    bool all = true;
    for (const doc::MassTableBlock& b : doc::MassTableBlocks(dac, d.SensorTypeCopy.maxMass)) {
        if (link_.SendSensorCommandAck(n, b.Command)) {
            // The document takes over a block's values after its acknowledgement, so masses of a
            // refused block keep their previous DacValue.
            for (int m = b.FirstMass; m <= b.LastMass; ++m)
                t[m].DacValue = dac[static_cast<std::size_t>(m)];
            ops_.setCommStatusBit(false);
        } else {
            // A refused block does not stop the loop: the remaining blocks are still sent, but the
            // range command is withheld and the result is false.
            all = false;
            ops_.failureReport(format("Sensor%d\nThe communication error occurred \nby the mass number calibration.", n));
        }
        plat::clock().sleepMs(10);
        // Tested after each exchange and pause, before d and t are used again; once detached,
        // neither the remaining blocks nor the range command are sent.
        if (!ops_.attached())
            return false;
    }
    ops_.closeWindowMessage();
    if (all) {
        // Worked out after the loop, when t already holds the new DacValue entries. Both ends use
        // the same sweep value.
        const int sweep = d.SensorTypeValue(4);
        const int first = doc::AnalogPointOfMass(t, d.AppliedRecipe.analogFirstMass, sweep);
        const int last = doc::AnalogPointOfMass(t, d.AppliedRecipe.analogLastMass, sweep);
        ConnectDocState& st = ops_.State();
        st.AnalogFirstPoint = first;
        st.AnalogLastPoint = last;
        char cmd[32];
        // Each point is padded to at least three digits: 12 and 200 give "FM012LM200".
        std::snprintf(cmd, sizeof cmd, "FM%03dLM%03d", first, last);
        ops_.SendCommand(cmd, "Setting of mass number to measure");
    }
    ui_.UpdateAllViews();
    // Reports the table blocks; the outcome of the range command does not enter into it.
    return all;
}

void CalibrationExchange::OnSaveCalibrationData() { SaveCalibrationData(doc(), ui_); }

void CalibrationExchange::SaveCalibrationData(CVarnixMVXDoc& d, CalibrationUi& ui) {
    CalibrationFileState& fs = d.Extension<CalibrationFileState>();
    const std::optional<std::string> path = ui.ChooseFile(true, SaveTitle(d.SensorNumber), fs.FilePath);
    if (!path)
        return;
    // Remembered before the write, so the chooser proposes this path next time even if saving
    // fails.
    fs.FilePath = *path;
    // Written beside the old file and renamed over it: a failed write keeps it.
    if (!plat::writeFileAtomic(*path, doc::EncodeCalibrationFile(d.CalibrationTable)))
        ui.MessageBox(formatText("%s could not be saved.", *path), "File error", kBoxOk | kBoxIconWarning);
}

void CalibrationExchange::OnOpenCalibrationData() {
    CVarnixMVXDoc& d = doc();
    CalibrationFileState& fs = d.Extension<CalibrationFileState>();
    const std::optional<std::string> path = ui_.ChooseFile(false, OpenTitle(d.SensorNumber), fs.FilePath);
    if (path) {
        fs.FilePath = *path;
        const std::optional<std::string> bytes = plat::readFileBytes(*path);
        if (!bytes) {
            ui_.MessageBox(formatText("%s could not be opened.", *path), "File error", kBoxOk | kBoxIconWarning);
        } else if (!doc::DecodeCalibrationFile(*bytes, d.CalibrationTable)) {
            // Read into a copy: a damaged file changes nothing, the count included.
            ui_.MessageBox(formatText("%s is not a calibration data of Ostrel MVX.", *path), "File type error",
                           kBoxOk | kBoxIconWarning);
        } else {
            // The file brings its own flags, so the count is renewed here even if the operator
            // then declines to send.
            d.CalibrationPointCount = doc::CountCalibrationPoints(d.CalibrationTable);
            if (ui_.MessageBox("Is the calibration point data set at once?", "Confirmation",
                               kBoxYesNo | kBoxIconQuestion) == kAnswerYes)
                OnSendCalibrationData();
        }
    }
    ui_.UpdateAllViews();
}

}  // namespace sensorconnect
