#pragma once
// Constants and small helpers of the measurement data files (".kzs", ".kzt",
// ".kza"): the signature table, fixed text fields and access to the bytes of
// the applied recipe by record offset.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace doc {

inline constexpr int kCurrentFileVersion = 26;
inline constexpr const char* kCurrentSignature = "KESTO VarnixMVX 23";
inline constexpr const char* kVariantSignature = "KESTO VarnixMVX 4052";
inline constexpr int kNewDocumentVersion = 18;

struct SignatureInfo {
    int version = 0;
    bool variant = false;  // the "4052" files
};
// The version a signature selects; nullopt for anything that is not one of
// the known signatures (compared exactly, case-sensitive).
std::optional<SignatureInfo> VersionFromSignature(std::string_view signature);

// Limits used to refuse damaged or foreign files before anything is sized
// from them.
inline constexpr int kMaxSensorNumber = 32;
inline constexpr int kMaxRecipeNumber = 999;
inline constexpr int kMaxSensorTypeNumber = 19;
inline constexpr int kMaxMassNumber = 400;
inline constexpr int kMaxScanPoints = 400;
inline constexpr int kMaxTrendValues = 20;
inline constexpr int kMaxExtraValues = 3;
inline constexpr int kAnalogSweepSize = 8192;
inline constexpr int kOldAnalogSweepSize = 6000;
inline constexpr int kMaxAnalogSampleRange = 409;   // M x 20 must fit a sweep
inline constexpr int kMaxAnalogBlocks = 4096;       // 128 MB of sweeps
inline constexpr std::size_t kMaxHeaderString = 4096;
inline constexpr int kImAiRows = 20;
inline constexpr int kTraceEntries = 410;

// Speed index 0..5 of a recipe in milliseconds per point; other indexes count
// as the slowest speed.
int SpeedMilliseconds(int speedIndex);
// Request period of a measurement: points x the speed when the sampling is
// automatic, else the recipe's tenths of a second; clamped to 0..INT32_MAX
// because both factors come from files.
int RequestPeriodMs(bool automatic, int points, int speedIndex, int tenths);

// A fixed text field read from a file is kept only when every character up to
// its NUL lies in 0x20..0x7E and the NUL comes within the field; otherwise
// the text is emptied. `field` holds `size` bytes.
void SanitizeFixedText(char* field, std::size_t size);

// Old sensor-type code of files below version 5 to the current number.
int TranslateOldSensorType(int code);

// Little-endian access to a byte image by offset (the applied recipe).
// Offsets beyond the image are ignored on writing and read as zero.
class ByteImage {
public:
    ByteImage(std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
    std::uint8_t u8(std::size_t off) const { return off < n_ ? p_[off] : 0; }
    std::int16_t i16(std::size_t off) const { return get<std::int16_t>(off); }
    std::int32_t i32(std::size_t off) const { return get<std::int32_t>(off); }
    std::uint32_t u32(std::size_t off) const { return get<std::uint32_t>(off); }
    float f32(std::size_t off) const { return get<float>(off); }
    void setU8(std::size_t off, std::uint8_t v) { if (off < n_) p_[off] = v; }
    void setI16(std::size_t off, std::int16_t v) { put(off, v); }
    void setI32(std::size_t off, std::int32_t v) { put(off, v); }
    void setU32(std::size_t off, std::uint32_t v) { put(off, v); }
    void setF32(std::size_t off, float v) { put(off, v); }
    void zero(std::size_t off, std::size_t len) {
        if (off < n_) std::memset(p_ + off, 0, len <= n_ - off ? len : n_ - off);
    }
    std::uint8_t* data() { return p_; }
    std::size_t size() const { return n_; }

private:
    template <class T> T get(std::size_t off) const {
        T v{};
        if (off + sizeof(T) <= n_) std::memcpy(&v, p_ + off, sizeof(T));
        return v;
    }
    template <class T> void put(std::size_t off, T v) {
        if (off + sizeof(T) <= n_) std::memcpy(p_ + off, &v, sizeof(T));
    }
    std::uint8_t* p_;
    std::size_t n_;
};

// Offsets of the recipe record fields that the data files carry.
namespace rcp {
inline constexpr std::size_t Name = 0, NameSize = 44;
inline constexpr std::size_t Mode = 49, IonizationVoltage = 50, Speed = 51, YAxisUnit = 52, DataSave = 53;
inline constexpr std::size_t TotalPressureOn = 56, Analog1On = 60, Analog2On = 64, PressureReference = 68;
inline constexpr std::size_t ScanFirstMass = 70, ScanLastMass = 72, AnalogFirstMass = 74, AnalogLastMass = 76;
inline constexpr std::size_t ChannelMass = 80, ChannelOn = 124;
inline constexpr std::size_t TrendYAxisUnit = 204, TrendPressureReference = 205;
inline constexpr std::size_t JudgmentCount = 208, PressureWarningActive = 212, KeepOutput = 216;
inline constexpr std::size_t SingleThresholds = 268, SingleEnables = 1340;
inline constexpr std::size_t ScanTiming = 1692, TrendTiming = 1708;  // 4 ints each
inline constexpr std::size_t CalibrationMass = 1724, CalibrationCurrent = 1728, CalibrationPressure = 1732;
inline constexpr std::size_t DegasBytes = 1736, LinearityCorrection = 1740, DvCloseOnly = 1744;
inline constexpr std::size_t Ratio1On = 1748, Ratio2On = 1752, RatioMasses = 1756;  // 4 ints
inline constexpr std::size_t IdleSet = 1832, IdleEnables = 2904, IdleCounts = 3256;
inline constexpr std::size_t ProcessSet = 3312, ProcessEnables = 4384, ProcessCounts = 4736;
inline constexpr std::size_t MaxSet = 4780, MaxEnables = 5584, MaxCounts = 5848;
inline constexpr std::size_t MinSet = 5892, MinEnables = 6696, MinCounts = 6960;
inline constexpr std::size_t AveSet = 7004, AveEnables = 7808, AveCounts = 8072;
inline constexpr std::size_t ScanGroupThresholds = 8080, ScanGroupEnables = 22624;  // group 0 = reserved row
inline constexpr std::size_t ScanJudgmentCount = 27472, ScanKeepOutput = 27476;
inline constexpr std::size_t GasAlarmBlock = 27480;   // r27480, r27484, 32 ints, r27616
inline constexpr std::size_t SortChannels = 27620;
inline constexpr std::size_t HostPressureBlock = 27624;  // 5 ints
inline constexpr std::size_t CalcDefinitions = 27644, CalcDefinitionSize = 104;
inline constexpr std::size_t AndAlarmCounts = 38044, AndAlarmDefinitions = 38052, AndAlarmDefinitionSize = 68;
inline constexpr std::size_t DegasSendCount = 44856;
inline constexpr std::size_t RecordSize = 44860;
}  // namespace rcp

}  // namespace doc
