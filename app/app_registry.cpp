// Registry profile: general, print and colour settings and one section per
// sensor. Floats are stored as text ("%e" when written), colours as
// hexadecimal text "0x%06x" with red in the lowest byte.
#include <cstdio>
#include <string>

#include "app/value_scan.h"
#include "app/varnix_app.h"
#include "platform/core/registry_profile.h"

namespace {

const char* const kChannelColorDefaults[20] = {
    "0x0000ff", "0x00ff00", "0x00ffff", "0xff0000", "0xff00ff", "0xffff00", "0xff0080",
    "0xffff80", "0x80ff00", "0x80ffff", "0x80ff00", "0x8080ff", "0x80ff00", "0x80ff80",
    "0x80ffff", "0xff80ff", "0xff0080", "0xff00ff", "0xff8000", "0xff8080",
};
const char* const kPlcColorDefaults[kPlcColors] = {
    "0x404080", "0x4080ff", "0x808000", "0x804000", "0x400080", "0x6060ff", "0x5cb0e2",
    "0x008000", "0x408000", "0xa00000", "0x800080", "0x000040", "0x004080",
};
const char* const kRecipeKeys[7] = {"Recipe", "RcpSCAN", "RcpTrend", "RcpAnalog", "RcpCali", "RcpDeGas", "RcpHeLeak"};

std::string hexColor(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06x", static_cast<unsigned>(c));
    return buf;
}

std::string floatText(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%e", v);
    return buf;
}

// Typed reads of one section.
struct Section {
    plat::RegistryProfile& p;
    std::string name;
    int i(const std::string& key, int def) const { return p.getInt(name, key, def); }
    double f(const std::string& key, const char* def) const { return appscan::leadingDouble(p.getString(name, key, def)); }
    COLORREF color(const std::string& key, const char* def) const { return appscan::leadingHex(p.getString(name, key, def)); }
    void wi(const std::string& key, int v) const { p.writeInt(name, key, v); }
    void wf(const std::string& key, double v) const { p.writeString(name, key, floatText(v)); }
    void wc(const std::string& key, COLORREF v) const { p.writeString(name, key, hexColor(v)); }
};

std::string num(const char* prefix, int n, const char* suffix = "") {
    return std::string(prefix) + std::to_string(n) + suffix;
}

}  // namespace

COLORREF DefaultChannelColor(int channel1to20) {
    return appscan::leadingHex(kChannelColorDefaults[(channel1to20 - 1) % 20]);
}

void CVarnixMVXApp::LoadRegistrySettings() {
    plat::RegistryProfile& p = profile();
    Zoomed = p.getInt("General", "Zoomed", 1);
    LoadGeneralSettings(p);
    LoadPrintSettings(p);
    for (int n = 1; n <= kMaxSensors; ++n) LoadSensorSettings(p, n);
    LoadColorSettings(p);
}

void CVarnixMVXApp::LoadGeneralSettings(plat::RegistryProfile& p) {
    const Section s{p, "General"};
    PlcAdr = s.i("PlcAdr", 0);
    ComPort = s.i("ComPort", 0);
    BaudRate = s.i("BaudRate", 0);
    PeakSearch = s.i("PeakSearch", 1);
    StartUpDialog = s.i("StartUpDialog", 1);
    RecipeSelect = s.i("RecipeSelect", 1);
    const int colDefaults[4] = {40, 80, 150, 100};
    for (int c = 0; c < 4; ++c) RcpListCol[c] = s.i(num("RcpList Col", c), colDefaults[c]);
    ChamberSystem = s.i("ChamberSystem", 0);
    ArCoef = s.i("ArCoef", 0);
}

void CVarnixMVXApp::LoadPrintSettings(plat::RegistryProfile& p) {
    const Section s{p, "Print"};
    Orient = s.i("Orient", 2);
    PaperSize = s.i("PaperSize", 9);
    MarginTop = s.i("Margin Top", 1000);
    MarginBottom = s.i("Margin Bottom", 1000);
    MarginLeft = s.i("Margin Left", 1000);
    MarginRight = s.i("Margin Right", 1000);
    PrintLineWidth = s.i("Line Width", 2);
}

