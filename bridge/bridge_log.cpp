/*
 * Builds event lines and appends them to the current daily file. WriteLogLine drives the rest in a
 * fixed order: purge the folder, let the roll update path_, then append and pass the outcome to
 * purge_. Init has to run first, as on_ starts false and lines are dropped until it is set.
 */
#include "bridge/bridge_log.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/clock.h"
#include "platform/core/log_roll.h"
#include "platform/core/paths.h"

namespace bridge {

bool IsBridgeLogName(std::string_view name) { return plat::logroll::IsDailyLogName(name, "C_", 2); }

// Sensor 0 means no sensor, but its separating space stays: sensor 2 with item "Mass" gives
// "09:05:03 Sensor2 Mass ok", while sensor 0 without an item gives two spaces before "ok".
std::string FormatLogLine(int hour, int minute, int second, int sensor, std::string_view item,
                          std::string_view message) {
    char head[32];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d ", hour, minute, second);
    std::string line = head;
    if (sensor != 0)
        line += "Sensor" + std::to_string(sensor);
    line += ' ';
    if (!item.empty()) {
        line.append(item);
        line += ' ';
    }
    line.append(message);
    line += "\r\n";
    return line;
}

void BridgeLog::Init(const std::string& programFolder, int logFlag, std::uint64_t dirSize) {
    on_ = logFlag != 0;
    dirSize_ = dirSize;
    if (!on_)
        return;
    folder_ = programFolder + kBridgeLogFolder + "/";
    plat::makeDirs(folder_);
    path_ = folder_ + "C_" + plat::logroll::Yymmdd(plat::clock().localNow()) + "_01.TXT";
}

int BridgeLog::PurgeOldLogs() {
    // remove_ is read at each purge, so a replacement set after Init still takes effect.
    const plat::logroll::PurgeRule rule{IsBridgeLogName, 1, true, remove_};
    return purge_.Purge(folder_, path_, dirSize_, rule);
}

void BridgeLog::OpenDailyLogFile() {
    plat::logroll::RollForLine(path_, "C_", plat::clock().localNow(), kBridgeLogRoll,
                               plat::logroll::SizeRoll::UntilRoom);
}

void BridgeLog::WriteLogLine(int sensor, std::string_view item, std::string_view message) {
    if (!on_)
        return;
    PurgeOldLogs();
    OpenDailyLogFile();
    const plat::LocalTime t = plat::clock().localNow();
    const std::string line = FormatLogLine(t.hour, t.minute, t.second, sensor, item, message);
    purge_.Appended(path_, plat::logroll::AppendToLog(path_, {}, line));
}

}  // namespace bridge
