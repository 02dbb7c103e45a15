#pragma once
#include <string>

// The "File save error" box of a profile file `path` that could not be
// written (and its line on stderr): the same at a command's write as at the
// program's exit.
void ReportProfileWriteFailure(const std::string& path);
