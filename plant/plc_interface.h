#pragma once
// The PLC link: the address map, the per-sensor output image, the start-up
// of the shared-memory library and its worker threads, and every operation
// that reads or writes one sensor's PLC words.
//
// Threads. Start() runs on its own start thread; it starts the poll thread
// (and, with DRN_Flg, the DRN status thread). The word operations run on the
// main window's thread, except SetAlarmBit and WriteModeWord, which the
// sensor command threads call too. The worker and command threads never
// read a document: they use the document state that the main window's
// thread publishes into the application's SensorLinkState atomics
// (PublishSensorState). The image entries are atomics; the status word, its
// PLC write and its log line share one lock. Stop() joins the start, poll
// and DRN threads before it closes the library, and no thread ever calls an
// entry that did not resolve.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plant/plc_address_map.h"
#include "plant/plc_doc_view.h"
#include "plant/pressure_word.h"
#include "platform/plcimage/kavlet.h"

class CVarnixMVXApp;

class CPLCinterface {
public:
    struct Hooks {
        // The document view of a connected sensor (main window's thread), or null.
        std::function<plant::PlcDocView*(int sensor)> document;
        // The alarm log's status event (`CLog::WriteStatusEvent`).
        std::function<void(int sensor, int bit, bool on, int reason)> writeStatusEvent;
        // A message box with an OK button (load and export errors).
        std::function<void(const std::string& text)> messageBox;
        // Companion programs, found and started as start-up does.
        std::function<bool(const std::string& title)> programPresent;
        std::function<void(const std::string& relativePath)> startProgram;
        // Arms a timer of the main window.
        std::function<void(int id, int ms)> setFrameTimer;
        // A line for the program's log (any thread).
        std::function<void(const std::string& line)> logLine;
    };

    // `binder` null: the linked library.
    explicit CPLCinterface(CVarnixMVXApp& app, plcimage::KavletBinder* binder = nullptr);
    ~CPLCinterface();
    CPLCinterface(const CPLCinterface&) = delete;
    CPLCinterface& operator=(const CPLCinterface&) = delete;

    Hooks& hooks() { return hooks_; }

    // ------------------------------------------------ address map
    void ReadAddressMap();
    const plant::PlcAddressMap& AddressMap() const { return map_; }
    void SetAddressMap(const plant::PlcAddressMap& m) { map_ = m; }

    // ------------------------------------------------ life
    // Reads the address map on the calling thread, then runs the start-up
    // once on the start thread (`PlcStartThreadProc`): the map is complete
    // before any other thread can read it.
    void StartThread();
    // Reads the address map and runs the start-up on the calling thread.
    void Start();
    // Ends the start, poll and DRN threads (joined), then closes the library.
    void Stop();
    bool IsOpen() const { return m_bOpen.load() != 0; }
    // Opens the link on entries bound elsewhere, without companions, waits
    // or worker threads (tools and tests of the word operations).
    void OpenWithoutThreads(const plcimage::KavletEntries& entries);
    bool PollRunning() const { return m_bPollRun.load() != 0; }
    bool DrnRunning() const { return drnRun_.load(); }
    const plcimage::KavletEntries& Entries() const { return entries_; }

    // Image mode: how long the poll thread waits for the server's answer
    // to a transfer request before it asks again.
    static constexpr std::uint32_t kHandshakeRetryMs = 5000;

    // One watchdog step and one alive check (the poll thread's).
    void WriteWatchdog();
    void AliveCheck();
    int WatchdogCount() const { return m_nWatchdogCount.load(); }

    // Copies the document state of sensor n that the worker and command
    // threads use (main window's thread).
    void PublishSensorState(int sensor);
    void PublishAllSensorStates();

