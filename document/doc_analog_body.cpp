// Analog body of the data files: sweep settings, calibration table, sweeps.
#include <algorithm>
#include <new>

#include "document/varnix_doc.h"

using namespace doc;

namespace {
constexpr int kExtendedCalibrationEntries = 400;
constexpr int kOldCalibrationEntries = 300;
constexpr int kMaxDacValue = 8191;
}  // namespace

// Header values, calibration table and sweeps follow one another without an end marker: the reader
// takes sweeps until the data runs out. Nothing may therefore be written behind the last sweep,
// and appendAnalogSweep can extend a saved file simply by adding a number and its samples.
void CVarnixMVXDoc::SerializeAnalogBody(plat::ArchiveWriter& ar) {
    auto r = Recipe();
    ar.writeInt16(r.i16(rcp::AnalogFirstMass));
    ar.writeInt16(r.i16(rcp::AnalogLastMass));
    ar.writeInt32(AnalogGraphXStart);
    ar.writeInt32(AnalogGraphXEnd);
    ar.writeInt32(AnalogGraphXFactor);
    writeYRanges(ar, true);
    ar.writeTime(StartTime);
    // The position must be taken directly before the end time is written. appendAnalogSweep later
    // overwrites exactly this field in the saved file, and does so only when the offset is above
    // 0.
    AnalogEndTimeOffset = static_cast<std::int64_t>(ar.position());
    ar.writeTime(EndTime);
    ar.writeInt32(AnalogDisplaySelector);
    ar.writeZeros(1024);

    // Entry m belongs to mass m, so the loop starts at 1 and slot 0 stays out of the file. Each
    // entry takes 12 bytes: 3600 for the old table of 300, 4800 for the extended one of 400.
    auto writeEntries = [&](int count) {
        for (int m = 1; m <= count; ++m) {
            ar.writeInt32(CalibrationTable[m].PointFlag);
            ar.writeInt32(CalibrationTable[m].PointDac);
            ar.writeInt32(CalibrationTable[m].DacValue);
        }
    };
    auto writeSweep = [&](const float* v, int n) {
        for (int i = 0; i < n; ++i) ar.writeFloat(v[i]);
    };
    if (ExtendedUnitFlag) {
        // Never more than one sweep's worth of samples.
        const int m = std::clamp(SensorTypeValue(4), 0, kMaxAnalogSampleRange);
        ar.writeInt16(static_cast<std::int16_t>(m));
        writeEntries(kExtendedCalibrationEntries);
        // With every sweep requested, sweep 0 leads; after a read the current
        // sweep is the newest one and would otherwise replace the first.
        const bool all = AnalogAppendFlag && !AnalogBlocks.empty();
        writeSweep(all ? AnalogBlocks[0]->Value : CurrentSweep.data(), m * 20);
        if (all) {
            for (std::size_t k = 1; k < AnalogBlocks.size(); ++k) {
                ar.writeInt32(static_cast<std::int32_t>(k));
                writeSweep(AnalogBlocks[k]->Value, m * 20);
            }
        }
    } else {
        writeEntries(kOldCalibrationEntries);
        if (!AnalogAppendFlag || AnalogBlocks.empty()) {
            writeSweep(CurrentSweep.data(), kOldAnalogSweepSize);
        } else {
            // The first sweep carries no number; each later one is preceded by one. Here the
            // second sweep gets 2, in the extended layout 1. The reader skips the number, so the
            // order in the file alone decides the order of the sweeps.
            for (std::size_t l = 0; l < AnalogBlocks.size(); ++l) {
                if (l > 0) ar.writeInt32(static_cast<std::int32_t>(l + 1));
                writeSweep(AnalogBlocks[l]->Value, kOldAnalogSweepSize);
            }
        }
    }
}