void CVarnixMVXApp::LoadSensorSettings(plat::RegistryProfile& p, int n) {
    const Section s{p, num("Sensor", n)};
    SensorSettings& d = Sensor[n];
    for (int k = 0; k < 12; ++k) d.PlcConvA[k] = s.f(num("PlcConv", k, "A"), "1.0");
    for (int k = 0; k < 12; ++k) d.PlcConvB[k] = s.f(num("PlcConv", k, "B"), "0.000");
    d.PlcConvCrtmUnit = s.i("PlcConvCrtmUnit", 0);
    d.PlcConvGizi = s.i("PlcConvGizi", 3);
    d.PlcConvLog = s.i("PlcConvLog", 5);
    d.SubPlcConv = s.f("SubPlcConv", "0.5");
    d.PlcConvLOGA = s.i("PlcConvLOGA", 1);
    d.Type = s.i("Type", 1);
    // The type indexes the 20-entry sensor-type table everywhere: a damaged
    // value must not reach past it.
    if (d.Type < 0 || d.Type >= kMaxSensorTypes) d.Type = 0;
    d.Start = s.i("Start", 0);
    d.Check = s.i("Check", 0);
    d.TypeGM = s.i("TypeGM", 1);
    d.SaveFolder = p.getString(s.name, "SaveFolder", ProgramFolder + num("S", n, "/"));
    if (d.SaveFolder.empty() || (d.SaveFolder.back() != '/' && d.SaveFolder.back() != '\\')) d.SaveFolder += '/';
    d.SensSEM1 = s.f("SensSEM1", "1e-5");
    d.SensSEM2 = s.f("SensSEM2", "1e-7");
    d.SensFC1 = s.f("SensFC1", "1e-2");
    d.SensFC2 = s.f("SensFC2", "1e-9");
    d.SensFCCalibFirst = static_cast<int>(appscan::leadingInt64(p.getString(s.name, "SensFCCalibFirst", "1")));
    d.Ana1Type = s.i("Ana1Type", 0);
    d.Ana1PRange = s.i("Ana1PRange", 8);
    d.Ana1Tmax = s.i("Ana1Tmax", 1000);
    d.Ana1Tmin = s.i("Ana1Tmin", 0);
    d.Ana1A = s.f("Ana1A", "1.0");
    d.Ana1B = s.f("Ana1B", "0.0");
    d.RemotePress = s.f("RemotePress", "5.00e-3");
    d.RemotePressEnd = s.f("RemotePressEnd", "5.00e-3");
    d.RemotePressPG = s.f("RemotePressPG", "1.0");
    d.RemotePressPGEnd = s.f("RemotePressPGEnd", "1.6");
    d.RemotePressVK4 = s.f("RemotePressVK4", "1.0");
    d.RemotePressVK4End = s.f("RemotePressVK4End", "1.6");
    d.RemotePress_DPGA_1D = s.f("RemotePress_DPGA_1D", "5.00e+1");
    d.RemotePress_DPGA_1D_END = s.f("RemotePress_DPGA_1D_END", "1.00e+2");
    d.RemotePress_DPGA_10D = s.f("RemotePress_DPGA_10D", "5.00e+2");
    d.RemotePress_DPGA_10D_END = s.f("RemotePress_DPGA_10D_END", "1.00e+3");
    d.RemotePress_DPGA_100D = s.f("RemotePress_DPGA_100D", "5.00e+3");
    d.RemotePress_DPGA_100D_END = s.f("RemotePress_DPGA_100D_END", "1.00e+4");
    d.RemotePress_DPGA_1000D = s.f("RemotePress_DPGA_1000D", "5.00e+4");
    d.RemotePress_DPGA_1000D_END = s.f("RemotePress_DPGA_1000D_END", "1.00e+5");
    d.GaugeKind = s.i("GaugeKind", (AutoMesFlag && TavikFlag == 0) ? 2 : 0);
    if (d.GaugeKind != 2 && d.GaugeKind != 3) d.GaugeKind = 3;
    d.GaugeKind2 = s.i("GaugeKind2", 0);
    if (d.GaugeKind2 != 2 && d.GaugeKind2 != 3) d.GaugeKind2 = 3;
    d.InterLockCondIG = s.i("InterLockCondIG", 1);
    d.InterLockCondPG = s.i("InterLockCondPG", 0);
    d.InterLockCondVK4 = s.i("InterLockCondVK4", 0);
    d.InterLockCondKT7 = s.i("InterLockCondKT7", 0);
    d.InterLockCondHD_R5LOG = s.i("InterLockCondHD_R5LOG", 1);
    d.InterLockCondDPGA = s.i("InterLockCondDPGA", 0);
    d.MesDelayTime = s.i("MesDelayTime", 5);
    if (d.MesDelayTime < 0 || d.MesDelayTime > 30) d.MesDelayTime = 5;
    d.InterLockCondVK4_DPGA = s.i("InterLockCondVK4_DPGA", 1);
    d.Ana2Type = s.i("Ana2Type", 0);
    d.Ana2PRange = s.i("Ana2PRange", 8);
    d.Ana2Tmax = s.i("Ana2Tmax", 1000);
    d.Ana2Tmin = s.i("Ana2Tmin", 0);
    d.Ana2A = s.f("Ana2A", "1.0");
    d.Ana2B = s.f("Ana2B", "0.0");
    for (int k = 0; k < 7; ++k) {
        // Recipe numbers index the recipe table; anything outside it is "none".
        d.RecipeNo[k] = s.i(kRecipeKeys[k], -1);
        if (d.RecipeNo[k] < -1 || d.RecipeNo[k] >= kRecipeSlots) d.RecipeNo[k] = -1;
    }
    const int fil = s.i("FILButton", 7);
    for (int b = 0; b < 3; ++b) d.FilButton[b] = (fil >> b) & 1;
    d.SEMHV = s.i("SEMHV", 100);
    d.Collector = s.i("Collector", 999);
    d.CollectorNotSet = d.Collector == 999 ? 1 : 0;
    if (d.CollectorNotSet) d.Collector = 0;
    d.Filament = s.i("Filament", 0);
    d.AmpRange = s.i("AmpRange", 0);
    d.Top1C[0] = s.i("Top1C0", 1);
    d.Top2C[0] = s.i("Top2C0", -6);
    d.Bottom1C[0] = s.i("Bottom1C0", 1);
    d.Bottom2C[0] = s.i("Bottom2C0", -12);
    d.Top1P0 = s.i("Top1P0", 1);
    d.Top2P0 = s.i("Top2P0", -2);
    d.Bottom1P0 = s.i("Bottom1P0", 1);
    d.Bottom2P0 = s.i("Bottom2P0", -8);
    d.Top1M0 = s.i("Top1M0", 1);
    d.Top2M0 = s.i("Top2M0", 8);
    d.Bottom1M0 = s.i("Bottom1M0", 1);
    d.Bottom2M0 = s.i("Bottom2M0", 0);
    d.Log[0] = s.i("Log0", 1);
    for (int k = 1; k <= 3; ++k) {
        d.Top1C[k] = s.i(num("Top1C", k), 1);
        d.Top2C[k] = s.i(num("Top2C", k), -2);
        d.Bottom1C[k] = s.i(num("Bottom1C", k), 1);
        d.Bottom2C[k] = s.i(num("Bottom2C", k), -8);
    }
    for (int k = 1; k <= 3; ++k) d.Log[k] = s.i(num("Log", k), 1);
    // Without the PLC link, automatic measurement shows no second trace.
    const bool hideSecond = PlcFlag == 0 && AutoMesFlag != 0;
    d.ScanTrace[0] = s.i("ScanT", 1);
    d.ScanTrace[1] = hideSecond ? 0 : s.i("Scan1", 1);
    d.ScanTrace[2] = s.i("Scan2", 1);
    d.TrendTrace[0] = s.i("TrendT", 1);
    d.TrendTrace[1] = hideSecond ? 0 : s.i("Trend1", 1);
    d.TrendTrace[2] = s.i("Trend2", 1);
    for (int k = 0; k < 13; ++k) d.TrendPlc[k] = s.i(num("TrendPlc", k), 0);
    d.ScanTraceCount = 0;
    d.TrendTraceCount = 0;
    for (int k = 0; k < 3; ++k) d.ScanTraceCount += d.ScanTrace[k] != 0;
    for (int k = 0; k < 3; ++k) d.TrendTraceCount += d.TrendTrace[k] != 0;
    for (int k = 0; k < 13; ++k) d.TrendTraceCount += d.TrendPlc[k] != 0;
    d.TrendinScan = s.i("TrendinScan", 0);
    for (int k = 1; k <= kScanTrendChannels; ++k) d.TrendinScanCh[k] = s.i(num("TrendinScanCh", k), 0);
    for (int k = 1; k <= kScanTrendChannels; ++k)
        d.TrendinScanMass[k] = s.i(num("TrendinScanMass", k), k == 301 ? 0 : k);
    d.TrendinScanRatio = s.i("TrendinScanRatio", 2);
    d.DispFMassScan = s.i("DispFMassScan", 2);
    d.DispLMassScan = s.i("DispLMassScan", 200);
    d.CursorScan = s.i("CursorScan", 2);
    d.DispFMassAnalog = s.i("DispFMassAnalog", 2);
    d.DispLMassAnalog = s.i("DispLMassAnalog", 200);
    d.CursorAnalog = s.i("CursorAnalog", 2);
    d.H_Scale = s.i("H_Scale", 0);
    d.DispScanNum = s.i("DispScanNum", 1);
    d.DispTrendNum = s.i("DispTrendNum", 1);
    d.DispAnalogNum = s.i("DispAnalogNum", 1);
    d.BaseLine_TVL = s.i("BaseLine_TVL", 1);
    d.BaseLine_OTH = s.i("BaseLine_OTH", 0);
    d.BaseLine_ForScan = s.i("BaseLine_ForScan", 0);
    for (int k = 1; k <= 20; ++k) d.MarkCh[k] = s.i(num("MarkCh", k), 0);
    d.BarinTrendRatio = s.i("BarinTrendRatio", 2);
    for (int k = 0; k < 24; ++k) d.BarinTrendCh[k] = s.i(num("BarinTrendCh", k), 0);
    for (int k = 0; k < 13; ++k) d.BarinTrendChPlc[k] = s.i(num("BarinTrendChPlc", k), 0);
    d.ANYMassNo = s.i("ANYMassNo", 44);
    d.TpCoef = s.f(num("TpCoef", n), "1.00");
    d.AnaPipeProtectScan = s.i("AnaPipeProtectScan", 1);
    d.AnaPipeProtectTrend = s.i("AnaPipeProtectTrend", 0);
    d.AnaPipeProtectWar = s.i("AnaPipeProtectWar", 1);
    d.AnaPipeProtectOff = s.i("AnaPipeProtectOff", 1);
    d.AnaPipeProtectWarLPX = s.i("AnaPipeProtectWarLPX", 0);
    d.AnaPipeProtectOffLPX = s.i("AnaPipeProtectOffLPX", 1);
    d.DispErrWarBar = s.i("DispErrWarBar", 1);
    d.Fil1_Time_Alarm = s.i("Fil1_Time_Alarm", 0);
    d.Fil2_Time_Alarm = s.i("Fil2_Time_Alarm", 0);
    d.Sem_Time_Alarm = s.i("Sem_Time_Alarm", 0);
    d.ArCoefFlag = 0;
    d.ArCoefCh1 = 0;
    d.ArCoefCh2 = 0;
}

