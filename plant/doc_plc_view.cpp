#include "plant/doc_plc_view.h"

#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace plant {

int DocPlcView::MeasurementMode() const { return doc_.MeasurementMode; }
bool DocPlcView::RemoteOperation() const { return doc_.RemoteModeFlag != 0; }
bool DocPlcView::StartedRemotely() const { return doc_.RemoteStartFlag != 0; }
void DocPlcView::SetDegasRunning() { doc_.DegasRunningFlag = 1; }
// The document keeps no second degas request yet.
void DocPlcView::SetSecondDegas() {}
void DocPlcView::SetStepNumber(int step) { doc_.StepNumber = step; }
void DocPlcView::SetLotId(const std::string& text) { doc_.LotId = text; }
void DocPlcView::SetGlassId(const std::string& text) { doc_.GlassId = text; }
bool DocPlcView::FilamentOn() const { return doc_.FilamentOnFlag.load() != 0; }

PlcDocView* DocPlcViews::Resolve(int sensor) {
    if (sensor < 1 || sensor > 32)
        return nullptr;
    CVarnixMVXDoc* doc = app_.Link[std::size_t(sensor)].Doc;
    if (!doc)
        return nullptr;
    std::lock_guard lock(m_);
    auto& view = views_[doc];
    if (!view)
        view = std::make_unique<DocPlcView>(*doc);
    return view.get();
}

}  // namespace plant
