/*
 * Keeps a TCP connection to the host and sends it sample lines in blocks, each held until the host
 * answers or the retries run out. Records enter a per-sensor ring through AddResultLine, a timer
 * picks blocks from the rings, and answers come back from the link thread as queued calls that
 * release or repeat a block. Both threads share the socket number under fdLock_: the link thread
 * opens and closes it, the GUI thread just shuts it down, which ends the receive loop and leads to
 * a new connection. The hooks must be set before Start, since the link thread calls them too.
 */
#include "plant/tavik_tcp.h"
#include "platform/core/settings_write.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "platform/core/sync.h"

namespace plant {

using namespace tavik;

namespace {
constexpr int kTrendMode = 2;
constexpr int kSendPeriodMs = 100;
// Slot 0 of each sensor stays unused, so a record number indexes its slot directly.
constexpr int kRecordSlots = kMaxRecordMs + 1;

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
}  // namespace

CTavikTcp::CTavikTcp(CVarnixMVXApp& app, std::string iniPath, std::string programFolder, ClockSetter* clock,
                     QObject* parent)
    : QObject(parent), app_(app), iniPath_(std::move(iniPath)), programFolder_(std::move(programFolder)),
      clock_(clock), recordMs_(std::size_t(kLinkSensors) * kRecordSlots, 0) {
    for (auto& r : rings_)
        r = std::make_unique<SensorRing>();
    for (int i = 0; i < kLinkSensors; ++i) {
        QTimer& t = answerTimers_[std::size_t(i)];
        t.setSingleShot(true);
        QObject::connect(&t, &QTimer::timeout, this, [this, i] { OnAnswerTimeout(i); });
    }
    // Single shot and restarted at the end of a run, so a slow run delays the next one instead of
    // queueing more behind it. The 100 ms count from the end of a run.
    sendTimer_.setSingleShot(true);
    QObject::connect(&sendTimer_, &QTimer::timeout, this, [this] {
        SendPendingResults();
        if (!stopped_)
            sendTimer_.start(kSendPeriodMs);
    });
}

CTavikTcp::~CTavikTcp() { Stop(); }

void CTavikTcp::Start() {
    if (started_)
        return;
    started_ = true;
    // Read before the thread starts, because the link thread uses address, port and
    // connectInterval without a lock. The setters of this class change other fields, the sample
    // counts and the log values.
    settings_ = LinkSettings::Read(plat::IniDocument::load(iniPath_));
    if (settings_.sizeRaised && hooks_.messageBox)
        hooks_.messageBox(kSizeErrorText, kSizeErrorCaption);
    log_.Init(programFolder_, settings_.eLogFlag, settings_.eLogDirSize);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The link thread's waits need this descriptor, so without it no thread is started. The sender
    // timer still runs for the log's upkeep, but connected_ stays false and no block goes out.
    if (stopFd_ < 0) {
        if (hooks_.messageBox)
            hooks_.messageBox("TCP/IP communication initialization failure", "TAVIK");
    } else {
        thread_ = std::thread([this] { linkThread(); });
    }
    sendTimer_.start(kSendPeriodMs);
}

// The order matters: timers first so that no new block starts, then the stop flag and the
// wake-ups, then the join. The stop descriptor is closed after the join, as the link thread would
// otherwise poll a number that may already belong to something else.
void CTavikTcp::Stop() {
    if (!started_ || stopped_)
        return;
    stopped_ = true;
    sendTimer_.stop();
    for (auto& t : answerTimers_)
        t.stop();
    stopRequested_ = true;
    // Nobody reads the counter back, so the descriptor stays readable and later waits return at
    // once as well.
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    }
    {
        std::lock_guard<std::mutex> g(fdLock_);
        // shutdown ends a pending receive but keeps the number valid; closing it is left to the
        // link thread.
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
    }
    // Every wait of the link thread watches the stop descriptor and the
    // clock call is bounded, so the join is short.
    plat::joinThread(thread_);
    closeFd(stopFd_);
    plat::IniDocument ini = plat::IniDocument::load(iniPath_);
    settings_.WriteBack(ini);
    plat::SaveSettingsFile(ini, iniPath_, plat::WriteAt::Background);
}

// --------------------------------------------------------------- builders

void CTavikTcp::BuildResultHeader(const CVarnixMVXDoc& doc) {
    const int n = doc.SensorNumber;
    if (n < 1 || n > kLinkSensors)
        return;
    tavik::BuildResultHeader(headers_[std::size_t(n - 1)].data(), doc, app_, SampleCount(n));
}

