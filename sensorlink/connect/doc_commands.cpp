#include "sensorlink/connect/doc_commands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/sem_command.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "platform/core/registry_profile.h"
#include "sensorlink/connect/condition_copy.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/frame_checks.h"

namespace sensorconnect {

namespace {

constexpr std::size_t kReplySize = 4096;

// Set when the step awaiting an exchange ends, its own way or cut: a
// repeat still to come is not sent for a step nobody waits for.
struct EndsRepeats {
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    EndsRepeats() = default;
    EndsRepeats(const EndsRepeats&) = delete;
    EndsRepeats& operator=(const EndsRepeats&) = delete;
    ~EndsRepeats() { ended->store(true); }
};

// An awaited exchange with unit `n` runs on one of the link's command
// threads, which the program joins before it goes.
plat::seq::Context::Starter commandThread(CSensorLink& link, int n) {
    return [&link, n](std::function<void()> job) { link.RunOnCommandThread(n, std::move(job)); };
}

// The operation a switch's failure names.
std::string switchOperation(char part, bool on) {
    return std::string(part == 'F' ? "Filament" : part == 'S' ? "SEM H.V." : "RF Power") + (on ? " ON" : " OFF");
}

// The text of a reply buffer that the link filled (replies hold no NUL).
std::string replyText(const std::vector<char>& buf) {
    return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

std::string sensorPrefix(int n) {
    char b[32];
    std::snprintf(b, sizeof b, "Sensor%d", n);
    return b;
}

bool isTrendLike(int mode) { return mode == recipes::ModeTrend || mode == recipes::ModeHeLeak; }

}  // namespace

std::string EncodeTotalPressure(double p) {
    // The field has one exponent digit and no signs: keep the value within
    // what it can carry (1.00e-9 .. 9.99) instead of dropping a digit.
    p = std::fabs(p);
    if (!(p < 9.995))
        return "9990";
    if (p > 0 && p < 1e-9)
        return "1009";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2e", p);  // d.dde±XX
    const char* e = std::strchr(buf, 'e');
    if (!e || std::strlen(buf) < 8 || buf[1] != '.')
        return "0000";
    const std::size_t len = std::strlen(buf);
    return std::string{buf[0], buf[2], buf[3], buf[len - 1]};
}

DocCommandOps::DocCommandOps(CVarnixMVXApp& app, CSensorLink& link, CVarnixMVXDoc& doc, ConnectEnvironment& env)
    : app_(app), link_(link), doc_(doc), env_(env) {}

DocCommandOps& InstallDocCommandOps(CVarnixMVXApp& app, CSensorLink& link, CVarnixMVXDoc& doc,
                                    ConnectEnvironment& env) {
    auto& holder = doc.Extension<DocCommandOpsHolder>();
    holder.Ops = std::make_unique<DocCommandOps>(app, link, doc, env);
    doc.SetSensorServices(holder.Ops.get(), holder.Ops.get());
    return *holder.Ops;
}

ConnectDocState& DocCommandOps::State() { return doc_.Extension<ConnectDocState>(); }
int DocCommandOps::Sensor() const { return doc_.SensorNumber; }
bool DocCommandOps::attached() const {
    const int n = Sensor();
    return n >= 1 && n <= 32 && app_.Link[n].Doc == &doc_;
}
SensorWindowCalls* DocCommandOps::window() { return attached() ? env_.Window(doc_.SensorNumber) : nullptr; }
void DocCommandOps::wait10() { plat::clock().sleepMs(10); }

void DocCommandOps::logCommError(const std::string& text) {
    if (app_.QLogFlag)
        link_.LogCommError(Sensor(), text);
}

// Status bit 0, a box owned by the main window and the log line.
void DocCommandOps::failureReport(const std::string& text) {
    if (!attached())
        return;
    env_.SetAlarmBit(Sensor(), 0, true, 0);
    env_.MessageBox(text, "Communication error", kBoxOk | kBoxIconError | kBoxTaskModal, BoxOwner::MainWindow);
    logCommError(text);
}

void NoteLinkLost(CVarnixMVXDoc& doc) { doc.Extension<ConnectDocState>().LinkReturnPending = 1; }

bool DocCommandOps::UnitBack() {
    // Only a link that fell silent: a refusal (a refused start or stop also
    // suspends the commands) is an answer, and the unit kept its settings.
    ConnectDocState& st = State();
    if (!st.LinkReturnPending || returning_)
        return true;
    SensorWindowCalls* w = window();
    if (!w)
        return true;
    returning_ = true;
    const bool back = w->BringUnitBack();
    returning_ = false;
    if (back)
        st.LinkReturnPending = 0;
    return back;
}

// ------------------------------------------------------------ single commands

bool DocCommandOps::SendCommand(const std::string& command, const std::string& operationName) {
    if (closingClear_)
        return exchangeCommand(command, operationName, true);
    return attached() && exchangeCommand(command, operationName, false);
}

bool DocCommandOps::SendStepCommand(const std::string& command, const std::string& operationName,
                                    std::string& failureBox) {
    failureBox.clear();
    return attached() && exchangeCommand(command, operationName, false, &failureBox);
}

DocCommandOps::LinkAnswer DocCommandOps::askLink(CSensorLink& link, int n, const std::string& command,
                                                const std::function<bool()>& giveUp) {
    const bool soft = command == "IN1a";
    std::vector<char> reply(kReplySize, '\0');
    LinkAnswer a;
    a.exchanged = link.SendSensorCommand(n, soft ? std::string_view("IN1") : std::string_view(command), reply, giveUp);
    a.text = replyText(reply);
    return a;
}

bool DocCommandOps::exchangeCommand(const std::string& command, const std::string& operationName, bool own,
                                    std::string* failureBox) {
    // A unit that could not be brought back after its link's return is sent
    // nothing more: the command fails as it would over the lost link.
    const LinkAnswer answer = (own || UnitBack()) ? askLink(link_, Sensor(), command) : LinkAnswer{};
    const bool ok = judgeCommand(command, operationName, own, failureBox, answer);
    if (own || attached())
        wait10();
    return ok;
}

bool DocCommandOps::judgeCommand(const std::string& command, const std::string& operationName, bool own,
                                 std::string* failureBox, const LinkAnswer& answer) {
    const int n = Sensor();
    const bool soft = command == "IN1a";
    const bool ok = answer.exchanged && sensorlink::IsAcknowledged(answer.text);
    lastAnswered_ = answer.exchanged;
    if (!own && !attached())
        return ok;  // closed meanwhile: nothing more is reported for it
    const bool quiet = app_.HostCOMFlag && doc_.MeasurementMode == recipes::ModeTrend && doc_.MeasuringFlag.load();
    if (ok) {
        if (!quiet)
            env_.SetAlarmBit(n, 0, false, 0);
        return true;
    }
    const std::string message = sensorPrefix(n) + "\nThe communication error occurred by " + operationName;
    if (!quiet && !soft) {
        env_.SetAlarmBit(n, 0, true, 0);
        // A caller that ends its own step takes the text and reports it;
        // otherwise through the sensor window's reporting: a command refused
        // inside a reply or timer step of the sensor (an alarm relay) must
        // not hold the measurement it belongs to.
        if (failureBox)
            *failureBox = message;
        else
            env_.ReportSensorBox(n, message, "Communication error", kBoxOk | kBoxIconError | kBoxTaskModal);
    }
    logCommError(message);
    return false;
}

plat::seq::Task<DocCommandOps::LinkAnswer> DocCommandOps::onCommandThread(
    plat::seq::Context& c, std::function<LinkAnswer(const std::function<bool()>& giveUp)> ask, bool pause) {
    EndsRepeats step;
    co_return co_await c.offThread(
        [ask = std::move(ask), ended = step.ended, pause] {
            LinkAnswer a = ask([ended] { return ended->load(); });
            // The unit's moment before the step's next command.
            if (pause)
                plat::clock().sleepMs(10);
            return a;
        },
        commandThread(link_, Sensor()));
}

plat::seq::Task<bool> DocCommandOps::AwaitCommand(plat::seq::Context& c, std::string command,
                                                  std::string operationName) {
    co_return co_await awaitCommand(c, std::move(command), std::move(operationName), false);
}

plat::seq::Task<bool> DocCommandOps::awaitCommand(plat::seq::Context& c, std::string command,
                                                  std::string operationName, bool own) {
    if (!attached())
        co_return false;
    if (!own && !UnitBack())
        co_return judgeCommand(command, operationName, false, nullptr, {});
    CSensorLink& link = link_;
    const int n = Sensor();
    const LinkAnswer answer = co_await onCommandThread(
        c, [&link, n, command](const std::function<bool()>& giveUp) { return askLink(link, n, command, giveUp); },
        true);
    co_return judgeCommand(command, operationName, own, nullptr, answer);
}

plat::seq::Task<bool> DocCommandOps::AwaitSwitch(plat::seq::Context& c, char part, bool on) {
    co_return co_await AwaitCommand(c, std::string(1, part) + (on ? "1" : "0"), switchOperation(part, on));
}

plat::seq::Task<int> DocCommandOps::AwaitQuery(plat::seq::Context& c, std::string command, int expectedLength) {
    if (!attached())
        co_return 0;
    CSensorLink& link = link_;
    const int n = Sensor();
    const LinkAnswer answer = co_await onCommandThread(
        c,
        [&link, n, command, expectedLength](const std::function<bool()>& giveUp) {
            std::vector<char> reply(kReplySize, '\0');
            LinkAnswer a;
            const int len = link.QuerySensor(n, command, expectedLength, reply, true, giveUp);
            a.exchanged = len > 0;
            a.text.assign(reply.data(), std::size_t(std::max(len, 0)));
            return a;
        },
        false);
    co_return int(answer.text.size());
}

bool DocCommandOps::AskUnit(const std::string& command, bool& answered) {
    answered = false;
    if (!attached())
        return false;
    std::vector<char> reply(kReplySize, '\0');
    answered = link_.SendSensorCommand(Sensor(), command, reply);
    return answered && sensorlink::IsAcknowledged(replyText(reply));
}

bool DocCommandOps::UnitAnswers() {
    if (!attached())
        return false;
    std::vector<char> reply(kReplySize, '\0');
    return link_.QuerySensor(Sensor(), "ES", 16, reply, true) > 0;
}

DocCommandOps::LinkAnswer DocCommandOps::askStatus(CSensorLink& link, int n, const std::function<bool()>& giveUp) {
    std::vector<char> reply(kReplySize, '\0');
    LinkAnswer a;
    const int len = link.QuerySensor(n, "ES", 16, reply, false, giveUp);
    a.exchanged = len == 16;
    if (a.exchanged)
        a.text.assign(reply.data(), 16);
    return a;
}

int DocCommandOps::ReadErrorStatus() {
    const int n = Sensor();
    if (!attached())
        return 128;
    const LinkAnswer answer = UnitBack() ? askStatus(link_, n) : LinkAnswer{};
    if (!attached())
        return 128;
    wait10();
    return judgeStatus(answer);
}

plat::seq::Task<int> DocCommandOps::AwaitErrorStatus(plat::seq::Context& c) {
    if (!attached())
        co_return 128;
    if (!UnitBack())
        co_return judgeStatus({});
    CSensorLink& link = link_;
    const int n = Sensor();
    const LinkAnswer answer = co_await onCommandThread(
        c, [&link, n](const std::function<bool()>& giveUp) { return askStatus(link, n, giveUp); }, true);
    if (!attached())
        co_return 128;
    co_return judgeStatus(answer);
}

int DocCommandOps::judgeStatus(const LinkAnswer& answer) {
    const int n = Sensor();
    int flags = 128;
    if (answer.exchanged && answer.text.size() == 16) {
        flags = 0;
        const int weights[5] = {16, 8, 4, 2, 1};
        for (int i = 0; i < 5; ++i) {
            const char c = answer.text[static_cast<std::size_t>(5 + i)];
            if (c < '0' || c > '9') {
                flags = 128;  // status characters that are not digits are no status
                break;
            }
            flags += weights[i] * (c - '0');
        }
    }
    const int mode = doc_.MeasurementMode;
    const bool measuring = doc_.MeasuringFlag.load() != 0;
    // A clear status ends the host line's error reply, unless a Trend
    // measurement is running (its own replies move the state on).
    if (app_.HostCOMFlag && flags == 0 && !(measuring && mode == recipes::ModeTrend))
        env_.ClearHostLineError(n);
    if (app_.HostCOMFlag && measuring &&
        (mode == recipes::ModeTrend || (mode == recipes::ModeScan && app_.ScanModePLCEnableFlag)))
        return flags;
    if (flags < 128)
        env_.SetAlarmBit(n, 0, false, 0);
    const int clears[5][2] = {{1, 0x10}, {2, 0x04}, {3, 0x08}, {4, 0x02}, {5, 0x01}};
    for (const auto& c : clears)
        if (flags == 128 || !(flags & c[1]))
            env_.SetAlarmBit(n, c[0], false, 0);
    return flags;
}

bool DocCommandOps::switchCommand(char part, bool on, bool own) {
    return (own || attached()) && exchangeCommand(std::string(1, part) + (on ? "1" : "0"), switchOperation(part, on), own);
}

bool DocCommandOps::SetFilament(bool on) { return switchCommand('F', on, false); }
bool DocCommandOps::SetSemHighVoltage(bool on) { return switchCommand('S', on, false); }
bool DocCommandOps::SetRfPower(bool on) { return switchCommand('R', on, false); }
bool DocCommandOps::setFilament(bool on) { return switchCommand('F', on, true); }
bool DocCommandOps::setSemHighVoltage(bool on) { return switchCommand('S', on, true); }
bool DocCommandOps::setRfPower(bool on) { return switchCommand('R', on, true); }

bool DocCommandOps::SendTotalPressureSettings(int kind) {
    if (!attached())
        return false;
    bool taken = true;
    auto send = [&](const std::string& command, const std::string& name) { taken = SendCommand(command, name) && taken; };
    ConnectDocState& st = State();
    auto scaled = [&](double p) {
        if (kind == 0 || doc_.SensorKind != recipes::HeadWDZ)
            return p;
        if (doc_.EmissionCurrentSelect == 0)
            return p / 10;
        if (doc_.EmissionCurrentSelect == 2)
            return p * 2;
        return p;
    };
    const std::string interlockName = "Total pressure interlock setting";
    if (kind == 0) {
        send("TP" + EncodeTotalPressure(st.TpInterlockPressure), interlockName);
        return taken;
    }
    if (kind == 1 || kind == 2) {
        if (st.TpInterlockActive) {
            send("TP" + EncodeTotalPressure(scaled(st.TpInterlockPressure)), interlockName);
        } else {
            send("TP0000", interlockName);
            if (auto* w = window())
                w->SetTpInterlockLamp(3);
        }
    }
    if (kind == 1 || kind == 3) {
        const std::string name = "Total pressure setpoint setting";
        if (st.TpSetpointActive) {
            send("EP" + EncodeTotalPressure(scaled(st.TpSetpointPressure)), name);
        } else {
            send("EP0000", name);
            if (auto* w = window())
                w->SetTpSetpointLamp(3);
        }
    }
    return taken;
}

// ------------------------------------------------------------------ downloads

std::string DocCommandOps::semCommand() const {
    return SemSettingCommand(doc_.SensorTypeCopy, doc_.SemVoltageSetting);
}

bool DocCommandOps::SendSensorConditions() {
    if (!attached())
        return false;
    bool taken = true;
    auto send = [&](const std::string& command, const char* name) { taken = SendCommand(command, name) && taken; };
    if (SensorWindowCalls* w = window())
        w->ShowChildMessage("The sensor is being set.");
    const bool measuring = doc_.MeasuringFlag.load() != 0;
    const int mode = doc_.MeasurementMode;
    if (!measuring) {
        static const char* const kEmission[6][3] = {
            {nullptr, nullptr, nullptr}, {"IE100", "IE400", "IE400"}, {nullptr, nullptr, nullptr},
            {"IE005", "IE050", "IE100"}, {"IE050", "IE500", "IE500"}, {"IE001", nullptr, nullptr}};
        const int fam = doc_.SensorKind, sel = doc_.EmissionCurrentSelect;
        if (fam >= 0 && fam < 6 && sel >= 0 && sel < 3 && kEmission[fam][sel])
            send(kEmission[fam][sel], "Emission Current setting");
    }
    if (mode != recipes::ModeDegas && !measuring) {
        if (doc_.CollectorSelect) {
            send("SF", "Collector select");
        } else {
            send("SS", "Collector select");
            send(semCommand(), "SEM voltage setting");
        }
        send(doc_.FilamentSelect ? "FB" : "FA", "Filament select");
        send("IH01", "Moving average setting");
        static const char* const kAmp[4] = {"RA", "RH5", "RH8", "RH12"};
        // A range outside 0..3 sends no amplification command.
        if (doc_.AmplificationSelect >= 0 && doc_.AmplificationSelect <= 3)
            send(kAmp[doc_.AmplificationSelect], "Amplification factor setting");
    } else if (mode != recipes::ModeDegas && measuring) {
        if (doc_.CollectorSelect == 0)
            send(semCommand(), "SEM voltage setting");
        // The SEM changes during the He sensitivity calibration's first
        // step: the Trend poll waits a cycle and two seconds for it.
        SensorWindowCalls* w = window();
        if (mode == recipes::ModeTrend && doc_.HeCalibrationState == 1 && w) {
            w->SetWaitFlag(true);
            w->StartTimer(14, w->TrendCycleTimeMs() + 2000);
        }
    } else if (mode == recipes::ModeDegas && !measuring) {
        send(doc_.FilamentSelect ? "FB" : "FA", "Filament select");
    }
    if (SensorWindowCalls* w = window())
        w->CloseChildMessage();
    return taken;
}

// Step 7: the one command text of the recipe's mode.
void DocCommandOps::buildRecipeText(std::string& text) {
    ConnectDocState& st = State();
    recipes::RecipeRecord& r = doc_.AppliedRecipe;
    const int mode = r.mode;
    char b[64];
    if (mode == recipes::ModeScan) {
        const int first = r.scanFirstMass, last = r.scanLastMass;
        std::snprintf(b, sizeof b, "G0FM%03dLM%03d", first, last);
        text += b;
        st.ScanFirstMass = static_cast<float>(first);
        st.ScanLastMass = static_cast<float>(last);
        doc_.ScanPointCount = last - first + 1;
        // Total pressure and the two analog inputs ride along when measured.
        const int sw[3] = {r.totalPressureOn != 0, r.analog1On != 0, r.analog2On != 0};
        doc_.ExtraValueCount = 0;
        for (int i = 0; i < 3; ++i) {
            doc_.ScanExtraSwitch[i] = sw[i];
            doc_.ExtraValueCount += sw[i];
        }
        // The trend part of the Scan display follows the new sweep: entry 301
        // (1 T.P., 2 analog 1, 3 analog 2) only while that value is measured,
        // entries 1..300 within the sweep (an entry moved to a limit is no
        // longer shown), entries beyond the sweep's points emptied.
        std::int32_t& extra = doc_.TraceTable[301].TraceId;
        if (extra >= 1 && extra <= 3 && !sw[extra - 1])
            extra = 0;
        const int points = last - first + 1;
        for (int i = 1; i <= 300; ++i) {
            std::int32_t& mass = doc_.TraceTable[i].TraceId;
            std::int32_t& shown = doc_.TraceTable[i].Selected;
            if (i > points) {
                mass = 0;
                shown = 0;
            } else if (mass < first || mass > last) {
                mass = mass < first ? first : last;
                shown = 0;
            }
        }
    } else if (mode == recipes::ModeTrend || mode == recipes::ModeHeLeak) {
        text += "G1MC00MM0000";
        // Enabled entries first, those by ascending mass; adjacent exchanges
        // keep equal masses in their order.
        struct Entry {
            int mass, on, index;
        };
        std::array<Entry, 20> e{};
        for (int i = 0; i < 20; ++i)
            e[static_cast<std::size_t>(i)] = {r.channelMass[i], r.channelOn[i] ? 1 : 0, i};
        std::stable_sort(e.begin(), e.end(), [](const Entry& a, const Entry& c) {
            if (a.on != c.on)
                return a.on > c.on;
            return a.on && a.mass < c.mass;
        });
        const bool ar = CheckArCoefChannels(app_, doc_) == 1;
        int count = 0;
        for (int m = 0; m < 20; ++m) {
            const Entry& x = e[static_cast<std::size_t>(m)];
            st.OrderedMass[static_cast<std::size_t>(m)] = x.mass;
            // The recipe's own flags in its own order, or with the Ar
            // coefficient the ordered positions without m/z 40.
            st.MeasuredChannelFlag[static_cast<std::size_t>(m)] =
                ar ? (x.on && x.mass != 40 ? 1 : 0) : (r.channelOn[m] ? 1 : 0);
            if (!x.on)
                continue;
            ++count;
            if (ar && x.mass == 40)
                continue;  // counted, not sent
            std::snprintf(b, sizeof b, "MC%02dMM%03d", m + 1, std::clamp(x.mass, 0, 999));
            text += b;
        }
        if (mode == recipes::ModeTrend && st.BackgroundFlag)
            st.MeasuredChannelFlag[19] = 0;  // the background channel is counted, not measured
        doc_.TrendValueCount = count;
        const bool trend = mode == recipes::ModeTrend;
        const int sw[3] = {r.totalPressureOn != 0, r.analog1On != 0 || (trend && r.ratio1On != 0),
                           r.analog2On != 0 || (trend && r.ratio2On != 0)};
        doc_.ExtraValueCount = 0;
        for (int i = 0; i < 3; ++i) {
            doc_.TrendExtraSwitch[i] = sw[i];
            doc_.ExtraValueCount += sw[i];
        }
        st.MeasuredChannelCount = count;
    } else if (mode == recipes::ModeAnalog) {
        // Points are counted from 1: a unit refuses a sweep that starts or
        // ends below, so neither a short type line nor a damaged table
        // entry may bring them there.
        const int limit = std::max<int>(doc_.SensorTypeCopy.typeParam4, 1);
        // An index outside the table is brought into it before it is used.
        const int fi = std::clamp<int>(r.analogFirstMass, 1, doc::kMaxMassNumber);
        const int li = std::clamp<int>(r.analogLastMass, 1, doc::kMaxMassNumber);
        st.AnalogFirstPoint = std::clamp(doc_.CalibrationTable[fi].DacValue / 20 + 1, 1, limit);
        st.AnalogLastPoint = std::clamp(doc_.CalibrationTable[li].DacValue / 20 + 1, 1, limit);
        std::snprintf(b, sizeof b, "G2FM%03dLM%03d", st.AnalogFirstPoint, st.AnalogLastPoint);
        text += b;
        r.yAxisUnit = 0;
    } else if (mode == recipes::ModeCalibration) {
        std::snprintf(b, sizeof b, "G1MC00MM0000MC01MM%03d",
                      std::clamp<int>(r.calibrationMethod ? r.semGainMass : r.calibrationMass, 0, 999));
        text += b;
        r.yAxisUnit = 0;
        SetCalibrationDisplayRange(doc_, r.calibrationMethod != 0, r.calibrationCurrent);
        st.CollectorSwitched = 0;
        if (doc_.CollectorSelect) {
            st.CollectorSwitched = 1;
            // Nobody is at the screen to confirm a switch the plant asked for.
            SensorWindowCalls* w = window();
            if (!(w && w->PlantCalibrationUnderway()))
                env_.MessageBox(
                    "Because the sensitivity calibration mode was chosen,\n Ostrel MVX changes the ion collector from FC to SEM.",
                    "Ion collector change", kBoxOk | kBoxIconInformation, BoxOwner::ActiveChild);
            doc_.CollectorSelect = 0;
            text += "SS" + semCommand();
        }
    }
    const int energy = r.ionizationVoltage;
    std::snprintf(b, sizeof b, "SD%1dEE%2d", std::clamp<int>(r.sweepSpeed, 0, 5) + 1, energy);
    text += b;
    if (doc_.SensorKind >= recipes::HeadWDZ) {
        std::snprintf(b, sizeof b, "VG%03dVS%03d", energy < 30 ? 80 : energy * 2 + 20, energy < 30 ? 60 : energy * 2);
        text += b;
    }
}

bool DocCommandOps::SetRecipeToSensor() {
    if (!attached())
        return false;
    const int n = Sensor();
    ConnectDocState& st = State();
    SensorWindowCalls* w = window();
    if (doc_.MeasurementMode == recipes::ModeAnalog) {
        doc_.CurrentSweep.assign(doc_.CurrentSweep.size(), 0.0f);
    }
    if (w)
        w->ShowChildMessage("Recipe is being set.");
    bool taken = true;
    const int slot = doc_.RecipeNumber;
    if (slot >= 0 && slot < kRecipeTableSize)
        doc_.AppliedRecipe = app_.Recipe(slot);
    // A live window shows every channel it measures; the Trend display
    // sheet may turn lines off again until the next recipe.
    std::fill(std::begin(doc_.ChannelDisplayValue), std::end(doc_.ChannelDisplayValue), 1);
    recipes::RecipeRecord& r = doc_.AppliedRecipe;
    doc_.RecipeName = r.nameText();
    const int mode = r.mode;
    SensorSettings& ss = app_.Sensor[n];
    if (mode >= 1 && mode <= 6)
        ss.RecipeNo[mode] = slot;
    ss.RecipeNo[0] = slot;
    if (mode != recipes::ModeTrend) {
        r.ratio1On = 0;
        r.ratio2On = 0;
    }
    // Background channel.
    if (app_.BackgroundMassNo != 0) {
        const int fam = doc_.SensorKind;
        const bool baseLine = fam == 1 ? ss.BaseLine_TVL != 0 : (fam >= 2 && fam <= 5 ? ss.BaseLine_OTH != 0 : false);
        if (baseLine && mode == recipes::ModeTrend && r.trendYAxisUnit == 1) {
            const int bg = app_.BackgroundMassNo;
            const int oldMass = r.channelMass[19], oldOn = r.channelOn[19];
            const bool had = oldMass == bg;
            for (int i = 0; i < 19; ++i)
                if (r.channelMass[i] == bg) {
                    r.channelMass[i] = static_cast<std::int16_t>(had ? 0 : oldMass);
                    r.channelOn[i] = had ? 0 : oldOn;
                }
            r.channelMass[19] = static_cast<std::int16_t>(bg);
            r.channelOn[19] = 1;
            st.BackgroundFlag = 1;
        } else {
            st.BackgroundFlag = 0;
        }
    }
    doc_.MeasurementMode = mode;
    // The two-graph fields change meaning with the display: the old one's
    // go back to the settings, the new one's come from them.
    if (const int kind = TwoGraphKind(mode); kind != st.TwoGraphKind) {
        CopyTwoGraphConditions(ss, doc_, st.TwoGraphKind, CopyDirection::ToSettings);
        CopyTwoGraphConditions(ss, doc_, kind, CopyDirection::ToDocument);
        st.TwoGraphKind = kind;
    }
    if (mode == recipes::ModeDegas) {
        if (app_.AutoMesFlag && doc_.RemoteModeFlag) {
            doc_.RemoteModeFlag = 0;
            if (w) {
                w->SetLocalRemote(0, 0);
                w->KillTimer(21);
            }
        }
        doc_.DegasRunningFlag = 1;
        if (w)
            w->SetDegasTimer(true);
    } else {
        if (doc_.DegasRunningFlag) {
            doc_.DegasRunningFlag = 0;
            if (w)
                w->SetDegasTimer(false);
        }
        // A unit left in degas (its run's end refused, or its link lost
        // meanwhile) is taken out of it before it is set up to measure. The
        // operator's change goes ahead if it stays in; the caller hears it.
        if (!TakeUnitOutOfDegas())
            taken = false;
        if (!attached())
            return false;
        // Analog input 1 wired to a gauge of kind 1 is no trace of its own.
        if (ss.Ana1Type == 0 && doc_.GaugeKind == 1) {
            if (mode == recipes::ModeScan) {
                doc_.ScanExtraAlarmSwitch[1] = 0;
                if (doc_.TraceTable[301].TraceId == 2)
                    doc_.TraceTable[301].TraceId = 0;
            } else if (mode == recipes::ModeTrend) {
                doc_.TrendExtraAlarmSwitch[1] = 0;
                doc_.TrendGraphSettings[22] = 0;   // the bar of analog input 1
            }
        }
        std::string text;
        buildRecipeText(text);
        taken = SendCommand(text, "Recipe is being set.") && taken;
        // Closed meanwhile: the close has kept the sensor's settings.
        if (!attached())
            return false;
        if (app_.LinearityFlag && doc_.SensorKind == recipes::HeadTVL &&
            (mode == recipes::ModeScan || mode == recipes::ModeTrend)) {
            char b[16];
            std::snprintf(b, sizeof b, "LC%1d", r.linearityCorrection);
            taken = SendCommand(b, "Setting linearity correction") && taken;
            if (!attached())
                return false;
        }
        static const int kDwell[6] = {50, 100, 200, 500, 1000, 2000};
        const int dwell = kDwell[std::clamp<int>(r.sweepSpeed, 0, 5)];
        if (mode == recipes::ModeScan)
            doc_.ScanRequestPeriodMs =
                r.scanAutoSampling ? doc_.ScanPointCount * dwell : r.scanSamplingTenths * 100;
        else if (isTrendLike(mode))
            doc_.TrendRequestPeriodMs =
                r.trendAutoSampling ? st.MeasuredChannelCount * dwell : r.trendSamplingTenths * 100;
        // Remote operation after a recipe change.
        auto clearStatusForRecipeChange = [&] {
            env_.PutOutputsAtRest(n, kPlcClearRecipeChange);
            if (w)
                w->ForgetUsageStates();
        };
        auto leaveRemote = [&] {
            doc_.RemoteModeFlag = 0;
            if (w) {
                w->SetLocalRemote(0, 0);
                w->KillTimer(21);
            }
        };
        if (doc_.RemoteModeFlag) {
            if (app_.PlcFlag || app_.AutoStartFlag) {
                if (app_.AutoMesFlag && (mode != recipes::ModeTrend || r.trendYAxisUnit != 1))
                    leaveRemote();
                if (app_.CCLinkFlg && mode == recipes::ModeHeLeak)
                    clearStatusForRecipeChange();
            } else {
                if (app_.AutoMesFlag && (mode == recipes::ModeAnalog || mode == recipes::ModeCalibration))
                    leaveRemote();
                if ((app_.TolimarFlag || app_.CCLinkFlg) && mode == recipes::ModeHeLeak)
                    clearStatusForRecipeChange();
            }
        }
        if (!(app_.PlcFlag || app_.AutoStartFlag) && app_.AnaOut2Flag && app_.AnalogOut2Ready &&
            mode != recipes::ModeTrend)
            leaveRemote();
    }
    if (w) {
        w->CloseChildMessage();
        w->CheckModeButton(mode);
    }
    // Partial-pressure outputs.
    const bool outputs = (mode == recipes::ModeScan || isTrendLike(mode)) && r.pressureWarningActive;
    if (outputs) {
        // The lamps show the alarm state the document already has.
        const int on = env_.RecipeAlarmOutputs(doc_, true);
        if (w) {
            w->SetErrorLamp(on & 1 ? 1 : 0);
            w->SetWarningLamp(on & 2 ? 1 : 0);
        }
    } else if (mode != recipes::ModeDegas) {
        env_.RecipeAlarmOutputs(doc_, false);
        if (w) {
            w->ClosePartialPressurePanel();
            w->SetErrorLamp(3);
            w->SetWarningLamp(3);
        }
        taken = SendCommand("E0", "Partial pressure Error OFF") && taken;
        taken = SendCommand("W0", "Partial pressure warning OFF") && taken;
        if (!attached())
            return false;
    }
    limitAnalogRanges();
    doc_.UpdateAllViews();
    if (app_.HostCOMFlag)
        env_.ClearHostSensor(n);
    if (app_.TavikFlag && doc_.MeasurementMode == recipes::ModeTrend)
        env_.BuildHostResultHeader(doc_);
    const bool unattended =
        doc_.Extension<ConnectDocState>().AutomaticRecipeChange != 0 && doc_.RemoteModeFlag != 0;
    if (doc_.SensorKind == recipes::HeadWDZ && r.ionizationVoltage < 70 && doc_.EmissionCurrentSelect != 0 &&
        !unattended)
        env_.MessageBox("Set the emission current to 50uA.", "Sensor connection", kBoxOk | kBoxIconInformation,
                        BoxOwner::ActiveChild);
    CopyConditionsToApp();
    SaveProtectionSettings();
    env_.SaveSensorSettings(n);
    return taken;
}

// Display ranges 2 and 3 (analog inputs 1 and 2, or the ratios in Trend):
// a ratio range reaching below 1e-7 becomes 1e7..1e-7; a measured input keeps
// its exponents within what its kind can show; an unmeasured one above 900
// falls back to 1e2..1e-8.
void DocCommandOps::limitAnalogRanges() {
    const recipes::RecipeRecord& r = doc_.AppliedRecipe;
    const SensorSettings& ss = app_.Sensor[Sensor()];
    doc::YAxisRanges& y = doc_.YRanges;
    const int unit = doc_.PressureUnit;
    for (int k = 2; k <= 3; ++k) {
        const bool ratio = (k == 2 ? r.ratio1On : r.ratio2On) != 0;
        const bool measured = (k == 2 ? r.analog1On : r.analog2On) != 0;
        const int kind = k == 2 ? ss.Ana1Type : ss.Ana2Type;
        const double top = y.Top1[k] * std::pow(10.0, y.Top2[k]);
        const double bottom = y.Bottom1[k] * std::pow(10.0, y.Bottom2[k]);
        if (ratio && bottom < 1e-7) {
            y.Top1[k] = 1, y.Top2[k] = 7, y.Bottom1[k] = 1, y.Bottom2[k] = -7;
        } else if (measured) {
            int lo = unit == 0 ? -14 : -15;
            int hi = kind == 1 ? 3 : (unit == 0 ? 2 : 0);
            if (kind != 1 && doc_.GaugeKind == 2)
                hi += 3;
            if (y.Top2[k] < lo || y.Top2[k] > hi)
                y.Top2[k] = hi;
            if (y.Bottom2[k] < lo || y.Bottom2[k] > hi)
                y.Bottom2[k] = lo;
        } else if (top > 900) {
            y.Top1[k] = 1, y.Top2[k] = 2, y.Bottom1[k] = 1, y.Bottom2[k] = -8;
        }
    }
}

void DocCommandOps::CopyConditionsToApp() {
    if (doc_.LoadedFromFileFlag)
        return;
    SensorSettings& ss = app_.Sensor[Sensor()];
    const ConnectDocState& st = State();
    CopyConditions(ss, doc_, CopyDirection::ToSettings);
    CopyTwoGraphConditions(ss, doc_, st.TwoGraphKind, CopyDirection::ToSettings);
    ss.Fil1_Time_Alarm = st.Fil1TimeAlarm;
    ss.Fil2_Time_Alarm = st.Fil2TimeAlarm;
    ss.Sem_Time_Alarm = st.SemTimeAlarm;
    ss.EmissionCurrent = doc_.EmissionCurrentSelect;
}

void CopyProtectionSwitches(SensorSettings& ss, CVarnixMVXDoc& doc) {
    const ConnectDocState& st = doc.Extension<ConnectDocState>();
    const bool lpx = doc.SensorKind == recipes::HeadLPX7538K || doc.SensorKind == recipes::HeadLPX;
    ss.AnaPipeProtectScan = st.AnaPipeProtectScan;
    ss.AnaPipeProtectTrend = st.AnaPipeProtectTrend;
    (lpx ? ss.AnaPipeProtectWarLPX : ss.AnaPipeProtectWar) = st.AnaPipeProtectWar;
    (lpx ? ss.AnaPipeProtectOffLPX : ss.AnaPipeProtectOff) = st.AnaPipeProtectOff;
}

void DocCommandOps::SaveProtectionSettings() {
    ConnectDocState& st = State();
    const std::string suffix = ProtectionSuffix(doc_.SensorTypeCopy.commandMode, doc_.SensorKind, doc_.SensorTypeNumber);
    CopyProtectionSwitches(app_.Sensor[Sensor()], doc_);
    plat::RegistryProfile* p = app_.Profile;
    if (!p)
        return;
    const std::string section = "Sensor" + std::to_string(Sensor());
    char b[64];
    auto pressure = [&](const char* base, float v) {
        std::snprintf(b, sizeof b, "%e", static_cast<double>(v));
        p->writeString(section, std::string(base) + suffix, b);
    };
    pressure("TPInterlock", st.TpInterlockPressure);
    p->writeInt(section, "TPILActive" + suffix, st.TpInterlockActive);
    pressure("TPSetpoint", st.TpSetpointPressure);
    p->writeInt(section, "TPSpActive" + suffix, st.TpSetpointActive);
    pressure("SEMInterlock", doc_.SemInterlockPressure);
    p->writeInt(section, "SEMILActive" + suffix, doc_.SemInterlockActive);
    p->writeInt(section, EmissionCurrentKey(doc_.SensorKind), doc_.EmissionCurrentSelect);
    // The next connect sends these to the unit: they must outlive a kill or
    // a power loss, not only a normal exit.
    env_.FlushProfile();
}

// ------------------------------------------------ calibration and IM-AI tables

bool DocCommandOps::ReadCalibrationValues() {
    if (!attached())
        return false;
    const int n = Sensor();
    SensorWindowCalls* w = window();
    if (w)
        w->ShowChildMessage("Reading the calibration value.");
    auto& t = doc_.CalibrationTable;
    const int highest = std::clamp<int>(doc_.SensorTypeCopy.maxMass, 1, doc::kMaxMassNumber);
    const std::string failText = sensorPrefix(n) + "\nThe communication error occurred \nby the mass calibration values.";
    auto extendFrom = [&](int last) {
        for (int m = last + 1; m <= doc::kMaxMassNumber; ++m)
            t[m].DacValue = t[last].DacValue + 20 * (m - last);
    };
    std::vector<char> reply(kReplySize, '\0');
    const int cm = doc_.SensorTypeCopy.commandMode;
    if (cm == 0) {
        const int len = link_.QuerySensor(n, "DP1", 1288, reply);
        if (!attached())
            return false;
        const int top = std::min(highest, 255);
        if (len == 1288 && ParseHexTable(std::string_view(reply.data(), 1288), top, t)) {
            extendFrom(top);
            env_.SetAlarmBit(n, 0, false, 0);
        } else {
            for (int m = 0; m <= doc::kMaxMassNumber; ++m)
                t[m].DacValue = 20 * m;
            failureReport(failText);
        }
        wait10();
    } else if (cm == 1 || cm == 2) {
        auto linearDefault = [&] {
            for (int m = 1; m <= 100; ++m)
                t[m].DacValue = 20 * m - 10;
        };
        const bool small = highest == 50;
        const int len = link_.QuerySensor(n, "DP1", small ? 389 : 749, reply);
        if (!attached())
            return false;
        if (len > 0 && ParseDecimalTable(std::string_view(reply.data(), static_cast<std::size_t>(len)), 1,
                                         small ? 50 : 100, t)) {
            if (small)
                extendFrom(50);
        } else {
            linearDefault();
            failureReport(failText);
        }
        wait10();
        const struct {
            int first;
            const char* cmd;
        } blocks[] = {{101, "DP2"}, {201, "DP3"}, {301, "DP13"}};
        for (const auto& b : blocks) {
            if (highest < b.first) {
                extendFrom(b.first - 1);
                break;
            }
            std::fill(reply.begin(), reply.end(), '\0');
            const int l = link_.QuerySensor(n, b.cmd, 749, reply);
            if (!attached())
                return false;
            if (!(l == 749 && ParseDecimalTable(std::string_view(reply.data(), 749), b.first, 100, t))) {
                for (int m = b.first; m < b.first + 100; ++m)
                    t[m].DacValue = t[b.first - 1].DacValue + 20 * (m - b.first + 1);
                failureReport(failText);
            }
            wait10();
        }
    }
    if (w)
        w->CloseChildMessage();
    return true;
}

void DocCommandOps::ReadImAiTable() {
    if (!attached())
        return;
    const int n = Sensor();
    SensorWindowCalls* w = window();
    if (w)
        w->ShowChildMessage("Reading Data.");
    std::vector<char> reply(kReplySize, '\0');
    const int len = link_.QuerySensor(n, "DP80", 609, reply);
    if (!attached())
        return;
    if (len == 609 && ParseImAiTable(std::string_view(reply.data(), 609), doc_.ImAiTable)) {
        // A unit that holds no rows gets the default eight.
        State().ImAiTableRead = 1;
    } else if (app_.QLogFlag) {
        link_.LogCommError(n, sensorPrefix(n) + " DP80 Command No Response");
    }
    wait10();
    if (w)
        w->CloseChildMessage();
}

// A step of the close: the rows go back to the unit they were read from. A
// table never read holds no rows of this unit, and sending it would erase
// the unit's own.
bool DocCommandOps::SendImAiTableNow() {
    const int n = Sensor();
    if (!State().ImAiTableRead) {
        if (app_.QLogFlag)
            link_.LogCommError(n, sensorPrefix(n) + " IM-AI table not sent: it was never read from the unit");
        return false;
    }
    SensorWindowCalls* w = env_.Window(n);
    if (w)
        w->ShowChildMessage("Sending Data.");
    std::vector<char> reply(kReplySize, '\0');
    const std::string command = BuildImAiCommand(doc_.ImAiTable);
    const bool ok = link_.ExchangeSensorCommand(n, command, 0, reply) && sensorlink::IsAcknowledged(replyText(reply));
    if (!ok && app_.QLogFlag)
        link_.LogCommError(n, sensorPrefix(n) + " IM-AI Command No Response");
    wait10();
    if (w)
        w->CloseChildMessage();
    return ok;
}

// ------------------------------------------------------ DocSensorCommands rest

bool DocCommandOps::TakeUnitOutOfDegas() {
    if (State().DegasPowerLeftOn) {
        // Asked once each: a refusal is the unit's answer.
        const bool powerOff = querySensor("DG000", 20) == 20;
        if (!attached())
            return false;
        const bool filamentOff = setFilament(false);
        if (!attached())
            return false;
        if (powerOff && filamentOff)
            State().DegasPowerLeftOn = 0;
    }
    if (doc_.DegasModeFlag && SendCommand("DM0", "Degas mode off"))
        doc_.DegasModeFlag = 0;
    return outOfDegas();
}

plat::seq::Task<bool> DocCommandOps::AwaitUnitOutOfDegas(plat::seq::Context& c) {
    if (State().DegasPowerLeftOn) {
        const bool powerOff = co_await AwaitQuery(c, "DG000", 20) == 20;
        if (!attached())
            co_return false;
        const bool filamentOff = co_await awaitCommand(c, "F0", switchOperation('F', false), true);
        if (!attached())
            co_return false;
        if (powerOff && filamentOff)
            State().DegasPowerLeftOn = 0;
    }
    if (doc_.DegasModeFlag && co_await AwaitCommand(c, "DM0", "Degas mode off"))
        doc_.DegasModeFlag = 0;
    co_return outOfDegas();
}

bool DocCommandOps::outOfDegas() { return attached() && !State().DegasPowerLeftOn && !doc_.DegasModeFlag; }

int DocCommandOps::querySensor(const std::string& command, int expectedLength) {
    std::vector<char> reply(kReplySize, '\0');
    // A refusal is the unit's answer: asked once, the caller hears of it at
    // once and ends its step as refused.
    return link_.QuerySensor(Sensor(), command, expectedLength, reply, true);
}

void DocCommandOps::disconnectSensor() { link_.DisconnectSensor(Sensor()); }

void DocCommandOps::clearLinkMeasuringFlag() {
    const int n = Sensor();
    if (n >= 1 && n <= 32)
        app_.Link[n].Measuring = 0;
}

void DocCommandOps::appendCommLog(const std::string& text) {
    // The document hands a whole "<CommError> ..." line.
    const std::string prefix = "<CommError> ";
    std::string body = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    while (body.size() >= 2 && body.compare(body.size() - 2, 2, "\n\n") == 0)
        body.resize(body.size() - 2);
    link_.LogCommError(Sensor(), body);
}

// ----------------------------------------------------------- DocCloseHooks
// Steps of the document's own close: they reach its window although the
// document has left its sensor's slot by then.

void DocCommandOps::clearPlantOutputs() { env_.PutOutputsAtRest(Sensor(), kPlcClearSensorShutoff); }
void DocCommandOps::setCommStatusBit(bool on) { env_.SetAlarmBit(Sensor(), 0, on, 0); }
// Closing a live document: the sensor shuts off.
// A step of the document's own close: it has left its slot already.
void DocCommandOps::clearPressureAlarms() {
    closingClear_ = true;
    env_.ClearPressureAlarms(doc_, false, 1);
    // A Scan measurement's relays follow the Scan table: without this
    // clear an error output would stay on at the unit with no window left
    // to switch it off.
    if (doc_.MeasurementMode == recipes::ModeScan)
        env_.ClearPressureAlarms(doc_, true, 1);
    closingClear_ = false;
}
void DocCommandOps::zeroAnalogOutputs(bool firstBoard) { env_.ZeroAnalogOutputs(Sensor(), firstBoard); }
void DocCommandOps::killPollTimer(int timerId) {
    if (auto* w = env_.Window(Sensor()))
        w->KillTimer(timerId);
}
void DocCommandOps::showWindowMessage(const std::string& text) {
    if (auto* w = env_.Window(Sensor()))
        w->ShowChildMessage(text);
}
void DocCommandOps::closeWindowMessage() {
    if (auto* w = env_.Window(Sensor()))
        w->CloseChildMessage();
}
void DocCommandOps::stopDegasTimer() {
    if (auto* w = env_.Window(Sensor()))
        w->SetDegasTimer(false);
}
void DocCommandOps::endHeCalibrationForced() {
    if (auto* w = env_.Window(Sensor()); w && w->EndHeCalibrationOnClose())
        return;
    // No window to put the unit back: the SEM value in effect stays.
    doc_.RecordSemCorrection(1);
    if (auto* w = env_.Window(Sensor())) {
        w->StopSemAdjustTimer();
        w->CloseSemAdjustStatus();
    }
}
void DocCommandOps::clearHostSensor() { env_.ClearHostSensor(Sensor()); }
void DocCommandOps::copyConditionsToApp() {
    CopyConditionsToApp();
    SaveProtectionSettings();
    if (!doc_.LoadedFromFileFlag)
        app_.Sensor[Sensor()].DispErrWarBar = doc_.ErrWarBarSwitch();
    // The profile keeps them for the next connect, also over a crash.
    env_.SaveSensorSettings(Sensor());
}

bool BackgroundChannelOn(const CVarnixMVXDoc& doc, int backgroundMassNo) {
    return backgroundMassNo != 0 && const_cast<CVarnixMVXDoc&>(doc).Extension<ConnectDocState>().BackgroundFlag != 0;
}

}  // namespace sensorconnect
