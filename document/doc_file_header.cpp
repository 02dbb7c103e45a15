// Data file header: signature, sensor, recipe and measurement conditions.
#include <cstring>

#include "document/varnix_doc.h"

using namespace doc;

namespace {

// Default automatic pressures of files older than the field.
constexpr float kDefaultAutoPressure = 0.005f;
// Serves four fields when a file lacks them: the PgStart, PgEnd, Vk4Start and Vk4End pressures.
constexpr float kDefaultGaugePressure = 1.0f;
constexpr float kDefaultDpgaStart[4] = {100.0f, 1000.0f, 10000.0f, 100000.0f};

// Takes a value from the archive only when the file's version has it. With version 7 and from 8 it
// returns absent and consumes no bytes, so the next read still starts at the right place.
float readFloatFrom(plat::ArchiveReader& ar, int version, int from, float absent) {
    return version >= from ? ar.readFloat() : absent;
}
int readIntFrom(plat::ArchiveReader& ar, int version, int from, int absent) {
    return version >= from ? ar.readInt32() : absent;
}

}  // namespace

// Keeps the first reason and ignores later ones, so the root cause survives when outer readers
// fail in turn. It always returns false, which lets callers write return failRead(...).
bool CVarnixMVXDoc::failRead(const std::string& why) {
    if (lastReadError_.empty()) lastReadError_ = why;
    return false;
}

// Writes the fields in exactly the sequence readHeaderFields consumes them. There are no tags or
// lengths per field, so adding, moving or resizing one here needs the same change there, with a
// version test for older files.
void CVarnixMVXDoc::StoreFileHeader(plat::ArchiveWriter& ar) {
    auto r = Recipe();
    const bool trend = RecipeMode() == 2;
    // A document loaded from an older file takes the current version on saving, since every field
    // below is written without version tests.
    DataFileVersion = kCurrentFileVersion;
    ar.writeString(kCurrentSignature);
    ar.writeInt32(SensorNumber);
    ar.writeString(ChamberName);
    ar.writeString(EquipmentName);
    ar.writeInt32(RecipeNumber);
    ar.writeString(Comment);
    ar.writeString(RecipeName);
    ar.writeInt32(SensorTypeNumber);
    ar.writeByte(r.u8(rcp::Mode));
    ar.writeByte(r.u8(rcp::IonizationVoltage));
    ar.writeByte(r.u8(rcp::Speed));
    // One byte slot serves both units: mode 2 stores the trend pair, all other modes the ordinary
    // pair. The reader picks the destination from the mode byte written just before.
    ar.writeByte(r.u8(trend ? rcp::TrendYAxisUnit : rcp::YAxisUnit));
    ar.writeByte(r.u8(trend ? rcp::TrendPressureReference : rcp::PressureReference));
    ar.writeByte(r.u8(rcp::DataSave));
    // The bound of 20 covers a name that fills its space without a terminating zero.
    ar.writeString(std::string(SensorTypeCopy.name, strnlen(SensorTypeCopy.name, 20)));
    // Values under v16 keys must fit -32768 to 32767, because the cast drops the upper bits. The
    // width chosen for each key must match the reader's list, or all later fields shift.
    auto v16 = [&](int k) { ar.writeInt16(static_cast<std::int16_t>(SensorTypeValue(k))); };
    auto v32 = [&](int k) { ar.writeInt32(SensorTypeValue(k)); };
    v16(3); v16(2); v32(5); v16(6); v16(7); v16(8); v16(9); v32(10); v16(11); v16(12);
    v32(13); v16(14); v16(15); v32(16); v32(17); v16(18);
    ar.writeInt32(CollectorSelect);
    ar.writeInt32(FilamentSelect);
    ar.writeInt32(AmplificationSelect);
    ar.writeInt32(SemVoltageSetting);
    for (int opt : FilamentButtonOption) ar.writeInt32(opt);
    // Only the pair of the selected collector is stored; the other pair does not reach the file.
    const bool fc = CollectorSelect != 0;
    ar.writeFloat(fc ? SensitivityPressureFc : SensitivityPressureSem);
    ar.writeFloat(fc ? SensitivityCurrentFc : SensitivityCurrentSem);
    auto writeAnalogInput = [&](const AnalogInputSettings& a) {
        ar.writeInt32(a.DataType);
        ar.writeInt32(a.ConversionValue);
        ar.writeInt32(a.MaxTemperature);
        ar.writeInt32(a.MinTemperature);
        ar.writeFloat(a.Gain);
        ar.writeFloat(a.Offset);
    };
    writeAnalogInput(AnalogInput[0]);
    // Written in index order, while the reader assigns by enumerator, so the enumerators must
    // follow the same order as the reads.
    for (float p : AutoPressure) ar.writeFloat(p);
    ar.writeInt32(GaugeKind);
    ar.writeInt32(GaugeKind2);
    writeAnalogInput(AnalogInput[1]);
    ar.writeInt32(ExtendedUnitFlag);
    ar.writeInt32(PressureUnit);
    ar.writeByte(r.u8(rcp::LinearityCorrection));
    ar.writeInt32(EmissionCurrentSelect);
    ar.writeInt32(SemInterlockActive);
    ar.writeFloat(SemInterlockPressure);
    ar.writeInt32(AnalogOutputMode);
    ar.writeInt32(r.u8(rcp::Mode) == 1 ? AnalogOutputScanEnable : AnalogOutputTrendEnable);
    ar.writeInt32(ArDisplayValue);
    ar.writeInt32(ArDisplayActive);
}