// Records below number 2 give no line. StoreRecordMillis has to run for the record first, because
// its table supplies the millisecond here.
void CTavikTcp::AddResultLine(const CVarnixMVXDoc& doc) {
    const int n = doc.SensorNumber;
    const int c = doc.RecordCount;
    if (n < 1 || n > kLinkSensors || c < 2)
        return;
    SensorRing& ring = *rings_[std::size_t(n - 1)];
    // Fetched once so that BeginLine and CommitLine work with the same block size.
    const int count = SampleCount(n);
    int lineNumber = 0;
    char* slot = ring.BeginLine(c, count, lineNumber);
    BuildSampleLine(slot, doc, c, lineNumber, RecordMillis(n, c));
    ring.CommitLine(count);
}

void CTavikTcp::StoreRecordMillis(int sensor, int record, int millisecond) {
    if (sensor < 1 || sensor > kLinkSensors || record < 1 || record > kMaxRecordMs)
        return;
    // Sensor 2, record 5 lands at 300,001 + 5 = 300,006. The clamp keeps the value within the
    // three digits of the sample line's time stamp.
    recordMs_[std::size_t(sensor - 1) * kRecordSlots + std::size_t(record)] =
        static_cast<std::uint16_t>(std::clamp(millisecond, 0, 999));
}

int CTavikTcp::RecordMillis(int sensor, int record) const {
    if (sensor < 1 || sensor > kLinkSensors || record < 1 || record > kMaxRecordMs)
        return 0;
    return recordMs_[std::size_t(sensor - 1) * kRecordSlots + std::size_t(record)];
}

int CTavikTcp::SampleCount(int sensor) const {
    return sensor >= 1 && sensor <= kLinkSensors ? settings_.sampleCount[std::size_t(sensor - 1)] : 0;
}

// A header that is already built keeps its old count; sendBlock writes the real number of lines
// into the copy it sends.
void CTavikTcp::SetSampleCount(int sensor, int count) {
    if (sensor >= 1 && sensor <= kLinkSensors)
        settings_.sampleCount[std::size_t(sensor - 1)] = ClampSampleCount(count);
}

void CTavikTcp::SetLogSettings(int flag, std::uint64_t limit) {
    settings_.eLogFlag = flag;
    settings_.eLogDirSize = std::max<std::uint64_t>(limit, 1000);
    log_.SetLimit(settings_.eLogDirSize);
    log_.SetFlag(flag);
}

const char* CTavikTcp::Header(int sensor) const {
    return sensor >= 1 && sensor <= kLinkSensors ? headers_[std::size_t(sensor - 1)].data() : "";
}

const SensorRing* CTavikTcp::Ring(int sensor) const {
    return sensor >= 1 && sensor <= kLinkSensors ? rings_[std::size_t(sensor - 1)].get() : nullptr;
}

// --------------------------------------------------------------- sending (GUI thread)

void CTavikTcp::SendPendingResults() {
    // Every tenth run, roughly once a second, the log is maintained, whether or not the host is
    // connected.
    if (++sendRuns_ >= 10) {
        sendRuns_ = 0;
        log_.Maintain();
    }
    for (int i = 0; i < kLinkSensors; ++i) {
        CVarnixMVXDoc* doc = hooks_.document ? hooks_.document(i + 1) : nullptr;
        if (!doc)
            continue;
        if (!connected_.load())
            return;
        SensorRing& ring = *rings_[std::size_t(i)];
        // A sensor has at most one block waiting for an answer, since the host's answer names the
        // sensor and not the block.
        if (ring.flight.pending)
            continue;
        if (doc->MeasurementMode != kTrendMode || !doc->RemoteModeFlag)
            continue;
        // With a sample count of 20 and 45 lines waiting, two blocks of 20 go out, the second
        // after the first is answered. The last 5 follow as a partial block once the measurement
        // has ended.
        const int available = ring.Available();
        const int count = SampleCount(i + 1);
        if (available >= count)
            sendBlock(i, count, false, *doc);
        else if (!doc->MeasuringFlag.load() && available >= 1)
            sendBlock(i, available, true, *doc);
    }
}

