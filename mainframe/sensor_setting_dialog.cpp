/*
 * Lets the operator choose, sixteen rows to a page, which of the 32 sensors are used and with
 * which type and start setting, then connects the chosen ones. RunSensorSetting copies the
 * settings into the dialog's arrays, indexed by sensor number, and on OK writes them back, saves
 * them and connects. In between, the row handlers record each change in the arrays and
 * ShowSensorPage sets the controls from them, so turning the page loses nothing. The save folder
 * and the show-at-start option bypass the arrays and reach the application at once.
 */
#include "mainframe/sensor_setting_dialog.h"

#include <QImage>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/varnix_app.h"
#include "platform/core/settings_write.h"
#include "mainframe/page_arrows.h"
#include "platform/core/registry_profile.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/dc.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "resources/mainframe_resources.h"

namespace {
struct RowIds {
    int check, type, start, select;
};
// Indexed by row number from 1, so entry 0 is only a filler. Each entry follows the member order
// of RowIds: check, type, start, select.
constexpr RowIds kRows[17] = {
    {0, 0, 0, 0},
    {1003, 1001, 1000, 1214}, {1012, 1008, 1002, 1215}, {1013, 1009, 1004, 1216}, {1014, 1010, 1006, 1217},
    {1020, 1007, 1005, 1218}, {1021, 1017, 1011, 1219}, {1022, 1018, 1015, 1220}, {1023, 1019, 1016, 1221},
    {1032, 1025, 1024, 1222}, {1033, 1029, 1026, 1223}, {1034, 1030, 1027, 1224}, {1035, 1031, 1028, 1225},
    {1044, 1037, 1036, 1226}, {1045, 1041, 1038, 1227}, {1046, 1042, 1039, 1228}, {1047, 1043, 1040, 1229},
};
constexpr int kShowAtStart = 1064;
constexpr int kChamberLabel = 1623;
constexpr int kChamberBox = 1622;
constexpr int kPageUp = 2437;
constexpr int kPageDown = 2438;

// A count, not a flag, so IsOpen stays true until the last dialog object is destroyed; it is
// raised in the constructor, before the dialog shows.
std::atomic<int> g_openCount{0};

// Rows of sensors 1-4 that each chamber system allows.
bool chamberAllows(int system, int row) {
    // The numbers are indexes into kChamberSystems: 3 is "Valid Sensor1,4", so rows 1 and 4 pass
    // and 2 and 3 do not. 0 (Not Selected) and unknown numbers allow no row.
    switch (system) {
    case 1: return row >= 1 && row <= 4;
    case 2: return row == 1 || row == 2 || row == 4;
    case 3: return row == 1 || row == 4;
    case 4: return row == 4;
    default: return false;
    }
}
}  // namespace

// The position in this array is the value kept in m_nChamberSystem and the entry's index in the
// box, so a reordering must be matched in chamberAllows.
const char* const CDlgStartUp::kChamberSystems[5] = {
    "Not Selected", "S3/S4/S5/ST (Valid Sensor1,2,3,4)", "S3/S4/ST (Valid Sensor1,2,4)",
    "S3/ST (Valid Sensor1,4)", "ST (Valid Sensor4)"};

int CDlgStartUp::CheckId(int row) { return kRows[row].check; }
int CDlgStartUp::TypeId(int row) { return kRows[row].type; }
int CDlgStartUp::StartId(int row) { return kRows[row].start; }
int CDlgStartUp::SelectId(int row) { return kRows[row].select; }
bool CDlgStartUp::IsOpen() { return g_openCount.load() > 0; }

CDlgStartUp::CDlgStartUp(CVarnixMVXApp& app, QWidget* parent)
    : plat::ui::Dialog(res::SensorSettingTemplate(), parent), app_(app) {
    ++g_openCount;
    for (int row = 1; row <= 16; ++row) {
        OnNotify(CheckId(row), plat::ui::Notification::Clicked, [this, row](plat::ui::NotifyInfo&) { OnSensorCheck(row); });
        OnNotify(TypeId(row), plat::ui::Notification::SelChange, [this, row](plat::ui::NotifyInfo&) { OnTypeChange(row); });
        OnNotify(StartId(row), plat::ui::Notification::SelChange, [this, row](plat::ui::NotifyInfo&) { OnStartChange(row); });
        OnNotify(SelectId(row), plat::ui::Notification::Clicked, [this, row](plat::ui::NotifyInfo&) { OnSelectFolder(row); });
    }
    OnCommand(kShowAtStart, &CDlgStartUp::OnShowAtStartClicked);
    OnCommand(kChamberBox, plat::ui::Notification::SelChange, &CDlgStartUp::OnChamberSystemChange);
    OnCommand(kPageUp, &CDlgStartUp::OnPrevPage);
    OnCommand(kPageDown, &CDlgStartUp::OnNextPage);
}

