#pragma once
// The simulated PLC over the shared-memory image: it answers the program's
// transfer requests, sets the plant's inputs on command or by script and
// shows the words the program wrote.
//
// Script lines (one command a line, '#' starts a comment):
//   mode 1            every transfer request is answered with state 1
//   mode 1,2          the answers cycle through the list
//   mode silence      requests are never answered
//   alive D<a> <ms>   the word counts up every <ms> (alive or Ver3 watchdog)
//   cycle D<a> <every-ms> <off-ms> <first-ms>   the word reads 0 for <off-ms>
//                     every <every-ms>, the first time <first-ms> after the
//                     start, and 1 otherwise (a valve that closes now and
//                     then, stopping the sensor's measurement)
//   set D<a>=<v>[,<v>...]   words from D<a> on (decimal)
//   text D<a>=<s>     two characters a word, high byte first
//   pw D<a>=<float>   one pressure word
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/plcimage/plc_image.h"

namespace plcsim {

struct WordAddress {
    char device = 'D';
    int address = 0;
};

// "D100" (letters D, R, E); nullopt for anything else.
std::optional<WordAddress> ParseAddress(const std::string& text);
// The words of a text, two characters each, high byte first.
std::vector<int> TextWords(const std::string& text);

struct Counter {
    WordAddress at;
    std::uint32_t periodMs = 1000;
    std::uint32_t lastTick = 0;
};

// A word that drops to 0 for a while, periodically.
struct Cycle {
    WordAddress at;
    std::uint32_t everyMs = 60000;
    std::uint32_t offMs = 10000;
    std::uint32_t firstMs = 60000;
    int shown = -1;   // the value last written
};

struct Script {
    std::vector<int> modes{1};          // empty: silence
    std::vector<Counter> counters;
    std::vector<Cycle> cycles;
    std::vector<std::string> writes;    // set/text/pw commands applied once at start
};

// Parses a script; nullopt with `error` ("line N: ...") on a bad line.
std::optional<Script> ParseScript(const std::string& text, std::string* error);

class Engine {
public:
    explicit Engine(plcimage::Image& image) : image_(image) {}

    // One write command ("set D1=2,3", "text D5=AB", "pw D7=1e-3"); false
    // with `error` on bad syntax.
    bool Apply(const std::string& command, std::string* error);
    void Load(const Script& script);
    // One service step at time `tickMs`: answers a new transfer request and
    // advances the counters.
    void Step(std::uint32_t tickMs);
    std::uint32_t Answered() const { return answered_; }
    // Holds the cycles' words at 1 until StartCycles; their times then count
    // from the step after it instead of from the first step (a run that
    // places its valve closings after an event of its own).
    void HoldCycles() { cyclesHeld_ = true; }
    void StartCycles() { cyclesStartPending_ = true; }

private:
    plcimage::Image& image_;
    Script script_;
    std::uint32_t seenPuts_ = 0;
    std::uint32_t startTick_ = 0;
    bool cyclesHeld_ = false;
    bool cyclesStartPending_ = false;
    bool first_ = true;
    std::size_t nextMode_ = 0;
    std::uint32_t answered_ = 0;
};

// The command line: returns the exit code, output to `out`, errors to `err`.
int RunCommand(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace plcsim
