/*
 * Tests whether the automatic CSV folder can take files, and gives the frame small forwarders to
 * that test and to optional link hooks, which do nothing when unset.
 */
#include "sensorwindow/auto_csv_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "app/varnix_app.h"
#include "document/csv_text.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"

namespace sensorwindow {

bool AutoCsvFolderUsable(const std::string& setting, const std::string& programFolder) {
    std::string folder = doc::AutoCsvFolder(setting, programFolder);
    // The size test keeps a lone "/" as the root, while "/data//" becomes "/data".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Creating a file in a folder takes search permission as well as write permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool CChildFrame::AutoCsvFolderReady() {
    // strnlen stops at the array's end, so a setting that fills it needs no terminator.
    return AutoCsvFolderUsable(
        std::string(app_.Auto_CSV_Save_Path, strnlen(app_.Auto_CSV_Save_Path, sizeof app_.Auto_CSV_Save_Path)),
        app_.ProgramFolder);
}

void CChildFrame::RestMeasurementOutputs(int n) {
    // The same outputs the stop request put at rest.
    if (links_.link && links_.link->hooks().prepareMeasurementStop)
        links_.link->hooks().prepareMeasurementStop(n);
}

void CChildFrame::SetVer2Status(int level, int errorOutput, bool zeroValues) {
    if (links_.ver2Status)
        links_.ver2Status(level, errorOutput, zeroValues);
}

}  // namespace sensorwindow
