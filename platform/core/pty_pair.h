#pragma once
// A pseudo-terminal pair standing in for a serial line: this side holds the
// master, the program under test opens the slave's device as its COM port.
#include <string>

namespace plat {

class PtyPair {
public:
    // Opens the master (raw: no echo, no line editing); ok() tells.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    int master() const { return master_; }
    const std::string& slave() const { return slave_; }

    // Writes all bytes; false on an error.
    bool Send(const std::string& bytes);
    // Reads until "\r\n" (returned without it) or `timeoutMs` pass; false
    // when no whole line came. Bytes after the line stay for the next call.
    bool ReadLine(std::string& line, int timeoutMs);
    // Closes this side: the slave's holder sees the line hung up.
    void HangUp();

private:
    int master_ = -1;
    std::string slave_;
    std::string pending_;
};

}  // namespace plat
