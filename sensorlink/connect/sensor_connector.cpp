/*
 * Takes one sensor from the first handshake to a running measurement. ConnectSensor opens the
 * network, has ConnectHandshake test the unit, creates the document, fills it from settings,
 * registry and files, then sends conditions and recipe and may start filament and measurement. The
 * steps build on each other: type and head family come before protection values and recipe choice,
 * the applied recipe before the remote mode. Exchanges and message boxes can let the window close
 * meanwhile, so stopped() is asked after them and the document is not touched once it answers
 * true.
 */
#include "sensorlink/connect/sensor_connector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/varnix_app.h"
#include "document/history_files.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "sensorlink/connect/condition_copy.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/frame_checks.h"

namespace sensorconnect {

namespace {

constexpr std::size_t kReplySize = 4096;
constexpr unsigned kHandshakeBox = kBoxOk | kBoxIconError | kBoxTaskModal;

// The length is bounded by the buffer, so a reply that fills it without a terminator is not read
// past its end. A cleared buffer gives an empty string.
std::string textOf(const std::vector<char>& b) { return std::string(b.data(), strnlen(b.data(), b.size())); }

// The pause kept between successive exchanges with the control unit.
void sleep10() { plat::clock().sleepMs(10); }

// The format must hold exactly one integer conversion. Texts of variable length are appended by
// the callers afterwards, as the result is cut at 511 characters.
std::string fmt(const char* f, int n) {
    char b[512];
    std::snprintf(b, sizeof b, f, n);
    return b;
}

// Month and day are padded with zeros to two digits, so the text has a fixed width. It serves both
// as the default SetDate and as the day that SetDate is compared with.
std::string todayText() {
    const plat::LocalTime t = plat::clock().localNow();
    char b[32];
    std::snprintf(b, sizeof b, "%4d/%02d/%02d", t.year, t.month, t.day);
    return b;
}

}  // namespace

SensorConnector::SensorConnector(CVarnixMVXApp& app, CSensorLink& link, ConnectEnvironment& env)
    : app_(app), link_(link), env_(env) {}

SensorConnector::~SensorConnector() = default;

// Returns null for a number outside 1 to 32, for a sensor without a document and for a document
// whose operations are not installed yet. The result hangs on the document, so ask again rather
// than keep it.
DocCommandOps* SensorConnector::Ops(int sensor) {
    if (sensor < 1 || sensor > 32)
        return nullptr;
    CVarnixMVXDoc* doc = app_.Link[sensor].Doc;
    return doc ? doc->Extension<DocCommandOpsHolder>().Ops.get() : nullptr;
}

// Only compares pointers and never follows doc, so it may be asked about a document that has
// already been destroyed.
bool SensorConnector::alive(int sensor, CVarnixMVXDoc* doc) const { return app_.Link[sensor].Doc == doc; }

// True when the window's document is gone or the program is ending. Callers must then leave
// without using the document or anything attached to it.
bool SensorConnector::stopped(int sensor, CVarnixMVXDoc* doc) const {
    return !alive(sensor, doc) || env_.ConnectShouldEnd();
}

// ---------------------------------------------------------------- handshake

bool SensorConnector::handshakeFailure(int n, const std::string& text, const std::string& caption, bool disconnect,
                                       bool statusEvent) {
    // A unit that has not acknowledged CN only has its flag cleared; one that has is disconnected
    // through the link.
    if (disconnect)
        link_.DisconnectSensor(n);
    else
        app_.Link[n].Connected = 0;
    if (statusEvent)
        env_.SetAlarmBit(n, 0, true, 1);
    // The connecting message goes first, so that it does not stand beside the error box.
    env_.CloseConnectMessage();
    env_.MessageBox(text, caption, kHandshakeBox, BoxOwner::None);
    if (statusEvent && app_.QLogFlag)
        link_.LogCommError(n, text);
    // Always false, so that a handshake step can return this call directly.
    return false;
}

// Undoes the handshake when the program is ending: the same clean-up as a failure, but with no
// box, alarm or log entry. passedCn tells whether the unit has to be disconnected.
bool SensorConnector::handshakeEnded(int n, bool passedCn) {
    if (passedCn)
        link_.DisconnectSensor(n);
    else
        app_.Link[n].Connected = 0;
    env_.CloseConnectMessage();
    return false;
}

// Sends CN, the command mode, CS and the interlock command in turn, and gives up at the first one
// that fails. After each exchange the ending test comes before the result is judged, so closing
// the program does not raise an error box. The caller must have checked n and the sensor type,
// which are used as indexes here.
bool SensorConnector::ConnectHandshake(int n) {
    SensorLinkState& st = app_.Link[n];
    // Busy marks left from an earlier connection must not carry over into this one.
    st.DataRequestBusy = 0;
    st.SecondBusy = 0;
    st.GaugeBusy = 0;
    // A port that does not open does not fail the handshake; HostPortOpen stays unset, so the next
    // handshake tries again.
    if (app_.HostCOMFlag && !app_.HostPortOpen)
        if (env_.OpenHostPort(app_.PORT, app_.HostBaudRate, app_.MODE))
            app_.HostPortOpen = 1;
    env_.ShowConnectMessage(n);
    const SensorTypeEntry& type = app_.SensorTypes[app_.Sensor[n].Type];
    std::vector<char> reply(kReplySize, '\0');
    // The retries of an exchange stop once the program is ending.
    const std::function<bool()> ending = [this] { return env_.ConnectShouldEnd(); };
    // The shared buffer is cleared before each command, so the previous answer cannot be taken for
    // the reply to this one.
    auto exchange = [&](const std::string& command) {
        std::fill(reply.begin(), reply.end(), '\0');
        return link_.ExchangeSensorCommand(n, command, 0, reply, ending);
    };

    const bool cn = exchange("CN") && sensorlink::IsAcknowledged(textOf(reply));
    if (ending())
        return handshakeEnded(n, cn);
    if (!cn) {
        // For sensor 1 a failed CN is also shown on the analog output hardware: output 1 goes on
        // and the level becomes 1. A later successful connect sets them to 0 and 2.
        if (n == 1 && app_.AnaOut2Flag && app_.AnalogOut2Ready) {
            env_.ZeroAnalogOut2();
            env_.SetDigitalOutput(0, 0);
            env_.SetDigitalOutput(1, 1);
            env_.SetStatusLevel(1);
        }
        return handshakeFailure(n, fmt("Corvane RGA failed in the connection with sensor %d.", n), "Connection error",
                                false, true);
    }
    sleep10();
    const bool mode = exchange(type.commandMode == 2 ? "CM2" : "CM1") && sensorlink::IsAcknowledged(textOf(reply));
    if (ending())
        return handshakeEnded(n, true);
    if (!mode)
        return handshakeFailure(n, fmt("Sensor%d is a type not supported by CorvaneRGA.", n), "Connection error", true,
                                true);
    sleep10();
    st.ExtendedTypeReply = 0;
    // Starting from ReplyError lets a failed exchange take the same path as a reply that cannot be
    // read.
    TypeCheck check = TypeCheck::ReplyError;
    if (exchange("CS")) {
        int extended = 0;
        check = CheckTypeReply(textOf(reply), type, app_.Sensor[n].TypeGM, extended);
        // Kept on the link because no document exists yet; ConnectSensor copies it into the
        // document later.
        st.ExtendedTypeReply = extended;
    }
    if (ending())
        return handshakeEnded(n, true);
    if (check == TypeCheck::ReplyError)
        return handshakeFailure(n, fmt("(Sensor%d)\n\rThe reply error occurred in the CS command.", n),
                                "Communication error", true, true);
    sleep10();
    // A wrong type setting disconnects the unit but, unlike the other failures, sets no alarm bit
    // and writes no log entry.
    if (check == TypeCheck::Mismatch)
        return handshakeFailure(n,
                                fmt("(Sensor%d)\n\rThe set sensor type and the connected hardware type are "
                                    "different.\n\rPlease set a sensor type again.",
                                    n),
                                "Sensor type error", true, false);
    const bool interlock = exchange(ChooseInterlockCommand(app_, n)) && sensorlink::IsAcknowledged(textOf(reply));
    if (ending())
        return handshakeEnded(n, true);
    if (!interlock)
        return handshakeFailure(
            n, fmt("Corvane RGA control unit version is mismatch.\n\rThe connection of sensor%d is canceled.", n),
            "Connection error", true, true);
    sleep10();
    // The failing paths close the message in their helpers, so success has to close it here.
    env_.CloseConnectMessage();
    return true;
}

// ------------------------------------------------------------ document set-up

void SensorConnector::copySettings(int n, CVarnixMVXDoc& doc) {
    SensorSettings& s = app_.Sensor[n];
    // The default is written into the settings and the mark cleared, so this choice is made once
    // and a later change by the user stays.
    if (s.CollectorNotSet) {
        s.Collector = s.TypeGM == 1 ? 1 : 0;
        s.CollectorNotSet = 0;
    }
    // Without a stored last mass the graphs end at the type's highest one,
    // not at a default that may lie past it.
    const int highest = app_.SensorTypes[std::clamp(s.Type, 0, kMaxSensorTypes - 1)].maxMass;
    // When the type has no highest mass the mark stays set, so a later connect can still fill the
    // value in.
    if (s.DispLMassScanNotSet && highest > 0) {
        s.DispLMassScan = highest;
        s.DispLMassScanNotSet = 0;
    }
    if (s.DispLMassAnalogNotSet && highest > 0) {
        s.DispLMassAnalog = highest;
        s.DispLMassAnalogNotSet = 0;
    }
    // The same table the document copies back when it closes.
    CopyConditions(s, doc, CopyDirection::ToDocument);
    // A zero divisor gives a factor of 0 instead of infinity. For example 2e-3 over 1e-6 gives
    // 2000.
    doc.AmpToPaSem = s.SensSEM2 != 0 ? static_cast<float>(s.SensSEM1 / s.SensSEM2) : 0.0f;
    doc.SensitivityPressureFc = static_cast<float>(s.SensFC1);
    doc.SensitivityCurrentFc = static_cast<float>(s.SensFC2);
    doc.AmpToPaFc = s.SensFC2 != 0 ? static_cast<float>(s.SensFC1 / s.SensFC2) : 0.0f;
    // The position in this list is the index in AutoPressure: each start pressure is followed by
    // its end pressure. A new pair must take the same place here as in the document's index order.
    const double press[doc::AutoPressureCount] = {s.RemotePress,           s.RemotePressEnd,
                                                  s.RemotePressPG,         s.RemotePressPGEnd,
                                                  s.RemotePressVK4,        s.RemotePressVK4End,
                                                  s.RemotePress_DPGA_1D,   s.RemotePress_DPGA_1D_END,
                                                  s.RemotePress_DPGA_10D,  s.RemotePress_DPGA_10D_END,
                                                  s.RemotePress_DPGA_100D, s.RemotePress_DPGA_100D_END,
                                                  s.RemotePress_DPGA_1000D, s.RemotePress_DPGA_1000D_END};
    for (int i = 0; i < doc::AutoPressureCount; ++i)
        doc.AutoPressure[i] = static_cast<float>(press[i]);
    doc.GaugeKind = s.GaugeKind;
    doc.GaugeKind2 = s.GaugeKind2;
}

// Reads the interlock and setpoint values from section "Sensor<n>", under keys that end in a
// suffix for the type, such as "TPInterlockTVL". The document's type copy, head family and type
// number must be set before, because the suffix is made from them; otherwise another type's values
// would be read.
void SensorConnector::readProtection(int n, CVarnixMVXDoc& doc) {
    ConnectDocState& st = doc.Extension<ConnectDocState>();
    const std::string suffix = ProtectionSuffix(doc.SensorTypeCopy.commandMode, doc.SensorKind, doc.SensorTypeNumber);
    const char* tpDefault = suffix == "TVL" ? "2e+0" : suffix == "WDZ" ? "3e-3" : "1e-2";
    const char* semDefault = suffix == "TVL" ? "1e-2" : suffix == "WDZ" ? "3e-3" : "1e-2";
    plat::RegistryProfile* p = app_.Profile;
    const std::string section = "Sensor" + std::to_string(n);
    auto pressure = [&](const std::string& key, const char* def) {
        const std::string text = p ? p->getString(section, key + suffix, def) : std::string(def);
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // Text without a leading number, or a value that is not finite, falls back to the default,
        // so a damaged entry cannot put a NaN into a protection limit.
        return static_cast<float>(end == text.c_str() || !std::isfinite(v) ? std::strtod(def, nullptr) : v);
    };
    // A missing entry counts as 1, so a protection that was never configured is active.
    auto flag = [&](const std::string& key) { return p ? p->getInt(section, key + suffix, 1) : 1; };
    st.TpInterlockPressure = pressure("TPInterlock", tpDefault);
    st.TpSetpointPressure = pressure("TPSetpoint", tpDefault);
    doc.SemInterlockPressure = pressure("SEMInterlock", semDefault);
    st.TpInterlockActive = flag("TPILActive");
    st.TpSetpointActive = flag("TPSpActive");
    doc.SemInterlockActive = flag("SEMILActive");
}

// Fills the He calibration state from HeProof.INI, or with fixed values when that function is off,
// and then loads the adjustment history. It can open message boxes, so the caller has to test
// stopped() afterwards.
void SensorConnector::readHeValues(int n, CVarnixMVXDoc& doc) {
    ConnectDocState& st = doc.Extension<ConnectDocState>();
    const std::string today = todayText();
    std::snprintf(app_.Link[n].HeCalibToday, sizeof app_.Link[n].HeCalibToday, "%s", today.c_str());
    // The fixed values are those of a first day: an initial current of 1.0e-8 and a target of
    // 9.997805e-9.
    if (!app_.HeProofFlag) {
        st.SemAdjFlag = 0;
        st.SemAdjTime = {0, 1, 2, 3, 4, 5};
        st.InitialIon = 1.0e-8f;
        st.SetDate = today;
        st.ElapsedDays = 1;
        st.TargetCurrent = static_cast<float>(1.0e-8 * 0.9997805);
        // This resets the log state of all 32 sensors, not only that of n.
        for (int k = 1; k <= 32; ++k) {
            app_.Link[k].HeLogOpen = 0;
            app_.Link[k].HeLogDoc = nullptr;
            app_.Link[k].HeLogFrame = nullptr;
        }
    } else {
        const std::string path = app_.ProgramFolder + "HeProof.INI";
        const std::string section = "Sensor" + std::to_string(n);
        const plat::IniDocument ini = plat::IniDocument::load(path);
        st.SemAdjFlag = ini.getInt(section, "SemAdjFlag", 0);
        // The keys count from 1 and the array from 0. A missing entry takes its own index, which
        // gives the same 0 to 5 as the fixed values above.
        for (int i = 0; i < 6; ++i)
            st.SemAdjTime[static_cast<std::size_t>(i)] = ini.getInt(section, "SemAdjTime" + std::to_string(i + 1), i);
        std::string initial = ini.getString(section, "InitialIon", "1.00E-08");
        if (initial.size() > 19)
            initial.resize(19);
        char* end = nullptr;
        double ion = std::strtod(initial.c_str(), &end);
        // Anything but a positive finite number is handled as a zero entry.
        if (end == initial.c_str() || !std::isfinite(ion) || ion <= 0)
            ion = 0;
        st.InitialIon = static_cast<float>(ion);
        st.SetDate = ini.getString(section, "SetDate", today);
        // A positive result is the number of days; 0 means the count is not usable and a negative
        // one that SetDate lies after today. The last two warn and go on with 1 day.
        int days = CheckHeCalibrationDate(st.SetDate, today);
        if (days == 0)
            env_.MessageBox("The number of elapsed days is not correct. Set the number of elapsed days at 1.",
                            "Fault of the number of elapsed days", kBoxOk | kBoxIconWarning, BoxOwner::ActiveChild);
        else if (days < 0)
            env_.MessageBox("The date on which the initial set current was set is later than the current date. "
                            "\nSet the number of elapsed days at 1.",
                            "Fault of date", kBoxOk | kBoxIconWarning, BoxOwner::ActiveChild);
        if (days <= 0)
            days = 1;
        st.ElapsedDays = days;
        // The target falls by the factor 0.9997805 for each elapsed day: an initial 1.00e-8
        // becomes about 9.23e-9 after 365 days.
        double target = ion * std::pow(0.9997805, days);
        // A rejected or zero initial current ends up here, since a product with 0 stays 0. Only
        // the target is replaced.
        if (target == 0) {
            env_.MessageBox("The targeted current value of He sensitivity calibration is not correct. Set it at 1.00E-08.",
                            "Fault of targeted current value", kBoxOk | kBoxIconWarning, BoxOwner::ActiveChild);
            target = 1.0e-8;
        }
        st.TargetCurrent = static_cast<float>(target);
    }
    st.ScheduleHour = plat::clock().localNow().hour;
    doc.HeCalibrationActive = st.SemAdjFlag;
    // The history file is written as "SEMADJ%d.TXT": names match in any case.
    const std::string semAdj = "SemAdj" + std::to_string(n) + ".txt";
    ReadSemAdjustFile(plat::findFileNoCase(app_.ProgramFolder, semAdj).value_or(app_.ProgramFolder + semAdj), st.SemAdjLog);
    // The document's history continues the file, so the next entry rewrites
    // it with the older ones kept.
    doc::HeCalibHistory& h = doc.Extension<doc::HeCalibHistory>();
    h.Count = 0;
    for (const SemAdjustRecord& r : st.SemAdjLog) {
        // When the file holds more records than the history has room for, the first ones in the
        // list are kept.
        if (h.Count >= doc::kHeCalibLogSize) break;
        doc::HeCalibLogRecord& e = h.Records[h.Count++];
        // The entry is emptied first, so fields not set below keep nothing from earlier use. Texts
        // longer than their fields are cut.
        e = doc::HeCalibLogRecord{};
        std::snprintf(e.Date, sizeof e.Date, "%s", r.Date.c_str());
        std::snprintf(e.Time, sizeof e.Time, "%s", r.Time.c_str());
        e.InitialSetCurrent = r.InitialCurrent;
        e.TargetedCurrent = r.TargetCurrent;
        e.SemVoltage = r.SemKilovolts;
        std::snprintf(e.EndState, sizeof e.EndState, "%s", r.EndState.c_str());
    }
    h.InitialSetCurrent = st.InitialIon;
    h.TargetedCurrent = st.TargetCurrent;
}

// Returns the slot to start with and sets the measurement mode. A stored slot with a recipe in it
// is kept; a stored slot that is empty or past the table gives a message and the type's default; a
// negative one, meaning none stored, takes the default silently.
int SensorConnector::chooseRecipe(int n, CVarnixMVXDoc& doc) {
    SensorSettings& s = app_.Sensor[n];
    // Only the low 16 bits are the slot number, so 0x10005 means slot 5. The clamp keeps a bad
    // table entry within the recipe slots.
    const int defaultSlot = std::clamp<int>(doc.SensorTypeCopy.defaultRecipe & 0xFFFF, 0, kRecipeSlots - 1);
    int slot = s.RecipeNo[0];
    // Mode 0 marks an empty slot. The range has to be tested first because the slot is used as an
    // index.
    if (slot >= 0 && slot < kRecipeTableSize && app_.Recipe(slot).mode != 0) {
        doc.MeasurementMode = app_.Recipe(slot).mode;
        return slot;
    }
    if (slot >= 0) {
        doc.MeasurementMode = 0;
        env_.MessageBox("Because Recipe when ending does not exist, starts by setting default Recipe file.",
                        "Sensor connection", kBoxOk | kBoxIconWarning, BoxOwner::ActiveChild);
    } else {
        doc.MeasurementMode = app_.Recipe(defaultSlot).mode;
    }
    // The replacement is stored as well, so the next connect starts from it.
    s.RecipeNo[0] = defaultSlot;
    return defaultSlot;
}

// Decides whether the plant controls the measurement. The branches are in order of precedence: the
// Tavik link rules out remote mode, then come PLC and CC-Link, then the analog output of sensor 1,
// then the general case. The mode and the applied recipe are read here, so the recipe must have
// been set first.
void SensorConnector::decideRemoteMode(int n, CVarnixMVXDoc& doc) {
    const SensorSettings& s = app_.Sensor[n];
    const int mode = doc.MeasurementMode;
    const bool sth = mode == recipes::ModeScan || mode == recipes::ModeTrend || mode == recipes::ModeHeLeak;
    int flag = doc.RemoteModeFlag;
    if (app_.TavikFlag) {
        flag = 0;
    } else if (app_.PlcFlag || app_.CCLinkFlg) {
        // With communication type 1 the document's flag keeps its value. Otherwise remote mode
        // needs automatic measurement and either a Trend recipe with Y axis unit 1 or a Scan
        // recipe while Scan is enabled for the PLC; He leak gives 0 here, though it counts in the
        // branches below.
        if (app_.CommunicationType != 1)
            flag = app_.AutoMesFlag && ((mode == recipes::ModeTrend && doc.AppliedRecipe.trendYAxisUnit == 1) ||
                                        (mode == recipes::ModeScan && app_.ScanModePLCEnableFlag))
                       ? 1
                       : 0;
    } else if (app_.AnaOut2Flag && n == 1 && app_.AutoMesFlag) {
        flag = s.Ana1Type == 0 && sth ? 1 : 0;
    } else {
        flag = app_.AutoMesFlag && s.Ana1Type == 0 && sth ? 1 : 0;
    }
    doc.RemoteModeFlag = flag;
    // The one-second timer is started for remote mode only.
    if (flag == 1)
        if (auto* w = env_.Window(n))
            w->StartTimer(21, 1000);
}

// Called twice during a connect, because the serial number in the title is read from the unit only
// after the first call.
void SensorConnector::setTitle(int n, CVarnixMVXDoc& doc) {
    char b[512];
    std::snprintf(b, sizeof b, "Sensor %d %s %s -connecting-", n, app_.ChamberNames[n].c_str(),
                  app_.Link[n].ControlUnitSerial.c_str());
    doc.SetTitle(b);
}

// ------------------------------------------------------------------ connect

bool SensorConnector::ConnectSensor(int n) {
    // The number is tested before it is used as an index, for the lock as well. The result is true
    // when the sensor is connected, even if a later step was refused; a connect that is cut short
    // returns whatever the link's flag says by then.
    if (n < 1 || n > 32)
        return false;
    // Held until this function returns, so the connect of one sensor is one unit for others that
    // take its lock. The delayed start at the end runs after it is released.
    plat::LockGuard lock(app_.SensorLock[n]);
    SensorSettings& s = app_.Sensor[n];
    SensorLinkState& ls = app_.Link[n];
    if (s.Type < 0 || s.Type >= kMaxSensorTypes || env_.ConnectShouldEnd())
        return false;
    // This is a copy, so an edit of the type table while messages are dispatched does not change
    // the type halfway through.
    const SensorTypeEntry type = app_.SensorTypes[s.Type];
    // The comparison is bounded by the field, as a name may fill it without a terminator. A sensor
    // already marked connected is refused here, which stops a second connect.
    if (std::strncmp(type.name, "Reserved", sizeof type.name) == 0 || ls.Connected.load())
        return false;
    if (app_.TolimarFlag && !app_.OPC_Server_Flg && !env_.ProgramPresent("Pexor")) {
        env_.MessageBox("Because Pexor software is not started,\n I cancel sensor connection.", "Pexor error",
                        kBoxOk | kBoxIconWarning, BoxOwner::None);
        return false;
    }
    env_.SettlePlantOutputs(n);
    // Marked before the first exchange; a network or handshake that fails takes the mark back.
    ls.Connected = 1;
    if (!link_.NetworkOpen() && !link_.OpenSensorNetwork()) {
        ls.Connected = 0;
        return false;
    }
    if (!ConnectHandshake(n)) {
        ls.Connected = 0;
        return false;
    }
    // The unit has accepted the handshake by now, so leaving means disconnecting it, not just
    // clearing the flag.
    if (env_.ConnectShouldEnd()) {
        link_.DisconnectSensor(n);
        return false;
    }
    // One worker serves all sensors: the first one to connect starts it and the mark keeps the
    // others from doing so again.
    if ((app_.PlcFlag || app_.TolimarFlag || app_.CCLinkFlg || app_.DRN_Flg) && !app_.PlcWorkerStarted) {
        env_.StartPlcLink();
        app_.PlcWorkerStarted = 1;
    }

    // Document and window.
    CVarnixMVXDoc* doc = env_.CreateSensorDocument(n);
    if (!doc) {
        link_.DisconnectSensor(n);
        return false;
    }
    // Must be set before the first stopped() test, which compares this pointer with doc; otherwise
    // the connect would end at once.
    ls.Doc = doc;
    doc->SensorNumber = n;
    // The new window takes the main window's bar state.
    doc->OnNewDocument();
    DocCommandOps& ops = InstallDocCommandOps(app_, link_, *doc, env_);
    env_.InstallDocumentCommands(n, ops);
    // st, ops and doc all depend on the document, so none of them may be used once stopped() is
    // true.
    ConnectDocState& st = doc->Extension<ConnectDocState>();

    // End-of-step statistics of earlier runs; missing files leave them as they are.
    {
        const std::string folder = app_.ProgramFolder + "EndOfStepLog/";
        doc::ReadEndOfStepDayFile(folder + "1Day_" + std::to_string(n) + ".txt", doc->EndOfStepDay,
                                  doc->EndOfStepReference);
        doc::ReadEndOfStepHistoryFile(folder + "30Day_Ave_" + std::to_string(n) + ".txt", doc->EndOfStepHistory);
    }
    copySettings(n, *doc);
    // The type, its number and the head family are filled in before the emission current, the
    // protection values and the recipe, which are all looked up by them.
    doc->SensorTypeCopy = type;
    doc->SensorTypeNumber = s.Type;
    doc->SensorKind = recipes::headFamilyFromName(std::string_view(type.name, strnlen(type.name, sizeof type.name)));
    {
        const int fam = doc->SensorKind;
        // Head family 3 starts with emission choice 1, the others with 0, unless the profile holds
        // a choice under the family's own key.
        const int def = fam == 3 ? 1 : 0;
        const int sel = app_.Profile ? app_.Profile->getInt("Sensor" + std::to_string(n), EmissionCurrentKey(fam), def)
                                     : def;
        s.EmissionCurrent = sel;
        doc->EmissionCurrentSelect = sel;
    }
    readProtection(n, *doc);
    doc->ErrWarBarSwitch() = s.DispErrWarBar;
    doc->ExtendedUnitFlag = ls.ExtendedTypeReply;
    // Without the extended reply the highest mass replaces value 4, whatever the type table holds.
    if (!doc->ExtendedUnitFlag) {
        doc->SensorTypeCopy.typeParam4 = doc->SensorTypeCopy.maxMass;
    } else if (doc->SensorTypeCopy.typeParam4 < 1) {
        // Value 4 is the Analog sweep length in blocks of 20 points; without
        // one the sweep would be sent as "FM000LM000", which no unit takes.
        if (app_.QLogFlag)
            link_.LogCommError(n, fmt("Sensor%d sensor type ", n) +
                                      std::string(type.name, strnlen(type.name, sizeof type.name)) +
                                      " has no Analog sweep length (value 4 = " +
                                      std::to_string(doc->SensorTypeCopy.typeParam4) +
                                      "): the highest mass number " + std::to_string(doc->SensorTypeCopy.maxMass) +
                                      " is used");
        doc->SensorTypeCopy.typeParam4 = doc->SensorTypeCopy.maxMass;
    }
    doc->RecipeNumber = chooseRecipe(n, *doc);
    // chooseRecipe may have shown a box, during which the window can be closed.
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    doc->PressureUnit = std::clamp(app_.PressUnit, 0, 2);
    doc->ChamberName = app_.ChamberNames[n];
    doc->EquipmentName = app_.EquipmentNames[n];
    ls.Measuring = 0;
    ls.StopFailed = 0;
    // Head families 4 and 5 have their own warning and switch-off limits; the Scan and Trend
    // switches are shared by all families.
    const bool lpx = doc->SensorKind == 4 || doc->SensorKind == 5;
    st.AnaPipeProtectScan = s.AnaPipeProtectScan;
    st.AnaPipeProtectTrend = s.AnaPipeProtectTrend;
    st.AnaPipeProtectWar = lpx ? s.AnaPipeProtectWarLPX : s.AnaPipeProtectWar;
    st.AnaPipeProtectOff = lpx ? s.AnaPipeProtectOffLPX : s.AnaPipeProtectOff;
    st.Fil1TimeAlarm = s.Fil1_Time_Alarm;
    st.Fil2TimeAlarm = s.Fil2_Time_Alarm;
    st.SemTimeAlarm = s.Sem_Time_Alarm;
    readHeValues(n, *doc);
    if (stopped(n, doc))
        return ls.Connected.load() != 0;

    ls.Connected = 1;
    if (n == 1 && app_.AnaOut2Flag && app_.AnalogOut2Ready) {
        env_.SetDigitalOutput(0, 0);
        env_.SetDigitalOutput(1, 0);
        env_.SetStatusLevel(2);
    }

    // Version. From here on the window may be closed during any exchange
    // (they dispatch messages): the connect then ends after that exchange.
    std::vector<char> reply(kReplySize, '\0');
    // A valid answer is exactly 15 characters long. The version digits stand at positions 6 to 8,
    // so '1', '3', '1' gives "1.31", both as text and as the number that decides about DP9 below.
    const int versionLength = link_.QuerySensor(n, "VR", 15, reply);
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    if (versionLength == 15) {
        const std::string v = {reply[6], '.', reply[7], reply[8]};
        ls.ControlUnitVersion = " Ver." + v;
        ls.LastControlUnitVersion = std::atof(v.c_str());
    } else {
        // A failed version query is reported, but does not end the connect.
        const std::string text = fmt("Sensor%d\nThe communication error occurred by ", n) +
                                 "Confirmation of Corvane RGA control unit ver.";
        env_.SetAlarmBit(n, 0, true, 0);
        env_.MessageBox(text, "Communication error", kBoxOk | kBoxIconError, BoxOwner::MainWindow);
        if (app_.QLogFlag)
            link_.LogCommError(n, text);
        ls.ControlUnitVersion = "Corvane RGA Control Unit Ver. ERROR";
    }
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    sleep10();
    // The window is asked for anew at each use, since it may have gone since the last exchange.
    if (auto* w = env_.Window(n))
        w->SetYAxisScaleButtons(doc->YRanges.Log[0]);
    ops.ReadCalibrationValues();
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    setTitle(n, *doc);
    // Has to come before the conditions are sent, so that the unit receives the limited SEM value
    // and not the stored one.
    ClampSemSetting(*doc, s.Collector);
    // A refusal is the unit's answer: the connect goes on (its box tells it),
    // but the unit is not switched on by the start option below.
    const bool conditionsTaken = ops.SendSensorConditions();
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    ops.ReadImAiTable();
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    // The document's unit is 0 for Pa, 1 for Torr and 2 for mbar, so Torr is sent as "UC1".
    ops.SendCommand("UC" + std::to_string(doc->PressureUnit), "Unit Select");
    // The DP2 and DP9 reads below run between this CM0 and the later CM2; a new step has to be
    // placed with that in mind.
    ops.SendCommand("CM0", "Old power supply");
    if (stopped(n, doc))
        return ls.Connected.load() != 0;

    // FC factor from "DP2". A failed read or a missing or damaged field
    // recomputes nothing: the stale buffer is never parsed.
    std::fill(reply.begin(), reply.end(), '\0');
    const bool dp2 = link_.ReadSensorMultiLine(n, "DP2", reply);
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    double fcFactor = 0;
    // Becomes true only when the reply was read and parsed, and guards the division by fcFactor
    // below.
    bool fcValid = false;
    if (!dp2) {
        env_.MessageBox("DP2 Failed!!", "", kBoxOk, BoxOwner::MainWindow);
    } else {
        std::string why;
        fcValid = ParseFcFactor(textOf(reply), fcFactor, why);
        if (!fcValid && app_.QLogFlag)
            link_.LogCommError(n, fmt("Sensor%d FC sensitivity not recomputed: ", n) + why);
    }
    ls.ControlUnitSerial.clear();
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    // DP9 is asked from version 1.31 on. The small margin keeps a rounding difference from
    // shutting out 1.31 itself.
    if (ls.LastControlUnitVersion >= 1.31 - 1e-9) {
        std::fill(reply.begin(), reply.end(), '\0');
        const bool ok = link_.ReadSensorMultiLine(n, "DP9", reply);
        if (stopped(n, doc))
            return ls.Connected.load() != 0;
        const std::string r = textOf(reply);
        // The second field covers positions 23 to 27, so a shorter reply than 28 characters cannot
        // be cut up.
        if (ok && r.size() >= 28) {
            ls.ControlUnitSerial = r.substr(16, 5);
            // The version text read earlier is kept at the end, giving for example "S/N
            // 12345,67890 Ver.1.31".
            ls.ControlUnitVersion = "S/N " + r.substr(16, 5) + "," + r.substr(23, 5) + ls.ControlUnitVersion;
        } else {
            env_.MessageBox("DP9 Failed!!", "", kBoxOk, BoxOwner::MainWindow);
        }
        if (stopped(n, doc))
            return ls.Connected.load() != 0;
    }
    setTitle(n, *doc);
    sleep10();
    ops.SendCommand("CM2", "CorvaneRGA Standard");
    if (stopped(n, doc))
        return ls.Connected.load() != 0;

    // The stored FC sensitivity is recomputed only while the settings ask for it and the unit gave
    // a usable factor; otherwise the values from copySettings stay.
    if (s.SensFCCalibFirst == 1 && fcValid) {
        const double fc1 = NominalFcSensitivity(doc->PressureUnit, doc->SensorKind);
        // The nominal sensitivity is divided by the unit's factor and then by the pressure unit's
        // scale. In Torr a nominal 7.5e-5 with a factor of 2 gives 3.75e-5, and divided by 0.0075
        // that is 5e-3.
        double fc2 = fc1 / fcFactor;
        if (doc->PressureUnit == 1)
            fc2 /= 0.0075;
        else if (doc->PressureUnit == 2)
            fc2 /= 0.01;
        // Rounded to two decimals before it is stored, 5.1234e-3 to 5.12e-3, so the settings, the
        // document and the ratio below all rest on the same number.
        char b[32];
        std::snprintf(b, sizeof b, "%.2e", fc2);
        fc2 = std::strtod(b, nullptr);
        s.SensFC1 = fc1;
        s.SensFC2 = fc2;
        doc->SensitivityPressureFc = static_cast<float>(fc1);
        doc->SensitivityCurrentFc = static_cast<float>(fc2);
        doc->AmpToPaFc = static_cast<float>(fc1 / fc2);
    }

    // Recipe.
    const int rslot = doc->RecipeNumber;
    // The tests run from left to right: the slot must be inside the table before its recipe is
    // read, and of the right type before compatibility is looked at.
    const bool fits = rslot >= 0 && rslot < kRecipeTableSize && app_.Recipe(rslot).sensorType == s.Type &&
                      IsRecipeCompatible(*doc, app_, rslot);
    if (!fits) {
        env_.MessageBox("Sensor type was changed.\nStart a system with default recipe of corresponding model.",
                        "Sensor connection", kBoxOk | kBoxIconWarning, BoxOwner::ActiveChild);
        doc->RecipeNumber = std::clamp<int>(doc->SensorTypeCopy.defaultRecipe & 0xFFFF, 0, kRecipeSlots - 1);
        s.RecipeNo[0] = doc->RecipeNumber;
        // The type's own default is taken as accepted: without this the view
        // stays blank until a recipe is picked by hand.
        if (!doc->DrawEnabledFlag)
            doc->DrawEnabledFlag = 1;
    }
    // The result is kept, not acted on at once: a refused recipe leaves the sensor connected but
    // holds back the starts below.
    const bool recipeTaken = ops.SetRecipeToSensor();
    if (stopped(n, doc))
        return ls.Connected.load() != 0;

    doc->StartStopFailedFlag = 0;
    if (!doc->LoadedFromFileFlag) {
        // Placed after the recipe is set because the decision reads the applied recipe's Y axis
        // unit.
        decideRemoteMode(n, *doc);
        if (app_.AutoMesFlag)
            if (auto* w = env_.Window(n))
                w->SetLocalRemote(doc->RemoteModeFlag, -1);   // the T.P. settings follow below
    }
    if (type.totalPressureInput) {
        // The result is dropped on purpose, since a refusal here does not stop the connect. A type
        // without a total-pressure input only gets its two lamps set to state 3.
        static_cast<void>(ops.SendTotalPressureSettings(1));
    } else if (auto* w = env_.Window(n)) {
        w->SetTpInterlockLamp(3);
        w->SetTpSetpointLamp(3);
    }
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    if (auto* w = env_.Window(n))
        w->CheckModeButton(doc->MeasurementMode);
    {
        // Capped three below the slot count, so that def + 1 and def + 2 are still valid slots. A
        // default of 10 gives 11 for He leak and 12 for Trend.
        const int def = std::clamp<int>(doc->SensorTypeCopy.defaultRecipe & 0xFFFF, 0, kRecipeSlots - 3);
        // A remembered slot is replaced only when it lies outside the table or its recipe belongs
        // to another sensor type.
        auto fix = [&](int& r, int fallback) {
            if (r < 0 || r >= kRecipeTableSize || app_.Recipe(r).sensorType != s.Type)
                r = fallback;
        };
        fix(s.RecipeNo[recipes::ModeHeLeak], def + 1);
        fix(s.RecipeNo[recipes::ModeTrend], def + 2);
    }
    if (auto* w = env_.Window(n))
        w->StartTimer(45, 1000);
    if (app_.GraphOnlyLayout)
        env_.ArrangeGraphOnly();
    // The plant's automatic start does not run on conditions or a recipe the
    // unit refused either: its sequence holds until Local.
    if (app_.AutoMesFlag && doc->RemoteModeFlag && (!conditionsTaken || !recipeTaken))
        if (auto* w = env_.Window(n))
            w->HoldAutomaticStart();
    // In remote mode the plant's sequence does the starting, so the sensor's own start option is
    // not used.
    if (app_.AutoMesFlag && doc->RemoteModeFlag)
        return true;

    // Neither filament nor measurement for a program that is ending, nor on
    // conditions or a recipe the unit refused: it would measure on settings
    // the window does not show.
    if (stopped(n, doc))
        return ls.Connected.load() != 0;
    // Still true, because the sensor is connected and the user can correct the settings in its
    // window.
    if (!conditionsTaken || !recipeTaken)
        return true;
    const int mode = doc->MeasurementMode;
    const bool startable = mode == recipes::ModeScan || mode == recipes::ModeTrend || mode == recipes::ModeAnalog ||
                           mode == recipes::ModeHeLeak;
    // Start 0 leaves the sensor idle, 2 switches on the filament and then measures, and any other
    // value switches on the filament only.
    if (startable && s.Start != 0) {
        if (SensorWindowCalls* w = env_.Window(n)) {
            // The switch-on settles, then the filament 4 s more before the
            // measurement starts; the connect ends meanwhile, so other
            // sensors connect, start and are polled, and a box of theirs
            // opens beside these waits rather than inside them.
            const bool measure = s.Start == 2;
            // The callback can run after this function has returned, so it captures copies and no
            // references to locals. The connector itself has to outlive it.
            w->SwitchFilamentOn(true, [this, n, doc, measure](bool on) {
                if (!on || !measure)
                    return;
                env_.After(4000, [this, n, doc] {
                    // The window may have closed or a measurement begun in the 4 seconds.
                    // stopped() has to come first, as doc may be followed only when it is still
                    // the sensor's document.
                    if (stopped(n, doc) || doc->MeasuringFlag.load())
                        return;
                    if (auto* w2 = env_.Window(n))
                        w2->SwitchMeasurement(true);
                });
            });
        }
    }
    // Reached only when no earlier return was taken, so not in remote mode nor after refused
    // conditions or a refused recipe. The program is not started a second time while it is
    // present.
    if (!env_.ProgramPresent("DRN") && s.TypeGM == 4 && app_.DRN_Flg == 1)
        env_.StartProgram("DRN.exe");  // relative to the program folder
    return true;
}

}  // namespace sensorconnect