    // ------------------------------------------------ words per sensor
    std::uint16_t ReadCalibStart(int n);
    std::uint16_t ReadIdleProcess(int n);
    std::uint16_t ReadDischarge(int n);
    void WriteCalibStatus(int n, int value);
    void WriteDegasComplete(int n, int value);
    void WriteModeWord(int n, int mode);
    void WriteRecipeUnit(int n);
    void WriteChannelAlarm(int n, int row, int selector);
    void WriteChannelStatusBits(int n, int row);
    void WriteScanChannelAlarm(int n, int massRow, int selector);
    void WriteGasAlarmWords(int n);
    void WriteCalcAlarmWords(int n) {}
    void WriteMassNumbers(int n);
    void WritePressureValues(int n);
    void SetAlarmBit(int n, int bit, bool on, int reason);
    void ClearOutputs(int n, int scope);
    // Every output word of sensor n at rest: the groups of ClearOutputs
    // scope 2, the Scan alarm rows up to C, the status word, degas-complete,
    // calibration status and the gas alarm words. What a sensor leaves behind when its window closes,
    // it goes back to Local, or the program starts or ends.
    void OutputsAtRest(int n);
    // How long a sensor's words wait before ClearOutputs or OutputsAtRest
    // clears them. On the window thread that wait is a timer, so the other
    // sensors go on meanwhile; a word operation of the same sensor asked
    // for on that thread while the clear waits is queued behind it and
    // follows it, so the plant reads the sensor's words in the order and
    // after the wait they were asked for. Elsewhere the calling thread waits.
    static constexpr unsigned kClearWaitMs = 500;
    // Runs at once every clear of sensor n still waiting (window thread):
    // a new connection of the sensor begins with what its last window left
    // at rest, never with that window's words, and no clear of the last
    // window can reach the words of the new one.
    void SettleSensor(int n);
    void ClearChannelAlarms(int n);
    void ClearScanChannelAlarms(int n);
    int IsDoorValveOpen(int n);
    bool IsMeasurementAllowed(int n);
    void ReadLotAndGlassId(int n);

    // The alarm word of four level flags (bit b of `levels` = level b) by
    // selector 0 all, 1 errors, 2 warnings, in the step scheme or not.
    static int ComposeAlarmWord(unsigned levels, int selector, bool stepScheme);

    // ------------------------------------------------ state
    std::atomic<int> m_bPlcLinkLost{0};   // set and cleared by the main window
    float LastChamberPressure(int n) const { return lastPressure_[idx(n)].load(); }
    std::int16_t LastValveWord(int n) const { return std::int16_t(lastValve_[idx(n)].load()); }
    int StatusWord(int n) const;
    int ImageWord(int n, int index) const { return image_[idx(n)][std::size_t(index)].load(); }
    bool WordMode() const;
    // The settings clamped as the link uses them.
    int OutputWords() const;
    int ScanChannels() const;
    int CalcWords() const;

private:
    void startUp();
    void reportUncarriedOutputs();
    static std::size_t idx(int n) { return std::size_t(n - 1); }
    static bool validSensor(int n) { return n >= 1 && n <= plant::kPlcSensors; }
    bool gateLink() const;
    bool gateRemote(int n) const;
    bool gateInput() const;
    bool gateLot() const;
    bool remoteMeasurement(int n) const;
    bool stepScheme(int mode) const;
    bool haveWriter() const;

