// Registry profile: general, print and colour settings and one section per
// sensor. Floats are stored as text ("%e" with the three-digit exponent every
// stored text uses, 1.000000e-003), colours as hexadecimal text "0x%06x" with
// red in the lowest byte.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/value_scan.h"
#include "app/varnix_app.h"
#include "platform/core/cformat.h"
#include "platform/core/paths.h"
#include "platform/core/registry_profile.h"

namespace {

// Default channel colours, kept as text so that they pass through the same hex parser as stored
// values. With red in the lowest byte, "0x0000ff" is red and "0xff0000" blue. Entry 0 belongs to
// channel 1. The colours are not unique: "0x80ff00" stands at indexes 8, 10 and 12.
const char* const kChannelColorDefaults[20] = {
    "0x0000ff", "0x00ff00", "0x00ffff", "0xff0000", "0xff00ff", "0xffff00", "0xff0080",
    "0xffff80", "0x80ff00", "0x80ffff", "0x80ff00", "0x8080ff", "0x80ff00", "0x80ff80",
    "0x80ffff", "0xff80ff", "0xff0080", "0xff00ff", "0xff8000", "0xff8080",
};
// Needs one initialiser for each of the kPlcColors entries. If the constant grew without new text
// here, the language would fill the rest with null pointers, and LoadColorSettings would pass
// those on as default text.
const char* const kPlcColorDefaults[kPlcColors] = {
    "0x404080", "0x4080ff", "0x808000", "0x804000", "0x400080", "0x6060ff", "0x5cb0e2",
    "0x008000", "0x408000", "0xa00000", "0x800080", "0x000040", "0x004080",
};
// The position in this list is the index into RecipeNo, for loading and saving alike. A changed
// order would read the numbers of existing profiles into the wrong entries.
const char* const kRecipeKeys[7] = {"Recipe", "RcpSCAN", "RcpTrend", "RcpAnalog", "RcpCali", "RcpDeGas", "RcpHeLeak"};

// Pads to six hex digits, so 0xff becomes "0x0000ff". A value with its top byte set prints eight
// digits, which still fits the buffer.
std::string hexColor(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06x", static_cast<unsigned>(c));
    return buf;
}

// "%e" keeps six decimals, so a stored value carries seven significant digits and a reloaded
// double can differ from the saved one beyond that. For example 0.5 is stored as 5.000000e-001.
std::string floatText(double v) { return plat::cformat("%e", v); }

// Typed reads of one section.
struct Section {
    // Borrowed, not owned: a Section must not outlive the profile it was built on. Here each one
    // is a local of a single load or save method.
    plat::RegistryProfile& p;
    std::string name;
    // Keys as views: a start-up reads tens of thousands, and a key name
    // copied into a string of its own for each would cost an allocation.
    int i(std::string_view key, int def) const { return p.getInt(name, key, def); }
    // The default is text too and takes the same path through the parser as a stored value, so a
    // missing key and a key holding the default text give the same number.
    double f(std::string_view key, const char* def) const { return appscan::leadingDouble(p.getString(name, key, def)); }
    COLORREF color(std::string_view key, const char* def) const { return appscan::leadingHex(p.getString(name, key, def)); }
    void wi(std::string_view key, int v) const { p.writeInt(name, key, v); }
    void wf(std::string_view key, double v) const { p.writeString(name, key, floatText(v)); }
    void wc(std::string_view key, COLORREF v) const { p.writeString(name, key, hexColor(v)); }
};

// A numbered key name ("TrendinScanCh409") built in place: a sensor's
// section alone holds over 800 of them, and each as a string of its own
// would cost an allocation when read or written.
class NumberedKey {
public:
    // Builds prefix, decimal number and suffix in that order, so "PlcConv", 3 and "A" give
    // "PlcConv3A". If the digits do not fit in the remaining space, size_ stays put and the number
    // is left out.
    NumberedKey(const char* prefix, int n, const char* suffix) {
        append(prefix);
        const auto [end, ec] = std::to_chars(text_ + size_, text_ + sizeof text_, n);
        if (ec == std::errc())
            size_ = static_cast<std::size_t>(end - text_);
        append(suffix);
    }
    // The view points into this object's own buffer and has no terminating zero. Passing num(...)
    // straight into a call works because the temporary lives until the end of the full expression;
    // a view kept longer would dangle.
    operator std::string_view() const { return {text_, size_}; }
    // An owning copy, for text that has to outlive the temporary key, such as the section name
    // held by a Section.
    std::string str() const { return {text_, size_}; }

private:
    // Copies only what still fits and drops the rest without notice, so names longer than the
    // buffer could collapse into the same key. The prefixes used here have at most 15 characters,
    // and an int adds at most 11.
    void append(const char* s) {
        const std::size_t n = std::min(std::strlen(s), sizeof text_ - size_);
        std::memcpy(text_ + size_, s, n);
        size_ += n;
    }
    // Left uninitialised on purpose of cost: only the first size_ bytes hold text, and nothing may
    // read past them.
    char text_[64];
    std::size_t size_ = 0;
};

NumberedKey num(const char* prefix, int n, const char* suffix = "") { return {prefix, n, suffix}; }

// A key stored as it stands, an integer or a float (as text). Loading and
// saving walk the same table, so the two cannot drift apart.
template <class T>
struct Key {
    const char* key;
    // Exactly one of i and f is non-null. The loops test i alone and use f without a check when i
    // is null, so an entry with neither would dereference a null member pointer.
    int T::*i;
    double T::*f;
    int intDefault;
    const char* floatDefault;
};

// The member pointer type ties the entry to an int field, so naming a double field here does not
// compile.
template <class T>
constexpr Key<T> intKey(const char* key, int T::*field, int fallback) {
    return {key, field, nullptr, fallback, nullptr};
}

// Only the pointer to the fallback text is kept, so it has to stay valid as long as the table
// does; the tables here pass string literals.
template <class T>
constexpr Key<T> floatKey(const char* key, double T::*field, const char* fallback) {
    return {key, nullptr, field, 0, fallback};
}

// N comes from the array itself, so a new table row is loaded without any other change. Values are
// stored as read, with no range check; a field that needs one must be checked by the caller
// afterwards, as LoadSensorSettings does for Type and MesDelayTime.
template <class T, std::size_t N>
void loadKeys(const Section& s, T& into, const Key<T> (&keys)[N]) {
    for (const Key<T>& k : keys) {
        if (k.i)
            into.*k.i = s.i(k.key, k.intDefault);
        else
            into.*k.f = s.f(k.key, k.floatDefault);
    }
}

// Writes each entry, even one that equals its default. Once a profile has been saved, changing a
// default in a table therefore no longer affects it, because the key is present.
template <class T, std::size_t N>
void saveKeys(const Section& s, const T& from, const Key<T> (&keys)[N]) {
    for (const Key<T>& k : keys) {
        if (k.i)
            s.wi(k.key, from.*k.i);
        else
            s.wf(k.key, from.*k.f);
    }
}

using A = CVarnixMVXApp;
using S = SensorSettings;

constexpr Key<A> kGeneralKeys[] = {
    intKey("PlcAdr", &A::PlcAdr, 0),           intKey("ComPort", &A::ComPort, 0),
    intKey("BaudRate", &A::BaudRate, 0),       intKey("PeakSearch", &A::PeakSearch, 1),
    intKey("StartUpDialog", &A::StartUpDialog, 1), intKey("RecipeSelect", &A::RecipeSelect, 1),
};
constexpr Key<A> kGeneralTailKeys[] = {
    intKey("ChamberSystem", &A::ChamberSystem, 0),
    intKey("ArCoef", &A::ArCoef, 0),
};
// Orientation and paper size belong to the printer settings: they are read
// here and written back only when start-up took printer settings over.
constexpr Key<A> kPrinterKeys[] = {
    intKey("Orient", &A::Orient, 2),
    intKey("PaperSize", &A::PaperSize, 9),
};
constexpr Key<A> kPrintKeys[] = {
    intKey("Margin Top", &A::MarginTop, 1000),
    intKey("Margin Bottom", &A::MarginBottom, 1000),
    intKey("Margin Left", &A::MarginLeft, 1000),
    intKey("Margin Right", &A::MarginRight, 1000),
    intKey("Line Width", &A::PrintLineWidth, 2),
};

constexpr Key<S> kSensorHeadKeys[] = {
    intKey("PlcConvCrtmUnit", &S::PlcConvCrtmUnit, 0),
    intKey("PlcConvGizi", &S::PlcConvGizi, 3),
    intKey("PlcConvLog", &S::PlcConvLog, 5),
    floatKey("SubPlcConv", &S::SubPlcConv, "0.5"),
    intKey("PlcConvLOGA", &S::PlcConvLOGA, 1),
    intKey("Type", &S::Type, 1),
    intKey("Start", &S::Start, 0),
    intKey("Check", &S::Check, 0),
    intKey("TypeGM", &S::TypeGM, 1),
};
// The fallbacks are text, not numbers, since floats are stored as text; "1e-5" and the stored form
// 1.000000e-005 parse to the same value.
constexpr Key<S> kSensitivityKeys[] = {
    floatKey("SensSEM1", &S::SensSEM1, "1e-5"),
    floatKey("SensSEM2", &S::SensSEM2, "1e-7"),
    floatKey("SensFC1", &S::SensFC1, "1e-2"),
    floatKey("SensFC2", &S::SensFC2, "1e-9"),
};
constexpr Key<S> kAnalog1Keys[] = {
    intKey("Ana1Type", &S::Ana1Type, 0),
    intKey("Ana1PRange", &S::Ana1PRange, 8),
    intKey("Ana1Tmax", &S::Ana1Tmax, 1000),
    intKey("Ana1Tmin", &S::Ana1Tmin, 0),
    floatKey("Ana1A", &S::Ana1A, "1.0"),
    floatKey("Ana1B", &S::Ana1B, "0.0"),
    floatKey("RemotePress", &S::RemotePress, "5.00e-3"),
    floatKey("RemotePressEnd", &S::RemotePressEnd, "5.00e-3"),
    floatKey("RemotePressPG", &S::RemotePressPG, "1.0"),
    floatKey("RemotePressPGEnd", &S::RemotePressPGEnd, "1.6"),
    floatKey("RemotePressVK4", &S::RemotePressVK4, "1.0"),
    floatKey("RemotePressVK4End", &S::RemotePressVK4End, "1.6"),
    floatKey("RemotePress_DPGA_1D", &S::RemotePress_DPGA_1D, "5.00e+1"),
    floatKey("RemotePress_DPGA_1D_END", &S::RemotePress_DPGA_1D_END, "1.00e+2"),
    floatKey("RemotePress_DPGA_10D", &S::RemotePress_DPGA_10D, "5.00e+2"),
    floatKey("RemotePress_DPGA_10D_END", &S::RemotePress_DPGA_10D_END, "1.00e+3"),
    floatKey("RemotePress_DPGA_100D", &S::RemotePress_DPGA_100D, "5.00e+3"),
    floatKey("RemotePress_DPGA_100D_END", &S::RemotePress_DPGA_100D_END, "1.00e+4"),
    floatKey("RemotePress_DPGA_1000D", &S::RemotePress_DPGA_1000D, "5.00e+4"),
    floatKey("RemotePress_DPGA_1000D_END", &S::RemotePress_DPGA_1000D_END, "1.00e+5"),
};
// MesDelayTime is the one entry of this table that is range-checked after loading; its fallback
// here and the replacement value in LoadSensorSettings are both 5 and should change together.
constexpr Key<S> kInterlockKeys[] = {
    intKey("InterLockCondIG", &S::InterLockCondIG, 1),
    intKey("InterLockCondPG", &S::InterLockCondPG, 0),
    intKey("InterLockCondVK4", &S::InterLockCondVK4, 0),
    intKey("InterLockCondKT7", &S::InterLockCondKT7, 0),
    intKey("InterLockCondHD_R5LOG", &S::InterLockCondHD_R5LOG, 1),
    intKey("InterLockCondDPGA", &S::InterLockCondDPGA, 0),
    intKey("MesDelayTime", &S::MesDelayTime, 5),
    intKey("InterLockCondVK4_DPGA", &S::InterLockCondVK4_DPGA, 1),
    intKey("Ana2Type", &S::Ana2Type, 0),
    intKey("Ana2PRange", &S::Ana2PRange, 8),
    intKey("Ana2Tmax", &S::Ana2Tmax, 1000),
    intKey("Ana2Tmin", &S::Ana2Tmin, 0),
    floatKey("Ana2A", &S::Ana2A, "1.0"),
    floatKey("Ana2B", &S::Ana2B, "0.0"),
};
constexpr Key<S> kPressureScaleKeys[] = {
    intKey("Top1P0", &S::Top1P0, 1),   intKey("Top2P0", &S::Top2P0, -2),
    intKey("Bottom1P0", &S::Bottom1P0, 1), intKey("Bottom2P0", &S::Bottom2P0, -8),
    intKey("Top1M0", &S::Top1M0, 1),   intKey("Top2M0", &S::Top2M0, 8),
    intKey("Bottom1M0", &S::Bottom1M0, 1), intKey("Bottom2M0", &S::Bottom2M0, 0),
};
// The fallback 200 of DispLMassScan and DispLMassAnalog also stands in when nothing was stored.
// The value alone cannot show that, so separate NotSet flags record it on loading and steer the
// removal on saving.
constexpr Key<S> kDisplayKeys[] = {
    intKey("TrendinScanRatio", &S::TrendinScanRatio, 2),
    intKey("DispFMassScan", &S::DispFMassScan, 2),
    intKey("DispLMassScan", &S::DispLMassScan, 200),
    intKey("CursorScan", &S::CursorScan, 2),
    intKey("DispFMassAnalog", &S::DispFMassAnalog, 2),
    intKey("DispLMassAnalog", &S::DispLMassAnalog, 200),
    intKey("CursorAnalog", &S::CursorAnalog, 2),
    intKey("H_Scale", &S::H_Scale, 0),
    intKey("DispScanNum", &S::DispScanNum, 1),
    intKey("DispTrendNum", &S::DispTrendNum, 1),
    intKey("DispAnalogNum", &S::DispAnalogNum, 1),
    intKey("BaseLine_TVL", &S::BaseLine_TVL, 1),
    intKey("BaseLine_OTH", &S::BaseLine_OTH, 0),
    intKey("BaseLine_ForScan", &S::BaseLine_ForScan, 0),
};
constexpr Key<S> kProtectionKeys[] = {
    intKey("AnaPipeProtectScan", &S::AnaPipeProtectScan, 1),
    intKey("AnaPipeProtectTrend", &S::AnaPipeProtectTrend, 0),
    intKey("AnaPipeProtectWar", &S::AnaPipeProtectWar, 1),
    intKey("AnaPipeProtectOff", &S::AnaPipeProtectOff, 1),
    intKey("AnaPipeProtectWarLPX", &S::AnaPipeProtectWarLPX, 0),
    intKey("AnaPipeProtectOffLPX", &S::AnaPipeProtectOffLPX, 1),
    intKey("DispErrWarBar", &S::DispErrWarBar, 1),
    intKey("Fil1_Time_Alarm", &S::Fil1_Time_Alarm, 0),
    intKey("Fil2_Time_Alarm", &S::Fil2_Time_Alarm, 0),
    intKey("Sem_Time_Alarm", &S::Sem_Time_Alarm, 0),
};

}  // namespace

