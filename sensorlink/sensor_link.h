#pragma once
// The sensor link of the application: transactions with retries and logs,
// the one-shot command threads with the fair data-request queue, the
// communication logs, and opening and closing the UDP network.
//
// CSensorLink works on the application object's per-sensor state and locks
// (`SensorLinkState`, `SensorLock`, `AppLock`, the request lists, the log
// paths) and on a SensorTransport (the application's `CUdpNetwork`, or a
// fake in tests). It never touches a window: threads post their reports
// through `Hooks::post`, and the 50 ms pause between attempts runs the
// calling thread's event loop through `Hooks::pumpMessages`.
//
// Sensor numbers are 1..32; any other number fails at once.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sensorlink/comm_log.h"
#include "sensorlink/link_messages.h"
#include "sensorlink/sensor_doc_link.h"
#include "sensorlink/transport/sensor_transport.h"

class CVarnixMVXApp;
class CUdpNetwork;

class CSensorLink {
public:
    static constexpr int kAttempts = 100;
    static constexpr int kInspectionConnectAttempts = 5;
    static constexpr int kPauseMs = 50;
    static constexpr int kSemaphoreWaitMs = 10000;
    static constexpr std::size_t kLineBuffer = 4000;
    static constexpr std::size_t kStartStopBuffer = 24;

    struct Hooks {
        // Posts a private message to the main frame (never waits).
        std::function<void(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)> post;
        // PLC status bits and mode word (`CPLCinterface::SetAlarmBit`,
        // `WriteModeWord`); absent while no plant link exists.
        std::function<void(int sensor, int bit, bool on, int kind)> setAlarmBit;
        std::function<void(int sensor, int mode)> writeModeWord;
        // One pass over the calling thread's pending events. Default: Qt's
        // event loop when called on the GUI thread, nothing elsewhere.
        std::function<void()> pumpMessages;
        // The mode checks and preparation of a measurement start (analog
        // outputs, He calibration, host line); false refuses the start
        // (the hook shows its message and resets the window). Default: accept.
        std::function<bool(int sensor)> prepareMeasurementStart;
        // Host-line state and analog outputs at a stop. Default: nothing.
        std::function<void(int sensor)> prepareMeasurementStop;
        // The document of a connected sensor, or null.
        std::function<sensorlink::SensorDocLink*(int sensor)> document;
        // Keeps the sensor's window and document from being deleted while an
        // exchange made on the GUI thread dispatches messages between its
        // attempts; they may go when the token does. Default: nothing held.
        std::function<std::shared_ptr<void>(int sensor)> holdWindow;
    };

    // `transport` null: the application's network (`CVarnixMVXApp::Network`).
    explicit CSensorLink(CVarnixMVXApp& app, sensorlink::SensorTransport* transport = nullptr);
    ~CSensorLink();
    CSensorLink(const CSensorLink&) = delete;
    CSensorLink& operator=(const CSensorLink&) = delete;

    Hooks& hooks() { return hooks_; }
    void setTransport(sensorlink::SensorTransport* t) { transport_ = t; }
    // Port bases used by OpenSensorNetwork (tests run on other ports).
    void setPortBases(int remoteBase, int localBase) {
        remoteBase_ = remoteBase;
        localBase_ = localBase;
    }

    // ------------------------------------------------------------ network
    bool OpenSensorNetwork();
    void CloseSensorNetwork();
    bool NetworkOpen() const { return networkOpen_.load(); }

    // ---------------------------------------------------- single exchanges
    // One exchange under the network semaphore. Mode 0/1 sends and reads,
    // 2 only sends. Returns the length of the text placed in `reply`.
    int TransactSensorCommand(std::string_view frame, int frameLength, std::span<char> reply,
                              int expectedLength, int mode, int logSensor);
    // One exchange of a multi-datagram read (-3 six datagrams, -2 three,
    // else one), without the semaphore.
    int TransactSensorMultiLine(std::string_view frame, std::span<char> reply, int readMode, int logSensor);

