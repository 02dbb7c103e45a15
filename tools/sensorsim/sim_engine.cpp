/*
 * Serves simulated units over UDP from one worker thread that run() drives, with one bound socket
 * for each sensor and an eventfd to end the wait. A datagram goes through serve(): it is recorded,
 * may be lost to silence or chance, is answered by SimSensor::handle, and the answer then passes
 * applyFault and applyUnitFaults before it is sent or queued in delayed_. The public calls and the
 * worker share the units, rules, records and queue under m_. The list of endpoints itself changes
 * only while no worker runs, which is why run() may index it without the lock. start() therefore
 * begins with stop(), and stop() joins the thread before it closes a socket.
 */
#include "tools/sensorsim/sim_engine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sensorlink/transport/frame_checks.h"

namespace sensorsim {

// The result is in host order, the form SimOptions keeps, and `out` is left untouched when the
// text is not a dotted IPv4 address.
bool parseAddress(const std::string& text, std::uint32_t& out) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    out = ntohl(a.s_addr);
    return true;
}

namespace {
// Port 0 lets the system pick a free port. On a failed bind the descriptor is closed again, so -1
// means nothing is left open.
int boundSocket(std::uint32_t address, int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One check digit of a reply changed (the sum no longer fits its text).
void spoilSum(std::string& r) {
    // The last two characters are CR LF, so the one at size - 3 is the final check digit. A '0'
    // becomes '1' and everything else becomes '0', so the character differs in every case.
    if (r.size() >= 6)
        r[r.size() - 3] = r[r.size() - 3] == '0' ? '1' : '0';
}

// Each datagram of `reply` cut into `parts` pieces sent one after the other.
std::vector<std::string> splitReply(const std::vector<std::string>& reply, int parts) {
    // Fewer than two parts would leave the reply whole, so the count is raised to 2. The piece
    // length is rounded up: 45 characters in 2 parts give a step of 23 and pieces of 23 and 22.
    // Rounding can also yield fewer pieces than asked, as 5 characters in 4 parts make pieces of
    // 2, 2 and 1. An empty datagram yields no piece.
    std::vector<std::string> out;
    const std::size_t n = static_cast<std::size_t>(parts < 2 ? 2 : parts);
    for (const auto& r : reply) {
        const std::size_t step = (r.size() + n - 1) / n;
        for (std::size_t at = 0; at < r.size(); at += step)
            out.push_back(r.substr(at, step));
    }
    return out;
}

// A rate of 0 or less takes no draw, so a generator moves on only for the rates in use, and
// switching a rate on shifts the draws that follow it.
bool chance(std::mt19937& rng, double rate) {
    return rate > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rate;
}
}  // namespace

// Counts from the first spell and, with a period, looks at the remainder. With a start of 1000, a
// length of 200 and a period of 5000, 6100 ms gives 5100 % 5000 = 100 and is silent, while 6300 ms
// gives 300 and is not. A period no longer than the spell makes the silence last for good.
bool UnitFaults::silentAt(long sinceSetMs) const {
    if (silentMs <= 0 || sinceSetMs < silentFromMs)
        return false;
    const long into = sinceSetMs - silentFromMs;
    return silentEveryMs > 0 ? into % silentEveryMs < silentMs : into < silentMs;
}

SimEngine::SimEngine() = default;

// A std::thread destroyed while joinable ends the program, so the worker has to be joined first.
SimEngine::~SimEngine() { stop(); }

// One bound socket is enough for true. Units are made anew, so their own faults start empty, while
// the rules from addFault and the commands recorded earlier are kept over a restart. A sensor
// number out of range is passed over without an entry in errors_.
bool SimEngine::start(const SimOptions& options) {
    stop();
    options_ = options;
    errors_.clear();
    rng_.seed(options.seed);
    dropRate_ = options.dropRate;
    for (const auto& [number, address] : options.sensors) {
        if (number < 1 || number > sensorlink::kMaxSensors)
            continue;
        // With the default base 60001, sensor 3 listens on 60003.
        const int port = options.listenBase + number - 1;
        const int fd = boundSocket(address, port);
        if (fd < 0) {
            errors_.push_back("sensor " + std::to_string(number) + ": cannot bind port " + std::to_string(port) +
                              ": " + std::strerror(errno));
            continue;
        }
        Endpoint ep;
        ep.number = number;
        ep.fd = fd;
        ep.sensor = std::make_unique<SimSensor>(number);
        // Each unit draws from its own generator: seed 1 and sensor 3 give 1003. The factor keeps
        // the units of neighbouring engine seeds apart as long as sensor numbers stay below 1000.
        ep.rng.seed(options.seed * 1000u + static_cast<std::uint32_t>(number));
        endpoints_.push_back(std::move(ep));
    }
    if (endpoints_.empty())
        return false;
    if (!options.logPath.empty()) {
        log_ = std::fopen(options.logPath.c_str(), "a");
        if (!log_)
            errors_.push_back("cannot open the log " + options.logPath + ": " + std::strerror(errno));
    }
    // The port does not matter here, only that the source address differs from the unit's. If this
    // fails the value is -1, and serve() then logs a reply meant for this socket without sending
    // it.
    foreignFd_ = boundSocket(options.foreignAddress, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // An earlier stop() left the flag set, and run() tests it before its first wait, so it has to
    // be cleared before the thread exists.
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// May be called when nothing runs: each step tests what there is to close. The lock is not held
// over the join, since the worker needs it to finish its round.
void SimEngine::stop() {
    if (thread_.joinable()) {
        stop_ = true;
        // An eventfd takes a write of exactly eight bytes. The count becomes non-zero and wakes a
        // poll() that may be waiting without a time limit.
        const std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    for (auto& ep : endpoints_)
        if (ep.fd >= 0)
            ::close(ep.fd);
    endpoints_.clear();
    if (foreignFd_ >= 0)
        ::close(foreignFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    foreignFd_ = wakeFd_ = -1;
    std::lock_guard<std::mutex> lock(m_);
    // Queued datagrams name their socket by descriptor number, which the system may hand out again
    // after the close, so none may outlive the sockets.
    delayed_.clear();
    if (log_)
        std::fclose(log_);
    log_ = nullptr;
}

// Called from serve() with m_ held, which keeps the file open and the lines whole. A line reads
// like "12:30:05.007 S03 DD 124".
void SimEngine::logLine(int sensor, const std::string& command, const std::string& outcome) {
    if (!log_)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The command as text: control characters shown as dots.
    std::string shown = command;
    // A line feed inside a command would otherwise break one record over two lines.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '.';
    std::fprintf(log_, "%02d:%02d:%02d.%03d S%02d %s %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, ms, sensor,
                 shown.c_str(), outcome.c_str());
    // Flushing after each line lets the log be followed during a run and keeps the lines written
    // so far if the process dies.
    std::fflush(log_);
}

// Rules are tried in the order they were added, so an earlier rule with a matching prefix hides a
// later one until its count is used up.
void SimEngine::addFault(const FaultRule& rule) {
    std::lock_guard<std::mutex> lock(m_);
    faults_.push_back(rule);
}

void SimEngine::setUnitFaults(int sensor, const UnitFaults& faults) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& ep : endpoints_)
        if (ep.number == sensor) {
            ep.faults = faults;
            ep.faultsSince = std::chrono::steady_clock::now();
            // Reseeding makes the draws start over: setting the same faults twice gives the same
            // run of losses. Seed 0 falls back to the formula used in start().
            ep.rng.seed(faults.seed != 0 ? faults.seed : options_.seed * 1000u + static_cast<std::uint32_t>(sensor));
        }
}

// A length of 0 ends the silence. The generator is not reseeded here, unlike in setUnitFaults.
void SimEngine::setSilence(int sensor, long lengthMs, long everyMs, long firstMs) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& ep : endpoints_)
        if (ep.number == sensor) {
            ep.faults.silentMs = lengthMs;
            ep.faults.silentEveryMs = everyMs;
            ep.faults.silentFromMs = firstMs;
            ep.faultsSince = std::chrono::steady_clock::now();
        }
}

// Removes the per-command rules only; the faults of single units and the drop rate stay in force.
void SimEngine::clearFaults() {
    std::lock_guard<std::mutex> lock(m_);
    faults_.clear();
}

// start() overwrites this with the rate in its options, so a different rate has to be set after
// it.
void SimEngine::setDropRate(double rate) {
    std::lock_guard<std::mutex> lock(m_);
    dropRate_ = rate;
}

// Hands out a copy, so the caller can walk it while the worker goes on recording. Sensor 0 stands
// for all of them.
std::vector<ReceivedCommand> SimEngine::received(int sensor) const {
    std::lock_guard<std::mutex> lock(m_);
    if (sensor == 0)
        return received_;
    std::vector<ReceivedCommand> out;
    for (const auto& r : received_)
        if (r.sensor == sensor)
            out.push_back(r);
    return out;
}

std::vector<std::string> SimEngine::commands(int sensor) const {
    std::vector<std::string> out;
    // The lock is taken inside received(); taking it here as well would deadlock, as std::mutex is
    // not recursive.
    for (const auto& r : received(sensor)) {
        // "#03DD" with CR LF becomes "DD"; a frame too short for the label becomes an empty text,
        // so the list keeps one entry per frame.
        std::string c = r.frame.size() >= 3 ? r.frame.substr(3) : std::string();
        if (c.size() >= 2 && c.compare(c.size() - 2, 2, "\r\n") == 0)
            c.resize(c.size() - 2);
        out.push_back(c);
    }
    return out;
}

void SimEngine::clearReceived() {
    std::lock_guard<std::mutex> lock(m_);
    received_.clear();
}

std::size_t SimEngine::receivedCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return received_.size();
}

