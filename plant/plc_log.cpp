/*
 * Keeps the PLC link's log: the constructor takes the switch and folder limit from the INI file
 * and settles the first file name, and WriteLine appends time-stamped lines. Each write purges old
 * files, moves the name on by day or size and then appends, all under one lock because the name is
 * shared. With the log off, or a kind other than 2, the file name stays empty and writes return
 * false.
 */
#include "plant/plc_log.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/log_roll.h"
#include "platform/core/paths.h"

CPlcLog::CPlcLog(int kind, const Settings& s) : m_nKind(kind) {
    if (kind != 2)
        return;  // only the PLC log is made by this program
    m_szPrefix = "P_";
    plat::IniDocument ini = plat::IniDocument::load(s.iniPath);
    m_bLogOn = ini.getInt("PLC", "PlcFlag", 1);
    const std::string sizeText = ini.getString("PLC", "PLogDirSize", "12000000", 14);
    if (!m_bLogOn)
        return;
    // Text without leading digits parses as 0, so it ends in the same correction to 1000 as a
    // negative or too small number; the cast to unsigned below thus never sees a negative value.
    long long limit = std::strtoll(sizeText.c_str(), nullptr, 10);
    if (limit < 1000) {
        if (s.messageBox)
            s.messageBox("The maximum size of the folder for the PLC log is less than 1KByte. The size is changed to 1KByte.",
                         "Size error");
        limit = 1000;
    }
    m_nFolderLimit = std::uint64_t(limit);
    m_szFolder = s.programFolder + "PLCLOG/";
    if (!plat::fileExists(m_szFolder.substr(0, m_szFolder.size() - 1)))
        plat::makeDirs(m_szFolder);   // a failure is not reported
    plat::LocalTime t = plat::clock().localNow();
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d_01.TXT", t.year % 100, t.month, t.day);
    m_szFileName = m_szFolder + m_szPrefix + name;
}

namespace {
constexpr long long kPlcLogRoll = 1400000;  // bytes after which the next file of the day starts
bool isPlcLogName(std::string_view name) { return plat::logroll::IsDailyLogName(name, "P_"); }
}  // namespace

bool CPlcLog::WriteLine(const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    if (!m_bLogOn || m_szFileName.empty())
        return false;
    // The folder is looked for again at each line, so one deleted while the program runs is made
    // anew.
    if (!plat::fileExists(m_szFolder.substr(0, m_szFolder.size() - 1)))
        plat::makeDirs(m_szFolder);
    static const plat::logroll::PurgeRule rule{isPlcLogName, 1, true, {}};
    plat::logroll::PurgeOldest(m_szFolder, m_nFolderLimit, rule);
    const plat::LocalTime t = plat::clock().localNow();
    plat::logroll::RollForLine(m_szFileName, m_szPrefix, t, kPlcLogRoll, plat::logroll::SizeRoll::Once);
    char head[16];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d ", t.hour, t.minute, t.second);
    return plat::logroll::AppendToLog(m_szFileName, {}, head + text + "\r\n") >= 0;
}
