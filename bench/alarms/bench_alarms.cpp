// Cost of judging one Scan record (300 masses with four levels each, 32 peak
// gases, 100 calculated-value and 100 AND alarms) as a ratio to a plain
// decode of a 300-point Scan reply into floats, measured in the same run
// ("ratio" counter; the target is at most 1.5). The end-of-step benchmark
// gives the cost per Trend reply inside a step of 100,000 records as a ratio
// to that inside a step of 10 ("ratio"; the target is at most 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "acquisition/alarm_state.h"
#include "acquisition/reply_values.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"

namespace {

// Builds a three-character head, 300 six-character fields and a tail. Mass 1 gives 101 and 10,
// hence "10110,". The closing digits are constant, because this benchmark only decodes fields and
// never checks the reply as a whole.
std::string scanReply() {
    std::string b = "#01";
    for (int m = 1; m <= 300; ++m) {
        char f[8];
        std::snprintf(f, sizeof f, "%03d%02d,", 100 + m % 800, 9 + m % 5);
        b += f;
    }
    return b + "2504,123,000,0,0,0000\r\n";
}

// The fields after the points start at e, which is 1803 for 300 points: the total at 1803, the two
// voltages at 1808 and 1812. The buffer holds points + 3 values, so `points` may be at most 397.
float plainDecode(const char* r, int points) {
    float out[400];
    for (int l = 0; l < points; ++l) out[l] = static_cast<float>(acq::ParseCurrent5(r + 3 + 6 * l));
    const int e = 6 * points + 3;
    out[points] = static_cast<float>(acq::ParseTotal4(r + e));
    out[points + 1] = static_cast<float>(acq::ParseVolts3(r + e + 5));
    out[points + 2] = static_cast<float>(acq::ParseVolts3(r + e + 9));
    float s = 0;
    // Summing uses every decoded value, so the compiler cannot drop part of the decoding.
    for (int i = 0; i < points + 3; ++i) s += out[i];
    return s;
}

// Answers for every gas number with three peaks. Gas 0 has masses 20, 60 and 100, gas 31 has 51,
// 91 and 131, so all of them fall inside the scanned range of 1 to 300.
struct Gases : acq::AlarmOutputs {
    bool peakGas(int g, acq::PeakGas& gas) override {
        gas.name = "GAS" + std::to_string(g);
        gas.mass[0] = 20 + g, gas.percent[0] = 100.0;
        gas.mass[1] = 60 + g, gas.percent[1] = 30.0;
        gas.mass[2] = 100 + g, gas.percent[2] = 10.0;
        return true;
    }
};

std::unique_ptr<CVarnixMVXDoc> scanDoc() {
    auto d = std::make_unique<CVarnixMVXDoc>();
    d->SensorNumber = 1;
    d->MeasurementMode = 1;
    auto& r = d->AppliedRecipe;
    r.mode = 1;
    r.scanFirstMass = 1;
    r.scanLastMass = 300;
    r.pressureWarningActive = 1;
    r.scanAlarmSet.judgmentCount = 3;
    // This table is indexed by the mass itself, from 1, whereas the record's values are filled
    // from index 0.
    for (int m = 1; m <= 300; ++m)
        for (int l = 0; l < 4; ++l) {
            r.scanAlarmSet.enable[m][l] = 1;
            r.scanAlarmSet.threshold[m][0][l] = l < 2 ? 1e-13f : 1e-9f;
        }
    r.gasAlarmActive = 1;
    r.gasAlarmJudgmentCount = 2;
    for (int g = 0; g < 32; ++g) r.gasActive[g] = 1;
    r.calcActive = 1;
    r.calcJudgmentCount = 2;
    r.andAlarmJudgmentCount = 2;
    for (int k = 0; k < 100; ++k) {
        auto& c = r.calcDefinitions[k];
        c.defined = 1;
        c.lowerAlarmMode = c.upperAlarmMode = 1;
        // Every third definition gets a lower limit of 5 above its upper limit of 2, so any value
        // is beyond at least one of them; 3 is beyond both. The others leave a band from 1 to 2.
        c.lowerLimit = k % 3 ? 1.0f : 5.0f;
        c.upperLimit = 2.0f;
        std::snprintf(c.description, sizeof c.description, "Calc%d", k + 1);
        auto& a = r.andAlarmDefinitions[k];
        a.defined = 1;
        // The modulo wraps the three numbers so that they stay within 1 to 100: k = 99 gives
        // "100,7,31".
        std::snprintf(a.formula, sizeof a.formula, "%d,%d,%d", 1 + k, 1 + (k + 7) % 100, 1 + (k + 31) % 100);
        std::snprintf(a.description, sizeof a.description, "And%d", k + 1);
    }
    return d;
}

// Returns the mean wall time per call. The clock is read only twice for the whole batch, so its
// own cost is spread over n calls, and n must not be 0.
template <class Fn>
double nanosPer(int n, Fn&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) fn(i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

void BM_ScanJudgementVsPlainDecode(benchmark::State& state) {
    auto d = scanDoc();
    const std::string reply = scanReply();
    std::memcpy(d->ReplyBuffer, reply.data(), reply.size());
    CMVXData rec;
    // The value storage has to exist before Values() is written below.
    rec.AllocateValues(300);
    for (int l = 0; l < 300; ++l) rec.Values()[l] = static_cast<float>(acq::ParseCurrent5(reply.data() + 3 + 6 * l));
    // The calculated values repeat 0 to 6, which puts them on both sides of the limits set in
    // scanDoc.
    for (int k = 0; k < 100; ++k) rec.SetCalcValue(k, float(k % 7));
    Gases out;
    double plain = 0, judged = 0;
    constexpr int kReps = 2000;
    for (auto _ : state) {
        float sink = 0;
        plain += nanosPer(kReps, [&](int) { sink += plainDecode(d->ReplyBuffer, 300); });
        benchmark::DoNotOptimize(sink);
        // One repetition is all three judgements on the same record. The document and record are
        // kept between repetitions, so alarm state carries over from one to the next.
        judged += nanosPer(kReps, [&](int i) {
            // Values move so that levels rise and fall.
            rec.Values()[i % 300] *= (i & 1) ? 0.5f : 2.0f;
            acq::JudgeScanAlarms(*d, rec, out);
            acq::JudgeGasPeakAlarms(*d, rec, out);
            acq::JudgeCalcAlarms(*d, rec, out);
        });
    }
    state.counters["plain_ns"] = plain / state.iterations();
    state.counters["judged_ns"] = judged / state.iterations();
    // Both sums cover the same number of calls, so the ratio needs no division by the iterations.
    state.counters["ratio"] = judged / plain;
}

// Supplies the input words of the step judgement. Only discharge changes during a run; the other
// answers are constant.
struct StepWords : acq::AlarmOutputs {
    int discharge = 1;
    bool multiAlarmFlag() override { return true; }
    int readDischarge(int) override { return discharge; }
    int readIdleProcess(int) override { return 1; }
};

// Nanoseconds per reply of steps of `length` replies.
double perReplyInSteps(int length, int replies) {
    // A new document for every call, so the short and the long steps both start without alarm
    // state from an earlier run.
    auto d = std::make_unique<CVarnixMVXDoc>();
    d->SensorNumber = 1;
    d->MeasurementMode = 2;
    d->RemoteModeFlag = 1;
    // Set once and never advanced, so all replies of a run carry the same time.
    d->ReplyTime = 1704164645;
    auto& r = d->AppliedRecipe;
    r.mode = 2;
    r.ratio1On = r.ratio2On = 1;
    for (int c = 0; c < 20; ++c) r.channelOn[c] = 1, r.channelMass[c] = static_cast<std::int16_t>(2 + c);
    for (int row = 1; row <= 22; ++row)
        for (auto* set : {&r.maxAlarmSet, &r.minAlarmSet, &r.aveAlarmSet}) {
            set->enable[row][0] = set->enable[row][1] = 1;
            set->threshold[row][1][0] = 10.0f;
            set->threshold[row][1][1] = 20.0f;
        }
    CMVXData rec;
    // The 22 values match the 20 channels and two ratios switched on above.
    rec.AllocateValues(22);
    for (int i = 0; i < 22; ++i) rec.Values()[i] = 1e-7f * float(1 + i);
    StepWords out;
    return nanosPer(replies, [&](int i) {
        // Drops to 0 on the last reply of each step and returns to 1 on the next. With length 10
        // that happens at i = 9, 19, 29 and so on.
        out.discharge = (i + 1) % length == 0 ? 0 : 1;
        rec.Values()[i % 22] *= (i & 1) ? 0.9f : 1.1f;
        acq::JudgeTrendAlarms(*d, rec, out);
    });
}

void BM_EndOfStepLongVsShortStep(benchmark::State& state) {
    double shortStep = 0, longStep = 0;
    // Both runs use the same number of replies, which gives 20,000 step ends at length 10 and two
    // at length 100,000. It must stay at 100,000 or more, or the long step would never end.
    constexpr int kReplies = 200000;
    for (auto _ : state) {
        shortStep += perReplyInSteps(10, kReplies);
        longStep += perReplyInSteps(100000, kReplies);
    }
    state.counters["step10_ns"] = shortStep / state.iterations();
    state.counters["step100000_ns"] = longStep / state.iterations();
    // A value near 1 means that the cost per reply does not grow with the number of records in the
    // step.
    state.counters["ratio"] = longStep / shortStep;
}

}  // namespace

// Each iteration already averages 200,000 replies per step length, so a few fixed iterations are
// enough.
BENCHMARK(BM_EndOfStepLongVsShortStep)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanJudgementVsPlainDecode)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
