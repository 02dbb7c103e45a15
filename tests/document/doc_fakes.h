/*
 * Lets a test script the answers the document gets from its user interface, sensor link, close
 * hooks and host, and afterwards read back what the document asked for. Ui, Link and Hooks hold a
 * reference to one shared EventLog and write a short text for a call before returning the scripted
 * answer, so the order across the three can be compared. Host only answers questions: it writes
 * nothing to that log and keeps its own lists of recent files and followed bars. Services builds
 * the set, and a test changes the public fields before it drives the document.
 */
#pragma once
// Recording fakes of the document's services: every call lands in one event
// list (with the test clock's time) so tests can check order and waits.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "document/doc_services.h"
#include "platform/core/clock.h"

namespace fakes {

// events and ticks run in parallel: entry i of one belongs to entry i of the other. Append through
// add() only, or times and events drift apart.
struct EventLog {
    std::vector<std::string> events;
    std::vector<std::uint32_t> ticks;
    void add(const std::string& e) {
        events.push_back(e);
        // Stamped at the moment of the call, so the difference between two entries is the wait
        // between them on the installed clock.
        ticks.push_back(plat::clock().tickMs());
    }
    // Finds the first match only; a repeated event such as a second "F0" has to be looked for in
    // events directly. A missing event gives -1, which compares as earlier than any real index, so
    // an order check with < should also check has().
    int indexOf(const std::string& e) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i] == e) return static_cast<int>(i);
        return -1;
    }
    bool has(const std::string& e) const { return indexOf(e) >= 0; }
};

// Message boxes and save dialogs take their answers from the front of a queue, one per call, so a
// test queues them in the order the document will ask.
class Ui final : public doc::DocUi {
public:
    explicit Ui(EventLog& log) : log_(log) {}
    std::deque<int> answers;                 // message box answers, Ok when empty
    std::deque<std::optional<std::string>> saveAnswers;  // save dialog answers, cancel when empty
    std::vector<std::pair<std::string, std::string>> boxes;  // text, caption
    std::vector<doc::SaveDialogRequest> dialogs;

    int messageBox(const std::string& text, const std::string& caption, unsigned) override {
        boxes.emplace_back(text, caption);
        // The event carries just the caption; the full text is kept in boxes, at the position of
        // the call.
        log_.add("box:" + caption);
        if (answers.empty()) return doc::ResultOk;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> getSaveFileName(const doc::SaveDialogRequest& r) override {
        dialogs.push_back(r);
        log_.add("dialog:" + r.title);
        // An exhausted queue cancels the dialog, and a queued nullopt does the same, which lets a
        // test cancel the first dialog and answer the second.
        if (saveAnswers.empty()) return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    void showMainMessage(const std::string& t) override { log_.add("main-message:" + t); }
    void closeMainMessage() override { log_.add("main-message-closed"); }
    void setWaitCursor(bool on) override { log_.add(on ? "wait-on" : "wait-off"); }

private:
    EventLog& log_;
};

// Commands are logged before the scripted result is returned, so a command told to fail still
// shows up in the log.
class Link final : public doc::DocSensorCommands {
public:
    explicit Link(EventLog& log) : log_(log) {}
    int queryReplyLength = 20;
    bool rfResult = true, semResult = true, filamentResult = true, sendResult = true;
    std::vector<std::string> commLog;

    bool sendCommand(const std::string& c, const std::string& op) override {
        log_.add("send:" + c + ":" + op);
        return sendResult;
    }
    int querySensor(const std::string& c, int) override {
        log_.add("query:" + c);
        // Only the length of a reply is simulated; no reply data is delivered through this call.
        return queryReplyLength;
    }
    bool setFilament(bool on) override { log_.add(on ? "F1" : "F0"); return filamentResult; }
    bool setRfPower(bool on) override { log_.add(on ? "RF1" : "RF0"); return rfResult; }
    bool setSemHighVoltage(bool on) override { log_.add(on ? "SEM1" : "SEM0"); return semResult; }
    bool sendImAiTable() override { log_.add("imai"); return true; }
    void disconnectSensor() override { log_.add("disconnect"); }
    void clearLinkMeasuringFlag() override { log_.add("link-measuring-off"); }
    // Kept apart from the event log, so communication text does not show up among the ordered
    // events.
    void appendCommLog(const std::string& t) override { commLog.push_back(t); }

private:
    EventLog& log_;
};

class Hooks final : public doc::DocCloseHooks {
public:
    explicit Hooks(EventLog& log) : log_(log) {}
    void clearPlantOutputs() override { log_.add("plant-clear"); }
    void setCommStatusBit(bool on) override { log_.add(on ? "status0-on" : "status0-off"); }
    void clearPressureAlarms() override { log_.add("alarms-clear"); }
    void killPollTimer(int id) override { log_.add("kill-timer:" + std::to_string(id)); }
    void showWindowMessage(const std::string& t) override { log_.add("window-message:" + t); }
    void closeWindowMessage() override { log_.add("window-message-closed"); }
    void stopDegasTimer() override { log_.add("degas-timer-stop"); }
    void finishSplitFiles() override { log_.add("split-finish"); }
    void endHeCalibrationForced() override { log_.add("he-forced-end"); }
    void clearHostSensor() override { log_.add("host-clear"); }
    void zeroAnalogOutputs(bool firstBoard) override { log_.add(firstBoard ? "analog-zero:1" : "analog-zero:0"); }
    void copyConditionsToApp() override { log_.add("copy-conditions"); }

private:
    EventLog& log_;
};

// The sensor number passed to these methods is ignored, so one set of answers serves whichever
// sensor is asked about.
class Host final : public doc::NullDocHost {
public:
    std::string folder = "/tmp/";
    bool multiAlarm = false;
    int gauge = 0;
    bool plcRemote = false;
    std::map<std::string, int> states, subSteps;
    std::map<std::string, std::string> texts;  // "SECTION/Key" -> text
    std::vector<std::string> recent;

    std::string dataSaveFolder(int) override { return folder; }
    std::string chamberName(int) override { return "Chamber A"; }
    std::string equipmentName(int) override { return "Tool 1"; }
    bool multiAlarmFlag() override { return multiAlarm; }
    int gaugeKind(int) override { return gauge; }
    bool isPlcRemoteMeasurement(int) override { return plcRemote; }
    bool commLogEnabled() override { return true; }
    bool graphOnly = false;
    bool barsShown = true;
    std::vector<bool> barsFollowed;
    bool graphOnlyLayout() override { return graphOnly; }
    bool frameBarsShown() override { return barsShown; }
    void followFrameBars(bool shown) override { barsFollowed.push_back(shown); }
    void addRecentFile(const std::string& p) override { recent.push_back(p); }
    // Looks up before indexing, so a section the test did not set reads as 0 and is not added to
    // the map.
    int inspectionState(int, const std::string& s) override { return states.count(s) ? states[s] : 0; }
    int inspectionSubStep(int, const std::string& s) override { return subSteps.count(s) ? subSteps[s] : 0; }
    std::string inspectionText(int, int, const std::string& s, const std::string& k) override {
        // The key joins section and key name with a slash: section "A" and key "B" look up "A/B".
        // An absent entry reads as an empty text.
        auto it = texts.find(s + "/" + k);
        return it == texts.end() ? std::string() : it->second;
    }
};

// All four fakes wired to one log.
struct Services {
    // Must stay the first member: members are built in declaration order and the three fakes below
    // bind a reference to it.
    EventLog log;
    Ui ui{log};
    Link link{log};
    Hooks hooks{log};
    Host host;
};

}  // namespace fakes