void CVarnixMVXApp::LoadColorSettings(plat::RegistryProfile& p) {
    const Section s{p, "Color"};
    for (int k = 1; k <= 20; ++k) TrendChannelColor[k - 1] = s.color(num("ch", k), kChannelColorDefaults[k - 1]);
    TotalPresColor = s.color("Total", "0xff80ff");
    Analog1Color = s.color("analog1", "0xffff00");
    Analog2Color = s.color("analog2", "0xffff80");
    GridColor = s.color("Grid", "0x303030");
    MarkColor = s.color("Mark", "0x0000ff");
    IonCurrentColor = s.color("CalibP", "0x00ff00");
    CursorColor = s.color("Cursor", "0x00ff00");
    CalibrationColor = s.color("Calibrate", "0xffff00");
    for (int k = 0; k < kPlcColors; ++k) PlcColor[k] = s.color(num("Plc", k), kPlcColorDefaults[k]);
    for (int k = 0; k < 16; ++k) CustomColors[k] = s.color(num("user", k), "0xffffff");
    // These four are never read: every start uses the fixed colours.
    BackgroundColor = 0xffffff;
    LotBackColor = 0xffc0c0;
    BarColor = 0x0000ff;
    MeasuringColor = 0xff0000;
    const Section trace{p, "Color_forScan_TrendGraph"};
    const Section bold{p, "Bold_Color_forScan_TrendGraph"};
    for (int k = 1; k <= kScanTrendChannels; ++k)
        TraceColor[k] = trace.color(num("ch", k), kChannelColorDefaults[(k - 1) % 20]);
    for (int k = 1; k <= kScanTrendChannels; ++k)
        TraceBold[k] = static_cast<int>(appscan::leadingInt64(p.getString(bold.name, num("ch", k), "0")));
}