    // -------------------------------------------------------- transactions
    // `giveUp` is asked before each repeat: true sends no more attempts.
    bool SendSensorCommand(int n, std::string_view command, std::span<char> reply,
                           const std::function<bool()>& giveUp = {});
    // `giveUp`, when given, is asked between attempts: true ends the
    // retries (the caller is being ended, e.g. a connect during the exit).
    bool ExchangeSensorCommand(int n, std::string_view command, int unused, std::span<char> reply,
                               const std::function<bool()>& giveUp = {});
    bool ReadSensorMultiLine(int n, std::string_view command, std::span<char> reply);
    void SendSensorCommandNoReply(int n, std::string_view command);
    // The reply length when the reply passed the sum check and has exactly
    // `expectedLength` characters, else 0. `refusalAnswers`: a refusal (NAK)
    // is the unit's answer and is not asked again; its (shorter) length is
    // returned, so the caller sees no reply of the asked length.
    int QuerySensor(int n, std::string_view command, int expectedLength, std::span<char> reply,
                    bool refusalAnswers = false, const std::function<bool()>& giveUp = {});
    bool SendSensorCommandAck(int n, std::string_view command);

    // ---------------------------------------------- starters (main thread)
    bool RequestSensorData(int n);
    // The fair queue around the data requests: a sensor whose polling starts
    // joins the turn list at its tail (deferral count reset); every path that
    // ends its polling takes it out of both lists, so a stopped sensor never
    // blocks the grants of the others.
    void JoinRequestQueue(int n);
    void LeaveRequestQueue(int n);
    void StartDegasCommand(int n, int code);
    void RequestGaugeReading(int n);
    void StartSensorMeasurement(int n);
    void StopSensorMeasurement(int n);
    void DisconnectSensor(int n);
    // Joins every command thread that is still running (shut-down, tests).
    void WaitForCommandThreads();
    // `body` on a command thread of its own, joined as the others are: a
    // window step's exchange with unit `n` awaited off the window thread.
    // The exchange holds the unit from this call on: one the window thread
    // asks for afterwards goes out after it, also when the command thread
    // has not begun yet.
    void RunOnCommandThread(int n, std::function<void()> body);

    // ------------------------------------------------- communication logs
    void PrepareCommLog(int n);
    void PrepareCmdLog(int n);
    void LogCommSend(std::string_view frame, bool sent, int n);
    void LogCmdSend(std::string_view frame, bool sent, int n);
    void LogCommReply(std::string_view reply, bool passed, int attempt, int n);
    void LogCmdReply(std::string_view reply, bool passed, int attempt, int n);
    void ResumeCommLogFile(int n);
    void ResumeCmdLogFile(int n);
    // Appends "<CommError> " + text + LF LF to the communication log when
    // logs are on (no roll, no purge).
    void LogCommError(int n, const std::string& text);

    // -------------------------------------------------------- the threads
    void StartThreadProc(int n);
    void StopThreadProc(int n);
    void DataThreadProc(int n);
    void DegasThreadProc(int n);
    void GaugeThreadProc(int n);

    // The 50 ms pause between attempts, dispatching events meanwhile.
    void PauseBetweenAttempts();

private:
    // What an exchange on the GUI thread keeps while it runs (see
    // Hooks::holdWindow), and the document it began with.
    struct GuiExchange {
        std::shared_ptr<void> hold;
        const sensorlink::SensorDocLink* doc = nullptr;
    };
    GuiExchange beginGuiExchange(int n);
    // The document the exchange began with has left the sensor's slot.
    bool documentLeft(int n, const GuiExchange& x);

    CVarnixMVXApp& app_;
    sensorlink::SensorTransport* transport_;
    Hooks hooks_;
    std::atomic<bool> networkOpen_{false};
    int remoteBase_ = 60001;
    int localBase_ = 50001;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex workersMutex_;
    // Orders a stop asked on the window thread against the start's answer
    // on its command thread: the stop either finds the unit measuring, or
    // leaves its word for the start, which stops the unit once it took it.
    std::mutex startStopMutex_;
    std::list<Worker> workers_;

    // The window thread's exchanges with a unit keep the order in which
    // they were asked for: the window thread waits until the awaited
    // exchanges it asked for before hold the unit's lock. It does not wait
    // from inside an exchange of its own with that unit (the lock is its
    // own then), and not longer than kTurnWaitMs for a holder it cannot see.
    class UnitTurn;
    void awaitTurn(int n);
    static constexpr int kTurnWaitMs = 2000;
    std::mutex turnMutex_;
    std::condition_variable turnCv_;
    std::array<int, 33> awaitedUnbegun_{};
    std::array<int, 33> windowExchanging_{};

