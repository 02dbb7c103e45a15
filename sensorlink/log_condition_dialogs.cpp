/*
 * Lets the user switch the communication logs on or off and cap their folder size.
 * OnCommLogSettings picks a dialog with one or two groups, derives the allowed range from the free
 * disk space and fills the dialog's own fields before DoModal. The shared base class reaches those
 * fields through pointers, moves them to and from the controls and checks each limit on OK.
 * Settings are written back after OK, so Cancel leaves them alone; too little free space switches
 * the logs off without a dialog.
 */
#include "sensorlink/log_condition_dialogs.h"

#include "platform/core/disk_space.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/varnix_app.h"
#include "platform/core/paths.h"
#include "platform/ui/prompts.h"
#include "sensorlink/comm_log.h"

namespace sensorlink {

using plat::ui::ControlKind;
using plat::ui::ControlTemplate;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

const char kCaption[] = "Set of communication log file";
const char kLabel[] = "The maximum capacity of log folder :";

// Lays out one group, 62 units high, from y down. The Group style on the first radio button and
// again on the edit box bounds the radio group, so a second pair of buttons stays independent. The
// range text is filled in by OnInitDialog.
void addGroup(std::vector<ControlTemplate>& c, const LogGroupIds& g, int y) {
    c.push_back({g.group, ControlKind::GroupBox, g.title, 7, y, 236, 62});
    c.push_back({g.noSave, ControlKind::RadioButton, "Log NoSave", 16, y + 12, 70, 10, cs::Group | cs::TabStop});
    c.push_back({g.save, ControlKind::RadioButton, "Log Save", 96, y + 12, 70, 10});
    c.push_back({g.label, ControlKind::Static, kLabel, 16, y + 29, 130, 8});
    c.push_back({g.edit, ControlKind::Edit, "", 148, y + 27, 60, 12, cs::Group | cs::TabStop | cs::AutoHScroll});
    c.push_back({g.unit, ControlKind::Static, "MB", 212, y + 29, 20, 8});
    c.push_back({g.range, ControlKind::Static, "", 16, y + 45, 220, 8});
}

DialogTemplate makeTemplate(int id, const LogGroupIds* second) {
    DialogTemplate t;
    t.id = id;
    t.caption = kCaption;
    t.cx = 250;
    t.style = plat::ui::ds::SysMenu;
    addGroup(t.controls, kSensorGroup, 7);
    // The first group ends at 7 + 62 = 69, so 75 leaves a gap of 6; a second group moves the
    // buttons down by 62 + 6 = 68. The height comes to 96 with one group and 164 with two.
    int y = 75;
    if (second) {
        addGroup(t.controls, *second, y);
        y += 68;
    }
    t.controls.push_back({plat::ui::IDOK, ControlKind::PushButton, "OK", 132, y, 50, 14, cs::Default | cs::TabStop | cs::Group});
    t.controls.push_back({plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 190, y, 50, 14, cs::TabStop});
    t.cy = y + 21;
    return t;
}

std::string threeDecimals(double mb) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.03f", mb);
    return buf;
}

}  // namespace

// Builds the templates once, on the first call; the references stay valid afterwards. An id that
// is neither of the two-group ones gets the single-group template.
const DialogTemplate& LogConditionTemplate(int id) {
    static const DialogTemplate one = makeTemplate(kDlgLogCondition, nullptr);
    static const DialogTemplate two = makeTemplate(kDlgLogCondition2, &kHostGroup);
    static const DialogTemplate three = makeTemplate(kDlgLogCondition3, &kTavikGroup);
    return id == kDlgLogCondition2 ? two : id == kDlgLogCondition3 ? three : one;
}

// A megabyte is 1,000,000 bytes here. Integer division cuts the digits below a thousandth instead
// of rounding: 1,234,567 bytes gives 1234 thousandths and the text 1.234.
std::string BytesToMBText(std::uint64_t bytes) {
    const std::uint64_t thousandths = bytes / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(thousandths / 1000),
                  static_cast<unsigned long long>(thousandths % 1000));
    return buf;
}

