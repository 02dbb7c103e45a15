#pragma once
// The disk-space monitor: once at start-up and every hour, the file systems
// of the 32 sensors' data folders are checked and a warning window stays open
// while any of them has less than a tenth of its capacity free. It only
// warns; nothing stops.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/disk_space.h"

class CVarnixMVXApp;

namespace mf {

// What one check needs of the system and the main window; tests replace it.
class DiskSpaceHost {
public:
    virtual ~DiskSpaceHost() = default;
    virtual std::optional<plat::DriveInfo> DriveOf(const std::string& folder) { return plat::DriveOf(folder); }
    virtual plat::FreeSpace Query(const std::string& mountPoint) { return plat::QueryFreeSpace(mountPoint); }
    virtual void ReportFailure(const std::string& driveName);
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void CloseWarning() = 0;
};

// The failure box of a query, naming the file system.
void ReportFreeSpaceError(const std::string& driveName);

// The warning text for the low file systems, in order: " Free space of /a,
// /b and /c is fewer than 10% of total capacity.".
std::string LowSpaceText(const std::vector<std::string>& lowDrives);

// One complete check over the data folders of sensors 1..32: one query per
// file system, in order of first appearance. Returns the low file systems.
std::vector<std::string> CheckDiskSpace(const CVarnixMVXApp& app, DiskSpaceHost& host);

}  // namespace mf
