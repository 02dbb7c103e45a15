/*
 * Serves a host computer on a serial line: a receive thread collects bytes up to CR LF, checks the
 * line and answers with one sensor's record as text. OpenHostPort prepares the port and the wake
 * event before it starts the thread; Close clears the run flag, signals the event and joins the
 * thread before it closes the descriptors. In between, the thread itself closes and reopens the
 * port of a failed line. Received and sent text goes to a log whose name and settings are guarded
 * by a lock of their own.
 */
#include "plant/remote_com.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/core/com_port.h"
#include "platform/core/log_roll.h"
#include "platform/core/paths.h"
#include "platform/core/sync.h"

namespace plant {
namespace {

constexpr long long kHostLogRoll = 1400000;
constexpr long kMaxSequence = 999;
constexpr int kWriteDeadlineMs = 2000;
constexpr int kFirstBackOffMs = 100;
constexpr int kLastBackOffMs = 1000;

bool isHostLogName(std::string_view name) { return plat::logroll::IsDailyLogName(name, "H_"); }

std::string timeText() {
    const plat::LocalTime t = plat::clock().localNow();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

char unitLetter(int unit) {
    switch (unit) {
    case 0: return 'A';
    case 1: return 'P';
    case 2: return 'T';
    case 3: return 'B';
    default: return 'M';
    }
}

}  // namespace

// ---------------------------------------------------------------- the protocol

std::string ComputeCheckValue(std::string_view data) {
    unsigned sum = 0;
    for (unsigned char c : data)
        sum = (sum + c) & 0xFFFFu;
    // The high byte of the 16-bit sum is folded into the low one. For "erSUM" the sum is 0x1CC,
    // 0xCC + 0x01 gives 0xCD, and the reply goes out as "erSUMCD".
    const unsigned check = (sum + (sum >> 8)) & 0xFFu;
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", check);
    return buf;
}

bool VerifyCheckValue(std::string_view line) {
    if (line.size() < 2)
        return false;
    // The comparison is between texts, so the two hex digits must be upper case: "DA01E6" passes
    // and "DA01e6" does not.
    return ComputeCheckValue(line.substr(0, line.size() - 2)) == line.substr(line.size() - 2);
}

std::string RemoteReply(std::string_view line, const acq::HostLineSensors& records, int replyMode) {
    std::string text;
    int n = 0;
    // Shorter lines are refused first; from here on the line has at least five characters, so the
    // indexes 2 and 3 used below exist.
    if (line.size() <= 4) {
        text = "er";
    } else if (!VerifyCheckValue(line)) {
        text = "erSUM";
    } else if (line.substr(0, 2) != "DA") {
        text = "er";
    } else {
        // At most two digits are read. In a five-character line such as "DA1B6" the second place
        // already belongs to the check value, which for "DA" and one digit begins with B, so the
        // loop stops there and n is 1.
        for (std::size_t i = 2; i < 4 && line[i] >= '0' && line[i] <= '9'; ++i)
            n = n * 10 + (line[i] - '0');
        if (n < 1 || n > 32) {
            text = "er";
        } else if (line.size() > 6) {
            // A valid sensor number followed by more than the check value gets its own error: two
            // letters, two digits and two check characters make six.
            text = "da" + std::to_string(n) + "E00";
        } else {
            // One copy of the record: the reply shows one consistent state.
            const acq::HostLineSensors::Record r = records.Snapshot(n);
            if (r.state == acq::HostLineSensors::kError) {
                text = "da" + std::to_string(n) + "ERR";
            } else if (r.state != acq::HostLineSensors::kDataAvailable) {
                text = "da" + std::to_string(n) + "NON";
            } else {
                text = "da" + std::to_string(n) + unitLetter(r.unit);
                const int entries = replyMode == 1 ? 20 : 12;
                for (int c = 0; c < entries; ++c) {
                    const std::size_t i = std::size_t(c);
                    if (r.masses[i] > 0) {
                        // The low four flag bits are written as digits, highest first: flags 5
                        // gives "0101".
                        const int f = static_cast<unsigned char>(r.flags[i]);
                        text += plat::cformat2(",%03d,%5.2E,%d%d%d%d", r.masses[i], double(r.values[i]),
                                               (f >> 3) & 1, (f >> 2) & 1, (f >> 1) & 1, f & 1);
                    } else {
                        // An unused entry is filled in, not left out, so the reply keeps its 12 or
                        // 20 entries and each stays at its place.
                        text += ",000,0.00E-00,0000";
                    }
                }
            }
        }
    }
    // Error replies carry a check value as well. It covers the text before it, not the CR LF that
    // SendReply adds.
    return text + ComputeCheckValue(text);
}

std::string HostLogText(std::string_view text, bool received) {
    std::string out;
    out.reserve(text.size() + 8);
    // Each marker is written once per call, however often its character comes: "DA01E6\r\n\r\n"
    // becomes "DA01E6[CR][LF]". Control characters without a marker are dropped, and so are 0x06
    // and 0x15 in sent text.
    bool seen[4] = {};
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
            continue;
        }
        int kind = -1;
        const char* marker = "";
        if (c == 0x06 && received)
            kind = 0, marker = "[AK]";
        else if (c == 0x15 && received)
            kind = 1, marker = "[NK]";
        else if (c == '\r')
            kind = 2, marker = "[CR]";
        else if (c == '\n')
            kind = 3, marker = "[LF]";
        if (kind >= 0 && !seen[kind]) {
            seen[kind] = true;
            out += marker;
        }
    }
    return out;
}

