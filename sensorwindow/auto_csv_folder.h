#pragma once
// Whether automatic CSV text can be written at all: the folder named by the
// automatic-CSV setting (resolved as the CSV export resolves it) exists as a
// folder the program may write into.
#include <string>

namespace sensorwindow {

bool AutoCsvFolderUsable(const std::string& setting, const std::string& programFolder);

}  // namespace sensorwindow
