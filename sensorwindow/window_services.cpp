/*
 * Routes the main frame's calls for a sensor either to the reply processing of the documents or to
 * that sensor's window. The reply calls go to documents_ once SetDocuments has installed one, and
 * until then to a small fallback on the window's own document and the application's Link flags.
 * The failure, start/stop and bar calls look the window up afresh through windowOf_ each time, so
 * no window pointer is kept between calls, and they take no action when there is none.
 */
#include "sensorwindow/window_services.h"

#include <string_view>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/frame_extras.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorwindow/child_frame.h"

namespace sensorwindow {

WindowServices::WindowServices(CVarnixMVXApp& app, std::function<CChildFrame*(int)> windowOf)
    : app_(app), windowOf_(std::move(windowOf)) {}

// Sensors are numbered from 1, so 0 and 33 are both refused.
static bool valid(int n) { return n >= 1 && n <= 32; }

bool WindowServices::HasDocument(int sensor) {
    if (!valid(sensor) || !windowOf_(sensor))
        return false;
    // Without installed documents an open window is enough, because its Document() is what the
    // fallback works on.
    return documents_ ? documents_->HasDocument(sensor) : true;
}

// The stand-in's check: -1 a bad sum or length, 1 a trouble character, 0 good.
int WindowServices::CheckDataReply(int sensor, int length, int sumOnly) {
    if (documents_)
        return documents_->CheckDataReply(sensor, length, sumOnly);
    CChildFrame* w = windowOf_(sensor);
    if (!w)
        return -1;
    const CVarnixMVXDoc& d = w->Document();
    // The status character is read ten places from the end, so a shorter reply would be indexed
    // before its start; the upper bound keeps the view inside ReplyBuffer.
    if (length < 10 || length > int(sizeof(d.ReplyBuffer)))
        return -1;
    const std::string_view reply(d.ReplyBuffer, std::size_t(length));
    if (!sensorlink::CheckReplySum(reply))
        return -1;
    // The sum comes first, so a damaged reply gives -1 whatever its status character. In a reply
    // ending in 0,0,04CE CR LF the character read is the first 0.
    if (!sumOnly && reply[std::size_t(length - 10)] != '0')
        return 1;
    return 0;
}

int WindowServices::CheckReplySum(int sensor, int length) {
    if (documents_)
        return documents_->CheckReplySum(sensor, length);
    // With sumOnly set the result 1 cannot occur, so -1 here means a bad length, a bad sum or no
    // window.
    return CheckDataReply(sensor, length, 1) == 0 ? 0 : -1;
}

void WindowServices::ProcessReceivedData(int sensor) {
    if (documents_) {
        documents_->ProcessReceivedData(sensor);
        return;
    }
    app_.Link[sensor].DataRequestBusy = 0;
}

void WindowServices::ProcessDegasReply(int sensor) {
    if (documents_) {
        documents_->ProcessDegasReply(sensor);
        return;
    }
    app_.Link[sensor].DataRequestBusy = 0;
}

float WindowServices::ConvertGaugeReply(int sensor) {
    // The conversion runs before GaugeBusy is cleared, so the gauge request still counts as busy
    // while its reply is read.
    const float pressure = documents_ ? documents_->ConvertGaugeReply(sensor) : 0.0f;
    // The reading is taken: the window's sequence may ask for the next one.
    if (valid(sensor))
        app_.Link[sensor].GaugeBusy = 0;
    return pressure;
}

void WindowServices::CheckAutoStartByPressure(int sensor, float pressure) {
    if (documents_)
        documents_->CheckAutoStartByPressure(sensor, pressure);
}

void WindowServices::SetCommandsSuspended(int sensor) {
    if (documents_) {
        documents_->SetCommandsSuspended(sensor);
        return;
    }
    if (CChildFrame* w = windowOf_(sensor))
        w->Document().CommandsSuspendedFlag = 1;
}

void WindowServices::OnCommunicationError(int sensor, bool checksumError) {
    if (CChildFrame* w = windowOf_(sensor))
        w->Sequencer().OnCommunicationError(checksumError);
}

void WindowServices::OnDegasRefused(int sensor) {
    if (CChildFrame* w = windowOf_(sensor))
        w->Sequencer().OnDegasRefused();
}

void WindowServices::OnDataRequestRefused(int sensor) {
    if (CChildFrame* w = windowOf_(sensor))
        w->Sequencer().OnDataRequestRefused();
}

void WindowServices::NoteLinkLost(int sensor) {
    if (CChildFrame* w = windowOf_(sensor))
        sensorconnect::NoteLinkLost(w->Document());
}

void WindowServices::CheckSensorStatus(int sensor) {
    if (CChildFrame* w = windowOf_(sensor))
        w->Sequencer().CheckSensorStatus();
}

void WindowServices::ApplyMeasurementState(int sensor, bool running) {
    if (CChildFrame* w = windowOf_(sensor))
        w->Sequencer().ApplyMeasurementState(running);
}

void WindowServices::AbortMeasurementStart(int sensor, bool automatic) {
    if (CChildFrame* w = windowOf_(sensor))
        w->Sequencer().AbortMeasurementStart(automatic);
}

void WindowServices::CloseSensorWindow(int sensor) {
    if (CChildFrame* w = windowOf_(sensor))
        plat::ui::RequestClose(w);
}

bool WindowServices::BlocksCloseForRemoteCalibration(int sensor) {
    // The range test keeps windowOf_ from being asked for a number outside 1 to 32; with no window
    // the answer is false, so nothing holds the close back.
    CChildFrame* w = valid(sensor) ? windowOf_(sensor) : nullptr;
    return w && w->Commands().BlocksCloseForRemoteCalibration();
}

void WindowServices::ShowAllBars(int sensor) {
    if (CChildFrame* w = valid(sensor) ? windowOf_(sensor) : nullptr)
        w->ShowAllBars();
}

void WindowServices::HideAllBars(int sensor) {
    if (CChildFrame* w = valid(sensor) ? windowOf_(sensor) : nullptr)
        w->HideAllBars();
}

}  // namespace sensorwindow
