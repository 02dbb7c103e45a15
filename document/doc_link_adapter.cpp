/*
 * Lets the sensor link read and change a document's state without knowing its class: nearly every
 * method goes straight to one field, turning integer flags into bool and back. SetTitle differs,
 * since off the GUI thread it queues the change and looks at the sensor's table entry again before
 * touching the document.
 */
#include "document/doc_link_adapter.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/messages.h"

namespace doc {

std::span<char> SensorLinkAdapter::ReplyBuffer() { return std::span<char>(doc_.ReplyBuffer, sizeof doc_.ReplyBuffer); }
bool SensorLinkAdapter::CommandsSuspended() const { return doc_.CommandsSuspendedFlag.load() != 0; }
void SensorLinkAdapter::SetCommandsSuspended(bool on) { doc_.CommandsSuspendedFlag = on ? 1 : 0; }
void SensorLinkAdapter::SetReplyTime(std::int64_t seconds) { doc_.ReplyTime = seconds; }
void SensorLinkAdapter::SetRequestTick(std::uint32_t tick) { doc_.RequestTick = tick; }
void SensorLinkAdapter::SetStartStopFailed(int failed) { doc_.StartStopFailedFlag = failed; }
void SensorLinkAdapter::SetMeasuringFlag(bool on) { doc_.MeasuringFlag = on ? 1 : 0; }
int SensorLinkAdapter::MeasurementMode() const { return doc_.MeasurementMode; }

void SensorLinkAdapter::TakeRemoteStart(bool scanPlcEnabled) {
    const int mode = doc_.RecipeMode();
    // With mode 1 and the scan PLC off, or in another mode, RemoteStartFlag keeps its earlier
    // value; it is not cleared.
    if ((mode == 1 && scanPlcEnabled) || mode == 2) doc_.RemoteStartFlag = doc_.RemoteModeFlag;
}

void SensorLinkAdapter::SetTitle(const std::string& title) {
    if (plat::ui::IsGuiThread()) {
        doc_.SetTitle(title);
        return;
    }
    QCoreApplication* qapp = QCoreApplication::instance();
    if (!qapp)
        return;
    // By the time the GUI thread runs this the sensor may have been
    // disconnected and its document deleted: only a document still
    // connected to the sensor is touched.
    CVarnixMVXDoc* doc = &doc_;
    CVarnixMVXApp* app = app_.load();
    if (!app)
        app = &theApp();
    // Zero means Bind has set no sensor. The number is read now and captured by value, so the
    // queued call needs nothing from the document to find its entry.
    const int sensor = sensor_.load() ? sensor_.load() : doc_.SensorNumber;
    if (sensor < 1 || sensor > 32)
        return;
    QMetaObject::invokeMethod(
        qapp,
        [app, doc, sensor, title] {
            // The pointer is compared before it is followed.
            if (app->Link[static_cast<std::size_t>(sensor)].Doc == doc)
                doc->SetTitle(title);
        },
        Qt::QueuedConnection);
}

}  // namespace doc
