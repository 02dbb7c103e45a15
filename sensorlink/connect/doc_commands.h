#pragma once
// The command operations of a connected sensor's document: one acknowledged
// command with its error report, the error-status query, the switches, the
// total-pressure settings, the condition and recipe downloads and the
// mass-calibration and IM-AI exchanges of the connect.
//
// DocCommandOps works on one document, the application's settings and the
// sensor link; windows and the plant are reached through connect_env.h.
// It is also the document's doc::DocSensorCommands, so a live document's
// close and save commands take the same path.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_services.h"
#include "document/varnix_doc.h"
#include "platform/ui/sequence.h"
#include "sensorlink/connect/connect_env.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;
class CSensorLink;

namespace sensorconnect {

// One record of the SEM adjustment history ("SemAdj%d.txt").
struct SemAdjustRecord {
    std::string Date, Time;
    float InitialCurrent = 0, TargetCurrent = 0, SemKilovolts = 0;
    std::string EndState;
};

// Connect-time state of a sensor's document that the data file does not
// carry: protection settings, the collector in use, the downloaded channel
// list and the He sensitivity calibration values.
struct ConnectDocState final : doc::DocExtension {
    // Protection settings (profile "Sensor%d", keys by head family).
    float TpInterlockPressure = 2.0f, TpSetpointPressure = 2.0f;
    int TpInterlockActive = 1, TpSetpointActive = 1;
    int BackgroundFlag = 0;
    int CollectorSwitched = 0;           // a Calibration recipe moved FC to SEM
    // The link was lost while the unit degassed with its filament lit: the
    // unit may still have its degas power and filament on.
    int DegasPowerLeftOn = 0;
    // The plant's automatic sequence is changing the recipe now: nobody is
    // at the window to answer, so under Remote it asks nothing and shows no
    // box, and the change goes on.
    int AutomaticRecipeChange = 0;
    // The channel list as downloaded (positions 1..20).
    std::array<int, 20> OrderedMass{};
    std::array<int, 20> MeasuredChannelFlag{};
    int MeasuredChannelCount = 0;
    int AnalogFirstPoint = 0, AnalogLastPoint = 0;
    float ScanFirstMass = 0, ScanLastMass = 0;
    // The unit's IM-AI rows were read ("DP80"): only then are they sent back at the close.
    int ImAiTableRead = 0;
    // Analyser protection copied at connect.
    int AnaPipeProtectScan = 0, AnaPipeProtectTrend = 0, AnaPipeProtectWar = 0, AnaPipeProtectOff = 0;
    int Fil1TimeAlarm = 0, Fil2TimeAlarm = 0, SemTimeAlarm = 0;
    // Which display the two-graph fields hold (TwoGraphKind; 0 none yet).
    int TwoGraphKind = 0;
    // He sensitivity calibration.
    // The unit's link was lost: before anything else is sent to it once it
    // answers again, its window brings it back to what the program shows.
    int LinkReturnPending = 0;
    int SemAdjFlag = 0;
    std::array<int, 6> SemAdjTime{0, 1, 2, 3, 4, 5};
    float InitialIon = 1.0e-8f;
    std::string SetDate;                 // "%4d/%02d/%02d"
    int ElapsedDays = 1;
    float TargetCurrent = 1.0e-8f;
    int ScheduleHour = -1;
    std::vector<SemAdjustRecord> SemAdjLog;
};

// The link to the document's unit was lost (it fell silent): the first
// command sent once it answers again waits until the unit is brought back
// (SensorWindowCalls::BringUnitBack), also when the suspension of its
// commands was taken off meanwhile (Remote does).
void NoteLinkLost(CVarnixMVXDoc& doc);

// Channel 20 of a live document carries the background mass: the recipe
// download put it there, and a background mass is configured. The host
// line, the host result header, the lamp panels and the analog outputs all
// read this one state.
bool BackgroundChannelOn(const CVarnixMVXDoc& doc, int backgroundMassNo);

// The document's four Analyzer Protect switches into its sensor's settings
// (the LPX heads keep their own warning and stop switches).
void CopyProtectionSwitches(SensorSettings& settings, CVarnixMVXDoc& doc);

// Once the document has left its sensor's slot (its window closed, maybe
// while one of these operations waited in an exchange), the operations send
// nothing and show nothing; only the document's own close steps (the
// doc::DocSensorCommands calls) still reach the sensor.
class DocCommandOps final : public doc::DocSensorCommands, public doc::DocCloseHooks {
public:
    DocCommandOps(CVarnixMVXApp& app, CSensorLink& link, CVarnixMVXDoc& doc, ConnectEnvironment& env);

