/*
 * Writes sensor status and alarm events as fixed-column lines to a daily, size-rolled log and
 * hands them to the alarm display. Each writer formats and appends its line under lock_, which
 * also guards the file name, the level memory, the queue and the window handles. Alarm lines are
 * then sent synchronously once the lock is released, while status lines are queued and only a
 * message is posted. The remembered bits decide whether a clear is worth a line. With no display
 * open, a raised event asks the frame to show one.
 */
#include "plant/alarm_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/varnix_app.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "mainframe/private_messages.h"
#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/paths.h"

namespace plant {
namespace {

constexpr int kScanMode = 1;
constexpr int kTrendMode = 2;
constexpr int kHeLeakMode = 6;
constexpr long kMaxSequence = 999;
constexpr int kSets = 6;

// Indexed by event number. Events 0 to 9 are remembered as bits per sensor; 10 to 13 have no
// memory, so each call for them writes a line.
const char* const kStatusTexts[14] = {
    "Communication Error", "Filament Error", "RF Error", "SEM Error", "T.P. Interlock", "External Interlcok",
    "T.P. Setpoint", "SEM Interlock", "Disk Full", "Degas Error", "Calib Error", "Mass Calib Error",
    "Filament TotalUsageTime Error", "SEM TotalUsageTime Error"};

// Indexed by the level argument of a clear call. WriteAlarmEvent accepts all eleven,
// WriteScanAlarmEvent the first five.
const char* const kClearReasons[11] = {" (Mes. Stop)",           " (Sensor Shutoff)",      " (Mes. Mode Change)",
                                       " (DV State Change)",     " (Stop Output)",         " (Max Threshold Reset)",
                                       " (Min Threshold Reset)", " (Ave Threshold Reset)", " (Discharge Off)",
                                       " (Idle Off)",            " (Process Off)"};

const char* const kLevelNormal[4] = {"Error Lower", "Warning Lower", "Warning Upper", "Error Upper"};
const char* const kLevelStep[4] = {"Warning1", "Warning2", "Error1", "Error2"};
const char* const kConditionNames[6] = {"", "Idle", "Process", "EndOfStepMax", "EndOfStepMin", "EndOfStepAve"};

// Error and warning level bits of a scheme (bit 1 << level).
constexpr int kNormalErrors = (1 << 0) | (1 << 3), kNormalWarnings = (1 << 1) | (1 << 2);
// The same level bit means different things in the two schemes. Normal errors are bits 0 and 3 (9)
// and warnings bits 1 and 2 (6); in the step scheme errors are bits 2 and 3 (12) and warnings bits
// 0 and 1 (3). These masks must match the order of kLevelNormal and kLevelStep.
constexpr int kStepErrors = (1 << 2) | (1 << 3), kStepWarnings = (1 << 0) | (1 << 1);

bool validSensor(int n) { return n >= 1 && n <= 32; }

using plat::cformat;

// "%9.2e" with the program's three exponent digits ("1.23e-005").
std::string valueWithUnit(float v, const char* unit) { return cformat("%9.2e%-6s", double(v), unit); }

std::string blanks(int n) { return std::string(std::size_t(n), ' '); }

// Any unit other than 0 and 1 reads as mbar.
const char* pressureUnitText(int unit) { return unit == 0 ? "(Pa)" : unit == 1 ? "(Torr)" : "(mbar)"; }

// Trend has its own Y-axis unit in the recipe; the other modes share one.
int quantityOf(const CVarnixMVXDoc& doc) {
    const auto& r = doc.AppliedRecipe;
    return doc.MeasurementMode == kTrendMode ? r.trendYAxisUnit : r.yAxisUnit;
}

const char* quantityUnit(const CVarnixMVXDoc& doc) {
    switch (quantityOf(doc)) {
    case 0: return "(A)";
    case 1: return pressureUnitText(doc.PressureUnit);
    case 2: return "(ppm)";
    default: return "";
    }
}

// Position of a row's value in a Trend record (-1: none): the enabled
// channels, then the total pressure, then the two extra values.
int rowPosition(const CVarnixMVXDoc& doc, int row) {
    // Example: with channels 1, 3 and 5 on, row 3 is the second enabled channel and gives position
    // 1. With total pressure and both extra values on as well, positions 0 to 2 are channels, 3 is
    // the total pressure, row 21 gives 4 and row 22 gives 5.
    const auto& r = doc.AppliedRecipe;
    int enabled = 0;
    for (int c = 1; c <= 20; ++c)
        if (r.channelOn[c - 1])
            ++enabled;
    if (row >= 1 && row <= 20) {
        int k = 0;
        for (int c = 1; c <= row; ++c)
            if (r.channelOn[c - 1])
                ++k;
        return k - 1;
    }
    int pos = enabled - 1;
    if (r.totalPressureOn)
        ++pos;
    if (r.analog1On || r.ratio1On)
        ++pos;
    if (row == 21)
        return pos;
    if (r.analog2On || r.ratio2On)
        ++pos;
    return pos;
}

// The value at `pos` of the document's newest record, 0 when there is none.
float newestValue(const CVarnixMVXDoc& doc, int pos) {
    if (pos < 0)
        return 0.0f;
    // The newest record sits at index RecordCount itself, not one below it. A null record or a
    // position past its values gives 0.
    const CMVXData* rec = doc.Records.at(doc.RecordCount);
    return rec && pos < rec->ValueCount() ? rec->Value(pos) : 0.0f;
}

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

}  // namespace

// Passed to the purge rule to tell alarm logs from other files, which matters when the log folder
// falls back to the program folder.
bool IsAlarmLogName(std::string_view name) { return plat::logroll::IsDailyLogName(name, "A_"); }

// Only kind 2 reads the settings and sets up a folder and file name. With ALogFlag 0 the
// constructor stops before both, and the writers return at once.
CLog::CLog(int kind, const CVarnixMVXApp& app, const Settings& s) : app_(app), m_nKind(kind) {
    if (kind != 2)
        return;
    plat::IniDocument ini = plat::IniDocument::load(s.iniPath);
    m_bLogOn = ini.getInt("ALMLOG", "ALogFlag", 1);
    const std::string sizeText = ini.getString("ALMLOG", "ALogDirSize", "12000000", 14);
    if (!m_bLogOn)
        return;
    // Text that is not a number reads as 0; a negative size is below 1000 too.
    const long long limit = std::strtoll(sizeText.c_str(), nullptr, 10);
    // The limit is in bytes: "500" is raised to 1000 with a message, while the default of 12000000
    // is kept.
    if (limit < 1000) {
        if (s.messageBox)
            s.messageBox("The maximum size of the folder for the ALM log is less than 1KByte. The size is changed "
                         "to 1KByte.",
                         "Size error");
        m_nFolderLimit = 1000;
    } else {
        m_nFolderLimit = std::uint64_t(limit);
    }
    // programFolder must end with a separator, since the names are simply joined.
    m_szFolder = s.programFolder + "AlarmLog/";
    if (!plat::makeDirs(m_szFolder))
        m_szFolder = s.programFolder;  // the lines still go somewhere the operator finds them
    // Only the name is formed here; appendLocked rolls it on before each line, so a program that
    // runs past midnight changes files.
    m_szFileName = m_szFolder + m_szPrefix + plat::logroll::Yymmdd(plat::clock().localNow()) + "_01.TXT";
}

CLog::~CLog() = default;

void CLog::setRemoveForTest(std::function<bool(int, const std::string&)> remove) {
    std::lock_guard<std::mutex> g(lock_);
    remove_ = std::move(remove);
}

std::string CLog::CurrentFile() const {
    std::lock_guard<std::mutex> g(lock_);
    return m_szFileName;
}

int CLog::StatusBits(int sensor) const {
    if (!validSensor(sensor))
        return 0;
    std::lock_guard<std::mutex> g(lock_);
    return m_nStatusBits[std::size_t(sensor)];
}

void CLog::SetFrame(plat::ui::WindowHandle frame, std::atomic<int>* pending) {
    // pending is borrowed and must stay valid as long as it is set here. Without it status events
    // never ask the frame for a display, though alarm lines still do.
    std::lock_guard<std::mutex> g(lock_);
    frame_ = frame;
    pending_ = pending;
}

void CLog::OpenDisplay(const std::function<plat::ui::WindowHandle()>& create) {
    // create runs while the lock is held, and the mutex is not recursive, so it must not call back
    // into a method that locks. Lines still queued for an earlier display are dropped.
    std::lock_guard<std::mutex> g(lock_);
    queue_.clear();
    display_ = create ? create() : plat::ui::WindowHandle{};
}

void CLog::CloseDisplay() {
    std::lock_guard<std::mutex> g(lock_);
    // With the handle empty, the next raised event asks the frame again. A window destroyed
    // without this call keeps the old handle set, and then lines go to the file only.
    display_ = {};
}

std::vector<std::string> CLog::TakeQueuedLines() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> out;
    // The swap empties the queue in one step. One message is posted per queued line, so the first
    // handler may take several lines and a later one find none.
    out.swap(queue_);
    return out;
}

