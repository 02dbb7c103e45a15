/*
 * Keeps one record per sensor for the host line: state, unit code, channel masses, values and
 * flags. The setters and Snapshot take the same lock, so threads can write and read the table at
 * once. StartHostLine prepares a sensor's record from the applied recipe, and StopHostLine
 * withdraws its data state when measuring ends. Both do nothing unless the application's host flag
 * is set.
 */
#include "acquisition/host_line.h"

#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace acq {

namespace {
constexpr int kTrend = 2;
constexpr int kUnitAmpere = 0, kUnitPpm = 2;
}  // namespace

// Unlike the other calls, which ignore an invalid number, this one then clears the records of all
// sensors.
void HostLineSensors::ClearSensor(int n) {
    std::lock_guard g(lock_);
    if (valid(n))
        records_[std::size_t(n)] = Record{};
    else
        records_.fill(Record{});
}

// Returns a copy made under the lock, so the caller can read it at leisure while writers go on; an
// invalid number gives a default record.
HostLineSensors::Record HostLineSensors::Snapshot(int n) const {
    if (!valid(n)) return {};
    std::lock_guard g(lock_);
    return records_[std::size_t(n)];
}

void HostLineSensors::SetSensorState(int n, int state) {
    if (!valid(n)) return;
    std::lock_guard g(lock_);
    records_[std::size_t(n)].state = state;
}

void HostLineSensors::ClearError(int n) {
    if (!valid(n)) return;
    std::lock_guard g(lock_);
    // Test and change share one lock, so a state other than kError set meanwhile is not
    // overwritten.
    if (records_[std::size_t(n)].state == kError) records_[std::size_t(n)].state = kNoData;
}

int HostLineSensors::GetSensorState(int n) const {
    if (!valid(n)) return kNoData;
    std::lock_guard g(lock_);
    return records_[std::size_t(n)].state;
}

void HostLineSensors::SetSensorMode(int n, int unit) {
    if (!valid(n)) return;
    std::lock_guard g(lock_);
    records_[std::size_t(n)].unit = unit;
}

void HostLineSensors::SetMassNumbers(int n, const std::array<int, kChannels>& masses) {
    if (!valid(n)) return;
    std::lock_guard g(lock_);
    records_[std::size_t(n)].masses = masses;
}

void HostLineSensors::SetValues(int n, const float (&values)[kChannels]) {
    if (!valid(n)) return;
    std::lock_guard g(lock_);
    for (int c = 0; c < kChannels; ++c) records_[std::size_t(n)].values[std::size_t(c)] = values[c];
}

void HostLineSensors::SetChannelFlags(int n, const char (&flags)[kChannels]) {
    if (!valid(n)) return;
    std::lock_guard g(lock_);
    for (int c = 0; c < kChannels; ++c) records_[std::size_t(n)].flags[std::size_t(c)] = flags[c];
}

int HostLineUnitCode(int trendYAxisUnit, int pressUnit) {
    if (trendYAxisUnit == kUnitAmpere) return 0;
    if (trendYAxisUnit == kUnitPpm) return 4;
    // The pressure unit matters only here: with pressUnit 2 a pressure axis gives 3, while an
    // ampere axis stays 0 and ppm 4.
    return pressUnit == 0 ? 1 : pressUnit == 1 ? 2 : 3;
}

void StartHostLine(const CVarnixMVXDoc& doc, const CVarnixMVXApp& app, bool backgroundOn, HostLineSensors& line) {
    if (!app.HostCOMFlag) return;
    const int n = doc.SensorNumber;
    const auto& r = doc.AppliedRecipe;
    if (r.mode != kTrend) {
        line.SetSensorState(n, HostLineSensors::kNoData);
        return;
    }
    // Clearing has to come first, since it would wipe the unit and masses set below.
    line.ClearSensor(n);
    line.SetSensorMode(n, HostLineUnitCode(r.trendYAxisUnit, app.PressUnit));
    std::array<int, HostLineSensors::kChannels> masses{};
    for (int c = 0; c < HostLineSensors::kChannels; ++c)
        masses[std::size_t(c)] = r.channelOn[c] ? r.channelMass[c] : 0;
    // Background handling blanks the last channel with 0, the same mark a disabled channel gets.
    if (backgroundOn && app.BackgroundMassNo) masses[HostLineSensors::kChannels - 1] = 0;
    line.SetMassNumbers(n, masses);
}

void StopHostLine(int n, const CVarnixMVXApp& app, HostLineSensors& line) {
    if (!app.HostCOMFlag) return;
    // Only kDataAvailable is taken back, so an error state outlasts the stop until ClearError or
    // the next start.
    if (line.GetSensorState(n) == HostLineSensors::kDataAvailable) line.SetSensorState(n, HostLineSensors::kNoData);
}

}  // namespace acq
