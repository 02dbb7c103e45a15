#pragma once
// The TAVIK host data link: a TCP client that sends the Trend results of
// sensors 1..8 as blocks (a header and its sample lines), waits for the
// host's "nACK"/"nNAK", repeats rejected or unanswered blocks, and lets the
// host set the PC's clock.
//
// Threads: the link thread only connects and receives; every complete line
// goes to the GUI thread, which owns the blocks' send state, the answer
// timers and every write to the socket (a time-set answer can so never land
// inside a block). The link thread asks the clock service itself and hands
// the outcome over; the GUI thread answers and marks the measuring
// documents. The object is made on the GUI thread and dies with its parent
// (the main frame): the destructor stops the link and writes the settings
// back.
#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plant/tavik_link.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace plant {

// Sets the PC's local clock; false when refused (no right, service absent,
// time rejected). Called on the link thread.
class ClockSetter {
public:
    virtual ~ClockSetter() = default;
    virtual bool SetLocalTime(const plat::LocalTime& t) = 0;
};

class CTavikTcp final : public QObject {
public:
    struct Hooks {
        // The live document of sensor 1..8 (null: none).
        std::function<CVarnixMVXDoc*(int sensor)> document;
        // WM_HOSTLINK_STATE to the main frame: 0 unconnected, 1 connected.
        std::function<void(int state)> postState;
        // The host set the clock: the measuring sensor's next Trend reply
        // starts a new record table.
        std::function<void(CVarnixMVXDoc& doc)> markTimeChanged;
        std::function<void(const std::string& text, const std::string& caption)> messageBox;
    };

    // `iniPath`: the program's INI file; `programFolder` ends with '/'.
    CTavikTcp(CVarnixMVXApp& app, std::string iniPath, std::string programFolder, ClockSetter* clock,
              QObject* parent = nullptr);
    ~CTavikTcp() override;
    CTavikTcp(const CTavikTcp&) = delete;
    CTavikTcp& operator=(const CTavikTcp&) = delete;

    Hooks& hooks() { return hooks_; }

    // Reads [TAVIK], names the log, starts the link thread and the sender.
    void Start();
    // Ends the link (thread joined) and writes the settings back; once.
    void Stop();

    // Message builders (GUI thread).
    void BuildResultHeader(const CVarnixMVXDoc& doc);
    void AddResultLine(const CVarnixMVXDoc& doc);
    // The millisecond of record number `record` (1..300,000) of sensor 1..8.
    void StoreRecordMillis(int sensor, int record, int millisecond);
    int RecordMillis(int sensor, int record) const;

    // "SampleCnt%d" of sensor 1..8 (0 for other sensors); setting clamps to 1..99.
    int SampleCount(int sensor) const;
    void SetSampleCount(int sensor, int count);
    // TAVIKLOG switch and folder limit (the log-condition dialog).
    int LogFlag() const { return settings_.eLogFlag; }
    std::uint64_t LogLimit() const { return settings_.eLogDirSize; }
    void SetLogSettings(int flag, std::uint64_t limit);

    const tavik::LinkSettings& Settings() const { return settings_; }
    bool Connected() const { return connected_.load(); }
    const char* Header(int sensor) const;
    const tavik::SensorRing* Ring(int sensor) const;
    tavik::TavikLog& Log() { return log_; }

    // The sender's run (timer, every 100 ms) and the answer time-out of
    // sensor index 0..7: public for the tests' stepping.
    void SendPendingResults();
    void OnAnswerTimeout(int index);

private:
    void linkThread();
    bool connectOnce(int& fd);
    bool waitStop(int ms);
    void receive(int fd);
    void handleTimeSet(std::string_view line);
    // GUI thread.
    void onLine(const std::string& line);
    void onTimeSetDone(bool ok, const std::string& before, bool valid);
    void sendBlock(int index, int count, bool partial, const CVarnixMVXDoc& doc);
    bool sendText(const char* text, std::size_t length);
    void dropConnection();
    void post(int state) {
        if (hooks_.postState)
            hooks_.postState(state);
    }

    CVarnixMVXApp& app_;
    const std::string iniPath_, programFolder_;
    ClockSetter* clock_;
    Hooks hooks_;
    tavik::LinkSettings settings_;
    tavik::TavikLog log_;

    std::array<std::unique_ptr<tavik::SensorRing>, tavik::kLinkSensors> rings_;
    std::array<std::array<char, tavik::kHeaderSize>, tavik::kLinkSensors> headers_{};
    std::vector<std::uint16_t> recordMs_;  // 8 x (300,000 + 1)
    std::array<QTimer, tavik::kLinkSensors> answerTimers_;
    QTimer sendTimer_;
    int sendRuns_ = 0;
    char blockHeader_[tavik::kHeaderSize] = {};

    std::thread thread_;
    int stopFd_ = -1;                 // eventfd: the stop request wakes every wait
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> connected_{false};
    std::mutex fdLock_;               // the socket's number against its closing
    int fd_ = -1;
    bool started_ = false, stopped_ = false;
};

}  // namespace plant