// ---------------------------------------------------------------- files

void CLog::purgeLocked() {
    const plat::logroll::PurgeRule rule{IsAlarmLogName, 1, true, remove_};
    purge_.Purge(m_szFolder, m_szFileName, m_nFolderLimit, rule);
}

// The caller must hold lock_, since the current file name is read and changed here. Rolling comes
// before the append so that the line lands in the file of its own day.
void CLog::appendLocked(const std::string& line) {
    purgeLocked();
    plat::logroll::RollForLine(m_szFileName, m_szPrefix, plat::clock().localNow(), kAlarmLogRoll,
                               plat::logroll::SizeRoll::UntilRoom, kMaxSequence);
    // The numbers stop at 999: the last file takes the rest of the day.
    if (plat::logroll::SequenceOf(m_szFileName) > kMaxSequence)
        m_szFileName = plat::logroll::WithSequence(m_szFileName, kMaxSequence);
    // A line that cannot be written is lost; the hand-over goes on.
    const long long size = plat::logroll::AppendToLog(m_szFileName, std::string(kAlarmLogHeader) + "\r\n",
                                                      line + "\r\n");
    purge_.Appended(m_szFileName, size);
}

// Decides the target under the lock but sends nothing, so that deliver can run after the lock is
// released. A cleared event with no display open stays in the file only.
CLog::Delivery CLog::routeLocked(std::string line, bool raised) {
    Delivery d;
    d.line = std::move(line);
    if (display_) {
        // A window that is gone takes nothing, and the frame is not asked.
        if (plat::ui::IsWindow(display_)) {
            d.route = Route::Window;
            d.target = display_;
        }
    } else if (raised && frame_) {
        d.route = Route::AskFrame;
        d.target = frame_;
    }
    return d;
}