// `f` runs on the caller's thread while the worker is shut out, so it should be brief, and it must
// not call an engine method that takes m_ or it waits for itself.
void SimEngine::withSensor(int sensor, const std::function<void(SimSensor&)>& f) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& ep : endpoints_)
        if (ep.number == sensor)
            f(*ep.sensor);
}

UnitSnapshot SimEngine::unitState(int sensor) const {
    std::lock_guard<std::mutex> lock(m_);
    UnitSnapshot u;
    for (const auto& ep : endpoints_) {
        if (ep.number != sensor)
            continue;
        const SimState& s = ep.sensor->state();
        u.filament = s.filament;
        u.rf = s.rf;
        u.sem = s.sem;
        u.measuring = s.measuring;
        u.degasMode = s.degasMode;
        u.degasCode = s.degasCode;
        u.commandMode = s.commandMode;
        u.faradayCup = s.faradayCup;
        u.semVoltage = s.semVoltage;
        u.emissionCode = s.emissionCode;
        u.measurementGroup = s.measurementGroup;
        u.lastRecipe = s.lastRecipe;
        u.restarts = s.restarts;
        u.silent = s.silent;
        u.dataReplies = s.dataReplies;
        u.adjustment = s.adjustment;
    }
    return u;
}

// Only the sensor's state restarts. Fault settings, their generator and replies already queued are
// left alone.
void SimEngine::restartUnit(int sensor) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& ep : endpoints_)
        if (sensor == 0 || ep.number == sensor)
            ep.sensor->restart();
}