CDlgStartUp::~CDlgStartUp() { --g_openCount; }

bool CDlgStartUp::PlcWithoutCluster() const { return app_.PlcFlag && !app_.ClusterFlag; }
// With PlcFlag and CCLinkFlg set and ClusterFlag clear, this and PlcWithoutCluster are both true.
// SensorLocked and ShowSensorPage ask PlcWithoutCluster first, so that one decides.
bool CDlgStartUp::ClusterOrCcLink() const { return (app_.PlcFlag && app_.ClusterFlag) || app_.CCLinkFlg; }

// With the PLC alone only sensors 1 to 4 can be used; with a cluster or CC-Link a sensor needs a
// chamber name; otherwise none is locked.
bool CDlgStartUp::SensorLocked(int sensor) const {
    if (PlcWithoutCluster())
        return sensor >= 5;
    if (ClusterOrCcLink())
        return app_.ChamberNames[std::size_t(sensor)].empty();
    return false;
}

bool CDlgStartUp::RowLocked(int row) const { return SensorLocked(SensorOfRow(row)); }

bool CDlgStartUp::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    m_nPage = 0;
    for (int row = 1; row <= 16; ++row) {
        ResetContent(TypeId(row));
        // strnlen stops at the end of the array, so a name that fills it without a terminating
        // zero is still read within bounds. The entry's index in the box is the type number stored
        // in m_nType.
        for (int i = 0; i < app_.SensorTypeCount; ++i)
            AddString(TypeId(row), std::string(app_.SensorTypes[i].name, strnlen(app_.SensorTypes[i].name, sizeof app_.SensorTypes[i].name)));
    }
    DrawArrowButtons();
    // Sensors from 5 up are locked in this mode, so the second page would have nothing to offer.
    if (PlcWithoutCluster()) {
        ShowDlgItem(kPageUp, false);
        ShowDlgItem(kPageDown, false);
    }
    CheckDlgButton(kShowAtStart, m_bShowAtStart ? 1 : 0);
    // A locked sensor stays unused whichever page the operator looks at: the
    // row cannot be seen or changed, so OK must not connect it.
    for (int s = 1; s <= 32; ++s)
        if (SensorLocked(s) && !m_nConnected[s])
            m_nCheck[s] = 0;
    ShowSensorPage();
    return true;
}

void CDlgStartUp::DrawArrowButtons() {
    SetButtonBitmap(kPageUp, PageArrowBitmap(true));
    SetButtonBitmap(kPageDown, PageArrowBitmap(false));
}

// The first loop enables each row by its check mark and connection alone. The blocks for the PLC
// and cluster modes then disable rows on top of that, so they have to come after it.
void CDlgStartUp::ShowSensorPage() {
    const bool plcOnly = PlcWithoutCluster();
    for (int row = 1; row <= 16; ++row) {
        int s = SensorOfRow(row);
        if (!plcOnly) {
            char text[160];
            std::snprintf(text, sizeof text, "%s %2d   %s", "Sensor", s, app_.ChamberNames[s].c_str());
            SetDlgItemText(CheckId(row), text);
        } else {
            const auto* c = res::SensorSettingTemplate().find(CheckId(row));
            SetDlgItemText(CheckId(row), c ? c->text : std::string());
        }
        // A value outside a list leaves the box without a selection.
        SetCurSel(StartId(row), m_nStart[s] >= 0 && m_nStart[s] < GetCount(StartId(row)) ? m_nStart[s] : -1);
        SetCurSel(TypeId(row), m_nType[s] >= 0 && m_nType[s] < GetCount(TypeId(row)) ? m_nType[s] : -1);
        bool connected = m_nConnected[s] != 0;
        // A connected sensor is frozen: its check mark, type and start are all disabled. An
        // unconnected one can always be checked here, but its type and start open only once it is.
        bool editable = m_nCheck[s] && !connected;
        EnableDlgItem(TypeId(row), editable);
        EnableDlgItem(StartId(row), editable);
        EnableDlgItem(CheckId(row), !connected);
    }
    if (plcOnly) {
        for (int row = 5; row <= 16; ++row) {
            EnableDlgItem(CheckId(row), false);
            EnableDlgItem(TypeId(row), false);
            EnableDlgItem(StartId(row), false);
        }
        for (int row = 1; row <= 4; ++row)
            if (!chamberAllows(m_nChamberSystem, row))
                EnableDlgItem(CheckId(row), false);
        ShowDlgItem(kChamberLabel, true);
        ShowDlgItem(kChamberBox, true);
        // Emptied on each call, since AddString would otherwise append the five texts again.
        ResetContent(kChamberBox);
        for (const char* t : kChamberSystems)
            AddString(kChamberBox, t);
        SetCurSel(kChamberBox, m_nChamberSystem >= 0 && m_nChamberSystem < 5 ? m_nChamberSystem : -1);
        // Looks at all 32 sensors, not just the visible page: a single connection is enough to
        // freeze the chamber system.
        bool anyConnected = false;
        for (int s = 1; s <= 32; ++s)
            anyConnected = anyConnected || m_nConnected[s];
        EnableDlgItem(kChamberBox, !anyConnected);
    } else if (ClusterOrCcLink()) {
        for (int row = 1; row <= 16; ++row) {
            if (RowLocked(row)) {
                EnableDlgItem(CheckId(row), false);
                EnableDlgItem(TypeId(row), false);
                EnableDlgItem(StartId(row), false);
            }
        }
    }
    // A locked row shows cleared and its sensor stays unused: the operator
    // cannot see or change it, so OK must not connect it.
    for (int row = 1; row <= 16; ++row) {
        int s = SensorOfRow(row);
        // A sensor that is already connected keeps its mark even when its row is locked.
        if (RowLocked(row) && !m_nConnected[s])
            m_nCheck[s] = 0;
        CheckDlgButton(CheckId(row), m_nCheck[s] ? 1 : 0);
    }
    CheckDlgButton(kShowAtStart, m_bShowAtStart ? 1 : 0);
}

