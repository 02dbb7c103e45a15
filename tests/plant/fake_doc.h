/*
 * Stands in for a sensor document behind the PLC view interface, so a test can set up any document
 * state directly. Getters hand back public fields that the test fills in beforehand, and setters
 * store what the code under test writes, for the test to read afterwards. Nothing is derived or
 * kept consistent between fields, so a test must set each one it depends on.
 */
#pragma once
// A document view with plain fields, for the PLC word tests.
#include <array>
#include <string>
#include <vector>

#include "plant/plc_doc_view.h"

struct FakeDoc : plant::PlcDocView {
    int mode = 2;
    bool remote = true, startedRemotely = true, commType = false;
    int unit = 0, head = 0;
    // levels[condition][row] bit l = level l
    std::array<std::array<unsigned, 23>, 6> levels{};
    std::array<unsigned, 303> scanLevels{};
    std::array<bool, 32> gas{};
    // Indexed directly by the number passed in, without the shift by one that the real view makes:
    // channel 3 is slot 3 here, and the highest slot is 20.
    std::array<bool, 21> enabled{};
    std::array<int, 21> mass{};
    bool massRange = false;
    int start = 1, end = 50, points = 0;
    bool scanTp = false, channelTp = false, calcOn = false;
    std::array<bool, 100> calcEnabled{};
    std::array<bool, 3> ratioEnabled{};
    std::array<float, 3> ratio{};
    std::vector<float> values, calc;
    bool filament = false, errorStop = false;
    // written
    int degasRequest = 0, degasStopRequest = 0, step = -1;
    // Starting text that tells a setter never called from one called with an empty string; the
    // step's -1 serves likewise.
    std::string lot = "unset", glass = "unset";

    int MeasurementMode() const override { return mode; }
    bool RemoteOperation() const override { return remote; }
    bool StartedRemotely() const override { return startedRemotely; }
    bool CommunicationTypeFlag() const override { return commType; }
    int RecipeUnit() const override { return unit; }
    int HeadFamily() const override { return head; }
    // Rows outside 0 to 22 answer false before the array is touched. With the row's word at 4
    // (binary 100), level 2 is on and levels 0 and 1 are off. The condition itself is not range
    // checked and must be below 6.
    bool AlarmLevel(plant::PlcAlarmCondition c, int row, int level) const override {
        return row >= 0 && row < 23 && ((levels[std::size_t(c)][std::size_t(row)] >> level) & 1);
    }
    bool ScanAlarmLevel(int row, int level) const override {
        return row >= 0 && row < 303 && ((scanLevels[std::size_t(row)] >> level) & 1);
    }
    // From here on the indexed getters check no range, so callers must stay within the array sizes
    // above.
    bool GasPeakAlarm(int k) const override { return gas[std::size_t(k)]; }
    bool ChannelEnabled(int ch) const override { return enabled[std::size_t(ch)]; }
    int ChannelMass(int ch) const override { return mass[std::size_t(ch)]; }
    bool MassRangeScan() const override { return massRange; }
    int ScanStartMass() const override { return start; }
    int ScanEndMass() const override { return end; }
    int ScanPoints() const override { return points; }
    bool ScanTotalPressureOn() const override { return scanTp; }
    bool ChannelTotalPressureOn() const override { return channelTp; }
    bool CalcValuesOn() const override { return calcOn; }
    bool CalcValueEnabled(int i) const override { return calcEnabled[std::size_t(i)]; }
    bool RatioEnabled(int r) const override { return ratioEnabled[std::size_t(r)]; }
    float RatioValue(int r) const override { return ratio[std::size_t(r)]; }
    // The span points into the vector, so changing the vector's size can leave an earlier span
    // dangling.
    std::span<const float> NewestValues() const override { return values; }
    std::span<const float> NewestCalcValues() const override { return calc; }
    // Counts requests instead of setting a flag, so a test can tell one request from a repeated
    // one.
    void SetDegasRequest() override { ++degasRequest; }
    void SetDegasStopRequest() override { ++degasStopRequest; }
    void SetStepNumber(int s) override { step = s; }
    void SetLotId(const std::string& t) override { lot = t; }
    void SetGlassId(const std::string& t) override { glass = t; }
    bool FilamentOn() const override { return filament; }
    bool StoppedOnSensorError() const override { return errorStop; }
};