    // Writing v to word A of sensor n by the mode's rule. Address 0 and
    // image indexes outside the row are never written.
    void writeWord(int n, int address, int value);
    void storeImage(int n, int address, int value);
    void putData(int address, int value);
    std::uint16_t getData(int address);
    void clearOutputs(int n, int scope, bool wait);
    void restOutputs(int n, bool wait);
    // A clear asked for with its wait (scope 0..2 as ClearOutputs, kAtRest
    // for OutputsAtRest), or a word operation of the same sensor asked for
    // while a clear waits (`op`).
    static constexpr int kAtRest = -1;
    struct Queued {
        int scope;
        unsigned id;       // a clear's own, 0 for an operation
        unsigned token;    // its timer
        bool due;          // its wait is over
        std::uint32_t dueAt;   // when it is (the program's clock)
        std::function<void()> op;
    };
    void clearAfterWait(int n, int scope);
    void runClear(int n, int scope);
    void enqueue(int n, Queued item);
    // Window thread: true when `op` was queued behind a waiting clear of
    // sensor n, to run in its turn; false: the caller writes now.
    bool queuedBehindClear(int n, std::function<void()> op);
    void clearDue(int n, unsigned id);
    // Runs what is due of sensor n's queue, its clock read now: a window
    // step that holds the thread past a clear's time (a close that waits
    // on its unit) lets that clear go first at the sensor's next word.
    void runDueNow(int n);
    // Runs sensor n's queue from its head: the operations, and the clears
    // whose wait is over (every clear with `all`).
    void runQueued(int n, bool all);
    std::string readText(int first, int words, bool stopAtControl, std::size_t maxChars);

    void pollThread(std::stop_token st);
    void pollWordMode(std::stop_token st);
    void pollImageMode(std::stop_token st);
    // `ending`: the words of a sensor no longer connected, whatever its state.
    void pollSensorWordMode(int n, bool ending = false);
    void pollSensorImageMode(int n);
    // Image mode: sensor n's row as one block from its BaseAddress (none without one).
    void sendBlock(int n);
    void handshake(std::stop_token st);
    // The server's next transfer state; after kHandshakeRetryMs without one
    // the transfer is asked for again (a restarted server does not answer a
    // request made before it started), reported once per silence.
    int awaitPeerState(std::stop_token st);
    void drnThread(std::stop_token st);
    // Sleeps `ms` in short steps; false when a stop was asked for.
    bool pause(std::uint32_t ms, const std::stop_token* st = nullptr);

    CVarnixMVXApp& app_;
    plcimage::LinkedBinder linked_;
    plcimage::KavletBinder* binder_;
    Hooks hooks_;
    plant::PlcAddressMap map_;
    plcimage::KavletEntries entries_;
    bool loaded_ = false;

    std::atomic<int> m_bOpen{0};
    std::atomic<int> m_bPollRun{0};
    std::atomic<bool> drnRun_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> m_nWatchdogCount{0};
    int ver3LastWord_ = 0;       // poll thread
    int ver3SameCount_ = 0;      // poll thread
    int aliveLast_ = 0;          // poll thread
    int aliveMisses_ = 0;        // poll thread

    std::array<std::array<std::atomic<int>, plant::kImageRowWords>, plant::kPlcSensors> image_{};
    std::array<std::atomic<float>, plant::kPlcSensors> lastPressure_{};
    std::array<std::atomic<int>, plant::kPlcSensors> lastValve_{};

    // Window thread only. Each sensor's clears waiting for their timer and
    // the operations queued behind them; the sensor whose queued item runs
    // now (0: none) and where that item's own requests go in its queue.
    std::array<std::vector<Queued>, plant::kPlcSensors> queued_{};
    unsigned nextQueuedId_ = 0;
    int runningSensor_ = 0;
    std::size_t insertAt_ = 0;
    // A timer outliving the link finds this gone and does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Counts the clears that ran after their wait, per sensor: the image
    // mode's poll thread sends the row of a sensor no longer connected once
    // more when its clear came after the disconnect.
    std::array<std::atomic<unsigned>, plant::kPlcSensors> clearedAfterWait_{};

    mutable std::mutex statusLock_;
    std::array<int, plant::kPlcSensors> m_nStatusWord{};   // under statusLock_

    std::mutex threadLock_;
    std::jthread startThread_;
    std::jthread pollThread_;
    std::jthread drnThread_;
    bool startRequested_ = false;
};

// The program's link (null while none exists), for the main window's
// link-lost messages and the sensor command threads.
CPLCinterface* ThePlcLink();
void SetThePlcLink(CPLCinterface* link);