// Unchecking leaves m_nType and m_nStart alone, so checking the row again brings back the same
// choices.
void CDlgStartUp::OnSensorCheck(int row) {
    int s = SensorOfRow(row);
    int checked = IsDlgButtonChecked(CheckId(row)) ? 1 : 0;
    EnableDlgItem(TypeId(row), checked != 0);
    EnableDlgItem(StartId(row), checked != 0);
    m_nCheck[s] = checked;
}

// GetCurSel gives -1 when nothing is selected. The stored type then stays as it was, even one
// outside the list that ShowSensorPage shows as an empty box.
void CDlgStartUp::OnTypeChange(int row) {
    int sel = GetCurSel(TypeId(row));
    if (sel != -1)
        m_nType[SensorOfRow(row)] = sel;
}

void CDlgStartUp::OnStartChange(int row) {
    int sel = GetCurSel(StartId(row));
    if (sel != -1)
        m_nStart[SensorOfRow(row)] = sel;
}

void CDlgStartUp::OnSelectFolder(int row) {
    int s = SensorOfRow(row);
    std::string& folder = app_.Sensor[s].SaveFolder;
    char title[400];
    // A folder too long for the buffer is cut in the title only; the chooser still gets it whole.
    std::snprintf(title, sizeof title, "Where is data file saved? (%s)", folder.c_str());
    std::optional<std::string> chosen = plat::ui::ChooseFolder(title, folder);
    // The test for an empty text also protects path.back() below, which is undefined on an empty
    // string.
    if (!chosen || chosen->empty())
        return;
    std::string path = *chosen;
    // The stored folder ends in a slash: "/data/run" becomes "/data/run/", and "/" stays as it is.
    if (path.back() != '/')
        path += '/';
    // Takes effect at once, whatever the dialog's own result, and is kept
    // at once: a sensor not connected writes nothing more at the exit.
    folder = path;
    if (app_.Profile) {
        app_.Profile->writeString("Sensor" + std::to_string(s), "SaveFolder", path);
        plat::FlushSettings(*app_.Profile);
    }
}

// Written to the application here already, so the choice holds even when the dialog is cancelled
// afterwards.
void CDlgStartUp::OnShowAtStartClicked() {
    m_bShowAtStart = IsDlgButtonChecked(kShowAtStart) ? 1 : 0;
    app_.StartUpDialog = m_bShowAtStart;
}

// Closes and clears all four rows first, then reopens those the new system allows. Going from
// system 1 to 3 clears rows 1 to 4 and lets 1 and 4 be checked again; their type and start stay
// disabled until OnSensorCheck opens them.
void CDlgStartUp::ApplyChamberSystemRows(bool clearFirst) {
    for (int row = 1; row <= 4; ++row) {
        if (clearFirst) {
            EnableDlgItem(CheckId(row), false);
            CheckDlgButton(CheckId(row), 0);
            // The row serves directly as the sensor number, which holds because the PLC mode
            // without cluster stays on the first page.
            m_nCheck[row] = 0;
            EnableDlgItem(TypeId(row), false);
            EnableDlgItem(StartId(row), false);
        }
    }
    for (int row = 1; row <= 4; ++row)
        if (chamberAllows(m_nChamberSystem, row) && !m_nConnected[row])
            EnableDlgItem(CheckId(row), true);
}