// Channels count from 1 and the colours repeat after 20, so channel 21 gets entry 0 again. The
// argument must be at least 1: for 0 the remainder is -1, which lies before the array.
COLORREF DefaultChannelColor(int channel1to20) {
    return appscan::leadingHex(kChannelColorDefaults[(channel1to20 - 1) % 20]);
}

// The sensor sections depend on ProgramFolder, PlcFlag, AutoMesFlag and TavikFlag. None of these
// is loaded here, so they must hold their final values before this call. Sensors are numbered from
// 1.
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
    loadKeys(s, *this, kGeneralKeys);
    // Each column falls back on its own: if only "RcpList Col2" is missing, it becomes 150 and the
    // other three keep their stored values.
    const int colDefaults[4] = {40, 80, 150, 100};
    for (int c = 0; c < 4; ++c) RcpListCol[c] = s.i(num("RcpList Col", c), colDefaults[c]);
    loadKeys(s, *this, kGeneralTailKeys);
}

void CVarnixMVXApp::LoadPrintSettings(plat::RegistryProfile& p) {
    const Section s{p, "Print"};
    loadKeys(s, *this, kPrinterKeys);
    loadKeys(s, *this, kPrintKeys);
}

// Fills Sensor[n], and the filament hours in Link[n], from the section "Sensor<n>". Each value is
// read with a default, then checked or adjusted where needed, and the flags and trace counts are
// derived last from the adjusted values. The order matters wherever a later line reads a field set
// before it.
void CVarnixMVXApp::LoadSensorSettings(plat::RegistryProfile& p, int n) {
    const Section s{p, num("Sensor", n).str()};
    SensorSettings& d = Sensor[n];
    for (int k = 0; k < 12; ++k) d.PlcConvA[k] = s.f(num("PlcConv", k, "A"), "1.0");
    for (int k = 0; k < 12; ++k) d.PlcConvB[k] = s.f(num("PlcConv", k, "B"), "0.000");
    loadKeys(s, d, kSensorHeadKeys);
    // The type indexes the 20-entry sensor-type table everywhere: a damaged
    // value must not reach past it.
    if (d.Type < 0 || d.Type >= kMaxSensorTypes) d.Type = 0;
    // For sensor 3 the default is ProgramFolder followed by "S3/". Nothing is inserted between the
    // two, so ProgramFolder has to bring its own separator.
    d.SaveFolder = p.getString(s.name, "SaveFolder", ProgramFolder + num("S", n, "/").str());
    // Accepts either slash as the ending and adds one otherwise. The empty test has to come first,
    // because back() on an empty string is undefined.
    if (d.SaveFolder.empty() || (d.SaveFolder.back() != '/' && d.SaveFolder.back() != '\\')) d.SaveFolder += '/';
    loadKeys(s, d, kSensitivityKeys);
    // This integer is stored as decimal text, and SaveSensorSettings writes it the same way. Both
    // sides must change together if it ever becomes an integer value.
    d.SensFCCalibFirst = static_cast<int>(appscan::leadingInt64(p.getString(s.name, "SensFCCalibFirst", "1")));
    loadKeys(s, d, kAnalog1Keys);
    // The default depends on the mode: 2 for automatic measurement with TavikFlag 0, otherwise 0.
    // The next check turns anything but 2 or 3 into 3, so a default of 0 ends up as 3.
    d.GaugeKind = s.i("GaugeKind", (AutoMesFlag && TavikFlag == 0) ? 2 : 0);
    if (d.GaugeKind != 2 && d.GaugeKind != 3) d.GaugeKind = 3;
    // The default 0 does not pass the check below, so a missing key always gives 3.
    d.GaugeKind2 = s.i("GaugeKind2", 0);
    if (d.GaugeKind2 != 2 && d.GaugeKind2 != 3) d.GaugeKind2 = 3;
    loadKeys(s, d, kInterlockKeys);
    // A value out of range goes back to the default, not to the nearest limit: 31 becomes 5, not
    // 30.
    if (d.MesDelayTime < 0 || d.MesDelayTime > 30) d.MesDelayTime = 5;
    d.DispLMassScanNotSet = p.has(s.name, "DispLMassScan") ? 0 : 1;
    d.DispLMassAnalogNotSet = p.has(s.name, "DispLMassAnalog") ? 0 : 1;
    for (int k = 0; k < 7; ++k) {
        // Recipe numbers index the recipe table; anything outside it is "none".
        d.RecipeNo[k] = s.i(kRecipeKeys[k], -1);
        if (d.RecipeNo[k] < -1 || d.RecipeNo[k] >= kRecipeSlots) d.RecipeNo[k] = -1;
    }
    // The filament hours last read from the sensor (the PLC link outputs them).
    Link[n].Fil1OnHours = s.i("Filament1ONIntegralTime", 0);
    Link[n].Fil2OnHours = s.i("Filament2ONIntegralTime", 0);
    // Three buttons share one integer, button b in bit b. The default 7 sets all three; 5 gives 1,
    // 0, 1.
    const int fil = s.i("FILButton", 7);
    for (int b = 0; b < 3; ++b) d.FilButton[b] = (fil >> b) & 1;
    d.SEMHV = s.i("SEMHV", 100);
    d.Collector = s.i("Collector", 999);
    // 999 in the profile means that no collector value was set. The flag remembers this and the
    // field becomes 0; SaveSensorSettings turns the flag back into 999, so the mark survives a
    // load and save.
    d.CollectorNotSet = d.Collector == 999 ? 1 : 0;
    if (d.CollectorNotSet) d.Collector = 0;
    d.Filament = s.i("Filament", 0);
    d.AmpRange = s.i("AmpRange", 0);
    // Index 0 is read apart because its defaults differ: Top2C and Bottom2C take -6 and -12 here,
    // but -2 and -8 for indexes 1 to 3.
    d.Top1C[0] = s.i("Top1C0", 1);
    d.Top2C[0] = s.i("Top2C0", -6);
    d.Bottom1C[0] = s.i("Bottom1C0", 1);
    d.Bottom2C[0] = s.i("Bottom2C0", -12);
    loadKeys(s, d, kPressureScaleKeys);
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
    // When the second trace is hidden the stored value is not consulted at all, so a stored 1
    // cannot bring it back.
    d.ScanTrace[1] = hideSecond ? 0 : s.i("Scan1", 1);
    d.ScanTrace[2] = s.i("Scan2", 1);
    d.TrendTrace[0] = s.i("TrendT", 1);
    d.TrendTrace[1] = hideSecond ? 0 : s.i("Trend1", 1);
    d.TrendTrace[2] = s.i("Trend2", 1);
    for (int k = 0; k < 13; ++k) d.TrendPlc[k] = s.i(num("TrendPlc", k), 0);
    // Reset first, so that a repeated load does not add to old counts. The counts must follow the
    // trace fields above; any nonzero value counts as one. Trend traces 1, 0, 1 with two PLC
    // traces on give a TrendTraceCount of 4.
    d.ScanTraceCount = 0;
    d.TrendTraceCount = 0;
    for (int k = 0; k < 3; ++k) d.ScanTraceCount += d.ScanTrace[k] != 0;
    for (int k = 0; k < 3; ++k) d.TrendTraceCount += d.TrendTrace[k] != 0;
    for (int k = 0; k < 13; ++k) d.TrendTraceCount += d.TrendPlc[k] != 0;
    d.TrendinScan = s.i("TrendinScan", 0);
    // Indexes run from 1 up to and including kScanTrendChannels, so these arrays need one element
    // more than that constant; element 0 is not touched.
    for (int k = 1; k <= kScanTrendChannels; ++k) d.TrendinScanCh[k] = s.i(num("TrendinScanCh", k), 0);
    // By default a channel takes its own number as mass, so channel 28 gets 28; channel 301 is the
    // exception and gets 0.
    for (int k = 1; k <= kScanTrendChannels; ++k)
        d.TrendinScanMass[k] = s.i(num("TrendinScanMass", k), k == 301 ? 0 : k);
    loadKeys(s, d, kDisplayKeys);
    for (int k = 1; k <= 20; ++k) d.MarkCh[k] = s.i(num("MarkCh", k), 0);
    d.BarinTrendRatio = s.i("BarinTrendRatio", 2);
    for (int k = 0; k < 24; ++k) d.BarinTrendCh[k] = s.i(num("BarinTrendCh", k), 0);
    for (int k = 0; k < 13; ++k) d.BarinTrendChPlc[k] = s.i(num("BarinTrendChPlc", k), 0);
    d.ANYMassNo = s.i("ANYMassNo", 44);
    // The key repeats the sensor number although the section already carries it: sensor 3 keeps
    // "TpCoef3" in "Sensor3".
    d.TpCoef = s.f(num("TpCoef", n), "1.00");
    loadKeys(s, d, kProtectionKeys);
    // These three have no key in the profile; each load sets them back to 0.
    d.ArCoefFlag = 0;
    d.ArCoefCh1 = 0;
    d.ArCoefCh2 = 0;
}