void CTavikTcp::sendBlock(int index, int count, bool partial, const CVarnixMVXDoc& doc) {
    SensorRing& ring = *rings_[std::size_t(index)];
    char* header = headers_[std::size_t(index)].data();
    // An empty header means that none was built for this sensor yet, so it is made from the
    // document as it is now.
    if (header[0] == 0)
        tavik::BuildResultHeader(header, doc, app_, SampleCount(index + 1));
    // The header always carries the number of lines that follow it.
    std::memcpy(blockHeader_, header, sizeof blockHeader_);
    // "_RESULT:" has 8 characters, so at[8] and at[9] hold the count: a partial block of 5 turns
    // "20" into "05". The change is made in the copy, which leaves the stored header with the
    // configured count.
    if (char* at = std::strstr(blockHeader_, "_RESULT:"); at && at + 11 < blockHeader_ + sizeof blockHeader_) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02d", count);
        at[8] = digits[0];
        at[9] = digits[1];
        at[10] = ':';
    }
    const std::uint64_t first = ring.ReadNumber();
    if (sendText(blockHeader_, std::strlen(blockHeader_))) {
        for (int k = 0; k < count; ++k) {
            const char* line = ring.Line(first + std::uint64_t(k));
            if (!sendText(line, std::strlen(line)))
                break;  // the connection is dropped; the block goes again later
        }
    }
    // Marked as sent even when sendText failed. The answer time-out then treats the block as
    // unanswered and frees it for another try, so failed sends count towards the retry limit too.
    ring.MarkSent(count, partial);
    answerTimers_[std::size_t(index)].start(settings_.resultTimeout);
}

// Does not wait, so a slow host cannot hold up the GUI thread: a socket without room counts as a
// lost connection. The lock keeps the link thread from closing the descriptor between the check
// and the send. An empty text returns false but leaves the connection alone.
bool CTavikTcp::sendText(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> g(fdLock_);
    if (fd_ < 0 || !connected_.load() || length == 0)
        return false;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT) || (p.revents & (POLLERR | POLLHUP))) {
        ::shutdown(fd_, SHUT_RDWR);
        connected_ = false;
        return false;
    }
    const ssize_t n = ::send(fd_, text, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
        log_.Write(std::string_view(text, std::size_t(n)), TavikLog::Sent);
    if (n != ssize_t(length)) {
        // Part of a line is no line: the host must not take the rest of the
        // block for it. The receive ends and the link connects again.
        ::shutdown(fd_, SHUT_RDWR);
        connected_ = false;
        return false;
    }
    return true;
}

void CTavikTcp::OnAnswerTimeout(int index) {
    if (index < 0 || index >= kLinkSensors)
        return;
    answerTimers_[std::size_t(index)].stop();
    // Reports unconnected although the socket may still be open; the next answer that parses
    // reports connected again.
    post(0);
    SensorRing& ring = *rings_[std::size_t(index)];
    if (!ring.flight.pending)
        return;
    ring.flight.pending = false;
    // With a retryLimit of 3, three failures leave the block in place and the fourth gives it up,
    // so it is sent four times in total. The counter restarts at 0 for the next block.
    if (++ring.retries > settings_.retryLimit) {
        ring.retries = 0;
        ring.AdvanceFlight();
    }
}

void CTavikTcp::onLine(const std::string& line) {
    const std::optional<Answer> a = ParseAnswer(line);
    if (!a)
        return;
    post(1);
    if (a->sensor < 1 || a->sensor > kLinkSensors)
        return;
    const int i = a->sensor - 1;
    SensorRing& ring = *rings_[std::size_t(i)];
    // An answer with no block in flight changes nothing, for example one that arrives after the
    // time-out has already freed the block.
    if (!ring.flight.pending)
        return;
    answerTimers_[std::size_t(i)].stop();
    if (a->ack) {
        ring.retries = 0;
        ring.AdvanceFlight();
        return;
    }
    // After a NAK the block becomes free for the next sender run, within about 100 ms, under the
    // same limit as a time-out.
    ring.flight.pending = false;
    if (++ring.retries > settings_.retryLimit) {
        ring.retries = 0;
        ring.AdvanceFlight();
    }
}

// Runs after the clock call has finished. The host gets back the time from before the change, with
// NAK for both a malformed request and a refused one.
void CTavikTcp::onTimeSetDone(bool ok, const std::string& before, bool valid) {
    if (ok && valid && hooks_.document && hooks_.markTimeChanged) {
        for (int s = 1; s <= kLinkSensors; ++s)
            if (CVarnixMVXDoc* d = hooks_.document(s); d && d->MeasuringFlag.load())
                hooks_.markTimeChanged(*d);
    }
    const std::string answer = (ok && valid ? "ACK:" : "NAK:") + before + "\r";
    sendText(answer.data(), answer.size());
}

// --------------------------------------------------------------- link thread

