/*
 * Keeps one unowned pointer to the threshold dialogs, null until something is installed and
 * replaced by each install.
 */
#include "recipes/editor/recipe_setting_dialogs.h"

namespace recipes {

namespace {
ThresholdSettingDialogs* g_thresholdDialogs = nullptr;
}

void InstallThresholdSettingDialogs(ThresholdSettingDialogs* dialogs) { g_thresholdDialogs = dialogs; }
ThresholdSettingDialogs* InstalledThresholdSettingDialogs() { return g_thresholdDialogs; }

}  // namespace recipes
