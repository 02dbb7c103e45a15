// Program INI file: the installation options, read in three groups at start
// with the cross rules between them, the sensor addresses, the analog output
// settings files and the keys written back at exit.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>

#include "app/value_scan.h"
#include "app/varnix_app.h"
#include "platform/core/ini_file.h"

namespace {

using appscan::copyText;

constexpr const char* kSizeErrorCaption = "Size error";
constexpr const char* kQLogSizeMessage =
    "The maximum size of the folder for the communication log between PC <-> Sensors is less than "
    "1KByte. The size is changed to 1KByte.";
constexpr const char* kHLogSizeMessage =
    "The maximum size of the folder for the communication log between PC <-> HOST is less than "
    "1KByte. The size is changed to 1KByte.";
// Used both as the threshold and as the replacement value, so a corrected size passes the test at
// the next load.
constexpr std::int64_t kMinLogFolderSize = 1000;

// A folder size below 1 KB (or a negative one, which would make every log
// file count as over the limit and be deleted) is raised to 1,000 bytes.
bool folderSizeTooSmall(std::int64_t v) { return v < kMinLogFolderSize; }

std::string dotted(std::uint32_t a) {
    // The longest dotted text needs 15 characters and the terminator. The argument is in host
    // order, with the first number in the top byte.
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xffu, (a >> 16) & 0xffu, (a >> 8) & 0xffu,
                  a & 0xffu);
    return buf;
}

// Dotted address text to host order. nullopt when the text is no address.
std::optional<std::uint32_t> parseAddress(const std::string& text) {
    in_addr addr{};
    // inet_aton reports failure apart from the address it stores, so the broadcast address stays
    // distinguishable from unparsable text.
    if (inet_aton(text.c_str(), &addr) == 0) return std::nullopt;
    return ntohl(addr.s_addr);
}

}  // namespace

// Built-in addresses: one private network, host number 10 + sensor number.
std::uint32_t CVarnixMVXApp::DefaultSensorAddress(int sensor) {
    // The unsigned literals matter: 192 shifted by 24 bits does not fit a signed 32-bit int. The
    // result is in host order like that of parseAddress; sensor 3 gets 13 as its last number.
    return (192u << 24) | (168u << 16) | (10u << 8) | static_cast<std::uint32_t>(10 + sensor);
}

