#pragma once
// Recording hosts of the automatic sequence and the ON-time reads: what they
// are asked goes into the window's log, so one list shows the order.
#include <deque>
#include <map>
#include <string>

#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/on_time.h"
#include "tests/sensorwindow/sequencer_fake.h"
#include "view/view_state.h"

namespace swtest {

struct FakeAutoHost : sensorwindow::AutoSequenceHost {
    FakeWindow& w;
    bool allowed = true;
    int mainMessages = 0;
    // The document whose degas the view's button starts, as the view does
    // once the unit took its degas mode; none when `degasRefused`.
    CVarnixMVXDoc* doc = nullptr;
    bool degasRefused = false;
    bool recipeTaken = true;   // false: the unit refuses every recipe download
    explicit FakeAutoHost(FakeWindow& win) : w(win) {}
    void RequestGaugeReading(int n) override { w.add("AN " + std::to_string(n)); }
    bool RunPreviousRecipe(int mode) override {
        w.add("previous recipe " + std::to_string(mode));
        return recipeTaken;
    }
    void OnRemoteMode() override { w.add("remote"); }
    void OnLocalMode() override { w.add("local"); }
    void ToggleDegas() override {
        w.add("toggle degas");
        if (doc && !degasRefused && view::Extra(*doc).DegasStartTime == 0)
            view::Extra(*doc).DegasStartTime = 1;
    }
    void ShowMainMessage(const std::string& t) override {
        ++mainMessages;
        w.add("main message " + t);
    }
    void ShowChildMessage(const std::string& t) override { w.add("child message " + t); }
    void CloseChildMessage() override { w.add("child message closed"); }
    void WriteCalibStatus(int, int status) override { w.add("calib status " + std::to_string(status)); }
    void WriteDegasComplete(int, int value) override { w.add("degas complete " + std::to_string(value)); }
    bool IsMeasurementAllowed(int) override { return allowed; }
};

// The document's automatic checks, answering from a script (0 when it runs out).
struct ScriptedChecks : sensorwindow::AutoStartChecks {
    FakeWindow& w;
    std::deque<int> pressureAnswers, switchAnswers;
    explicit ScriptedChecks(FakeWindow& win) : w(win) {}
    int CheckAutoStartByPressure(float) override {
        w.add("check pressure");
        if (pressureAnswers.empty()) return 0;
        const int v = pressureAnswers.front();
        pressureAnswers.pop_front();
        return v;
    }
    int CheckAutoStartBySwitch() override {
        w.add("check switch");
        if (switchAnswers.empty()) return 0;
        const int v = switchAnswers.front();
        switchAnswers.pop_front();
        return v;
    }
};

struct FakeOnTimeHost : sensorwindow::OnTimeHost {
    FakeWindow& w;
    std::map<std::string, std::string> replies;   // command -> reply ("" fails)
    std::map<std::string, int> profile;
    explicit FakeOnTimeHost(FakeWindow& win) : w(win) {}
    bool ExchangeCommand(const std::string& c, std::string& reply) override {
        w.add(c);
        auto it = replies.find(c);
        if (it == replies.end() || it->second.empty()) return false;
        reply = it->second;
        return true;
    }
    bool SendCommand(const std::string& c, const std::string& op) override { return w.SendCommand(c, op); }
    void SetAlarmBit(int n, int bit, bool on) override { w.SetAlarmBit(n, bit, on); }
    void WriteProfileInt(int n, const std::string& key, int v) override {
        profile["Sensor" + std::to_string(n) + "/" + key] = v;
        w.add("profile " + key + " " + std::to_string(v));
    }
    std::int64_t Now() override { return w.now; }
};

// "#01" + five characters + a made-up sum + CR LF: 14 characters.
inline std::string hoursReply(const std::string& five) { return "#01" + five + "1A2B\r\n"; }

}  // namespace swtest
