#pragma once
// Per-sensor records of the application object: the user's settings of each
// sensor (registry profile "Sensor%d"), the live link state that command
// threads touch, the address table, the sensor-type table entry and the
// analog-output assignments. Per-sensor arrays of the application hold 33
// elements indexed by sensor number 1..32; element 0 is not a sensor's.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class CVarnixMVXDoc;
namespace sensorwindow {
class CChildFrame;
}
class CHistoryDoc;
class CFrameWnd;

inline constexpr int kMaxSensors = 32;
inline constexpr int kSensorSlots = kMaxSensors + 1;  // index 1..32
inline constexpr int kScanTrendChannels = 409;        // TrendinScanCh1..409
inline constexpr int kTraceIds = 410;                 // trace ids 0..409 (1..409 used)

// One line of the [SensorType] table. Field widths are fixed: the document
// copies the whole entry at connect and writes it into data files.
struct SensorTypeEntry {
    char name[22];                     // at most 20 characters; "Reserved" = unusable type
    std::int16_t commandMode;          // 1: 2 makes the connect send "CM2", else "CM1"
    std::int16_t minMass;              // 2: lowest mass number of the head
    std::int16_t maxMass;              // 3: highest mass number
    std::int32_t typeParam4;           // 4
    std::int32_t semPresent;           // 5: 0 = no SEM, collector forced to FC
    std::int16_t semSettingLow;        // 6: x10 at load when commandMode is 2
    std::int16_t semVoltLow;           // 7
    std::int16_t semSettingHigh;       // 8: x10 at load when commandMode is 2
    std::int16_t semVoltHigh;          // 9
    std::int32_t collectorSelectable;  // 10: 0 forces the SEM collector (FC flag)
    std::int16_t filamentCount;        // 11: 1 or 2
    std::int16_t typeParam12;          // 12
    std::int32_t totalPressureInput;   // 13: T.P. measurable
    std::int16_t ionVoltageMin;        // 14
    std::int16_t ionVoltageMax;        // 15: equal to the minimum = fixed voltage
    std::int32_t typeParam16;          // 16
    std::int32_t degasAvailable;       // 17
    std::int32_t defaultRecipe;        // 18: first default recipe slot (low 16 bits used)
};
static_assert(sizeof(SensorTypeEntry) == 72);

