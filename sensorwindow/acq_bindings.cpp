/*
 * Carries requests from a document's reply processing to its live window. FrameAcqWindow hands
 * them to the frame or its sequencer, and FrameAcqView hands drawing and scrolling to the graph
 * view. The view half looks the view up at every call, so a redraw asked for while none is ready
 * is dropped. Values the panels show go into the document before that lookup, so they are stored
 * even then. BindAcquisition connects both halves to the document.
 */
#include "sensorwindow/acq_bindings.h"

#include <algorithm>
#include <climits>

#include "acquisition/acq_env.h"
#include "calibration/mass_calibration.h"
#include "acquisition/acquisition.h"
#include "acquisition/calibration.h"
#include "app/varnix_app.h"
#include "sensorwindow/window_automation.h"
#include "document/varnix_doc.h"
#include "sensorwindow/child_frame.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace sensorwindow {

int FrameAcqWindow::massCalibrationStep() { return frame_.MassCalibration ? frame_.MassCalibration->Step : 0; }

// The result is a reference: a caller's write changes the running calibration's own Sweeps, or the
// base class's counter when the frame has no MassCalibration. It must not be kept beyond the
// calibration object's life.
int& FrameAcqWindow::massCalibrationSweeps() {
    return frame_.MassCalibration ? frame_.MassCalibration->Sweeps : acq::AcqWindow::massCalibrationSweeps();
}

// The processor stops only when it cannot go on (a full disk, the end mode,
// a failed save, the analyser protection): a program's stop, which asks
// nobody.
void FrameAcqWindow::switchMeasurement(bool on) { frame_.Sequencer().SwitchMeasurement(on, true); }
void FrameAcqWindow::endCalibrationRun(acq::CalibrationEnd why) { frame_.Sequencer().EndCalibrationRun(why); }
void FrameAcqWindow::endHeCalibration(acq::CalibrationEnd why) { frame_.Sequencer().EndHeCalibration(why); }
void FrameAcqWindow::setTpSetpointLamp(int lampState) { frame_.SetTpSetpointLamp(lampState); }
void FrameAcqWindow::reportBox(const std::string& text, const std::string& caption, unsigned flags,
                               std::function<void(int answer)> then) {
    frame_.ReportBox(text, caption, flags, std::move(then));
}
void FrameAcqWindow::setPollPeriod(int timerId, int ms) { frame_.SetTimer(timerId, ms); }
void FrameAcqWindow::setSemLamp(int lampState) { frame_.SetLamp(Lamp::Sem, lampState); }
void FrameAcqWindow::semSwitchedOn() { frame_.Sequencer().NoteRunSemOn(); }

void FrameAcqWindow::semAdjustStatus(bool open) {
    // The timer runs within the status's life: it starts after the status is shown and stops
    // before it is closed.
    if (open) {
        frame_.ShowSemAdjustStatus();
        frame_.StartSemAdjustTimer();
    } else {
        frame_.StopSemAdjustTimer();
        frame_.CloseSemAdjustStatus();
    }
}

void FrameAcqWindow::reportCalibrationEnd(bool success, const std::string& text, bool plainBox) {
    const CVarnixMVXApp& app = frame_.App();
    WindowAutomation* automation = frame_.Automation();
    // The plant hears the end only in Remote mode with one of the two plant flags set and an
    // automation object present; plainBox then has no effect. Otherwise the end is shown at the
    // window.
    if ((app.PlcFlag || app.AutoStartFlag) && frame_.Document().RemoteModeFlag && automation) {
        automation->ReportCalibrationEndToPlant(success, text);
        return;
    }
    if (plainBox) {
        frame_.ReportBox(text, "", doc::BoxOk, {});
        return;
    }
    // The closure holds the frame and not this adapter, so running it later needs only the frame
    // to be alive.
    CChildFrame* frame = &frame_;
    frame_.Report([frame, success] { frame->ShowCalibrationEnd(success); });
}

// A view whose controls are not built yet counts as no view, which leaves callers a single null
// test.
CVarnixMVXView* FrameAcqView::view() const {
    CVarnixMVXView* v = frame_.GraphView();
    return v && v->ControlsBuilt() ? v : nullptr;
}

// Bar 0 is the history bar and any other number the second one. Without a view the answer is 0.
int FrameAcqView::scrollPosition(int bar) {
    CVarnixMVXView* v = view();
    return v ? v->GetScrollPos(bar == 0 ? view::IDC_HISTORY_BAR : view::IDC_SECOND_HISTORY_BAR) : 0;
}

void FrameAcqView::setScrollPosition(int bar, int pos) {
    if (CVarnixMVXView* v = view())
        v->SetScrollPos(bar == 0 ? view::IDC_HISTORY_BAR : view::IDC_SECOND_HISTORY_BAR, pos);
}

void FrameAcqView::redrawScanCurves() {
    if (CVarnixMVXView* v = view())
        v->RedrawScanCurves();
}

void FrameAcqView::drawTrendGraph() {
    if (CVarnixMVXView* v = view())
        v->DrawTrendGraph();
}

void FrameAcqView::drawTrendGraphPair() {
    if (CVarnixMVXView* v = view())
        v->DrawTrendGraphPair();
}

bool FrameAcqView::twoGraphTrend() { return view::TwoGraphs(frame_.Document()) != 0; }
void FrameAcqView::hostDataRecorded() { view::Extra(frame_.Document()).HostDataRecorded = 1; }

namespace {
// The newest reply's start point and the emission current live with the
// reply processing; the panels read them from the document.
void copyReplyValues(CVarnixMVXDoc& d) {
    view::ViewDocState& x = view::Extra(d);
    // The position is compared as unsigned and capped before the cast, so 3000000000 is stored as
    // 2147483647 and not as a negative number.
    x.AnalogBlockStart = int(std::min<unsigned>(acq::State(d).analogPosition, INT_MAX));
    x.EmissionCurrent = acq::DegasCurrent(d);
}
}  // namespace

void FrameAcqView::drawAnalogLayout() {
    copyReplyValues(frame_.Document());
    if (CVarnixMVXView* v = view())
        v->DrawAnalogLayout();
}

void FrameAcqView::updateCalibrationGraph() {
    CVarnixMVXDoc& d = frame_.Document();
    view::Extra(d).CalibrationStep = d.CalibrationStepCounter;
    view::Extra(d).FcReference = acq::Calibration(d).fcCurrent;
    if (CVarnixMVXView* v = view())
        v->UpdateCalibrationGraph();
}

void FrameAcqView::drawDegasStatus() {
    copyReplyValues(frame_.Document());
    if (CVarnixMVXView* v = view())
        v->DrawDegasStatus();
}

// The pointers are stored without ownership, so both objects must outlive the binding or be
// replaced by another call first.
void BindAcquisition(CVarnixMVXDoc& doc, acq::AcqWindow* window, acq::AcqView* view) {
    acq::AcqEnv env = acq::GetAcqEnv(doc);
    env.window = window;
    env.view = view;
    acq::SetAcqEnv(doc, env);
}

}  // namespace sensorwindow
