#pragma once
// Per-sensor settings of the simulated units from a configuration file
// (`sensorsim --config FILE`), in the program's INI dialect:
//
//   [Sensor2]
//   Type=PNQ300,2,1,300,0,1,10,900,25,1600,1,2,0,1,30,100,0,1,72
//   CSForm=14          ; 14 (default), 13, or ET2F: how "CS" reports the type
//   CS=12111           ; or the data characters of "CS" as given
//   Version=VER131     ; six characters of "VR"
//   Serial=00077
//   FC=01234           ; the digits after "CD(FC)="; "none" leaves the field out
//   DP80=zero          ; every IM-AI row 0
//   ParameterField=DP45,17,201 ; field 17 (1..110) of parameter page "DP45" reads 201
//   Fault1=CN,Nak,1    ; command prefix, kind, times[, delay ms or parts]
//   Peak28=5e-9,10,2,0.01 ; current A[, step at reply, step factor, ramp per reply]
//   Steps28=3:10,6:1   ; with Peak28: from reply 3 ten times, from reply 6 back
//   Cycle28=1,1.1,1.2  ; with Peak28: reply k times the k-th factor, in turn
//   ValuesRunOn=1      ; the values go on from measurement to measurement (as the
//                      ; gas a unit measures does): peaks, steps and cycles count
//                      ; the data replies since it began serving, not since "ST"
//   Baseline=1e-13     ; every mass without a peak
//   TotalPressure=2.5e-4 ; Pa
//   Analog1=1.23       ; volts of analog input 1, also the gauge 1 of "AN" (Analog2
//                      ; likewise, gauge 2)
//   SemGain=1,0,100    ; SEM collector gain at a setting, and the settings per
//                      ; tenfold gain (here: 1 at SE0000, 10 at SE0100, ...)
//   ErrorFlags=16      ; reported by "ES" and as "1" in the data replies' status
//   TpSetpoint=1       ; the T.P. setpoint character of the data replies
//   Event1=after,40,Faults,16  ; after 40 data replies: a filament fault while it is on
//   Event2=at,5000,Silence     ; 5 s after it began serving: answers nothing
//   Event3=after,20,Analog1,5.50 ; after 20 data replies input 1 (and the gauge) reads 5.50 V
//   Event4=after,30,TotalPressure,5e-2 ; after 30 data replies the total pressure reads 5e-2 Pa
//                              ; actions: Errors,<flags> Faults,<flags> Silence Resume Analog1,<volts>
//                              ; TotalPressure,<Pa>
//   LossRate=0.05      ; share of requests left unanswered
//   SplitRate=0.02     ; share of replies sent in two datagrams
//   BadSumRate=0.01    ; share of replies with a wrong check sum
//   Seed=7             ; seed of those three (default: --seed and the unit number)
//   Silence=15000,600000,40000 ; silent 15 s every 10 min, the first time 40 s
//                              ; after it began serving (ms; every 0: once)
//
// A [SensorType] line gives the unit its command mode (the "DP1" form), its
// highest mass and its "CS" reply. A unit given no type answers "CS" with
// "ET2F0", which the program accepts for any type but takes for a unit
// without the extended Analog sweep.
#include <map>
#include <string>
#include <vector>

#include "tools/sensorsim/sim_engine.h"

namespace sensorsim {

struct SensorConfig {
    bool hasType = false;
    std::vector<int> typeValues;   // values 1..18 of the type line (index 0 = value 1)
    std::string csForm = "14";
    std::string cs;                // given "CS" data, overrides the type's
    std::string version, serial;
    bool hasFc = false;
    std::string fc;
    bool imAiZero = false;
    std::map<std::string, std::pair<int, int>> parameterFields;  // page -> (field, value)
    int fil1Hours = -1, fil2Hours = -1, semHours = -1;  // ON integral times; -1 the default
    char zr = 0;                   // '0' or '1': character 5 of the "ZR" reply
    std::vector<FaultRule> faults;
    std::vector<SimEvent> events;
    UnitFaults unitFaults;
    // Measured values (unset: the defaults of Generator::air()).
    std::map<int, Generator::Peak> peaks;
    bool hasBaseline = false, hasTotal = false, hasAnalog1 = false, hasAnalog2 = false;
    double baseline = 0, totalPressure = 0, analog1 = 0, analog2 = 0;
    bool hasSemGain = false;
    double semGain = 1, semGainSetting = 0, semGainDecade = 0;
    int errorFlags = -1;   // -1: unset
    int tpSetpoint = -1;
    bool valuesRunOn = false;
};

// The "CS" data characters of a type line (values 1..18) in a form:
// "14": "1", the highest mass's first digit ("0" for 50), the first digits
// of value 5, value 11 - 1 and value 17; "13": the four without the leading
// "1" (the 13-byte reply); "ET2F": "ET2F0".
std::string TypeReplyData(const std::vector<int>& values, const std::string& form);

// The sensor types a program folder gives `sensors`: each sensor's "Type"
// in the program's profile (section "Sensor<n>", default 1) names a line of
// the program INI file's [SensorType] section, which the unit then reports
// as a unit of that type does (its "CS" reply, its "DP1" form, its highest
// mass). A sensor whose type has no usable line is left out of `out`; the
// result names it with the reason.
std::map<int, std::string> ProgramSensorTypes(const std::string& iniPath, const std::string& profilePath,
                                              const std::vector<int>& sensors, std::map<int, SensorConfig>& out);

// "command, kind[, times[, delay or parts]]" (a `FaultN` value) into `r`
// (its sensor left as it was); false with `why` when it cannot be used.
bool ParseFaultRule(const std::string& text, FaultRule& r, std::string& why);

// One line of the `--control` file applied to the units while they serve:
// "Fault=<sensor>,<command>,<kind>[,times[,delay or parts]]" adds a fault
// rule (sensor 0: every unit), "Clear" ends every rule, "Restart=<sensor>"
// restarts a unit now (0: every unit), "Silence=<sensor>,<length ms>,
// <every ms>[,<first ms>]" sets the unit's spells of silence as its
// configuration's "Silence" does, counted from now (a run that places them
// after an event of its own rather than after the simulator's start). Empty
// lines and lines starting with ";" or "#" change nothing. False with `why`
// for a line it cannot use.
bool ApplyControlLine(SimEngine& engine, const std::string& line, std::string& why);

// Sections [Sensor1]..[Sensor32] of `path`. False with `error` on a file
// that cannot be read or a value that cannot be used.
bool LoadSimConfig(const std::string& path, std::map<int, SensorConfig>& out, std::string& error);

// A type line's values (1..18) into a unit: command mode, highest mass and
// the "CS" reply in `form` (TypeReplyData).
void ApplySensorType(SimSensor& sensor, const std::vector<int>& values, const std::string& form = "14");

// The settings into a unit, before it serves.
void ApplySensorConfig(SimSensor& sensor, const SensorConfig& config);

}  // namespace sensorsim