// Settings of one sensor from the registry profile section "Sensor%d".
// Fields carry the profile key names; arrays group numbered keys.
struct SensorSettings {
    // PLC conversion
    double PlcConvA[12] = {};       // PlcConv0A..PlcConv11A
    double PlcConvB[12] = {};       // PlcConv0B..PlcConv11B
    int PlcConvCrtmUnit = 0;
    int PlcConvGizi = 3;
    int PlcConvLog = 5;
    double SubPlcConv = 0.5;
    int PlcConvLOGA = 1;
    // identity and start
    int Type = 1;                   // index into the sensor-type table
    int Start = 0;                  // 0 connect only, 1 filament on, 2 start measurement
    int Check = 0;                  // connect at start (Ctrl held) / from the setting dialog
    int TypeGM = 1;                 // head option / model family 1..5
    std::string SaveFolder;         // always ends with a separator
    // sensitivities
    double SensSEM1 = 1e-5, SensSEM2 = 1e-7;
    double SensFC1 = 1e-2, SensFC2 = 1e-9;
    int SensFCCalibFirst = 1;
    // analog inputs and gauges
    int Ana1Type = 0, Ana1PRange = 8, Ana1Tmax = 1000, Ana1Tmin = 0;
    double Ana1A = 1.0, Ana1B = 0.0;
    double RemotePress = 5.00e-3, RemotePressEnd = 5.00e-3;
    // Thresholds of the "PG" gauge, which the gauge list never offers: kept,
    // written back and only reported in the host header.
    double RemotePressPG = 1.0, RemotePressPGEnd = 1.6;
    // Start and stop pressures of gauge kind 2 (the "TRD250" gauge); what
    // the measurement documents call their second pair of thresholds.
    double RemotePressVK4 = 1.0, RemotePressVK4End = 1.6;
    double RemotePress_DPGA_1D = 5.00e+1, RemotePress_DPGA_1D_END = 1.00e+2;
    double RemotePress_DPGA_10D = 5.00e+2, RemotePress_DPGA_10D_END = 1.00e+3;
    double RemotePress_DPGA_100D = 5.00e+3, RemotePress_DPGA_100D_END = 1.00e+4;
    double RemotePress_DPGA_1000D = 5.00e+4, RemotePress_DPGA_1000D_END = 1.00e+5;
    int GaugeKind = 0, GaugeKind2 = 0;                         // 2 or 3 after loading
    int InterLockCondIG = 1, InterLockCondPG = 0, InterLockCondVK4 = 0, InterLockCondKT7 = 0;
    int InterLockCondHD_R5LOG = 1, InterLockCondDPGA = 0, InterLockCondVK4_DPGA = 1;
    int MesDelayTime = 5;                                      // s, 0..30
    int Ana2Type = 0, Ana2PRange = 8, Ana2Tmax = 1000, Ana2Tmin = 0;
    double Ana2A = 1.0, Ana2B = 0.0;
    // recipes: [0] current ("Recipe"), [1..6] last used per mode (RcpSCAN..RcpHeLeak)
    int RecipeNo[7] = {-1, -1, -1, -1, -1, -1, -1};
    // head switches
    int FilButton[3] = {1, 1, 1};   // FILButton bits 0 filament, 1 RF, 2 SEM
    int SEMHV = 100;
    int Collector = 0;
    int CollectorNotSet = 1;        // stored Collector was 999
    int Filament = 0;
    int AmpRange = 0;
    // vertical axes: sets 0..3 for ion current, set 0 also for pressure and concentration
    int Top1C[4] = {1, 1, 1, 1}, Top2C[4] = {-6, -2, -2, -2};
    int Bottom1C[4] = {1, 1, 1, 1}, Bottom2C[4] = {-12, -8, -8, -8};
    int Top1P0 = 1, Top2P0 = -2, Bottom1P0 = 1, Bottom2P0 = -8;
    int Top1M0 = 1, Top2M0 = 8, Bottom1M0 = 1, Bottom2M0 = 0;
    int Log[4] = {1, 1, 1, 1};
    // traces
    int ScanTrace[3] = {1, 1, 1};   // ScanT, Scan1, Scan2
    int TrendTrace[3] = {1, 1, 1};  // TrendT, Trend1, Trend2
    int TrendPlc[13] = {};
    int ScanTraceCount = 0;         // derived: shown Scan traces
    int TrendTraceCount = 0;        // derived: shown Trend traces incl. PLC
    int TrendinScan = 0;
    std::array<int, kTraceIds> TrendinScanCh{};    // 1..409
    std::array<int, kTraceIds> TrendinScanMass{};  // 1..409
    int TrendinScanRatio = 2;
    int DispFMassScan = 2, DispLMassScan = 200, CursorScan = 2;
    int DispFMassAnalog = 2, DispLMassAnalog = 200, CursorAnalog = 2;
    // The profile held no last shown mass: the connect takes the type's
    // highest mass number instead of 200.
    int DispLMassScanNotSet = 1, DispLMassAnalogNotSet = 1;
    int H_Scale = 0;
    int DispScanNum = 1, DispTrendNum = 1, DispAnalogNum = 1;
    int BaseLine_TVL = 1, BaseLine_OTH = 0, BaseLine_ForScan = 0;
    int MarkCh[21] = {};            // 1..20
    int BarinTrendRatio = 2;
    int BarinTrendCh[24] = {};
    int BarinTrendChPlc[13] = {};
    int ANYMassNo = 44;
    double TpCoef = 1.00;           // key TpCoef<n>
    int AnaPipeProtectScan = 1, AnaPipeProtectTrend = 0;
    int AnaPipeProtectWar = 1, AnaPipeProtectOff = 1;
    int AnaPipeProtectWarLPX = 0, AnaPipeProtectOffLPX = 1;
    int DispErrWarBar = 1;
    int Fil1_Time_Alarm = 0, Fil2_Time_Alarm = 0, Sem_Time_Alarm = 0;
    // Ar coefficient state (cleared at start)
    int ArCoefFlag = 0, ArCoefCh1 = 0, ArCoefCh2 = 0;
    // emission-current code, read at connect, copied back when the document closes
    int EmissionCurrent = 0;
};

