/*
 * Edits one recipe in a modal dialog with six modes that share one window. LoadRecipe must come
 * first: it keeps the whole record in m_work and unpacks the fields into m_v. DoDataExchange moves
 * m_v to and from the controls and checks it, while the setting buttons change m_work directly.
 * ModeSwitch and ApplySensorType decide what is shown, enabled and in range. OnOK and OnApply
 * merely end the dialog with a result code; the caller then has StoreAllFields merge m_work and
 * m_v into a record. m_nBusy marks running exchanges so that change and focus handlers do not
 * react to the dialog's own actions.
 */
#include "recipes/editor/recipe_editor_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/encoding.h"
#include "platform/ui/control_extras.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_size.h"
#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_geometry.h"
#include "platform/ui/window_hooks.h"
#include "resources/recipe_editor_resources.h"

namespace recipes {

using plat::ui::DataExchange;
using plat::ui::Notification;
using plat::ui::NotifyInfo;
using res::kRecipeChannelIds;
using namespace plat::ui;  // MB_* and the drawing constants

namespace {

// Control groups of the template.
const std::vector<int> kScanGroup = {1041, 1036, 1035, 1037, 1042, 1039, 1038, 1040, 1219, 1441, 1442,
                                     1443, 1206, 1213, 1208, 1207, 1215, 1209, 1220, 1201, 1203, 1221};
const std::vector<int> kAnalogGroup = {1073, 1067, 1068, 1069, 1074, 1070, 1071, 1072};
const std::vector<int> kChannelExtras = {1200, 1444, 1445, 1446, 1211, 1214, 1218,
                                         1212, 1216, 1217, 1199, 1204, 1205, 1202};
const std::vector<int> kCalibrationGroup = {1763, 1762, 1175, 1181, 1176, 1177, 1180, 1196, 1178, 1179, 1197};
const std::vector<int> kSemGainPart = {1764, 1765, 1229, 1230, 1231, 1232, 1233};
const std::vector<int> kDegasGroup = {1182, 1183, 1184, 1194, 1185, 1186, 1193,
                                      1195, 1190, 1187, 1191, 1189, 1188, 1192};
const std::vector<int> kDegasInspection = {1236, 1237, 1238, 1093, 1097};
const std::vector<int> kIonGroup = {1401, 1402, 1032, 1033, 1034};
const std::vector<int> kDataSaveGroup = {1225, 1222, 1223, 1224, 1226};
const std::vector<int> kLinearityGroup = {1557, 1075, 1061};
const std::vector<int> kGeneralUnitRef = {1558, 1044, 1043, 1049, 1559, 1169, 1170, 1171, 1172};
const std::vector<int> kTrendUnitRef = {1560, 1053, 1057, 1076, 1561, 1198, 1210, 1227, 1228};
const std::vector<int> kRatioGroup = {1599, 1600, 1595, 1596, 1601, 1597, 1598};
const std::vector<int> kPressureWarningGroup = {1248, 1249, 1250};
const std::vector<int> kGasAlarmGroup = {1251, 1252, 1253};
const std::vector<int> kCalculationGroup = {1254, 1255, 1256};
// Placed lower in the template than they appear on screen; OnInitDialog moves them up by
// res::kRecipeCalibrationDrop. The move is relative, so it may run just once per window.
const std::vector<int> kMovedUp300 = {1175, 1176, 1177, 1178, 1179, 1180, 1181, 1196, 1197, 1763,
                                      1764, 1762, 1765, 1229, 1230, 1231, 1232, 1233};
// The position in the array is the reference number: 1 is the total pressure, 2 and 3 the analog
// inputs. The fifth id is not next to the others, so first id plus number would not work.
const int kGeneralRefIds[5] = {1169, 1170, 1171, 1172, 1234};
const int kTrendRefIds[5] = {1198, 1210, 1227, 1228, 1235};
// Entries 0 and 1 belong to the first ratio, 2 and 3 to the second; m_v.ratioMass uses the same
// index.
const int kRatioListIds[4] = {1595, 1596, 1597, 1598};

// Sensor-type indexes whose Calibration group has the SEM-gain part.
bool hasSemGainPart(int typeIndex) {
    // The numbers are positions in the context's sensor-type table, so the answer depends on the
    // order of that table.
    return typeIndex == 1 || typeIndex == 3 || typeIndex == 5 || typeIndex == 6 || typeIndex == 7 || typeIndex == 9;
}

// Checks one radio of a group by the group's ids (the template's ids of a
// group are not a contiguous range).
void CheckOnlyIn(plat::ui::ControlHost& host, std::initializer_list<int> group, int id) {
    for (int other : group)
        if (other != id) host.CheckDlgButton(other, 0);
    host.CheckDlgButton(id, 1);
}

// A counter instead of a flag, because guards nest: WriteAll takes one and DoDataExchange another,
// and the end of the inner one must not clear the outer.
struct BusyGuard {
    int& n;
    explicit BusyGuard(int& c) : n(c) { ++n; }
    ~BusyGuard() { --n; }
};

}  // namespace

// Kind 1 looks at one flag and higher kinds at the other; 0 and below give false whatever the
// flags say.
bool BaselineFlagFor(const RecipeEditorContext& ctx, int sensorKind) {
    return (sensorKind == 1 && ctx.baseLineTvl) || (sensorKind > 1 && ctx.baseLineOth);
}

CDlgRcpEdit::CDlgRcpEdit(const RecipeEditorContext& context, RecipeSettingDialogs& dialogs, QWidget* parent)
    : Dialog(res::RecipeEditorTemplate(), parent), m_ctx(context), m_dialogs(dialogs),
      m_work(std::make_unique<RecipeRecord>()) {
    // The record is cleared and copied as raw bytes here and in LoadRecipe, so RecipeRecord has to
    // stay trivially copyable.
    std::memset(m_work.get(), 0, sizeof(RecipeRecord));
    OnCommand(1029, &CDlgRcpEdit::OnApply);
    OnCommand(1026, &CDlgRcpEdit::OnModeScan);
    OnCommand(1027, &CDlgRcpEdit::OnModeTrend);
    OnCommand(1028, &CDlgRcpEdit::OnModeAnalog);
    OnCommand(1065, &CDlgRcpEdit::OnModeCalibration);
    OnCommand(1066, &CDlgRcpEdit::OnModeDegas);
    OnCommand(1046, &CDlgRcpEdit::OnModeHeLeak);
    OnCommand(1044, &CDlgRcpEdit::OnUnitCurrent);
    OnCommand(1043, &CDlgRcpEdit::OnUnitPressure);
    OnCommand(1049, &CDlgRcpEdit::OnUnitPpm);
    OnNotify(1053, Notification::Clicked, [this](NotifyInfo&) { OnTrendUnit(0); });
    OnNotify(1057, Notification::Clicked, [this](NotifyInfo&) { OnTrendUnit(1); });
    OnNotify(1076, Notification::Clicked, [this](NotifyInfo&) { OnTrendUnit(2); });
    for (int i = 0; i < 5; ++i) {
        // General and Trend references share one handler; the flag tells it which member to set.
        OnNotify(kGeneralRefIds[i], Notification::Clicked, [this, i](NotifyInfo&) { OnReference(i, false); });
        OnNotify(kTrendRefIds[i], Notification::Clicked, [this, i](NotifyInfo&) { OnReference(i, true); });
    }
    for (int id : {1150, 1151, 1600, 1601}) OnCommand(id, &CDlgRcpEdit::UpdateAnalogRatioLocks);
    OnNotify(1174, Notification::SelChange, [this](NotifyInfo&) {
        const int sel = GetCurSel(1174);
        if (sel < 0) return;
        // Set before the call, since ApplySensorType looks the type up through this index.
        m_v.sensorTypeIndex = sel;
        ApplySensorType();
    });
    for (int ch = 0; ch < kChannels; ++ch) {
        OnNotify(kRecipeChannelIds[ch].check, Notification::Clicked, [this, ch](NotifyInfo&) { OnChannelCheck(ch); });
        // This also fires when code sets the text, and RefreshRatioLists ignores it while an
        // exchange is running.
        OnNotify(kRecipeChannelIds[ch].mass, Notification::EditChange, [this](NotifyInfo&) { RefreshRatioLists(); });
    }
    OnCommand(1149, &CDlgRcpEdit::RefreshRatioLists);
    OnCommand(2547, &CDlgRcpEdit::RefreshRatioLists);
    for (int i = 0; i < 4; ++i)
        OnNotify(kRatioListIds[i], Notification::SelEndOk, [this, i](NotifyInfo&) { OnRatioListSelect(i); });
    // Spin coupling: the first mass never passes the last mass.
    OnNotify(1034, Notification::Scroll, [this](NotifyInfo&) { SetPos(1032, GetPos(1034)); });
    // The control being moved gives way. With the last mass at 40, spinning the first to 45 sets
    // it back to 40; spinning the last below the first sets it to the first.
    const auto couple = [this](int first, int last) {
        OnNotify(first, Notification::Scroll, [this, first, last](NotifyInfo&) {
            if (GetPos(first) >= GetPos(last)) SetPos(first, GetPos(last));
        });
        OnNotify(last, Notification::Scroll, [this, first, last](NotifyInfo&) {
            if (GetPos(first) >= GetPos(last)) SetPos(last, GetPos(first));
        });
    };
    couple(1037, 1040);
    couple(1069, 1072);
    // The counterpart of the 1034 handler: slider and spin button show the same ion voltage,
    // whichever is moved.
    OnNotify(1032, Notification::Scroll, [this](NotifyInfo&) { SetPos(1034, GetPos(1032)); });
    OnCommand(1033, Notification::KillFocus, &CDlgRcpEdit::OnVoltageKillFocus);
    OnCommand(1025, Notification::KillFocus, &CDlgRcpEdit::OnNameKillFocus);
    OnCommand(1031, Notification::SelChange, &CDlgRcpEdit::OnSweepSpeedChange);
    // With automatic sampling chosen the interval field has no use and is locked.
    OnNotify(1201, Notification::Clicked, [this](NotifyInfo&) { EnableDlgItem(1203, !IsDlgButtonChecked(1201)); });
    OnNotify(1204, Notification::Clicked, [this](NotifyInfo&) { EnableDlgItem(1205, !IsDlgButtonChecked(1204)); });
    for (int id : {1441, 1442, 1443})
        OnNotify(id, Notification::Clicked, [this](NotifyInfo&) { OnEndTimeKind(false); });
    for (int id : {1444, 1445, 1446})
        OnNotify(id, Notification::Clicked, [this](NotifyInfo&) { OnEndTimeKind(true); });
    for (int id : {1183, 1184, 1237})
        OnNotify(id, Notification::Clicked, [this](NotifyInfo&) { OnDegasMode(false); });
    OnNotify(1236, Notification::Clicked, [this](NotifyInfo&) { OnDegasMode(true); });
    OnCommand(1762, &CDlgRcpEdit::OnCalibByReferenceGas);
    OnCommand(1765, &CDlgRcpEdit::OnCalibBySemGain);
    OnNotify(1249, Notification::Clicked, [this](NotifyInfo&) { EnableDlgItem(1250, IsDlgButtonChecked(1249) != 0); });
    OnNotify(1252, Notification::Clicked, [this](NotifyInfo&) { EnableDlgItem(1253, IsDlgButtonChecked(1252) != 0); });
    OnNotify(1255, Notification::Clicked, [this](NotifyInfo&) { EnableDlgItem(1256, IsDlgButtonChecked(1255) != 0); });
    OnCommand(1250, &CDlgRcpEdit::OnPressureWarningSetting);
    OnCommand(1253, &CDlgRcpEdit::OnGasAlarmSetting);
    OnCommand(1256, &CDlgRcpEdit::OnCalculationSetting);
}

CDlgRcpEdit::~CDlgRcpEdit() = default;

// m_work keeps the complete record, including the alarm and calculation parts that the setting
// buttons edit, while m_v holds the values exchanged with the controls. Changes made through
// Values() before this call are lost.
void CDlgRcpEdit::LoadRecipe(const RecipeRecord& r) {
    std::memcpy(m_work.get(), &r, sizeof(RecipeRecord));
    m_v = loadEditorValues(r, static_cast<int>(m_ctx.sensorTypes.size()));
}

void CDlgRcpEdit::StoreAllFields(RecipeRecord& r) const {
    // Starting from m_work carries over fields without a control of their own. The address test
    // avoids a memcpy onto itself, which is undefined.
    if (&r != m_work.get()) std::memcpy(&r, m_work.get(), sizeof(RecipeRecord));
    const EditorSensorType& type = Type();
    StoreRules rules;
    // The model code follows from the selected sensor type, so changing the type changes the
    // stored code too.
    rules.modelCode = modelCodeForType(type);
    rules.linearityAllowed = m_ctx.linearityFlag != 0;
    storeAllFields(m_v, r, rules);
}

// An index outside the table yields the fallback entry, so callers can use the reference without a
// test.
const EditorSensorType& CDlgRcpEdit::Type() const {
    if (m_v.sensorTypeIndex >= 0 && m_v.sensorTypeIndex < int(m_ctx.sensorTypes.size()))
        return m_ctx.sensorTypes[std::size_t(m_v.sensorTypeIndex)];
    return m_fallbackType;
}

int CDlgRcpEdit::RecipeEditMessage(int kind, const std::string& text) {
    // Opening the box takes the focus from a field; the guard keeps the kill-focus handlers from
    // starting another read meanwhile.
    BusyGuard g(m_nBusy);
    if (kind == 1)
        return plat::ui::MessageBox(text, kMessageCaption, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
    if (kind == 2)
        return plat::ui::MessageBox(text, kMessageCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    // A kind other than 1 or 2 shows no box.
    return 0;
}

// False means a range or consistency check failed; the user has been told and the dialog should
// stay open.
bool CDlgRcpEdit::ReadAll() { return UpdateData(true); }

void CDlgRcpEdit::WriteAll() {
    BusyGuard g(m_nBusy);
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Data exchange

void CDlgRcpEdit::DoDataExchange(DataExchange& dx) {
    // Held through the checks as well, because their message boxes move the focus.
    BusyGuard g(m_nBusy);
    // True when values go from the controls into m_v, false for the other way.
    const bool reading = dx.m_bSaveAndValidate;
    const auto& ids = kRecipeChannelIds;
    // 1.
    DDX_Radio(&dx, 1026, m_v.modeIndex);
    DDX_Text(&dx, 1030, m_v.recipeNumberText);
    DDX_Check(&dx, ids[0].check, m_v.channelOn[0]);
    DDX_Text(&dx, 1033, m_v.ionVoltage);
    DDX_Text(&dx, 1025, m_v.name);
    if (!reading) {
        LimitText(1025, kNameMaxBytes);
    } else if (!dx.Failed() && nameTooLong(m_v)) {
        // The limit counts the bytes the record stores.
        plat::ui::AfxMessageBox(plat::ui::FormatMessage(plat::ui::kMsgMaxChars, std::to_string(kNameMaxBytes)),
                                MB_ICONEXCLAMATION);
        dx.Fail(1025);
    }
    // 2. channel flags 10-19, 2, 20, 3, 4, 5, 6-9, then the masses 1, 10-19, 2, 20, 3, 4, 5, 6-9.
    static const int kFlagOrder[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 19, 2, 3, 4, 5, 6, 7, 8};
    static const int kMassOrder[] = {0, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 19, 2, 3, 4, 5, 6, 7, 8};
    // Array values are channel numbers minus one. Index 0 is absent from the flag order because
    // the check box of channel 1 was already handled in step 1.
    for (int ch : kFlagOrder) DDX_Check(&dx, ids[ch].check, m_v.channelOn[ch]);
    for (int ch : kMassOrder) DDX_Text(&dx, ids[ch].mass, m_v.channelMass[ch]);
    // 3.
    DDX_Check(&dx, 1150, m_v.analog1On);
    DDX_Check(&dx, 1151, m_v.analog2On);
    DDX_Check(&dx, 1149, m_v.totalPressureOn);
    DDX_Radio(&dx, 1169, m_v.reference);
    DDX_Radio(&dx, 1044, m_v.unit);
    DDX_Text(&dx, 1173, m_v.sensorTypeName);
    // 4.
    DDX_Radio(&dx, 1183, m_v.degasMode);
    DDX_Text(&dx, 1185, m_v.maxPower);
    // The DDV limits in this function apply whatever mode is chosen; checks that depend on the
    // mode follow in step 8.
    DDV_MinMaxInt(&dx, 1185, m_v.maxPower, 1, 100);
    DDX_Text(&dx, 1189, m_v.degasMinutes);
    DDV_MinMaxInt(&dx, 1189, m_v.degasMinutes, 0, 59);
    DDX_Text(&dx, 1190, m_v.degasHours);
    DDV_MinMaxInt(&dx, 1190, m_v.degasHours, 0, 99);
    DDX_Text(&dx, 1093, m_v.sendCount);
    DDV_MinMaxInt(&dx, 1093, m_v.sendCount, 6, 60);
    // 5.
    DDX_Check(&dx, 1201, m_v.scanAuto);
    DDX_Check(&dx, 1204, m_v.trendAuto);
    DDX_Text(&dx, 1203, m_v.scanSampling);
    DDX_Text(&dx, 1205, m_v.trendSampling);
    DDX_Text(&dx, 1206, m_v.scanEndHours);
    DDV_MinMaxInt(&dx, 1206, m_v.scanEndHours, 0, 99);
    DDX_Text(&dx, 1211, m_v.trendEndHours);
    DDV_MinMaxInt(&dx, 1211, m_v.trendEndHours, 0, 99);
    DDX_Text(&dx, 1207, m_v.scanEndMinutes);
    DDV_MinMaxInt(&dx, 1207, m_v.scanEndMinutes, 0, 59);
    DDX_Text(&dx, 1212, m_v.trendEndMinutes);
    DDV_MinMaxInt(&dx, 1212, m_v.trendEndMinutes, 0, 59);
    // 6.
    DDX_Text(&dx, 1068, m_v.analogFirst);
    DDX_Text(&dx, 1035, m_v.scanFirst);
    DDX_Text(&dx, 1071, m_v.analogLast);
    DDX_Text(&dx, 1038, m_v.scanLast);
    DDX_Radio(&dx, 1222, m_v.dataSaveIndex);
    DDX_Text(&dx, 1181, m_v.calibrationMass);
    DDX_Check(&dx, 1249, m_v.pressureWarningActive);
    // 7.
    DDX_Text(&dx, 1180, m_v.calibPressureText);
    // Pressure and current are exchanged as text, so the typed form survives; ReadCalibrationTexts
    // turns them into numbers at closing.
    DDV_MaxChars(&dx, 1180, m_v.calibPressureText, 20);
    DDX_Text(&dx, 1179, m_v.calibCurrentText);
    DDV_MaxChars(&dx, 1179, m_v.calibCurrentText, 200);
    DDX_Radio(&dx, 1441, m_v.scanEndKind);
    DDX_Radio(&dx, 1444, m_v.trendEndKind);
    DDX_Radio(&dx, 1075, m_v.linearity);
    DDX_Radio(&dx, 1053, m_v.trendUnit);
    DDX_Radio(&dx, 1198, m_v.trendReference);
    DDX_Text(&dx, 1230, m_v.semGainMass);
    DDX_Text(&dx, 1233, m_v.semGain);
    // 8. the editor's own checks, only when reading.
    if (reading && !dx.Failed()) {
        const EditorSensorType& t = Type();
        // Tells the user first and then marks the field that gets the focus. Most checks below ask
        // dx.Failed() beforehand, so one read does not bring up a row of messages.
        const auto fail = [&](int id, const std::string& message) {
            RecipeEditMessage(2, message);
            dx.Fail(id);
        };
        const int mode = m_v.modeIndex;
        if (mode == EditScan) {
            // The focus goes to the last mass only when that alone is wrong. With limits 1 to 100,
            // a range of 10 to 120 points at 1038, while 0 to 120 points at 1035.
            if (auto m = checkScanRange(m_v.scanFirst, m_v.scanLast, m_nMinMass, m_nMaxMass))
                fail(m_v.scanLast > m_nMaxMass && m_v.scanFirst >= m_nMinMass && m_v.scanLast >= m_v.scanFirst ? 1038 : 1035, *m);
        }
        if (!dx.Failed() && mode == EditAnalog) {
            // Works like the scan range, but the lower limit is 1 instead of the sensor's minimum
            // mass.
            if (auto m = checkAnalogRange(m_v.analogFirst, m_v.analogLast, m_nMaxMass))
                fail(m_v.analogLast > m_nMaxMass && m_v.analogFirst >= 1 && m_v.analogLast >= m_v.analogFirst ? 1071 : 1068, *m);
        }
        if (!dx.Failed() && mode == EditScan)
            if (auto m = checkScanSampling(m_v.scanSampling)) fail(1203, *m);
        if (!dx.Failed() && (mode == EditTrend || mode == EditHeLeak))
            if (auto m = checkTrendSampling(m_v.trendSampling)) fail(1205, *m);
        if (!dx.Failed() && mode == EditDegas) {
            // m_v takes over the required hours and minutes, yet the read still fails and the
            // focus goes to the hours, so the user sees the message before storing.
            if (auto m = degasMinimum(m_v.degasMode, m_v.degasHours, m_v.degasMinutes, m_v.maxPower, m_v.sendCount)) {
                m_v.degasHours = m->hours;
                m_v.degasMinutes = m->minutes;
                fail(1190, degasMessage(*m));
            }
        }
        if (!dx.Failed())
            if (auto m = checkIonVoltage(m_v.ionVoltage, t.ionVoltageMin, t.ionVoltageMax)) fail(1033, *m);
        // Runs for Trend with the sort option on and without multi-alarm. RefreshRatioLists
        // switches it off for its own read through m_bSuppressChannelCheck. The Trend store takes
        // part only while OnInitDialog is at work.
        if (!dx.Failed() && m_bSuppressChannelCheck == 0 && m_ctx.multiAlarmFlag == 0 && mode == EditTrend) {
            const auto res = checkAndSortChannels(m_v, *m_work, m_nMinMass, m_nMaxMass, m_bBaselineHold,
                                                  m_ctx.backgroundMassNo, m_bInitialising ? &m_trendStore : nullptr);
            if (!res.ok) {
                // With no channel measured the focus goes to the first check box.
                fail(res.failChannel > 0 ? kRecipeChannelIds[res.failChannel - 1].mass : kRecipeChannelIds[0].check,
                     res.message);
            } else {
                // The sorted table is shown at once.
                for (int ch = 0; ch < kChannels; ++ch) {
                    // Set directly, because calling UpdateData from inside an exchange would start
                    // a second one.
                    CheckDlgButton(ids[ch].check, m_v.channelOn[ch]);
                    SetDlgItemInt(ids[ch].mass, m_v.channelMass[ch]);
                }
            }
        }
        if (!dx.Failed() && mode == EditCalibration) {
            // The three calibration checks form a chain, so the first failure ends it. The
            // pressure check also gets the current text.
            if (auto m = checkCalibPressure(m_v.calibPressureText, m_v.calibCurrentText)) fail(1180, *m);
            else if (auto c = checkCalibCurrent(m_v.calibCurrentText)) fail(1179, *c);
            else if (auto f = checkCalibMasses(m_v.calibrationMass, m_v.semGainMass, m_nMinMass, m_nMaxMass))
                fail(f->field == 0 ? 1181 : 1230, f->message);
        }
    }
    // 9.
    DDX_Check(&dx, 1600, m_v.ratio1On);
    DDX_Check(&dx, 1601, m_v.ratio2On);
    DDX_Check(&dx, 1252, m_v.gasAlarmActive);
    DDX_Check(&dx, 1255, m_v.calcActive);
    DDX_Check(&dx, 2547, m_v.sort);
}

// ---------------------------------------------------------------------------
// Set-up

bool CDlgRcpEdit::OnInitDialog() {
    {
        // Covers the base class set-up, during which control notifications must not be taken for
        // user input.
        BusyGuard g(m_nBusy);
        char no[32];
        std::snprintf(no, sizeof no, "Recipe No.%02d", m_nRecipeNo);
        m_v.recipeNumberText = no;
        if (m_bSensorFixed) m_v.sensorTypeName = plat::toDisplayUtf8(Type().name);
        Dialog::OnInitDialog();
    }
    plat::ui::EnableToolTips(*this, [this](int id) { return ToolTipText(id); });
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { PaintScale(dc); });
    // 2.
    if (m_v.modeIndex == EditAnalog && m_v.dataSaveIndex == 1) m_v.dataSaveIndex = 0;
    // 3.
    m_bSuppressChannelCheck = m_v.sort ? 0 : 1;
    // 4.
    if (m_bSensorFixed) {
        // A fixed sensor shows its name as text in 1173; otherwise the list 1174 offers the types.
        ShowDlgItem(1174, false);
    } else {
        ShowDlgItem(1173, false);
        ResetContent(1174);
        // The list position is used directly as the sensor-type index, so the entries must keep
        // the order of the table.
        for (const auto& t : m_ctx.sensorTypes) AddString(1174, plat::toDisplayUtf8(t.name));
        SetCurSel(1174, m_v.sensorTypeIndex);
    }
    // 5.
    WriteAll();
    // 6.
    m_trendStore = trendStoreFrom(m_v, *m_work);
    // Stays set until ApplySensorType has run, so reads made meanwhile pass the Trend store,
    // filled just above, to the channel check.
    m_bInitialising = 1;
    // 7.
    if (m_v.modeIndex != EditTrend) ShowIds(kRatioGroup, false);
    UpdateAnalogRatioLocks();
    // 8.
    {
        // Filling the lists and setting their selection would otherwise look like changes by the
        // user.
        BusyGuard g(m_nBusy);
        const auto entries = ratioListEntries(m_v);
        for (int i = 0; i < 4; ++i) {
            ResetContent(kRatioListIds[i]);
            for (const auto& e : entries) AddString(kRatioListIds[i], e);
            SetCurSel(kRatioListIds[i], ratioEntryFor(entries, m_v.ratioMass[i]));
        }
    }
    // 9.
    m_nMinMass = Type().minMass;
    // Needed before the next line, which builds the He leak rows from the upper mass limit.
    // ApplySensorType sets both limits again whenever the type changes.
    m_nMaxMass = Type().maxMass;
    m_heLeakStore = heLeakStoreFrom(m_v, *m_work, m_nMaxMass);
    // 10.
    const int unit = m_ctx.activeDocument ? m_ctx.activeDocument->pressureUnit : m_ctx.pressUnit;
    // The active document's unit wins over the application's. 0 is Pa, 1 is Torr and other values
    // are shown as mbar.
    const char* radio = unit == 0 ? "[&Pa]" : unit == 1 ? "[&Torr]" : "[&mbar]";
    const char* label = unit == 0 ? "Pa" : unit == 1 ? "Torr" : "mbar";
    SetDlgItemText(1043, radio);
    SetDlgItemText(1057, radio);
    SetDlgItemText(1196, label);
    // 11.
    SetRange(1213, 0, 99);
    SetRange(1214, 0, 99);
    SetRange(1215, 0, 59);
    SetRange(1216, 0, 59);
    SetRange(1186, 1, 100);
    SetRange(1187, 0, 99);
    SetRange(1188, 0, 59);
    SetRange(1097, 6, 60);
    // 12.
    EnableDlgItem(1203, !m_v.scanAuto);
    EnableDlgItem(1205, !m_v.trendAuto);
    // 13.
    m_v.calibPressureText = formatCalibrationValue(m_v.calibPressure);
    m_v.calibCurrentText = formatCalibrationValue(m_v.calibCurrent);
    SetDlgItemText(1180, m_v.calibPressureText);
    SetDlgItemText(1179, m_v.calibCurrentText);
    // ReadCalibrationTexts compares the fields with these two texts. Code that rewrites the fields
    // later has to update them too, or an untouched value would be parsed back from its display
    // form.
    m_strShownPressure = m_v.calibPressureText;
    m_strShownCurrent = m_v.calibCurrentText;
    // 14.
    for (int id : {1206, 1213, 1207, 1215}) EnableDlgItem(id, m_v.scanEndKind != 0);
    // End kind 0 uses no time, so hours and minutes with their spin buttons are locked for it.
    for (int id : {1211, 1214, 1212, 1216}) EnableDlgItem(id, m_v.trendEndKind != 0);
    // 15.
    ApplySensorType();
    m_bInitialising = 0;
    // 16.
    {
        const bool trend = m_v.modeIndex == EditTrend;
        const int u = trend ? m_v.trendUnit : m_v.unit;
        const int ref = trend ? m_v.trendReference : m_v.reference;
        // With the pressure unit, the input serving as reference may not be switched off, so its
        // check box is locked. This is repeated here because OnUnitPressure returns early for a
        // view-only dialog.
        if (u == 1) {
            if (ref == 1) EnableDlgItem(1149, false);
            if (ref == 2) EnableDlgItem(1150, false);
            if (ref == 3) EnableDlgItem(1151, false);
        }
    }
    // 17.
    SetWindowText(m_strTitle);
    // 18.
    for (int ch = 0; ch < kChannels; ++ch)
        if (!m_v.channelOn[ch]) EnableDlgItem(kRecipeChannelIds[ch].mass, false);
    EnableDlgItem(1250, m_v.pressureWarningActive != 0);
    // 19.
    if (m_v.calibrationMethod == 1)
        OnCalibBySemGain();
    else
        OnCalibByReferenceGas();
    // 20.
    if (ViewOnly()) {
        // Text fields become read-only, so their contents stay legible, and the other controls are
        // disabled. The step has to follow ApplySensorType and the calibration handlers, which set
        // some of these states themselves.
        for (int id : {1025, 1033, 1035, 1038, 1068, 1071, 1181, 1180, 1179, 1230, 1233, 1185, 1190, 1189, 1093})
            SetReadOnly(id, true);
        for (int ch = 0; ch < kChannels; ++ch) {
            const auto& c = kRecipeChannelIds[ch];
            // A measured channel keeps a readable mass field; an unused one is greyed out.
            if (m_v.channelOn[ch])
                SetReadOnly(c.mass, true);
            else
                EnableDlgItem(c.mass, false);
            EnableDlgItem(c.check, false);
            EnableDlgItem(c.spin, false);
        }
        if (!m_v.scanAuto) SetReadOnly(1203, true);
        if (!m_v.trendAuto) SetReadOnly(1205, true);
        for (int id : {1206, 1207, 1211, 1212}) EnableDlgItem(id, false);
        for (int id : {1034, 1037, 1040, 1069, 1072, 1176, 1231, 1186, 1187, 1188, 1097, 1213, 1214, 1215, 1216})
            EnableDlgItem(id, false);
        for (int id : {1032, 1031, 1174, 1595, 1596, 1597, 1598, 1149, 1150, 1151, 1600, 1601, 2547, 1201, 1204,
                       1249, 1252, 1255, 1762, 1765, 1182, 1248, 1251, 1254, 1175, 1177, 1178, 1196, 1197, 1194,
                       1193, 1195, 1191, 1192, 1238, 1229, 1232})
            EnableDlgItem(id, false);
        // Leaves the chosen radio enabled and disables the rest, so the selection stays readable
        // but cannot be changed. Unit 2 in {1044, 1043, 1049} leaves 1049 enabled; -1 matches
        // nothing and disables the group.
        const auto onlyChosen = [this](std::initializer_list<int> group, int chosen) {
            int i = 0;
            for (int id : group) EnableDlgItem(id, i++ == chosen);
        };
        onlyChosen({1026, 1027, 1028, 1065, 1066, 1046}, m_v.modeIndex);
        onlyChosen({1044, 1043, 1049}, m_v.unit);
        onlyChosen({1053, 1057, 1076}, m_v.trendUnit);
        // Needed even though nothing can be edited, because ModeSwitch enables 1223 and 1224
        // without asking for view-only.
        onlyChosen({1222, 1223, 1224, 1226}, m_v.dataSaveIndex);
        if (m_v.modeIndex == EditScan) onlyChosen({1441, 1442, 1443}, m_v.scanEndKind);
        else onlyChosen({1441, 1442, 1443}, -1);
        if (m_v.modeIndex == EditTrend || m_v.modeIndex == EditHeLeak) onlyChosen({1444, 1445, 1446}, m_v.trendEndKind);
        else onlyChosen({1444, 1445, 1446}, -1);
        onlyChosen({1183, 1184, 1236, 1237}, m_v.degasMode);
        for (int i = 0; i < 5; ++i) {
            // A reference has a meaning with the pressure unit only, so with other units the whole
            // group is disabled.
            EnableDlgItem(kGeneralRefIds[i], i == m_v.reference && m_v.unit == 1);
            EnableDlgItem(kTrendRefIds[i], i == m_v.trendReference && m_v.trendUnit == 1);
        }
        if (m_nSensorKind == 1) {
            if (m_ctx.linearityFlag) {
                // Disables the option that is not chosen: with linearity 1 that is 1075, and 1061
                // remains.
                EnableDlgItem(m_v.linearity == 1 ? 1075 : 1061, false);
            } else {
                EnableDlgItem(1075, false);
                EnableDlgItem(1061, false);
                EnableDlgItem(1557, false);
            }
        }
        EnableDlgItem(1250, m_v.pressureWarningActive != 0);
        EnableDlgItem(1253, m_v.gasAlarmActive != 0);
        EnableDlgItem(1256, m_v.calcActive != 0);
        SetDlgItemText(2, "Close");
    }
    // 21.
    switch (m_nOpenMode) {
        // The separate Apply button 1029 exists in modes 0 and 1 alone. In 2 and 3 the OK button
        // takes its role and its name, which matches the result OnOK returns; in 4 and 5 storing
        // is the one offer.
        case 0: case 1: SetDlgItemText(1, "Save"); break;
        case 2: case 3: SetDlgItemText(1, "Apply"); ShowDlgItem(1029, false); break;
        case 4: case 5: SetDlgItemText(1, "save"); ShowDlgItem(1029, false); break;
        default: ShowDlgItem(1, false); ShowDlgItem(1029, false); break;
    }
    // 22.
    SetCurSel(1031, m_v.sweepSpeed);
    // The fifth reference needs one of these two connections, hence its own show calls for 1234
    // and 1235.
    const bool plcHost = m_ctx.plcFlag || m_ctx.ccLinkFlag;
    ShowIds(kGeneralUnitRef, m_v.modeIndex != EditTrend);
    ShowIds(kTrendUnitRef, m_v.modeIndex == EditTrend);
    ShowDlgItem(1234, plcHost && m_v.modeIndex != EditTrend);
    ShowDlgItem(1235, plcHost && m_v.modeIndex == EditTrend);
    // 23.
    for (int id : kMovedUp300) MoveControlBy(id, 0, -res::kRecipeCalibrationDrop);
    for (int id : kGasAlarmGroup) MoveControlBy(id, 0, -res::kRecipeAlarmGroupDrop);
    for (int id : kCalculationGroup) MoveControlBy(id, 0, -res::kRecipeAlarmGroupDrop);
    EnableDlgItem(1253, m_v.gasAlarmActive != 0);
    EnableDlgItem(1256, m_v.calcActive != 0);
    // Once the groups have moved up, the lower part of the window is empty, so a quarter of the
    // client height is cut off: 800 becomes 600. The size is taken here, before it is changed.
    const plat::ui::Rect client = plat::ui::GetClientRect(this);
    plat::ui::SetDialogWindowSize(this, client.Width(), client.Height() * 3 / 4);
    // 24.
    if (!plcHost) {
        ShowDlgItem(1234, false);
        ShowDlgItem(1235, false);
    }
    if (m_ctx.gasAlarmDisable) ShowIds(kGasAlarmGroup, false);
    if (m_ctx.calcAlarmDisable) ShowIds(kCalculationGroup, false);
    // 25.
    if (!ViewOnly()) EnableDlgItem(1093, m_v.degasMode == 2);
    // 26.
    if (!m_ctx.inspectionFlag) {
        // The inspection controls of the Degas group stay hidden without the flag, so 1182 is
        // shortened by 30 at the bottom.
        const plat::ui::Rect r = GetDlgItemRect(1182);
        MoveDlgItem(1182, {r.left, r.top, r.right, r.bottom - 30});
    }
    return true;
}

// ---------------------------------------------------------------------------
// Mode pages

void CDlgRcpEdit::ShowIds(const std::vector<int>& ids, bool show) {
    for (int id : ids) ShowDlgItem(id, show);
}

// Sets the visibility of the groups from the mode, the sensor type and the context's switches. The
// mode comes as an argument, but UpdateBaselineChannel reads m_v.modeIndex, so the caller has to
// set that first.
void CDlgRcpEdit::ShowGroups(int mode) {
    const auto in = [mode](std::initializer_list<int> modes) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    const EditorSensorType& t = Type();
    ShowIds(kScanGroup, mode == EditScan);
    ShowIds(kAnalogGroup, mode == EditAnalog);
    const bool table = in({EditTrend, EditHeLeak});
    for (const auto& c : kRecipeChannelIds) {
        ShowDlgItem(c.check, table);
        ShowDlgItem(c.mass, table);
        ShowDlgItem(c.spin, table);
    }
    // Comes after the channel rows are shown, because it may lock the twentieth row on the
    // base-line mass.
    UpdateBaselineChannel();
    ShowIds(kChannelExtras, table);
    // Trend and He leak share the channel table, but sorting belongs to Trend.
    ShowDlgItem(2547, mode == EditTrend);
    ShowIds(kCalibrationGroup, mode == EditCalibration);
    // Depends on the sensor type as well as on the mode, so a change of type has to pass through
    // here again; ApplySensorType does so by way of ModeSwitch.
    const bool sem = mode == EditCalibration && hasSemGainPart(m_v.sensorTypeIndex);
    ShowIds(kSemGainPart, sem);
    if (mode == EditCalibration && !hasSemGainPart(m_v.sensorTypeIndex)) {
        // Without the SEM-gain part the reference gas is the method, shown and stored.
        OnCalibByReferenceGas();
    }
    ShowIds(kDegasGroup, mode == EditDegas);
    ShowIds(kDegasInspection, mode == EditDegas && m_ctx.inspectionFlag);
    ShowIds(kIonGroup, mode != EditDegas);
    ShowIds(kDataSaveGroup, in({EditScan, EditTrend, EditAnalog, EditHeLeak}));
    const bool extras = in({EditScan, EditTrend, EditHeLeak});
    // A sensor type without a total-pressure gauge never shows this box.
    ShowDlgItem(1149, extras && t.totalPressureGauge);
    ShowDlgItem(1150, extras);
    ShowDlgItem(1151, extras);
    // Needs the Scan or Trend mode, sensor kind 1 and the linearity switch together.
    ShowIds(kLinearityGroup, in({EditScan, EditTrend}) && m_nSensorKind == 1 && m_ctx.linearityFlag);
    const bool plcHost = m_ctx.plcFlag || m_ctx.ccLinkFlag;
    ShowIds(kGeneralUnitRef, mode != EditTrend);
    ShowDlgItem(1234, mode != EditTrend && plcHost);
    ShowIds(kTrendUnitRef, mode == EditTrend);
    ShowDlgItem(1235, mode == EditTrend && plcHost);
    ShowIds(kRatioGroup, mode == EditTrend);
    // A ratio and its analog input exclude each other; a checked ratio keeps the input locked when
    // the box is shown again.
    if (IsDlgButtonChecked(1600)) EnableDlgItem(1150, false);
    if (IsDlgButtonChecked(1601)) EnableDlgItem(1151, false);
    ShowIds(kPressureWarningGroup, extras);
    ShowIds(kGasAlarmGroup, mode == EditScan && !m_ctx.gasAlarmDisable);
    ShowIds(kCalculationGroup, mode == EditScan && !m_ctx.calcAlarmDisable);
}

// Runs for a click on a mode radio and at the end of ApplySensorType. It sets the mode, swaps the
// channel rows where needed, shows the groups and then adjusts units and data-save choices. The
// mode must be 0 to 5, as it indexes the radio table.
void CDlgRcpEdit::ModeSwitch(int mode) {
    static const int kModeRadios[6] = {1026, 1027, 1028, 1065, 1066, 1046};
    m_v.modeIndex = mode;
    if (!ViewOnly()) CheckOnlyIn(*this, {1026, 1027, 1028, 1065, 1066, 1046}, kModeRadios[mode]);
    if (mode == EditTrend || mode == EditHeLeak) {
        ShowIds(kScanGroup, false);
        ExchangeTrendHeLeakChannels();
        // The exchange reads all controls and may return early, so the requested mode is set once
        // more.
        m_v.modeIndex = mode;
    }
    ShowGroups(mode);
    const bool view = ViewOnly();
    // Gives 0 for the first radio, 1 for the second and 2 for everything else, the same coding as
    // m_v.unit and m_v.trendUnit.
    const auto checkedUnit = [this](int a, int p) { return IsDlgButtonChecked(a) ? 0 : IsDlgButtonChecked(p) ? 1 : 2; };
    switch (mode) {
        case EditScan:
            EnableDlgItem(1223, true);
            EnableDlgItem(1224, true);
            if (!view) {
                // Analog, Calibration and Degas lock some of these radios, so coming back has to
                // enable them. Calling the unit's handler afterwards restores the locks on
                // references and inputs.
                for (int id : {1044, 1043, 1049}) EnableDlgItem(id, true);
                if (!IsDlgButtonChecked(1044) && !IsDlgButtonChecked(1043) && !IsDlgButtonChecked(1049))
                    CheckOnlyIn(*this, {1044, 1043, 1049}, 1044);
                const int u = checkedUnit(1044, 1043);
                if (u == 0) OnUnitCurrent(); else if (u == 1) OnUnitPressure(); else OnUnitPpm();
                EnableDlgItem(1031, true);
            }
            break;
        case EditTrend:
            EnableDlgItem(1223, true);
            EnableDlgItem(1224, true);
            if (!view) {
                for (int id : {1053, 1057, 1076}) EnableDlgItem(id, true);
                // Goes through the handler although the unit itself does not change, because
                // references, base line and ratio locks depend on the mode as well.
                OnTrendUnit(checkedUnit(1053, 1057));
                EnableDlgItem(1031, true);
            }
            break;
        case EditAnalog:
            for (int id : kGeneralRefIds) EnableDlgItem(id, false);
            // Analog does not offer data-save choices 1 and 2, so a selection of either falls back
            // to the first radio and m_v follows.
            if (IsDlgButtonChecked(1224) || IsDlgButtonChecked(1223)) {
                CheckDlgButton(1224, 0);
                CheckDlgButton(1223, 0);
                CheckDlgButton(1222, 1);
                m_v.dataSaveIndex = 0;
            }
            EnableDlgItem(1223, false);
            EnableDlgItem(1224, false);
            if (!view) {
                // Analog is recorded in the current unit alone, so the other two radios are
                // locked.
                m_v.unit = 0;
                CheckOnlyIn(*this, {1044, 1043, 1049}, 1044);
                EnableDlgItem(1044, true);
                EnableDlgItem(1043, false);
                EnableDlgItem(1049, false);
                EnableDlgItem(1031, true);
            }
            break;
        case EditCalibration:
            // The unit is forced in a view-only dialog too; just the locking below is skipped
            // there.
            m_v.unit = 0;
            CheckOnlyIn(*this, {1044, 1043, 1049}, 1044);
            if (!view) {
                EnableDlgItem(1044, true);
                EnableDlgItem(1043, false);
                EnableDlgItem(1049, false);
                for (int id : kGeneralRefIds) EnableDlgItem(id, false);
                EnableDlgItem(1031, true);
            }
            break;
        case EditDegas:
            if (!view) {
                // Degas has no unit, reference or sweep speed to choose.
                for (int id : {1044, 1043, 1049}) EnableDlgItem(id, false);
                for (int id : kGeneralRefIds) EnableDlgItem(id, false);
                EnableDlgItem(1031, false);
            }
            break;
        case EditHeLeak:
            // He leak offers what Trend offers, "Confirmation" included.
            EnableDlgItem(1223, true);
            EnableDlgItem(1224, true);
            if (!view) {
                for (int id : {1044, 1043, 1049}) EnableDlgItem(id, true);
                if (!IsDlgButtonChecked(1044) && !IsDlgButtonChecked(1043) && !IsDlgButtonChecked(1049))
                    CheckOnlyIn(*this, {1044, 1043, 1049}, 1044);
                const int u = checkedUnit(1044, 1043);
                if (u == 0) OnUnitCurrent(); else if (u == 1) OnUnitPressure(); else OnUnitPpm();
                EnableDlgItem(1031, true);
                // OnUnitPressure may have enabled the fifth reference, which He leak does not
                // offer. A recipe that had it falls back to reference 0, and WriteAll shows that.
                EnableDlgItem(1234, false);
                if (m_v.reference == 4) m_v.reference = 0;
                WriteAll();
            }
            break;
        default:
            break;
    }
    // The voltage scale is painted by hand and missing in Degas, so the window must be redrawn
    // after a mode change.
    plat::ui::InvalidateWindow(this);
}

void CDlgRcpEdit::OnModeScan() { ModeSwitch(EditScan); }
void CDlgRcpEdit::OnModeTrend() { ModeSwitch(EditTrend); }
void CDlgRcpEdit::OnModeAnalog() { ModeSwitch(EditAnalog); }
void CDlgRcpEdit::OnModeCalibration() { ModeSwitch(EditCalibration); }
void CDlgRcpEdit::OnModeDegas() { ModeSwitch(EditDegas); }
void CDlgRcpEdit::OnModeHeLeak() { ModeSwitch(EditHeLeak); }

// Trend and He leak show different channels in the same twenty rows. The set not on screen waits
// in its store, and this function swaps them when one of the two modes is entered.
void CDlgRcpEdit::ExchangeTrendHeLeakChannels() {
    if (ViewOnly()) return;
    // Remembered because ReadAll writes m_v.modeIndex from the radios.
    const int target = m_v.modeIndex;
    // When the typed values are refused, neither store is touched.
    if (!ReadAll()) return;
    if (target == EditHeLeak) {
        // Save before load: both calls use m_v and m_work, so the other order would lose the Trend
        // rows.
        saveToStore(m_trendStore, m_v, *m_work, true);
        loadFromStore(m_heLeakStore, m_v, *m_work, false);
        // The He leak rows are fixed, so their controls are locked.
        for (const auto& c : kRecipeChannelIds)
            for (int id : {c.check, c.mass, c.spin}) EnableDlgItem(id, false);
    } else {
        // He leak channels cannot be edited, so the warning switch and the limits of the first row
        // are what has to be kept when leaving.
        m_heLeakStore.pressureWarningActive = m_v.pressureWarningActive;
        ChannelRows rows{};
        copyRowsFrom(rows, m_work->singleAlarmSet);
        std::memcpy(m_heLeakStore.single.threshold[0], rows.threshold[0], sizeof rows.threshold[0]);
        std::memcpy(m_heLeakStore.single.enable[0], rows.enable[0], sizeof rows.enable[0]);
        loadFromStore(m_trendStore, m_v, *m_work, true);
        for (int ch = 0; ch < kChannels; ++ch) {
            const auto& c = kRecipeChannelIds[ch];
            for (int id : {c.check, c.mass, c.spin}) EnableDlgItem(id, true);
            // The general enabling above includes the mass fields of unused channels; these are
            // locked again.
            if (!m_v.channelOn[ch]) EnableDlgItem(c.mass, false);
        }
    }
    m_v.modeIndex = target;
    // The store loaded above brings its own active flags, so the setting buttons have to follow.
    EnableDlgItem(1250, m_v.pressureWarningActive != 0);
    EnableDlgItem(1253, m_v.gasAlarmActive != 0);
    WriteAll();
}

// Fits the dialog to the chosen type in a fixed order: gauge, offered modes, ion voltage, unit
// locks, mass limits and finally the mode page. Used at opening and after another type is picked.
void CDlgRcpEdit::ApplySensorType() {
    const EditorSensorType& t = Type();
    // 1.
    if (t.totalPressureGauge) {
        EnableDlgItem(1149, !ViewOnly());
    } else {
        CheckDlgButton(1149, 0);
        m_v.totalPressureOn = 0;
        // Reference 1 is the total pressure, which this type cannot measure, so the reference of
        // the current mode falls back to 0.
        if (m_v.modeIndex == EditTrend && m_v.trendReference == 1) {
            m_v.trendReference = 0;
            CheckOnlyIn(*this, {1198, 1210, 1227, 1228, 1235}, 1198);
        } else if (m_v.modeIndex != EditTrend && m_v.reference == 1) {
            m_v.reference = 0;
            CheckOnlyIn(*this, {1169, 1170, 1171, 1172, 1234}, 1169);
        }
    }
    // 2.
    EnableDlgItem(1065, t.calibrationAllowed && (!ViewOnly() || m_v.modeIndex == EditCalibration));
    // A type that does not allow the current mode moves the recipe to Scan; ModeSwitch at the end
    // then shows that page.
    if (!t.calibrationAllowed && m_v.modeIndex == EditCalibration) {
        m_v.modeIndex = EditScan;
        CheckDlgButton(1065, 0);
        CheckDlgButton(1026, 1);
    }
    EnableDlgItem(1066, t.degasAllowed && (!ViewOnly() || m_v.modeIndex == EditDegas));
    if (!t.degasAllowed && m_v.modeIndex == EditDegas) {
        m_v.modeIndex = EditScan;
        CheckDlgButton(1066, 0);
        CheckDlgButton(1026, 1);
    }
    // 3.
    const bool editable = !ViewOnly();
    // Equal limits mean a fixed voltage. A slider cannot work with an empty range, so it gets 20
    // to 70, the scale PaintScale draws for this case, and is locked at the fixed value.
    if (t.ionVoltageMin == t.ionVoltageMax) {
        m_v.ionVoltage = t.ionVoltageMin;
        SetRange(1032, 20, 70);
        SetRange(1034, 20, 70);
        SetPos(1032, m_v.ionVoltage);
        SetPos(1034, m_v.ionVoltage);
        WriteAll();
        EnableDlgItem(1032, false);
        EnableDlgItem(1034, false);
        SetReadOnly(1033, true);
    } else {
        // For this head an emission setting in the active document decides the voltage: it goes to
        // the upper limit and cannot be edited.
        if (m_nSensorKind == HeadWDZ && m_ctx.activeDocument && m_ctx.activeDocument->emissionSetting != 0) {
            EnableDlgItem(1032, false);
            EnableDlgItem(1034, false);
            SetReadOnly(1033, true);
            EnableDlgItem(1033, false);
            m_v.ionVoltage = t.ionVoltageMax;
        } else {
            EnableDlgItem(1032, editable);
            EnableDlgItem(1034, editable);
            SetReadOnly(1033, !editable);
            EnableDlgItem(1033, true);
            // Pulls a voltage from another type into the new range: 70 becomes 60 when the limits
            // are 20 and 60.
            m_v.ionVoltage = std::clamp(m_v.ionVoltage, t.ionVoltageMin, t.ionVoltageMax);
        }
        // The range is set before the position, so the new voltage is not measured against the
        // previous type's limits.
        SetRange(1032, t.ionVoltageMin, t.ionVoltageMax);
        SetRange(1034, t.ionVoltageMin, t.ionVoltageMax);
        SetPos(1032, m_v.ionVoltage);
        SetPos(1034, m_v.ionVoltage);
        WriteAll();
    }
    // 4.
    plat::ui::SetTics(*this, 1032, {10, 20, 30, 40, 50, 60, 70, 80, 90});
    // 5.
    if (m_v.modeIndex == EditTrend) {
        // Units other than 0 and 1 are handled as 2.
        OnTrendUnit(m_v.trendUnit == 0 ? 0 : m_v.trendUnit == 1 ? 1 : 2);
    } else {
        if (m_v.unit == 0) OnUnitCurrent(); else if (m_v.unit == 1) OnUnitPressure(); else OnUnitPpm();
    }
    // 6.
    m_nMaxMass = t.maxMass;
    m_nMinMass = t.minMass;
    SetRange(1037, m_nMinMass, m_nMaxMass);
    SetRange(1040, m_nMinMass, m_nMaxMass);
    // Analog ranges start at mass 1 whatever the sensor's minimum is, in line with
    // checkAnalogRange.
    SetRange(1069, 1, m_nMaxMass);
    SetRange(1072, 1, m_nMaxMass);
    for (const auto& c : kRecipeChannelIds) SetRange(c.spin, m_nMinMass, m_nMaxMass);
    SetRange(1176, m_nMinMass, m_nMaxMass);
    SetRange(1231, m_nMinMass, m_nMaxMass);
    // 7.
    if (m_v.modeIndex == EditScan) {
        // Takes in what stands in the fields first, so that the limit is applied to the typed
        // range. For a type that ends at 100, a last mass of 200 becomes 100.
        ReadAll();
        if (m_v.scanLast > m_nMaxMass) {
            m_v.scanLast = m_nMaxMass;
            WriteAll();
        }
    } else if (m_v.modeIndex == EditAnalog && m_v.analogLast > m_nMaxMass) {
        m_v.analogLast = m_nMaxMass;
        WriteAll();
    }
    // Comes last because it relies on the unit, limits and mode settled above. The clamp protects
    // the six-entry radio table from a stray mode value.
    ModeSwitch(std::clamp(m_v.modeIndex, 0, 5));
    // 8.
    plat::ui::InvalidateWindow(this);
}

// ---------------------------------------------------------------------------
// Units, references, locks, base line

void CDlgRcpEdit::OnUnitCurrent() {
    // The handler is also called by code, not just by clicks, so a view-only dialog has to be
    // turned away here.
    if (ViewOnly()) return;
    m_v.unit = 0;
    for (int id : kGeneralRefIds) EnableDlgItem(id, false);
    // No input serves as reference in this unit, so the locks set by OnUnitPressure are released.
    EnableDlgItem(1149, Type().totalPressureGauge);
    EnableDlgItem(1150, true);
    EnableDlgItem(1151, true);
}

void CDlgRcpEdit::OnUnitPpm() {
    if (ViewOnly()) return;
    OnUnitCurrent();
    // Has to follow OnUnitCurrent, which sets the unit to 0; ppm needs the same locks and differs
    // in the number alone.
    m_v.unit = 2;
}

// Opens the references and makes sure the chosen one is measured.
void CDlgRcpEdit::OnUnitPressure() {
    if (ViewOnly()) return;
    m_v.unit = 1;
    const bool gauge = Type().totalPressureGauge;
    EnableDlgItem(1169, true);
    EnableDlgItem(1170, gauge);
    EnableDlgItem(1171, true);
    EnableDlgItem(1172, true);
    EnableDlgItem(1234, true);
    // Checks the box, sets its member and locks it. Without the lock the user could switch off the
    // input that the pressure calculation refers to. Reference 2, for example, holds 1150.
    const auto hold = [this](int id, int& member) {
        CheckDlgButton(id, 1);
        member = 1;
        EnableDlgItem(id, false);
    };
    if (m_v.reference == 1) hold(1149, m_v.totalPressureOn);
    if (m_v.reference == 2) hold(1150, m_v.analog1On);
    if (m_v.reference == 3) hold(1151, m_v.analog2On);
    if (m_v.modeIndex == EditHeLeak) {
        EnableDlgItem(1234, false);
        if (m_v.reference == 4) m_v.reference = 0;
        WriteAll();
    }
}

// The Trend counterpart of the three unit handlers, with its own unit and reference members. The
// last two calls run in a view-only dialog too.
void CDlgRcpEdit::OnTrendUnit(int unit) {
    if (!ViewOnly()) {
        m_v.trendUnit = unit;
        const bool gauge = Type().totalPressureGauge;
        if (unit != 1) {
            for (int id : kTrendRefIds) EnableDlgItem(id, false);
            EnableDlgItem(1149, gauge);
            // Analog input 1 becomes free again unless ratio 1 is in use, which excludes it.
            EnableDlgItem(1150, !IsDlgButtonChecked(1600));
            EnableDlgItem(1151, !IsDlgButtonChecked(1601));
        } else {
            EnableDlgItem(1198, true);
            EnableDlgItem(1210, gauge);
            EnableDlgItem(1227, true);
            EnableDlgItem(1228, true);
            EnableDlgItem(1235, true);
            const auto hold = [this](int id, int& member) {
                CheckDlgButton(id, 1);
                member = 1;
                EnableDlgItem(id, false);
            };
            if (m_v.trendReference == 1) hold(1149, m_v.totalPressureOn);
            if (m_v.trendReference == 2) hold(1150, m_v.analog1On);
            if (m_v.trendReference == 3) hold(1151, m_v.analog2On);
        }
    }
    // Both depend on the unit set above: the base-line channel is held with the pressure unit, and
    // the analog locks look at unit and reference.
    UpdateBaselineChannel();
    UpdateAnalogRatioLocks();
}

void CDlgRcpEdit::OnReference(int reference, bool trend) {
    if (!ViewOnly()) {
        (trend ? m_v.trendReference : m_v.reference) = reference;
        const bool gauge = Type().totalPressureGauge;
        // Holds the chosen input and frees the others. Going from reference 2 to 3 unlocks 1150,
        // which stays checked, and checks and locks 1151. For the fifth Trend reference, 1150 is
        // left as it is.
        const auto set = [this](int id, bool chosen, bool enable, int& member) {
            if (chosen) {
                CheckDlgButton(id, 1);
                member = 1;
                EnableDlgItem(id, false);
            } else {
                EnableDlgItem(id, enable);
            }
        };
        set(1149, reference == 1, gauge, m_v.totalPressureOn);
        if (!(trend && reference == 4)) set(1150, reference == 2, true, m_v.analog1On);
        set(1151, reference == 3, true, m_v.analog2On);
    }
    if (trend) UpdateAnalogRatioLocks();
}

// Each analog input shares its place with one ratio, so just one of the two can be on. A checked
// input wins and clears the ratio; in Trend a checked ratio locks the input and the radio that
// would use it as reference.
void CDlgRcpEdit::UpdateAnalogRatioLocks() {
    const bool view = ViewOnly();
    const auto pair = [&](int analog, int ratio, int listA, int listB, int radio, int reference) {
        if (IsDlgButtonChecked(analog)) {
            CheckDlgButton(ratio, 0);
            EnableDlgItem(ratio, false);
            EnableDlgItem(listA, false);
            EnableDlgItem(listB, false);
        } else {
            EnableDlgItem(ratio, !view);
        }
        // Ratios belong to Trend; in other modes the unit and reference handlers decide about the
        // analog boxes.
        if (m_v.modeIndex != EditTrend) return;
        if (IsDlgButtonChecked(ratio)) {
            EnableDlgItem(analog, false);
            EnableDlgItem(radio, false);
            EnableDlgItem(listA, !view);
            EnableDlgItem(listB, !view);
        } else {
            // The input stays locked while it is the reference of the pressure unit, otherwise
            // this line would undo the hold of OnTrendUnit.
            EnableDlgItem(analog, !view && !(m_v.trendUnit == 1 && m_v.trendReference == reference));
            EnableDlgItem(radio, m_v.trendUnit == 1 && (!view || m_v.trendReference == reference));
            EnableDlgItem(listA, false);
            EnableDlgItem(listB, false);
        }
    };
    // The last two arguments tie the input to its reference: radio 1227 is Trend reference 2,
    // radio 1228 is 3.
    pair(1150, 1600, 1595, 1596, 1227, 2);
    pair(1151, 1601, 1597, 1598, 1228, 3);
}

// Reserves channel 20 for the background mass when a base line is subtracted. Mass 0 means there
// is none, and the row stays an ordinary channel.
void CDlgRcpEdit::UpdateBaselineChannel() {
    const int mass = m_ctx.backgroundMassNo;
    if (mass == 0) return;
    const auto& c20 = kRecipeChannelIds[19];
    // Writes to the controls, not to m_v; the next read brings the values over.
    const auto hold = [&] {
        SetDlgItemInt(c20.mass, mass);
        CheckDlgButton(c20.check, 1);
        for (int id : {c20.check, c20.mass, c20.spin}) EnableDlgItem(id, false);
    };
    // An unchecked row is left alone, because its mass field has to stay disabled.
    const auto release = [&] {
        if (IsDlgButtonChecked(c20.check) && !ViewOnly())
            for (int id : {c20.check, c20.mass, c20.spin}) EnableDlgItem(id, true);
    };
    const ActiveDocumentInfo* doc = m_ctx.activeDocument;
    if (!doc || !doc->loadedFromFile) {
        // For a live sensor the hold needs the base-line flag of its kind, Trend mode and the
        // pressure unit. A document loaded from a file decides by its own setting and leaves
        // m_bBaselineHold as it is.
        m_bBaselineHold = BaselineFlagFor(m_ctx, m_nSensorKind) && m_v.modeIndex == EditTrend && m_v.trendUnit == 1;
        if (m_bBaselineHold) hold(); else release();
    } else {
        if (doc->baselineSubtraction) hold(); else release();
    }
}

// ---------------------------------------------------------------------------
// Channel, ratio and field handlers

void CDlgRcpEdit::OnChannelCheck(int channel) {
    const auto& c = kRecipeChannelIds[channel];
    const bool on = IsDlgButtonChecked(c.check) != 0;
    EnableDlgItem(c.mass, on);
    EnableDlgItem(c.spin, on);
    RefreshRatioLists();
}

// Rebuilds the four lists from the channel table as typed. The old choice is remembered by its
// text, because positions shift when a channel is added or removed.
void CDlgRcpEdit::RefreshRatioLists() {
    // Focus moves and text set from code come here too: nothing while an
    // exchange or the editor's own box is running.
    if (ExchangeRunning() || !GetDlgItem(1595)) return;
    std::string remembered[4];
    for (int i = 0; i < 4; ++i) {
        const int sel = GetCurSel(kRatioListIds[i]);
        remembered[i] = sel >= 0 ? GetLBText(kRatioListIds[i], sel) : std::string();
    }
    // The user may be in the middle of the table, so the check that would complain or reorder the
    // rows is off during this read. It comes back afterwards only with the sort box checked.
    m_bSuppressChannelCheck = 1;
    ReadAll();
    if (IsDlgButtonChecked(2547)) m_bSuppressChannelCheck = 0;
    BusyGuard g(m_nBusy);
    const auto entries = ratioListEntries(m_v);
    for (int i = 0; i < 4; ++i) {
        ResetContent(kRatioListIds[i]);
        for (const auto& e : entries) AddString(kRatioListIds[i], e);
        int sel = -1;
        if (!remembered[i].empty())
            for (std::size_t k = 0; k < entries.size(); ++k)
                if (entries[k] == remembered[i]) {
                    sel = static_cast<int>(k);
                    break;
                }
        // A mass no longer in the table leaves -1, so the list shows no selection.
        SetCurSel(kRatioListIds[i], sel);
    }
}

void CDlgRcpEdit::OnRatioListSelect(int list) {
    const int sel = GetCurSel(kRatioListIds[list]);
    if (sel < 0) return;
    // A text without a readable mass leaves the previous value in place.
    if (auto m = ratioMassFromText(GetLBText(kRatioListIds[list], sel))) m_v.ratioMass[list] = *m;
}

// Brings a typed voltage back to the nearest limit and moves the slider to it. With 20 to 70
// allowed, 90 becomes 70. The guard matters because the exchanges below can themselves move the
// focus.
void CDlgRcpEdit::OnVoltageKillFocus() {
    if (ExchangeRunning()) return;
    ReadAll();
    const EditorSensorType& t = Type();
    if (m_v.ionVoltage > t.ionVoltageMax) m_v.ionVoltage = t.ionVoltageMax;
    else if (m_v.ionVoltage < t.ionVoltageMin) m_v.ionVoltage = t.ionVoltageMin;
    SetPos(1032, m_v.ionVoltage);
    WriteAll();
}

void CDlgRcpEdit::OnNameKillFocus() {
    if (ExchangeRunning()) return;
    std::string text = GetDlgItemText(1025);
    // Keeps the first line of a pasted text: "A\r\nB" becomes "A". Without a line break
    // find_first_of returns npos and substr takes everything.
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.size() > 512) text.resize(512);
    m_v.name = text;
}

void CDlgRcpEdit::OnSweepSpeedChange() {
    // The sweep speed is not part of DoDataExchange, so this handler is what carries the choice
    // into m_v.
    const int sel = GetCurSel(1031);
    if (sel >= 0) m_v.sweepSpeed = sel;
}

void CDlgRcpEdit::OnEndTimeKind(bool trend) {
    const int first = trend ? 1444 : 1441;
    // Relies on the three radio ids of a group being consecutive: 1441 to 1443 for Scan, 1444 to
    // 1446 for Trend.
    const int kind = IsDlgButtonChecked(first) ? 0 : IsDlgButtonChecked(first + 1) ? 1 : 2;
    (trend ? m_v.trendEndKind : m_v.scanEndKind) = kind;
    static constexpr int kScanFields[4] = {1206, 1213, 1207, 1215};
    static constexpr int kTrendFields[4] = {1211, 1214, 1212, 1216};
    for (int id : trend ? kTrendFields : kScanFields) EnableDlgItem(id, kind != 0);
}

// The send count applies to the choice behind radio 1236 alone, so the other radios pass false.
void CDlgRcpEdit::OnDegasMode(bool ff) { EnableDlgItem(1093, ff); }

// The two calibration methods exclude each other: this one opens mass, pressure and current and
// closes the SEM-gain fields. The method is not exchanged by DoDataExchange, so the member is set
// here. ShowGroups calls this too, for types without the SEM-gain part.
void CDlgRcpEdit::OnCalibByReferenceGas() {
    CheckDlgButton(1762, 1);
    CheckDlgButton(1765, 0);
    const bool view = ViewOnly();
    SetReadOnly(1181, view);
    EnableDlgItem(1176, !view);
    SetReadOnly(1179, view);
    SetReadOnly(1180, view);
    EnableDlgItem(1231, false);
    SetReadOnly(1230, true);
    SetReadOnly(1233, true);
    m_v.calibrationMethod = 0;
}

// Mirror image of OnCalibByReferenceGas; a control added to one has to be handled in the other as
// well.
void CDlgRcpEdit::OnCalibBySemGain() {
    CheckDlgButton(1765, 1);
    CheckDlgButton(1762, 0);
    const bool view = ViewOnly();
    SetReadOnly(1181, true);
    EnableDlgItem(1176, false);
    SetReadOnly(1179, true);
    SetReadOnly(1180, true);
    EnableDlgItem(1231, !view);
    SetReadOnly(1230, view);
    SetReadOnly(1233, view);
    m_v.calibrationMethod = 1;
}

// ---------------------------------------------------------------------------
// Setting buttons

int CDlgRcpEdit::CurrentQuantity(bool trend) const {
    // Asks the radios on screen, with the coding of m_v.unit: 0 current, 1 pressure, 2 ppm.
    const int a = trend ? 1053 : 1044, p = trend ? 1057 : 1043;
    return IsDlgButtonChecked(a) ? 0 : IsDlgButtonChecked(p) ? 1 : 2;
}

// Opens one of three setting dialogs: the condition sets for Trend with multi-alarm, the scan set
// for Scan, and the single set otherwise. Each works on a request copy; m_work changes only when
// the dialog is confirmed and the editor is not view-only.
void CDlgRcpEdit::OnPressureWarningSetting() {
    const bool view = ViewOnly();
    const bool trend = m_v.modeIndex == EditTrend;
    // A copy of m_v updated from the controls, so the rows match the screen without a full read
    // that could fail or sort the channels. atoi turns an empty mass field into 0.
    RecipeEditorValues shown = m_v;
    for (int ch = 0; ch < kChannels; ++ch) {
        shown.channelOn[ch] = IsDlgButtonChecked(kRecipeChannelIds[ch].check) != 0;
        shown.channelMass[ch] = std::atoi(GetDlgItemText(kRecipeChannelIds[ch].mass).c_str());
    }
    shown.ratio1On = IsDlgButtonChecked(1600) != 0;
    shown.ratio2On = IsDlgButtonChecked(1601) != 0;
    const auto flags = thresholdRowFlags(shown, trend, m_bBaselineHold, m_ctx.backgroundMassNo);
    std::array<int, 20> masses{};
    std::copy(std::begin(shown.channelMass), std::end(shown.channelMass), masses.begin());
    RecipeRecord& w = *m_work;

    if (m_ctx.multiAlarmFlag && trend) {
        // The request holds the five condition sets by value, so a cancelled dialog needs no
        // restoring.
        ConditionSetsRequest r;
        r.quantity = CurrentQuantity(true);
        r.rowFlags = flags;
        r.masses = masses;
        r.viewOnly = view;
        r.parent = this;
        r.idle = w.idleAlarmSet;
        r.process = w.processAlarmSet;
        r.max = w.maxAlarmSet;
        r.min = w.minAlarmSet;
        r.ave = w.aveAlarmSet;
        if (m_dialogs.RunConditionSets(r) && !view) {
            w.idleAlarmSet = r.idle;
            w.processAlarmSet = r.process;
            w.maxAlarmSet = r.max;
            w.minAlarmSet = r.min;
            w.aveAlarmSet = r.ave;
        }
    } else if (m_v.modeIndex != EditScan) {
        // Trend without multi-alarm and the modes other than Scan come here.
        SingleSetRequest r;
        r.quantity = CurrentQuantity(trend);
        r.rowFlags = flags;
        r.masses = masses;
        r.modeIndex = m_v.modeIndex;
        r.viewOnly = view;
        r.parent = this;
        r.set = w.singleAlarmSet;
        r.judgmentCount = w.judgmentCount;
        r.keepOutput = w.keepOutput;
        r.dvCloseOnly = w.dvCloseOnly;
        r.hostGate = w.hostPressureCondition;
        r.hostLimit = w.hostPressureThreshold;
        if (m_dialogs.RunSingleSet(r) && !view) {
            // Row 0 is the reserved block in front of the set: it stays.
            for (int row = 1; row < kAlarmRows; ++row) {
                std::memcpy(w.singleAlarmSet.threshold[row], r.set.threshold[row], sizeof r.set.threshold[row]);
                std::memcpy(w.singleAlarmSet.enable[row], r.set.enable[row], sizeof r.set.enable[row]);
            }
            w.judgmentCount = r.judgmentCount;
            w.keepOutput = r.keepOutput;
            w.dvCloseOnly = r.dvCloseOnly;
            w.hostPressureCondition = r.hostGate;
            w.hostPressureThreshold = r.hostLimit;
        }
    } else {
        ScanSetRequest r;
        r.quantity = CurrentQuantity(false);
        ReadAll();
        // In a scan the row number is the mass itself, from 0 to 300; scanRowFlags then marks the
        // rows for the scanned range.
        for (int m = 0; m <= 300; ++m) r.masses[std::size_t(m)] = m;
        r.rowFlags = scanRowFlags(m_v.scanFirst, m_v.scanLast);
        r.firstMass = m_v.scanFirst;
        r.lastMass = m_v.scanLast;
        r.maxMass = m_nMaxMass;
        r.viewOnly = view;
        r.parent = this;
        r.set = w.scanAlarmSet;
        r.hostGate = w.hostPressureCondition;
        r.hostLimit = w.hostPressureThreshold;
        if (m_dialogs.RunScanSet(r) && !view) {
            // Starts at 1, as for the single set, and leaves row 0 of the stored set unchanged.
            for (int row = 1; row < kScanAlarmRows; ++row) {
                std::memcpy(w.scanAlarmSet.threshold[row], r.set.threshold[row], sizeof r.set.threshold[row]);
                std::memcpy(w.scanAlarmSet.enable[row], r.set.enable[row], sizeof r.set.enable[row]);
            }
            w.scanAlarmSet.judgmentCount = r.set.judgmentCount;
            w.scanAlarmSet.keepOutput = r.set.keepOutput;
            w.hostPressureCondition = r.hostGate;
            w.hostPressureThreshold = r.hostLimit;
        }
    }
}

// Names, masses and percentages come from the context and are not copied back. The recipe stores
// which gases are active, the judgment count and the keep-output choice.
void CDlgRcpEdit::OnGasAlarmSetting() {
    const bool view = ViewOnly();
    GasAlarmRequest r;
    r.names = m_ctx.gasNames;
    std::memcpy(r.mass, m_ctx.gasMass, sizeof r.mass);
    std::memcpy(r.percent, m_ctx.gasPercent, sizeof r.percent);
    r.viewOnly = view;
    RecipeRecord& w = *m_work;
    r.judgmentCount = w.gasAlarmJudgmentCount;
    r.keepOutput = w.gasAlarmKeepOutput;
    std::copy(std::begin(w.gasActive), std::end(w.gasActive), r.active.begin());
    if (m_dialogs.RunGasAlarms(r) && !view) {
        w.gasAlarmJudgmentCount = r.judgmentCount;
        w.gasAlarmKeepOutput = r.keepOutput;
        std::copy(r.active.begin(), r.active.end(), std::begin(w.gasActive));
    }
}

void CDlgRcpEdit::OnCalculationSetting() {
    const bool view = ViewOnly();
    auto r = std::make_unique<CalculationRequest>();
    RecipeRecord& w = *m_work;
    r->calcKeepOutput = w.calcKeepOutput;
    r->calcJudgmentCount = w.calcJudgmentCount;
    std::memcpy(r->calc, w.calcDefinitions, sizeof r->calc);
    r->andKeepOutput = w.andAlarmKeepOutput;
    r->andJudgmentCount = w.andAlarmJudgmentCount;
    std::memcpy(r->andAlarms, w.andAlarmDefinitions, sizeof r->andAlarms);
    // The scan range is taken from the fields as typed, without the checks of a full read; an
    // empty field counts as 0.
    r->scanFirst = std::atoi(GetDlgItemText(1035).c_str());
    r->scanLast = std::atoi(GetDlgItemText(1038).c_str());
    r->totalPressureChecked = IsDlgButtonChecked(1149) != 0;
    r->viewOnly = view;
    // The results go to m_work, where OnOK later compares the operands with the scan range.
    if (m_dialogs.RunCalculations(*r) && !view) {
        w.calcKeepOutput = r->calcKeepOutput;
        w.calcJudgmentCount = r->calcJudgmentCount;
        std::memcpy(w.calcDefinitions, r->calc, sizeof r->calc);
        w.andAlarmKeepOutput = r->andKeepOutput;
        w.andAlarmJudgmentCount = r->andJudgmentCount;
        std::memcpy(w.andAlarmDefinitions, r->andAlarms, sizeof r->andAlarms);
    }
}

// ---------------------------------------------------------------------------
// Tooltips, painted scale, moving a control

std::string CDlgRcpEdit::ToolTipText(int id) const {
    // In modes 2 and 3 the OK button also sets the recipe, so its hint equals that of Apply.
    if (id == 1) return m_nOpenMode == 2 || m_nOpenMode == 3 ? "The recipe is saved, and set." : "The recipe is saved.";
    if (id == 1029) return "The recipe is saved, and set.";
    return {};
}

// Draws the numbers of the voltage slider, which depend on the sensor type. Font and background
// mode are put back at the end, since the device context belongs to the caller.
void CDlgRcpEdit::PaintScale(plat::ui::DC& dc) {
    plat::ui::Font font;
    font.face = "MS Sans Serif";
    font.height = 12;
    font.weight = FW_NORMAL;
    const plat::ui::Font old = dc.SelectFont(font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    if (m_v.modeIndex != EditDegas) {
        const EditorSensorType& t = Type();
        // A fixed voltage gets the full scale too, because ApplySensorType gives its slider the
        // range 20 to 70.
        if ((t.ionVoltageMin == 20 && t.ionVoltageMax == 70) || t.ionVoltageMin == t.ionVoltageMax) {
            static const char* const kLabels[] = {"20", "30", "40", "50", "60", "70"};
            // One label every 19 units: "20" starts at 58 and "70" at 153.
            for (int i = 0; i < 6; ++i) dc.TextOut(58 + 19 * i, 112, kLabels[i]);
        } else {
            dc.TextOut(60, 115, std::to_string(t.ionVoltageMin));
            dc.TextOut(155, 115, std::to_string(t.ionVoltageMax));
        }
    }
    dc.SetBkMode(oldMode);
    dc.SelectFont(old);
}

void CDlgRcpEdit::MoveControlBy(int id, int dx, int dy) {
    const plat::ui::Rect r = GetDlgItemRect(id);
    MoveDlgItem(id, {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
}

// ---------------------------------------------------------------------------
// Closing

bool CDlgRcpEdit::ReadCalibrationTexts() {
    std::string p = GetDlgItemText(1180), c = GetDlgItemText(1179);
    if (p.size() > 255) p.resize(255);
    if (c.size() > 255) c.resize(255);
    // A text left as it was shown keeps the stored value, digits beyond
    // the shown ones included.
    if (p != m_strShownPressure) m_v.calibPressure = static_cast<float>(std::strtod(p.c_str(), nullptr));
    // strtod reads up to the first character it cannot use and gives 0 when there is no number.
    if (c != m_strShownCurrent) m_v.calibCurrent = static_cast<float>(std::strtod(c.c_str(), nullptr));
    return true;
}

void CDlgRcpEdit::OnOK() {
    if (!ReadAll()) return;
    // A calculation may refer to masses that a narrower scan no longer covers. This is tested at
    // closing, because the scan range can change after the calculation was defined.
    if (m_v.modeIndex == EditScan && m_v.calcActive && calcOperandsOutsideScan(*m_work, m_v.scanFirst, m_v.scanLast)) {
        BusyGuard g(m_nBusy);
        plat::ui::AfxMessageBox("Calcuration Setting [Define] is Abnormal.", MB_OK);
        return;
    }
    // Converted after the checks have passed, just before the dialog closes; the caller's
    // StoreAllFields then finds the numbers in m_v.
    ReadCalibrationTexts();
    EndDialog(m_nOpenMode == 2 || m_nOpenMode == 3 ? kEditorStoreAndUse : kEditorStore);
}

// Stores and sets in one step, whatever the open mode; OnInitDialog leaves the button visible in
// modes 0 and 1.
void CDlgRcpEdit::OnApply() {
    if (!ReadAll()) return;
    ReadCalibrationTexts();
    EndDialog(kEditorStoreAndUse);
}

}  // namespace recipes
