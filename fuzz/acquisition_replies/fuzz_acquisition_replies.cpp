// Data, degas and gauge replies of every measurement mode into a document:
// the first bytes choose the mode, the recipe's decoding settings and the
// calibration settings, the rest is the reply (repeated through a run). Bad
// content must never crash or write outside the buffers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "acquisition/acquisition.h"
#include "acquisition/reply_values.h"
#include "acquisition/he_calibration.h"
#include "document/varnix_doc.h"
#include "sensorlink/connect/doc_commands.h"

namespace {

// No boxes while fuzzing.
struct QuietSteps : acq::AcqSteps {
};
QuietSteps g_steps;

struct SumFixer {
    // With the second control byte odd the sum field is made right, so the
    // decoders behind the check are reached.
    static void fix(char* buf, int length) {
        if (length < 10) return;
        unsigned sum = 0;
        for (int i = 0; i < length - 6; ++i) sum += static_cast<unsigned char>(buf[i]);
        static const char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < 4; ++i) buf[length - 6 + i] = hex[(sum >> (12 - 4 * i)) & 0xF];
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    auto doc = std::make_unique<CVarnixMVXDoc>();
    // 'A': a gauge ("AN") reply of any kind and unit; a reading, when there
    // is one, is a finite pressure.
    if (data[0] == 'A') {
        doc->GaugeKind = data[5] % 4;
        doc->PressureUnit = data[4] % 3;
        const std::size_t n = std::min<std::size_t>(size - 8, sizeof doc->ReplyBuffer - 1);
        std::memcpy(doc->ReplyBuffer, data + 8, n);
        if (data[1] & 1) SumFixer::fix(doc->ReplyBuffer, static_cast<int>(n));
        if (acq::CheckReplySum(*doc, static_cast<int>(n)) == 0 || (data[1] & 2)) {
            const std::optional<float> p = acq::GaugeReplyPressure(*doc);
            if (p && !std::isfinite(*p)) __builtin_trap();
        }
        return 0;
    }
    const int modes[] = {1, 2, 3, 4, 5, 6};
    doc->MeasurementMode = modes[data[0] % 6];
    auto& r = doc->AppliedRecipe;
    r.mode = static_cast<std::uint8_t>(doc->MeasurementMode);
    r.scanFirstMass = static_cast<std::int16_t>(1 + data[2] % 60);
    r.scanLastMass = static_cast<std::int16_t>(r.scanFirstMass + data[3] % 60);
    r.yAxisUnit = r.trendYAxisUnit = static_cast<std::uint8_t>(data[4] % 4);
    r.pressureReference = r.trendPressureReference = static_cast<std::uint8_t>(data[5] % 6);
    r.totalPressureOn = data[6] & 1;
    r.analog1On = (data[6] >> 1) & 1;
    r.analog2On = (data[6] >> 2) & 1;
    r.ratio1On = (data[6] >> 3) & 1;
    r.ratio1Numerator = 28;
    r.ratio1Denominator = 1000;
    r.dataSave = static_cast<std::uint8_t>(data[7] % 4);
    r.calcActive = 1;
    r.calcDefinitions[0].defined = 1;
    std::memcpy(r.calcDefinitions[0].formula, "SUM(1,5)/A+B", 13);
    r.calcDefinitions[0].operand[0] = 28;
    r.calcDefinitions[0].operand[1] = -1;
    for (int c = 0; c < 20; ++c) {
        r.channelOn[c] = (data[7] >> (c % 8)) & 1;
        r.channelMass[c] = static_cast<std::int16_t>(c * 3 + 1);
    }
    // Calibration runs and the He calibration schedule of Trend.
    r.calibrationMethod = (data[6] >> 4) & 1;
    r.calibrationCurrent = static_cast<float>(1e-12 * (1 + data[2]));
    r.calibrationPressure = static_cast<float>(1e-6 * (1 + data[3]));
    r.semGain = data[3];
    doc->SensorTypeCopy.commandMode = static_cast<std::int16_t>(1 + (data[5] & 1));
    doc->SensorTypeCopy.semSettingLow = 10;
    doc->SensorTypeCopy.semSettingHigh = static_cast<std::int16_t>(12 + data[2] % 40);
    doc->SemVoltageSetting = 11 + data[4] % 10;
    doc->SemOnFlag = 1;
    doc->TrendRequestPeriodMs = 1000;
    auto& he = doc->Extension<sensorconnect::ConnectDocState>();
    he.SemAdjFlag = (data[6] >> 5) & 1;
    he.SemAdjTime = {0, 1, 2, 3, 4, 5};
    he.InitialIon = static_cast<float>(1e-12 * (1 + data[2]));
    acq::HeRun(*doc).CalibrateNow = (data[6] >> 6) & 1;
    doc->AnalogInput[0].DataType = data[4] % 3;
    doc->GaugeKind = 2 + data[5] % 2;
    doc->MeasuringFlag = 1;
    acq::AcqEnv env;
    env.steps = &g_steps;
    acq::SetAcqEnv(*doc, env);

    const std::size_t n = std::min<std::size_t>(size - 8, sizeof doc->ReplyBuffer - 1);
    std::memcpy(doc->ReplyBuffer, data + 8, n);
    const int length = static_cast<int>(n);
    if (data[1] & 1) SumFixer::fix(doc->ReplyBuffer, length);
    if (data[1] & 2) {
        acq::ProcessDegasReply(*doc);
        return 0;
    }
    // A second reply of the same text exercises the later-record paths; a
    // calibration takes more to reach its SEM steps.
    const bool run = doc->MeasurementMode == 4 || (doc->MeasurementMode == 2 && he.SemAdjFlag);
    const int replies = run ? 30 : 2;
    for (int i = 0; i < replies; ++i) {
        doc->RequestTick = static_cast<std::uint32_t>(i * 1000);
        if (acq::CheckDataReply(*doc, length, 0) == 0)
            acq::ProcessReceivedData(*doc);
    }
    return 0;
}