bool CVarnixMVXApp::SaveRegistrySettings() {
    plat::RegistryProfile& p = profile();
    p.writeInt("General", "Zoomed", Zoomed);
    SaveGeneralSettings(p);
    SavePrintSettings(p);
    for (int n = 1; n <= kMaxSensors; ++n) SaveSensorSettings(p, n);
    SaveColorSettings(p);
    return p.flush();
}

void CVarnixMVXApp::SaveGeneralSettings(plat::RegistryProfile& p) {
    const Section s{p, "General"};
    s.wi("PlcAdr", PlcAdr);
    s.wi("ComPort", ComPort);
    s.wi("BaudRate", BaudRate);
    s.wi("PeakSearch", PeakSearch);
    s.wi("StartUpDialog", StartUpDialog);
    s.wi("RecipeSelect", RecipeSelect);
    for (int c = 0; c < 4; ++c) s.wi(num("RcpList Col", c), RcpListCol[c]);
    s.wi("ChamberSystem", ChamberSystem);
    s.wi("ArCoef", ArCoef);
}

void CVarnixMVXApp::SavePrintSettings(plat::RegistryProfile& p) {
    const Section s{p, "Print"};
    s.wi("Orient", Orient);
    s.wi("PaperSize", PaperSize);
    s.wi("Margin Top", MarginTop);
    s.wi("Margin Bottom", MarginBottom);
    s.wi("Margin Left", MarginLeft);
    s.wi("Margin Right", MarginRight);
    s.wi("Line Width", PrintLineWidth);
}