// Must be called without lock_: SendMessage waits for the window's handler, which may itself open
// or close the display and so take the lock. The pointer to the line is valid only during the
// send, so a handler that keeps the text must copy it.
void CLog::deliver(const Delivery& d) {
    switch (d.route) {
    case Route::Window:
        plat::ui::SendMessage(d.target, mf::WM_ALARM_LINE, reinterpret_cast<plat::ui::WPARAM>(&d.line), 0);
        break;
    case Route::AskFrame:
        plat::ui::SendMessage(d.target, mf::WM_SHOW_ALARM_DISPLAY, 0, 0);
        break;
    case Route::None:
        break;
    }
}

// ---------------------------------------------------------------- line parts

std::string CLog::prefixOf(const CVarnixMVXDoc& doc) const { return linePrefix(doc.SensorNumber); }

// The prefix is 30 characters wide as long as the chamber name fits in 16: sensor 3 at 9:05:07
// starts "09:05:07  S3 ". An invalid sensor number gets a blank chamber name.
std::string CLog::linePrefix(int n) const {
    const plat::LocalTime t = plat::clock().localNow();
    const std::string chamber = validSensor(n) ? app_.ChamberNames[std::size_t(n)] : std::string();
    return cformat("%02d:%02d:%02d  S%-2d %-16s", t.hour, t.minute, t.second, n, chamber.c_str());
}

