#pragma once
// The sensor commands of a live document, sent through the program's sensor
// link: what closing a document and a confirmed save send to the sensor
// ("SP", the switch-offs, "DG000", "DC").
#include <functional>
#include <string>

#include "document/doc_services.h"

class CSensorLink;
class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace doc {

class LinkDocCommands final : public DocSensorCommands {
public:
    LinkDocCommands(CSensorLink& link, CVarnixMVXApp& app, CVarnixMVXDoc& doc, DocUi& ui);

    // One acknowledged command; a failure is reported with a
    // "Communication error" box, status bit 0 and a log line, except in the
    // quiet case (serial host line on, Trend, measuring), where only the log
    // line is written. "IN1a" is sent as "IN1" and never shows a box.
    bool sendCommand(const std::string& command, const std::string& operationName) override;
    int querySensor(const std::string& command, int expectedLength) override;
    bool setFilament(bool on) override;
    bool setRfPower(bool on) override;
    bool setSemHighVoltage(bool on) override;
    bool sendImAiTable() override;
    void disconnectSensor() override;
    void clearLinkMeasuringFlag() override;
    void appendCommLog(const std::string& text) override;

    // The IM-AI table download; until it is installed nothing is sent and
    // the close goes on.
    std::function<bool()> imAiDownload;

private:
    CSensorLink& link_;
    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    DocUi& ui_;

    int sensor() const;
    void setStatusBit(bool on);
};

}  // namespace doc