bool CVarnixMVXDoc::SerializeAnalogBody(plat::ArchiveReader& ar) {
    auto r = Recipe();
    r.setI16(rcp::AnalogFirstMass, ar.readInt16());
    r.setI16(rcp::AnalogLastMass, ar.readInt16());
    AnalogGraphXStart = ar.readInt32();
    AnalogGraphXEnd = ar.readInt32();
    AnalogGraphXFactor = ar.readInt32();
    readYRanges(ar, true);
    StartTime = ar.readTime();
    EndTime = ar.readTime();
    AnalogDisplaySelector = ar.readInt32();
    if (DataFileVersion >= 2) ar.skip(1024);

    // The old layout is assumed until the extended flag says otherwise. These three values steer
    // the table loop and readSweep below, so they must be settled before either runs.
    int samples = kOldAnalogSweepSize;
    float fill = 0.0f;
    int entries = kOldCalibrationEntries;
    if (ExtendedUnitFlag) {
        const int m = ar.readInt16();
        if (!ar.ok()) return failRead(ar.error());
        // A sweep holds M x 20 samples; without samples a "sweep" is only its
        // number, and thousands of them would each take a whole buffer.
        if (m < 1 || m > kMaxAnalogSampleRange) return failRead("Analog sample range out of range");
        SetSensorTypeValue(4, m);
        samples = m * 20;
        fill = 1e-14f;
        entries = kExtendedCalibrationEntries;
    } else {
        SetSensorTypeValue(4, SensorTypeValue(3));
    }
    // Counted anew while the table is read. The entries added below for the old layout have flag 0
    // and so do not change the count.
    CalibrationPointCount = 0;
    for (int mass = 1; mass <= entries; ++mass) {
        CalibrationEntry& e = CalibrationTable[mass];
        e.PointFlag = ar.readInt32();
        e.PointDac = ar.readInt32();
        e.DacValue = ar.readInt32();
        if (e.PointFlag) ++CalibrationPointCount;
    }
    if (!ExtendedUnitFlag) {
        // The old layout stops at mass 300; later masses continue its spacing
        // up to the end of the table.
        const int base = CalibrationTable[kOldCalibrationEntries].DacValue;
        for (int mass = kOldCalibrationEntries + 1; mass <= kMaxMassNumber; ++mass) {
            CalibrationEntry& e = CalibrationTable[mass];
            e.PointFlag = 0;
            e.PointDac = -1;
            // Computed in 64 bits so that a large base from the file cannot overflow before the
            // cap applies. With a base of 7000, mass 350 gets 8000, while mass 360 would get 8200
            // and is held at 8191.
            const long long dac = base + 20LL * (mass - kOldCalibrationEntries);
            e.DacValue = static_cast<int>(std::min<long long>(dac, kMaxDacValue));
        }
    }

    auto readSweep = [&]() -> bool {
        // The length is tested before reading, so a cut sweep does not overwrite part of
        // CurrentSweep. The samples behind the sweep are filled because the whole buffer is copied
        // into the block afterwards.
        if (ar.remaining() < 4 * static_cast<std::size_t>(samples)) return false;
        ar.readBytes(CurrentSweep.data(), 4 * static_cast<std::size_t>(samples));
        std::fill(CurrentSweep.begin() + samples, CurrentSweep.end(), fill);
        return ar.ok();
    };
    if (!ar.ok() || !readSweep()) return failRead(ar.ok() ? "file ends inside an Analog sweep" : ar.error());

    AnalogBlocks.clear();
    AnalogBlockCount = 1;
    for (;;) {
        auto* sweep = new (std::nothrow) AnalogSweep;
        if (!sweep) return failRead("out of memory for the Analog sweeps");
        std::copy(CurrentSweep.begin(), CurrentSweep.end(), sweep->Value);
        AnalogBlocks.emplace_back(sweep);
        // Fewer than 4 bytes cannot hold another sweep number, so this is the normal end of the
        // data. Once a number has been read, a full sweep must follow or the whole read fails.
        if (ar.remaining() < 4) break;
        if (AnalogBlocks.size() >= static_cast<std::size_t>(kMaxAnalogBlocks)) {
            memoryFailure();  // the sweeps read so far are kept
            break;
        }
        ar.readInt32();  // sweep number
        // Raised only after the limit test, so it stays equal to the number of blocks when reading
        // stops at the limit.
        ++AnalogBlockCount;
        if (!readSweep()) return failRead(ar.ok() ? "file ends inside an Analog sweep" : ar.error());
    }
    if (AnalogBlockCount != static_cast<std::int64_t>(AnalogBlocks.size()))
        ui_->messageBox("Abnormal Count", "", BoxOk | BoxTaskModal);
    afterAnalogBody();
    return true;
}

// An Analog file has no Scan or Trend settings of its own. The recipe gets fixed ones, with the
// Scan masses taken from the Analog range, so that nothing from an earlier recipe remains in these
// fields.
void CVarnixMVXDoc::afterAnalogBody() {
    auto r = Recipe();
    r.setI32(rcp::TotalPressureOn, 0);
    r.setI32(rcp::Analog1On, 0);
    r.setI32(rcp::Analog2On, 0);
    r.setI16(rcp::ScanFirstMass, r.i16(rcp::AnalogFirstMass));
    r.setI16(rcp::ScanLastMass, r.i16(rcp::AnalogLastMass));
    const std::int32_t timing[4] = {0, 60, 1, 10};
    for (int i = 0; i < 4; ++i) {
        r.setI32(rcp::ScanTiming + 4 * i, timing[i]);
        r.setI32(rcp::TrendTiming + 4 * i, timing[i]);
    }
    resetChannelsForNonTrend();
}