bool CVarnixMVXDoc::readHeaderFields(plat::ArchiveReader& ar) {
    const int v = DataFileVersion;
    auto r = Recipe();
    SensorNumber = ar.readInt32();
    // Older files hold neither string, and the document then keeps the names it already has.
    if (v >= 23) {
        ChamberName = ar.readString(kMaxHeaderString);
        EquipmentName = ar.readString(kMaxHeaderString);
    }
    RecipeNumber = ar.readInt32();
    Comment = ar.readString(kMaxHeaderString);
    RecipeName = ar.readString(kMaxHeaderString);
    int storedType = ar.readInt32();
    SensorTypeNumber = v < 5 ? TranslateOldSensorType(storedType) : storedType;
    // Checked before the ranges, so a truncated file reports the archive's error instead of a
    // misleading range message.
    if (!ar.ok()) return failRead(ar.error());
    // Numbers that index tables elsewhere are checked before anything uses them.
    if (SensorNumber < 1 || SensorNumber > kMaxSensorNumber) return failRead("sensor number out of range");
    if (RecipeNumber < 0 || RecipeNumber > kMaxRecipeNumber) return failRead("recipe number out of range");
    if (SensorTypeNumber < 0 || SensorTypeNumber > kMaxSensorTypeNumber) return failRead("sensor type out of range");
    // The recipe copy carries the name in its first 40 characters.
    r.zero(rcp::Name, rcp::NameSize);
    // The field was zeroed first, so a shorter name leaves no tail of the previous one. A
    // 50-character name is cut to 40 here, while RecipeName keeps all 50.
    std::memcpy(r.data() + rcp::Name, RecipeName.data(), std::min<std::size_t>(RecipeName.size(), 40));

    const int mode = ar.readByte();
    if (mode < 1 || mode > 6) return failRead("unknown measurement mode");
    r.setU8(rcp::Mode, static_cast<std::uint8_t>(mode));
    // LoadFileHeader later chooses the body reader from this member.
    MeasurementMode = mode;
    r.setU8(rcp::IonizationVoltage, ar.readByte());
    r.setU8(rcp::Speed, ar.readByte());
    std::uint8_t quantity = ar.readByte();
    std::uint8_t reference = ar.readByte();
    // The pair that does not apply is zeroed so that no units from an earlier recipe remain. Mode
    // 6 uses the ordinary pair here although it shares the trend body.
    if (mode == 2) {
        r.setU8(rcp::TrendYAxisUnit, quantity);
        r.setU8(rcp::TrendPressureReference, reference);
        r.setU8(rcp::YAxisUnit, 0);
        r.setU8(rcp::PressureReference, 0);
    } else {
        r.setU8(rcp::YAxisUnit, quantity);
        r.setU8(rcp::PressureReference, reference);
        r.setU8(rcp::TrendYAxisUnit, 0);
        r.setU8(rcp::TrendPressureReference, 0);
    }
    r.setU8(rcp::DataSave, ar.readByte());

    std::string model = ar.readString(kMaxHeaderString);
    std::memset(SensorTypeCopy.name, 0, sizeof SensorTypeCopy.name);
    std::memcpy(SensorTypeCopy.name, model.data(), std::min<std::size_t>(model.size(), 20));
    auto v16 = [&](int k) { SetSensorTypeValue(k, ar.readInt16()); };
    auto v32 = [&](int k) { SetSensorTypeValue(k, ar.readInt32()); };
    v16(3); v16(2); v32(5); v16(6); v16(7); v16(8); v16(9); v32(10); v16(11); v16(12);
    v32(13); v16(14); v16(15); v32(16); v32(17); v16(18);

    CollectorSelect = ar.readInt32();
    FilamentSelect = ar.readInt32();
    AmplificationSelect = ar.readInt32();
    SemVoltageSetting = ar.readInt32();
    for (int& opt : FilamentButtonOption) opt = ar.readInt32();
    const float pressure = ar.readFloat();
    const float current = ar.readFloat();
    // Pressure per unit of current: 1e-5 over 1e-10 gives 1e5. A stored current of zero gives 0
    // instead of an infinite or undefined factor.
    const float coefficient = current != 0.0f ? pressure / current : 0.0f;
    if (CollectorSelect != 0) {
        SensitivityPressureFc = pressure;
        SensitivityCurrentFc = current;
        AmpToPaFc = coefficient;
    } else {
        SensitivityPressureSem = pressure;
        SensitivityCurrentSem = current;
        AmpToPaSem = coefficient;
    }
    auto readAnalogInput = [&](AnalogInputSettings& a) {
        a.DataType = ar.readInt32();
        a.ConversionValue = ar.readInt32();
        a.MaxTemperature = ar.readInt32();
        a.MinTemperature = ar.readInt32();
        a.Gain = ar.readFloat();
        a.Offset = ar.readFloat();
    };
    readAnalogInput(AnalogInput[0]);

    // Start values came with version 8 and end values with 12. A version 10 file therefore
    // supplies AutoStart and PgStart, while AutoEnd becomes 0.005 and PgEnd 1.0.
    AutoPressure[AutoStart] = readFloatFrom(ar, v, 8, kDefaultAutoPressure);
    AutoPressure[AutoEnd] = readFloatFrom(ar, v, 12, kDefaultAutoPressure);
    AutoPressure[PgStart] = readFloatFrom(ar, v, 8, kDefaultGaugePressure);
    AutoPressure[PgEnd] = readFloatFrom(ar, v, 12, kDefaultGaugePressure);
    AutoPressure[Vk4Start] = readFloatFrom(ar, v, 12, kDefaultGaugePressure);
    AutoPressure[Vk4End] = readFloatFrom(ar, v, 12, kDefaultGaugePressure);
    // Starts and ends are two apart in the array, so i = 1 addresses the second pair, with start
    // default 1000. A missing end value has no default and keeps what the document held.
    for (int i = 0; i < 4; ++i) {
        AutoPressure[Dpga1DStart + 2 * i] = readFloatFrom(ar, v, 26, kDefaultDpgaStart[i]);
        AutoPressure[Dpga1DEnd + 2 * i] = readFloatFrom(ar, v, 26, AutoPressure[Dpga1DEnd + 2 * i]);
    }
    GaugeKind = readIntFrom(ar, v, 8, 0);
    GaugeKind2 = readIntFrom(ar, v, 15, GaugeKind2);
    readAnalogInput(AnalogInput[1]);
    // Version 1 files carry no flag but count as having it set, so the fallback is 1 for them.
    ExtendedUnitFlag = readIntFrom(ar, v, 2, v == 1 ? 1 : 0);
    PressureUnit = readIntFrom(ar, v, 3, 0);
    // Stored as a single byte, so readIntFrom, which takes four, cannot be used.
    r.setU8(rcp::LinearityCorrection, v >= 5 ? ar.readByte() : 0);
    EmissionCurrentSelect = readIntFrom(ar, v, 7, 0);
    // An unknown selection falls back to 0 and loading continues, unlike the numbers above that
    // reject the file.
    if (EmissionCurrentSelect < 0 || EmissionCurrentSelect > 2) EmissionCurrentSelect = 0;
    SemInterlockActive = readIntFrom(ar, v, 7, 0);
    SemInterlockPressure = readFloatFrom(ar, v, 7, 0.01f);
    AnalogOutputMode = readIntFrom(ar, v, 9, 0);
    const int outEnable = readIntFrom(ar, v, 9, 0);
    // The slot belongs to the mode in the file; the enable flag of the other kind is left as it
    // was.
    if (mode == 1) AnalogOutputScanEnable = outEnable;
    else AnalogOutputTrendEnable = outEnable;
    ArDisplayValue = readIntFrom(ar, v, 9, 0);
    ArDisplayActive = readIntFrom(ar, v, 9, 0);
    // One check covers all reads since the previous one. On failure the members are already
    // overwritten, so the caller must not treat the document as loaded.
    if (!ar.ok()) return failRead(ar.error());
    return true;
}

