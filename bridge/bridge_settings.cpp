/*
 * Reads both settings files into one BridgeSettings. ReadBridgeSettings loads them and passes each
 * to its readers, which fill separate fields, so missing entries simply take the defaults given at
 * each call. Numbers written as hexadecimal or 64-bit text go through the two parsers here.
 */
#include "bridge/bridge_settings.h"

#include <cctype>

#include "platform/core/ini_file.h"
#include "platform/plcimage/plc_address_map.h"

namespace bridge {

namespace {
constexpr std::size_t kTextBuffer = 100;  // texts are read into 100 characters
constexpr std::size_t kLogDirSizeBuffer = 14;  // at most 13 characters

// Keeps the low 16 bits without a range check: 70000 becomes 4464 and -1 becomes 65535.
std::uint16_t low16(int v) { return static_cast<std::uint16_t>(v); }
}  // namespace

std::int32_t ParseHexSetting(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    // Unsigned arithmetic makes overflow drop the high bits in a defined way. "-0x10" collects 16,
    // and 0 - 16 cast back to signed gives -16.
    std::uint32_t v = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // After tolower the letters a to f sort above '9', so one comparison separates them from
        // digits: 'c' gives 12.
        v = v * 16 + std::uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

std::int64_t ParseInt64Setting(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The test leaves room for any next digit, so v * 10 + 9 cannot overflow the signed value.
        if (v > (INT64_MAX - 9) / 10)
            return negative ? INT64_MIN : INT64_MAX;  // saturates like the integer reader
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

void ReadLogSettings(const plat::IniDocument& param, BridgeSettings& s) {
    s.LogFlag = param.getInt(kParamSection, "LogFlag", 1);
    const std::int64_t size = ParseInt64Setting(param.getString(kParamSection, "LogDirSize", "12000000",
                                                                kLogDirSizeBuffer));
    // Compared as signed numbers, so a negative size is raised too and the cast below only ever
    // sees a value of at least 1000. "500" and "-5" both give 1000 with the flag set.
    s.LogDirSizeRaised = size < std::int64_t(kMinLogDirSize);
    s.LogDirSize = s.LogDirSizeRaised ? kMinLogDirSize : std::uint64_t(size);
}

void ReadParamFile(const plat::IniDocument& param, BridgeSettings& s) {
    const std::string channel = param.getString(kParamSection, "Channel", "151", kTextBuffer);
    s.Channel = static_cast<std::int16_t>(plat::LeadingInt(channel));
    // Read as hexadecimal even without a prefix: "10" means 16 here, whereas Channel is read as
    // decimal.
    s.NetworkNo = ParseHexSetting(param.getString(kParamSection, "NetworkNo", "0x00", kTextBuffer));
    s.AreaCode = ParseHexSetting(param.getString(kParamSection, "AreaCode", "0xFF", kTextBuffer));
    for (int n = 1; n <= kBridgeSensors; ++n) {
        const std::string sec = "AddressSensor" + std::to_string(n);
        BridgeSensor& b = s.Sensor[std::size_t(n - 1)];
        b.Lifetime = low16(param.getInt(sec, "Lifetime", 0));
        b.MassAddress = low16(param.getInt(sec, "MassAddress", 0));
        // Both files use the keys DorskAlarmAddress and ModeAddress in sections of the same name.
        // The values from this one go to the Board fields, so the two must not be mixed up.
        b.BoardDorskAlarmAddress = low16(param.getInt(sec, "DorskAlarmAddress", 0));
        b.DataAddress = low16(param.getInt(sec, "DataAddress", 0));
        b.RDataAddress = low16(param.getInt(sec, "RDataAddress", 0));
        b.BoardModeAddress = low16(param.getInt(sec, "ModeAddress", 0));
        b.DAlarmAddress = low16(param.getInt(sec, "DAlarmAddress", 0));
        b.RAlarmAddress = low16(param.getInt(sec, "RAlarmAddress", 0));
    }
}

void ReadAddressFile(const plat::IniDocument& plcif, BridgeSettings& s) {
    for (int n = 1; n <= kBridgeSensors; ++n) {
        const std::string sec = "AddressSensor" + std::to_string(n);
        BridgeSensor& b = s.Sensor[std::size_t(n - 1)];
        b.BaseAddress = low16(plcif.getInt(sec, "BaseAddress", 0));
        b.PPRatioAddress = low16(plcif.getInt(sec, "PPRatioAddress", 0));
        // Derived, not configured: the second alarm sits 2 above the ratio address, so 100 gives
        // 102. The sum is cut to 16 bits again.
        b.PPRatioAlarm2Address = low16(b.PPRatioAddress + 2);
        b.SPAlarmAddress = low16(plcif.getInt(sec, "SPAlarmAddress", 0));
        b.DorskAlarmAddress = low16(plcif.getInt(sec, "DorskAlarmAddress", 0));
        b.ModeAddress = low16(plcif.getInt(sec, "ModeAddress", 0));
        // A sensor is switched on by its chamber name alone; its addresses may still all be 0.
        b.Enabled = !plcif.getString("ChamberName", "ChamberName" + std::to_string(n), "", kTextBuffer).empty();
    }
}

BridgeSettings ReadBridgeSettings(const std::string& programFolder) {
    BridgeSettings s;
    const plat::IniDocument param = plat::IniDocument::load(programFolder + kParamFile);
    ReadLogSettings(param, s);
    ReadParamFile(param, s);
    ReadAddressFile(plat::IniDocument::load(plcimage::AddressFilePath(programFolder)), s);
    return s;
}

}  // namespace bridge
