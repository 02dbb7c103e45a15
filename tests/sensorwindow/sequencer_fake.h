/*
 * Replaces the sensor window under the sequencer with one that answers from plain fields and
 * records what it was asked. Rig supplies the application, the document and the sequencer built on
 * them. A test sets the answers, calls the sequencer, then compares the log or looks into the maps
 * of timers and lamps. Time stands still and no timer fires by itself: the test moves now and
 * calls the timer handler. Sensor numbers are left out of many log lines, so those lines alone do
 * not tell which sensor was meant.
 */
#pragma once
// A recording window for the sequencer: timers, lamps, boxes, commands and
// plant outputs become lines of one log that the tests compare.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "sensorwindow/sequencer.h"

namespace swtest {

struct FakeWindow : sensorwindow::WindowHost {
    std::vector<std::string> log;
    std::map<int, int> timers;           // pending one-shots: id -> period
    std::map<int, int> lamps;            // Lamp -> state (last set)
    std::deque<int> statusReplies;       // answers of ReadErrorStatus (0 when empty)
    // The presence of a key makes the command fail; the mapped value is not read. Erase the key to
    // let the command succeed again.
    std::map<std::string, bool> failing; // commands that fail
    bool grant = true;                   // RequestSensorData answer
    bool timerFails = false;
    int boxAnswer = 6;                   // IDYES
    // Answers for both the error report and the SEM interlock message.
    bool ack = false;
    std::int64_t now = 1000;
    int filChecked = -1, mesChecked = -1;
    int errorReports = 0;
    int requests = 0;
    std::vector<int> savedKinds;
    // While this is null, ReadErrorStatus records no busy flag.
    CVarnixMVXApp* app = nullptr;
    int sensor = 1;
    // What the status-check-busy flag was during each "ES".
    std::vector<int> busyDuringStatus;
    // Runs inside "ES", as a nested tick would while the exchange dispatches.
    std::function<void()> duringStatus;

    void add(const std::string& s) { log.push_back(s); }
    // Matches a whole line, so "AN 1" does not match "AN 10".
    bool has(const std::string& s) const {
        for (const auto& l : log)
            if (l == s) return true;
        return false;
    }
    int count(const std::string& s) const {
        int c = 0;
        for (const auto& l : log) c += l == s;
        return c;
    }