// For an unrecognised signature the result is true when firstTry is nonzero, so true alone does
// not prove a load; NotDataFileFlag tells the two apart.
bool CVarnixMVXDoc::LoadFileHeader(plat::ArchiveReader& ar, int firstTry) {
    const std::string signature = ar.readString(64);
    auto info = VersionFromSignature(signature);
    if (!ar.ok() || !info) return firstTry != 0;  // not ours: nothing touched, NotDataFileFlag stays 1

    host_->setFileLoadedNotice(1);
    DataFileVersion = info->version;
    FileVariantFlag = info->variant ? 1 : 0;
    ui_->showMainMessage("Reading");
    // The destructor closes the message on every return below, including the failed ones.
    struct CloseMessage {
        DocUi* ui;
        ~CloseMessage() { ui->closeMainMessage(); }
    } closeOnExit{ui_};

    if (!readHeaderFields(ar)) return false;

    bool bodyOk = true;
    // Runs after the header because the mode comes from it and the body follows directly in the
    // archive.
    switch (MeasurementMode) {
    case 1: bodyOk = SerializeScanBody(ar, firstTry); break;
    case 2:
    case 6: bodyOk = SerializeTrendBody(ar, firstTry); break;
    case 3: bodyOk = SerializeAnalogBody(ar); break;
    default: break;  // Calibration and Degas files have no body
    }
    if (!bodyOk) return false;

    // Calibration and degas settings of the recipe copy are not carried by the
    // files; a loaded document gets fixed values.
    auto r = Recipe();
    r.setI16(rcp::CalibrationMass, 28);
    r.setF32(rcp::CalibrationCurrent, 1e-10f);
    r.setF32(rcp::CalibrationPressure, 1e-5f);
    r.setU8(rcp::DegasBytes + 0, 0);
    r.setU8(rcp::DegasBytes + 1, 10);
    r.setU8(rcp::DegasBytes + 2, 0);
    r.setU8(rcp::DegasBytes + 3, 10);
    r.setU8(rcp::DegasSendCount, 6);
    // Cleared last, so a header or body failure leaves the flag unchanged by this function.
    NotDataFileFlag = 0;
    return true;
}
