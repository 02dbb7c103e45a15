#pragma once
// The three "Set of communication log file" dialogs (sensor logs alone, with
// the serial host line's log, with the host data link's log) and the command
// that chooses, fills and reads one of them.
//
// Each group has a "Log Save" / "Log NoSave" pair and a folder limit in MB;
// OK checks a changed limit against the range that the free disk space
// allows (or, when the free space could not be read, asks whether to keep
// it) before the dialog closes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CVarnixMVXApp;

namespace sensorlink {

// Control ids of one group: sensor / HOST / TAVIK.
struct LogGroupIds {
    int group, save, noSave, label, edit, unit, range;
    const char* title;
};
inline constexpr LogGroupIds kSensorGroup{1551, 1552, 1553, 1555, 1554, 1557, 1558, "Sensor"};
inline constexpr LogGroupIds kHostGroup{1556, 1560, 1559, 1561, 1562, 1563, 1564, "HOST"};
inline constexpr LogGroupIds kTavikGroup{1581, 1582, 1585, 1583, 1586, 1587, 1584, "TAVIK"};

inline constexpr int kDlgLogCondition = 248;
inline constexpr int kDlgLogCondition2 = 249;
inline constexpr int kDlgLogCondition3 = 281;

const plat::ui::DialogTemplate& LogConditionTemplate(int id);

// Megabyte texts of the limits: floor(bytes / 1000) thousandths with three
// decimals ("1.234"), and back (leading number x 1,000,000, fraction dropped).
std::string BytesToMBText(std::uint64_t bytes);
std::uint64_t MBTextToBytes(const std::string& text);

// Shared behaviour of the three dialogs.
class LogConditionDialogBase : public plat::ui::Dialog {
public:
    void OnOK() override;

protected:
    struct Group {
        const LogGroupIds* ids;
        int* flag;              // 0 "Log NoSave", 1 "Log Save"
        std::string* limitText; // MB
        std::string* rangeText;
        double* previous;       // MB
    };
    LogConditionDialogBase(int templateId, int* noRange, double* maximum, double* minimum);
    void setGroups(std::vector<Group> groups) { groups_ = std::move(groups); }
    bool OnInitDialog() override;

private:
    std::vector<Group> groups_;
    int* noRange_;
    double* maximum_;
    double* minimum_;

    void enableGroup(const Group& g, bool on);
    // False when the group's limit is refused (the dialog stays open).
    bool acceptLimit(Group& g);
};

class CDlgLogCondition : public LogConditionDialogBase {
public:
    CDlgLogCondition();
    std::string LimitText;
    int Flag = 1;
    std::string RangeText;
    int NoRangeFlag = 0;
    double Maximum = 0, Minimum = 0, PreviousLimit = 0;
};

class CDlgLogCondition2 : public LogConditionDialogBase {
public:
    CDlgLogCondition2();
    std::string SensorLimitText, HostLimitText;
    int SensorFlag = 1, HostFlag = 1;
    std::string HostRangeText, SensorRangeText;
    int NoRangeFlag = 0;
    double Maximum = 0, Minimum = 0, PreviousSensorLimit = 0, PreviousHostLimit = 0;
};

class CDlgLogCondition3 : public LogConditionDialogBase {
public:
    CDlgLogCondition3();
    std::string TavikLimitText;
    int TavikFlag = 1;
    std::string TavikRangeText;
    int SensorFlag = 1;
    std::string SensorRangeText, SensorLimitText;
    int NoRangeFlag = 0;
    double Maximum = 0, Minimum = 0, PreviousSensorLimit = 0, PreviousTavikLimit = 0;
};

// What the communication-log settings command needs besides the
// application object: the host links' own log settings and the free space.
struct CommLogSettingsContext {
    // Host data link log (`ELogFlag`, `ELogDirSize`), kept by that link.
    int* eLogFlag = nullptr;
    std::uint64_t* eLogDirSize = nullptr;
    // Hands the host data link its new switch and limit.
    std::function<void(int flag, std::uint64_t bytes)> setHostDataLog;
    // Hands the serial host line its new switch and limit.
    std::function<void(int flag, std::uint64_t bytes)> setHostLineLog;
    // Free bytes of the volume holding a folder; nullopt when it cannot be
    // read. Empty: the volume of the program folder is asked.
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeSpace;
};

// The "Set of communication log file..." command. Returns the dialog's
// result (IDOK, IDCANCEL), or 0 when the disk was too full to show it.
int OnCommLogSettings(CVarnixMVXApp& app, const CommLogSettingsContext& ctx);

}  // namespace sensorlink
