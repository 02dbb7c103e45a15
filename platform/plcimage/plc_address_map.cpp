/*
 * Reads PLC word addresses, flags and thresholds from an INI document into a PlcAddressMap, and
 * reports which configured output groups fall outside a sensor's block. ReadAddressMap walks
 * kPlcAddressKeys once per sensor, so that table ties each INI key to its struct field.
 * OutputsOutsideBlock takes one sensor's addresses and relies on 0 meaning not configured, which
 * is what missing or out-of-range sensor entries become.
 */
#include "platform/plcimage/plc_address_map.h"

#include <cstdlib>

#include "platform/core/ini_file.h"
#include "platform/core/paths.h"

namespace plcimage {

using S = PlcSensorAddresses;
// Each key is the exact text looked up in the INI document, odd spellings included; changing one
// here alone would make existing entries read as 0. A new address needs a row and a larger array
// size.
const std::array<PlcAddressKey, 27> kPlcAddressKeys = {{
    {"PressAddress", &S::PressAddress},
    {"ValbeAddress", &S::ValbeAddress},
    {"SubstrateAddress", &S::SubstrateAddress},
    {"DegasAddress", &S::DegasAddress},
    {"BaseAddress", &S::BaseAddress},
    {"PPRatioAddress", &S::PPRatioAddress},
    {"SPAlarmAddress", &S::SPAlarmAddress},
    {"DorskAlarmAddress", &S::DorskAlarmAddress},
    {"ModeAddress", &S::ModeAddress},
    {"RcpUnitAddress", &S::RcpUnitAddress},
    {"DegasCompAddress", &S::DegasCompAddress},
    {"Dorsk_FilRfAddress", &S::Dorsk_FilRfAddress},
    {"TotalPressAddress", &S::TotalPressAddress},
    {"CalibStartAddress", &S::CalibStartAddress},
    {"CalibStatusAddress", &S::CalibStatusAddress},
    {"LocalRemoteAddress", &S::LocalRemoteAddress},
    {"Fil1ONIntegralTimeAddress", &S::Fil1ONIntegralTimeAddress},
    {"Fil2ONIntegralTimeAddress", &S::Fil2ONIntegralTimeAddress},
    {"Fil1ResetFlagAddress", &S::Fil1ResetFlagAddress},
    {"Fil2ResetFlagAddress", &S::Fil2ResetFlagAddress},
    {"Fil1ResetAnsAddress", &S::Fil1ResetAnsAddress},
    {"Fil2ResetAnsAddress", &S::Fil2ResetAnsAddress},
    {"IdleProcessAddress", &S::IdleProcessAddress},
    {"DischargeAddress", &S::DischargeAddress},
    {"GasAlarmAddress", &S::GasAlarmAddress},
    {"StepAddress", &S::StepAddress},
    {"CalcResultAddress", &S::CalcResultAddress},
}};

namespace {

// The default is text so that it takes the same path as a stored value. strtod stops at the first
// character it cannot use: "5x" gives 5, and text with no leading number gives 0, not the default.
float threshold(const plat::IniDocument& ini, const std::string& section, const char* key, const char* def) {
    std::string text = ini.getString(section, key, def, 32);
    return float(std::strtod(text.c_str(), nullptr));
}

}  // namespace

PlcAddressMap ReadAddressMap(const plat::IniDocument& ini, bool perSensorDoorValves) {
    PlcAddressMap m;
    const char* dv = "AddressDoorValve";
    // Only one of the two door-valve forms is filled; the other keeps what PlcAddressMap starts
    // with. Keys count from 1 and the array from 0, so DoorValveAddress1 lands in index 0.
    if (perSensorDoorValves) {
        for (int n = 1; n <= kPlcSensors; ++n)
            m.DoorValveAddress[n - 1] = ini.getInt(dv, "DoorValveAddress" + std::to_string(n), 0);
    } else {
        m.DoorValve.H2B = ini.getInt(dv, "DoorValveAddress_H2B", 0);
        m.DoorValve.S3A = ini.getInt(dv, "DoorValveAddress_S3A", 0);
        m.DoorValve.S3B = ini.getInt(dv, "DoorValveAddress_S3B", 0);
        m.DoorValve.S4A = ini.getInt(dv, "DoorValveAddress_S4A", 0);
        m.DoorValve.S4B = ini.getInt(dv, "DoorValveAddress_S4B", 0);
        m.DoorValve.S5A = ini.getInt(dv, "DoorValveAddress_S5A", 0);
        m.DoorValve.S5B = ini.getInt(dv, "DoorValveAddress_S5B", 0);
        m.DoorValve.STA = ini.getInt(dv, "DoorValveAddress_STA", 0);
    }
    for (int n = 1; n <= kPlcSensors; ++n) {
        std::string section = "AddressSensor" + std::to_string(n);
        for (const PlcAddressKey& k : kPlcAddressKeys) {
            // Groups of words follow each address, so one beyond any device's
            // range (or negative) would run past the integers; it counts as
            // not configured.
            const int address = ini.getInt(section, k.key, 0);
            // The member access in k.field binds tighter than .*, so this is Sensor[n -
            // 1].*(k.field). An address equal to kMaxWordAddress is kept; one more, or -1, becomes
            // 0.
            m.Sensor[n - 1].*k.field = address >= 0 && address <= kMaxWordAddress ? address : 0;
        }
        std::string option = "OptionSensor" + std::to_string(n);
        // Both flags default to 1, unlike the addresses, so a missing key leaves them set.
        m.SubNo_Flag[n - 1] = ini.getInt(option, "SubNo_Flag", 1);
        m.LotId_Flag[n - 1] = ini.getInt(option, "LotId_Flag", 1);
    }
    m.WATCH_DOC = ini.getInt("Configuration", "WATCH_DOC", 0);
    // Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
    m.WATCH_DOC_Ver3 = ini.getInt("Configuration", "WATCH_DOC_Ver3", 0) & 0xFFFF;
    m.STLotId_Max = ini.getInt("Configuration", "STLotId_Max", 0);
    m.CCLinkIE_Check = ini.getInt("Configuration", "CCLinkIE_Check", 0);
    for (int k = 1; k <= 10; ++k)
        m.LotIDAddress[k - 1] = ini.getInt("Configuration", "LotIDAddress" + std::to_string(k), 0);
    m.Lot_Glass_ID_Enable = ini.getInt("Lot_Glass_ID", "Lot_Glass_ID_Enable", 0);
    for (int n = 1; n <= kPlcSensors; ++n)
        m.LotIDStrAddress[n - 1] = ini.getInt("Lot_Glass_ID", "LotIDStrAddress" + std::to_string(n), 0);
    for (int n = 1; n <= kPlcSensors; ++n)
        m.GlassIDStrAddress[n - 1] = ini.getInt("Lot_Glass_ID", "GlassIDStrAddress" + std::to_string(n), 0);
    for (int n = 1; n <= kPlcSensors; ++n) {
        std::string section = "PRESS_THREASH" + std::to_string(n);
        m.TVL[n - 1] = threshold(ini, section, "TVL", "1.2");
        m.OtherThanTVL[n - 1] = threshold(ini, section, "OtherThanTVL", "0.01");
    }
    return m;
}

std::vector<OutputGroup> OutputsOutsideBlock(const PlcSensorAddresses& a, int blockWords, int alarmRows,
                                             int calcWords) {
    // Only these groups are checked, and those outside come back in this order; PressAddress, for
    // one, is not examined.
    const OutputGroup groups[] = {
        {"PPRatioAddress", a.PPRatioAddress, 4},
        {"SPAlarmAddress", a.SPAlarmAddress, alarmRows},
        {"DorskAlarmAddress", a.DorskAlarmAddress, 1},
        {"ModeAddress", a.ModeAddress, 1},
        {"RcpUnitAddress", a.RcpUnitAddress, 1},
        {"DegasCompAddress", a.DegasCompAddress, 1},
        {"Dorsk_FilRfAddress", a.Dorsk_FilRfAddress, 2},
        {"TotalPressAddress", a.TotalPressAddress, 1},
        {"CalibStatusAddress", a.CalibStatusAddress, 1},
        {"LocalRemoteAddress", a.LocalRemoteAddress, 1},
        {"Fil1ONIntegralTimeAddress", a.Fil1ONIntegralTimeAddress, 1},
        {"Fil2ONIntegralTimeAddress", a.Fil2ONIntegralTimeAddress, 1},
        {"Fil1ResetAnsAddress", a.Fil1ResetAnsAddress, 1},
        {"Fil2ResetAnsAddress", a.Fil2ResetAnsAddress, 1},
        {"GasAlarmAddress", a.GasAlarmAddress, 2},
        {"CalcResultAddress", a.CalcResultAddress, calcWords},
    };
    std::vector<OutputGroup> outside;
    for (const OutputGroup& g : groups) {
        // Without this skip, an address left at 0 would lie below a positive BaseAddress and be
        // reported as outside.
        if (g.address == 0 || g.words <= 0)
            continue;
        // Offset from the block start, widened so the subtraction cannot overflow int. With
        // BaseAddress 1000 and 100 block words, 4 words at 1096 fit (96 + 4 = 100), but at 1097
        // they do not (101).
        const long long first = (long long)g.address - a.BaseAddress;
        if (first < 0 || first + g.words > blockWords)
            outside.push_back(g);
    }
    return outside;
}

// No separator is added, so programFolder must already end with one.
std::string AddressFilePath(const std::string& programFolder) { return programFolder + "PLCIF.INI"; }

}  // namespace plcimage
