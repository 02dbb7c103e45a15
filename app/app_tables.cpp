// Start-up tables: sensor types, gas names, chamber and equipment names,
// peak-alarm gas definitions and the graph layout.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/value_scan.h"
#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"

const char* const LayoutMatrix::kCommonKeys[kLayoutCommonValues] = {
    "COMMON_SET", "H_SCALE", "SUB_DATA",
    "BOTTOM_PARTIAL_1", "BOTTOM_PARTIAL_2", "TOP_PARTIAL_1", "TOP_PARTIAL_2",
    "BOTTOM_TP_1", "BOTTOM_TP_2", "TOP_TP_1", "TOP_TP_2",
    "BOTTOM_ANA1_1", "BOTTOM_ANA1_2", "TOP_ANA1_1", "TOP_ANA1_2",
    "BOTTOM_ANA2_1", "BOTTOM_ANA2_2", "TOP_ANA2_1", "TOP_ANA2_2",
    "LOG", "LOG_TP", "LOG_ANA1", "LOG_ANA2",
};
const char* const LayoutMatrix::kCommonDefaults[kLayoutCommonValues] = {
    "0", "0", "0",
    "1", "-15", "1", "5",
    "1", "-15", "1", "5",
    "1", "-10", "1", "-1",
    "1", "-10", "1", "-1",
    "0", "0", "0", "0",
};

namespace {

using appscan::copyText;

constexpr const char* kGasCaption = "gas file error";
constexpr int kDefaultMatrixX = 8;
constexpr int kDefaultMatrixY = 4;

// One [SensorType] line into `e`; false when fewer than 18 values parse.
bool parseSensorType(const std::string& text, SensorTypeEntry& e) {
    const appscan::NamedLine line = appscan::splitNamedLine(text, 20);
    copyText(e.name, line.name);
    appscan::ValueScanner sc(line.values);
    std::int32_t v[18];
    for (int i = 0; i < 18; ++i)
        if (!sc.nextInt(v[i])) return false;
    const auto s16 = [](std::int32_t x) { return static_cast<std::int16_t>(x); };
    e.commandMode = s16(v[0]);
    e.minMass = s16(v[1]);
    e.maxMass = s16(v[2]);
    e.typeParam4 = v[3];
    e.semPresent = v[4];
    e.semSettingLow = s16(v[5]);
    e.semVoltLow = s16(v[6]);
    e.semSettingHigh = s16(v[7]);
    e.semVoltHigh = s16(v[8]);
    e.collectorSelectable = v[9];
    e.filamentCount = s16(v[10]);
    e.typeParam12 = s16(v[11]);
    e.totalPressureInput = v[12];
    e.ionVoltageMin = s16(v[13]);
    e.ionVoltageMax = s16(v[14]);
    e.typeParam16 = v[15];
    e.degasAvailable = v[16];
    e.defaultRecipe = v[17];
    // Command mode 2 counts the SEM settings in tenths.
    if (e.commandMode == 2) {
        e.semSettingLow = static_cast<std::int16_t>(e.semSettingLow * 10);
        e.semSettingHigh = static_cast<std::int16_t>(e.semSettingHigh * 10);
    }
    return true;
}

}  // namespace

bool CVarnixMVXApp::LoadSensorTypes(const plat::IniDocument& ini) {
    SensorTypeCount = 0;
    char key[8];
    for (int t = 0; t < kMaxSensorTypes; ++t) {
        std::snprintf(key, sizeof key, "Type%02d", t);
        const std::string text = ini.getString("SensorType", key, "???", 256);
        if (text.size() < 11) break;
        SensorTypeEntry entry{};
        const bool ok = parseSensorType(text, entry);
        // The name is copied even when the numbers fail, as the table reader
        // always did; the entry just does not count.
        std::memcpy(SensorTypes[t].name, entry.name, sizeof entry.name);
        if (!ok) break;
        SensorTypes[t] = entry;
        ++SensorTypeCount;
    }
    if (SensorTypeCount == 0) {
        Messages().messageBox("Because CorvaneRGA.INI is incorrect, CorvaneRGA cannot be started up.",
                              "INI file malfunction", appmsg::Ok | appmsg::IconExclamation | appmsg::TaskModal);
        return false;
    }
    return true;
}

