#pragma once
// Free space of the file system that holds a folder. A "drive" here is a
// file system, told apart by its device number and named by its mount point;
// a folder that does not exist (yet) is looked up at its nearest existing
// parent.
#include <cstdint>
#include <optional>
#include <string>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace plat {

struct DriveInfo {
    dev_t device = 0;
    std::string mountPoint;  // "/" , "/data", ...
};

// The file system of `folder` (relative folders count from the current
// directory); nullopt when not even "/" can be examined.
std::optional<DriveInfo> DriveOf(const std::string& folder);

struct FreeSpace {
    int status = 1;             // 0 success, 1 failure
    std::uint64_t tenthFree = 0;   // one tenth of `free`
    std::uint64_t tenthTotal = 0;  // one tenth of `total`
    std::uint64_t free = 0;        // free bytes of the file system, its reserved blocks included
    std::uint64_t total = 0;       // capacity
};

// The figures of a file system's statvfs answer.
FreeSpace FreeSpaceOf(const struct statvfs& answer);
// Queries the file system that holds `directory`.
FreeSpace QueryFreeSpace(const std::string& directory);

}  // namespace plat
