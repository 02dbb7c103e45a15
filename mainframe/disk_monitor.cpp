/*
 * Checks the free space behind the sensors' save folders and drives one warning window through the
 * host. A check first reduces the folders to distinct devices, then queries each device once, and
 * finally shows or closes the warning by the list of low ones. Failures are reported one by one
 * and do not stop the rest of the check.
 */
#include "mainframe/disk_monitor.h"

#include "app/varnix_app.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/prompt_gate.h"

namespace mf {

void ReportFreeSpaceError(const std::string& driveName) {
    sensorwindow::PromptGate::Instance().Box(nullptr, "The failed in the remainder capacity check of " + driveName + ".",
                                             "The remainder capacity check error",
                                             plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
}

void DiskSpaceHost::ReportFailure(const std::string& driveName) { ReportFreeSpaceError(driveName); }

std::string LowSpaceText(const std::vector<std::string>& low) {
    std::string list;
    // With three names, index 1 is preceded by a comma and index 2, the last, by \"and\"; a single
    // name gets no separator.
    for (std::size_t i = 0; i < low.size(); ++i) {
        if (i > 0)
            list += i + 1 == low.size() ? " and " : ", ";
        list += low[i];
    }
    return " Free space of " + list + " is fewer than 10% of total capacity.";
}

std::vector<std::string> CheckDiskSpace(const CVarnixMVXApp& app, DiskSpaceHost& host) {
    struct Drive {
        plat::DriveInfo info;
        std::string folder;  // the first folder seen on it (named when unknown)
        bool known = false;
    };
    std::vector<Drive> drives;
    for (int s = 1; s <= 32; ++s) {
        const std::string& folder = app.Sensor[s].SaveFolder;
        // An empty save folder is looked up as the current directory.
        std::optional<plat::DriveInfo> d = host.DriveOf(folder.empty() ? std::string(".") : folder);
        if (!d) {
            // Not even the root could be examined: report the folder itself once.
            bool seen = false;
            for (const Drive& x : drives)
                seen = seen || (!x.known && x.folder == folder);
            if (!seen)
                drives.push_back({{}, folder, false});
            continue;
        }
        bool seen = false;
        // Folders are matched by device, so several sensors saving to one file system cost one
        // query and give at most one report.
        for (const Drive& x : drives)
            seen = seen || (x.known && x.info.device == d->device);
        if (!seen)
            drives.push_back({*d, folder, true});
    }
    std::vector<std::string> low;
    for (const Drive& d : drives) {
        if (!d.known) {
            host.ReportFailure(d.folder.empty() ? std::string(".") : d.folder);
            continue;
        }
        const plat::FreeSpace fs = host.Query(d.info.mountPoint);
        // A failed query is reported but does not count as low, so it cannot keep the warning open
        // by itself.
        if (fs.status != 0) {
            host.ReportFailure(d.info.mountPoint);
            continue;
        }
        // Exactly a tenth free is still enough; only less counts as low.
        if (fs.free < fs.tenthTotal)
            low.push_back(d.info.mountPoint);
    }
    // The close is requested after every check that finds nothing low, so a host must accept it
    // with no warning open.
    if (low.empty())
        host.CloseWarning();
    else
        host.ShowWarning(LowSpaceText(low));
    return low;
}

}  // namespace mf
