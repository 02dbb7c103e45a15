/*
 * Plays a TCP host on the loopback address that takes carriage-return-ended lines, groups them
 * into measurement blocks and answers each block as a script of steps dictates. One background
 * thread accepts clients one after another and takes each line from receipt through checking and
 * recording to the reply, so the state of the open block and the held replies belongs to that
 * thread. The script and the collected results are shared with callers under a mutex. Listen must
 * succeed before Start, and Stop ends the thread. RunTcpHost wraps all this as a command that runs
 * until a signal or a time limit.
 */
#include "tools/hostsim/tcp_host.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostsim {
namespace {

// Keeps empty fields, so "a::b" gives three and an empty text gives one; the field counts checked
// below rely on that. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> splitColons(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(':', start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return out;
        start = at + 1;
    }
}

bool allDigits(std::string_view s) {
    // An empty text is refused so that a missing number, as in a bare "_RESULT", does not pass as
    // digits.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Turns the argument of a "raw" step into bytes: \r, \n and \xHH are converted, any other escaped
// character stands for itself, and a lone backslash at the end is kept. As the script is split at
// commas first, a comma in the bytes has to be written \x2c.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            if (c == 'r')
                out += '\r';
            else if (c == 'n')
                out += '\n';
            else if (c == 'x' && i + 2 < s.size() + 0) {
                out += char(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
                i += 2;
            } else
                out += c;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// Splits the text at commas and each item at its first '=', so "timeset=D" becomes action
// "timeset" with argument "D". Empty items are skipped, and an empty text is a valid script
// without steps. Steps are appended to what the vector holds; after an unknown step the ones
// before it stay there.
bool ParseScript(std::string_view text, std::vector<Step>& steps, std::string* error) {
    static const char* const known[] = {"ack", "nak", "silence", "close", "split", "batch", "big", "timeset", "raw"};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) {
            if (end == text.size())
                break;
            continue;
        }
        Step s;
        const std::size_t eq = item.find('=');
        s.action = std::string(item.substr(0, eq));
        if (eq != std::string_view::npos)
            s.arg = std::string(item.substr(eq + 1));
        bool ok = false;
        for (const char* k : known)
            ok = ok || s.action == k;
        if (!ok) {
            if (error)
                *error = "unknown script step \"" + std::string(item) + "\"";
            return false;
        }
        steps.push_back(std::move(s));
        if (end == text.size())
            break;
    }
    return true;
}

// Accepts a header such as "3_RESULT:05:..." and yields sensor 3 and count 5. The two numbers are
// stored before their range is checked, so a header refused for its range still names its sensor
// in the log and in the NAK.
bool CheckHeader(std::string_view header, int& sensor, int& count, std::string& reason) {
    const auto f = splitColons(header);
    // 41 colons make 42 pieces; the reason text counts the pieces after the first.
    if (f.size() != 42) {
        reason = "header has " + std::to_string(int(f.size()) - 1) + " fields, not 41";
        return false;
    }
    const std::string_view first = f[0];
    const std::size_t us = first.find("_RESULT");
    if (us == std::string_view::npos || first.substr(us) != "_RESULT" || !allDigits(first.substr(0, us))) {
        reason = "header does not begin with n_RESULT";
        return false;
    }
    sensor = std::atoi(std::string(first.substr(0, us)).c_str());
    if (f[1].size() != 2 || !allDigits(f[1])) {
        reason = "header count is not two digits";
        return false;
    }
    count = std::atoi(std::string(f[1]).c_str());
    if (sensor < 1 || sensor > 8 || count < 1) {
        reason = "header names sensor " + std::to_string(sensor) + " with " + std::to_string(count) + " lines";
        return false;
    }
    return true;
}

