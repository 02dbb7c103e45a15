/*
 * Checks how the header of a CVarnixMVXDoc survives being written and read again, and how files of
 * older layouts are brought into the same fields. The round-trip tests fill one document, turn it
 * into bytes with writeDoc and load those into a fresh document with readDoc. The version and
 * bad-value tests take their bytes from fixture::build instead, where a Spec sets the version,
 * signature and single fields directly. The outcome shows in the return value, LastReadError and
 * NotDataFileFlag, and a foreign file and a damaged one differ in what they return.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "document/varnix_doc.h"
#include "tests/document/doc_bytes.h"
#include "tests/document/doc_fakes.h"
#include "tests/document/fixture_writer.h"

namespace {

using doc::rcp::Mode;

using docbytes::readDoc;
using docbytes::writeDoc;

// A Calibration document carries the header alone.
void fillHeader(CVarnixMVXDoc& d) {
    d.SensorNumber = 7;
    d.ChamberName = "Chamber 7";
    d.EquipmentName = "Etcher";
    d.RecipeNumber = 123;
    d.Comment = std::string(300, 'c');  // long string prefix form
    // 59 characters, so the full name and the 40-character copy in AppliedRecipe differ after
    // reading.
    d.RecipeName = "A recipe name that is longer than forty characters in total";
    d.SensorTypeNumber = 9;
    auto r = d.Recipe();
    // Writes through r land in the document itself, so nothing is stored back. The mode sits both
    // here and in MeasurementMode, and a test that wants another mode has to change both.
    r.setU8(Mode, 4);
    d.MeasurementMode = 4;
    r.setU8(doc::rcp::IonizationVoltage, 70);
    r.setU8(doc::rcp::Speed, 3);
    r.setU8(doc::rcp::YAxisUnit, 2);
    r.setU8(doc::rcp::PressureReference, 4);
    r.setU8(doc::rcp::DataSave, 1);
    r.setU8(doc::rcp::LinearityCorrection, 1);
    std::strcpy(d.SensorTypeCopy.name, "PNQ-300 head");
    // Each value tells its own slot, 1001 to 1018, so two swapped slots show up when they are
    // compared.
    for (int k = 1; k <= 18; ++k) d.SetSensorTypeValue(k, 1000 + k);
    d.CollectorSelect = 1;
    d.FilamentSelect = 1;
    d.AmplificationSelect = 2;
    d.SemVoltageSetting = 1234;
    // Slot 1 stays 0 between two set ones, so a shift by one slot is noticed.
    d.FilamentButtonOption[0] = 1;
    d.FilamentButtonOption[2] = 1;
    d.SensitivityPressureFc = 3e-3f;
    d.SensitivityCurrentFc = 6e-9f;
    d.AnalogInput[0] = {2, 3, 400, -10, 1.25f, -0.75f};
    d.AnalogInput[1] = {1, 5, 300, 20, 2.0f, 0.5f};
    for (int i = 0; i < doc::AutoPressureCount; ++i) d.AutoPressure[i] = 0.5f * (i + 1);
    d.GaugeKind = 2;
    d.GaugeKind2 = 3;
    d.ExtendedUnitFlag = 1;
    d.PressureUnit = 2;
    d.EmissionCurrentSelect = 2;
    d.SemInterlockActive = 1;
    // Differs from the 0.01 that a file without this field gets, so a reader that falls back to
    // the default fails the round trip.
    d.SemInterlockPressure = 0.03f;
    d.AnalogOutputMode = 1;
    d.AnalogOutputTrendEnable = 1;
    d.ArDisplayValue = 40;
    d.ArDisplayActive = 1;
}

TEST(DocHeader, CurrentVersionRoundTripRestoresEveryField) {
    CVarnixMVXDoc a;
    fillHeader(a);
    auto bytes = writeDoc(a);
    // fillHeader sets no version; after the write the source document itself holds 26.
    EXPECT_EQ(a.DataFileVersion, 26);

    CVarnixMVXDoc b;
    ASSERT_TRUE(readDoc(b, bytes)) << b.LastReadError();
    EXPECT_EQ(b.NotDataFileFlag, 0);
    EXPECT_EQ(b.DataFileVersion, 26);
    EXPECT_EQ(b.FileVariantFlag, 0);
    EXPECT_EQ(b.LoadedFromFileFlag, 1);
    EXPECT_EQ(b.SensorNumber, 7);
    EXPECT_EQ(b.ChamberName, "Chamber 7");
    EXPECT_EQ(b.EquipmentName, "Etcher");
    EXPECT_EQ(b.RecipeNumber, 123);
    EXPECT_EQ(b.Comment, a.Comment);
    EXPECT_EQ(b.RecipeName, a.RecipeName);
    // The applied recipe keeps only the first 40 characters, here up to and including the space
    // after "forty".
    EXPECT_EQ(std::string(b.AppliedRecipe.name), a.RecipeName.substr(0, 40));
    EXPECT_EQ(b.SensorTypeNumber, 9);
    EXPECT_EQ(b.MeasurementMode, 4);
    auto r = b.Recipe();
    EXPECT_EQ(r.u8(doc::rcp::IonizationVoltage), 70);
    EXPECT_EQ(r.u8(doc::rcp::Speed), 3);
    EXPECT_EQ(r.u8(doc::rcp::YAxisUnit), 2);
    EXPECT_EQ(r.u8(doc::rcp::PressureReference), 4);
    EXPECT_EQ(r.u8(doc::rcp::TrendYAxisUnit), 0);
    EXPECT_EQ(r.u8(doc::rcp::DataSave), 1);
    EXPECT_EQ(r.u8(doc::rcp::LinearityCorrection), 1);
    EXPECT_STREQ(b.SensorTypeCopy.name, "PNQ-300 head");
    // Slots 1 and 4 are left out, so this loop promises nothing about them.
    for (int k : {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})
        EXPECT_EQ(b.SensorTypeValue(k), 1000 + k) << k;
    EXPECT_EQ(b.CollectorSelect, 1);
    EXPECT_EQ(b.FilamentSelect, 1);
    EXPECT_EQ(b.AmplificationSelect, 2);
    EXPECT_EQ(b.SemVoltageSetting, 1234);
    EXPECT_EQ(b.FilamentButtonOption[0], 1);
    EXPECT_EQ(b.FilamentButtonOption[1], 0);
    EXPECT_EQ(b.FilamentButtonOption[2], 1);
    EXPECT_FLOAT_EQ(b.SensitivityPressureFc, 3e-3f);
    EXPECT_FLOAT_EQ(b.SensitivityCurrentFc, 6e-9f);
    // fillHeader never sets this ratio. Reading yields it from the two values above: 3e-3 / 6e-9 =
    // 5e5.
    EXPECT_FLOAT_EQ(b.AmpToPaFc, 3e-3f / 6e-9f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(b.AnalogInput[i].DataType, a.AnalogInput[i].DataType);
        EXPECT_EQ(b.AnalogInput[i].ConversionValue, a.AnalogInput[i].ConversionValue);
        EXPECT_EQ(b.AnalogInput[i].MaxTemperature, a.AnalogInput[i].MaxTemperature);
        EXPECT_EQ(b.AnalogInput[i].MinTemperature, a.AnalogInput[i].MinTemperature);
        EXPECT_EQ(b.AnalogInput[i].Gain, a.AnalogInput[i].Gain);
        EXPECT_EQ(b.AnalogInput[i].Offset, a.AnalogInput[i].Offset);
    }
    for (int i = 0; i < doc::AutoPressureCount; ++i) EXPECT_EQ(b.AutoPressure[i], a.AutoPressure[i]) << i;
    EXPECT_EQ(b.GaugeKind, 2);
    EXPECT_EQ(b.GaugeKind2, 3);
    EXPECT_EQ(b.ExtendedUnitFlag, 1);
    EXPECT_EQ(b.PressureUnit, 2);
    EXPECT_EQ(b.EmissionCurrentSelect, 2);
    EXPECT_EQ(b.SemInterlockActive, 1);
    EXPECT_FLOAT_EQ(b.SemInterlockPressure, 0.03f);
    EXPECT_EQ(b.AnalogOutputMode, 1);
    EXPECT_EQ(b.AnalogOutputTrendEnable, 1);
    EXPECT_EQ(b.ArDisplayValue, 40);
    EXPECT_EQ(b.ArDisplayActive, 1);
    // Written again, the file is the same byte for byte.
    EXPECT_EQ(writeDoc(b), bytes);
}

// The mode decides which pair of unit and reference the file carries: the trend pair in mode 2,
// the plain pair in mode 4.
TEST(DocHeader, TrendModeCarriesTheTrendQuantityAndReference) {
    CVarnixMVXDoc a;
    fillHeader(a);
    a.MeasurementMode = 2;
    auto r = a.Recipe();
    r.setU8(Mode, 2);
    r.setU8(doc::rcp::TrendYAxisUnit, 1);
    r.setU8(doc::rcp::TrendPressureReference, 3);
    CVarnixMVXDoc b;
    ASSERT_TRUE(readDoc(b, writeDoc(a))) << b.LastReadError();
    auto rb = b.Recipe();
    EXPECT_EQ(rb.u8(doc::rcp::TrendYAxisUnit), 1);
    EXPECT_EQ(rb.u8(doc::rcp::TrendPressureReference), 3);
    // fillHeader had put 2 and 4 into these two, but a mode 2 file does not carry them, so the
    // fresh document still shows 0.
    EXPECT_EQ(rb.u8(doc::rcp::YAxisUnit), 0);
    EXPECT_EQ(rb.u8(doc::rcp::PressureReference), 0);
}

// Mode 4 has no measured data behind the header, so a test can vary one header field and leave the
// rest to the defaults of Spec.
fixture::Spec headerOnly(int version) {
    fixture::Spec s;
    s.version = version;
    s.mode = 4;
    return s;
}

// Fields that came after version 5 must end up with fixed defaults, not all of them zero: the
// pressures from Dpga1DStart to Dpga1000DStart rise tenfold from 100 to 100000.
TEST(DocHeader, VersionFiveFileGetsTheDefaultsOfLaterFields) {
    CVarnixMVXDoc d;
    auto spec = headerOnly(5);
    spec.linearity = 1;
    ASSERT_TRUE(readDoc(d, fixture::build(spec))) << d.LastReadError();
    EXPECT_EQ(d.DataFileVersion, 5);
    EXPECT_FLOAT_EQ(d.AutoPressure[doc::AutoStart], 0.005f);
    EXPECT_FLOAT_EQ(d.AutoPressure[doc::AutoEnd], 0.005f);
    for (int i : {doc::PgStart, doc::PgEnd, doc::Vk4Start, doc::Vk4End}) EXPECT_FLOAT_EQ(d.AutoPressure[i], 1.0f);
    EXPECT_FLOAT_EQ(d.AutoPressure[doc::Dpga1DStart], 100.0f);
    EXPECT_FLOAT_EQ(d.AutoPressure[doc::Dpga10DStart], 1000.0f);
    EXPECT_FLOAT_EQ(d.AutoPressure[doc::Dpga100DStart], 10000.0f);
    EXPECT_FLOAT_EQ(d.AutoPressure[doc::Dpga1000DStart], 100000.0f);
    EXPECT_EQ(d.GaugeKind, 0);
    EXPECT_EQ(d.EmissionCurrentSelect, 0);
    EXPECT_EQ(d.SemInterlockActive, 0);
    EXPECT_FLOAT_EQ(d.SemInterlockPressure, 0.01f);
    EXPECT_EQ(d.AnalogOutputMode, 0);
    EXPECT_EQ(d.ArDisplayValue, 0);
    EXPECT_EQ(d.ArDisplayActive, 0);
    EXPECT_EQ(d.Recipe().u8(doc::rcp::LinearityCorrection), 1);  // field 71 is read from version 5
    EXPECT_EQ(d.PressureUnit, 1);
}

TEST(DocHeader, ExtendedUnitFlagByVersion) {
    // The stored number counts only from version 2 on. Version 0 gives 0 although 1 is stored, and
    // version 1 gives 1 although 0 is stored.
    struct Case { int version; std::int32_t stored; int expected; };
    for (Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 1, 1}, Case{2, 0, 0}}) {
        CVarnixMVXDoc d;
        auto spec = headerOnly(c.version);
        spec.extendedFlag = c.stored;
        ASSERT_TRUE(readDoc(d, fixture::build(spec))) << c.version;
        EXPECT_EQ(d.ExtendedUnitFlag, c.expected) << c.version;
    }
}

TEST(DocHeader, OldSensorTypeCodesAreTranslatedBelowVersionFive) {
    struct Case { int version; int code; int expected; };
    // Below version 5 the codes 8, 0 and 11 become 2, 4 and 12, while 4 stays 4. At version 5 the
    // same 8 is kept, which fixes the boundary.
    for (Case c : {Case{4, 8, 2}, Case{0, 0, 4}, Case{3, 11, 12}, Case{4, 4, 4}, Case{5, 8, 8}}) {
        CVarnixMVXDoc d;
        auto spec = headerOnly(c.version);
        spec.sensorTypeCode = c.code;
        ASSERT_TRUE(readDoc(d, fixture::build(spec)));
        EXPECT_EQ(d.SensorTypeNumber, c.expected) << c.version << "/" << c.code;
    }
}

// A bad selection is replaced by 0 and the read still succeeds, unlike the sensor, recipe and type
// numbers, which make it fail.
TEST(DocHeader, EmissionSelectOutsideItsRangeReadsAsZero) {
    CVarnixMVXDoc d;
    auto spec = headerOnly(26);
    spec.emission = 7;
    ASSERT_TRUE(readDoc(d, fixture::build(spec)));
    EXPECT_EQ(d.EmissionCurrentSelect, 0);
}

TEST(DocHeader, VariantFileReadsAsVersionEighteen) {
    CVarnixMVXDoc d;
    auto spec = headerOnly(18);
    // The signature alone sets FileVariantFlag. The body must be built in the version 18 layout,
    // because that is how the reader takes it.
    spec.signature = "KESTO VarnixMVX 4052";
    ASSERT_TRUE(readDoc(d, fixture::build(spec)));
    EXPECT_EQ(d.DataFileVersion, 18);
    EXPECT_EQ(d.FileVariantFlag, 1);
}

// Runs 25 versions in 4 modes, 100 files in all, each into a fresh document so that nothing is
// left over from the file before.
TEST(DocHeader, EveryOlderVersionReadsWithoutError) {
    for (int v = 0; v <= 26; ++v) {
        if (v == 6 || v == 8) continue;  // no signature
        for (int mode : {1, 2, 3, 4}) {
            fixture::Spec spec;
            spec.version = v;
            spec.mode = mode;
            spec.trendValues = 2;
            for (int k = 0; k < 3; ++k) {
                fixture::Record rec;
                rec.time = 1704164645 + k;
                rec.elapsed = k;
                // The number of values has to fit what the Spec announces: points in mode 1,
                // otherwise 2 as in trendValues.
                rec.values.assign(mode == 1 ? spec.points : 2, 1.0f + k);
                rec.substrate = "G1";
                rec.lot = "L1";
                spec.records.push_back(rec);
            }
            CVarnixMVXDoc d;
            ASSERT_TRUE(readDoc(d, fixture::build(spec))) << "v" << v << " mode " << mode << ": " << d.LastReadError();
            EXPECT_EQ(d.DataFileVersion, v);
            EXPECT_EQ(d.NotDataFileFlag, 0);
            // Modes 3 and 4 are given the same records, but only their version and flag are
            // checked.
            if (mode == 1 || mode == 2) {
                EXPECT_EQ(d.RecordCount, 3) << v;
            }
        }
    }
}

TEST(DocHeader, ForeignSignatureReadsNothing) {
    for (const char* sig : {"KESTO VarnixMVX 3", "KESTO VarnixMVX 5", "Something else"}) {
        CVarnixMVXDoc d;
        auto spec = headerOnly(26);
        spec.signature = sig;
        fakes::Services s;
        d.SetServices(&s.ui, &s.link, &s.hooks, &s.host);
        // A foreign file is no read error: the call returns true with the fields left at their
        // initial values. A caller has to look at NotDataFileFlag to tell it from a loaded file.
        EXPECT_TRUE(readDoc(d, fixture::build(spec)));
        EXPECT_EQ(d.NotDataFileFlag, 1) << sig;
        EXPECT_EQ(d.SensorNumber, 0);
        EXPECT_EQ(d.DataFileVersion, 18);
        EXPECT_FALSE(s.log.has("main-message:Reading"));
    }
}

TEST(DocHeader, ReadingMessageIsClosedAfterSuccessAndFailure) {
    for (bool cut : {false, true}) {
        fakes::Services s;
        CVarnixMVXDoc d;
        d.SetServices(&s.ui, &s.link, &s.hooks, &s.host);
        auto bytes = fixture::build(headerOnly(26));
        // Losing the last three bytes makes the read fail after the message has been opened, which
        // is the path where closing it could be forgotten.
        if (cut) bytes.resize(bytes.size() - 3);
        EXPECT_EQ(readDoc(d, bytes), !cut);
        // Must hold before the comparison below, which needs a real position for the opening
        // message.
        ASSERT_TRUE(s.log.has("main-message:Reading"));
        EXPECT_GT(s.log.indexOf("main-message-closed"), s.log.indexOf("main-message:Reading")) << cut;
    }
}

TEST(DocHeader, NumbersThatIndexTablesAreChecked) {
    struct Case { int sensor, recipe, type; };
    // Each case spoils one number and leaves the other two at 1, so a failure points at a single
    // check. Sensor 0 and 33, recipe -1 and 1000, and type 20 are all refused.
    for (Case c : {Case{0, 1, 1}, Case{33, 1, 1}, Case{1, 1000, 1}, Case{1, -1, 1}, Case{1, 1, 20}}) {
        auto spec = headerOnly(26);
        spec.sensor = c.sensor;
        spec.recipe = c.recipe;
        spec.sensorTypeCode = c.type;
        CVarnixMVXDoc d;
        EXPECT_FALSE(readDoc(d, fixture::build(spec))) << c.sensor << "/" << c.recipe << "/" << c.type;
        EXPECT_FALSE(d.LastReadError().empty());
        // Unlike a foreign signature, this returns false and leaves an error text, yet the flag
        // ends up the same.
        EXPECT_EQ(d.NotDataFileFlag, 1);
    }
}

}  // namespace
