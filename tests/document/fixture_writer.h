#pragma once
// Writes data files of any version the way the older programs laid them out,
// so the reader can be tested against every version without stored files.
// The layout is written out here on its own, field by field, rather than
// borrowed from the document's writer.
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct Record {
    std::int64_t time = 0;
    double elapsed = 0.0;
    std::vector<float> values;
    std::string substrate, lot;  // written NUL-padded into their fields
    std::vector<std::uint8_t> rawSubstrate;  // when set, written as is (field size)
    float hostPressure = 0.0f, referenceRatio = 0.0f;
    std::string step = "0";
    float calc0 = 0.0f;  // first calculated value (others 0)
};

struct Spec {
    int version = 26;
    std::string signature;        // empty: the version's own signature
    int mode = 1;
    int sensor = 3;
    int recipe = 5;
    int sensorTypeCode = 2;
    std::string recipeName = "Recipe A";
    std::string chamber = "CH-A", equipment = "EQ-1", comment = "note";
    std::string model = "TVL-200";
    std::int16_t highestMass = 200;
    std::int32_t extendedFlag = 0;   // header field 69 (from version 2)
    std::int32_t emission = 1;
    std::uint8_t linearity = 1;
    float autoStart = 0.25f;
    // Scan / Trend
    int firstMass = 1, points = 4;   // Scan sweep
    int trendValues = 3;
    int extraSwitch[3] = {0, 0, 0};
    bool overrideCount = false;      // store `storedCount` instead of the number of records
    int storedCount = 0;
    bool continuous = false;         // raw times, count 0
    bool trailer = true;             // versions 12 on
    bool multiAlarm = false;         // Trend five-condition block
    int scanCursor = 0, trendCursor = 0;
    // The Trend graph settings block (26 ints); empty: 0, 1, .., 25.
    std::vector<std::int32_t> trendGraphSettings;
    int trendPeriodTenths = 10;      // r1720
    float singleIon[20][4] = {};     // Trend thresholds in file order per version
    int singleEnable[20][4] = {};
    std::vector<Record> records;
    std::int32_t imAiMass0 = 0;
    // Analog
    int sampleRange = 300;           // M of the extended layout
    int sweeps = 1;
    std::int32_t dac300 = 7000;
};

std::vector<std::uint8_t> build(const Spec& s);
// Signature of a version as the older programs wrote it.
std::string signatureOf(int version);

// The Trend graph settings block (26 ints) of a Trend file of version 23 or
// later, found by walking its header and Trend settings field by field as
// laid out above (`multiAlarm`: the file holds the five-condition block);
// empty when the file is shorter or of another kind.
std::vector<std::int32_t> trendGraphSettingsOf(const std::vector<std::uint8_t>& file, bool multiAlarm);

}  // namespace fixture
