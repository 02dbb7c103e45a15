#pragma once
// Start-up steps that compute from the application's settings alone.
#include <string>

#include "platform/core/clock.h"

class CVarnixMVXApp;

namespace startup {

// "Option : " and the codes of the options in force ("Nothing" when none).
// Taken after the INI cross-rules have run.
std::string BuildOptionText(const CVarnixMVXApp& app);

// The 32 CommLogDate texts, "%4d/%02d/%02d" of `today`.
void SetCommLogDates(CVarnixMVXApp& app, const plat::LocalTime& today);

// Creates the communication-log folders "<program folder>COMMLOG/S<n>/" and
// names the first "Q_" and "cmd_" log of each sensor for `today`. A folder
// that cannot be made falls back to the log root (and the program folder).
void CreateCommLogFolders(CVarnixMVXApp& app, const plat::LocalTime& today);

}  // namespace startup
