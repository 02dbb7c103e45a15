#pragma once
// The PLC view of a sensor document: the run state, the Remote flags, the
// head family, the recipe copy's channels, Scan range and units, the newest
// record's values and calculated values, and the lot, glass and step inputs,
// the alarm state tables.
#include <map>
#include <memory>
#include <mutex>

#include "plant/plc_doc_view.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;
class CMVXData;

namespace plant {

class DocPlcView final : public PlcDocView {
public:
    explicit DocPlcView(CVarnixMVXDoc& doc) : doc_(doc) {}

    int MeasurementMode() const override;
    bool RemoteOperation() const override;
    bool StartedRemotely() const override;
    bool CommunicationTypeFlag() const override;
    int RecipeUnit() const override;
    int HeadFamily() const override;
    bool AlarmLevel(PlcAlarmCondition condition, int row, int level) const override;
    bool ScanAlarmLevel(int massRow, int level) const override;
    bool GasPeakAlarm(int index0to31) const override;
    bool ChannelEnabled(int channel) const override;
    int ChannelMass(int channel) const override;
    bool MassRangeScan() const override;
    int ScanStartMass() const override;
    int ScanEndMass() const override;
    int ScanPoints() const override;
    bool ScanTotalPressureOn() const override;
    bool ChannelTotalPressureOn() const override;
    bool CalcValuesOn() const override;
    bool CalcValueEnabled(int index0) const override;
    bool RatioEnabled(int ratio) const override;
    float RatioValue(int ratio1or2) const override;
    std::span<const float> NewestValues() const override;
    std::span<const float> NewestCalcValues() const override;
    void SetDegasRequest() override;
    void SetDegasStopRequest() override;
    void SetStepNumber(int step) override;
    void SetLotId(const std::string& text) override;
    void SetGlassId(const std::string& text) override;
    bool FilamentOn() const override;
    bool StoppedOnSensorError() const override;

private:
    const CMVXData* newestRecord() const;
    CVarnixMVXDoc& doc_;
};


// One view per connected document, kept for the program's life (a few bytes
// each), resolved on the main window's thread.
class DocPlcViews {
public:
    explicit DocPlcViews(CVarnixMVXApp& app) : app_(app) {}
    PlcDocView* Resolve(int sensor);

private:
    CVarnixMVXApp& app_;
    std::mutex m_;
    std::map<CVarnixMVXDoc*, std::unique_ptr<DocPlcView>> views_;
};

}  // namespace plant
