#pragma once
// A TAVIK host for tests and demos: listens on 127.0.0.1, takes the result
// blocks the program sends (a header of 41 fields, then as many sample
// lines as the header says), checks them and answers "nACK" - or what its
// script says for that block. Every verdict goes to the verdict list (and
// to the log stream when one is given).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hostsim {

// One script step, used for the next block received (then the default "ack").
//   ack        answer "nACK" (a bad block gets "nNAK" instead)
//   nak        answer "nNAK"
//   silence    no answer
//   close      close the connection instead of answering
//   split      answer byte by byte, one write per byte
//   batch      hold the answer and send it with the next block's in one write
//   big        send an overlong line (650 bytes and CR) before the answer
//   timeset=D  send "TIME_SET " + D + CR before the answer (D: the digits)
//   raw=T      send T (\r, \n and \xHH escapes) instead of the answer
struct Step {
    std::string action;
    std::string arg;
};
// "ack,nak,timeset=20261212093000500" -> steps; false on an unknown action.
bool ParseScript(std::string_view text, std::vector<Step>& steps, std::string* error = nullptr);

// A checked block.
struct BlockVerdict {
    int sensor = 0;
    int count = 0;       // lines announced by the header
    bool ok = false;
    std::string reason;  // why not
    std::vector<std::string> lines;  // sample lines as received (no CR)
    std::string header;
};

// Checks one header line (without CR): "n_RESULT:NN:" and 41 fields.
bool CheckHeader(std::string_view header, int& sensor, int& count, std::string& reason);
// Checks one sample line (without CR) expected to carry `number`.
bool CheckSampleLine(std::string_view line, int number, std::string& reason);

class TcpHost {
public:
    explicit TcpHost(std::vector<Step> script = {}, std::ostream* log = nullptr);
    ~TcpHost();
    TcpHost(const TcpHost&) = delete;
    TcpHost& operator=(const TcpHost&) = delete;

    // Listens on 127.0.0.1:`port` (0: any free port). False on failure.
    bool Listen(int port = 0);
    int Port() const { return port_; }
    // Serves connections on a thread of its own until Stop().
    void Start();
    void Stop();

    // Appends script steps (thread-safe).
    void AddSteps(const std::vector<Step>& steps);
    // With `loop` a used step goes back to the end of the script, so that
    // the script repeats for as long as the host runs.
    void SetLoop(bool loop) { loop_ = loop; }
    // Every block received, with the time it was answered (local time of
    // day "HH:MM:SS.mmm"), the sensor, the answer ("ACK", "NAK", "none",
    // "close", "held") and then its sample lines, one "L <line>" each:
    //   <time> BLOCK <sensor> <lines> <answer>
    void SetRecord(std::ostream* record) { record_ = record; }
    // Sends a line (CR added) to the connected program now; false when none.
    bool SendLine(const std::string& line);

    // Closes the connection from the host's side now.
    void DropClient();
    std::vector<BlockVerdict> Blocks() const;
    std::vector<std::string> Verdicts() const;
    // Lines the program sent that belong to no block ("ACK:..."/"NAK:...").
    std::vector<std::string> OtherLines() const;
    int Connections() const { return connections_.load(); }
    bool Connected() const { return client_.load() >= 0; }

private:
    void serve();
    void handleClient(int fd);
    void onLine(int fd, std::string_view line);
    void finishBlock(int fd);
    void answer(int fd, const BlockVerdict& b);
    void writeAll(int fd, std::string_view bytes);
    void verdict(const std::string& text);

    mutable std::mutex m_;
    std::vector<Step> script_;
    std::ostream* log_;
    std::ostream* record_ = nullptr;
    bool loop_ = false;
    void recordBlock(const BlockVerdict& b, const std::string& answer);
    int listenFd_ = -1, port_ = 0, stopFd_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::vector<BlockVerdict> blocks_;
    std::vector<std::string> verdicts_, other_;
    // The block being received.
    bool inBlock_ = false;
    BlockVerdict current_;
    std::string held_;  // a batched answer waiting for the next one
    bool closeNow_ = false;
};

// `hostsim tcp [--port N] [--script S] [--timeset DIGITS] [--seconds N]`
int RunTcpHost(int argc, char** argv);

}  // namespace hostsim