namespace {

// An integer option read as it stands; the rules between options are applied
// after a group's table is read.
struct IntKey {
    // Pointer to the member that receives the value, so one loop can fill unrelated options and a
    // new plain option needs only a table row.
    int CVarnixMVXApp::*field;
    const char* section;
    const char* key;
    int fallback;
};

template <std::size_t N>
void readIntKeys(CVarnixMVXApp& app, const plat::IniDocument& ini, const IntKey (&keys)[N]) {
    // Each listed field is overwritten, so a group's corrections must follow this call, or they
    // would be lost.
    for (const IntKey& k : keys) app.*k.field = ini.getInt(k.section, k.key, k.fallback);
}

using A = CVarnixMVXApp;

// Plain integers of the first group. MultiAlarmFlag and StartUpStart are read separately because
// they depend on another option or are reduced to 0 or 1.
constexpr IntKey kGroup1Keys[] = {
    {&A::PlcFlag, "PLC", "PlcFlag", 0},
    {&A::ClusterFlag, "PLC", "ClusterFlag", 0},
    {&A::DorskFlag, "PLC", "DorskFlag", 0},
    {&A::CCLinkFlg, "CCLINK_IE", "CCLinkFlg", 0},
    {&A::AutoStartFlag, "CCLINK_IE", "AutoStartFlag", 0},
    {&A::MassValueOnlyOutPutMode, "PLC", "MassValueOnlyOutPutMode", 0},
    {&A::ScanModePLCEnableFlag, "PLC", "ScanModePLCEnableFlag", 0},
    {&A::ScanModePLC_ChannelMax, "PLC", "ScanModePLC_ChannelMax", 300},
    {&A::ScanModeAlarmPLCEnableFlag, "PLC", "ScanModeAlarmPLCEnableFlag", 0},
    {&A::OutputWordSizeOfSensor, "PLC", "OutputWordSizeOfSensor", 70},
    {&A::MakeResultFolder_AtRemote_Lot_f, "PLC", "MakeResultFolder_AtRemote_Lot_f", 1},
    {&A::MakeResultFolder_AtRemote_Glass_f, "PLC", "MakeResultFolder_AtRemote_Glass_f", 1},
    {&A::MakeResultFolder_AtRemote_Hour_f, "PLC", "MakeResultFolder_AtRemote_Hour_f", 1},
    {&A::NumberOfCalcToHost, "PLC", "NumberOfCalcToHost", 100},
    {&A::CommunicationType, "PLC", "CommunicationType", 0},
    {&A::Ver34TogetherFlag, "PLC", "Ver34TogetherFlag", 0},
};

constexpr IntKey kGroup2Keys[] = {
    {&A::PressUnit, "UNIT", "PressUnit", 0},
    {&A::BackgroundMassNo, "BackgroundMeasure", "BackgroundMassNo", 0},
    {&A::AutoMesFlag, "AutoMeasure", "AutoMesFlag", 0},
    {&A::WaitTime, "PLC", "WaitTime", 5},
    {&A::TolimarFlag, "TOLIMAR", "TolimarFlag", 0},
    {&A::VirtualFlag, "TOLIMAR", "VirtualFlag", 1},
    {&A::TavikFlag, "TAVIK", "TavikFlag", 0},
    {&A::Auto_CSV_Save_Flag, "AUTO_CSV_SAVE", "Auto_CSV_Save_Flag", 0},
    {&A::IL_CMD, "IL", "IL_CMD", 0},
    {&A::OPC_Server_Flg, "OPC_Server", "OPC_Server_Flg", 0},
    {&A::GasAlarmDisable, "ALARM_FUNCTION", "GasAlarmDisable", 0},
    {&A::CalcAlarmDisable, "ALARM_FUNCTION", "CalcAlarmDisable", 0},
    {&A::AutoMassCalibDisable, "AUTO_MASS_CALIBRATION", "Disable", 0},
    {&A::AnalogRecipe_ScanMax, "ANALOG_RECIPE_SETTING", "AnalogRecipe_ScanMax", 2500},
    {&A::InspectionFlag, "Inspection", "InspectionFlag", 0},
    {&A::DRN_Flg, "DRN", "DRN_Flg", 0},
};

// IGType is absent here because its fallback depends on TavikFlag, which a constant table cannot
// express.
constexpr IntKey kGroup3Keys[] = {
    {&A::WriteMultiplier, "TIMEOUT", "WriteMultiplier", 4},
    {&A::WriteConstant, "TIMEOUT", "WriteConstant", 500},
    {&A::ReadInterval, "TIMEOUT", "ReadInterval", 20},
    {&A::ReadMultiplier, "TIMEOUT", "ReadMultiplier", 4},
    {&A::ReadConstant, "TIMEOUT", "ReadConstant", 500},
    {&A::QLogFlag, "QMASSLOG", "QLogFlag", 1},
    {&A::MODE, "REMOTECOM", "MODE", 0},
    {&A::PORT, "REMOTECOM", "PORT", 2},
    {&A::HostBaudRate, "REMOTECOM", "HostBaudRate", 0},
    {&A::HostCOMFlag, "REMOTECOM", "HostCOMFlag", 0},
    {&A::HLogFlag, "REMOTECOM", "HLogFlag", 1},
    {&A::HeProofFlag, "HeProof", "HeProofFlag", 0},
    {&A::LinearityFlag, "Linearity", "LinearityFlag", 0},
    {&A::AnaOutFlag, "AnalogOut", "AnaOutFlag", 0},
    {&A::AnaOut2Flag, "AnalogOut2", "AnaOut2Flag", 0},
};

std::int64_t readFolderSize(const plat::IniDocument& ini, const char* section, const char* key,
                            const char* fallback) {
    // Read as text and converted to 64 bits, so a folder size is not bound to the range of int.
    return appscan::leadingInt64(ini.getString(section, key, fallback, 14));
}

}  // namespace

// Must run before LoadIniGroup2, whose rules test PlcFlag, CCLinkFlg and AutoStartFlag as read
// here.
void CVarnixMVXApp::LoadIniGroup1(const plat::IniDocument& ini) {
    readIntKeys(*this, ini, kGroup1Keys);
    // The PLC words of one sensor live in a row of 920 words: the block, the
    // two Scan blocks and the calculated values must fit in it.
    OutputWordSizeOfSensor = std::clamp(OutputWordSizeOfSensor, 1, 920);
    ScanModePLC_ChannelMax = std::clamp(ScanModePLC_ChannelMax, 1, 300);
    // Zero is allowed here, unlike for the two sizes above, which must be at least 1.
    NumberOfCalcToHost = std::clamp(NumberOfCalcToHost, 0, 100);
    copyText(ExeFileName, ini.getString("CCLINK_IE", "ExeFileName", "Nerovex.exe", sizeof ExeFileName));
    StartUpStart = ini.getInt("CCLINK_IE", "StartUpStart", 0) != 0 ? 1 : 0;
    // Five-condition alarms exist only with the PLC link.
    MultiAlarmFlag = PlcFlag ? ini.getInt("PLC", "MultiAlarmFlag", 0) : 0;
}

