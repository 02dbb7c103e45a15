/*
 * Builds measurement documents in memory from formulas without random numbers, so the same
 * arguments give the same data, and saves them through the document's own writer. Each basic maker
 * applies the common settings, then fills in its recipe and its records or sweeps. The ratio and
 * He leak makers start from a finished trend document and rewrite parts of it, and the scan with
 * analogs copies its spectra from a second scan document. SetTwoGraphs is applied to a finished
 * document, because it reads the measurement mode and the recipe to choose its settings.
 */
#include "tools/datagen/datagen.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/data_file_format.h"
#include "document/varnix_doc.h"

namespace datagen {
namespace {

constexpr std::int64_t kStart = 1700000000;   // 2023-11-14 22:13:20 UTC

// The mode goes into both the document and its recipe, and the two have to agree. Entry 4 * q is
// the main axis of quantity q; entries 1 to 3 are the extra axes stored with quantity 0. Callers
// change single ranges afterwards, so this must run first.
void commonSetUp(CVarnixMVXDoc& d, int mode) {
    d.SensorNumber = 1;
    d.MeasurementMode = mode;
    d.RecipeNumber = 1;
    d.RecipeName = mode == 1 ? "Generated Scan" : mode == 3 ? "Generated Analog" : "Generated Trend";
    d.Recipe().setU8(doc::rcp::Mode, std::uint8_t(mode));
    d.StartTime = kStart;
    d.DrawEnabledFlag = 1;
    // Partial pressure, 1x10^-12 .. 1x10^-4 Pa on a decade axis (ion current
    // alike); concentration 1x10^-6 .. 1x10^2 ppm, within the exponents its
    // axis takes (-8..8); Total 1x10^-8 .. 1x10^0.
    d.Recipe().setU8(doc::rcp::YAxisUnit, 1);
    d.Recipe().setU8(doc::rcp::TrendYAxisUnit, 1);
    for (int q = 0; q < 3; ++q) {
        d.YRanges.Top1[4 * q] = 1;
        d.YRanges.Top2[4 * q] = q == 2 ? 2 : -4;
        d.YRanges.Bottom1[4 * q] = 1;
        d.YRanges.Bottom2[4 * q] = q == 2 ? -6 : -12;
    }
    for (int a = 1; a <= 3; ++a) {
        d.YRanges.Top1[a] = 1;
        d.YRanges.Top2[a] = 0;
        d.YRanges.Bottom1[a] = 1;
        d.YRanges.Bottom2[a] = -8;
        d.YRanges.Log[a] = 1;
    }
    d.YRanges.Log[0] = 1;
}

// The sines act on the exponent, so the result is always positive and stays within 0.88 decades of
// 10^base. Channel 0 repeats its slow swing about every 18,850 records, with a ripple of about
// nine records on top; a larger k swings more slowly, which keeps the curves apart.
float wave(int i, int k, double base) {
    return float(std::pow(10.0, base + 0.8 * std::sin(i / (3000.0 + 1100.0 * k)) + 0.08 * std::sin(i * 0.7 + k)));
}

}  // namespace

std::unique_ptr<CVarnixMVXDoc> MakeTrendDocument(int records) {
    auto d = std::make_unique<CVarnixMVXDoc>();
    commonSetUp(*d, 2);
    const int masses[4] = {2, 18, 28, 44};
    auto r = d->Recipe();
    for (int k = 0; k < 4; ++k) {
        r.setI32(doc::rcp::ChannelOn + 4 * k, 1);
        r.setI16(doc::rcp::ChannelMass + 2 * k, std::int16_t(masses[k]));
        d->ChannelDisplayValue[k] = 1;
    }
    // Sampling every second (tenths of a second, manual timing).
    r.setI32(doc::rcp::TrendTiming + 12, 10);
    d->TrendRequestPeriodMs = 1000;
    d->TrendValueCount = 4;
    d->TrendExtraSwitch[0] = d->TrendExtraAlarmSwitch[0] = 1;
    r.setI32(doc::rcp::TotalPressureOn, 1);
    d->ExtraValueCount = d->ExtraAlarmSwitchCount = 1;
    d->TrendGraphSettings[0] = 11;   // one day
    d->TrendDisplaySelector = 1;
    double t = 0;
    for (int i = 0; i < records; ++i) {
        // Four channel values, then total pressure at index 4.
        if (!d->AllocateRecord(i, 5)) return nullptr;
        CMVXData* rec = d->Record(i);
        for (int k = 0; k < 4; ++k) rec->Values()[k] = wave(i, k, -10.0 + k);
        rec->Values()[4] = wave(i, 5, -5.0);
        // Records 2500, 7500 and so on carry a single spike on mass 18, far above its usual level
        // near 10^-9.
        if (i % 5000 == 2500) rec->Values()[1] = 5e-5f;   // short alarms
        rec->ElapsedSeconds = t;
        // Stamps are whole seconds, so about 100 records of a burst share one; only ElapsedSeconds
        // tells them apart.
        rec->TimeStamp = kStart + std::int64_t(t);
        // Mostly one record a second, a burst of close records every 10,000
        // records and a ten-minute gap every 50,000.
        t += (i % 10000) < 200 ? 0.01 : (i % 50000 == 49999 ? 600.0 : 1.0);
    }
    d->RecordCount = records;
    // The loop has already added the step after the last record, so the end lies one step later:
    // with 300 records the last is near 101 s and the end near 102 s.
    d->EndTime = kStart + std::int64_t(t);
    d->TrendCursorIndex = records > 0 ? records - 1 : 0;
    return d;
}

std::unique_ptr<CVarnixMVXDoc> MakeTrendDocumentWithRatio(int records) {
    auto d = MakeTrendDocument(records);
    if (!d) return nullptr;
    auto r = d->Recipe();
    r.setI32(doc::rcp::Ratio1On, 1);
    r.setI32(doc::rcp::RatioMasses, 28);
    r.setI32(doc::rcp::RatioMasses + 4, 18);
    d->TrendExtraSwitch[1] = d->TrendExtraAlarmSwitch[1] = 1;
    d->ExtraValueCount = d->ExtraAlarmSwitchCount = 2;
    // The ratio's axis 1x10^-2 .. 1x10^2, within the exponents a ratio takes (-7..7).
    for (int q = 0; q < 3; ++q) {
        d->YRanges.Top1[4 * q + 2] = d->YRanges.Bottom1[4 * q + 2] = 1;
        d->YRanges.Top2[4 * q + 2] = 2;
        d->YRanges.Bottom2[4 * q + 2] = -2;
    }
    for (int i = 0; i < records; ++i) {
        const CMVXData* from = d->Record(i);
        // The old values are copied out first, because AllocateRecord is then called for the same
        // slot with room for six values.
        float v[5];
        for (int k = 0; k < 5; ++k) v[k] = from->Value(k);
        const double elapsed = from->ElapsedSeconds;
        const std::int64_t stamp = from->TimeStamp;
        if (!d->AllocateRecord(i, 6)) return nullptr;
        CMVXData* rec = d->Record(i);
        for (int k = 0; k < 5; ++k) rec->Values()[k] = v[k];
        // The divisor is never 0, being a power of ten or the spike. At a spike of 5x10^-5 the
        // ratio falls below 10^-2, the bottom of its axis.
        rec->Values()[5] = v[2] / v[1];   // m/z 28 over m/z 18
        rec->ElapsedSeconds = elapsed;
        rec->TimeStamp = stamp;
    }
    return d;
}

std::unique_ptr<CVarnixMVXDoc> MakeHeLeakDocument(int records) {
    auto d = MakeTrendDocument(records);
    if (!d) return nullptr;
    d->MeasurementMode = 6;
    d->RecipeName = "Generated He leak";
    auto r = d->Recipe();
    r.setU8(doc::rcp::Mode, 6);
    // A He leak file stores one Y quantity, the Scan one.
    r.setU8(doc::rcp::YAxisUnit, 1);
    r.setU8(doc::rcp::TrendYAxisUnit, 0);
    d->YRanges.Top2[0] = -6;
    d->YRanges.Bottom2[0] = -14;
    const int masses[4] = {4, 2, 18, 28};
    // Only the masses change. The four channels stay switched on, and channels 2 to 4 keep the
    // trend curves made for other masses.
    for (int k = 0; k < 4; ++k) r.setI16(doc::rcp::ChannelMass + 2 * k, std::int16_t(masses[k]));
    // The editor gives channel 20 the head's highest mass, switched off.
    r.setI16(doc::rcp::ChannelMass + 2 * 19, 50);
    r.setI32(doc::rcp::ChannelOn + 4 * 19, 0);
    for (int i = 0; i < records; ++i) {
        // Helium background near 2x10^-11 Pa; each spray rises to about
        // 10^-7 Pa and decays over some 200 s.
        const int since = i % 3000;
        const double spray = since >= 1500 ? 1e-7 * std::exp(-(since - 1500) / 60.0) : 0.0;
        d->Record(i)->Values()[0] = float(2e-11 * (1.0 + 0.1 * std::sin(i * 0.3)) + spray);
    }
    return d;
}

std::unique_ptr<CVarnixMVXDoc> MakeScanDocument(int records) {
    auto d = std::make_unique<CVarnixMVXDoc>();
    commonSetUp(*d, 1);
    auto r = d->Recipe();
    r.setI16(doc::rcp::ScanFirstMass, 1);
    r.setI16(doc::rcp::ScanLastMass, 50);
    d->ScanPointCount = 50;
    d->ScanGraphXStart = 1;
    d->ScanGraphXEnd = 50;
    d->ScanGraphValue = 28;
    d->ScanDisplaySelector = 1;
    d->ScanExtraSwitch[0] = d->ScanExtraAlarmSwitch[0] = 1;
    r.setI32(doc::rcp::TotalPressureOn, 1);
    d->ExtraValueCount = d->ExtraAlarmSwitchCount = 1;
    static const int peaks[] = {2, 14, 16, 17, 18, 28, 32, 40, 44};
    for (int i = 0; i < records; ++i) {
        // Fifty masses, with mass m at index m - 1, then total pressure at index 50.
        if (!d->AllocateRecord(i, 51)) return nullptr;
        CMVXData* rec = d->Record(i);
        for (int m = 1; m <= 50; ++m) {
            double v = 1e-11 * (1.0 + 0.3 * std::sin(m + i));
            // A peak replaces the background instead of adding to it. Masses 18 and 28 centre on
            // 10^-7, the others on 10^-8.5, and all sway by 0.2 decades from scan to scan.
            for (int p : peaks)
                if (m == p) v = std::pow(10.0, -9.0 + (p == 18 || p == 28 ? 2.0 : 0.5) + 0.2 * std::sin(i * 0.3 + p));
            rec->Values()[m - 1] = float(v);
        }
        rec->Values()[50] = 2.3e-4f;
        rec->ElapsedSeconds = 10.0 * i;
        rec->TimeStamp = kStart + 10 * i;
    }
    d->RecordCount = records;
    d->ScanCursorIndex = records > 0 ? records - 1 : 0;
    return d;
}

std::unique_ptr<CVarnixMVXDoc> MakeScanDocumentWithAnalogs(int records) {
    // An empty scan document supplies the settings, and a second one the spectra, so each record
    // here is allocated once at its full width: 51 scan values and two analog ones.
    auto d = MakeScanDocument(0);
    auto r = d->Recipe();
    for (int k = 0; k < 3; ++k) {
        d->ScanExtraSwitch[k] = d->ScanExtraAlarmSwitch[k] = 1;
        // The switches of total pressure and the two analog inputs are consecutive 4-byte fields.
        r.setI32(doc::rcp::TotalPressureOn + 4 * std::size_t(k), 1);
    }
    d->ExtraValueCount = d->ExtraAlarmSwitchCount = 3;
    auto spectrum = MakeScanDocument(records);
    for (int i = 0; i < records; ++i) {
        if (!d->AllocateRecord(i, 53)) return nullptr;
        CMVXData* rec = d->Record(i);
        const CMVXData* from = spectrum->Record(i);
        for (int v = 0; v < 51; ++v) rec->Values()[v] = from->Value(v);
        rec->Values()[51] = float(2.0 + std::sin(i * 0.2));     // analog ch1, volts
        rec->Values()[52] = float(5.0e-3 * (1.5 + std::cos(i * 0.1)));
        rec->ElapsedSeconds = from->ElapsedSeconds;
        rec->TimeStamp = from->TimeStamp;
    }
    d->RecordCount = records;
    d->ScanCursorIndex = records > 0 ? records - 1 : 0;
    return d;
}

std::unique_ptr<CVarnixMVXDoc> MakeAnalogDocument(int sweeps) {
    auto d = std::make_unique<CVarnixMVXDoc>();
    commonSetUp(*d, 3);
    constexpr int kMasses = 100;
    d->ExtendedUnitFlag = 1;
    d->SetSensorTypeValue(4, kMasses);
    d->Recipe().setU8(doc::rcp::YAxisUnit, 0);   // ion current, 1e-14 .. 1e-6 A
    d->YRanges.Top2[0] = -6;
    d->YRanges.Bottom2[0] = -14;
    d->Recipe().setI16(doc::rcp::AnalogFirstMass, 1);
    d->Recipe().setI16(doc::rcp::AnalogLastMass, kMasses);
    d->AnalogGraphXStart = 1;
    d->AnalogGraphXEnd = 50;
    d->AnalogDisplaySelector = 1;
    // Each mass takes 20 points with its centre at 20 * m - 10, so mass 28 sits at point 550. Mass
    // 0 would give -10 and is held at 0.
    for (int m = 0; m <= 400; ++m) d->CalibrationTable[m].DacValue = std::max(0, 20 * m - 10);
    d->CurrentSweep.assign(doc::kAnalogSweepSize, 0.0f);
    static const int peaks[] = {2, 14, 16, 18, 28, 32, 40, 44};
    sweeps = std::max(1, sweeps);
    for (int k = 1; k <= sweeps; ++k) {
        for (int i = 0; i < kMasses * 20; ++i) {
            double v = 3e-13 * (1.0 + 0.4 * std::sin(i * 0.37));
            for (int p : peaks) {
                const double dx = (i - (20 * p - 10)) / 4.0;   // a peak about 8 points wide
                const double h = p == 18 || p == 28 ? 2e-8 : 1e-9;
                // Peaks grow with the sweep number while the background stays, so sweeps can be
                // told apart: mass 28 reaches about 2x10^-8 in the first and 6x10^-8 in the third.
                // Four points from the centre a peak has fallen to 37 percent.
                v += k * h * std::exp(-dx * dx);
            }
            d->CurrentSweep[std::size_t(i)] = float(v);
        }
        // A single sweep lives in CurrentSweep alone. With several, each is also stored as a
        // block, and CurrentSweep is left holding the last one.
        if (sweeps > 1) {
            auto sweep = std::make_unique<doc::AnalogSweep>();
            std::copy(d->CurrentSweep.begin(), d->CurrentSweep.end(), sweep->Value);
            d->AnalogBlocks.push_back(std::move(sweep));
        }
    }
    if (sweeps > 1) {
        d->AnalogAppendFlag = 1;
        d->AnalogBlockCount = sweeps;
    }
    for (int m : {2, 18, 28}) {
        d->CalibrationTable[m].PointFlag = 1;
        // The same formula as the table above, so the calibration points match the peaks: mass 18
        // is at 350.
        d->CalibrationTable[m].PointDac = 20 * m - 10;
    }
    d->CalibrationPointCount = 3;
    d->EndTime = kStart + 754;
    return d;
}

// Scan documents get trace lines for chosen masses and return early; any other mode gets bars with
// thresholds. Both branches overwrite the time span set by the maker.
void SetTwoGraphs(CVarnixMVXDoc& d) {
    d.GraphDisplayMode = 1;
    auto r = d.Recipe();
    if (d.MeasurementMode == 1) {
        d.ScanViewValue = 2;
        d.TrendGraphSettings[0] = 4;   // ten minutes
        const int first = r.i16(doc::rcp::ScanFirstMass);
        const int lines[5] = {2, 18, 28, 32, 44};
        for (int m : lines) {
            // Entries count from 1 at the first scanned mass: with a scan from mass 1, mass 28 is
            // entry 28. The first mass must be 2 or less, or mass 2 would fall before entry 1.
            d.TraceTable[m - first + 1].TraceId = m;
            d.TraceTable[m - first + 1].Selected = 1;
        }
        d.TraceTable[301].TraceId = 1;   // the extra line: T.P.
        d.TraceTable[301].Selected = 1;
        return;
    }
    d.ScanViewValue = 3;
    for (int k = 0; k < 4; ++k) d.TrendGraphSettings[1 + k] = 1;
    d.TrendGraphSettings[21] = 1;   // the T.P. bar
    d.ErrWarBarSwitch() = 1;        // threshold lines over the bars (a read Trend file has them too)
    d.TrendGraphSettings[0] = 7;    // one hour
    r.setI32(doc::rcp::PressureWarningActive, 1);
    // Factors on each channel's centre, which matches the base its trend curve was made with. The
    // curve swings between about 0.13 and 7.6 times the centre, so it crosses the first three
    // levels and stays under the fourth; channel 0 gets 2x10^-11, 5x10^-11, 5x10^-10 and 2x10^-9.
    const float levels[4] = {0.2f, 0.5f, 5.0f, 20.0f};
    for (int ch = 0; ch < 4; ++ch) {
        const double centre = std::pow(10.0, -10.0 + ch);
        for (int L = 0; L < 4; ++L) {
            if (ch == 1 && L == 0) continue;   // a channel without its lowest level
            // Thresholds are stored by channel (48 bytes), quantity (16) and level (4), so channel
            // 2, quantity 1, level 3 is at offset 124. The same number is written for each
            // quantity, while the enable below exists once per channel and level.
            for (int q = 0; q < 3; ++q)
                r.setF32(doc::rcp::SingleThresholds + 48 * std::size_t(ch) + 16 * std::size_t(q) + 4 * std::size_t(L),
                         float(centre * levels[L]));
            r.setI32(doc::rcp::SingleEnables + 16 * std::size_t(ch) + 4 * std::size_t(L), 1);
        }
    }
}

bool Save(CVarnixMVXDoc& doc, const std::string& path) { return doc.OnSaveDocument(path); }

}  // namespace datagen