void CVarnixMVXApp::RebuildGasNames() {
    std::memset(GasNames, 0, sizeof GasNames);
    for (int m = 0; m < kGasNames; ++m) std::snprintf(GasNames[m], kGasNameBytes, "%-6d", m);
}

void CVarnixMVXApp::LoadGasNames() {
    const std::string path = SettingsFile("GasName.fil");
    // There but unreadable: told once, the names numbered for this session,
    // and the file left for whoever can read it.
    if (plat::TellIfUnreadable(path)) {
        RebuildGasNames();
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        char buf[kGasNameFileSize];
        const std::size_t got = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        if (got == sizeof buf) {
            std::memcpy(GasNames, buf, sizeof buf);
            // Every reader prints an entry as a C string: a damaged file must
            // not let one run into the next entry or past the table.
            for (auto& entry : GasNames) entry[kGasNameBytes - 1] = 0;
            return;
        }
        Messages().messageBox(
            "Corvane RGA failed in reading gas name file (GasName.fil). The gas name is initialized by the mass number.",
            kGasCaption, appmsg::Ok | appmsg::IconExclamation | appmsg::TaskModal);
    } else {
        Messages().messageBox("Because GasName.fil is not found, The gas name is initialized by the mass number.",
                              kGasCaption, appmsg::Ok | appmsg::IconExclamation | appmsg::TaskModal);
    }
    RebuildGasNames();
    SaveGasNameFile(plat::WriteAt::Background);
}

bool CVarnixMVXApp::SaveGasNameFile(plat::WriteAt at) {
    return plat::WriteSettingsFile(SettingsFile("GasName.fil"),
                                   std::string_view(&GasNames[0][0], static_cast<std::size_t>(kGasNameFileSize)), at);
}

void CVarnixMVXApp::LoadChamberNames() {
    const plat::IniDocument ini = plat::IniDocument::load(SettingsFile("PLCIF.INI"));
    for (int n = 1; n <= kMaxSensors; ++n) {
        ChamberNames[n] = ini.getString("ChamberName", "ChamberName" + std::to_string(n), "", 100);
        copyText(ChamberNameTable[n - 1], ChamberNames[n]);
    }
    for (int n = 1; n <= kMaxSensors; ++n)
        EquipmentNames[n] = ini.getString("EquipmentName", "EquipmentName" + std::to_string(n), "", 64);
}

void CVarnixMVXApp::LoadPeakAlarm() {
    const plat::IniDocument ini = plat::IniDocument::load(SettingsFile("Peak_Alarm.INI"));
    NOIZE_RATE = appscan::leadingDouble(ini.getString("COMMON", "NOIZE_RATE", "100"));
    PEAK_JUDGE_RATE = appscan::leadingDouble(ini.getString("COMMON", "PEAK_JUDGE_RATE", "50"));
    for (int n = 1; n <= kPeakAlarmEntries; ++n) {
        const std::string sec = "PEAK_ALARM_" + std::to_string(n);
        // The field holds 16 characters without a terminating zero, and the
        // dialog accepts 16, so all 16 come back at start.
        const std::string name = ini.getString(sec, "GAS_NAME", "", 17);
        std::memset(PeakAlarm.Name[n - 1], 0, 16);
        std::memcpy(PeakAlarm.Name[n - 1], name.data(), std::min<std::size_t>(name.size(), 16));
        for (int k = 1; k <= 5; ++k) {
            PeakAlarm.MassNo[n - 1][k - 1] = ini.getInt(sec, "MASS_NUM_" + std::to_string(k), 0);
            PeakAlarm.Percent[n - 1][k - 1] =
                appscan::leadingDouble(ini.getString(sec, "PERCENT_" + std::to_string(k), "0"));
        }
    }
}