    // A refused timer leaves no entry and no log line. Arming a pending id again replaces its
    // period in the map, while the log keeps both lines.
    bool SetTimer(int id, int ms) override {
        if (timerFails) return false;
        timers[id] = ms;
        add("timer " + std::to_string(id) + " " + std::to_string(ms));
        return true;
    }
    // Writes no log line, so a test sees a stopped timer only by its id missing from the map.
    void KillTimer(int id) override { timers.erase(id); }
    void SetLamp(sensorwindow::Lamp lamp, int state) override {
        // State 2 on a lamp that has no fault state is dropped, and the lamp keeps the state it
        // had.
        if (state == 2 && !sensorwindow::LampHasFault(lamp)) return;
        lamps[int(lamp)] = state;
    }
    void CheckFil(bool on) override { filChecked = on; }
    void CheckMes(bool on) override { mesChecked = on; }
    // The request is counted and logged even when grant is false.
    bool RequestSensorData(int n) override {
        add("request " + std::to_string(n));
        ++requests;
        return grant;
    }
    void StartSensorMeasurement(int n) override { add("start " + std::to_string(n)); }
    void StopSensorMeasurement(int n) override { add("stop " + std::to_string(n)); }
    void StartDegasCommand(int n, int step) override { add("DG" + std::to_string(step)); }
    void JoinRequestQueue(int n) override { add("join " + std::to_string(n)); }
    void LeaveRequestQueue(int n) override { add("leave " + std::to_string(n)); }
    // The busy flag is sampled before the hook runs, and the reply is taken after it. A status
    // read nested in the hook therefore takes the front reply and the outer read gets the next
    // one.
    int ReadErrorStatus() override {
        add("ES");
        if (app) busyDuringStatus.push_back(app->Link[sensor].SecondBusy.load());
        if (duringStatus) duringStatus();
        if (statusReplies.empty()) return 0;
        int v = statusReplies.front();
        statusReplies.pop_front();
        return v;
    }
    // The second argument is neither logged nor compared.
    bool SendCommand(const std::string& c, const std::string&) override {
        add(c);
        return !failing.count(c);
    }
    bool SetFilament(bool on) override { add(on ? "F1" : "F0"); return !failing.count(on ? "F1" : "F0"); }
    bool SetRfPower(bool on) override { add(on ? "R1" : "R0"); return !failing.count(on ? "R1" : "R0"); }
    bool SetSemHighVoltage(bool on) override { add(on ? "S1" : "S0"); return !failing.count(on ? "S1" : "S0"); }
    // Success is the expected length itself, as if the full reply had arrived; a failing command
    // returns 0.
    int QuerySensor(const std::string& c, int len) override { add(c); return failing.count(c) ? 0 : len; }
    void SetAlarmBit(int n, int bit, bool on) override {
        add("plc bit " + std::to_string(bit) + (on ? " on" : " off"));
    }
    void WriteModeWord(int n, int mode) override { add("mode word " + std::to_string(mode)); }
    void ClearPressureAlarms(bool scan) override { add(scan ? "clear scan alarms" : "clear trend alarms"); }
    void ClearPlcMeasuredValues(int) override { add("clear plc values"); }
    void SetHostLineError(int n) override { add("host line error " + std::to_string(n)); }
    int MessageBox(const std::string& text, const std::string& caption, unsigned) override {
        add("box " + caption + ": " + text);
        return boxAnswer;
    }
    void Beep() override { add("beep"); }
    void ShowErrorReport(int n, int flags) override { ++errorReports; add("error report " + std::to_string(flags)); }
    bool ErrorReportAcknowledged() override { return ack; }
    void DestroyErrorReport() override { add("error report closed"); }
    void ShowInterlockStatus(int n, int flags) override { add("interlock status " + std::to_string(flags)); }
    void CloseErrorStatusWindow() override {}
    void ShowSemInterlockMessage(int n) override { add("sem interlock window"); }
    bool SemInterlockAcknowledged() override { return ack; }
    void DestroySemInterlockMessage() override { add("sem interlock closed"); }
    // Leaves no trace, so the log cannot show a change of the degas button.
    void SetDegasButton(const std::string& caption, bool enabled) override {}
    void ShowSemAdjustStatus() override { add("He state window"); }
    void CloseSemAdjustStatus() override { add("He state window closed"); }
    bool filesOk = true;
    bool StartMeasurementFiles() override {
        add("start files");
        return filesOk;
    }
    bool saveOk = true;   // a save by command writes its file
    // The kind is recorded before the answer, so a save that fails is still listed.
    bool SaveMeasurement(sensorwindow::SaveKind k) override {
        savedKinds.push_back(int(k));
        add("save " + std::to_string(int(k)));
        return saveOk;
    }
    void SaveMeasurementAsText(bool automatic) override { add(automatic ? "csv automatic" : "csv"); }
    void AppendCommLog(const std::string& t) override { add("commlog " + t); }
    int draws = 0;
    // Counted and not logged, so periodic redraws do not disturb comparisons of the log.
    void DrawChamberStatus() override { ++draws; }
    bool csvFolderOk = true;
    void ShowChildMessage(const std::string& t) override { add("message " + t); }
    void CloseChildMessage() override { add("message closed"); }
    bool AutoCsvFolderReady() override {
        add("csv folder check");
        return csvFolderOk;
    }
    void RestMeasurementOutputs(int n) override { add("outputs at rest " + std::to_string(n)); }
    std::int64_t Now() override { return now; }
};

// An application with one connected sensor, its document and a window.
struct Rig {
    // The application and document are declared before the sequencer, which is built on them and
    // so is destroyed first.
    std::unique_ptr<CVarnixMVXApp> app = std::make_unique<CVarnixMVXApp>();
    std::unique_ptr<CVarnixMVXDoc> doc = std::make_unique<CVarnixMVXDoc>();
    FakeWindow win;
    std::unique_ptr<sensorwindow::WindowSequencer> seq;
    // Both filament button options are on, so a switch-on covers both parts unless a test clears
    // one.
    explicit Rig(int sensor = 1, int mode = 2) {
        doc->SensorNumber = sensor;
        doc->MeasurementMode = mode;
        doc->ScanRequestPeriodMs = 500;
        doc->TrendRequestPeriodMs = 100;
        doc->ScanPointCount = 100;
        doc->FilamentButtonOption[0] = doc->FilamentButtonOption[1] = 1;
        win.app = app.get();
        win.sensor = sensor;
        seq = std::make_unique<sensorwindow::WindowSequencer>(*app, *doc, win);
    }
    sensorwindow::SequenceState& s() { return sensorwindow::Sequence(*doc); }
    SensorLinkState& link() { return app->Link[doc->SensorNumber]; }
    // Sets the link's flag and the document's together. A test that needs them to differ writes
    // one of them directly.
    void measuring(bool on) {
        link().Measuring = on;
        doc->MeasuringFlag = on;
    }
};

}  // namespace swtest
