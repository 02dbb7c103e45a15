#pragma once
// UDP transport to the sensor control units: 32 endpoints, one per sensor
// number. Endpoint n (index n - 1) sends from an unbound socket to the
// sensor's address and remote port, and receives the sensor's replies on its
// own fixed local port, where they are assembled into reply lines and queued
// in the endpoint's ring (reply_ring.h) for the reader.
//
// Datagrams wait in the socket's kernel buffer until the reading side takes
// them: every send first takes in what arrived since the last read, and a
// read takes in what arrived and then waits on the socket itself. The queued
// replies, the pending text and the read results are what a receiving thread
// would have produced, without a thread per endpoint and without the extra
// thread hand-over on every reply. Only datagrams whose sender is the
// sensor's configured address are taken; anything else is dropped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string>
#include <vector>

#include "sensorlink/transport/named_semaphore.h"
#include "sensorlink/transport/reply_ring.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/sensor_transport.h"

namespace sensorlink {

inline constexpr int kEndpoints = 32;
inline constexpr int kRemotePortBase = 60001;
inline constexpr int kLocalPortBase = 50001;
inline constexpr int kMaxDatagram = 4096;
inline constexpr int kReplyWaitMs = 50;
inline constexpr char kNetworkSemaphoreName[] = "KESTO VarnixMVX UDP NETWORK";

// Messages the transport reports to the operator (a box in the program).
using NetworkErrorReporter = std::function<void(const std::string& text)>;

}  // namespace sensorlink

// The classes keep the program's class names (global, like the application
// object that holds the network).
class UdpEndpoint {
public:
    UdpEndpoint();
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Opens the receive and send sockets. `address` is IPv4 in
    // host order (first octet in the top byte). Returns 1 when every step
    // succeeded, else 0 (the failure is reported through `report`).
    int Open(std::uint32_t address, int remotePort, int localPort, int endpointNumber,
             const sensorlink::NetworkErrorReporter& report);
    void Close();

    bool Send(std::string_view text);
    // The start of an exchange in one step: what arrived since the last read
    // taken in under the length it arrived with, the replies dropped (the
    // pending text stays), the new length set and `text` sent.
    bool StartExchange(std::string_view text, int expectedLength);
    void ClearReplies();
    void SetExpectedLength(int length);
    void SetTerminator(std::string_view t);
    // Results: 0.. replies still queued (text taken), -1 nothing, -2
    // overflow, -3 time-out (text = pending text), -5 failed wait.
    int WaitReply(std::string& text, int waitMs);

    int endpointNumber() const { return number_.load(); }
    bool sendReady() const { return sendSocket_ >= 0; }
    std::uint16_t localPort() const { return localPort_; }
    // Datagrams dropped because they came from another address.
    std::uint64_t foreignDatagrams() const { return foreign_.load(); }
    // Takes in every datagram waiting on the socket.
    void Drain();
    // Feeds text to the assembler as if it had arrived from the sensor
    // (tests of the read logic without a socket).
    void InjectDatagram(std::string_view text);

private:
    // Sockets and addresses change only under m_ (Open, Close); every use
    // from another thread reads them under it too.
    int receiveSocket_ = -1;
    int sendSocket_ = -1;
    sockaddr_in remote_{};
    std::uint16_t localPort_ = 0;
    std::atomic<int> number_{0};
    std::atomic<std::uint64_t> foreign_{0};

    std::mutex m_;
    sensorlink::ReplyAssembler assembler_;
    // Text arrived since the last send or read that a reader has to look
    // at: the wake-up of a reader, whether the text came before or during
    // its read (a short reply wakes it without a queued reply).
    bool woken_ = false;

    // Receives and assembles every waiting datagram (m_ held). True when one
    // of them completed text a reader has to look at.
    bool DrainLocked();
    bool Assemble(std::string_view text);
    bool SendLocked(std::string_view text);

    // Datagrams taken by one receive call.
    static constexpr int kBatch = 4;
    struct Batch {
        Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        sockaddr_in from[kBatch];
        char data[kBatch][sensorlink::kMaxDatagram];
    };
    // Assembles the first `count` datagrams of `b` (m_ held); true as DrainLocked.
    bool takeBatch(const Batch& b, int count);
    // A blocking receive on the receive socket returns after this long at
    // most; waits with less time left than slice and margin poll instead.
    static constexpr std::chrono::milliseconds kReceiveSlice{10}, kSliceMargin{10};
    // Sets the slice on the receive socket once (m_ held); false when it cannot.
    bool setReceiveSlice();
    int sliceSetOn_ = -1;   // the receive socket the slice was set on
};

class CUdpNetwork : public sensorlink::SensorTransport {
public:
    // `semaphoreCount` 0 takes the processor count (clamped to 1..32).
    explicit CUdpNetwork(int semaphoreCount = 0,
                         std::string semaphoreName = sensorlink::kNetworkSemaphoreName);
    ~CUdpNetwork() override;
    CUdpNetwork(const CUdpNetwork&) = delete;
    CUdpNetwork& operator=(const CUdpNetwork&) = delete;

    // Opens endpoints 0..count-1 with addresses[i], remoteBase + i and
    // localBase + i. Count above 32: 0 and nothing opened. Otherwise 1, also
    // when single endpoints failed (their sends fail).
    bool OpenEndpoints(const std::uint32_t* addresses, int remoteBase, int localBase, int count);
    bool CloseEndpoints();
    bool SetTerminator(const char* text, int length);
    bool Send(int index, std::string_view text);
    void ClearReplies(int index);
    void SetExpectedLength(int index, int length);
    int WaitReply(int index, std::string& text, int waitMs);

    int openResult(int index) const;
    int endpointCount() const { return endpointCount_; }
    bool isOpen() const { return open_; }
    UdpEndpoint& endpoint(int index) { return *endpoints_[static_cast<std::size_t>(index)]; }
    sensorlink::NamedSemaphore& semaphore() { return *semaphore_; }

    void setErrorReporter(sensorlink::NetworkErrorReporter r) { report_ = std::move(r); }

    // SensorTransport
    bool SendSensorFrame(std::string_view frame, int expectedLength) override;
    int ReadSensorReply(std::string_view frame, std::span<char> reply) override;
    bool AcquireExchange(int waitMs) override;
    void ReleaseExchange() override;

    // Text of a failed read: "TIMEOUT:" or "ERROR!!:" + pending text; the
    // reply itself for results of 0 or more; empty for -1 and -2.
    static std::string ReadResultText(int result, const std::string& text);

private:
    std::unique_ptr<UdpEndpoint> endpoints_[sensorlink::kEndpoints];
    int openResult_[sensorlink::kEndpoints] = {};
    int endpointCount_ = 1;
    bool open_ = false;
    std::string terminator_ = "\r\n";
    std::unique_ptr<sensorlink::NamedSemaphore> semaphore_;
    sensorlink::NetworkErrorReporter report_;

    // Endpoint index of a frame's sensor, or -1 when the frame names one
    // above 32 (below 1 counts as sensor 1).
    static int FrameEndpoint(std::string_view frame);
};