bool CTavikTcp::waitStop(int ms) {
    pollfd p{stopFd_, POLLIN, 0};
    // With ms at -1 this waits until Stop; true means that the thread has to end.
    const int r = ::poll(&p, 1, ms);
    return r > 0 || stopRequested_.load();
}

// The target was checked by linkThread, so false with fd < 0 means that no socket could be made,
// which ends the thread. False with fd >= 0 is a failed attempt, and the caller closes the socket.
bool CTavikTcp::connectOnce(int& fd) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!settings_.Target(address, port))
        return false;
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Address and port go in unconverted, so Target has to deliver them in network byte order.
    sa.sin_addr.s_addr = address;
    sa.sin_port = port;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(p, 2, settings_.connectInterval) <= 0 || (p[1].revents & POLLIN))
        return false;
    // A socket also turns writable when the connection attempt fails; SO_ERROR tells the two
    // outcomes apart.
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

void CTavikTcp::linkThread() {
    char text[64];
    std::snprintf(text, sizeof text, "Connect Ip=%s Port=%d", settings_.address.c_str(), settings_.port);
    std::uint32_t a = 0;
    std::uint16_t p = 0;
    if (!settings_.Target(a, p)) {
        // Nothing but a dotted IPv4 address and a real port is tried.
        log_.Write(std::string(text) + " NG (not an IPv4 address and port 1..65535)", TavikLog::Note);
        post(0);
        // No attempt could succeed with this target, so the thread just waits for Stop.
        waitStop(-1);
        return;
    }
    while (!stopRequested_.load()) {
        post(0);
        int fd = -1;
        for (;;) {
            const bool ok = connectOnce(fd);
            log_.Maintain();
            if (stopRequested_.load()) {
                closeFd(fd);
                return;
            }
            if (ok) {
                log_.Write(std::string(text) + " OK", TavikLog::Note);
                break;
            }
            if (fd < 0) {
                if (hooks_.messageBox)
                    hooks_.messageBox("TCP/IP socket initialization failure", "TAVIK");
                return;
            }
            log_.Write(std::string(text) + " NG", TavikLog::Note);
            closeFd(fd);
            // A refused attempt is repeated after connectInterval; one that gets no reply has
            // already spent that time inside connectOnce as well.
            if (waitStop(settings_.connectInterval))
                return;
        }
        {
            std::lock_guard<std::mutex> g(fdLock_);
            fd_ = fd;
        }
        connected_ = true;
        post(1);
        receive(fd);
        log_.Write("-1 = recv", TavikLog::Note);
        {
            // Clearing the number and closing it happen under one lock. Otherwise sendText could
            // write to a number the system has already given to another descriptor.
            std::lock_guard<std::mutex> g(fdLock_);
            fd_ = -1;
            connected_ = false;
            ::close(fd);
        }
        post(0);
    }
}

void CTavikTcp::receive(int fd) {
    LineSplitter split;
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents & POLLIN)
            return;
        const ssize_t n = ::recv(fd, split.Space(), split.Room(), 0);
        // The socket is non-blocking, so an empty read goes back to poll; 0 below is the host's
        // orderly close.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        log_.Write(std::string_view(split.Space(), std::size_t(n)), TavikLog::Received);
        const int dropped = split.Commit(std::size_t(n), [this](std::string_view line) {
            if (IsTimeSet(line)) {
                handleTimeSet(line);
                return;
            }
            // The line is copied because the queued call runs later, after this callback and its
            // view have ended.
            QMetaObject::invokeMethod(this, [this, l = std::string(line)] { onLine(l); }, Qt::QueuedConnection);
        });
        if (dropped > 0)
            log_.Write("unterminated text of " + std::to_string(dropped) + " bytes dropped", TavikLog::Note);
    }
}

void CTavikTcp::handleTimeSet(std::string_view line) {
    // Read before the clock is set, since the answer carries the old time.
    const std::string before = Digits17(plat::clock().localNow());
    const std::optional<plat::LocalTime> t = ParseTimeSet(line);
    // The program holds no right to the clock: the clock service decides.
    const bool ok = t && clock_ && clock_->SetLocalTime(*t);
    if (t && !ok)
        log_.Write("TIME_SET refused", TavikLog::Note);
    // A request that cannot be parsed skips the clock call but still comes through here, so the
    // host gets its NAK.
    QMetaObject::invokeMethod(this, [this, ok, before, valid = bool(t)] { onTimeSetDone(ok, before, valid); },
                              Qt::QueuedConnection);
}

}  // namespace plant