// The order of the rules matters, since later ones change flags that earlier ones test. The
// pressure unit is settled first, while PlcFlag and CCLinkFlg still hold their values from the
// file.
void CVarnixMVXApp::LoadIniGroup2(const plat::IniDocument& ini) {
    readIntKeys(*this, ini, kGroup2Keys);
    // Plant links work in Pa.
    if (PlcFlag || CCLinkFlg) PressUnit = 0;
    // The host-side sequencer replaces the PLC link.
    if (TolimarFlag) {
        // Clearing PlcFlag here also keeps the PLC rule at the end of LoadIniGroup3 from applying.
        AutoMesFlag = 1;
        PlcFlag = 0;
    }
    // Only a zero is replaced, so another AutoMesFlag value from the file survives this rule.
    if (CCLinkFlg && AutoStartFlag && AutoMesFlag == 0) AutoMesFlag = 1;
    VerCommentStr = ini.getString("VERSIONCOMMENT", "VerCommentStr", "???", 100);
    // The fallback marks a missing key. It is turned into an empty comment so that the marker
    // itself is not taken for one.
    if (VerCommentStr == "???") VerCommentStr.clear();
    copyText(Auto_CSV_Save_Path, ini.getString("AUTO_CSV_SAVE", "Auto_CSV_Save_Path", "C:\\Corvane\\CorvaneRGA",
                                               sizeof Auto_CSV_Save_Path));
    // The OPC server runs the CC-Link regime (the unit was already decided).
    if (OPC_Server_Flg == 1) {
        // Set after the unit rule on purpose: with PressUnit 1, OPC_Server_Flg 1 and both plant
        // links off in the file, PressUnit stays 1. Moving this block up would force it to 0.
        CCLinkFlg = 1;
        AutoStartFlag = 1;
        AutoMesFlag = 1;
    }
}

// Needs TavikFlag, TolimarFlag and PlcFlag as LoadIniGroup2 left them. It can show message boxes,
// so Messages() must be usable by the time it runs.
void CVarnixMVXApp::LoadIniGroup3(const plat::IniDocument& ini) {
    readIntKeys(*this, ini, kGroup3Keys);
    IGType = ini.getInt("IGType", "IGType", TavikFlag != 0 ? 2 : 1);
    QLogDirSize = readFolderSize(ini, "QMASSLOG", "QLogDirSize", "12000000");
    // Checked whether or not QLogFlag is on, while the host log size below is checked only with
    // the host link on.
    if (folderSizeTooSmall(QLogDirSize)) {
        Messages().messageBox(kQLogSizeMessage, kSizeErrorCaption, appmsg::Ok | appmsg::IconExclamation);
        QLogDirSize = kMinLogFolderSize;
    }
    if (MODE != 0 && MODE != 1) MODE = 0;  // only two line modes exist
    LoadSensorAddresses(ini);
    // Only one host link at a time.
    if (TavikFlag == 1) HostCOMFlag = 0;
    // Both exclusions come before the host log size check, so no size warning appears for a link
    // that has just been switched off.
    if (TolimarFlag) HostCOMFlag = 0;
    HLogDirSize = readFolderSize(ini, "REMOTECOM", "HLogDirSize", "4000000");
    if (HostCOMFlag && folderSizeTooSmall(HLogDirSize)) {
        Messages().messageBox(kHLogSizeMessage, kSizeErrorCaption, appmsg::Ok | appmsg::IconExclamation);
        HLogDirSize = kMinLogFolderSize;
    }
    if (TavikFlag == 1) AutoMesFlag = 1;  // the host data link drives measurements
    // The boards' settings files; the plant link opens the boards themselves
    // and then calls ApplyAnalogBoardRules.
    LoadAnalogOutSettings();
    // Fills the same DeviceName and BoardId as the call above, so with both options on, the values
    // of the second file remain.
    LoadAnalogOut2Settings();
    if (PlcFlag) AutoMesFlag = 1;  // the PLC link drives measurements
}

