// The view's side of the display commands: the sensor head's limits and the
// view's cursor and history bars around the shared command code.
#include <algorithm>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "view/display_commands.h"
#include "view/varnix_view.h"

using namespace view;

bool CVarnixMVXView::IsDisplayCommandEnabled(int id) const {
    return doc_ && DisplayCommandEnabled(*doc_, id, theApp().SettingsLocked != 0);
}

bool CVarnixMVXView::OnDisplayCommand(int id) {
    if (!IsDisplayCommandEnabled(id)) return false;
    if (id == ID_DISPLAY_SETTING) {
        OnDisplaySetting();
        return true;
    }
    DisplayCommandState s;
    // A document without a sensor head entry keeps the whole mass range.
    const int minMass = doc_->SensorTypeValue(2), maxMass = doc_->SensorTypeValue(3);
    const int maxAmu = doc_->SensorTypeValue(4);
    s.SensorMinMass = minMass > 0 ? minMass : 1;
    s.SensorMaxMass = maxMass > 0 ? std::min(maxMass, doc::kMaxMassNumber) : doc::kMaxMassNumber;
    s.SensorMaxAmu = maxAmu > 0 ? maxAmu : s.SensorMaxMass;
    s.AnalogCursorPoint = AnalogCursorPoint;
    s.CursorRecord = CursorRecord;
    s.HistoryPos = HistoryPos;
    s.SecondHistoryPos = SecondHistoryPos;
    if (!RunDisplayCommand(*doc_, id, s)) return false;
    if (s.HistoryPos != HistoryPos) setHistoryBar(s.HistoryPos, HistoryEnabled);
    if (s.SecondHistoryPos != SecondHistoryPos) {
        SecondHistoryPos = s.SecondHistoryPos;
        if (ControlsBuilt()) SetScrollPos(IDC_SECOND_HISTORY_BAR, SecondHistoryPos);
    }
    return true;
}
