#pragma once
// The serial host line: a host computer polls the newest Trend values of a
// sensor with "DA" and the sensor number; a receive thread answers each
// request line from the sensors' host-line records (kept by acquisition and
// the sensor windows), so a request never waits for a sensor. Every line
// carries two hexadecimal check digits and ends with CR LF. The exchange is
// logged in "HOSTCOMMLOG/H_<yymmdd>_<NN>.TXT".
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "acquisition/host_line.h"

namespace plant {

// Two upper-case hex digits: S the byte sum modulo 65,536, (S + (S >> 8)) mod 256.
std::string ComputeCheckValue(std::string_view data);
// True when the last two characters are the check digits of the rest.
bool VerifyCheckValue(std::string_view line);
// The reply text (check digits included, no CR LF) to one request line
// (without CR LF); `replyMode` 1 gives 20 entries, anything else 12.
std::string RemoteReply(std::string_view line, const acq::HostLineSensors& records, int replyMode);
// A text as the host log shows it: control bytes removed, "[AK]", "[NK]"
// (received text only), "[CR]" and "[LF]" where the first of each stood.
std::string HostLogText(std::string_view text, bool received);

// The HOSTCOMMLOG log.
class HostCommLog {
public:
    // Makes the folder (the program folder itself when it cannot be made)
    // and continues today's highest file.
    void Init(const std::string& programFolder);
    // HLogFlag and HLogDirSize (a limit below 1000 counts as 1000).
    void SetSettings(int flag, std::uint64_t dirSize);
    // Housekeeping: the oldest file goes when the folder reached its limit;
    // the file follows the day and its size.
    void Maintain();
    void Write(const std::string& text);
    bool On() const { return flag_.load() != 0; }
    std::string CurrentPath() const;

private:
    mutable std::mutex lock_;
    std::atomic<int> flag_{0};
    std::uint64_t limit_ = 4000000;
    std::string folder_;
    std::string path_;
};

class CRemoteCom {
public:
    // `records` outlives the line. `messageBox` shows a box with an
    // exclamation icon (called from the receive thread too).
    CRemoteCom(acq::HostLineSensors& records, std::string programFolder,
               std::function<void(const std::string&)> messageBox);
    ~CRemoteCom();
    CRemoteCom(const CRemoteCom&) = delete;
    CRemoteCom& operator=(const CRemoteCom&) = delete;

    // Opens COM `port` (plat::ComPortDevice) exclusively, raw 8N1 at 9600,
    // 19200 (code 1) or 38400 (code 2) baud, forms the log file and starts
    // the receive thread. 1 on success; an already open line stays as it is.
    int OpenHostPort(int port, int baudCode, int mode);
    // Stops and joins the thread, then closes the port. 1 unless closing
    // failed.
    int Close();
    bool IsOpen() const { return fd_.load() >= 0; }

    // HLogFlag, HLogDirSize (start-up and the log settings dialog).
    void SetLogSettings(int flag, std::uint64_t dirSize) { log_.SetSettings(flag, dirSize); }
    const HostCommLog& Log() const { return log_; }

    // Receive thread steps, public for tests.
    std::string HandleHostCommand(std::string_view line) const;
    // Writes text + CR LF; 1 when written.
    int SendReply(const std::string& text);
    int WriteHostPort(const char* data, std::size_t length);

    static constexpr std::size_t kQueueSize = 4096;
    // The receive thread's name in the process's task list.
    static constexpr const char* kReceiveThreadName = "hostline";

private:
    void run();
    bool setUp(int fd, int baudCode);
    // The port's device opened exclusively and set up; -1 when it cannot be.
    int openDevice(int port, int baudCode);
    // The peer hung up: the port is closed, to be opened again by the
    // receive thread's next try (a host restarted on the same device).
    void closeHungUpPort();
    bool reopenPort();
    void commError(const std::string& message, const char* lineEnd);

    acq::HostLineSensors& records_;
    std::string programFolder_;
    std::function<void(const std::string&)> messageBox_;
    std::string portName_;
    int m_nReplyMode = 0;
    int port_ = 0;
    int baudCode_ = 0;
    std::atomic<int> fd_{-1};
    int wake_ = -1;
    std::atomic<bool> m_bRun{false};
    std::thread m_pReceiveThread;
    std::string m_strAccumulated;
    HostCommLog log_;
};

}  // namespace plant
