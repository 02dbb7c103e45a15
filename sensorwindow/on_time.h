#pragma once
// The hours the sensor's filaments and SEM have been on. While they are on,
// the window reads the counter of the filament in use and the SEM counter
// once an hour (timer 45), keeps the filament hours in the application and
// the sensor's profile section, and raises or clears a PLC status bit when a
// configured usage limit is reached. The plant's filament-hour resets ("FR1",
// "FR2") are served from the same tick.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sensorwindow/reply_fields.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace sensorwindow {

// PLC status bits of the usage limits.
inline constexpr int kPlcFilamentUsage = 12, kPlcSemUsage = 13;
inline constexpr std::int64_t kOnTimeReadInterval = 3600;   // seconds


// The profile key of a filament's hours (filament 0 or 1).
const char* FilamentHoursKey(int filament);

class OnTimeHost {
public:
    virtual ~OnTimeHost() = default;
    // One synchronous exchange; false when it failed. `reply` holds the text.
    virtual bool ExchangeCommand(const std::string& command, std::string& reply) = 0;
    // An acknowledged command (it reports its own failure).
    virtual bool SendCommand(const std::string& command, const std::string& operation) = 0;
    virtual void SetAlarmBit(int n, int bit, bool on) = 0;
    // Writes the value to the sensor's profile section at once.
    virtual void WriteProfileInt(int n, const std::string& key, int value) = 0;
    virtual std::int64_t Now() = 0;
    // The window was closed while a call was dispatching.
    virtual bool Gone() { return false; }
};

class OnTimeReader {
public:
    OnTimeReader(CVarnixMVXApp& app, CVarnixMVXDoc& doc, OnTimeHost& host);

    void ReadFilamentOnTime();
    void ReadSemOnTime();
    // The sensor's PLC status word was cleared, or the window entered
    // Remote operation (the status bits are written only in Remote): the
    // usage states no longer say what the plant sees, so both are
    // forgotten and the counters are read at the next tick, which sets the
    // bits again for limits that still stand.
    void ForgetUsageStates();
    // One housekeeping tick (the caller re-arms the timer).
    void Tick();

    // The last usage-limit states (the filament's is shared by both).
    int FilamentUsageState = 0;
    int SemUsageState = 0;
    std::int64_t LastFilamentRead = 0;
    std::int64_t LastSemRead = 0;
    // A reset request of the plant is served once per raising of its word.
    bool Fil1ResetArmed = true;
    bool Fil2ResetArmed = true;

private:
    void serveReset(int filament);
    bool resetsArmedFromLink_ = false;
    int sensor() const;
    // One counter read; a failed exchange or damaged reply raises the
    // communication bit and gives nothing.
    std::optional<int> readHours(int n, const char* command);

    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    OnTimeHost& host_;
};

}  // namespace sensorwindow