// Draws from the generator shared by all units, so the outcome depends on the order in which their
// traffic arrives. The caller holds m_.
bool SimEngine::drop() {
    if (dropRate_ <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < dropRate_;
}

void SimEngine::sendTo(int fd, std::uint32_t address, int port, const std::string& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(address);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void SimEngine::run() {
    std::vector<pollfd> fds;
    // fds[i] has to belong to endpoints_[i], with the eventfd last; the serving loop below relies
    // on both.
    for (const auto& ep : endpoints_)
        fds.push_back({ep.fd, POLLIN, 0});
    fds.push_back({wakeFd_, POLLIN, 0});
    while (!stop_) {
        // -1 waits without limit. Only serve(), on this same thread, adds to delayed_, so a wait
        // worked out here cannot be overtaken by a new entry.
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(m_);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = delayed_.begin(); it != delayed_.end();) {
                if (it->due <= now) {
                    sendTo(it->fd, it->toAddress, it->toPort, it->data);
                    // A unit spaces the datagrams of one reply however late
                    // the first went out: after a stall of this thread the
                    // next keeps its gap instead of going out at once.
                    if (it->gapMs > 0) {
                        const auto earliest = now + std::chrono::milliseconds(it->gapMs);
                        // Only the next datagram of the same reply path is moved, as it will in
                        // turn move its successor. With a gap of 15, entries due at 15 and 30 and
                        // a stall until 50, the first goes out at 50 and the second is put back to
                        // 65.
                        for (auto later = std::next(it); later != delayed_.end(); ++later)
                            if (later->gapMs > 0 && later->fd == it->fd && later->toPort == it->toPort) {
                                later->due = std::max(later->due, earliest);
                                break;
                            }
                    }
                    it = delayed_.erase(it);
                } else {
                    // The cast cuts off fractions, so 0.4 ms left would give 0 and poll() would
                    // spin; one more millisecond wakes the thread just after the due time.
                    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(it->due - now).count() + 1;
                    timeout = timeout < 0 ? static_cast<int>(ms) : std::min(timeout, static_cast<int>(ms));
                    ++it;
                }
            }
        }
        // The lock is released before the wait, so tests can change faults or read records while
        // the worker sleeps.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            return;
        for (std::size_t i = 0; i + 1 < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                serve(endpoints_[i]);
    }
}

// The first rule that fits the sensor and the start of the command decides; the reply passes
// through unchanged if none does. `fd` and `delayMs` are changed only by the kinds that need them.
// faultName is set even where the reply is too short to alter.
std::vector<std::string> SimEngine::applyFault(Endpoint& ep, const std::string& command,
                                               std::vector<std::string> reply, int& fd, int& delayMs,
                                               std::string& faultName) {
    // Indexed by the value of FaultKind, so the names must stay in the order of the enum.
    static const char* const kNames[] = {"Nak",    "NoReply", "BadSum",         "WrongLength", "WrongSensor",
                                         "Split",  "Garbage", "ForeignAddress", "Late",
                                         "BigPosition", "NonDigits", "Restart"};
    for (auto& rule : faults_) {
        if (rule.times == 0 || (rule.sensor != 0 && rule.sensor != ep.number))
            continue;
        if (command.compare(0, rule.command.size(), rule.command) != 0)
            continue;
        // A count of -1 is never lowered and so never runs out; a rule that reaches 0 stays in the
        // list and is skipped.
        if (rule.times > 0)
            --rule.times;
        faultName = kNames[static_cast<int>(rule.kind)];
        SimSensor& s = *ep.sensor;
        switch (rule.kind) {
        case FaultKind::Nak:
            return {s.nak()};
        case FaultKind::NoReply:
        case FaultKind::Restart:
            // Both kinds only withhold the reply here. serve() goes by the fault's name to put the
            // state back and, for Restart, to restart the unit.
            return {};
        case FaultKind::BadSum:
            for (auto& r : reply)
                spoilSum(r);
            return reply;
        case FaultKind::WrongLength:
            if (!reply.empty() && reply.back().size() > 7) {
                std::string& r = reply.back();
                // Check digits and CR LF take the last six characters, so size - 7 is the last one
                // of the body. The sum is then made anew, leaving the length as the only thing
                // wrong.
                r.erase(r.size() - 7, 1);
                std::string body = r.substr(0, r.size() - 6);
                r = body + sensorlink::SumDigits(body) + "\r\n";
            }
            return reply;
        case FaultKind::WrongSensor: {
            // The next number, with the highest wrapping round to 1.
            SimSensor other(ep.number % sensorlink::kMaxSensors + 1);
            for (auto& r : reply) {
                // Three characters of label and six of check digits and CR LF are replaced, so a
                // shorter datagram has nothing to rebuild.
                if (r.size() < 9) continue;
                std::string body = sensorlink::SensorLabel(other.number()) + r.substr(3, r.size() - 9);
                r = body + sensorlink::SumDigits(body) + "\r\n";
            }
            return reply;
        }
        case FaultKind::Split:
            return splitReply(reply, rule.parts);
        case FaultKind::Garbage: {
            // Zero bytes are left out of the draw, and the draw uses the shared generator, not the
            // unit's own.
            std::string g(40, '\0');
            for (auto& c : g)
                c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng_));
            return {g};
        }
        case FaultKind::ForeignAddress:
            fd = foreignFd_;
            return reply;
        case FaultKind::Late:
            // Moves the whole reply; the gaps between its datagrams are added on top in serve().
            delayMs = rule.delayMs;
            return reply;
        case FaultKind::BigPosition:
        case FaultKind::NonDigits:
            // The reply stays well formed: only the field changes, the sum
            // is made right again.
            for (auto& r : reply) {
                if (r.size() < 26) continue;
                // Text of the same length goes in right behind the label: four characters for the
                // position, five for a value.
                r.replace(3, rule.kind == FaultKind::BigPosition ? 4 : 5,
                          rule.kind == FaultKind::BigPosition ? "9999" : "a?b:c");
                const std::string body = r.substr(0, r.size() - 6);
                r = body + sensorlink::SumDigits(body) + "\r\n";
            }
            return reply;
        }
    }
    return reply;
}