    // ---- single commands ------------------------------------------------
    // TRUE when the sensor acknowledged; failures are boxed, flagged and logged.
    bool SendCommand(const std::string& command, const std::string& operationName);
    // The same, for a step that runs inside a reply of its measurement: a
    // refusal is flagged and logged, and its box text goes to `failureBox`
    // for the step to show once the reply is done with (nothing waits for a
    // person while the unit measures).
    bool SendStepCommand(const std::string& command, const std::string& operationName, std::string& failureBox);
    // Whether the unit answered the last command of SendCommand or
    // SendStepCommand at all: false when it stayed silent, true when it
    // acknowledged or refused it.
    bool LastCommandAnswered() const { return lastAnswered_; }
    // `command` asked of a unit whose link may have been lost, as it is:
    // nothing is brought back before it and no box shows its failure. True
    // when acknowledged; `answered` whether the unit replied at all.
    bool AskUnit(const std::string& command, bool& answered);
    // Whether the unit answers at all (its error status asked as it is,
    // nothing brought back before it): false when it stays silent.
    bool UnitAnswers();
    // SensorErrorFlags, or 128 when the status could not be read.
    int ReadErrorStatus();
    // The same for a step to await (as AwaitSwitch).
    plat::seq::Task<int> AwaitErrorStatus(plat::seq::Context& c);
    bool SetFilament(bool on);
    bool SetSemHighVoltage(bool on);
    bool SetRfPower(bool on);
    // The same switch for a step to await: the exchange, its repeats and the
    // unit's moment after it go on a command thread while the window thread
    // serves every other sensor and window; the step resumes on the window
    // thread, where a failure is reported as SendCommand reports it. A step
    // cut meanwhile sends no more repeats of it.
    plat::seq::Task<bool> AwaitSwitch(plat::seq::Context& c, char part, bool on);
    // SendCommand as a step awaits it.
    plat::seq::Task<bool> AwaitCommand(plat::seq::Context& c, std::string command, std::string operationName);
    // querySensor as a step awaits it: the reply's length when it has
    // `expectedLength` characters, a refusal's (shorter) length, or 0.
    plat::seq::Task<int> AwaitQuery(plat::seq::Context& c, std::string command, int expectedLength);
    // 0 interlock as stored, 1 interlock and setpoint, 2 interlock, 3 setpoint.
    // Whether the unit took every one sent (each refusal has had its box).
    [[nodiscard]] bool SendTotalPressureSettings(int kind);

    // Whether a command may go to the unit now: after a lost link, the
    // window first brings the unit back; false when it could not (the link
    // still down, or the unit refused a step of it). Every command of the
    // document's operations asks this first; an exchange of its own (a
    // service window's read) asks it before it sends.
    bool UnitBack();

    // ---- downloads ----------------------------------------------------------
    // False when the sensor is not attached or the unit refused one of the
    // commands (each refusal has its box); the rest are still sent.
    [[nodiscard]] bool SendSensorConditions();
    // False when the sensor is not attached or the unit refused the recipe
    // text or one of its follow-up commands.
    [[nodiscard]] bool SetRecipeToSensor();
    // A unit the window left in degas (the end of its run refused "DM0", or
    // the link was lost while it degassed) is taken out of it: degas power
    // and filament off, then its normal mode. True once it is out (or was
    // never left in); false while the unit still is in degas.
    bool TakeUnitOutOfDegas();
    // The same for a step to await.
    plat::seq::Task<bool> AwaitUnitOutOfDegas(plat::seq::Context& c);
    void CopyConditionsToApp();
    // The profile keys of the protection settings, by the rule the connect reads them.
    void SaveProtectionSettings();

    // ---- mass calibration and IM-AI tables ----------------------------------
    bool ReadCalibrationValues();
    void ReadImAiTable();
    bool SendImAiTableNow();

    // ---- doc::DocSensorCommands ----------------------------------------------
    bool sendCommand(const std::string& command, const std::string& operationName) override {
        return exchangeCommand(command, operationName, true);
    }
    int querySensor(const std::string& command, int expectedLength) override;
    bool setFilament(bool on) override;
    bool setRfPower(bool on) override;
    bool setSemHighVoltage(bool on) override;
    bool sendImAiTable() override { return SendImAiTableNow(); }
    void disconnectSensor() override;
    void clearLinkMeasuringFlag() override;
    void appendCommLog(const std::string& text) override;

