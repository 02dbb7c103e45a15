#pragma once
// The sensor link reaches a sensor's document through sensorlink::SensorDocLink.
// The document does not implement it itself (it sits above the link and
// keeps its fields plain), so each document gets a small adapter here.
#include <map>
#include <memory>
#include <mutex>

#include "sensorlink/sensor_doc_link.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace startup {

class DocLinkAdapter final : public sensorlink::SensorDocLink {
public:
    DocLinkAdapter(CVarnixMVXApp& app, CVarnixMVXDoc& doc, int sensor) : app_(app), doc_(doc), sensor_(sensor) {}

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
    int MeasurementMode() const override;

private:
    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    const int sensor_;
};

// The adapters of the documents the link has asked for. One per document and
// sensor, kept for the life of the program (a few bytes each): a thread that
// resolved a document never holds an adapter that has been freed.
class DocLinkAdapters {
public:
    explicit DocLinkAdapters(CVarnixMVXApp& app) : app_(app) {}
    // The adapter of the document connected to `sensor`, or null.
    sensorlink::SensorDocLink* Resolve(int sensor);

private:
    CVarnixMVXApp& app_;
    std::mutex m_;
    std::map<std::pair<CVarnixMVXDoc*, int>, std::unique_ptr<DocLinkAdapter>> adapters_;
};

}  // namespace startup