// 15 characters wide, nine for the value and six for the unit. Lines without this part replace it
// with blanks, which keeps the event text in its column.
std::string CLog::tpText(const CVarnixMVXDoc& doc) const {
    return valueWithUnit(doc.CurrentValues[401], pressureUnitText(doc.PressureUnit));
}

std::string CLog::gasName(int mass) const {
    // A mass outside the table has no name, so it prints with empty brackets.
    if (mass < 0 || mass >= kGasNames)
        return {};
    return rtrim(std::string(app_.GasNames[mass], strnlen(app_.GasNames[mass], kGasNameBytes)));
}

// PLC or Tolimar operation names the four levels as steps, but only in Trend mode.
bool CLog::stepScheme(const CVarnixMVXDoc& doc) const {
    return (app_.PlcFlag || app_.TolimarFlag) && doc.MeasurementMode == kTrendMode;
}

// ---------------------------------------------------------------- writers

void CLog::WriteStatusEvent(int sensor, int event, bool on, int reason) {
    if (!m_bLogOn || !validSensor(sensor))
        return;
    plat::ui::WindowHandle post;
    bool askFrame = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        int& mask = m_nStatusBits[std::size_t(sensor)];
        // A clear of all events is written only if at least one remembered bit is set, and then
        // forgets them all.
        if (event == -1) {
            if (mask == 0)
                return;
            mask = 0;
        } else if (event >= 0 && event <= 9) {
            const int bit = 1 << event;
            if (on) {
                // Events 0, 7 and 8 are written each time they are raised; a repeat of the others
                // is skipped while the bit is set. For event 2, raising it sets bit value 4,
                // raising it again writes nothing, and ending it writes "RF Error OK" and clears
                // the bit.
                const bool again = event == 0 || event == 7 || event == 8;
                if ((mask & bit) && !again)
                    return;
                mask |= bit;
            } else {
                // An end without a recorded start writes nothing.
                if (!(mask & bit))
                    return;
                mask &= ~bit;
            }
        }
        std::string text = event >= 0 && event <= 13 ? kStatusTexts[event] : "";
        if (event == -1) {
            text = "GOF/HUX Alarm Clear";
            if (reason == 1)
                text += " (Sensor Shutoff)";
            else if (reason == 2)
                text += " (Mes. Mode Change)";
            else if (reason == 3)
                text += " (Rcp Change)";
        } else if (!on) {
            text += " OK";
        }
        // The 51 blanks stand for the 15 characters of total pressure and the 36 of channel, mass
        // and value in an alarm line, so the text starts in the same column.
        const std::string line = linePrefix(sensor) + blanks(51) + text;
        appendLocked(line);
        // Never a synchronous send here: this runs on any thread, under the
        // PLC link's status lock.
        if (display_) {
            if (plat::ui::IsWindow(display_)) {
                queue_.push_back(line);
                post = display_;
            }
        } else if (on && frame_ && pending_) {
            int idle = 0;
            // Only the thread that turns the flag from 0 to 1 posts the request, so a burst of
            // events asks the frame once until the flag is set back to 0.
            if (pending_->compare_exchange_strong(idle, 1)) {
                askFrame = true;
                post = frame_;
            }
        }
    }
    if (post)
        plat::ui::PostMessage(post, askFrame ? mf::WM_SHOW_ALARM_DISPLAY : mf::WM_ALARM_QUEUE, 0, 0);
}