    // ---- doc::DocCloseHooks: the window and plant steps of a close ------------
    void clearPlantOutputs() override;
    void setCommStatusBit(bool on) override;
    void killPollTimer(int timerId) override;
    void showWindowMessage(const std::string& text) override;
    void closeWindowMessage() override;
    void stopDegasTimer() override;
    void clearHostSensor() override;
    void clearPressureAlarms() override;
    void zeroAnalogOutputs(bool firstBoard) override;
    void copyConditionsToApp() override;
    // The split data files of a measurement ended by the close.
    void finishSplitFiles() override { doc_.FinishSplitFiles(); }
    // A running He calibration ended by the close or a confirmed save: its
    // forced end in the log, the window's refresh timer and state window gone.
    void endHeCalibrationForced() override;

    ConnectDocState& State();
    int Sensor() const;
    CVarnixMVXDoc* Document() const { return &doc_; }
    // The document is still the one in its sensor's slot.
    bool attached() const;
    // Status bit 0 on, the "Communication error" box and the log line.
    void failureReport(const std::string& text);

private:
    CVarnixMVXApp& app_;
    CSensorLink& link_;
    CVarnixMVXDoc& doc_;
    ConnectEnvironment& env_;

    // Set while the document's own close clears its alarms: the relay
    // commands of that clear still reach the sensor.
    bool closingClear_ = false;
    // Set while the window brings the unit back after its link's return:
    // those commands go out as they are.
    bool returning_ = false;
    bool lastAnswered_ = true;
    // The sensor window while the document is attached (null otherwise).
    SensorWindowCalls* window();
    // One acknowledged command; `own`: a step of the document's own close.
    bool exchangeCommand(const std::string& command, const std::string& operationName, bool own,
                         std::string* failureBox = nullptr);
    // What the link brought back for one command (any thread).
    struct LinkAnswer {
        bool exchanged = false;
        std::string text;
    };
    static LinkAnswer askLink(CSensorLink& link, int n, const std::string& command,
                              const std::function<bool()>& giveUp = {});
    // `ask` on one of the link's command threads, given a give-up that holds
    // once the awaiting step has ended; with `pause`, the unit's 10 ms after it.
    plat::seq::Task<LinkAnswer> onCommandThread(plat::seq::Context& c,
                                                std::function<LinkAnswer(const std::function<bool()>& giveUp)> ask,
                                                bool pause);
    plat::seq::Task<bool> awaitCommand(plat::seq::Context& c, std::string command, std::string operationName,
                                       bool own);
    bool outOfDegas();
    static LinkAnswer askStatus(CSensorLink& link, int n, const std::function<bool()>& giveUp = {});
    // The status reply judged on the window thread: the flags, the alarm
    // bits and the host line they clear.
    int judgeStatus(const LinkAnswer& answer);
    // The answer judged on the window thread: flags, box and log line of a
    // failure. True when acknowledged.
    bool judgeCommand(const std::string& command, const std::string& operationName, bool own,
                      std::string* failureBox, const LinkAnswer& answer);
    // "F", "S" or "R" with "1" or "0".
    bool switchCommand(char part, bool on, bool own);
    void logCommError(const std::string& text);
    void wait10();
    std::string semCommand() const;
    void buildRecipeText(std::string& text);
    void limitAnalogRanges();
};

// The command operations belong to their document: they live as long as it
// does, so its destructor's last steps can still use them.
struct DocCommandOpsHolder final : doc::DocExtension {
    std::unique_ptr<DocCommandOps> Ops;
};

// Gives a live document its command operations (owned by the document) as
// its sensor commands and close steps; its dialogs and host stay as they
// were. What the connect does for every sensor it connects.
DocCommandOps& InstallDocCommandOps(CVarnixMVXApp& app, CSensorLink& link, CVarnixMVXDoc& doc,
                                    ConnectEnvironment& env);

// Four characters of a T.P. pressure: three significant digits and the last
// digit of the decimal exponent (2.0 -> "2000", 1.23e-5 -> "1235").
std::string EncodeTotalPressure(double p);

}  // namespace sensorconnect
