#pragma once
// The alarm log: one line per sensor status event, partial-pressure, ratio,
// Scan, gas-peak and calculated-value alarm raised or cleared, in daily
// files "AlarmLog/A_<yymmdd>_<NN>.TXT" of the program folder (a new number
// from 1,400,000 bytes on), the folder kept under "ALogDirSize" by deleting
// its oldest log file before each line.
//
// The status writer runs on any thread (the PLC link's status lock held,
// the command threads), the others on the GUI thread. One lock guards the
// masks, the current file and the queue of lines for the alarm list window;
// a writer decides under it where its line goes and sends or posts only
// after releasing it. The alarm list window takes the queue and attaches
// itself in one hold of that lock (OpenDisplay), so every line reaches it
// once: either in today's files it loads, or afterwards as a message.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plant/alarm_log_writer.h"
#include "platform/core/log_roll.h"
#include "platform/ui/messages.h"

class CVarnixMVXApp;

namespace plant {

inline constexpr long long kAlarmLogRoll = 1400000;
inline constexpr char kAlarmLogHeader[] =
    "Time      Sensor             T.P.           CH    m/z        P.P.             Status";

// "A_" yymmdd "_" digits ".TXT", any case.
bool IsAlarmLogName(std::string_view name);

class CLog final : public AlarmLogWriter {
public:
    struct Settings {
        std::string programFolder;  // ends with '/'
        std::string iniPath;        // the program's INI file ([ALMLOG])
        // The "Size error" box of a limit below 1000 (text, caption).
        std::function<void(const std::string&, const std::string&)> messageBox;
    };
    // kind 2: the alarm log. The application gives the chamber and gas names
    // and the alarm scheme flags; it outlives the log.
    CLog(int kind, const CVarnixMVXApp& app, const Settings& settings);
    ~CLog() override;

    // A status event of sensor 1..32: -1 clears every logged one (reason
    // 1..3 names why), 0..13 as the status texts. Any thread; never waits
    // for or dispatches messages.
    void WriteStatusEvent(int sensor, int event, bool on, int reason);

    // AlarmLogWriter (GUI thread).
    void WriteAlarmEvent(CVarnixMVXDoc& doc, int row, int level, bool on, float value, int set) override;
    void WriteScanAlarmEvent(CVarnixMVXDoc& doc, int mass, int level, bool on) override;
    void WriteGasAlarmEvent(CVarnixMVXDoc& doc, bool cleared, const std::string& text) override;
    void WriteCalcAlarmEvent(CVarnixMVXDoc& doc, bool cleared, const std::string& text) override;

    // The status events of a sensor logged as raised and not yet cleared
    // (bit e for event e); 0 outside 1..32.
    int StatusBits(int sensor) const;

    // --- the hand-over to the alarm list window ----------------------------
    // The main frame: asked for the window (WM_SHOW_ALARM_DISPLAY) when a
    // raised event finds none open; `pending` is its request flag (a status
    // event posts no second request while it is set).
    void SetFrame(plat::ui::WindowHandle frame, std::atomic<int>* pending);
    // In one hold of the log's lock: the queued status lines are dropped
    // (today's files hold them), `create` makes the window, which loads
    // today's files (from Folder(); no other call of the log inside), and the window it returns (a null handle: none) gets
    // every later line. GUI thread.
    void OpenDisplay(const std::function<plat::ui::WindowHandle()>& create);
    // The window is closing: no more lines go to it.
    void CloseDisplay();
    // The status lines queued for the window since its last WM_ALARM_QUEUE.
    std::vector<std::string> TakeQueuedLines();

    // --- state, for the program and tests ----------------------------------
    bool LogOn() const { return m_bLogOn != 0; }
    std::string CurrentFile() const;
    const std::string& Folder() const { return m_szFolder; }
    std::uint64_t FolderLimit() const { return m_nFolderLimit; }
    // Replaces the file removal of the purge (as root no file can be made
    // undeletable).
    void setRemoveForTest(std::function<bool(int dirFd, const std::string& name)> remove);

private:
    enum class Route { None, Window, AskFrame };
    struct Delivery {
        Route route = Route::None;
        plat::ui::WindowHandle target;
        std::string line;
    };

    // Under the lock: purge, choose the file, append the line.
    void appendLocked(const std::string& line);
    void purgeLocked();
    // Decides where a GUI-thread writer's line goes (under the lock).
    Delivery routeLocked(std::string line, bool raised);
    // Sends or posts a decision (the lock released).
    void deliver(const Delivery& d);

    // Time, sensor and chamber name.
    std::string linePrefix(int sensor) const;
    std::string prefixOf(const CVarnixMVXDoc& doc) const;
    std::string tpText(const CVarnixMVXDoc& doc) const;
    std::string gasName(int mass) const;
    bool stepScheme(const CVarnixMVXDoc& doc) const;
    void writeTextAlarm(CVarnixMVXDoc& doc, bool cleared, const std::string& text);

    const CVarnixMVXApp& app_;
    mutable std::mutex lock_;
    std::array<int, 33> m_nStatusBits{};
    // [set][sensor][row 1..22] (index 0 unused)
    int m_nAlarmLevels[6][33][23] = {};
    std::string m_szFileName;
    std::string m_szFolder;
    int m_nScanLevels[33][303] = {};
    int m_bLogOn = 0;
    int m_nKind = 0;
    std::string m_szPrefix = "A_";
    std::uint64_t m_nFolderLimit = 12000000;
    std::function<bool(int, const std::string&)> remove_;
    plat::logroll::PurgeSkipper purge_;

    plat::ui::WindowHandle frame_;
    std::atomic<int>* pending_ = nullptr;
    plat::ui::WindowHandle display_;
    std::vector<std::string> queue_;
};

}  // namespace plant