    sensorlink::SensorTransport* transport();
    sensorlink::SensorDocLink* doc(int n);
    static bool validSensor(int n) { return n >= 1 && n <= 32; }
    void startWorker(std::function<void()> body);
    void reapWorkers(bool all);

    // The document a starter saw when it made a request (only compared,
    // never used: it may be gone by the time the thread runs). Not known:
    // the thread takes whatever document the sensor has.
    struct SeenDoc {
        bool known = false;
        const void* doc = nullptr;
        bool connected = false;  // the sensor was connected then
    };
    SeenDoc seenNow(int n);
    // Under the sensor's lock: looks the document up again into `d`; false
    // when it is no longer the one the request was made for, or when the
    // sensor has been disconnected since.
    bool documentStill(int n, const SeenDoc& seen, sensorlink::SensorDocLink*& d);
    void runStart(int n, SeenDoc seen);
    void runStop(int n, SeenDoc seen);
    bool endPendingStart(int n, bool measuring);
    void stopExchange(int n, sensorlink::SensorDocLink* d);
    void runData(int n, SeenDoc seen);
    void runDegas(int n, SeenDoc seen);
    void runGauge(int n, SeenDoc seen);

    struct Attempt {
        int length = 0;
        bool sent = false;
    };
    Attempt exchange(std::string_view frame, std::span<char> reply, int expectedLength, int mode, int logSensor);
    void restoreTitle(int n, bool connectingOnly);
    void setAlarmBit(int n, int bit, bool on, int kind);
    void post(unsigned msg, int n, std::intptr_t lParam);
    // How one frame is tried again and again until a reply is accepted.
    struct AttemptPlan {
        int limit = kAttempts;
        int expectedLength = 0;
        int mode = 0;
        int settleMs = 0;              // pause after each exchange before the reply is judged
        std::function<bool(std::string_view reply)> accept;  // default: the check sum holds
        std::function<bool(std::string_view reply)> logJudge;  // result logged; default: accept's
        std::function<void()> beforeAttempt;
        std::function<bool()> giveUp;  // asked between attempts: true ends the retries
    };
    // Up to plan.limit attempts until the reply is accepted. Returns the
    // accepted length, or 0. The caller holds the sensor's lock.
    int attemptExchange(int n, const std::string& frame, std::span<char> reply, const AttemptPlan& plan);
    static AttemptPlan threadPlan();
    // The plan of the DD, DG and AN threads.
    static AttemptPlan readingThreadPlan();
    // The buffer a reading thread writes into: the document's, else `own`.
    std::span<char> replyBuffer(sensorlink::SensorDocLink* d, std::vector<char>& own);
    // What a data or degas reading ended with.
    struct Reading {
        int length = 0;
        bool documentGone = false;  // closed or replaced since the request
        bool hostTrend = false;     // the host trend owns the alarm bit
        bool refused = false;       // the unit answered NAK
    };
    // Runs `read` under the sensor's lock with the document, its reply
    // buffer and a fresh log, if the document is still there and the sensor
    // still measures.
    Reading readWhileMeasuring(int n, const SeenDoc& seen,
                               const std::function<int(sensorlink::SensorDocLink* d, std::span<char> buffer)>& read);
    // Data and degas readings end alike: alarm bit cleared on a reply
    // (unless the host trend owns it), then the reply posted or the request
    // freed. Runs after the sensor's lock is left: it never touches the document.
    void finishReading(int n, const Reading& r, unsigned msg);
    // A start or stop command that got no acknowledgement.
    void flagStartStopFailure(int n);
    void prepareLog(int n, sensorlink::commlog::Kind kind);
    void appendLog(int n, sensorlink::commlog::Kind kind, const std::string& text);
    void logSend(int n, sensorlink::commlog::Kind kind, std::string_view frame, bool sent);
    void logReply(int n, sensorlink::commlog::Kind kind, std::string_view reply, bool passed, int attempt);
    void resumeLog(int n, sensorlink::commlog::Kind kind);
};

