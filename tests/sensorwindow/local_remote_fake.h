/*
 * Puts scripted surroundings around the Local/Remote commands so that a test can drive them
 * without a unit, a dialog or a plant. ModeHost passes its lines to ModeWindow, so one log shows
 * the order of steps across both. ModeRig builds the sequencer and the commands on one document
 * and enters that document in the application's link table. Set the scripted answers first, run a
 * command through modes, then read the log and the recorded fields.
 */
#pragma once
// A recording window for the Local/Remote commands: the sequencer's fake
// window plus the Mode bar, Recipe setting bar, dialogs and plant calls, all
// logged as lines of the same log.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sensorwindow/local_remote.h"
#include "tests/sensorwindow/sequencer_fake.h"

namespace swtest {

struct ModeWindow : FakeWindow {
    bool gone = false;
    std::function<void()> duringStop;   // runs inside "SP", as a dispatching exchange would
    std::deque<int> answers;            // box answers in order; boxAnswer when empty
    bool Gone() override { return gone; }
    void WriteDegasComplete(int, int v) override { add("degas complete word " + std::to_string(v)); }
    // The base logs its "stop" line before the hook runs, so whatever the hook logs comes after
    // that line.
    void StopSensorMeasurement(int n) override {
        FakeWindow::StopSensorMeasurement(n);
        if (duringStop) duringStop();
    }
    // The base call is there for its log line and its result is dropped. With answers {7, 6} the
    // first box returns 7, the second 6, and later ones boxAnswer.
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        FakeWindow::MessageBox(text, caption, style);
        if (answers.empty()) return boxAnswer;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

struct ModeHost : sensorwindow::LocalRemoteHost {
    ModeWindow& win;
    explicit ModeHost(ModeWindow& w) : win(w) {}
    // Scripted answers.
    std::string irReply;
    bool ipAcked = true;
    bool addressOk = true;
    std::array<std::uint8_t, 4> enteredAddress{};
    std::array<std::uint8_t, 4> dialogShown{};
    // Both stay -1 until the mode dialog has run.
    int dialogMode = -1, dialogAllowed = -1;   // what the mode dialog was given
    bool modeOk = true;
    bool goneAfterDialog = false;           // the window closes while the dialog is open
    int chooseMode = 0, chooseOthers = 0;
    // Looks up another sensor's commands by number. Left empty, OtherWindow answers nullptr.
    std::function<sensorwindow::LocalRemote*(int)> others;
    int modeBar = -1;                          // 1 Remote checked, 0 Local checked
    std::map<int, bool> recipeButtons;

    void add(const std::string& s) { win.add(s); }
    // The bar and the recipe buttons keep their last state and write no log line.
    void CheckModeBar(bool remote) override { modeBar = remote; }
    void CheckRecipeButton(int mode, bool on) override { recipeButtons[mode] = on; }
    void SendTotalPressureSettings(int kind) override { add("tp settings " + std::to_string(kind)); }
    bool SetRecipeToSensor() override { add("recipe to sensor"); return true; }
    void StopDegasThroughView() override { add("view degas stop"); }
    void ShowChildMessage(const std::string& t) override { add("message " + t); }
    void CloseChildMessage() override { add("message closed"); }
    // Only "IR" has a scripted reply; other commands are logged and get an empty string.
    std::string QueryReply(const std::string& c, int) override {
        add(c);
        return c == "IR" ? irReply : std::string();
    }
    bool SendAcknowledged(const std::string& c) override {
        add(c);
        return ipAcked;
    }
    // The address is recorded before it is overwritten, and a cancelled dialog leaves the caller's
    // address as it was.
    bool RunAddressDialog(int, std::array<std::uint8_t, 4>& o) override {
        dialogShown = o;
        add("address dialog");
        if (addressOk) o = enteredAddress;
        return addressOk;
    }
    // The window is marked gone whether the dialog is accepted or cancelled, so a test can pair an
    // accepted choice with a closed window.
    bool RunModeDialog(int& mode, int allowed, int& other) override {
        dialogMode = mode;
        dialogAllowed = allowed;
        add("mode dialog");
        if (goneAfterDialog) win.gone = true;
        if (modeOk) {
            mode = chooseMode;
            other = chooseOthers;
        }
        return modeOk;
    }
    sensorwindow::LocalRemote* OtherWindow(int n) override { return others ? others(n) : nullptr; }
    void ClearHostSensor(int) override { add("host clear"); }
    void ClearPlcStatusWord(int) override { add("plc status word cleared"); }
    void ClearPlcOutputs(int) override { add("plc outputs cleared"); }
    void ClearModeChangeAlarms(bool scan) override { add(scan ? "mode change scan alarms" : "mode change trend alarms"); }
    void WriteGasAlarmWords(int) override { add("gas alarm words"); }
    void WriteCalcAlarmWords(int) override { add("calc alarm words"); }
    void WriteCalibrationStatus(int, int s) override { add("calibration status " + std::to_string(s)); }
    void ResetVer2Outputs() override { add("ver2 outputs reset"); }
    void DestroyMainMessage() override { add("main message destroyed"); }
    void UpdateAllViews() override { add("views updated"); }
};

// One sensor's document, sequencer, window and Local/Remote commands.
struct ModeRig {
    // Borrowed: the application must outlive the rig, whose destructor still writes to its link
    // table.
    CVarnixMVXApp& app;
    // Members are destroyed in reverse order, so modes and seq go before the host, window and
    // document they were built on.
    std::unique_ptr<CVarnixMVXDoc> doc = std::make_unique<CVarnixMVXDoc>();
    ModeWindow win;
    ModeHost host{win};
    std::unique_ptr<sensorwindow::WindowSequencer> seq;
    std::unique_ptr<sensorwindow::LocalRemote> modes;
    ModeRig(CVarnixMVXApp& a, int sensor, int mode) : app(a) {
        doc->SensorNumber = sensor;
        doc->MeasurementMode = mode;
        doc->TrendRequestPeriodMs = 100;
        doc->ScanRequestPeriodMs = 500;
        doc->AppliedRecipe.trendYAxisUnit = 1;
        doc->AppliedRecipe.yAxisUnit = 1;
        win.app = &app;
        win.sensor = sensor;
        seq = std::make_unique<sensorwindow::WindowSequencer>(app, *doc, win);
        modes = std::make_unique<sensorwindow::LocalRemote>(app, *doc, *seq, win, host);
        app.Link[std::size_t(sensor)].Doc = doc.get();
    }
    ~ModeRig() {
        // The slot is cleared only while it still points to this document, so a later rig on the
        // same sensor keeps its entry.
        if (app.Link[std::size_t(doc->SensorNumber)].Doc == doc.get())
            app.Link[std::size_t(doc->SensorNumber)].Doc = nullptr;
    }
    sensorwindow::SequenceState& s() { return sensorwindow::Sequence(*doc); }
    void measuring(bool on) {
        app.Link[std::size_t(doc->SensorNumber)].Measuring = on;
        doc->MeasuringFlag = on;
    }
    // Counts the boxes by caption: the base logs "box ", the caption, then the text, and rfind
    // from position 0 matches at the start of a line only.
    int questions() const {
        int c = 0;
        for (const auto& l : win.log)
            c += l.rfind("box Confirmation of measurement mode change", 0) == 0;
        return c;
    }
};

}  // namespace swtest
