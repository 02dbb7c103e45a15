/*
 * Ties the commands, timers and settings sections of the inspection program to one activity index,
 * and supplies the templates and texts of its bars. The index is the InspectActivity value and
 * also the position in InspectionState::State, so the lookups and the two enabling rules work on
 * the same table. A lookup that finds nothing gives -1, which callers must test before they index
 * with it.
 */
#include "sensorwindow/inspection_state.h"

#include "platform/ui/string_table.h"

namespace sensorwindow {

// The position in kInspectCommandIds is the result, so that array must keep the order of the enum:
// 32975 is found at 11, which is Gc1.
int InspectActivityOfCommand(int commandId) {
    for (int i = 0; i < kInspectActivityCount; ++i)
        if (kInspectCommandIds[std::size_t(i)] == commandId)
            return i;
    return -1;
}

int InspectActivityOfTimer(int timerId) {
    // Must come before the search: 0 in the table means "no timer", and a timer id of 0 would
    // otherwise match InitAll.
    if (timerId < kFirstInspectTimer || timerId > kLastInspectTimer)
        return -1;
    for (int i = 0; i < kInspectActivityCount; ++i)
        if (kInspectTimerIds[std::size_t(i)] == timerId)
            return i;
    return -1;
}

int InspectActivityOfSection(const std::string& section) {
    // Names must match exactly, capitals included. The full initialisation, both GC activities,
    // the resolution window and the RF panel have no entry and give -1.
    static const std::pair<const char*, InspectActivity> sections[] = {
        {"DEGAS", InspectActivity::Degas},       {"LEAKTEST", InspectActivity::LeakTest},
        {"TP_CALIB", InspectActivity::TpCalib},  {"SENS", InspectActivity::Sens},
        {"LINEARITY", InspectActivity::Linearity}, {"INSPECT", InspectActivity::Inspect},
        {"BASE", InspectActivity::Base},         {"LOCAL", InspectActivity::Local},
        {"ZB", InspectActivity::Zb},             {"PARAMETER", InspectActivity::Parameter},
        {"MASS", InspectActivity::Mass},         {"RESO", InspectActivity::Reso}};
    for (const auto& [name, a] : sections)
        if (section == name)
            return int(a);
    return -1;
}

bool InspectCommandEnabled(const InspectionState& s, int commandId, bool settingsLocked, bool semFitted,
                           int sensorKind) {
    const int own = InspectActivityOfCommand(commandId);
    if (own < 0 || settingsLocked)
        return false;
    // The command's own activity is left out, so a running step keeps its own command enabled
    // while it blocks the others. With DEGAS running, 32968 stays enabled and 32969 does not.
    for (int i = 0; i < kInspectActivityCount; ++i)
        if (i != own && s.State[std::size_t(i)] != 0)
            return false;
    // Only reached when nothing else is busy; what remains is whether the sensor has what the step
    // needs.
    switch (InspectActivity(own)) {
    case InspectActivity::Gc1Gc2:
        return semFitted;
    case InspectActivity::Linearity:
    case InspectActivity::Zb:
        return sensorKind == 1;
    default:
        return true;
    }
}

bool AccessControlsFree(const InspectionState& s) {
    for (int i = 0; i < kInspectActivityCount; ++i) {
        const auto a = InspectActivity(i);
        // These two may run without locking the Access controls; a non-zero state of another
        // activity locks them.
        if (a == InspectActivity::Mass || a == InspectActivity::Reso)
            continue;
        if (s.State[std::size_t(i)] != 0)
            return false;
    }
    return true;
}

const plat::ui::ToolBarTemplate& InspectionToolBarTemplate() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const plat::ui::ToolBarTemplate t = [] {
        plat::ui::ToolBarTemplate b;
        b.id = IDR_INSPECTION_BAR;
        b.title = "Inspection";
        // The order here is the order on the bar and differs from the enum. That does no harm,
        // because a button is tied to its activity by command id alone.
        b.buttons = {{32964, "Init"},  {32965, "GC12"}, {32975, "GC1"},  {32968, "Degas"}, {32969, "Leak"},
                     {32970, "TP"},    {32971, "Sens"}, {32972, "Lin"},  {32973, "Insp"},  {32967, "Base"},
                     {32982, "Local"}, {32979, "ZB"},   {32981, "Para"}, {32987, "Mass"},  {32985, "Reso"},
                     {32974, "ResW"},  {32966, "RF"}};
        return b;
    }();
    return t;
}

const plat::ui::DialogTemplate& InspectionBarTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        using plat::ui::ControlKind;
        plat::ui::DialogTemplate d;
        d.id = IDD_INSPECTION_BAR;
        d.fontPoint = 9;
        d.cx = 190;
        d.cy = 20;
        d.style = plat::ui::ds::Child;
        d.controls.push_back({IDC_ACCESS_CHECK, ControlKind::CheckBox, "Access", 4, 4, 50, 12, 0, {}});
        // The label takes id -1 since nothing addresses it; the check box and the edit field need
        // real ids.
        d.controls.push_back({-1, ControlKind::Static, "ID", 58, 6, 12, 9, 0, {}});
        d.controls.push_back({IDC_ACCESS_ID, ControlKind::Edit, "", 72, 3, 110, 13, 0, {}});
        return d;
    }();
    return t;
}

void RegisterInspectionStrings() {
    static const struct {
        int id;
        const char* text;
    } strings[] = {
        {32964, "Full initialisation\nFull initialisation"},
        {32965, "FC and SEM offset adjustment\nGC1 and GC2"},
        {32975, "FC offset adjustment\nGC1"},
        {32968, "Inspection degas\nDEGAS"},
        {32969, "Leak test\nLEAKTEST"},
        {32970, "Total pressure calibration\nTP_CALIB"},
        {32971, "Sensitivity check\nSENS"},
        {32972, "Linearity\nLINEARITY"},
        {32973, "Inspection measurements\nINSPECT"},
        {32967, "DC amplifier offset\nBASE"},
        {32982, "Local check\nLOCAL"},
        {32979, "Zero balance\nZB"},
        {32981, "Parameter check\nPARAMETER"},
        {32987, "Mass number calibration\nMASS"},
        {32985, "Resolution\nRESO"},
        {32974, "Resolution adjustment window\nResolution"},
        {32966, "RF panel\nRF panel"},
    };
    // An id that already has a text keeps it, so a second call changes nothing and texts
    // registered earlier win.
    for (const auto& s : strings)
        if (!plat::ui::HasString(s.id))
            plat::ui::RegisterStrings({{s.id, s.text}});
}

}  // namespace sensorwindow