// The arguments have two meanings. A row of 1 or more names a table row, with levels 0 to 3 for
// thresholds and 4 and 5 for the protection lines. A negative row is a clear, -1 for errors, -2
// for warnings and any other for both, and level then picks the reason text.
void CLog::WriteAlarmEvent(CVarnixMVXDoc& doc, int row, int level, bool on, float value, int set) {
    if (!m_bLogOn)
        return;
    const int n = doc.SensorNumber;
    if (!validSensor(n))
        return;
    const bool multi = app_.MultiAlarmFlag == 1;
    // The set whose levels this line changes (-1: none).
    const int setIndex = multi ? (set >= 1 && set <= 5 ? set : -1) : 0;
    const bool step = setIndex == 0 && stepScheme(doc);
    const int errors = step ? kStepErrors : kNormalErrors;
    const int warnings = step ? kStepWarnings : kNormalWarnings;
    Delivery d;
    {
        std::lock_guard<std::mutex> g(lock_);
        std::string line;
        if (row < 0) {
            // Nothing logged in this set means no clear line. With a single set the cleared kind
            // must also be present: if only Warning Upper (4) was logged, row -1 finds 4 & 9 = 0
            // and writes nothing, while row -2 finds 4 & 6 and writes. With several sets any
            // logged level is enough.
            if (setIndex >= 0) {
                int logged = 0;
                for (int r = 1; r <= 22; ++r)
                    logged |= m_nAlarmLevels[setIndex][n][r];
                if (logged == 0)
                    return;
                if (!multi && ((row == -1 && !(logged & errors)) || (row == -2 && !(logged & warnings))))
                    return;
            }
            std::string text = row == -1 ? "Error Clear" : row == -2 ? "Warning Clear" : "Error & Warning Clear";
            if (level >= 0 && level <= 10)
                text += kClearReasons[level];
            line = prefixOf(doc) + blanks(51) + text;
            appendLocked(line);
            if (setIndex >= 0) {
                // Only the cleared kind is forgotten: levels 12 with errors cleared in the normal
                // scheme become 12 & ~9 = 4, so Warning Upper can still be cleared later.
                const int remove = row == -1 ? errors : row == -2 ? warnings : 0xF;
                for (int r = 1; r <= 22; ++r)
                    m_nAlarmLevels[setIndex][n][r] &= ~remove;
            }
        } else {
            if (level < 0 || level > 5)
                return;
            const int mode = doc.MeasurementMode;
            const auto& rcp = doc.AppliedRecipe;
            // The protection lines of a Scan name the mass's place in the
            // sweep, which runs past the 22 rows of the Trend table.
            const int lastRow = level >= 4 && mode == kScanMode ? rcp.scanLastMass - rcp.scanFirstMass + 1 : 22;
            // A Scan from mass 10 to 50 has 41 places, so a protection line may carry row 41,
            // which is mass 50.
            if (row < 1 || row > lastRow)
                return;
            int mass = 0;
            if (mode == kScanMode)
                mass = rcp.scanFirstMass + row - 1;
            else if ((mode == kTrendMode || mode == kHeLeakMode) && row <= 20)
                mass = rcp.channelMass[row - 1];
            const bool ratio = row >= 21 && mode != kScanMode;
            const std::string mz = ratio ? blanks(9) : cformat("%d(%s)", mass, gasName(mass).c_str());
            // Protection lines print the value passed in. Threshold lines ignore it and take the
            // newest record's value.
            std::string pp;
            if (level >= 4)
                pp = valueWithUnit(value, "(A)");
            else
                pp = valueWithUnit(newestValue(doc, rowPosition(doc, row)), row >= 21 ? "" : quantityUnit(doc));
            std::string status;
            if (level == 4)
                status = "Current Ion Warning Value";
            else if (level == 5)
                status = "Integral Value";
            else if (multi)
                status = set >= 1 && set <= 5 ? cformat("%s(%s)", kLevelNormal[level], kConditionNames[set]) : "";
            else
                status = step ? kLevelStep[level] : kLevelNormal[level];
            if (!on)
                status += " OK";
            // Protection lines are not remembered, so a later clear does not count them. This test
            // also keeps the index inside the table, since only those levels may have a row above
            // 22.
            if (level <= 3 && setIndex >= 0) {
                int& bits = m_nAlarmLevels[setIndex][n][row];
                bits = on ? bits | (1 << level) : bits & ~(1 << level);
            }
            // Rows 21 and 22 print as RA1 and RA2. Protection lines keep the CH form, because a
            // high row there is a place in the sweep.
            const bool ratioLine = level <= 3 && row >= 21;
            line = prefixOf(doc) + tpText(doc) +
                   cformat(ratioLine ? "  RA%-2d  %-9s  %s  %s" : "  CH%-2d  %-9s  %s  %s", ratioLine ? row - 20 : row,
                           mz.c_str(), pp.c_str(), status.c_str());
            appendLocked(line);
        }
        d = routeLocked(std::move(line), on);
    }
    deliver(d);
}