// ---------------------------------------------------------------- the log

void HostCommLog::Init(const std::string& programFolder) {
    std::lock_guard<std::mutex> g(lock_);
    folder_ = programFolder + "HOSTCOMMLOG/";
    // If the folder cannot be made, the log files go directly into the program folder.
    if (!plat::makeDirs(folder_))
        folder_ = programFolder;
    path_ = folder_ + "H_" + plat::logroll::Yymmdd(plat::clock().localNow()) + "_01.TXT";
    plat::logroll::ResumeHighest(path_, "H_", kMaxSequence);
}

void HostCommLog::SetSettings(int flag, std::uint64_t dirSize) {
    std::lock_guard<std::mutex> g(lock_);
    flag_ = flag;
    limit_ = std::max<std::uint64_t>(dirSize, 1000);
}

std::string HostCommLog::CurrentPath() const {
    std::lock_guard<std::mutex> g(lock_);
    return path_;
}

// Purging and moving to the next file happen here and not in Write, so the receive thread calls
// this before it logs a received piece.
void HostCommLog::Maintain() {
    std::lock_guard<std::mutex> g(lock_);
    if (!flag_ || path_.empty())
        return;
    static const plat::logroll::PurgeRule rule{isHostLogName, 1, true, {}};
    plat::logroll::PurgeOldest(folder_, limit_, rule);
    plat::logroll::RollForLine(path_, "H_", plat::clock().localNow(), kHostLogRoll, plat::logroll::SizeRoll::Once,
                               kMaxSequence);
    // The sequence number is held at 999, so later lines of that day go on into the last file.
    if (plat::logroll::SequenceOf(path_) > kMaxSequence)
        path_ = plat::logroll::WithSequence(path_, kMaxSequence);
}

void HostCommLog::Write(const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    if (!flag_ || path_.empty())
        return;
    plat::logroll::AppendToLog(path_, {}, text);
}

// ---------------------------------------------------------------- the port

CRemoteCom::CRemoteCom(acq::HostLineSensors& records, std::string programFolder,
                       std::function<void(const std::string&)> messageBox)
    : records_(records), programFolder_(std::move(programFolder)), messageBox_(std::move(messageBox)) {}

CRemoteCom::~CRemoteCom() { Close(); }

bool CRemoteCom::setUp(int fd, int baudCode) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    // The line runs with 8 data bits, no parity and one stop bit, without hardware flow control;
    // CSIZE must be cleared before CS8 is set, since it is a field of several bits.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | IGNPAR);
    // A read returns at once with what is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // Code 1 is 19200 baud, 2 is 38400, and any other value falls back to 9600.
    const speed_t speed = baudCode == 1 ? B19200 : baudCode == 2 ? B38400 : B9600;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    // Bytes that arrived under the former line settings are thrown away, so they cannot become the
    // start of the first line.
    if (::tcflush(fd, TCIOFLUSH) != 0)
        return false;
    // DTR off, RTS on; a pseudo-terminal has no modem lines and refuses.
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    for (auto [req, bits] : {std::pair<unsigned long, int*>{TIOCMBIC, &dtr}, {TIOCMBIS, &rts}})
        if (::ioctl(fd, req, bits) != 0 && errno != ENOTTY && errno != EINVAL)
            return false;
    return true;
}