// The automatic start/stop pressures a measurement document copies: the
// ion gauge's pair, and the pair of gauge kind 2 (the profile's "VK4" keys,
// never the "PG" ones).
struct AutoStartPressures {
    double Start, End;            // "RemotePress", "RemotePressEnd"
    double Kind2Start, Kind2End;  // "RemotePressVK4", "RemotePressVK4End"
};
inline AutoStartPressures AutoStartPressuresOf(const SensorSettings& s) {
    return {s.RemotePress, s.RemotePressEnd, s.RemotePressVK4, s.RemotePressVK4End};
}

// Live state of one sensor's link. Fields written by command threads (or by
// the PLC poll thread) and read on the main thread are atomics.
struct SensorLinkState {
    std::atomic<int> Connected{0};
    std::atomic<int> DataRequestBusy{0};     // a data, degas or gauge request is in flight
    std::atomic<int> SecondBusy{0};          // status-check ("ES") busy
    std::atomic<int> GaugeBusy{0};           // an "AN" exchange is in flight
    std::atomic<int> Measuring{0};
    std::atomic<int> ExpectedReplyLength{0};
    std::atomic<int> DegasCode{0};
    std::atomic<int> DeferralCount{0};       // fair request queue
    std::atomic<int> StopFailed{0};          // the "SP" command thread failed
    std::atomic<int> StopRequested{0};       // the stop ("SP") of the measurement is under way
    std::atomic<int> StartDeferral{0};       // automatic start waits for the filament
    std::atomic<int> StartPending{0};        // the start ("ST") is asked and not yet answered
    std::atomic<int> StopAfterStart{0};      // a stop came while the start was not yet answered
    CVarnixMVXDoc* Doc = nullptr;            // null while not connected
    sensorwindow::CChildFrame* Frame = nullptr;  // set only while the sensor's window lives
    std::string SensorLabel;                 // "#%02d"
    std::string ControlUnitVersion = "Corvane Control Unit Ver.     ";
    std::string ControlUnitSerial;
    // What this sensor's connects read from its unit: the numeric version of
    // the last good "VR" (kept from one connect to the next) and whether the
    // "CS" reply named a unit with the extended Analog sweep.
    double LastControlUnitVersion = 0.0;
    int ExtendedTypeReply = 0;
    // The sensor's own Local/Remote change asks no question (it is one of
    // the sensors a "Change mode for other sensors" run switches now).
    int ModeChangeQuestionOff = 0;
    // plant values exchanged with the PLC poll thread
    std::atomic<int> Fil1OnHours{0}, Fil2OnHours{0};
    std::atomic<int> Fil1ResetRequest{0}, Fil2ResetRequest{0};
    std::atomic<int> Fil1ResetDone{0}, Fil2ResetDone{0};
    std::atomic<int> LastReplyMillisecond{0};  // written by the data-request thread
    std::atomic<int> HostChamberPressure{0};   // the host supplies TP(Host)
    // document state published by the main window's thread for the PLC
    // link's worker and command threads, which never read a document
    std::atomic<int> PlcDocPresent{0}, PlcMode{0}, PlcRemote{0}, PlcStartedRemotely{0};
    std::atomic<int> PlcCommType{0}, PlcFilamentOn{0}, PlcErrorStop{0};
    char HeCalibToday[20] = {};                // "%4d/%02d/%02d"
    int UnitChanged = 0;                       // set for all sensors when the unit changes
    // He calibration log window
    int HeLogOpen = 0;
    CHistoryDoc* HeLogDoc = nullptr;
    CFrameWnd* HeLogFrame = nullptr;
};

// Address table; arrays indexed by sensor number - 1. Addresses are IPv4 in
// host order (first octet in the top byte). The transport reads Effective
// from its own threads.
struct SensorAddress {
    std::array<std::atomic<std::uint32_t>, kMaxSensors> Effective{};
    std::array<std::uint32_t, kMaxSensors> sSensor{};      // standard
    std::array<std::uint32_t, kMaxSensors> oSensor{};      // optional
    std::array<int, kMaxSensors> IpTypeSensor{};           // 0 standard, 1 optional
};

// Ver.1 analog output board: one assignment per sensor ("AnalogOut.INI").
struct AnalogOutputAssignment {
    int OutFlag = 0;
    int OutCHNo = 1;
    int OutMassNo = 18;
    int OutRange = -6;
};

// Ver.2 analog output board: one per channel 1..4 ("AnalogOut2.INI").
struct AnalogOutput2Channel {
    int OutFlag = 0;
    int OutMassNo = 18;
};
