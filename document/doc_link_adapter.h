#pragma once
// The sensor link reaches a sensor's document through
// sensorlink::SensorDocLink. The document keeps its fields plain and owns
// this small adapter, so the adapter lives exactly as long as its document.
//
// The link's threads use it only while they hold the sensor's lock, and the
// document is detached from its sensor under that lock before it is freed
// (AppDocHost::clearDocumentPointer): a thread never reaches a freed document.
#include <atomic>

#include "sensorlink/sensor_doc_link.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace doc {

class SensorLinkAdapter final : public sensorlink::SensorDocLink {
public:
    explicit SensorLinkAdapter(CVarnixMVXDoc& doc) : doc_(doc) {}

    // The application and sensor whose table entry says whether the document
    // is still that sensor's (the program's own and the document's sensor
    // number unless bound otherwise).
    void Bind(CVarnixMVXApp& app, int sensor) {
        app_ = &app;
        sensor_ = sensor;
    }

    std::span<char> ReplyBuffer() override;
    bool CommandsSuspended() const override;
    void SetCommandsSuspended(bool on) override;
    // Command threads restore titles too; the title belongs to the window
    // side, so a call off the GUI thread is carried over to it.
    void SetTitle(const std::string& title) override;
    void SetReplyTime(std::int64_t seconds) override;
    void SetRequestTick(std::uint32_t tick) override;
    void SetStartStopFailed(int failed) override;
    void SetMeasuringFlag(bool on) override;
    void TakeRemoteStart(bool scanPlcEnabled) override;
    int MeasurementMode() const override;

private:
    CVarnixMVXDoc& doc_;
    std::atomic<CVarnixMVXApp*> app_{nullptr};
    std::atomic<int> sensor_{0};
};

}  // namespace doc