int CRemoteCom::openDevice(int port, int baudCode) {
    const std::string device = plat::ComPortDevice(port);
    // O_NONBLOCK keeps the open from waiting for a carrier and lets later writes return when the
    // output buffer is full; O_NOCTTY keeps the device from becoming the process's controlling
    // terminal.
    int fd = device.empty() ? -1 : ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Exclusive: no second holder, this program's or another's.
    if (fd >= 0 && (::isatty(fd) != 1 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Returns 1 when the port is open or its thread is running already, and then ignores the new
// arguments; a change of port, speed or reply mode needs Close first. After 0 no descriptor is
// left open and no thread runs.
int CRemoteCom::OpenHostPort(int port, int baudCode, int mode) {
    // A line whose peer hung up is still this line's: its thread opens the
    // port again.
    if (fd_ >= 0 || m_bRun)
        return 1;
    portName_ = "COM" + std::to_string(port);
    m_nReplyMode = mode;
    const int fd = openDevice(port, baudCode);
    if (fd < 0) {
        if (messageBox_)
            messageBox_(portName_ + " cannot be opened.");
        return 0;
    }
    // A port that cannot be set up is closed again; the next connection tries anew.
    if (!setUp(fd, baudCode)) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return 0;
    }
    // Port and speed are kept for reopenPort, which the receive thread calls without arguments.
    port_ = port;
    baudCode_ = baudCode;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        if (messageBox_)
            messageBox_("Event cannot be created.");
        return 0;
    }
    fd_ = fd;
    log_.Init(programFolder_);
    m_strAccumulated.clear();
    // Must be set before the thread starts, since run() leaves its loop as soon as it finds the
    // flag false.
    m_bRun = true;
    m_pReceiveThread = std::thread([this] { run(); });
    return 1;
}

// Ends the receive thread and releases the port. The result is 0 only when closing the device
// reports an error; with nothing open it is 1.
int CRemoteCom::Close() {
    m_bRun = false;
    if (wake_ >= 0) {
        // An eventfd takes an 8-byte count. The thread never reads it back, so the descriptor
        // stays ready and ends every later wait too, whichever poll the thread reaches first.
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    // The join comes before the descriptors are closed: a thread still running could otherwise use
    // a number that the system has given to another file.
    plat::joinThread(m_pReceiveThread);
    int result = 1;
    // The exchange hands the descriptor over once; after a line failure the thread may have closed
    // it already, and then there is nothing to do.
    if (const int fd = fd_.exchange(-1); fd >= 0) {
        ::tcflush(fd, TCIOFLUSH);
        ::ioctl(fd, TIOCNXCL);
        if (::close(fd) != 0)
            result = 0;
    }
    if (wake_ >= 0) {
        ::close(wake_);
        wake_ = -1;
    }
    return result;
}

void CRemoteCom::closeHungUpPort() {
    if (const int fd = fd_.exchange(-1); fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
}

// Called by the receive thread after a failure. It shows no message box and leaves fd_ at -1 when
// it fails, so the loop tries again after its next wait.
bool CRemoteCom::reopenPort() {
    const int fd = openDevice(port_, baudCode_);
    if (fd < 0)
        return false;
    if (!setUp(fd, baudCode_)) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // Half a line from before the failure must not be joined to the first bytes after it.
    m_strAccumulated.clear();
    log_.Write(timeText() + " " + portName_ + " opened again\r\n");
    return true;
}

void CRemoteCom::commError(const std::string& message, const char* lineEnd) {
    if (messageBox_)
        messageBox_(message);
    log_.Write(timeText() + " <CommError> " + message + lineEnd);
}

std::string CRemoteCom::HandleHostCommand(std::string_view line) const {
    return RemoteReply(line, records_, m_nReplyMode);
}

int CRemoteCom::SendReply(const std::string& text) {
    const std::string line = text + "\r\n";
    return WriteHostPort(line.data(), line.size());
}

int CRemoteCom::WriteHostPort(const char* data, std::size_t length) {
    if (fd_ < 0) {
        commError("Communication is not started.", "\r\n\r\n");
        return 0;
    }
    if (length > kQueueSize) {
        commError("Transmission data is too long.", "\r\n\r\n");
        return 0;
    }
    const std::string text(data, length);
    std::size_t done = 0;
    // One deadline covers the whole text, not each partial write, so a slow line cannot hold the
    // receive thread much beyond two seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteDeadlineMs);
    while (done < length) {
        const ssize_t n = ::write(fd_, data + done, length - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        // A write interrupted by a signal is simply repeated. A full output buffer passes both
        // tests and goes on to the wait below.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            log_.Write(timeText() + " <CommError> S:false ReturnERR(" + std::to_string(errno) + ") -> (" +
                       HostLogText(text, false) + ")\r\n\r\n");
            return 1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_bRun) {
            commError("Transmission buffer does not become empty.", "\r\n\r\n");
            return 0;
        }
        // Waits for room in the output buffer or for the wake event; once Close has cleared the
        // run flag, the check above ends the write before its deadline.
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        ::poll(fds, 2, int(left.count()));
    }
    log_.Write(timeText() + " S:" + HostLogText(text, false) + "\r\n\r\n");
    return 1;
}

void CRemoteCom::run() {
    // Named so that the thread can be told apart in the process's task list.
    ::pthread_setname_np(::pthread_self(), kReceiveThreadName);
    char buf[kQueueSize];
    using clock = std::chrono::steady_clock;
    // A line that fails (the peer hung up, an adapter was pulled) reports
    // ready at once for ever: each failure is followed by a wait on the wake
    // descriptor that grows from 100 ms to 1 s, and one "<CommError>" line
    // stands for the whole episode.
    int backOffMs = 0;
    clock::time_point lastUpkeep{};
    auto upkeep = [&](bool bytesCame) {
        const clock::time_point now = clock::now();
        // A received piece triggers upkeep at once; during a failure, which brings no bytes, it
        // runs at most once a second.
        if (bytesCame || now - lastUpkeep >= std::chrono::seconds(1)) {
            lastUpkeep = now;
            log_.Maintain();
        }
    };
    // The port of a failed line is closed and opened again at each later
    // look: a host restarted on the same device is answered again.
    auto failed = [&](int error) {
        if (backOffMs == 0)
            log_.Write(timeText() + " <CommError> R:false ReturnERR(" + std::to_string(error) +
                       ") -> (don't receive)\r\n");
        // The waits are 100, 200, 400, 800 and then 1000 ms for each further failure.
        backOffMs = backOffMs == 0 ? kFirstBackOffMs : std::min(backOffMs * 2, kLastBackOffMs);
        closeHungUpPort();
        upkeep(false);
    };
    while (m_bRun) {
        if (backOffMs > 0) {
            pollfd w{wake_, POLLIN, 0};
            // The wait also serves as a stop check: a result above 0 means that the wake event was
            // signalled, and a time-out leads on to the next attempt.
            if (::poll(&w, 1, backOffMs) > 0 || !m_bRun)
                break;
        }
        if (fd_ < 0 && !reopenPort()) {
            failed(ENODEV);
            continue;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // No time limit is needed while the line is quiet, because Close signals the second
        // descriptor.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents || !m_bRun)
            break;
        const short ready = fds[0].revents;
        if (!(ready & POLLIN)) {
            // Hang-up or error without anything to read.
            failed(EIO);
            continue;
        }
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            // End of file on a terminal is a hung-up line.
            failed(n < 0 ? errno : EIO);
            continue;
        }
        if (n < 0) {
            // Nothing there after all; a line that keeps saying so while
            // hung up or in error is a failing one.
            if (ready & (POLLHUP | POLLERR))
                failed(EIO);
            continue;
        }
        // Only bytes actually received end a failure episode. A port that reopens but fails again
        // before any byte arrives keeps its longer wait and adds no second error line.
        backOffMs = 0;
        upkeep(true);
        const std::string got(buf, std::size_t(n));
        log_.Write(timeText() + " R(" + std::to_string(n) + "):" + HostLogText(got, true) + "\r\n");
        m_strAccumulated += got;
        // The search runs over everything collected, so a line split over several reads, even
        // between CR and LF, is still found.
        const std::size_t end = m_strAccumulated.find("\r\n");
        if (end == std::string::npos) {
            // Text that never ends a line is dropped, not kept without bound.
            if (m_strAccumulated.size() > kQueueSize)
                m_strAccumulated.clear();
            continue;
        }
        const std::string line = m_strAccumulated.substr(0, end);
        // Both end characters go with the line: for "DA01E6\r\n" end is 6 and 8 characters are
        // removed. What follows stays for the next round.
        m_strAccumulated.erase(0, end + 2);
        // One line per received piece; a further line waits for the next.
        SendReply(HandleHostCommand(line));
    }
}

}  // namespace plant
