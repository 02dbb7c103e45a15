#pragma once
// Sensor Unit Maintenance: the control unit's own service procedures for one
// sensor (FC and SEM zero-offset adjustment, the reset of the mass-number
// calibration table, a sixteen-value status check and a free command line
// with the command log beside it). The window is modeless, owned by the
// sensor window; the factory inspection drives the same window with its
// automatic flag set (no confirmations, no result boxes).
//
// Everything the window reaches of the sensor goes through UnitServiceLink,
// so the sequences can be driven against the real link or a fake.
#include <QPointer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/sequence.h"

namespace calib {

// What the maintenance window (and the resolution window) need of the
// sensor, its link and its window.
class UnitServiceLink {
public:
    virtual ~UnitServiceLink() = default;
    virtual int Sensor() const = 0;
    // Index into the sensor-type table, and that type's model name.
    virtual int SensorTypeNumber() const = 0;
    virtual std::string ModelName() const = 0;
    // The document's command operation: true when acknowledged; a refusal
    // is reported by it.
    virtual bool SendCommand(const std::string& command, const std::string& operationName) = 0;
    // A reply of exactly `expectedLength` characters that passed its sum
    // check, else false (nothing reported).
    virtual bool Query(const std::string& command, int expectedLength, std::string& reply) = 0;
    // One multi-line read, its reply as received.
    virtual bool ReadMultiLine(const std::string& command, std::string& reply) = 0;
    virtual void SetCommErrorBit(bool on) = 0;
    // Appends "<CommError> " + text to the communication log when logging.
    virtual void LogCommError(const std::string& text) = 0;
    // False when the unit refused the recipe (the refusal has its box).
    [[nodiscard]] virtual bool SetRecipeToSensor() = 0;
    // The sensor's newest command log, made current; empty when none.
    virtual std::string CommandLogPath() = 0;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    // A service window's sending operation holds the sensor's unit while it
    // runs: false (nothing begins) while something else holds it. `cut`
    // runs when an event (the sensor window's close) ends it first.
    virtual bool HoldUnit(std::function<void()> cut) {
        (void)cut;
        return true;
    }
    virtual void ReleaseUnit() {}
    // The sending operation ended early: a command of it was refused or
    // got no answer. It lets the unit go with that reason; a silence means
    // the link is lost, and the unit is brought back before anything else
    // is sent to it.
    virtual void ReleaseUnitCut(bool silent) {
        (void)silent;
        ReleaseUnit();
    }
    // Whether the unit answered the last SendCommand at all (acknowledged
    // or refused).
    virtual bool LastCommandAnswered() { return true; }
    // Nothing holds the unit now: the window's sending buttons take clicks.
    virtual bool UnitFree() { return true; }
};

// The maintenance window's dialogs.
inline constexpr int IDD_SENS_UNIT_MAINT = 353, IDD_FSM_MAINT_OC = 354, IDD_FSM_MAINT_O = 355,
                     IDD_FSM_MAINT_C = 356, IDD_STATE_CONF = 357, IDD_FSM_MAINT = 358;
inline constexpr int IDC_ADJUST_FC = 1029, IDC_ADJUST_SEM = 1030, IDC_INIT_MASS_TABLE = 1031,
                     IDC_STATUS_CHECK = 1737, IDC_SEND_COMMAND = 1758, IDC_COMMAND_TEXT = 1154,
                     IDC_COMMAND_LOG = 1608, IDC_FSM_TEXT = 1760, IDC_STATE_FIRST = 1761;
inline constexpr int kTimerFcAdjust = 800, kTimerSemAdjust = 801, kTimerMassTable = 802;
inline constexpr int kCommandLogLines = 1000;
inline constexpr const char* kInvalidCommandText = "Invalid command text.";
inline constexpr const char* kFailedStatusValue = "####(####h)";

// The head-type command of a model ("FM1LM52" ...; empty for any other).
std::string HeadTypeCommand(const std::string& model);
// Sensor types whose heads have no SEM: 0, 2, 4, 8, 10.
bool HasNoSem(int sensorType);
// A free command the unit can take as one command: printable ASCII without
// "#" (CR, LF and "#" would frame further commands). Upper case as sent.
bool AcceptableCommandText(const std::string& text);
std::string CommandToUpper(const std::string& text);
// The last `maxLines` lines of a log file (shared read); an unreadable file
// gives none.
std::vector<std::string> ReadLogTail(const std::string& path, int maxLines);
// The status-check values of a 75-character "DP12k" reply: the 11-character
// pieces at 21, 33, 45 and 57; a reply that is not that long fills the four
// with "####(####h)".
std::array<std::string, 4> StatusValuesOf(const std::string& reply);

// The maintenance window's message windows: a title and one centred text
// set when the window is shown (modeless) or initialised (modal).
class MaintMessageWindow : public plat::ui::Dialog {
public:
    MaintMessageWindow(const plat::ui::DialogTemplate& t, QWidget* parent, std::string title = {},
                       std::string text = {});
    // Modeless: sets the title and text and shows the window.
    void Show(const std::string& title, const std::string& text);

protected:
    bool OnInitDialog() override;

private:
    std::string title_, text_;
};

// Progress of the mass-table reset (358): no buttons, Enter and Escape do
// nothing.
class CDlgFsmMaint : public MaintMessageWindow {
public:
    explicit CDlgFsmMaint(QWidget* parent);
    void OnOK() override {}
    void OnCancel() override {}
};

class CDlgSensUnitMaint;

// Progress of an FC or SEM adjustment (356): Cancel stops it.
class CDlgFsmMaintC : public MaintMessageWindow {
public:
    CDlgFsmMaintC(CDlgSensUnitMaint& owner, int timerId, int sensor);
    void OnOK() override {}
    void OnCancel() override;
    int TimerId() const { return timer_; }

private:
    CDlgSensUnitMaint& owner_;
    int timer_;
    int sensor_;
};

// Result message (355), modal, OK only.
class CDlgFsmMaintO : public MaintMessageWindow {
public:
    CDlgFsmMaintO(QWidget* parent, std::string title, std::string text);
    void OnCancel() override {}
};

// Confirmation (354), modal, OK and Cancel.
class CDlgFsmMaintOc : public MaintMessageWindow {
public:
    CDlgFsmMaintOc(QWidget* parent, std::string title, std::string text);
};

// "Status Check" (357): AD00..AD15.
class CDlgStateConf : public plat::ui::Dialog {
public:
    CDlgStateConf(QWidget* parent, int sensor);
    std::array<std::string, 16> m_Values;
    int m_nSensor;

protected:
    bool OnInitDialog() override;
};

class CDlgSensUnitMaint : public plat::ui::Dialog {
public:
    // `onClosed` runs when Cancel ends the window (the sensor window clears
    // its maintenance-open flag and enables its filament check box again).
    CDlgSensUnitMaint(UnitServiceLink& link, QWidget* parent, std::function<void()> onClosed = {});
    ~CDlgSensUnitMaint() override;

