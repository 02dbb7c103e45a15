#pragma once
// The serial host line's record of each sensor, as the measurement start and
// stop and the reply processing leave it for the host: its state (1 data
// available, 2 error, anything else no data), the unit code and mass numbers
// of its Trend channels and the newest values. The line's own thread reads
// it, so every access takes the record's lock.
#include <array>
#include <mutex>

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace acq {

class HostLineSensors {
public:
    static constexpr int kChannels = 20;
    static constexpr int kNoData = 0, kDataAvailable = 1, kError = 2;

    struct Record {
        int state = kNoData;
        int unit = 0;
        std::array<int, kChannels> masses{};
        std::array<float, kChannels> values{};
        std::array<char, kChannels> flags{};
    };

    // Sensor n's record back to no data; every sensor's for n outside 1..32.
    void ClearSensor(int n);
    // The record of sensor n as one consistent copy (empty outside 1..32).
    Record Snapshot(int n) const;
    void SetSensorState(int n, int state);
    int GetSensorState(int n) const;
    // An error state (2) back to no data; other states stay.
    void ClearError(int n);
    // Unit code: 0 A, 1 Pa, 2 Torr, 3 mbar, 4 ppm.
    void SetSensorMode(int n, int unit);
    void SetMassNumbers(int n, const std::array<int, kChannels>& masses);
    void SetValues(int n, const float (&values)[kChannels]);
    void SetChannelFlags(int n, const char (&flags)[kChannels]);

private:
    static bool valid(int n) { return n >= 1 && n <= 32; }
    mutable std::mutex lock_;
    std::array<Record, 33> records_{};
};

// Unit code of a Trend recipe's vertical axis for the host line.
int HostLineUnitCode(int trendYAxisUnit, int pressUnit);
// At a measurement start, with the serial host line on: a Trend measurement
// starts a clean record (unit code, its 20 mass numbers; the 20th is 0 while
// a background mass is subtracted), any other mode reports no data.
void StartHostLine(const CVarnixMVXDoc& doc, const CVarnixMVXApp& app, bool backgroundOn, HostLineSensors& line);
// At a measurement stop, with the serial host line on: data that was
// available is withdrawn (an error state stays for the host to see).
void StopHostLine(int n, const CVarnixMVXApp& app, HostLineSensors& line);

}  // namespace acq