// Checks the shape of a line, not its measurements: the running number, the time stamp and the
// twelve channel labels. Fields 2 to 4 and whatever follows a label go unchecked.
bool CheckSampleLine(std::string_view line, int number, std::string& reason) {
    const auto f = splitColons(line);
    if (f.size() != 17) {
        reason = "sample line has " + std::to_string(f.size()) + " fields, not 17";
        return false;
    }
    char num[8];
    std::snprintf(num, sizeof num, "%02d", number);
    if (f[0] != num) {
        reason = "line number " + std::string(f[0]) + " where " + num + " was due";
        return false;
    }
    if (f[1].size() != 17 || !allDigits(f[1])) {
        reason = "time stamp is not 17 digits";
        return false;
    }
    for (int ch = 1; ch <= 12; ++ch) {
        char label[8];
        std::snprintf(label, sizeof label, "CH%02d_", ch);
        // Channel 1 is in field 5 and channel 12 in field 16, the last of the 17; five characters
        // cover a label such as "CH01_".
        if (f[std::size_t(4 + ch)].substr(0, 5) != label) {
            reason = std::string("channel label ") + label + " missing";
            return false;
        }
    }
    return true;
}

TcpHost::TcpHost(std::vector<Step> script, std::ostream* log) : script_(std::move(script)), log_(log) {}

TcpHost::~TcpHost() {
    // The thread polls the listening socket, so it has to end before that socket is closed.
    Stop();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

bool TcpHost::Listen(int port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(std::uint16_t(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listenFd_, 4) != 0)
        return false;
    // With port 0 the system picks a free port, so the port really bound is read back for Port().
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    return true;
}

void TcpHost::Start() {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

void TcpHost::Stop() {
    if (!thread_.joinable())
        return;
    const std::uint64_t one = 1;
    // Nobody reads the eventfd, so it stays readable: handleClient returns on it, and serve then
    // sees it too at its next poll. It may be closed only after the join.
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
    stopFd_ = -1;
}

// May be called while the thread runs; the new steps follow those still waiting.
void TcpHost::AddSteps(const std::vector<Step>& steps) {
    std::lock_guard<std::mutex> g(m_);
    script_.insert(script_.end(), steps.begin(), steps.end());
}

// The result tells whether a client was connected, not whether the bytes arrived, as writeAll
// reports no error.
bool TcpHost::SendLine(const std::string& line) {
    const int fd = client_.load();
    if (fd < 0)
        return false;
    writeAll(fd, line + "\r");
    return true;
}

// Only shuts the connection down: recv in the server thread then returns 0, and serve closes the
// descriptor it owns.
void TcpHost::DropClient() {
    const int fd = client_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

std::vector<BlockVerdict> TcpHost::Blocks() const {
    std::lock_guard<std::mutex> g(m_);
    return blocks_;
}
std::vector<std::string> TcpHost::Verdicts() const {
    std::lock_guard<std::mutex> g(m_);
    return verdicts_;
}
std::vector<std::string> TcpHost::OtherLines() const {
    std::lock_guard<std::mutex> g(m_);
    return other_;
}

// Takes m_ itself, and the mutex is not recursive, so callers must have released it. The log is
// written after the lock is gone, so a slow stream does not hold up the getters.
void TcpHost::verdict(const std::string& text) {
    {
        std::lock_guard<std::mutex> g(m_);
        verdicts_.push_back(text);
    }
    if (log_)
        *log_ << "hostsim: " << text << std::endl;
}

// Repeats after partial sends and interrupted calls, and gives up silently on any other error.
// MSG_NOSIGNAL keeps a client that has gone away from ending the process with SIGPIPE.
void TcpHost::writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(std::size_t(n));
    }
}

// Serves one client at a time; further ones wait in the listen queue until the current one is
// gone.
void TcpHost::serve() {
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents & POLLIN)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++connections_;
        verdict("CONNECTED " + std::to_string(connections_.load()));
        client_ = fd;
        handleClient(fd);
        // Cleared before the close, so that a later SendLine or DropClient finds -1 and not a
        // descriptor number the system may have given out again.
        client_ = -1;
        ::close(fd);
        verdict("DISCONNECTED");
        // The request to close applied to this connection only; left set, it would end the next
        // one after its first line.
        if (closeNow_)
            closeNow_ = false;
    }
}