std::uint64_t MBTextToBytes(const std::string& text) {
    const double mb = std::strtod(text.substr(0, 55).c_str(), nullptr);
    // Written as a negated comparison so that NaN also gives 0, like zero, negative and unreadable
    // text.
    if (!(mb > 0))
        return 0;
    const double bytes = mb * 1000000.0;
    // Converting a double beyond the 64-bit range is undefined, so values are capped just below
    // 2^64 (about 1.845e19) before the cast.
    if (bytes >= 1.8e19)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(bytes);
}

// ---------------------------------------------------------------------------

LogConditionDialogBase::LogConditionDialogBase(int templateId, int* noRange, double* maximum, double* minimum)
    : plat::ui::Dialog(LogConditionTemplate(templateId)), noRange_(noRange), maximum_(maximum), minimum_(minimum) {}

void LogConditionDialogBase::enableGroup(const Group& g, bool on) {
    for (int id : {g.ids->label, g.ids->edit, g.ids->unit, g.ids->range})
        EnableDlgItem(id, on);
}

bool LogConditionDialogBase::OnInitDialog() {
    for (Group& g : groups_) {
        SetDlgItemText(g.ids->edit, *g.limitText);
        SetDlgItemText(g.ids->range, *g.rangeText);
        CheckRadioButton(std::min(g.ids->save, g.ids->noSave), std::max(g.ids->save, g.ids->noSave),
                         *g.flag ? g.ids->save : g.ids->noSave);
        enableGroup(g, *g.flag != 0);
        // The handlers outlive this loop and keep a pointer to the element, so groups_ must not be
        // resized or replaced from here on. The constructors fill it before the dialog opens.
        Group* gp = &g;
        OnNotify(g.ids->save, plat::ui::Notification::Clicked, [this, gp](plat::ui::NotifyInfo&) {
            *gp->flag = 1;
            enableGroup(*gp, true);
        });
        OnNotify(g.ids->noSave, plat::ui::Notification::Clicked, [this, gp](plat::ui::NotifyInfo&) {
            *gp->flag = 0;
            enableGroup(*gp, false);
        });
    }
    if (!groups_.empty())
        LimitText(groups_.front().ids->edit, 20);  // the sensor group's limit
    return true;
}

// Decides for one group whether OK may go on; false keeps the dialog open. An unchanged value
// passes without a range check, so a stored limit above today's maximum does not block OK.
bool LogConditionDialogBase::acceptLimit(Group& g) {
    const double value = std::strtod(g.limitText->c_str(), nullptr);
    if (value == *g.previous)
        return true;
    // With no known range, Yes keeps the entered value and No puts the former one back as text;
    // either way the group is accepted and OK proceeds.
    if (*noRange_) {
        const int answer = plat::ui::MessageBox(
            "The input check of \"The maximum capacity of log folder\" is not done because failed in the "
            "remainder capacity check of HD a little while ago.\nYES button when present set value is made "
            "effective. Please click the NO button when you return  before changes.",
            "Confirmation", plat::ui::MB_YESNO | plat::ui::MB_ICONEXCLAMATION);
        if (answer != plat::ui::IDYES) {
            *g.limitText = threeDecimals(*g.previous);
            SetDlgItemText(g.ids->edit, *g.limitText);
        }
        return true;
    }
    // A text that is not a number reads as 0 and falls below the range.
    if (value < *minimum_ || value > *maximum_ || !std::isfinite(value)) {
        plat::ui::MessageBox("The input value of \"The maximum capacity of log folder\" is not correct. Please set again.",
                             "Input error", plat::ui::MB_OK);
        GotoDlgCtrl(g.ids->edit);
        return false;
    }
    return true;
}

// Reads every group from the controls before checking any, so the fields hold the entered texts
// even when a check fails. The first refusal ends the attempt. A group set to no save has its
// limit checked as well.
void LogConditionDialogBase::OnOK() {
    for (Group& g : groups_) {
        *g.limitText = GetDlgItemText(g.ids->edit);
        *g.flag = IsDlgButtonChecked(g.ids->save) ? 1 : 0;
    }
    for (Group& g : groups_)
        if (!acceptLimit(g))
            return;
    EndDialog(plat::ui::IDOK);
}