void CVarnixMVXApp::SaveSensorSettings(plat::RegistryProfile& p, int n) {
    const Section s{p, num("Sensor", n)};
    const SensorSettings& d = Sensor[n];
    for (int k = 0; k < 12; ++k) s.wf(num("PlcConv", k, "A"), d.PlcConvA[k]);
    for (int k = 0; k < 12; ++k) s.wf(num("PlcConv", k, "B"), d.PlcConvB[k]);
    s.wi("PlcConvCrtmUnit", d.PlcConvCrtmUnit);
    s.wi("PlcConvGizi", d.PlcConvGizi);
    s.wi("PlcConvLog", d.PlcConvLog);
    s.wf("SubPlcConv", d.SubPlcConv);
    s.wi("PlcConvLOGA", d.PlcConvLOGA);
    s.wi("Type", d.Type);
    s.wi("Start", d.Start);
    s.wi("Check", d.Check);
    s.wi("TypeGM", d.TypeGM);
    p.writeString(s.name, "SaveFolder", d.SaveFolder);
    s.wf("SensSEM1", d.SensSEM1);
    s.wf("SensSEM2", d.SensSEM2);
    s.wf("SensFC1", d.SensFC1);
    s.wf("SensFC2", d.SensFC2);
    p.writeString(s.name, "SensFCCalibFirst", std::to_string(d.SensFCCalibFirst));
    s.wi("Ana1Type", d.Ana1Type);
    s.wi("Ana1PRange", d.Ana1PRange);
    s.wi("Ana1Tmax", d.Ana1Tmax);
    s.wi("Ana1Tmin", d.Ana1Tmin);
    s.wf("Ana1A", d.Ana1A);
    s.wf("Ana1B", d.Ana1B);
    s.wf("RemotePress", d.RemotePress);
    s.wf("RemotePressEnd", d.RemotePressEnd);
    s.wf("RemotePressPG", d.RemotePressPG);
    s.wf("RemotePressPGEnd", d.RemotePressPGEnd);
    s.wf("RemotePressVK4", d.RemotePressVK4);
    s.wf("RemotePressVK4End", d.RemotePressVK4End);
    s.wf("RemotePress_DPGA_1D", d.RemotePress_DPGA_1D);
    s.wf("RemotePress_DPGA_1D_END", d.RemotePress_DPGA_1D_END);
    s.wf("RemotePress_DPGA_10D", d.RemotePress_DPGA_10D);
    s.wf("RemotePress_DPGA_10D_END", d.RemotePress_DPGA_10D_END);
    s.wf("RemotePress_DPGA_100D", d.RemotePress_DPGA_100D);
    s.wf("RemotePress_DPGA_100D_END", d.RemotePress_DPGA_100D_END);
    s.wf("RemotePress_DPGA_1000D", d.RemotePress_DPGA_1000D);
    s.wf("RemotePress_DPGA_1000D_END", d.RemotePress_DPGA_1000D_END);
    s.wi("GaugeKind", d.GaugeKind);
    s.wi("GaugeKind2", d.GaugeKind2);
    s.wi("InterLockCondIG", d.InterLockCondIG);
    s.wi("InterLockCondPG", d.InterLockCondPG);
    s.wi("InterLockCondVK4", d.InterLockCondVK4);
    s.wi("InterLockCondKT7", d.InterLockCondKT7);
    s.wi("InterLockCondHD_R5LOG", d.InterLockCondHD_R5LOG);
    s.wi("InterLockCondDPGA", d.InterLockCondDPGA);
    s.wi("MesDelayTime", d.MesDelayTime);
    s.wi("InterLockCondVK4_DPGA", d.InterLockCondVK4_DPGA);
    s.wi("Ana2Type", d.Ana2Type);
    s.wi("Ana2PRange", d.Ana2PRange);
    s.wi("Ana2Tmax", d.Ana2Tmax);
    s.wi("Ana2Tmin", d.Ana2Tmin);
    s.wf("Ana2A", d.Ana2A);
    s.wf("Ana2B", d.Ana2B);
    for (int k = 0; k < 7; ++k) s.wi(kRecipeKeys[k], d.RecipeNo[k]);
    s.wi("FILButton", (d.FilButton[0] ? 1 : 0) | (d.FilButton[1] ? 2 : 0) | (d.FilButton[2] ? 4 : 0));
    s.wi("SEMHV", d.SEMHV);
    s.wi("Collector", d.CollectorNotSet ? 999 : d.Collector);
    s.wi("Filament", d.Filament);
    s.wi("AmpRange", d.AmpRange);
    s.wi("Top1C0", d.Top1C[0]);
    s.wi("Top2C0", d.Top2C[0]);
    s.wi("Bottom1C0", d.Bottom1C[0]);
    s.wi("Bottom2C0", d.Bottom2C[0]);
    s.wi("Top1P0", d.Top1P0);
    s.wi("Top2P0", d.Top2P0);
    s.wi("Bottom1P0", d.Bottom1P0);
    s.wi("Bottom2P0", d.Bottom2P0);
    s.wi("Top1M0", d.Top1M0);
    s.wi("Top2M0", d.Top2M0);
    s.wi("Bottom1M0", d.Bottom1M0);
    s.wi("Bottom2M0", d.Bottom2M0);
    for (int k = 1; k <= 3; ++k) {
        s.wi(num("Top1C", k), d.Top1C[k]);
        s.wi(num("Top2C", k), d.Top2C[k]);
        s.wi(num("Bottom1C", k), d.Bottom1C[k]);
        s.wi(num("Bottom2C", k), d.Bottom2C[k]);
    }
    for (int k = 0; k <= 3; ++k) s.wi(num("Log", k), d.Log[k]);
    s.wi("ScanT", d.ScanTrace[0]);
    s.wi("Scan1", d.ScanTrace[1]);
    s.wi("Scan2", d.ScanTrace[2]);
    s.wi("TrendT", d.TrendTrace[0]);
    s.wi("Trend1", d.TrendTrace[1]);
    s.wi("Trend2", d.TrendTrace[2]);
    for (int k = 0; k < 13; ++k) s.wi(num("TrendPlc", k), d.TrendPlc[k]);
    s.wi("TrendinScan", d.TrendinScan);
    for (int k = 1; k <= kScanTrendChannels; ++k) s.wi(num("TrendinScanCh", k), d.TrendinScanCh[k]);
    for (int k = 1; k <= kScanTrendChannels; ++k) s.wi(num("TrendinScanMass", k), d.TrendinScanMass[k]);
    s.wi("TrendinScanRatio", d.TrendinScanRatio);
    s.wi("DispFMassScan", d.DispFMassScan);
    s.wi("DispLMassScan", d.DispLMassScan);
    s.wi("CursorScan", d.CursorScan);
    s.wi("DispFMassAnalog", d.DispFMassAnalog);
    s.wi("DispLMassAnalog", d.DispLMassAnalog);
    s.wi("CursorAnalog", d.CursorAnalog);
    s.wi("H_Scale", d.H_Scale);
    s.wi("DispScanNum", d.DispScanNum);
    s.wi("DispTrendNum", d.DispTrendNum);
    s.wi("DispAnalogNum", d.DispAnalogNum);
    s.wi("BaseLine_TVL", d.BaseLine_TVL);
    s.wi("BaseLine_OTH", d.BaseLine_OTH);
    s.wi("BaseLine_ForScan", d.BaseLine_ForScan);
    for (int k = 1; k <= 20; ++k) s.wi(num("MarkCh", k), d.MarkCh[k]);
    s.wi("BarinTrendRatio", d.BarinTrendRatio);
    for (int k = 0; k < 24; ++k) s.wi(num("BarinTrendCh", k), d.BarinTrendCh[k]);
    for (int k = 0; k < 13; ++k) s.wi(num("BarinTrendChPlc", k), d.BarinTrendChPlc[k]);
    s.wi("ANYMassNo", d.ANYMassNo);
    char coef[48];
    std::snprintf(coef, sizeof coef, "%.2f", d.TpCoef);
    p.writeString(s.name, num("TpCoef", n), coef);
    s.wi("AnaPipeProtectScan", d.AnaPipeProtectScan);
    s.wi("AnaPipeProtectTrend", d.AnaPipeProtectTrend);
    s.wi("AnaPipeProtectWar", d.AnaPipeProtectWar);
    s.wi("AnaPipeProtectOff", d.AnaPipeProtectOff);
    s.wi("AnaPipeProtectWarLPX", d.AnaPipeProtectWarLPX);
    s.wi("AnaPipeProtectOffLPX", d.AnaPipeProtectOffLPX);
    s.wi("DispErrWarBar", d.DispErrWarBar);
    s.wi("Fil1_Time_Alarm", d.Fil1_Time_Alarm);
    s.wi("Fil2_Time_Alarm", d.Fil2_Time_Alarm);
    s.wi("Sem_Time_Alarm", d.Sem_Time_Alarm);
}

