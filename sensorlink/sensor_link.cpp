/*
 * Sends text commands to numbered sensor units over a shared transport, judges and repeats the
 * replies, and runs start, stop, data, degas and gauge requests on worker threads. Single-reply
 * commands with retries go through attemptExchange, which takes its limits and its judge from an
 * AttemptPlan and calls exchange once per attempt; multi-datagram reads have a loop of their own.
 * A unit's exchanges are kept apart by its entry in app_.SensorLock, and the window thread also
 * queues behind awaited command threads through UnitTurn. A starter raises a busy or pending flag
 * in app_.Link[n], notes the document and connection it saw, and launches a worker. The worker
 * compares that note under the unit's lock before it sends, then reports the outcome by a posted
 * message.
 */
#include "sensorlink/sensor_link.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/varnix_app.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/udp_network.h"

using sensorlink::commlog::Kind;

namespace {

// The unit's stored label goes in front of the command; an empty one is replaced by the label made
// from the number. The "\r\n" matches the terminator that OpenSensorNetwork sets on the network.
std::string frameOf(CVarnixMVXApp& app, int n, std::string_view command) {
    const std::string& label = app.Link[n].SensorLabel;
    std::string frame = label.empty() ? sensorlink::SensorLabel(n) : label;
    frame.append(command);
    frame += "\r\n";
    return frame;
}

// Clamps the length to the buffer, so a reply longer than its buffer is judged and logged only as
// far as it was stored. A zero or negative length gives an empty view, whatever bytes an earlier
// attempt left behind.
std::string_view textOf(std::span<char> buf, int length) {
    if (length <= 0 || buf.empty())
        return {};
    return std::string_view(buf.data(), std::min<std::size_t>(static_cast<std::size_t>(length), buf.size()));
}

// Without a Qt application object this is false on whichever thread asks, so UnitTurn skips its
// queue and beginGuiExchange holds no window.
bool onGuiThread() {
    QCoreApplication* qapp = QCoreApplication::instance();
    return qapp && QThread::currentThread() == qapp->thread();
}

void defaultPump() {
    if (onGuiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Read mode of a multi-datagram read: "DP2nn" six datagrams, "DP3nn" three.
int multiLineMode(std::string_view command) {
    // The three characters after "DP" must be digits: "DP217" gives v = 217 and mode -3, "DP305"
    // gives 305 and mode -2. Another length, a non-digit or another range, such as "DP105", gives
    // -1, a single read.
    if (command.size() != 5)
        return -1;
    int v = 0;
    for (std::size_t i = 2; i < 5; ++i) {
        if (command[i] < '0' || command[i] > '9')
            return -1;
        v = v * 10 + (command[i] - '0');
    }
    if (command.substr(0, 3) == "DP2" && v >= 200 && v <= 299)
        return -3;
    if (command.substr(0, 3) == "DP3" && v >= 300 && v <= 399)
        return -2;
    return -1;
}

}  // namespace

CSensorLink::CSensorLink(CVarnixMVXApp& app, sensorlink::SensorTransport* transport)
    : app_(app), transport_(transport) {
    hooks_.pumpMessages = defaultPump;
}

// The workers capture this object, so it must not go away before the last of them has been joined.
CSensorLink::~CSensorLink() { WaitForCommandThreads(); }

sensorlink::SensorTransport* CSensorLink::transport() {
    // A transport passed to the constructor wins. Otherwise app_.Network is looked up on each
    // call, and the result may be null, which the exchange functions test for.
    return transport_ ? transport_ : static_cast<sensorlink::SensorTransport*>(app_.Network);
}

sensorlink::SensorDocLink* CSensorLink::doc(int n) { return hooks_.document ? hooks_.document(n) : nullptr; }

void CSensorLink::setAlarmBit(int n, int bit, bool on, int kind) {
    if (hooks_.setAlarmBit)
        hooks_.setAlarmBit(n, bit, on, kind);
}

// The unit number travels as the message's first parameter and the result as its second. With no
// hook set the message is dropped, and whatever its receiver would have reset stays as it is.
void CSensorLink::post(unsigned msg, int n, std::intptr_t lParam) {
    if (hooks_.post)
        hooks_.post(msg, static_cast<std::uintptr_t>(n), lParam);
}

// Holds unit `n` for one exchange. On the window thread it first waits its
// turn behind the awaited exchanges asked for before it.
class CSensorLink::UnitTurn {
public:
    // The wait has to come before the lock: an awaited command thread can only begin once it holds
    // the same lock, so waiting with the lock held would just run into the time limit. The counter
    // is raised and lowered under the unit's lock and only by the window thread. SensorLock has to
    // be recursive, because DisconnectSensor opens a second turn inside its own.
    UnitTurn(CSensorLink& link, int n) : link_(link), n_(n), window_(onGuiThread()) {
        if (window_)
            link_.awaitTurn(n_);
        link_.app_.SensorLock[n_].lock();
        if (window_)
            ++link_.windowExchanging_[n_];
    }
    ~UnitTurn() {
        if (window_)
            --link_.windowExchanging_[n_];
        link_.app_.SensorLock[n_].unlock();
    }
    UnitTurn(const UnitTurn&) = delete;
    UnitTurn& operator=(const UnitTurn&) = delete;

private:
    CSensorLink& link_;
    int n_;
    bool window_;
};

// ---------------------------------------------------------------------------
// Network

bool CSensorLink::OpenSensorNetwork() {
    CUdpNetwork* net = app_.Network;
    if (!net)
        return false;
    net->SetTerminator("\r\n", 2);
    std::uint32_t addresses[sensorlink::kEndpoints];
    for (int i = 0; i < sensorlink::kEndpoints; ++i)
        addresses[i] = app_.Address.Effective[static_cast<std::size_t>(i)].load();
    // A failed open leaves networkOpen_ as it was; only a successful one sets it.
    if (!net->OpenEndpoints(addresses, remoteBase_, localBase_, sensorlink::kEndpoints))
        return false;
    networkOpen_ = true;
    return true;
}

void CSensorLink::CloseSensorNetwork() {
    if (app_.Network)
        app_.Network->CloseEndpoints();
    networkOpen_ = false;
}

// ---------------------------------------------------------------------------
// Single exchanges

CSensorLink::Attempt CSensorLink::exchange(std::string_view frame, std::span<char> reply, int expectedLength,
                                           int mode, int logSensor) {
    // One attempt without any judging. The exchange right is held from the send until the reply
    // has been read, so another caller of this method cannot slip its frame in between and take
    // the wrong answer. Modes 0 and 1 read a reply; mode 2 only sends.
    Attempt a;
    sensorlink::SensorTransport* t = transport();
    // Clears what an earlier attempt left, so a send that fails does not leave an old reply
    // standing as text.
    if (!reply.empty())
        reply[0] = '\0';
    if (!t || !t->AcquireExchange(kSemaphoreWaitMs))
        return a;  // nothing sent, nothing logged
    a.sent = t->SendSensorFrame(frame, expectedLength);
    LogCommSend(frame, a.sent, logSensor);
    if (mode < 2 && a.sent)
        a.length = t->ReadSensorReply(frame, reply);
    t->ReleaseExchange();
    return a;
}

// Returns only the length, so the caller cannot tell a failed send from a unit that stayed silent.
// The unnamed integer parameter has no effect.
int CSensorLink::TransactSensorCommand(std::string_view frame, int, std::span<char> reply, int expectedLength,
                                       int mode, int logSensor) {
    return exchange(frame, reply, expectedLength, mode, logSensor).length;
}

// Sends once and collects the datagrams that the read mode stands for into one text, which is
// copied to the reply at the end. The retries and the check over the whole text belong to
// ReadSensorMultiLine.
int CSensorLink::TransactSensorMultiLine(std::string_view frame, std::span<char> reply, int readMode,
                                         int logSensor) {
    if (!reply.empty())
        reply[0] = '\0';
    sensorlink::SensorTransport* t = transport();
    if (!t)
        return 0;
    const bool sent = t->SendSensorFrame(frame, readMode);
    LogCmdSend(frame, sent, logSensor);
    if (!sent)
        return 0;
    // Mode -3 reads six datagrams and mode -2 three; any other mode is a single read straight into
    // the caller's buffer.
    const int lines = readMode == -3 ? 6 : readMode == -2 ? 3 : 1;
    if (lines == 1)
        return t->ReadSensorReply(frame, reply);

    std::string all;
    std::vector<char> line(kLineBuffer);
    for (int i = 0; i < lines; ++i) {
        // Each datagram lands in a scratch line of its own, because a read into the caller's
        // buffer would overwrite the lines collected before it.
        const int len = t->ReadSensorReply(frame, line);
        std::string_view text = textOf(line, len);
        // A later datagram that timed out adds nothing; a first one that did
        // stays in front, so the whole reply fails its check.
        if (i > 0 && text.substr(0, 8) == sensorlink::kTimeoutText)
            text = {};
        all.append(text);
        plat::clock().sleepMs(5);
    }
    return sensorlink::CopyReplyText(all, reply);
}

// ---------------------------------------------------------------------------
// Transactions

void CSensorLink::PauseBetweenAttempts() {
    // Waits kPauseMs but keeps calling the message pump about every millisecond, so the window
    // stays responsive between attempts. The pump can dispatch a window's closing, which is why
    // callers look at documentLeft right after this.
    plat::Clock& clk = plat::clock();
    const std::uint32_t start = clk.tickMs();
    // Unsigned subtraction keeps the span right when the tick count wraps: a start of 0xFFFFFFF0
    // and a present tick of 0x10 give 0x20, that is 32 ms.
    while (static_cast<std::uint32_t>(clk.tickMs() - start) < static_cast<std::uint32_t>(kPauseMs)) {
        if (hooks_.pumpMessages)
            hooks_.pumpMessages();
        clk.sleepMs(1);
    }
}

// Ends the suspended state after a successful exchange. The title is rewritten only if commands
// were suspended, so an ordinary success leaves it alone. With connectingOnly, unit 3 reads
// "Sensor 3 -connecting-"; otherwise the chamber and equipment names come in between. Without a
// document nothing happens.
void CSensorLink::restoreTitle(int n, bool connectingOnly) {
    plat::LockGuard lock(app_.SensorLock[n]);  // the document stays while it is used
    sensorlink::SensorDocLink* d = doc(n);
    if (!d)
        return;
    if (d->CommandsSuspended()) {
        char title[512];
        if (connectingOnly)
            std::snprintf(title, sizeof title, "Sensor %d -connecting-", n);
        else
            std::snprintf(title, sizeof title, "Sensor %d %s %s -connecting-", n, app_.ChamberNames[n].c_str(),
                          app_.EquipmentNames[n].c_str());
        d->SetTitle(title);
    }
    d->SetCommandsSuspended(false);
}

// True once a reply with a correct check sum has come; the text then stands in the caller's
// buffer. On false the buffer may still hold the last rejected reply. The turn ends before the
// title is restored, since restoreTitle takes the unit's lock itself.
bool CSensorLink::SendSensorCommand(int n, std::string_view command, std::span<char> reply,
                                    const std::function<bool()>& giveUp) {
    if (!validSensor(n))
        return false;
    bool ok = false;
    {
        const UnitTurn turn(*this, n);
        PrepareCommLog(n);
        AttemptPlan plan;
        plan.giveUp = giveUp;
        ok = attemptExchange(n, frameOf(app_, n, command), reply, plan) > 0;
    }
    if (ok)
        restoreTitle(n, false);
    return ok;
}

// Unlike SendSensorCommand, this leaves the title and the suspended state alone even on success,
// so a caller that wants them reset has to do it.
bool CSensorLink::ExchangeSensorCommand(int n, std::string_view command, int, std::span<char> reply,
                                        const std::function<bool()>& giveUp) {
    if (!validSensor(n))
        return false;
    // Only the "CN" command gets the separate attempt limit, and only while InspectionFlag is set.
    const int limit = (app_.InspectionFlag && command == "CN") ? kInspectionConnectAttempts : kAttempts;
    const UnitTurn turn(*this, n);
    PrepareCommLog(n);
    AttemptPlan plan;
    plan.limit = limit;
    plan.giveUp = giveUp;
    return attemptExchange(n, frameOf(app_, n, command), reply, plan) > 0;
}

// The check covers the joined text, so one lost datagram makes the whole command go out again
// rather than only the missing part. These exchanges are written to the Cmd log, not the Comm log.
bool CSensorLink::ReadSensorMultiLine(int n, std::string_view command, std::span<char> reply) {
    if (!validSensor(n))
        return false;
    bool ok = false;
    {
        const UnitTurn turn(*this, n);
        const GuiExchange gui = beginGuiExchange(n);
        const std::string frame = frameOf(app_, n, command);
        const int mode = multiLineMode(command);
        PrepareCmdLog(n);
        for (int i = 0; i < kAttempts && !ok; ++i) {
            if (i > 0) {
                PauseBetweenAttempts();
                // The pause may have dispatched the closing of the window this read was made for;
                // the loop then ends with ok still false.
                if (documentLeft(n, gui))
                    break;
            }
            const int len = TransactSensorMultiLine(frame, reply, mode, n);
            const std::string_view text = textOf(reply, len);
            ok = sensorlink::CheckReplySum(text);
            if (len > 0)
                LogCmdReply(text, ok, i, n);
        }
    }
    if (ok)
        restoreTitle(n, false);
    return ok;
}

// Mode 2 sends the frame once and reads nothing, so there is no retry and the caller never learns
// whether it went out; only the log line shows it.
void CSensorLink::SendSensorCommandNoReply(int n, std::string_view command) {
    if (!validSensor(n))
        return;
    const UnitTurn turn(*this, n);
    const std::string frame = frameOf(app_, n, command);
    PrepareCommLog(n);
    exchange(frame, {}, 0, 2, n);
}

// Returns the length of the accepted reply, or 0 when no attempt was accepted. With refusalAnswers
// a refusal also gives a positive length, so such a caller has to look at the text or the length
// before using the reply as data.
int CSensorLink::QuerySensor(int n, std::string_view command, int expectedLength, std::span<char> reply,
                             bool refusalAnswers, const std::function<bool()>& giveUp) {
    if (!validSensor(n))
        return 0;
    int result = 0;
    {
        const UnitTurn turn(*this, n);
        PrepareCommLog(n);
        AttemptPlan plan;
        plan.giveUp = giveUp;
        // A refusal is shorter than the asked reply: the reply is taken line
        // by line then, and its length judged below.
        plan.expectedLength = refusalAnswers ? 0 : expectedLength;
        plan.mode = 1;
        // Only a reply of the asked length counts: a sum-correct reply of
        // another length is no answer to this query, unless it is a refusal
        // the caller takes as an answer.
        plan.accept = [expectedLength, refusalAnswers](std::string_view r) {
            if (refusalAnswers && sensorlink::CheckReplySum(r) && sensorlink::IsRefusal(r))
                return true;
            return static_cast<int>(r.size()) == expectedLength && sensorlink::CheckReplySum(r);
        };
        // The log's mark follows the check sum alone. A sum-correct reply of the wrong length is
        // therefore logged as passed although it is rejected and asked for again.
        plan.logJudge = [](std::string_view r) { return sensorlink::CheckReplySum(r); };
        result = attemptExchange(n, frameOf(app_, n, command), reply, plan);
    }
    if (result > 0)
        restoreTitle(n, true);
    return result;
}

// A sum-correct reply ends the attempts even when it is no acknowledgement. A refusal with a
// correct sum thus returns false at once, while silence or a damaged reply uses up the attempts.
bool CSensorLink::SendSensorCommandAck(int n, std::string_view command) {
    if (!validSensor(n))
        return false;
    bool acked = false;
    {
        const UnitTurn turn(*this, n);
        char buf[kStartStopBuffer];
        PrepareCommLog(n);
        AttemptPlan plan;
        plan.mode = 1;
        const int len = attemptExchange(n, frameOf(app_, n, command), buf, plan);
        acked = len > 0 && sensorlink::IsAcknowledged(textOf(buf, len));
    }
    if (acked)
        restoreTitle(n, false);
    return acked;
}

// ---------------------------------------------------------------------------
// The order of a unit's exchanges

void CSensorLink::awaitTurn(int n) {
    // Inside an exchange of its own with the unit, the window thread holds
    // the unit's lock: nothing it asked for since can begin before it.
    if (windowExchanging_[n] > 0)
        return;
    std::unique_lock<std::mutex> lock(turnMutex_);
    // The outcome of the wait is ignored: after kTurnWaitMs the window thread goes on to the
    // unit's lock anyway, so a command thread that cannot begin delays it but does not stop it for
    // good.
    turnCv_.wait_for(lock, std::chrono::milliseconds(kTurnWaitMs), [&] { return awaitedUnbegun_[n] == 0; });
}

void CSensorLink::RunOnCommandThread(int n, std::function<void()> body) {
    // Without a valid unit there is no lock to take and no turn to count, so the body just runs on
    // a worker.
    if (!validSensor(n)) {
        startWorker(std::move(body));
        return;
    }
    {
        // Counted on the calling thread before the worker exists. A window exchange asked for
        // right after this call therefore finds the count raised and lets the body go first.
        std::lock_guard<std::mutex> lock(turnMutex_);
        ++awaitedUnbegun_[n];
    }
    startWorker([this, n, body = std::move(body)] {
        // The lock comes before the count is lowered. In the reverse order the window thread could
        // wake and take the unit ahead of the body. The lock stays held while the body runs, so
        // exchanges the body makes with this unit take it again on the same thread.
        plat::LockGuard unit(app_.SensorLock[n]);
        {
            std::lock_guard<std::mutex> lock(turnMutex_);
            --awaitedUnbegun_[n];
        }
        turnCv_.notify_all();
        body();
    });
}

// ---------------------------------------------------------------------------
// Command threads

void CSensorLink::startWorker(std::function<void()> body) {
    // Workers that have finished are joined here, so the list does not grow with each request over
    // a long run.
    reapWorkers(false);
    // The flag is shared by the thread and its list entry and is set as the thread's last step, so
    // joining an entry marked done hardly waits.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(workersMutex_);
    workers_.push_back({std::thread([body = std::move(body), done] {
                            body();
                            done->store(true);
                        }),
                        done});
}

// With all set, running workers are taken too and the call blocks until they end; otherwise only
// those marked done are. Entries are moved out under the mutex but joined after it is released,
// because a worker that starts another one needs that mutex before it can finish.
void CSensorLink::reapWorkers(bool all) {
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> lock(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || it->done->load()) {
                // The successor is taken before the splice; afterwards the iterator belongs to the
                // other list and would lead the loop there.
                auto next = std::next(it);
                finished.splice(finished.end(), workers_, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    // A worker's message box answers itself while this thread joins it
    // (a disconnect or shut-down on the window thread would otherwise wait
    // for a box that thread can no longer show).
    for (auto& w : finished)
        plat::joinThread(w.thread);
}

void CSensorLink::WaitForCommandThreads() {
    // Repeats until the list is seen empty, since a worker may start another while it is being
    // joined. This must not be called from a command thread, which would then wait for itself.
    while (true) {
        {
            std::lock_guard<std::mutex> lock(workersMutex_);
            if (workers_.empty())
                return;
        }
        reapWorkers(true);
    }
}

CSensorLink::GuiExchange CSensorLink::beginGuiExchange(int n) {
    GuiExchange x;
    // On a worker the result stays without a document, so documentLeft does not end its retries.
    // Workers compare the document through documentStill instead.
    if (!onGuiThread())
        return x;
    // The hold lives as long as the returned object, so the caller has to keep it until the last
    // attempt is over.
    if (hooks_.holdWindow)
        x.hold = hooks_.holdWindow(n);
    x.doc = doc(n);
    return x;
}

// A window closed while its exchange dispatched messages has taken its
// document out of the sensor's slot: nothing more is sent for it.
bool CSensorLink::documentLeft(int n, const GuiExchange& x) { return x.doc && doc(n) != x.doc; }

// The common retry loop; the caller holds the unit's lock. It returns the length of the first
// accepted reply, or 0 after the last attempt or an early end. A rejected reply stays in the
// buffer, so callers go by the returned length.
int CSensorLink::attemptExchange(int n, const std::string& frame, std::span<char> reply, const AttemptPlan& plan) {
    const GuiExchange gui = beginGuiExchange(n);
    for (int i = 0; i < plan.limit; ++i) {
        if (i > 0) {
            PauseBetweenAttempts();
            // Asked only before a repeat, so the first frame goes out even when giveUp would
            // already say yes.
            if (documentLeft(n, gui) || (plan.giveUp && plan.giveUp()))
                break;
        }
        // Runs for each attempt, so time stamps set here belong to the attempt whose reply is
        // finally accepted, not to the first one.
        if (plan.beforeAttempt)
            plan.beforeAttempt();
        const Attempt a = exchange(frame, reply, plan.expectedLength, plan.mode, n);
        if (plan.settleMs > 0)
            plat::clock().sleepMs(plan.settleMs);
        const std::string_view text = textOf(reply, a.length);
        // A plan without a judge of its own accepts a reply by its check sum alone. The judge also
        // sees the empty text of an attempt without a reply.
        const bool ok = plan.accept ? plan.accept(text) : sensorlink::CheckReplySum(text);
        // Only an attempt that brought text back has a reply line.
        if (!text.empty())
            LogCommReply(text, plan.logJudge ? plan.logJudge(text) : ok, i, n);
        if (ok)
            return a.length;
    }
    return 0;
}

// The command threads give the sensor a moment after each exchange.
CSensorLink::AttemptPlan CSensorLink::threadPlan() {
    AttemptPlan plan;
    plan.settleMs = 10;
    return plan;
}

// The data, degas and gauge threads log each reply as passed: what they
// judge (the length, the data frame) is not what the log's mark tells, so a
// rejected reply or a time-out reads "!=[ACK](...)", not "CSError(...)".
CSensorLink::AttemptPlan CSensorLink::readingThreadPlan() {
    AttemptPlan plan = threadPlan();
    plan.logJudge = [](std::string_view) { return true; };
    return plan;
}

// Falls back to the caller's vector when there is no document or its buffer is empty. The span
// then points into that vector, which must outlive the exchange.
std::span<char> CSensorLink::replyBuffer(sensorlink::SensorDocLink* d, std::vector<char>& own) {
    std::span<char> buffer = d ? d->ReplyBuffer() : std::span<char>();
    if (buffer.empty()) {
        own.resize(sensorlink::SensorDocLink::kReplyBufferSize);
        buffer = own;
    }
    return buffer;
}

CSensorLink::SeenDoc CSensorLink::seenNow(int n) {
    return {true, doc(n), app_.Link[n].Connected.load() != 0};
}

bool CSensorLink::documentStill(int n, const SeenDoc& seen, sensorlink::SensorDocLink*& d) {
    // The caller holds the sensor's lock: the document cannot be closed
    // while it is used, and one closed or replaced since the request was
    // made is left alone (nothing is written to it, nothing is sent for it).
    d = doc(n);
    // A note without known set, as the plain thread procedures pass it, skips the comparisons. The
    // out parameter d has been set by then and may be null.
    if (!seen.known)
        return true;
    // Only a connection that existed when the request was made can count as lost; a request made
    // before the unit was connected goes on.
    if (seen.connected && !app_.Link[n].Connected.load())
        return false;  // disconnected: the network may be closed already
    return seen.doc == static_cast<const void*>(d);
}

// Closes a data or degas request. While the unit still measures, the result is posted and
// DataRequestBusy stays set, so RequestSensorData and StartDegasCommand keep refusing until it is
// cleared elsewhere. On the paths that post nothing the flag has to be cleared here, or it would
// block later requests.
void CSensorLink::finishReading(int n, const Reading& r, unsigned msg) {
    SensorLinkState& st = app_.Link[n];
    if (r.documentGone) {
        st.DataRequestBusy = 0;
        return;
    }
    if (r.length > 0 && !r.hostTrend)
        setAlarmBit(n, 0, false, 0);
    // The second message parameter is the reply length, 0 when no attempt was accepted, or the
    // refusal code that belongs to this kind of message.
    if (st.Measuring.load())
        post(msg, n, r.refused ? (msg == sensorlink::kMsgDataReply ? sensorlink::kDataRefused : sensorlink::kDegasRefused)
                               : r.length);
    else
        st.DataRequestBusy = 0;
}

void CSensorLink::flagStartStopFailure(int n) {
    setAlarmBit(n, 0, true, 0);
    if (hooks_.writeModeWord)
        hooks_.writeModeWord(n, 0);
}

// These five run on the calling thread and return when the exchange is over. Their empty note
// means that the document and connection are not compared with an earlier state.
void CSensorLink::StartThreadProc(int n) { runStart(n, {}); }
void CSensorLink::StopThreadProc(int n) { runStop(n, {}); }
void CSensorLink::DataThreadProc(int n) { runData(n, {}); }
void CSensorLink::DegasThreadProc(int n) { runDegas(n, {}); }
void CSensorLink::GaugeThreadProc(int n) { runGauge(n, {}); }

// The start is no longer pending; whether a stop came meanwhile. A start
// taken by the unit is marked measuring in the same step, so that a stop
// asked from now on finds it measuring.
bool CSensorLink::endPendingStart(int n, bool measuring) {
    SensorLinkState& st = app_.Link[n];
    // StopSensorMeasurement takes the same mutex. A stop therefore either comes first and leaves
    // StopAfterStart for this call to collect, or comes later and finds Measuring set; it cannot
    // fall between the two. The exchange with 0 also uses the mark up, so it does not hit the next
    // start.
    const std::lock_guard<std::mutex> guard(startStopMutex_);
    if (measuring)
        st.Measuring = 1;
    st.StartPending = 0;
    return st.StopAfterStart.exchange(0) != 0;
}

void CSensorLink::runStart(int n, SeenDoc seen) {
    SensorLinkState& st = app_.Link[n];
    plat::LockGuard lock(app_.SensorLock[n]);
    sensorlink::SensorDocLink* d = nullptr;
    // Nothing is sent or posted when the unit measures already or the document has gone, but the
    // pending mark must still be withdrawn; otherwise a later stop would wait on a start that
    // never happens.
    if (st.Measuring.load() || !documentStill(n, seen, d)) {
        (void)endPendingStart(n, false);
        return;
    }
    st.StopFailed = 0;
    PrepareCommLog(n);
    char buf[kStartStopBuffer] = {};
    AttemptPlan plan = threadPlan();
    const int len = attemptExchange(n, sensorlink::BuildFrame(n, "ST"), buf, plan);
    // The default judge takes a sum-correct reply as an answer, so a refusal ends the attempts
    // with a positive length and fails only here. That length is what separates kStartRefused from
    // kStartUnanswered below.
    if (len > 0 && sensorlink::IsAcknowledged(textOf(buf, len))) {
        setAlarmBit(n, 0, false, 0);
        if (d)
            d->SetStartStopFailed(0);
        if (endPendingStart(n, true)) {
            // Stopped while the unit had not answered yet: the unit took the
            // start, and is stopped at once. The window hears only of the
            // stop, so it never begins polling a run it was told to end.
            stopExchange(n, d);
            return;
        }
        post(sensorlink::kMsgStartStopDone, n, 1);
    } else {
        (void)endPendingStart(n, false);
        flagStartStopFailure(n);
        if (d)
            d->SetStartStopFailed(1);
        // A refusal came back as an answer; nothing at all is a silence.
        post(sensorlink::kMsgStartFailed, n, len > 0 ? sensorlink::kStartRefused : sensorlink::kStartUnanswered);
    }
}

void CSensorLink::runStop(int n, SeenDoc seen) {
    SensorLinkState& st = app_.Link[n];
    plat::LockGuard lock(app_.SensorLock[n]);
    sensorlink::SensorDocLink* d = nullptr;
    // Measuring is read under the unit's lock. When two stops are queued, the first clears it and
    // the second sends nothing.
    if (!st.Measuring.load() || !documentStill(n, seen, d))
        return;
    stopExchange(n, d);
}

// The "SP" of a measuring unit and its report; the caller holds the
// sensor's lock.
void CSensorLink::stopExchange(int n, sensorlink::SensorDocLink* d) {
    SensorLinkState& st = app_.Link[n];
    PrepareCommLog(n);
    char buf[kStartStopBuffer] = {};
    AttemptPlan plan = threadPlan();
    const int len = attemptExchange(n, sensorlink::BuildFrame(n, "SP"), buf, plan);
    if (d)
        d->SetStartStopFailed(0);
    if (len > 0 && sensorlink::IsAcknowledged(textOf(buf, len))) {
        setAlarmBit(n, 0, false, 0);
        st.StopFailed = 0;
    } else {
        flagStartStopFailure(n);
        st.StopFailed = 1;
        if (d) {
            // A failed stop suspends the document's commands, so data, degas and gauge requests
            // are refused until a successful exchange lifts this through restoreTitle.
            d->SetCommandsSuspended(true);
            d->SetStartStopFailed(1);
        }
    }
    // Cleared whether or not the unit acknowledged, and the posted message is the same in both
    // cases; StopFailed, the alarm bit and the document's flags carry the difference.
    st.Measuring = 0;
    post(sensorlink::kMsgStartStopDone, n, 0);
}

// The common frame of the data and degas reads. It holds the unit's lock across the document
// check, the exchange and the hostTrend decision. A unit that no longer measures gives an empty
// Reading, for which finishReading only clears the busy flag.
CSensorLink::Reading CSensorLink::readWhileMeasuring(
    int n, const SeenDoc& seen, const std::function<int(sensorlink::SensorDocLink* d, std::span<char> buffer)>& read) {
    Reading r;
    SensorLinkState& st = app_.Link[n];
    plat::LockGuard lock(app_.SensorLock[n]);
    sensorlink::SensorDocLink* d = nullptr;
    if (!documentStill(n, seen, d)) {
        r.documentGone = true;
        return r;
    }
    if (!st.Measuring.load())
        return r;
    PrepareCommLog(n);
    // Used only when the document offers no buffer. The text is then gone when this method
    // returns, and just its length is passed on.
    std::vector<char> own;
    r.length = read(d, replyBuffer(d, own));
    // Decided while the document is certainly there.
    r.hostTrend = app_.HostCOMFlag && d && d->MeasurementMode() == 2 && st.Measuring.load();
    return r;
}

void CSensorLink::runData(int n, SeenDoc seen) {
    SensorLinkState& st = app_.Link[n];
    bool refused = false;
    Reading r = readWhileMeasuring(n, seen, [&](sensorlink::SensorDocLink* d, std::span<char> buffer) {
        // Read once, so every attempt of this request is judged by the same length even if the
        // field changes meanwhile.
        const int expected = st.ExpectedReplyLength.load();
        AttemptPlan plan = readingThreadPlan();
        plan.beforeAttempt = [&] {
            plat::Clock& clk = plat::clock();
            const plat::LocalTime lt = clk.localNow();
            if (d)
                d->SetReplyTime(lt.year < 1900 ? 0 : clk.now());
            if (app_.TavikFlag)
                st.LastReplyMillisecond = lt.millisecond;
            if (d)
                d->SetRequestTick(clk.tickMs());
        };
        plan.accept = [&](std::string_view reply) {
            if (!sensorlink::CheckSensorReplyFrame(n, reply).passed)
                return false;
            // A refusal is the unit's answer: it is not asked again, and the
            // window ends the run as refused instead of taking the link for
            // lost.
            const bool whole = static_cast<int>(reply.size()) == expected;
            refused = !whole && sensorlink::IsRefusal(reply);
            return refused || whole;
        };
        return attemptExchange(n, sensorlink::BuildFrame(n, "DD"), buffer, plan);
    });
    r.refused = refused && r.length > 0;
    finishReading(n, r, sensorlink::kMsgDataReply);
}

void CSensorLink::runDegas(int n, SeenDoc seen) {
    SensorLinkState& st = app_.Link[n];
    bool refused = false;
    Reading r = readWhileMeasuring(n, seen, [&](sensorlink::SensorDocLink*, std::span<char> buffer) {
        char command[16];
        // The remainder keeps a non-negative code to three digits: 7 becomes "DG007" and 1234
        // becomes "DG234".
        std::snprintf(command, sizeof command, "DG%03d", st.DegasCode.load() % 1000);
        AttemptPlan plan = readingThreadPlan();
        plan.accept = [&](std::string_view reply) {
            if (!sensorlink::CheckSensorReplyFrame(n, reply).passed)
                return false;
            // A refusal is the unit's answer: it is not asked again, and the
            // window ends the degas instead of taking the link for lost.
            refused = sensorlink::IsRefusal(reply);
            return refused || reply.size() == 20;
        };
        return attemptExchange(n, sensorlink::BuildFrame(n, command), buffer, plan);
    });
    r.refused = refused && r.length > 0;
    finishReading(n, r, sensorlink::kMsgDegasReply);
}

// The counterpart of the data read: it works only while the unit is not measuring. Paths that post
// nothing clear GaugeBusy themselves; after a post it stays set and further gauge requests are
// refused until it is cleared elsewhere.
void CSensorLink::runGauge(int n, SeenDoc seen) {
    SensorLinkState& st = app_.Link[n];
    if (st.Measuring.load()) {
        st.GaugeBusy = 0;
        return;
    }
    int length = 0;
    {
        plat::LockGuard lock(app_.SensorLock[n]);
        sensorlink::SensorDocLink* d = nullptr;
        if (!documentStill(n, seen, d)) {
            st.GaugeBusy = 0;  // nobody is left to take the reading
            return;
        }
        PrepareCommLog(n);
        std::vector<char> own;
        const std::span<char> buffer = replyBuffer(d, own);
        const int expected = st.ExpectedReplyLength.load();
        AttemptPlan plan = readingThreadPlan();
        plan.beforeAttempt = [&] {
            if (d) {
                d->SetReplyTime(plat::clock().now());
                d->SetRequestTick(plat::clock().tickMs());
            }
        };
        // There is no case for refusals here: one of another length is rejected like a damaged
        // reply and the command is repeated.
        plan.accept = [&](std::string_view reply) {
            return static_cast<int>(reply.size()) == expected && sensorlink::CheckSensorReplyFrame(n, reply).passed;
        };
        length = attemptExchange(n, sensorlink::BuildFrame(n, "AN"), buffer, plan);
    }
    if (length > 0)
        setAlarmBit(n, 0, false, 0);
    // Posted even when no reply was accepted, with length 0, so the receiver learns of the failure
    // too.
    post(sensorlink::kMsgGaugeReply, n, length);
}

// ---------------------------------------------------------------------------
// Starters

bool CSensorLink::RequestSensorData(int n) {
    if (!validSensor(n))
        return false;
    SensorLinkState& st = app_.Link[n];
    sensorlink::SensorDocLink* d = doc(n);
    // Refused before the queue is touched, so a busy or suspended unit neither counts a deferral
    // nor changes its place. False means that nothing was started and the caller has to ask again.
    if (st.DataRequestBusy.load() || (d && d->CommandsSuspended()))
        return false;

    // The turn list shares requests out among the units: its front is served and goes to the tail,
    // so [1,2,3] becomes [2,3,1] once unit 1 is granted. Units that ask out of turn are deferred
    // and noted in the wait list, until they have been put off more often than the turn list is
    // long. Both lists and the counters change under AppLock.
    auto& turn = app_.RequestTurnList;
    auto& wait = app_.RequestWaitList;
    auto contains = [](const std::list<int>& l, int v) { return std::find(l.begin(), l.end(), v) != l.end(); };
    auto indexIn = [](const std::list<int>& l, int v) {
        return static_cast<long>(std::distance(l.begin(), std::find(l.begin(), l.end(), v)));
    };
    auto moveToTail = [&](int v) {
        turn.remove(v);
        turn.push_back(v);
    };

    {
        plat::LockGuard lock(app_.AppLock);
        bool grant = false;
        if (turn.empty()) {
            // With an empty turn list the request is granted without joining it, whereas a unit
            // missing from a filled list is added at its tail.
            grant = true;
        } else if (!contains(turn, n)) {
            turn.push_back(n);
            grant = true;
        } else if (turn.front() == n) {
            wait.remove(n);
            moveToTail(n);
            grant = true;
        } else {
            const int count = ++st.DeferralCount;
            // With three units in the list, the first three early requests are put off and the
            // fourth goes on to the wait list's decision below.
            if (count <= static_cast<int>(turn.size())) {
                if (!contains(wait, n)) {
                    const long mine = indexIn(turn, n);
                    // Keeps the wait list in turn order: with turns [1,2,3] and 3 already waiting,
                    // unit 2 is put in front of it. A waiting unit that has left the turn list is
                    // also passed over in favour of the new one.
                    auto it = std::find_if(wait.begin(), wait.end(), [&](int w) {
                        return !contains(turn, w) || indexIn(turn, w) > mine;
                    });
                    wait.insert(it, n);
                }
                return false;
            }
            if (wait.empty()) {
                moveToTail(n);
                grant = true;
            } else if (wait.front() != n) {
                // Takes the count back so it stays at the limit: the next request goes over it
                // again and is decided here anew, without the number climbing while others wait
                // ahead.
                --st.DeferralCount;
                return false;
            } else {
                wait.pop_front();
                moveToTail(n);
                // The unit now at the front has held up the others. With turns [2,1,3] after unit
                // 3 moved to the tail, unit 2 is dropped if it is not waiting, which leaves [1,3],
                // so a silent unit does not block the rest.
                const int head = turn.front();
                if (!contains(wait, head))
                    turn.pop_front();  // it joins again at the tail with its next request
                grant = true;
            }
        }
        if (!grant)
            return false;
        st.DeferralCount = 0;
    }
    // Set before the worker starts, so a second request made before the thread runs is already
    // refused.
    st.DataRequestBusy = 1;
    startWorker([this, n, seen = SeenDoc{true, d, st.Connected.load() != 0}] { runData(n, seen); });
    return true;
}

// Joining again keeps the place the unit already has and only resets its count of deferrals.
void CSensorLink::JoinRequestQueue(int n) {
    if (!validSensor(n))
        return;
    plat::LockGuard lock(app_.AppLock);
    auto& turn = app_.RequestTurnList;
    if (std::find(turn.begin(), turn.end(), n) == turn.end())
        turn.push_back(n);
    app_.Link[n].DeferralCount = 0;
}

// Both lists must let go of the unit: left at the front of the wait list, it would hold back every
// other unit that has passed its deferral limit.
void CSensorLink::LeaveRequestQueue(int n) {
    if (!validSensor(n))
        return;
    plat::LockGuard lock(app_.AppLock);
    app_.RequestTurnList.remove(n);
    app_.RequestWaitList.remove(n);
    app_.Link[n].DeferralCount = 0;
}

void CSensorLink::StartDegasCommand(int n, int code) {
    if (!validSensor(n))
        return;
    SensorLinkState& st = app_.Link[n];
    sensorlink::SensorDocLink* d = doc(n);
    // Degas and data requests share DataRequestBusy, so one excludes the other for the same unit.
    // Degas does not pass through the turn list.
    if (st.DataRequestBusy.load() || (d && d->CommandsSuspended()))
        return;
    st.DegasCode = code;
    st.DataRequestBusy = 1;
    startWorker([this, n, seen = SeenDoc{true, d, st.Connected.load() != 0}] { runDegas(n, seen); });
}

void CSensorLink::RequestGaugeReading(int n) {
    if (!validSensor(n))
        return;
    SensorLinkState& st = app_.Link[n];
    sensorlink::SensorDocLink* d = doc(n);
    if (st.GaugeBusy.load() || (d && d->CommandsSuspended()))
        return;
    st.GaugeBusy = 1;
    startWorker([this, n, seen = SeenDoc{true, d, st.Connected.load() != 0}] { runGauge(n, seen); });
}

void CSensorLink::StartSensorMeasurement(int n) {
    if (!validSensor(n))
        return;
    sensorlink::SensorDocLink* d = doc(n);
    if (d)
        d->SetMeasuringFlag(true);
    app_.Link[n].StopRequested = 0;
    app_.Link[n].DataRequestBusy = 0;
    if (d)
        d->TakeRemoteStart(app_.ScanModePLCEnableFlag != 0);
    // The hook can veto the start by returning false, and then no thread is launched; without a
    // hook the start goes ahead.
    if (hooks_.prepareMeasurementStart && !hooks_.prepareMeasurementStart(n))
        return;
    {
        // An old stop mark is wiped in the same step that makes the start pending. A stop asked
        // for from here on, even before the worker has run, is kept and carried out by runStart.
        const std::lock_guard<std::mutex> guard(startStopMutex_);
        app_.Link[n].StopAfterStart = 0;
        app_.Link[n].StartPending = 1;
    }
    startWorker([this, n, seen = SeenDoc{true, d, app_.Link[n].Connected.load() != 0}] { runStart(n, seen); });
}

void CSensorLink::StopSensorMeasurement(int n) {
    if (!validSensor(n))
        return;
    SensorLinkState& st = app_.Link[n];
    bool measuring = false;
    {
        // Three cases are told apart under the mutex: a measuring unit gets a stop thread, a
        // pending start is only marked, and an idle unit is left alone without touching any flag.
        const std::lock_guard<std::mutex> guard(startStopMutex_);
        measuring = st.Measuring.load() != 0;
        if (!measuring) {
            if (!st.StartPending.load())
                return;
            // The start still waits for the unit's answer: it stops the
            // unit itself once the unit has taken it.
            st.StopAfterStart = 1;
        }
    }
    st.StopRequested = 1;
    st.DataRequestBusy = 0;
    if (hooks_.prepareMeasurementStop)
        hooks_.prepareMeasurementStop(n);
    // For a start that was still pending no thread is launched; runStart finds the mark and sends
    // the "SP" itself.
    if (measuring)
        startWorker([this, n, seen = seenNow(n)] { runStop(n, seen); });
}

void CSensorLink::DisconnectSensor(int n) {
    if (!validSensor(n))
        return;
    {
        // No command thread of the sensor gets in between the "DC" and the
        // cleared flag: one that runs later sees the sensor disconnected.
        const UnitTurn turn(*this, n);
        // Opens a second turn for the same unit inside this one. The raised window counter lets it
        // skip the wait, and the lock is taken again by the same thread.
        SendSensorCommandNoReply(n, "DC");
        plat::clock().sleepMs(10);
        app_.Link[n].Connected = 0;
    }
    // The network is shared, so it is closed only when none of units 1 to 32 is still connected.
    for (int i = 1; i <= 32; ++i)
        if (app_.Link[i].Connected.load())
            return;
    CloseSensorNetwork();
}

// ---------------------------------------------------------------------------
// Communication logs

void CSensorLink::prepareLog(int n, Kind kind) {
    if (!validSensor(n) || !sensorlink::commlog::LogsOn(app_))
        return;
    std::string path = sensorlink::commlog::CurrentPath(app_, n, kind);
    // The folder is what stands before the last occurrence of the stem; searching from the end
    // keeps a folder name that contains the same text from cutting the path short. Without a match
    // nothing is purged. A negative limit is taken as 0 before the unsigned conversion, where it
    // would become a huge one.
    const std::size_t stem = path.rfind(sensorlink::commlog::Stem(kind));
    if (stem != std::string::npos)
        sensorlink::commlog::PurgeLogFolder(
            path.substr(0, stem),
            static_cast<std::uint64_t>(std::max<std::int64_t>(sensorlink::commlog::FolderLimit(app_), 0)));
    // The path is stored after the roll, so appendLog, which asks for the current path on each
    // line, writes to the file chosen here.
    sensorlink::commlog::RollLogFile(path, kind, plat::clock().localNow());
    sensorlink::commlog::StorePath(app_, n, kind, path);
}

void CSensorLink::appendLog(int n, Kind kind, const std::string& text) {
    if (!validSensor(n) || !sensorlink::commlog::LogsOn(app_))
        return;
    sensorlink::commlog::AppendText(sensorlink::commlog::CurrentPath(app_, n, kind), text);
}

void CSensorLink::PrepareCommLog(int n) { prepareLog(n, Kind::Comm); }
void CSensorLink::PrepareCmdLog(int n) { prepareLog(n, Kind::Cmd); }

// Lines are formatted (and the clock read) only when they are written: every
// exchange passes here, with the logs mostly off.
void CSensorLink::logSend(int n, Kind kind, std::string_view frame, bool sent) {
    if (!validSensor(n) || !sensorlink::commlog::LogsOn(app_))
        return;
    appendLog(n, kind, sensorlink::commlog::SendLine(kind, frame, sent, plat::clock().localNow()));
}

void CSensorLink::logReply(int n, Kind kind, std::string_view reply, bool passed, int attempt) {
    if (!validSensor(n) || !sensorlink::commlog::LogsOn(app_))
        return;
    appendLog(n, kind, sensorlink::commlog::ReplyLine(kind, reply, passed, attempt, plat::clock().localNow()));
}

void CSensorLink::LogCommSend(std::string_view frame, bool sent, int n) { logSend(n, Kind::Comm, frame, sent); }
void CSensorLink::LogCmdSend(std::string_view frame, bool sent, int n) { logSend(n, Kind::Cmd, frame, sent); }

void CSensorLink::LogCommReply(std::string_view reply, bool passed, int attempt, int n) {
    logReply(n, Kind::Comm, reply, passed, attempt);
}

void CSensorLink::LogCmdReply(std::string_view reply, bool passed, int attempt, int n) {
    logReply(n, Kind::Cmd, reply, passed, attempt);
}

void CSensorLink::resumeLog(int n, Kind kind) {
    // Unlike prepareLog, this does not ask whether the logs are on, so a unit's file is taken up
    // again even while nothing is being written.
    if (!validSensor(n))
        return;
    std::string path = sensorlink::commlog::CurrentPath(app_, n, kind);
    sensorlink::commlog::ResumeLogFile(path, kind);
    sensorlink::commlog::StorePath(app_, n, kind, path);
}

void CSensorLink::ResumeCommLogFile(int n) { resumeLog(n, Kind::Comm); }
void CSensorLink::ResumeCmdLogFile(int n) { resumeLog(n, Kind::Cmd); }

void CSensorLink::LogCommError(int n, const std::string& text) {
    sensorlink::commlog::AppendCommError(app_, n, text);
}
