#pragma once
// Helpers shared by the sensor-link tests: free UDP port ranges, a scripted
// transport and a document stand-in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/text_file.h"
#include "sensorlink/sensor_doc_link.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/sensor_transport.h"
#include "tests/support/free_ports.h"

namespace linktest {

using testsupport::freePortBase;

inline constexpr std::uint32_t kLoopback = 0x7F000001;

// A log file's text; empty when it does not exist.
inline std::string logText(const char* path) {
    auto bytes = plat::readFileBytes(path);
    return bytes ? *bytes : std::string();
}

// Label + body + sum + CR LF for a sensor.
inline std::string reply(int sensor, const std::string& body) {
    std::string r = sensorlink::SensorLabel(sensor) + body;
    return r + sensorlink::SumDigits(r) + "\r\n";
}
inline std::string ack(int sensor) { return reply(sensor, std::string(1, sensorlink::kAck)); }
inline std::string nak(int sensor) { return reply(sensor, std::string(1, sensorlink::kNak)); }

// A transport whose replies come from a function of the frame sent. An empty
// answer reads as a time-out. Multi-datagram reads take their datagrams from
// `datagrams` (one per read).
class FakeTransport : public sensorlink::SensorTransport {
public:
    std::function<std::string(const std::string& frame)> answer;
    std::deque<std::string> datagrams;
    bool failSend = false;
    bool denyExchange = false;
    // The first `emptyReads` reads bring back no text at all (a read woken
    // by a reply still short of its length).
    int emptyReads = 0;

    bool SendSensorFrame(std::string_view frame, int expectedLength) override {
        std::lock_guard<std::mutex> lock(m_);
        sent_.emplace_back(frame);
        expected_.push_back(expectedLength);
        return !failSend && sensorlink::FrameSensorNumber(frame) <= 32;
    }
    int ReadSensorReply(std::string_view frame, std::span<char> out) override {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(m_);
            ++reads_;
            if (reads_ <= emptyReads)
                return sensorlink::CopyReplyText("", out);
            if (!datagrams.empty()) {
                text = datagrams.front();
                datagrams.pop_front();
            }
        }
        if (text.empty() && answer)
            text = answer(std::string(frame));
        if (text.empty())
            text = sensorlink::kTimeoutText;
        return sensorlink::CopyReplyText(text, out);
    }
    bool AcquireExchange(int) override { return !denyExchange; }
    void ReleaseExchange() override {}

    std::vector<std::string> sent() const {
        std::lock_guard<std::mutex> lock(m_);
        return sent_;
    }
    std::vector<int> expectedLengths() const {
        std::lock_guard<std::mutex> lock(m_);
        return expected_;
    }
    int reads() const {
        std::lock_guard<std::mutex> lock(m_);
        return reads_;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> sent_;
    std::vector<int> expected_;
    int reads_ = 0;
};

class FakeDoc : public sensorlink::SensorDocLink {
public:
    char buffer[kReplyBufferSize] = {};
    std::atomic<bool> suspended{false};
    std::string title;
    std::atomic<int> startStopFailed{-1};
    std::atomic<bool> measuringFlag{false};
    std::atomic<std::int64_t> replyTime{0};
    int mode = 1;

    std::span<char> ReplyBuffer() override { return buffer; }
    bool CommandsSuspended() const override { return suspended; }
    void SetCommandsSuspended(bool on) override { suspended = on; }
    void SetTitle(const std::string& t) override { title = t; }
    void SetReplyTime(std::int64_t s) override { replyTime = s; }
    void SetRequestTick(std::uint32_t) override {}
    void SetStartStopFailed(int f) override { startStopFailed = f; }
    void SetMeasuringFlag(bool on) override { measuringFlag = on; }
    int MeasurementMode() const override { return mode; }
};

}  // namespace linktest
