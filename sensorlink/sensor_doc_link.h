#pragma once
// What the sensor link needs of a sensor's document. The document sits above
// the link, so the link reaches it only through this interface, which the
// document implements (tests use a plain fake).
#include <cstdint>
#include <span>
#include <string>

namespace sensorlink {

class SensorDocLink {
public:
    static constexpr std::size_t kReplyBufferSize = 4096;

    virtual ~SensorDocLink() = default;
    // The document's reply buffer (4,096 bytes): data, degas and gauge
    // replies are copied into it before the thread posts its message.
    virtual std::span<char> ReplyBuffer() = 0;
    // Set by the sensor window after a failed exchange; a successful
    // transaction clears it and restores the title.
    virtual bool CommandsSuspended() const = 0;
    virtual void SetCommandsSuspended(bool on) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Time of the data request (calendar seconds) and its tick count.
    virtual void SetReplyTime(std::int64_t seconds) = 0;
    virtual void SetRequestTick(std::uint32_t tick) = 0;
    // 1 after a failed ST or SP, 0 after a successful one.
    virtual void SetStartStopFailed(int failed) = 0;
    virtual void SetMeasuringFlag(bool on) = 0;
    // The document's part of a measurement start: a Trend recipe, or a Scan
    // recipe while the plant may start Scan measurements, takes the window's
    // Remote mode as the measurement's remote start.
    virtual void TakeRemoteStart(bool scanPlcEnabled) { (void)scanPlcEnabled; }
    // MeasurementMode: 1 Scan, 2 Trend, 3 Analog, 4 Calibration, 5 Degas, 6 He leak.
    virtual int MeasurementMode() const = 0;
};

}  // namespace sensorlink