void TcpHost::handleClient(int fd) {
    std::string buffer;
    // A block cut off by a disconnect gets no verdict, and replies held for the old connection are
    // dropped. The script is not reset and goes on with the next client.
    inBlock_ = false;
    held_.clear();
    char chunk[4096];
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents & POLLIN)
            return;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        buffer.append(chunk, std::size_t(n));
        std::size_t at;
        // One recv may bring several lines or part of one: "AB\rC" yields the line "AB" and keeps
        // "C" for the next chunk.
        while ((at = buffer.find('\r')) != std::string::npos) {
            const std::string line = buffer.substr(0, at);
            buffer.erase(0, at + 1);
            onLine(fd, line);
            // Lines already received behind the closing block are discarded.
            if (closeNow_)
                return;
        }
    }
}

void TcpHost::onLine(int fd, std::string_view line) {
    // Tested before inBlock_, so a new header ends an unfinished block as bad, with an answer of
    // its own, and then opens the next.
    if (line.find("_RESULT:") != std::string_view::npos) {
        if (inBlock_) {
            current_.ok = false;
            current_.reason = "header before the block's last line";
            finishBlock(fd);
        }
        current_ = BlockVerdict{};
        current_.header = std::string(line);
        current_.ok = CheckHeader(line, current_.sensor, current_.count, current_.reason);
        // After a bad header no block is open: it is answered at once, and the sample lines behind
        // it are logged as other lines.
        inBlock_ = current_.ok;
        if (!current_.ok)
            finishBlock(fd);
        return;
    }
    if (inBlock_) {
        std::string reason;
        const int number = int(current_.lines.size()) + 1;
        current_.lines.emplace_back(line);
        // The first fault's reason is kept. Later lines are still collected, so that a bad block
        // also ends at its announced count and is answered once.
        if (current_.ok && !CheckSampleLine(line, number, reason)) {
            current_.ok = false;
            current_.reason = reason;
        }
        if (int(current_.lines.size()) == current_.count)
            finishBlock(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_);
        other_.emplace_back(line);
    }
    verdict("LINE " + std::string(line));
}

void TcpHost::finishBlock(int fd) {
    inBlock_ = false;
    {
        std::lock_guard<std::mutex> g(m_);
        blocks_.push_back(current_);
    }
    verdict("BLOCK sensor=" + std::to_string(current_.sensor) + " count=" + std::to_string(current_.count) + " " +
            (current_.ok ? "OK" : "BAD " + current_.reason));
    answer(fd, current_);
}

