#pragma once
// One simulated sensor control unit: its state and the replies it gives.
// No sockets here: SimSensor turns the text of one command (without the
// "#nn" label and the CR LF) into the datagrams of its reply, so tests can
// use it directly and the network engine (sim_engine.h) only carries bytes.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sensorsim {

// Values the sensor reports, scripted by tests and the demo. Currents are in
// amperes; time is counted in data replies since the measurement start, so a
// script gives the same values on every run.
struct Generator {
    struct Peak {
        double current = 1e-9;
        double stepAt = -1;       // reply number at which the value jumps
        double stepFactor = 1;    // factor applied from stepAt on
        double rampPerReply = 0;  // relative change per reply (0.01 = +1 %)
    };
    double baseline = 1e-13;          // every mass without a peak
    std::map<int, Peak> peaks;        // mass number -> peak
    double totalPressure = 2.5e-4;    // Pa
    double analogInput1 = 1.23, analogInput2 = 0.0;  // volts
    double gauge1 = 2.50, gauge2 = 0.0;              // volts
    int degasCurrentTenths = 125;     // 12.5 mA

    // A generator with the peaks of air (N2, O2, H2O, Ar, CO2).
    static Generator air();
    double currentAt(int mass, long reply) const;
};

struct SimState {
    int commandMode = 2;          // "CM0".."CM2"
    int measurementGroup = 0;     // "G0" Scan, "G1" Trend/He leak/Calibration, "G2" Analog
    int firstMass = 1, lastMass = 50;
    std::array<int, 21> channelMass{};  // "MC%02dMM%03d", 1..20
    bool filament = false, rf = false, sem = false, measuring = false;
    int degasCode = 0;
    int errorFlags = 0;           // SensorErrorFlags: 16 filament .. 1 external interlock
    bool tpSetpoint = false;
    int highestMass = 300;
    std::string typeData = "ET2F0";    // five characters of the "CS" reply
    std::string versionData = "VER140";// six characters of the "VR" reply (1.40)
    std::string serial = "00042";
    int filamentHours = 1234, semHours = 567;
    long dataReplies = 0;          // since the last "ST"
    int analogPosition = 1;        // start position of the next Analog reply
};

class SimSensor {
public:
    explicit SimSensor(int number = 1);

    // Datagrams answering `command`; empty when the command gets no answer.
    std::vector<std::string> handle(std::string_view command);

    int number() const { return number_; }
    SimState& state() { return state_; }
    const SimState& state() const { return state_; }
    Generator& generator() { return generator_; }

    // Builders of the fixed-length replies (exposed for tests).
    std::string ack() const;
    std::string nak() const;
    std::string scanReply();
    std::string trendReply();
    std::string analogReply();
    std::string degasReply() const;
    std::string gaugeReply() const;
    std::string errorStatusReply() const;
    std::string tableReply(int firstMassOfBlock, int values) const;
    std::string dacTableModeZero() const;
    std::string imAiReply() const;
    std::vector<std::string> multiDatagramReply(int datagrams) const;

    // Label + body + sum + CR LF.
    std::string finish(std::string body) const;

private:
    int number_;
    SimState state_;
    Generator generator_;

    int dacOf(int mass) const { return 20 * mass - 10; }
    std::string values(int count, int firstIndex, bool trend);
    std::string tail() const;
};

// Five characters "abcde" for a.bc x 10^-de (values below 1e-99 give 00099).
std::string encodeCurrent(double value);

}  // namespace sensorsim