void CVarnixMVXApp::SaveColorSettings(plat::RegistryProfile& p) {
    const Section s{p, "Color"};
    for (int k = 1; k <= 20; ++k) s.wc(num("ch", k), TrendChannelColor[k - 1]);
    s.wc("Total", TotalPresColor);
    s.wc("analog1", Analog1Color);
    s.wc("analog2", Analog2Color);
    s.wc("Back", BackgroundColor);
    s.wc("Grid", GridColor);
    s.wc("Mark", MarkColor);
    s.wc("CalibP", IonCurrentColor);
    s.wc("LotBackColor", LotBackColor);
    s.wc("Bar", BarColor);
    s.wc("Cursor", CursorColor);
    s.wc("Measure", MeasuringColor);
    s.wc("Calibrate", CalibrationColor);
    for (int k = 0; k < 16; ++k) s.wc(num("user", k), CustomColors[k]);
    for (int k = 0; k < kPlcColors; ++k) s.wc(num("Plc", k), PlcColor[k]);
    const Section trace{p, "Color_forScan_TrendGraph"};
    const Section bold{p, "Bold_Color_forScan_TrendGraph"};
    for (int k = 1; k <= kScanTrendChannels; ++k) trace.wc(num("ch", k), TraceColor[k]);
    for (int k = 1; k <= kScanTrendChannels; ++k) p.writeString(bold.name, num("ch", k), std::to_string(TraceBold[k]));
}