bool CVarnixMVXApp::SavePeakAlarm() {
    const std::string path = SettingsFile("Peak_Alarm.INI");
    plat::IniDocument ini = plat::IniDocument::load(path);
    for (int n = 1; n <= kPeakAlarmEntries; ++n) {
        const std::string sec = "PEAK_ALARM_" + std::to_string(n);
        // A 16-character name fills its field without a terminating zero.
        ini.setString(sec, "GAS_NAME", std::string(PeakAlarm.Name[n - 1], strnlen(PeakAlarm.Name[n - 1], 16)));
        for (int k = 1; k <= 5; ++k) {
            char pct[64];
            std::snprintf(pct, sizeof pct, "%3.1f", PeakAlarm.Percent[n - 1][k - 1]);
            ini.setString(sec, "MASS_NUM_" + std::to_string(k), std::to_string(PeakAlarm.MassNo[n - 1][k - 1]));
            ini.setString(sec, "PERCENT_" + std::to_string(k), pct);
        }
    }
    return plat::SaveSettingsFile(ini, path);
}

void CVarnixMVXApp::LoadGraphLayout() {
    const plat::IniDocument ini = plat::IniDocument::load(SettingsFile("Graph_Layout.INI"));
    // Each value as a 32-byte buffer holds it; a missing key takes its
    // default, given as the number its default text reads as. Names are
    // made in a buffer of their own: about 530 keys are read.
    const auto stored = [](const plat::IniDocument::Section& sec, std::string_view key) {
        std::optional<std::string_view> v = sec.find(key);
        if (v && v->size() > 31) *v = v->substr(0, 31);
        return v;
    };
    const auto value = [&](const plat::IniDocument::Section& sec, std::string_view key, int def) {
        const std::optional<std::string_view> v = stored(sec, key);
        return v ? plat::LeadingInt(*v) : def;
    };
    char name[32];
    const auto numbered = [&name](std::string_view prefix, int n) {
        std::memcpy(name, prefix.data(), prefix.size());
        char* end = std::to_chars(name + prefix.size(), name + sizeof(name), n).ptr;
        return std::string_view(name, std::size_t(end - name));
    };
    LayoutMatrix& L = Layout;
    const plat::IniDocument::Section matrix = ini.section("MATRIX");
    L.X = value(matrix, "X", 8);
    L.Y = value(matrix, "Y", 4);
    // The default cell of each sensor divides by the column count: a grid
    // without columns or rows takes the default grid.
    if (L.X <= 0) L.X = kDefaultMatrixX;
    if (L.Y <= 0) L.Y = kDefaultMatrixY;
    for (int n = 1; n <= kMaxSensors; ++n) {
        const plat::IniDocument::Section sec = ini.section(numbered("SENSOR", n));
        L.SensorX[n] = value(sec, "X", (n - 1) % L.X + 1);
        L.SensorY[n] = value(sec, "Y", (n - 1) / L.X + 1);
        L.DispEnable[n] = value(sec, "DispEnable", 1);
    }
    const plat::IniDocument::Section common = ini.section("COMMON");
    for (int i = 0; i < kLayoutCommonValues; ++i)
        L.CommonValue[i] = value(common, LayoutMatrix::kCommonKeys[i], plat::LeadingInt(LayoutMatrix::kCommonDefaults[i]));
    std::array<std::int32_t, 20> colors{};
    for (int c = 0; c < 20; ++c) colors[std::size_t(c)] = static_cast<std::int32_t>(DefaultChannelColor(c + 1));
    for (int i = 0; i < kLayoutTraces; ++i) {
        // A missing trace reads as "0 0 <default colour>".
        std::int32_t v[3] = {0, 0, colors[std::size_t(i % 20)]};
        if (const std::optional<std::string_view> text = stored(common, numbered("LAYOUT_DISP", i))) {
            appscan::ValueScanner sc(*text);
            v[2] = 0;
            for (auto& x : v)
                if (!sc.nextBlankSeparatedInt(x)) break;
        }
        L.TraceShown[i] = v[0];
        L.TraceBold[i] = v[1];
        L.TraceColor[i] = v[2];
    }
}