// The base gets the addresses of members that are not constructed yet. It may store these pointers
// in its constructor but must not read through them there.
CDlgLogCondition::CDlgLogCondition() : LogConditionDialogBase(kDlgLogCondition, &NoRangeFlag, &Maximum, &Minimum) {
    setGroups({{&kSensorGroup, &Flag, &LimitText, &RangeText, &PreviousLimit}});
}

CDlgLogCondition2::CDlgLogCondition2()
    : LogConditionDialogBase(kDlgLogCondition2, &NoRangeFlag, &Maximum, &Minimum) {
    setGroups({{&kSensorGroup, &SensorFlag, &SensorLimitText, &SensorRangeText, &PreviousSensorLimit},
               {&kHostGroup, &HostFlag, &HostLimitText, &HostRangeText, &PreviousHostLimit}});
}

CDlgLogCondition3::CDlgLogCondition3()
    : LogConditionDialogBase(kDlgLogCondition3, &NoRangeFlag, &Maximum, &Minimum) {
    setGroups({{&kSensorGroup, &SensorFlag, &SensorLimitText, &SensorRangeText, &PreviousSensorLimit},
               {&kTavikGroup, &TavikFlag, &TavikLimitText, &TavikRangeText, &PreviousTavikLimit}});
}

// ---------------------------------------------------------------------------
// The command

namespace {

// The fields of one group of a dialog, whichever dialog it is.
struct GroupFields {
    // References into the dialog, so writing through a copy of this struct changes the dialog
    // itself.
    int& flag;
    std::string& limitText;
    std::string& rangeText;
    double& previous;
};

void presetGroup(GroupFields g, int flag, const std::string& limitText, const std::string& range) {
    g.flag = flag ? 1 : 0;
    g.limitText = limitText;
    // Parsed from the very text the edit box will show, which lets acceptLimit recognise an
    // untouched limit by exact comparison.
    g.previous = std::strtod(limitText.c_str(), nullptr);
    g.rangeText = range;
}

struct RangeLimits {
    int noRange;
    double maximum, minimum;
};

template <class Dlg>
void presetRange(Dlg& dlg, const RangeLimits& r) {
    dlg.NoRangeFlag = r.noRange;
    dlg.Maximum = r.maximum;
    dlg.Minimum = r.minimum;
}

void takeSensorGroup(CVarnixMVXApp& app, int flag, const std::string& limitText) {
    sensorlink::commlog::SetLogsOn(app, flag);
    sensorlink::commlog::SetFolderLimit(app, static_cast<std::int64_t>(MBTextToBytes(limitText)));
}

}  // namespace