void TcpHost::answer(int fd, const BlockVerdict& b) {
    // Without a waiting step the block is simply acknowledged.
    Step step{"ack", ""};
    {
        std::lock_guard<std::mutex> g(m_);
        if (!script_.empty()) {
            step = script_.front();
            script_.erase(script_.begin());
            // With looping the used step goes to the back, so "ack,nak" gives ACK, NAK, ACK and so
            // on.
            if (loop_)
                script_.push_back(step);
        }
    }
    // A bad block gets NAK whatever the step, unless the step sends no reply or "raw" replaces it.
    const bool nak = step.action == "nak" || !b.ok;
    std::string reply = std::to_string(b.sensor) + (nak ? "NAK\r" : "ACK\r");
    // Recorded before anything is sent, so the entry is already there when the client sees its
    // answer.
    recordBlock(b, step.action == "silence" ? "none"
                   : step.action == "close" ? "close"
                   : step.action == "batch" ? "held"
                   : step.action == "raw"   ? "raw"
                   : nak                    ? "NAK"
                                            : "ACK");
    if (step.action == "silence") {
        verdict("ANSWER none");
        return;
    }
    if (step.action == "close") {
        verdict("ANSWER close");
        closeNow_ = true;
        return;
    }
    if (step.action == "timeset")
        writeAll(fd, "TIME_SET " + step.arg + "\r");
    if (step.action == "raw")
        reply = unescape(step.arg);
    if (step.action == "big")
        writeAll(fd, std::string(650, 'x') + "\r");
    if (step.action == "batch") {
        // Held replies go out in front of the next one sent: "batch,ack" for sensors 1 and 2 sends
        // "1ACK\r2ACK\r" in one piece. Steps "silence" and "close" return earlier and leave them
        // held.
        held_ += reply;
        verdict("ANSWER held");
        return;
    }
    reply = held_ + reply;
    held_.clear();
    if (step.action == "split") {
        for (char c : reply) {
            writeAll(fd, std::string_view(&c, 1));
            // The pause makes it likely that the client receives the reply byte by byte and has to
            // join it.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        writeAll(fd, reply);
    }
    std::string shown;
    for (char c : reply)
        shown += c == '\r' ? std::string("[CR]") : std::string(1, c);
    verdict("ANSWER " + shown);
}

void TcpHost::recordBlock(const BlockVerdict& b, const std::string& answer) {
    // Read without the lock, so the record stream has to be set before Start.
    if (!record_)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char when[32];
    std::snprintf(when, sizeof when, "%02d:%02d:%02d.%03ld", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    // Gives a line such as "12:00:00.000 BLOCK 3 5 ACK", then each sample line behind "L ". The
    // number after the sensor counts the lines received, which for an interrupted block is below
    // the announced count.
    std::string text = std::string(when) + " BLOCK " + std::to_string(b.sensor) + " " +
                       std::to_string(b.lines.size()) + " " + answer + (b.ok ? "" : " BAD " + b.reason) + "\n";
    for (const auto& line : b.lines)
        text += "L " + line + "\n";
    *record_ << text << std::flush;
}

namespace {
std::atomic<bool> g_stop{false};
// Sets nothing but an atomic flag; the loop in RunTcpHost notices it within about 50 ms and does
// the stopping outside the handler.
void onSignal(int) { g_stop = true; }
}  // namespace

int RunTcpHost(int argc, char** argv) {
    int port = 60001, seconds = 0;
    bool loop = false;
    std::string script, timeset, record;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it; an option at the very end gets an empty
        // text, which atoi reads as 0.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--port")
            port = std::atoi(value().c_str());
        else if (a == "--script")
            script = value();
        else if (a == "--timeset")
            timeset = value();
        else if (a == "--seconds")
            seconds = std::atoi(value().c_str());
        else if (a == "--loop")
            loop = true;
        else if (a == "--record")
            record = value();
        else {
            std::cerr << "usage: hostsim tcp [--port N] [--script ack,nak,silence,close,split,batch,big,"
                         "timeset=D,raw=T] [--loop] [--record FILE] [--timeset DIGITS] [--seconds N]\n";
            return 2;
        }
    }
    std::vector<Step> steps;
    std::string error;
    if (!ParseScript(script, steps, &error)) {
        std::cerr << "hostsim: " << error << "\n";
        return 2;
    }
    TcpHost host(steps, &std::cout);
    std::ofstream recordFile;
    if (!record.empty()) {
        // Appends, so records of earlier runs are kept.
        recordFile.open(record, std::ios::app);
        if (!recordFile) {
            std::cerr << "hostsim: cannot write " << record << "\n";
            return 1;
        }
        host.SetRecord(&recordFile);
    }
    host.SetLoop(loop);
    if (!host.Listen(port)) {
        std::cerr << "hostsim: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::cout << "hostsim: listening on 127.0.0.1:" << host.Port() << std::endl;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    host.Start();
    bool timesetSent = timeset.empty();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // With seconds at 0 or below there is no time limit, and only a signal ends the loop.
    while (!g_stop.load() && (seconds <= 0 || std::chrono::steady_clock::now() < end)) {
        // Sent once per run, to the first client found connected; if it has gone by then, SendLine
        // returns false and the next pass tries again.
        if (!timesetSent && host.Connected())
            timesetSent = host.SendLine("TIME_SET " + timeset);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Needed before returning: recordFile is declared after host and so destroyed first, while the
    // thread may still write to it.
    host.Stop();
    return 0;
}

}  // namespace hostsim
