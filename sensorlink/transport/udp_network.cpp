#include "sensorlink/transport/udp_network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace sensorlink {

int CopyReplyText(std::string_view text, std::span<char> out) {
    if (out.empty())
        return 0;
    const std::size_t n = std::min(text.size(), out.size() - 1);
    if (n)
        std::memcpy(out.data(), text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace sensorlink

using namespace sensorlink;

namespace {

// A datagram socket, or -1 with the failure reported.
template <class Say>
int openDatagramSocket(Say& say) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "socket failed error : %d\n", errno);
        say(buf);
    }
    return fd;
}

}  // namespace

// ---------------------------------------------------------------------------
// UdpEndpoint

UdpEndpoint::UdpEndpoint() = default;

UdpEndpoint::~UdpEndpoint() { Close(); }

int UdpEndpoint::Open(std::uint32_t address, int remotePort, int localPort, int endpointNumber,
                      const NetworkErrorReporter& report) {
    Close();
    int result = 1;
    auto say = [&](const std::string& text) {
        if (report)
            report(text);
    };

    int receiveSocket = openDatagramSocket(say);
    std::uint16_t boundPort = 0;
    if (receiveSocket < 0) {
        result = 0;
    } else {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<std::uint16_t>(localPort));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(receiveSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            say("recv bind failure!");
            ::close(receiveSocket);
            receiveSocket = -1;
            result = 0;
        } else {
            boundPort = static_cast<std::uint16_t>(localPort);
        }
    }

    const int sendSocket = openDatagramSocket(say);
    if (sendSocket < 0)
        result = 0;

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(remotePort));
    remote.sin_addr.s_addr = htonl(address);

    std::lock_guard<std::mutex> lock(m_);
    receiveSocket_ = receiveSocket;
    sliceSetOn_ = -1;
    sendSocket_ = sendSocket;
    localPort_ = boundPort;
    remote_ = remote;
    number_ = endpointNumber;
    return result;
}

void UdpEndpoint::Close() {
    std::lock_guard<std::mutex> lock(m_);
    if (receiveSocket_ >= 0)
        ::close(receiveSocket_);
    if (sendSocket_ >= 0)
        ::close(sendSocket_);
    receiveSocket_ = sendSocket_ = -1;
    sliceSetOn_ = -1;
    localPort_ = 0;
    assembler_.ring().clear();
    woken_ = false;
    number_ = 0;
}

bool UdpEndpoint::Assemble(std::string_view text) {
    if (assembler_.assemble(text) <= 0)
        return false;
    woken_ = true;
    return true;
}