// Reads a standard and an optional address for each sensor and selects the effective one by type.
// Bad texts are collected and reported in one message after the loop, so several faulty entries do
// not produce a box each.
void CVarnixMVXApp::LoadSensorAddresses(const plat::IniDocument& ini) {
    badAddressSensors_.clear();
    for (int n = 1; n <= kMaxSensors; ++n) {
        char key[24];
        const auto readAddress = [&](const char* prefix) {
            std::snprintf(key, sizeof key, "%s%d", prefix, n);
            const std::string text = ini.getString("IPADDRESS", key, "???", 16);
            // A missing, empty or all-zero entry counts as not configured and gets the built-in
            // address without a warning.
            if (text == "???" || text.empty() || text == "0.0.0.0") return DefaultSensorAddress(n);
            if (auto a = parseAddress(text)) return *a;
            // An unparsable text must not become the broadcast address and be
            // written back at exit: the sensor keeps its built-in address.
            if (badAddressSensors_.empty() || badAddressSensors_.back() != n) badAddressSensors_.push_back(n);
            return DefaultSensorAddress(n);
        };
        const std::uint32_t standard = readAddress("sSensor");
        const std::uint32_t optional = readAddress("oSensor");
        std::snprintf(key, sizeof key, "IpTypeSensor%d", n);
        // Only the exact text "1" selects the optional address; a missing key or other text
        // selects the standard one.
        const int type = ini.getString("IPADDRESS", key, "???", 16) == "1" ? 1 : 0;
        Address.sSensor[n - 1] = standard;
        Address.oSensor[n - 1] = optional;
        Address.IpTypeSensor[n - 1] = type;
        // Derived from the three values above and not written back at exit. Code that changes an
        // address or the type must update this too. These arrays start at index 0, so sensor n is
        // at n - 1.
        Address.Effective[n - 1] = type == 1 ? optional : standard;
    }
    if (!badAddressSensors_.empty()) {
        std::string list;
        for (int n : badAddressSensors_) list += (list.empty() ? "" : ", ") + std::to_string(n);
        Messages().messageBox("The IP address of sensor " + list +
                                  " in the INI file is not a valid address. The default address is used.",
                              "IP address error", appmsg::Ok | appmsg::IconExclamation | appmsg::TaskModal);
    }
}

void CVarnixMVXApp::LoadAnalogOutSettings() {
    // With the option off, assignments and ranges are reset and the settings file is not opened.
    // AnaOut is indexed by the sensor number itself, from 1.
    if (AnaOutFlag == 0) {
        for (int n = 1; n <= kMaxSensors; ++n) AnaOut[n] = AnalogOutputAssignment{};
        AnaOutChannelRange.fill(0);
        return;
    }
    const plat::IniDocument ini = plat::IniDocument::load(SettingsFile("AnalogOut.INI"));
    copyText(DeviceName, ini.getString("BoardStatus", "DeviceName", "AIO000", sizeof DeviceName));
    BoardId = static_cast<std::int16_t>(ini.getInt("BoardStatus", "BoardId", 0));
    for (int n = 1; n <= kMaxSensors; ++n) {
        const std::string sec = "Sensor" + std::to_string(n);
        // Without its keys a sensor has output off and channel 1 preset, and OutFlag 0 keeps it
        // out of the range search below.
        AnaOut[n].OutFlag = ini.getInt(sec, "OutFlag", 0);
        AnaOut[n].OutCHNo = ini.getInt(sec, "OutCHNo", 1);
        AnaOut[n].OutMassNo = ini.getInt(sec, "OutMassNo", 18);
        AnaOut[n].OutRange = ini.getInt(sec, "OutRange", -6);
    }
    // A channel takes the range of the lowest-numbered sensor assigned to it.
    for (int ch = 1; ch <= 4; ++ch) {
        // Zero remains when no enabled sensor uses the channel. If sensors 2 and 5 both use
        // channel 3 with ranges -7 and -5, the break keeps -7.
        AnaOutChannelRange[ch] = 0;
        for (int n = 1; n <= kMaxSensors; ++n) {
            if (AnaOut[n].OutFlag && AnaOut[n].OutCHNo == ch) {
                AnaOutChannelRange[ch] = AnaOut[n].OutRange;
                break;
            }
        }
    }
}

void CVarnixMVXApp::LoadAnalogOut2Settings() {
    if (AnaOut2Flag == 0) {
        // Only the channel entries are reset here; the four signal numbers, DeviceName and BoardId
        // keep the values they had.
        for (int ch = 1; ch <= 4; ++ch) AnaOut2Ch[ch] = AnalogOutput2Channel{};
        return;
    }
    const plat::IniDocument ini = plat::IniDocument::load(SettingsFile("AnalogOut2.INI"));
    copyText(DeviceName, ini.getString("BoardStatus", "DeviceName", "AIO000", sizeof DeviceName));
    BoardId = static_cast<std::int16_t>(ini.getInt("BoardStatus", "BoardId", 0));
    for (int ch = 1; ch <= 4; ++ch) {
        const std::string sec = "Ch" + std::to_string(ch);
        AnaOut2Ch[ch].OutFlag = ini.getInt(sec, "OutFlag", 0);
        AnaOut2Ch[ch].OutMassNo = ini.getInt(sec, "OutMassNo", 18);
    }
    // The section names must keep this spelling to match the settings file; under another name the
    // lookups would return the fallback 0.
    SignalFilRf = static_cast<std::int16_t>(ini.getInt("DegitalInput", "SignalFilRf", 0));
    SignalMes = static_cast<std::int16_t>(ini.getInt("DegitalInput", "SignalMes", 0));
    SignalStatic = static_cast<std::int16_t>(ini.getInt("DegitalOutput", "SignalStatic", 0));
    SignalError = static_cast<std::int16_t>(ini.getInt("DegitalOutput", "SignalError", 0));
}