void CVarnixMVXApp::LoadColorSettings(plat::RegistryProfile& p) {
    const Section s{p, "Color"};
    // The keys run from "ch1" to "ch20" while the arrays start at 0, hence k - 1 on both.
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
    // The trace sections reuse the key names "ch1", "ch2" and so on from the "Color" section; only
    // the section name keeps the three sets apart.
    const Section trace{p, "Color_forScan_TrendGraph"};
    const Section bold{p, "Bold_Color_forScan_TrendGraph"};
    // TraceColor is indexed by the channel number itself, unlike TrendChannelColor. The default
    // colours repeat every 20 channels, so channel 41 starts again at entry 0.
    for (int k = 1; k <= kScanTrendChannels; ++k)
        TraceColor[k] = trace.color(num("ch", k), kChannelColorDefaults[(k - 1) % 20]);
    for (int k = 1; k <= kScanTrendChannels; ++k)
        TraceBold[k] = static_cast<int>(appscan::leadingInt64(p.getString(bold.name, num("ch", k), "0")));
}

// Writes the groups in the order in which they are loaded and returns the result of the final
// flush. The results of single writes are not examined, so that return value is the only sign of
// failure a caller gets.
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
    saveKeys(s, *this, kGeneralKeys);
    for (int c = 0; c < 4; ++c) s.wi(num("RcpList Col", c), RcpListCol[c]);
    saveKeys(s, *this, kGeneralTailKeys);
}