// Returns the dialog's result, or 0 when too little space is left and no dialog opens. TavikFlag
// takes precedence: when it is set, HostCOMFlag is not considered.
int OnCommLogSettings(CVarnixMVXApp& app, const CommLogSettingsContext& ctx) {
    const bool tavik = app.TavikFlag != 0;
    const bool host = !tavik && app.HostCOMFlag != 0;

    // Second group's switch and limit.
    int dummyFlag = 0;
    std::uint64_t dummySize = 0;
    // The references aim at the second group's storage, or at the dummies when the caller gave
    // none, so later code needs no null checks. The host size differs: hostSize is a local copy
    // with negatives raised to 0, so the host branch stores to app.HLogDirSize directly.
    int& secondFlag = tavik ? (ctx.eLogFlag ? *ctx.eLogFlag : dummyFlag) : app.HLogFlag;
    std::uint64_t hostSize = static_cast<std::uint64_t>(std::max<std::int64_t>(app.HLogDirSize, 0));
    std::uint64_t& secondSize = tavik ? (ctx.eLogDirSize ? *ctx.eLogDirSize : dummySize) : hostSize;

    // The file system of the program folder, named by its mount point.
    const std::optional<plat::DriveInfo> drive = plat::DriveOf(app.ProgramFolder);
    const std::string driveName = drive ? drive->mountPoint : app.ProgramFolder;
    std::optional<std::uint64_t> free;
    // A query supplied by the caller replaces the disk query. If free stays empty, the dialog
    // still opens, but with no range to check against.
    if (ctx.freeSpace) {
        free = ctx.freeSpace(app.ProgramFolder);
    } else if (drive) {
        const plat::FreeSpace fs = plat::QueryFreeSpace(drive->mountPoint);
        if (fs.status == 0)
            free = fs.free;
    }
    std::string range = "( Range of setting : 0.001 - ??? MB )";
    int noRange = 1;
    double maximum = 0, minimum = 0;
    if (!free) {
        plat::ui::MessageBox("The failed in the remainder capacity check of " + driveName + ".",
                             "The remainder capacity check error", plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
    } else if (*free / 10 <= 2000) {
        // A tenth of the free space is the largest limit allowed. With 20,009 bytes free the tenth
        // is 2000 and the logs go off; with 20,010 it is 2001 and the dialog opens with a maximum
        // of 0.002.
        plat::ui::MessageBox("Empty capacity of HD is a too little. The communication log is not preserved.",
                             "Empty capacity error", plat::ui::MB_OK);
        sensorlink::commlog::SetLogsOn(app, 0);
        if (tavik || host)
            secondFlag = 0;
        if (tavik && ctx.setHostDataLog)
            ctx.setHostDataLog(0, secondSize);
        if (host && ctx.setHostLineLog)
            ctx.setHostLineLog(0, hostSize);
        return 0;
    } else {
        const std::string maxText = BytesToMBText(*free / 10);
        range = "( Range of setting : 0.001 - " + maxText + " MB )";
        noRange = 0;
        // Parsed back from the displayed text, so typing exactly the number shown is accepted.
        // With 50,000,000,000 bytes free, the tenth is 5,000,000,000 and the text 5000.000.
        maximum = std::strtod(maxText.c_str(), nullptr);
        minimum = 0.001;
    }

    const std::string sensorText = BytesToMBText(static_cast<std::uint64_t>(std::max<std::int64_t>(app.QLogDirSize, 0)));
    const std::string secondText = BytesToMBText(secondSize);
    const RangeLimits limits{noRange, maximum, minimum};
    int result = plat::ui::IDCANCEL;
    if (tavik) {
        CDlgLogCondition3 dlg;
        presetGroup({dlg.SensorFlag, dlg.SensorLimitText, dlg.SensorRangeText, dlg.PreviousSensorLimit},
                    app.QLogFlag, sensorText, range);
        presetGroup({dlg.TavikFlag, dlg.TavikLimitText, dlg.TavikRangeText, dlg.PreviousTavikLimit}, secondFlag,
                    secondText, range);
        presetRange(dlg, limits);
        result = dlg.DoModal();
        if (result == plat::ui::IDOK) {
            takeSensorGroup(app, dlg.SensorFlag, dlg.SensorLimitText);
            // Both assignments write through to the caller's variables, where given, before the
            // callback receives the new values.
            secondFlag = dlg.TavikFlag;
            secondSize = MBTextToBytes(dlg.TavikLimitText);
            if (ctx.setHostDataLog)
                ctx.setHostDataLog(secondFlag, secondSize);
        }
    } else if (host) {
        CDlgLogCondition2 dlg;
        presetGroup({dlg.SensorFlag, dlg.SensorLimitText, dlg.SensorRangeText, dlg.PreviousSensorLimit},
                    app.QLogFlag, sensorText, range);
        presetGroup({dlg.HostFlag, dlg.HostLimitText, dlg.HostRangeText, dlg.PreviousHostLimit}, secondFlag,
                    secondText, range);
        presetRange(dlg, limits);
        result = dlg.DoModal();
        if (result == plat::ui::IDOK) {
            takeSensorGroup(app, dlg.SensorFlag, dlg.SensorLimitText);
            app.HLogFlag = dlg.HostFlag;
            app.HLogDirSize = static_cast<std::int64_t>(MBTextToBytes(dlg.HostLimitText));
            if (ctx.setHostLineLog)
                ctx.setHostLineLog(app.HLogFlag, static_cast<std::uint64_t>(app.HLogDirSize));
        }
    } else {
        CDlgLogCondition dlg;
        presetGroup({dlg.Flag, dlg.LimitText, dlg.RangeText, dlg.PreviousLimit}, app.QLogFlag, sensorText, range);
        presetRange(dlg, limits);
        result = dlg.DoModal();
        if (result == plat::ui::IDOK)
            takeSensorGroup(app, dlg.Flag, dlg.LimitText);
    }
    return result;
}

}  // namespace sensorlink