// Adds the unit's own faults to a reply that no rule has touched. At most one applies: a wrong sum
// goes before a split, and only a reply of a single datagram is split.
std::vector<std::string> SimEngine::applyUnitFaults(Endpoint& ep, std::vector<std::string> reply,
                                                    std::string& faultName) {
    // Both draws are made for every reply, so a unit's faults follow its
    // seed and the number of replies alone.
    const bool badSum = chance(ep.rng, ep.faults.badSumRate);
    const bool split = chance(ep.rng, ep.faults.splitRate);
    // Returning before the draws would make a rule on one command shift the faults of all later
    // replies.
    if (reply.empty() || !faultName.empty())
        return reply;
    if (badSum) {
        // The check digits end the last datagram of a reply.
        spoilSum(reply.back());
        faultName = "BadSum";
    } else if (split && reply.size() == 1 && reply[0].size() >= 2) {
        reply = splitReply(reply, 2);
        faultName = "Split";
    }
    return reply;
}

void SimEngine::serve(Endpoint& ep) {
    char buf[4097];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // MSG_DONTWAIT keeps a socket that was reported ready but has nothing to read from blocking
    // all the other units. One datagram is taken per call; poll() reports the rest again.
    const ssize_t got = ::recvfrom(ep.fd, buf, sizeof buf - 1, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got <= 0)
        return;
    const std::string frame(buf, static_cast<std::size_t>(got));
    std::lock_guard<std::mutex> lock(m_);
    const auto now = std::chrono::steady_clock::now();
    // Recorded ahead of silence, loss and faults, so a test also sees the commands that got no
    // answer.
    if (options_.keepReceived)
        received_.push_back({ep.number, frame, now});
    if (options_.verbose)
        std::fprintf(stderr, "sensorsim: S%02d <- %s", ep.number, frame.c_str());
    // "#nn" + command + CR LF; a frame naming another sensor is answered by
    // this one anyway, as the unit listens on its own port only.
    std::string command = frame.size() > 3 ? frame.substr(3) : std::string();
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
        command.pop_back();
    // A unit in a spell of silence, or a request lost on its way, leaves the
    // unit as it was.
    if (ep.faults.silentAt(
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - ep.faultsSince).count()))) {
        logLine(ep.number, command, "silent");
        return;
    }
    // Tested after the silence, so requests that fall into a spell use up no draw of the unit's
    // generator.
    if (chance(ep.rng, ep.faults.lossRate)) {
        logLine(ep.number, command, "lost");
        return;
    }
    if (drop()) {
        logLine(ep.number, command, "dropped");
        return;
    }
    int fd = ep.fd;
    int delayMs = 0;
    // A refused or swallowed command leaves the unit as it was.
    const SimState before = ep.sensor->state();
    std::vector<std::string> reply = ep.sensor->handle(command);
    // The unit sends the datagrams of a multi-datagram read one by one: the
    // reader takes one per read and would skip any that pile up.
    const int gapMs = reply.size() > 1 ? kMultiDatagramGapMs : 0;
    std::string faultName;
    reply = applyFault(ep, command, std::move(reply), fd, delayMs, faultName);
    reply = applyUnitFaults(ep, std::move(reply), faultName);
    // The whole state goes back, including which scripted events are done, so an event that fell
    // due with this command fires again on a later one.
    if (faultName == "Nak" || faultName == "NoReply" || faultName == "Restart")
        ep.sensor->state() = before;
    // The power went as the command came: the unit never took it.
    if (faultName == "Restart")
        ep.sensor->restart();
    std::size_t length = 0;
    for (const auto& r : reply)
        length += r.size();
    // Gives texts such as "124", "no reply", "BadSum 124" or "NoReply 0". The length is that of
    // the reply as built, whether or not a datagram is dropped below.
    const std::string outcome = faultName.empty() ? (reply.empty() ? std::string("no reply") : std::to_string(length))
                                                  : faultName + " " + std::to_string(length);
    if (fd < 0) {
        logLine(ep.number, command, outcome);
        return;
    }
    const std::uint32_t toAddress = ntohl(from.sin_addr.s_addr);
    // The answer goes to the sender's address but not to its source port: with the default base
    // 50001, sensor 3 answers to 50003.
    const int toPort = options_.replyBase + ep.number - 1;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        // Drawn for each datagram, so a reply in several parts can arrive with a gap in it.
        if (drop())
            continue;
        // A delay of 100 and a gap of 15 give 100, 115 and 130 ms. The first datagram of an
        // undelayed reply has 0 and is sent directly.
        const int due = delayMs + gapMs * static_cast<int>(i);
        if (due > 0) {
            delayed_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(due), fd, toAddress,
                                toPort, reply[i], gapMs});
            continue;
        }
        sendTo(fd, toAddress, toPort, reply[i]);
    }
    // Stamped once the answer is out, not before: when this process is held
    // up between the two, the log must show when the link could first read
    // it, or an answer the link rightly gave up on would look lost.
    logLine(ep.number, command, outcome);
}

}  // namespace sensorsim
