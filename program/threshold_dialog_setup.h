#pragma once
// The recipe editor's threshold dialogs ("Pressure warning" "Setting"),
// installed for the program's lifetime with the application's settings.
class CVarnixMVXApp;

namespace startup {

void InstallThresholdDialogs(CVarnixMVXApp& app);
void RemoveThresholdDialogs();

}  // namespace startup
