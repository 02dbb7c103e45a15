#pragma once
// The simulated control units on the network: one UDP socket per sensor on
// its listening port (base + n - 1, at the sensor's address), replies sent to
// the commanding host at the reply port (reply base + n - 1), faults injected
// per command, and a record of every command received.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/sensorsim/sim_sensor.h"

namespace sensorsim {

enum class FaultKind {
    Nak,             // NAK instead of the reply
    NoReply,         // the command is swallowed
    BadSum,          // check digits off by one
    WrongLength,     // one character missing before the check digits
    WrongSensor,     // the reply names the next sensor number
    Split,           // the reply is sent in `parts` datagrams
    Garbage,         // a datagram of random bytes instead of the reply
    ForeignAddress,  // the reply is sent from another local address
    Late,            // the reply is sent after `delayMs`
    BigPosition,     // an Analog reply names start position 9999
    NonDigits,       // the first value field of a data reply holds letters
    Restart,         // the unit restarts as the command comes (SimSensor::restart); the command is lost
};

struct FaultRule {
    int sensor = 0;            // 0: every sensor
    std::string command;       // prefix of the command text ("" matches all)
    FaultKind kind = FaultKind::NoReply;
    int times = 1;             // how many commands it hits; -1 = all
    int delayMs = 100;         // Late
    int parts = 2;             // Split
};

// Faults a unit shows on its own, at rates drawn from its own seeded
// generator (so one unit's faults do not depend on the others' traffic) and
// on a clock: a request left unanswered, a reply split over two datagrams, a
// reply with a wrong check sum, and spells of silence.
struct UnitFaults {
    double lossRate = 0;       // share of requests left unanswered
    double splitRate = 0;      // share of replies sent in two datagrams
    double badSumRate = 0;     // share of replies whose check digits are off
    std::uint32_t seed = 0;    // 0: the engine's seed and the unit number
    long silentMs = 0;         // a spell of silence lasts this long ...
    long silentEveryMs = 0;    // ... and comes again after this long (0: once)
    long silentFromMs = 0;     // the first spell begins this long after the faults were set

    bool any() const { return lossRate > 0 || splitRate > 0 || badSumRate > 0 || silentMs > 0; }
    // Whether `sinceSetMs` after the faults were set falls in a spell of silence.
    bool silentAt(long sinceSetMs) const;
};

// A unit's own state as a test reads it back: what is switched on, the
// modes, the collector and the settings and recipe it took since power-on.
struct UnitSnapshot {
    bool filament = false, rf = false, sem = false, measuring = false;
    bool degasMode = false;
    int degasCode = 0;           // the last "DG%03d" power code
    int commandMode = 2;         // the last "CM"
    bool faradayCup = true;      // collector: Faraday cup ("SF"), else SEM ("SS")
    int semVoltage = 0;          // "SE"
    int emissionCode = -1;       // "IE" (-1: none since power-on)
    int measurementGroup = 0;    // "G0" / "G1" / "G2"
    std::string lastRecipe;      // the last recipe text taken since power-on
    int restarts = 0;            // restarts while serving
    bool silent = false;         // a unit that went away (an event of its script)
    long dataReplies = 0;        // since the last "ST"
    int adjustment = 0;          // "GC1"/"GC2" running, 0 none
};

struct ReceivedCommand {
    int sensor = 0;
    std::string frame;         // as received
    std::chrono::steady_clock::time_point at;
};

// Pause between the datagrams of a multi-datagram reply.
inline constexpr int kMultiDatagramGapMs = 15;

struct SimOptions {
    int listenBase = 60001;
    int replyBase = 50001;
    // Sensors served: number -> address (IPv4, host order).
    std::map<int, std::uint32_t> sensors;
    std::uint32_t foreignAddress = 0x7F000002;  // 127.0.0.2
    double dropRate = 0;       // share of commands and of replies lost
    std::uint32_t seed = 1;
    bool verbose = false;
    // A line per command received: time, sensor, command, then the reply
    // length or what happened instead (fault kind, "dropped", "lost",
    // "silent", "no reply").
    std::string logPath;
    // Keep every command received for received() / commands(). A long run
    // of the program turns it off so the simulator does not grow.
    bool keepReceived = true;
};

class SimEngine {
public:
    SimEngine();
    ~SimEngine();
    SimEngine(const SimEngine&) = delete;
    SimEngine& operator=(const SimEngine&) = delete;

    // Binds every sensor's socket and starts serving. False when no socket
    // could be bound; `errors()` lists the sensors that failed.
    bool start(const SimOptions& options);
    void stop();
    bool running() const { return thread_.joinable(); }
    const std::vector<std::string>& errors() const { return errors_; }

    void addFault(const FaultRule& rule);
    // The unit's own fault rates and spells of silence, counted from now
    // (the simulator sets them as it begins serving).
    void setUnitFaults(int sensor, const UnitFaults& faults);
    // Only the unit's spells of silence, counted from now; its fault rates
    // and their draws go on as they were.
    void setSilence(int sensor, long lengthMs, long everyMs, long firstMs);
    void clearFaults();
    void setDropRate(double rate);

    std::vector<ReceivedCommand> received(int sensor = 0) const;
    // Command texts (frame without "#nn" and CR LF) received by a sensor.
    std::vector<std::string> commands(int sensor) const;
    void clearReceived();
    std::size_t receivedCount() const;

    // Runs `f` on the sensor's state under the engine's lock.
    void withSensor(int sensor, const std::function<void(SimSensor&)>& f);
    // The unit's own state, read under the engine's lock (a unit not served
    // reads as at power-on).
    UnitSnapshot unitState(int sensor) const;
    // The unit loses its power and comes back at once (SimSensor::restart);
    // sensor 0: every unit.
    void restartUnit(int sensor);

private:
    struct Endpoint {
        int number = 0;
        int fd = -1;
        std::unique_ptr<SimSensor> sensor;
        UnitFaults faults;
        std::chrono::steady_clock::time_point faultsSince{};
        std::mt19937 rng;
    };
    struct Delayed {
        std::chrono::steady_clock::time_point due;
        int fd;
        std::uint32_t toAddress;
        int toPort;
        std::string data;
        int gapMs = 0;  // a datagram of a multi-datagram reply: at least this long after the one before
    };

    SimOptions options_;
    std::vector<Endpoint> endpoints_;
    int foreignFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    std::vector<FaultRule> faults_;
    std::vector<ReceivedCommand> received_;
    std::vector<Delayed> delayed_;
    std::vector<std::string> errors_;
    std::mt19937 rng_;
    double dropRate_ = 0;

    void run();
    void serve(Endpoint& ep);
    bool drop();
    void sendTo(int fd, std::uint32_t address, int port, const std::string& data);
    std::vector<std::string> applyFault(Endpoint& ep, const std::string& command,
                                        std::vector<std::string> reply, int& fd, int& delayMs,
                                        std::string& faultName);
    std::vector<std::string> applyUnitFaults(Endpoint& ep, std::vector<std::string> reply, std::string& faultName);
    std::FILE* log_ = nullptr;
    void logLine(int sensor, const std::string& command, const std::string& outcome);
};

// Parses an IPv4 text ("127.0.0.1") into host order; false when invalid.
bool parseAddress(const std::string& text, std::uint32_t& out);

}  // namespace sensorsim