UdpEndpoint::Batch::Batch() {
    for (int i = 0; i < kBatch; ++i) {
        iov[i] = {data[i], sizeof data[i]};
        msgs[i] = {};
        from[i] = {};
        msgs[i].msg_hdr.msg_name = &from[i];
        msgs[i].msg_hdr.msg_namelen = sizeof from[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
}

bool UdpEndpoint::takeBatch(const Batch& b, int count) {
    bool wake = false;
    for (int i = 0; i < count; ++i) {
        const std::size_t n = b.msgs[i].msg_len;
        if (n == 0)
            continue;
        const sockaddr_in& from = b.from[i];
        if (from.sin_family != AF_INET || from.sin_addr.s_addr != remote_.sin_addr.s_addr) {
            foreign_.fetch_add(1);
            continue;
        }
        // The text ends at the first NUL; anything behind it is ignored.
        const char* buf = b.data[i];
        const void* nul = std::memchr(buf, '\0', n);
        const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buf) : n;
        wake = Assemble(std::string_view(buf, len)) || wake;
    }
    return wake;
}

bool UdpEndpoint::setReceiveSlice() {
    if (sliceSetOn_ == receiveSocket_)
        return true;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(kReceiveSlice).count();
    timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    if (::setsockopt(receiveSocket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return false;
    sliceSetOn_ = receiveSocket_;
    return true;
}

bool UdpEndpoint::DrainLocked() {
    if (receiveSocket_ < 0)
        return false;
    // Several datagrams per call; a call that returns fewer than it could
    // take found the queue empty, so the usual single reply costs one call.
    bool wake = false;
    Batch b;
    while (true) {
        const int got = ::recvmmsg(receiveSocket_, b.msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0)
            return wake;  // nothing more waiting (or a failed receive: changes nothing)
        wake = takeBatch(b, got) || wake;
        if (got < kBatch)
            return wake;
    }
}

void UdpEndpoint::Drain() {
    std::lock_guard<std::mutex> lock(m_);
    DrainLocked();
}

void UdpEndpoint::InjectDatagram(std::string_view text) {
    std::lock_guard<std::mutex> lock(m_);
    const std::size_t nul = text.find('\0');
    Assemble(nul == std::string_view::npos ? text : text.substr(0, nul));
}

bool UdpEndpoint::Send(std::string_view text) {
    // Under the lock that Close takes: a send racing a close either goes out
    // on the open socket or finds it closed, never a number reused meanwhile.
    std::lock_guard<std::mutex> lock(m_);
    return SendLocked(text);
}

bool UdpEndpoint::SendLocked(std::string_view text) {
    if (sendSocket_ < 0)
        return false;
    woken_ = false;  // whatever arrived before this command woke nobody
    const ssize_t sent = ::sendto(sendSocket_, text.data(), text.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&remote_), sizeof remote_);
    return sent > 0;
}

bool UdpEndpoint::StartExchange(std::string_view text, int expectedLength) {
    std::lock_guard<std::mutex> lock(m_);
    DrainLocked();
    assembler_.setExpectedLength(expectedLength);
    assembler_.ring().clear();  // the pending text stays
    return SendLocked(text);
}

void UdpEndpoint::ClearReplies() {
    std::lock_guard<std::mutex> lock(m_);
    DrainLocked();
    assembler_.ring().clear();  // the pending text stays
}

void UdpEndpoint::SetExpectedLength(int length) {
    std::lock_guard<std::mutex> lock(m_);
    assembler_.setExpectedLength(length);
}

void UdpEndpoint::SetTerminator(std::string_view t) {
    std::lock_guard<std::mutex> lock(m_);
    assembler_.setTerminator(t);
}

int UdpEndpoint::WaitReply(std::string& text, int waitMs) {
    std::unique_lock<std::mutex> lock(m_);
    ReplyRing& ring = assembler_.ring();
    DrainLocked();  // what arrived before this read counts as received
    text.clear();

    const int first = ring.pop(text);
    if (first == 0) {
        woken_ = false;
        return 0;
    }
    if (woken_ || first > 0 || (first == ReplyRing::kOverflow && ring.queued() > 0)) {
        // The reader was woken already (more replies queued, or text that is
        // still short of a reply arrived since the command went out): the
        // read hands back the next reply (with two queued, the second
        // oldest) or, with none queued, an empty reply and the text stays
        // pending, as a wait that is signalled at once would.
        woken_ = false;
        std::string next;
        const int second = ring.pop(next);
        if (second >= 0)
            text = std::move(next);
        return second;
    }

    // Wait on the socket until a datagram completes text or the time is up.
    // While the time left is long, a receive that blocks for the first
    // datagram (for a slice, set once on the socket) and takes the others
    // queued with it is one call where a poll and a read are two; the last
    // stretch is polled to the exact end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    bool signalled = false;
    bool failed = false;
    while (!signalled) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        const int sock = receiveSocket_;
        if (sock >= 0 && left > kReceiveSlice + kSliceMargin && setReceiveSlice()) {
            Batch b;
            lock.unlock();
            const int got = ::recvmmsg(sock, b.msgs, kBatch, MSG_WAITFORONE, nullptr);
            const int error = errno;
            lock.lock();
            if (got < 0) {
                if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                    failed = true;
                    break;
                }
                continue;
            }
            if (sock != receiveSocket_)
                continue;  // closed (and maybe opened again) meanwhile: not this socket's reply
            signalled = takeBatch(b, got);
            if (got == kBatch)
                signalled = DrainLocked() || signalled;
            continue;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd pfd{sock, POLLIN, 0};
        lock.unlock();
        const int r = sock >= 0 ? ::ppoll(&pfd, 1, &ts, nullptr) : ::ppoll(nullptr, 0, &ts, nullptr);
        lock.lock();
        if (r < 0 && errno != EINTR) {
            failed = true;
            break;
        }
        if (r > 0)
            signalled = DrainLocked();
    }
    // A reader held up past its time (a busy machine, a signal) has not
    // looked at the socket since its last call returned: a reply that came
    // in meanwhile came within the wait, so one last look takes it.
    if (!signalled && !failed)
        signalled = DrainLocked();
    woken_ = false;
    std::string next;
    const int second = ring.pop(next);
    if (second >= 0)
        text = std::move(next);
    if (signalled || second >= 0)
        return second;
    // Nothing came: hand back whatever text had not formed a reply.
    text = std::move(assembler_.pending());
    assembler_.pending().clear();
    return failed ? kReadFailed : kReadTimeout;
}

// ---------------------------------------------------------------------------
// CUdpNetwork

CUdpNetwork::CUdpNetwork(int semaphoreCount, std::string semaphoreName) {
    for (auto& e : endpoints_)
        e = std::make_unique<UdpEndpoint>();
    if (semaphoreCount <= 0) {
        const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
        semaphoreCount = SemaphoreCountFor(static_cast<int>(cpus));
    }
    semaphore_ = std::make_unique<NamedSemaphore>(std::move(semaphoreName), semaphoreCount);
    report_ = [](const std::string& text) { std::fprintf(stderr, "sensor network: %s\n", text.c_str()); };
}

CUdpNetwork::~CUdpNetwork() { CloseEndpoints(); }

bool CUdpNetwork::OpenEndpoints(const std::uint32_t* addresses, int remoteBase, int localBase, int count) {
    if (count > kEndpoints || count < 0 || !addresses)
        return false;
    CloseEndpoints();
    endpointCount_ = count;
    for (int i = 0; i < count; ++i) {
        endpoints_[i]->SetTerminator(terminator_);
        openResult_[i] = endpoints_[i]->Open(addresses[i], remoteBase + i, localBase + i, i + 1, report_);
    }
    open_ = true;
    return true;
}

bool CUdpNetwork::CloseEndpoints() {
    for (int i = 0; i < kEndpoints; ++i) {
        endpoints_[i]->Close();
        openResult_[i] = 0;
    }
    open_ = false;
    return true;
}

bool CUdpNetwork::SetTerminator(const char* text, int length) {
    bool ok = false;
    if (text && length >= 1 && length <= static_cast<int>(ReplyAssembler::kMaxTerminator)) {
        terminator_.assign(text, static_cast<std::size_t>(length));
        ok = true;
    }
    for (auto& e : endpoints_)
        e->SetTerminator(terminator_);
    return ok;
}

namespace {
bool validIndex(int index) { return index >= 0 && index < kEndpoints; }
}  // namespace

bool CUdpNetwork::Send(int index, std::string_view text) {
    return validIndex(index) && endpoints_[index]->Send(text);
}

void CUdpNetwork::ClearReplies(int index) {
    if (validIndex(index))
        endpoints_[index]->ClearReplies();
}

void CUdpNetwork::SetExpectedLength(int index, int length) {
    if (validIndex(index))
        endpoints_[index]->SetExpectedLength(length);
}

int CUdpNetwork::WaitReply(int index, std::string& text, int waitMs) {
    if (!validIndex(index))
        return kReadFailed;
    return endpoints_[index]->WaitReply(text, waitMs);
}

int CUdpNetwork::openResult(int index) const { return validIndex(index) ? openResult_[index] : 0; }

int CUdpNetwork::FrameEndpoint(std::string_view frame) {
    int n = FrameSensorNumber(frame);
    if (n > kEndpoints)
        return -1;
    if (n < 1)
        n = 1;
    return n - 1;
}

bool CUdpNetwork::SendSensorFrame(std::string_view frame, int expectedLength) {
    const int index = FrameEndpoint(frame);
    if (index < 0)
        return false;
    // Whatever arrived since the last read is taken in under the length it
    // arrived with, before the new exchange's length applies.
    return endpoints_[index]->StartExchange(frame, expectedLength);
}

std::string CUdpNetwork::ReadResultText(int result, const std::string& text) {
    if (result >= 0)
        return text;
    if (result == kReadTimeout)
        return kTimeoutText + text;
    if (result == kReadFailed)
        return kErrorText + text;
    return {};
}

int CUdpNetwork::ReadSensorReply(std::string_view frame, std::span<char> reply) {
    const int index = FrameEndpoint(frame);
    if (index < 0)
        return 0;
    std::string text;
    const int result = WaitReply(index, text, kReplyWaitMs);
    return CopyReplyText(result >= 0 ? text : ReadResultText(result, text), reply);
}

bool CUdpNetwork::AcquireExchange(int waitMs) { return semaphore_->acquire(waitMs); }

void CUdpNetwork::ReleaseExchange() { semaphore_->release(); }
