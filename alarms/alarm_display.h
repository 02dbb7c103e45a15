#pragma once
// "Alarm Display" (template 269): today's alarm log, live, and "Reset Error",
// which closes the sensors' Error Report windows and takes each of those
// sensors that is in Remote mode through Local mode back into Remote mode.
//
// The window is modeless and deletes itself when destroyed. OK destroys it;
// Escape and the close box only hide it (lines keep arriving in the hidden
// list). The lines come from the alarm log: WM_ALARM_LINE carries one from
// the window thread, WM_ALARM_QUEUE says that lines written on other threads
// wait in the log's queue.
//
// Reset Error runs no nested message loop: a step machine on timer 1 walks
// the sensors one after another, each re-entry given 10,000 ms.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class QListWidget;

namespace alarms {

// What Reset Error needs of the sensors 1..32. A sensor whose window or
// document is gone answers "nothing to do".
class ResetErrorHost {
public:
    virtual ~ResetErrorHost() = default;
    // Connected, with an Error Report window shown.
    virtual bool ErrorReportShown(int sensor) = 0;
    // Destroys that window and clears the document's flag.
    virtual void CloseErrorReport(int sensor) = 0;
    // 1 Remote, 0 Local, -1 window or document gone.
    virtual int RemoteMode(int sensor) = 0;
    // The sensor window's "Local mode" / "Remote mode" commands; false when
    // the window is gone.
    virtual bool LocalModeCommand(int sensor) = 0;
    virtual bool RemoteModeCommand(int sensor) = 0;
};

struct AlarmDisplaySource {
    // The alarm log's folder (ends with '/').
    std::string folder;
    // Takes the lines written on other threads since the last call.
    std::function<std::vector<std::string>()> takeQueued;
    // The window is going: no more lines to it.
    std::function<void()> closed;
    ResetErrorHost* reset = nullptr;
};

class CDlgAlmDisp : public plat::ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kTimerReset = 1;
    static constexpr int kResetStepMs = 500;
    static constexpr std::uint32_t kResetTimeoutMs = 10000;

    // Creates the window (not yet shown) and loads today's lines.
    CDlgAlmDisp(QWidget* parent, AlarmDisplaySource source);
    ~CDlgAlmDisp() override;

    void AddLine(const std::string& line);
    void LoadTodayLog();

    void OnResetError();
    void OnOK() override;
    void OnCancel() override;

    // --- state, for the owner and tests ----------------------------------
    int LineCount() const;
    std::string Line(int index) const;
    int TopIndex() const;
    int VisibleLines() const;
    bool ResetRunning() const { return resetCursor_ != 0; }
    int m_nResetStep = 0;
    int m_nResetSensor = 0;

protected:
    bool OnInitDialog() override;
    void OnTimer(plat::ui::UINT id) override;
    void OnDestroy() override;

private:
    QListWidget* list() const;
    void setTop(int top);
    // Goes on with the sensors from resetCursor_; ends the sequence after 32.
    void continueReset();
    void endReset();
    void stopStepMachine();
    void detach();

    AlarmDisplaySource source_;
    // Next sensor of the running Reset Error sequence (0: none runs).
    int resetCursor_ = 0;
    // The sensor the sequence waits for, and since when (tick).
    int waitSensor_ = 0;
    std::uint32_t waitStart_ = 0;
    // A Local or Remote mode command of the step machine is running.
    bool inModeCommand_ = false;
    bool detached_ = false;
};

}  // namespace alarms