    // Result of the last adjustment: 0 none, 1 finished, 2 refused at the
    // confirmation, 3 cancelled.
    int m_nFcDone = 0;
    int m_nSemDone = 0;
    // 1: driven by the inspection program (set after Create()).
    int m_nAutomatic = 0;
    int m_nSensor = 0;

    void OnAdjustFcOffset();
    void OnAdjustSemOffset();
    void OnInitMassTable();
    void OnStatusCheck();
    void OnSend();
    void StopAdjustment(int timerId, int sensor);
    void OnOK() override {}
    // Cancel, the close box, a step's end and the sensor window's close.
    void OnCancel() override { Close(); }
    // The one close of the window: a running adjustment stopped ("GC0",
    // "R0", and "S0" for the SEM), "CM2", the sensor window told, the
    // window destroyed. Called inside one of the window's own calls (a box
    // of its own is open), all of it runs once that call has returned.
    void Close();
    // The close as the sensor window goes, which lets the unit go right
    // after: from inside one of the window's own calls too (a status read
    // waiting for the unit lets the program's close through), the unit's
    // part (the adjustment stopped, "CM2") runs now; the rest once that call
    // has returned.
    void CloseWithSensorWindow();
    // An adjustment or the table reset runs.
    bool Busy() const;
    // One of the window's own sequences (the table reset, the free
    // command) is under way.
    bool SequenceRunning() const { return sequence_.running(); }

    // The progress window of the running adjustment (null when none).
    CDlgFsmMaintC* Progress() const;
    // The timer number of this window's cancelled adjustment (0: none); a
    // tick of it already queued is spent without a read.
    int StoppedTimer() const { return stoppedTimer_; }

protected:
    bool OnInitDialog() override;
    void OnTimer(plat::ui::UINT id) override;

private:
    void adjust(bool sem);
    void adjustTick(bool sem);
    void massTableDone();
    void endCommands(bool sem);
    void enableButtons(bool on);
    // "DS": the status character, or 0 after a failed read (reported, and
    // the adjustment of `timerId` stopped).
    char readStatus(int timerId);
    std::array<std::string, 4> readValues(const std::string& command);
    void result(const std::string& title, const std::string& text);
    void commError(const std::string& command);
    void rebuildLog();
    // Lets the log list scroll sideways as far as its widest line.
    void setLogExtent(const std::vector<std::string>& lines);
    std::string title(const char* what) const;

    UnitServiceLink& link_;
    std::function<void()> onClosed_;
    std::string lastFcStatus_, lastSemStatus_;
    QPointer<CDlgFsmMaintC> fcProgress_, semProgress_;
    QPointer<CDlgFsmMaint> tableProgress_;
    // A "DS" read is under way (its retries let timer ticks through).
    bool readingStatus_ = false;
    int stoppedTimer_ = 0;
    // The window's own calls under way (their boxes and reads dispatch
    // events), and a close asked for meanwhile.
    int calls_ = 0;
    bool closePending_ = false;
    bool closed_ = false;
    // The unit has been put back in its command mode; nothing more is
    // asked of it.
    bool unitReleased_ = false;
    class CallScope;
    void closeNow();
    void releaseUnit();
    // The table reset and the free command: their pauses for the unit are
    // awaited, so the other sensors go on meanwhile. The context is taken
    // by value: the runner's own makes way for the next sequence.
    plat::seq::Task<> initMassTable(plat::seq::Context c);
    plat::seq::Task<> sendFreeCommand(plat::seq::Context c, std::string text);
    // Last, so that a sequence still waiting goes before what it uses.
    plat::seq::Runner sequence_;
};

}  // namespace calib

using calib::CDlgFsmMaint;
using calib::CDlgFsmMaintC;
using calib::CDlgFsmMaintO;
using calib::CDlgFsmMaintOc;
using calib::CDlgSensUnitMaint;
using calib::CDlgStateConf;