void CDlgStartUp::OnChamberSystemChange() {
    int sel = GetCurSel(kChamberBox);
    if (sel != -1)
        m_nChamberSystem = sel;
    ApplyChamberSystemRows(true);
}

void CDlgStartUp::OnPrevPage() {
    if (m_nPage == 1) {
        m_nPage = 0;
        ShowSensorPage();
    }
}

void CDlgStartUp::OnNextPage() {
    // The button is hidden in this mode, but the command is refused as well: m_nPage must stay 0
    // for rows 1 to 4 to mean sensors 1 to 4.
    if (PlcWithoutCluster())
        return;
    if (m_nPage == 0) {
        m_nPage = 1;
        ShowSensorPage();
    }
}

void CDlgStartUp::OnOK() {
    // The check marks of the page are already in m_nCheck (the row handlers
    // keep them); only the start-up option is exchanged here.
    m_bShowAtStart = IsDlgButtonChecked(kShowAtStart) ? 1 : 0;
    plat::ui::Dialog::OnOK();
}

// The first three characters decide, except for "LPX", where the whole name counts: "LPX7-538K"
// gives 4, "LPX7-538" gives 5. An unknown or shorter name returns `current`, so the caller's value
// survives.
int HeadFamilyFromTypeName(const std::string& name, int current) {
    std::string head = name.substr(0, 3);
    if (head == "TVL")
        return 1;
    if (head == "PNQ")
        return 2;
    if (head == "WDZ")
        return 3;
    if (head == "LPX")
        return name == "LPX7-538K" ? 4 : 5;
    return current;
}

int RunSensorSetting(CVarnixMVXApp& app, plat::RegistryProfile& profile, const SensorSettingHooks& hooks,
                     QWidget* parent) {
    CDlgStartUp dlg(app, parent);
    for (int s = 1; s <= 32; ++s) {
        dlg.m_nType[s] = app.Sensor[s].Type;
        dlg.m_nStart[s] = app.Sensor[s].Start;
        dlg.m_nCheck[s] = app.Sensor[s].Check;
        // A snapshot for the dialog only; the connecting loop at the end asks the link again, as
        // the state may have changed meanwhile.
        dlg.m_nConnected[s] = app.Link[s].Connected.load() ? 1 : 0;
    }
    dlg.m_bShowAtStart = app.StartUpDialog;
    dlg.m_nChamberSystem = app.ChamberSystem;
    int result = dlg.DoModal();
    // Any other result drops the dialog's arrays. What stays is what the handlers applied
    // themselves: the save folders and the show-at-start option.
    if (result != plat::ui::IDOK)
        return result;
    for (int s = 1; s <= 32; ++s) {
        SensorSettings& ss = app.Sensor[s];
        ss.Type = dlg.m_nType[s];
        ss.Start = dlg.m_nStart[s];
        ss.Check = dlg.m_nCheck[s];
        std::string section = "Sensor" + std::to_string(s);
        profile.writeInt(section, "Type", ss.Type);
        profile.writeInt(section, "Start", ss.Start);
        profile.writeInt(section, "Check", ss.Check);
        // Keeps the index inside the table; a type outside it, such as -1, is still stored, but
        // TypeGM keeps its former value.
        if (ss.Type >= 0 && ss.Type < app.SensorTypeCount)
            ss.TypeGM = HeadFamilyFromTypeName(
                std::string(app.SensorTypes[ss.Type].name, strnlen(app.SensorTypes[ss.Type].name, sizeof app.SensorTypes[ss.Type].name)),
                ss.TypeGM);
    }
    // Comes before the connecting, so a termination request that cuts the loop short does not skip
    // the save.
    plat::FlushSettings(profile);
    app.StartUpDialog = dlg.m_bShowAtStart;
    app.ChamberSystem = dlg.m_nChamberSystem;
    // A termination request ends the loop: the units not yet connected are
    // left alone.
    for (int s = 1; s <= 32 && !plat::TerminationRequested(); ++s) {
        if (app.Sensor[s].Check && !app.Link[s].Connected.load()) {
            if (hooks.connectSensor)
                hooks.connectSensor(s);
            // Called after each sensor rather than once at the end, so messages get a turn during
            // a long run of connections.
            if (hooks.dispatchOneMessage)
                hooks.dispatchOneMessage();
        }
    }
    return result;
}
