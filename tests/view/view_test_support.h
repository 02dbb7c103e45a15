#pragma once
// A view whose client and off-screen device contexts record every call into
// one log ("C " client, "G " graph), over a document built in code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/varnix_doc.h"
#include "view/varnix_view.h"
#include "view/view_links.h"

namespace viewtest {

class RecordingLinks : public view::ViewLinks {
public:
    std::vector<std::string> calls;
    bool sendOk = true, filamentOk = true, rfOk = true, semOk = true;
    std::int64_t now = 1000;
    view::HostDataOptions host;
    bool statusError = false, connected = false, measuring = false;

    void ResetSensorLamps() override { calls.push_back("ResetSensorLamps"); }
    void SetLamp(view::Lamp l, int s) override { calls.push_back("SetLamp " + std::to_string(int(l)) + " " + std::to_string(s)); }
    void CheckYAxisScaleButtons(int log) override { calls.push_back("CheckYAxisScaleButtons " + std::to_string(log)); }
    void CheckModeButton(int mode) override { calls.push_back("CheckModeButton " + std::to_string(mode)); }
    void KillStatusTimer() override { calls.push_back("KillStatusTimer"); }
    void EnableFilamentCheck(bool on) override { calls.push_back(std::string("EnableFilamentCheck ") + (on ? "1" : "0")); }
    bool SendCommand(const std::string& c, const std::string& op) override {
        calls.push_back("SendCommand " + c + " / " + op);
        return sendOk;
    }
    bool SetFilament(bool on) override { calls.push_back(std::string("SetFilament ") + (on ? "1" : "0")); return filamentOk; }
    bool SetRfPower(bool on) override { calls.push_back(std::string("SetRfPower ") + (on ? "1" : "0")); return rfOk; }
    bool SetSemHighVoltage(bool on) override { calls.push_back(std::string("SetSem ") + (on ? "1" : "0")); return semOk; }
    void SetLinkMeasuring(bool on) override { calls.push_back(std::string("SetLinkMeasuring ") + (on ? "1" : "0")); }
    void ShowCommError(const std::string& t) override { calls.push_back("ShowCommError " + t); }
    void StopDegasPower() override { calls.push_back("StopDegasPower"); }
    void AppendCommLog(const std::string& t) override { calls.push_back("AppendCommLog " + t); }
    std::int64_t Now() override { return now; }
    view::HostDataOptions HostData(int) override { return host; }
    bool StatusError(int) override { return statusError; }
    bool SensorConnected(int) override { return connected; }
    bool SensorMeasuring(int) override { return measuring; }
    std::string ChamberName(int) override { return "CH1"; }
    std::string EquipmentName(int) override { return "EQ"; }
};

class TestView : public CVarnixMVXView {
public:
    using CVarnixMVXView::CVarnixMVXView;
    std::vector<std::string> log;
    bool recordGraph = true;

protected:
    std::unique_ptr<plat::ui::DC> MakeClientDC() override;
    std::unique_ptr<plat::ui::DC> MakeGraphDC() override;
};

// Sets a fixed time zone, the program's colours and a clean application.
void PrepareProgram();

struct ViewFixture : ::testing::Test {
    std::unique_ptr<CVarnixMVXDoc> doc;
    RecordingLinks links;
    std::unique_ptr<TestView> view;

    void SetUp() override;
    void TearDown() override;
    // A view of `cx` x `cy` pixels, set up as a sensor window or a file.
    void MakeView(int cx = 800, int cy = 600);
    // Trend document: channels with masses (all on), `records` records with
    // elapsed times `t[i]` and the values `value(record, channel)`.
    void MakeTrend(const std::vector<int>& masses);
    void AddTrendRecord(double elapsed, const std::vector<float>& values, std::int64_t stamp = 0);
    void MakeScan(int first, int last);
    // Log lines that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const;
    bool Has(const std::string& line) const;
    void SetRange(int q, int axis, int M, int E, int m, int e, bool log);
};

}  // namespace viewtest
