/*
 * Passes the sensor link's calls on to the fields of one document and hands out one adapter for
 * each pair of document and sensor. The field setters write at once on the calling thread, while a
 * title change is queued to the GUI thread when it comes from another one.
 */
#include "app/startup/doc_link_adapter.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/messages.h"

namespace startup {

std::span<char> DocLinkAdapter::ReplyBuffer() { return std::span<char>(doc_.ReplyBuffer, sizeof doc_.ReplyBuffer); }
bool DocLinkAdapter::CommandsSuspended() const { return doc_.CommandsSuspendedFlag.load() != 0; }
void DocLinkAdapter::SetCommandsSuspended(bool on) { doc_.CommandsSuspendedFlag = on ? 1 : 0; }
void DocLinkAdapter::SetReplyTime(std::int64_t seconds) { doc_.ReplyTime = seconds; }
void DocLinkAdapter::SetRequestTick(std::uint32_t tick) { doc_.RequestTick = tick; }
void DocLinkAdapter::SetStartStopFailed(int failed) { doc_.StartStopFailedFlag = failed; }
void DocLinkAdapter::SetMeasuringFlag(bool on) { doc_.MeasuringFlag = on ? 1 : 0; }
int DocLinkAdapter::MeasurementMode() const { return doc_.MeasurementMode; }

void DocLinkAdapter::SetTitle(const std::string& title) {
    if (plat::ui::IsGuiThread()) {
        doc_.SetTitle(title);
        return;
    }
    QCoreApplication* qapp = QCoreApplication::instance();
    // With no application object there is no event loop to post to, so the title is dropped.
    if (!qapp)
        return;
    // By the time the GUI thread runs this the sensor may have been
    // disconnected and its document deleted: only a document still
    // connected to the sensor is touched.
    CVarnixMVXApp* app = &app_;
    CVarnixMVXDoc* doc = &doc_;
    const int sensor = sensor_;
    // The lambda holds its own copy of the title and plain pointers, not the adapter. The document
    // pointer is only compared until it matches the sensor's current one.
    QMetaObject::invokeMethod(
        qapp,
        [app, doc, sensor, title] {
            if (app->Link[sensor].Doc == doc)
                doc->SetTitle(title);
        },
        Qt::QueuedConnection);
}

sensorlink::SensorDocLink* DocLinkAdapters::Resolve(int sensor) {
    if (sensor < 1 || sensor > 32)
        return nullptr;
    CVarnixMVXDoc* doc = app_.Link[sensor].Doc;
    if (!doc)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_);
    // The first request for a pair inserts an empty slot and fills it. The adapter lives on the
    // heap, so the returned pointer stays valid after the lock is released and as the map grows.
    auto& slot = adapters_[{doc, sensor}];
    if (!slot)
        slot = std::make_unique<DocLinkAdapter>(app_, *doc, sensor);
    return slot.get();
}

}  // namespace startup