void CLog::WriteScanAlarmEvent(CVarnixMVXDoc& doc, int mass, int level, bool on) {
    if (!m_bLogOn)
        return;
    const int n = doc.SensorNumber;
    if (!validSensor(n))
        return;
    Delivery d;
    {
        std::lock_guard<std::mutex> g(lock_);
        std::string line;
        // Scan thresholds have their own memory, indexed by mass 1 to 300 rather than by row, and
        // use the normal scheme throughout.
        int* levels = m_nScanLevels[n];
        if (mass < 0) {
            int logged = 0;
            for (int m = 1; m <= 300; ++m)
                logged |= levels[m];
            // As for the table rows, a clear is written only when a level of the cleared kind was
            // logged for at least one mass.
            if (logged == 0 || (mass == -1 && !(logged & kNormalErrors)) ||
                (mass == -2 && !(logged & kNormalWarnings)))
                return;
            std::string text = mass == -1 ? "Error Clear" : mass == -2 ? "Warning Clear" : "Error & Warning Clear";
            if (level >= 0 && level <= 4)
                text += kClearReasons[level];
            line = prefixOf(doc) + blanks(51) + text;
            appendLocked(line);
            const int remove = mass == -1 ? kNormalErrors : mass == -2 ? kNormalWarnings : 0xF;
            for (int m = 1; m <= 300; ++m)
                levels[m] &= ~remove;
        } else {
            if (mass < 1 || mass > 300 || level < 0 || level > 3)
                return;
            // Bits are updated without a check for repeats, so raising the same level twice writes
            // two lines.
            levels[mass] = on ? levels[mass] | (1 << level) : levels[mass] & ~(1 << level);
            std::string status = kLevelNormal[level];
            if (!on)
                status += " OK";
            const std::string mz = cformat("%d(%s)", mass, gasName(mass).c_str());
            // Scan records start at the first mass: with a first mass of 10, mass 28 is at
            // position 18. A mass below the first gives a negative position and prints 0.
            const float v = newestValue(doc, mass - doc.AppliedRecipe.scanFirstMass);
            line = prefixOf(doc) + tpText(doc) +
                   cformat("        %-9s  %s  %s", mz.c_str(), valueWithUnit(v, quantityUnit(doc)).c_str(),
                           status.c_str());
            appendLocked(line);
        }
        d = routeLocked(std::move(line), on);
    }
    deliver(d);
}

// Gas and calculation alarms share this path. They have no level memory, so each call writes a
// line, and the 36 blanks replace the channel, mass and value columns. The flag is inverted for
// the routing, because only a raised alarm may ask for the display.
void CLog::writeTextAlarm(CVarnixMVXDoc& doc, bool cleared, const std::string& text) {
    if (!m_bLogOn || !validSensor(doc.SensorNumber))
        return;
    Delivery d;
    {
        std::lock_guard<std::mutex> g(lock_);
        std::string line = prefixOf(doc) + tpText(doc) + blanks(36) + text;
        appendLocked(line);
        d = routeLocked(std::move(line), !cleared);
    }
    deliver(d);
}

void CLog::WriteGasAlarmEvent(CVarnixMVXDoc& doc, bool cleared, const std::string& text) {
    writeTextAlarm(doc, cleared, text);
}

void CLog::WriteCalcAlarmEvent(CVarnixMVXDoc& doc, bool cleared, const std::string& text) {
    writeTextAlarm(doc, cleared, text);
}

}  // namespace plant