void CVarnixMVXApp::SavePrintSettings(plat::RegistryProfile& p) {
    const Section s{p, "Print"};
    // Without the lock the stored Orient and PaperSize stay as they are, even if the fields in
    // memory differ.
    if (PrinterSettingsLock) saveKeys(s, *this, kPrinterKeys);
    saveKeys(s, *this, kPrintKeys);
}

// The counterpart of LoadSensorSettings: key names and index ranges must match it, or a value is
// stored where no load looks. The derived trace counts are not written, nor are the filament hours
// held in Link[n].
void CVarnixMVXApp::SaveSensorSettings(plat::RegistryProfile& p, int n) {
    const Section s{p, num("Sensor", n).str()};
    const SensorSettings& d = Sensor[n];
    for (int k = 0; k < 12; ++k) s.wf(num("PlcConv", k, "A"), d.PlcConvA[k]);
    for (int k = 0; k < 12; ++k) s.wf(num("PlcConv", k, "B"), d.PlcConvB[k]);
    saveKeys(s, d, kSensorHeadKeys);
    p.writeString(s.name, "SaveFolder", d.SaveFolder);
    saveKeys(s, d, kSensitivityKeys);
    p.writeString(s.name, "SensFCCalibFirst", std::to_string(d.SensFCCalibFirst));
    saveKeys(s, d, kAnalog1Keys);
    s.wi("GaugeKind", d.GaugeKind);
    s.wi("GaugeKind2", d.GaugeKind2);
    saveKeys(s, d, kInterlockKeys);
    for (int k = 0; k < 7; ++k) s.wi(kRecipeKeys[k], d.RecipeNo[k]);
    // Packs the buttons back into the bits the load takes apart: 1, 0, 1 gives 5. Any nonzero
    // button counts as set.
    s.wi("FILButton", (d.FilButton[0] ? 1 : 0) | (d.FilButton[1] ? 2 : 0) | (d.FilButton[2] ? 4 : 0));
    s.wi("SEMHV", d.SEMHV);
    s.wi("Collector", d.CollectorNotSet ? 999 : d.Collector);
    s.wi("Filament", d.Filament);
    s.wi("AmpRange", d.AmpRange);
    s.wi("Top1C0", d.Top1C[0]);
    s.wi("Top2C0", d.Top2C[0]);
    s.wi("Bottom1C0", d.Bottom1C[0]);
    s.wi("Bottom2C0", d.Bottom2C[0]);
    saveKeys(s, d, kPressureScaleKeys);
    for (int k = 1; k <= 3; ++k) {
        s.wi(num("Top1C", k), d.Top1C[k]);
        s.wi(num("Top2C", k), d.Top2C[k]);
        s.wi(num("Bottom1C", k), d.Bottom1C[k]);
        s.wi(num("Bottom2C", k), d.Bottom2C[k]);
    }
    // Starts at 0, unlike the loop above, and so also writes "Log0", which the load reads on a
    // line of its own.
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
    // This also writes both DispLMass keys, so the removals below have to come after it.
    saveKeys(s, d, kDisplayKeys);
    // A last shown mass nobody set stays unwritten, so the sensor's first
    // connect still takes its type's highest mass (a save of every sensor,
    // as the analog settings do, must not fix 200 for those never connected).
    if (d.DispLMassScanNotSet)
        p.removeKey(s.name, "DispLMassScan");
    if (d.DispLMassAnalogNotSet)
        p.removeKey(s.name, "DispLMassAnalog");
    for (int k = 1; k <= 20; ++k) s.wi(num("MarkCh", k), d.MarkCh[k]);
    s.wi("BarinTrendRatio", d.BarinTrendRatio);
    for (int k = 0; k < 24; ++k) s.wi(num("BarinTrendCh", k), d.BarinTrendCh[k]);
    for (int k = 0; k < 13; ++k) s.wi(num("BarinTrendChPlc", k), d.BarinTrendChPlc[k]);
    s.wi("ANYMassNo", d.ANYMassNo);
    char coef[48];
    // Two decimals, not the "%e" form used for the other floats, so 1.237 is stored as 1.24 and
    // reloads as that. The load's parser reads both forms.
    std::snprintf(coef, sizeof coef, "%.2f", d.TpCoef);
    p.writeString(s.name, num("TpCoef", n), coef);
    saveKeys(s, d, kProtectionKeys);
}

void CVarnixMVXApp::SaveColorSettings(plat::RegistryProfile& p) {
    const Section s{p, "Color"};
    for (int k = 1; k <= 20; ++k) s.wc(num("ch", k), TrendChannelColor[k - 1]);
    s.wc("Total", TotalPresColor);
    s.wc("analog1", Analog1Color);
    s.wc("analog2", Analog2Color);
    // Written together with "LotBackColor", "Bar" and "Measure" although loading ignores all four;
    // editing them in the registry changes nothing at the next start.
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
    // The bold setting is stored as decimal text, which matches the text parse in
    // LoadColorSettings.
    for (int k = 1; k <= kScanTrendChannels; ++k) p.writeString(bold.name, num("ch", k), std::to_string(TraceBold[k]));
}

void CVarnixMVXApp::AddToRecentFileList(const std::string& path) {
    plat::RegistryProfile& p = profile();
    // The list is read by later runs from other working folders: full names only.
    p.addRecentFile(plat::absolutePath(path), kRecentFiles);
    // Requests a background write, so unlike SaveRegistrySettings this method has no result to
    // hand back to its caller.
    plat::FlushSettings(p, plat::WriteAt::Background);
}
