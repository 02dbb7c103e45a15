/*
 * Answers the PLC link's questions about one sensor document and passes the plant's degas, step,
 * lot and glass inputs into it. The answers are read from the document's flags, applied recipe,
 * record store and alarm tables at the moment of the call; the view keeps no copy of its own.
 * Index arguments are checked before they reach an array, and one out of range gives false or
 * zero. DocPlcViews turns a sensor number into the view of the document linked there and makes
 * that view at the first request.
 */
#include "plant/doc_plc_view.h"

#include "acquisition/acq_env.h"
#include "acquisition/alarm_state.h"

#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace plant {

int DocPlcView::MeasurementMode() const { return doc_.MeasurementMode; }
bool DocPlcView::RemoteOperation() const { return doc_.RemoteModeFlag != 0; }
bool DocPlcView::StartedRemotely() const { return doc_.RemoteStartFlag != 0; }
bool DocPlcView::CommunicationTypeFlag() const { return doc_.CommunicationFlag != 0; }
int DocPlcView::HeadFamily() const { return doc_.SensorKind; }
void DocPlcView::SetDegasRequest() { doc_.DegasRequestFlag = 1; }
void DocPlcView::SetDegasStopRequest() { doc_.DegasStopRequestFlag = 1; }
void DocPlcView::SetStepNumber(int step) { doc_.StepNumber = step; }
void DocPlcView::SetLotId(const std::string& text) { doc_.LotId = text; }
void DocPlcView::SetGlassId(const std::string& text) { doc_.GlassId = text; }
bool DocPlcView::FilamentOn() const { return doc_.FilamentOnFlag.load() != 0; }
bool DocPlcView::StoppedOnSensorError() const { return acq::State(doc_).errorStopFlag != 0; }

int DocPlcView::RecipeUnit() const {
    // Trend has a unit of its own in the recipe; every other mode answers with the general one,
    // not just Scan.
    const auto& r = doc_.AppliedRecipe;
    return doc_.MeasurementMode == 2 ? r.trendYAxisUnit : r.yAxisUnit;
}
bool DocPlcView::ChannelEnabled(int ch) const {
    // Channels count from 1 and the recipe arrays from 0, so channel 20 reads element 19. The
    // range test stands first so that 0 or 21 never indexes the array.
    return ch >= 1 && ch <= 20 && doc_.AppliedRecipe.channelOn[ch - 1] != 0;
}
int DocPlcView::ChannelMass(int ch) const { return ch >= 1 && ch <= 20 ? doc_.AppliedRecipe.channelMass[ch - 1] : 0; }
bool DocPlcView::MassRangeScan() const { return doc_.MeasurementMode == 1; }
int DocPlcView::ScanStartMass() const { return doc_.AppliedRecipe.scanFirstMass; }
int DocPlcView::ScanEndMass() const { return doc_.AppliedRecipe.scanLastMass; }
int DocPlcView::ScanPoints() const { return doc_.ScanPointCount; }
bool DocPlcView::CalcValuesOn() const { return doc_.AppliedRecipe.calcActive != 0; }
bool DocPlcView::CalcValueEnabled(int index0) const {
    return index0 >= 0 && index0 < 100 && doc_.AppliedRecipe.calcDefinitions[index0].defined != 0;
}
float DocPlcView::RatioValue(int ratio1or2) const {
    if (ratio1or2 != 1 && ratio1or2 != 2)
        return 0.0f;
    return acq::State(doc_).ratio[ratio1or2 - 1];
}
// The record being made sits in the slot after the counted ones; its values
// are filled before the PLC words are written, so value, ratio and
// calculated-value words of one reply come from the same record.
const CMVXData* DocPlcView::newestRecord() const { return doc_.Records.at(doc_.RecordCount); }

std::span<const float> DocPlcView::NewestValues() const {
    const CMVXData* r = newestRecord();
    // The span refers to the record's own values and copies nothing, so it must be used up before
    // that record can go.
    if (!r || !r->Values())
        return {};
    return {r->Values(), std::size_t(r->ValueCount())};
}
std::span<const float> DocPlcView::NewestCalcValues() const {
    const CMVXData* r = newestRecord();
    // The length is fixed, whatever the recipe has defined; the caller asks CalcValueEnabled which
    // entries count.
    if (!r || !r->CalcValues())
        return {};
    return {r->CalcValues(), std::size_t(doc::kCalcValueCount)};
}
bool DocPlcView::ScanTotalPressureOn() const { return doc_.AppliedRecipe.totalPressureOn != 0; }
bool DocPlcView::ChannelTotalPressureOn() const { return doc_.AppliedRecipe.totalPressureOn != 0; }
bool DocPlcView::RatioEnabled(int ratio) const {
    return ratio == 1 ? doc_.AppliedRecipe.ratio1On != 0 : ratio == 2 && doc_.AppliedRecipe.ratio2On != 0;
}

PlcDocView* DocPlcViews::Resolve(int sensor) {
    if (sensor < 1 || sensor > 32)
        return nullptr;
    CVarnixMVXDoc* doc = app_.Link[std::size_t(sensor)].Doc;
    if (!doc)
        return nullptr;
    // The lock guards the map alone. The returned pointer stays good after it is released, because
    // the map owns the view and no entry is erased.
    std::lock_guard lock(m_);
    auto& view = views_[doc];
    if (!view)
        view = std::make_unique<DocPlcView>(*doc);
    return view.get();
}

// The alarm words carry the document's live level states; the condition
// order is the state tables' (single set, Idle, Process, end of step).
bool DocPlcView::AlarmLevel(PlcAlarmCondition condition, int row, int level) const {
    const int set = static_cast<int>(condition);
    // The row is used as the index without subtracting 1, so row 0 is refused although the table
    // has such an element. The condition's enum value picks the set and must keep matching the
    // table order.
    if (set < 0 || set > 5 || row < 1 || row >= acq::kAlarmStateRows || level < 0 || level > 3) return false;
    return acq::Alarms(doc_).Sets[set].state[row][level] != 0;
}

bool DocPlcView::ScanAlarmLevel(int massRow, int level) const {
    if (massRow < 0 || massRow >= acq::kScanAlarmStateRows || level < 0 || level > 3) return false;
    return acq::Alarms(doc_).Scan.state[massRow][level] != 0;
}

bool DocPlcView::GasPeakAlarm(int index0to31) const {
    if (index0to31 < 0 || index0to31 >= acq::kPeakGases) return false;
    return acq::Alarms(doc_).GasPeak.state[index0to31] != 0;
}

}  // namespace plant
