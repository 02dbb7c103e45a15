#pragma once
// What a live sensor window offers the reply processing of its document:
// the stops, lamps and boxes of the window and the redraws of its view.
#include "acquisition/acq_env.h"

class CVarnixMVXView;

namespace sensorwindow {

class CChildFrame;

class FrameAcqWindow final : public acq::AcqWindow {
public:
    explicit FrameAcqWindow(CChildFrame& frame) : frame_(frame) {}
    void switchMeasurement(bool on) override;
    void setTpSetpointLamp(int lampState) override;
    // The window's reporting (CChildFrame::ReportBox).
    void reportBox(const std::string& text, const std::string& caption, unsigned flags,
                   std::function<void(int answer)> then) override;
    void setPollPeriod(int timerId, int ms) override;
    // The automatic mass calibration's step and sweep count.
    int massCalibrationStep() override;
    int& massCalibrationSweeps() override;
    void setSemLamp(int lampState) override;
    void semSwitchedOn() override;
    void reportCalibrationEnd(bool success, const std::string& text, bool plainBox) override;
    void endCalibrationRun(acq::CalibrationEnd why) override;
    void endHeCalibration(acq::CalibrationEnd why) override;
    void semAdjustStatus(bool open) override;

private:
    CChildFrame& frame_;
};

class FrameAcqView final : public acq::AcqView {
public:
    explicit FrameAcqView(CChildFrame& frame) : frame_(frame) {}
    int scrollPosition(int bar) override;
    void setScrollPosition(int bar, int pos) override;
    void redrawScanCurves() override;
    void drawTrendGraph() override;
    void drawTrendGraphPair() override;
    bool twoGraphTrend() override;
    void hostDataRecorded() override;
    // The mode panels, with the reply values they show copied into the document.
    void drawAnalogLayout() override;
    void updateCalibrationGraph() override;
    void drawDegasStatus() override;

private:
    CVarnixMVXView* view() const;
    CChildFrame& frame_;
};

// Puts the window's halves into the document's processing services, keeping
// the others (host, plant, files, steps) as the program installed them;
// `install` false takes them out again before the window goes.
void BindAcquisition(CVarnixMVXDoc& doc, acq::AcqWindow* window, acq::AcqView* view);

}  // namespace sensorwindow
