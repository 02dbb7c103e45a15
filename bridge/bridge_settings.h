#pragma once
// The bridge's two settings files, both in the program folder:
// CCLINK_PARAM.INI (board channel, network number, area code, the board
// addresses of sensors 1..8 and the log settings) and the main program's
// PLCIF.INI (the image addresses and chamber names of sensors 1..8).
#include <array>
#include <cstdint>
#include <string>

namespace plat {
class IniDocument;
}

namespace bridge {

inline constexpr int kBridgeSensors = 8;
inline constexpr char kParamFile[] = "CCLINK_PARAM.INI";
inline constexpr char kParamSection[] = "Setting Parameter";
inline constexpr std::uint64_t kMinLogDirSize = 1000;

struct BridgeSensor {
    // Board addresses (CCLINK_PARAM.INI).
    std::uint16_t Lifetime = 0, MassAddress = 0, BoardDorskAlarmAddress = 0;
    // Read with the others; no transfer uses them.
    std::uint16_t DataAddress = 0, RDataAddress = 0, BoardModeAddress = 0, DAlarmAddress = 0, RAlarmAddress = 0;
    // Image addresses (PLCIF.INI).
    std::uint16_t BaseAddress = 0, PPRatioAddress = 0, PPRatioAlarm2Address = 0, SPAlarmAddress = 0,
                  DorskAlarmAddress = 0, ModeAddress = 0;
    // The sensor's ChamberName<n> is not empty.
    bool Enabled = false;
};

struct BridgeSettings {
    std::int16_t Channel = 151;
    std::int32_t NetworkNo = 0;
    std::int32_t AreaCode = 0xFF;
    int LogFlag = 1;
    std::uint64_t LogDirSize = 12000000;
    // The configured LogDirSize was under 1000 and was raised (the caller
    // shows its box once).
    bool LogDirSizeRaised = false;
    std::array<BridgeSensor, kBridgeSensors> Sensor{};  // sensor n at [n-1]
};

// "10" and "0x10" are both 16; other characters end the number; nothing
// readable is 0. Keeps the low 32 bits.
std::int32_t ParseHexSetting(const std::string& text);
// The leading decimal number of a text as a 64-bit value (0 when none).
std::int64_t ParseInt64Setting(const std::string& text);

// LogFlag and LogDirSize of [Setting Parameter].
void ReadLogSettings(const plat::IniDocument& param, BridgeSettings& s);
// Channel, network, area code and the board addresses.
void ReadParamFile(const plat::IniDocument& param, BridgeSettings& s);
// The image addresses and the enabled flags of sensors 1..8.
void ReadAddressFile(const plat::IniDocument& plcif, BridgeSettings& s);

// Both files of `programFolder` (ends with '/').
BridgeSettings ReadBridgeSettings(const std::string& programFolder);

}  // namespace bridge
