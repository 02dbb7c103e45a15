#include "program/threshold_dialog_setup.h"

#include <memory>

#include "alarms/threshold_dialogs.h"
#include "app/varnix_app.h"

namespace startup {

namespace {
std::unique_ptr<alarms::ThresholdDialogs> g_dialogs;
}

void InstallThresholdDialogs(CVarnixMVXApp& app) {
    // The settings are read each time a dialog opens: the pressure unit may
    // have changed since the start.
    g_dialogs = std::make_unique<alarms::ThresholdDialogs>([&app] {
        alarms::ThresholdAppSettings s;
        s.pressureUnit = app.PressUnit;
        s.plcFlag = app.PlcFlag != 0;
        s.ccLinkFlag = app.CCLinkFlg != 0;
        s.tolimarFlag = app.TolimarFlag != 0;
        return s;
    });
    recipes::InstallThresholdSettingDialogs(g_dialogs.get());
}

void RemoveThresholdDialogs() {
    if (recipes::InstalledThresholdSettingDialogs() == g_dialogs.get()) recipes::InstallThresholdSettingDialogs(nullptr);
    g_dialogs.reset();
}

}  // namespace startup