// Takes the result of opening the board, which is not known while the INI groups load. Clearing
// PlcFlag and TolimarFlag leaves the board's inputs in charge, and AutoMesFlag is already set
// before the PLC test at the end.
void CVarnixMVXApp::ApplyAnalogBoardRules(bool ver2BoardOpen) {
    if (ver2BoardOpen) {  // the Ver.2 board's inputs drive measurements
        AnalogOut2Ready = 1;
        AutoMesFlag = 1;
        PlcFlag = 0;
        TolimarFlag = 0;
    }
    if (PlcFlag) AutoMesFlag = 1;  // the PLC link drives measurements
}

void CVarnixMVXApp::SettleAnalogBoard2(bool opened) {
    // The warning appears only when the option was requested but the board did not open. With the
    // option off, the rules below get false whatever was passed.
    if (AnaOut2Flag && !opened)
        Messages().messageBox(
            "Analog output board can not be initialized.Analog output option is not available.\nIf you use the "
            "option, please restart it to check the connection of analog output board.",
            "Recognition error Analog Output Board", appmsg::Ok | appmsg::IconExclamation | appmsg::TaskModal);
    ApplyAnalogBoardRules(AnaOut2Flag != 0 && opened);
}

// The three groups must run in this order because each relies on flags settled by the one before.
// The result only tells whether the file exists; without it the options take their fallbacks, and
// the rules between them still apply.
bool CVarnixMVXApp::LoadIniSettings() {
    const plat::IniDocument ini = plat::IniDocument::load(IniFile());
    LoadIniGroup1(ini);
    LoadIniGroup2(ini);
    LoadIniGroup3(ini);
    return ini.exists();
}

// Stores one optional address without waiting for exit. The caller must already have put it in
// Address.oSensor; the other sensors' entries and the address type are not set here. A sensor
// number out of range returns false before the file is loaded.
bool CVarnixMVXApp::WriteOptionalAddress(int n) {
    if (n < 1 || n > kMaxSensors)
        return false;
    const std::string path = IniFile();
    // Loaded afresh so that the single key is set on top of what the file holds now, not on the
    // state at program start.
    plat::IniDocument ini = plat::IniDocument::load(path);
    ini.setString("IPADDRESS", "oSensor" + std::to_string(n), dotted(Address.oSensor[std::size_t(n - 1)]));
    return plat::SaveSettingsFile(ini, path);
}

// Writes the settled values, not the texts once read: a raised log size or a built-in address used
// in place of a bad entry ends up in the file, so its warning does not return at the next start.
bool CVarnixMVXApp::WriteBackIniSettings() {
    const std::string path = IniFile();
    plat::IniDocument ini = plat::IniDocument::load(path);
    ini.setInt("UNIT", "PressUnit", PressUnit);
    ini.setInt("QMASSLOG", "QLogFlag", QLogFlag);
    ini.setString("QMASSLOG", "QLogDirSize", std::to_string(QLogDirSize));
    // When the link is off, also when another host option forced it off, these keys are not set,
    // so the user's port and log choices are kept.
    if (HostCOMFlag) {
        ini.setInt("REMOTECOM", "PORT", PORT);
        ini.setInt("REMOTECOM", "HLogFlag", HLogFlag);
        ini.setString("REMOTECOM", "HLogDirSize", std::to_string(HLogDirSize));
    }
    for (int n = 1; n <= kMaxSensors; ++n) {
        const std::string num = std::to_string(n);
        ini.setString("IPADDRESS", "sSensor" + num, dotted(Address.sSensor[n - 1]));
        ini.setString("IPADDRESS", "oSensor" + num, dotted(Address.oSensor[n - 1]));
        ini.setInt("IPADDRESS", "IpTypeSensor" + num, Address.IpTypeSensor[n - 1]);
    }
    return plat::SaveSettingsFile(ini, path, plat::WriteAt::Background);
}
