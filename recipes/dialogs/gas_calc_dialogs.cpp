/*
 * Runs the modal dialogs for the gas definitions, a recipe's gas alarm flags, its calculated
 * values and its AND alarms. A dialog edits copies held in its own members: the caller fills them,
 * runs DoModal and copies them back only on IDOK, so Cancel leaves the caller's data unchanged.
 * The paged gas dialogs redraw their rows from the table, so the page on screen must be checked or
 * stored before the page number changes. The calculation list hands one entry to a sub-dialog and
 * rebuilds its rows after a change, since the rows map to table indices. Threshold requests are
 * passed on to the installed threshold dialogs.
 */
#include "recipes/dialogs/gas_calc_dialogs.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"
#include "resources/gas_calc_resources.h"

namespace recipes {

using plat::ui::Notification;

namespace {

void showError(const std::string& text) { plat::ui::MessageBox(text, {}, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION); }

// Takes the texts as typed, without parsing them; judging them is left to checkGasPage.
GasPageTexts readPage(const plat::ui::ControlHost& h) {
    GasPageTexts p;
    for (int row = 0; row < kGasesPerPage; ++row) {
        const res::GasRowIds& ids = res::kGasRowIds[row];
        p.number[std::size_t(row)] = h.GetDlgItemText(ids.number);
        p.name[std::size_t(row)] = h.GetDlgItemText(ids.name);
        for (int k = 0; k < kGasComponents; ++k) {
            p.mass[std::size_t(row)][std::size_t(k)] = h.GetDlgItemText(ids.mass[std::size_t(k)]);
            p.percent[std::size_t(row)][std::size_t(k)] = h.GetDlgItemText(ids.percent[std::size_t(k)]);
        }
    }
    return p;
}

// Overwrites the texts of the page on screen, so anything typed there must have been dealt with
// before.
void writePage(plat::ui::ControlHost& h, const GasPageTexts& p) {
    for (int row = 0; row < kGasesPerPage; ++row) {
        const res::GasRowIds& ids = res::kGasRowIds[row];
        h.SetDlgItemText(ids.number, p.number[std::size_t(row)]);
        h.SetDlgItemText(ids.name, p.name[std::size_t(row)]);
        for (int k = 0; k < kGasComponents; ++k) {
            h.SetDlgItemText(ids.mass[std::size_t(k)], p.mass[std::size_t(row)][std::size_t(k)]);
            h.SetDlgItemText(ids.percent[std::size_t(k)], p.percent[std::size_t(row)][std::size_t(k)]);
        }
    }
}

void setArrows(plat::ui::ControlHost& h) {
    h.SetButtonBitmap(res::ID_GAS_PAGE_UP, plat::ui::MakeArrowBitmap(true, 15, 20));
    h.SetButtonBitmap(res::ID_GAS_PAGE_DOWN, plat::ui::MakeArrowBitmap(false, 15, 20));
}

// Leading decimal digits (after an optional sign), 0 without them.
int leadingInt(const std::string& s) {
    // Text such as "12abc" gives 12, and empty text gives 0. The clamp matters where long is wider
    // than int: a huge number then ends at INT_MAX instead of being cut down to unrelated low
    // bits.
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

std::string limitText(double v) {
    char buf[64];
    // Pads to ten characters with two decimals: 1e-9 becomes "1.00e-09" behind two spaces. The
    // strtod calls that read the limits back skip such leading spaces.
    std::snprintf(buf, sizeof buf, "%10.2e", v);
    return buf;
}

// The picture of a limit setting: the level lines of the limits in use, and
// the region of values that raises the alarm shaded, so that the operator
// sees which side of the limits counts. `id` is one of the four picture
// controls.
QImage limitPicture(int id, QSize size) {
    // A control that is still tiny or empty gets at least 40 by 40 pixels, so the painter has a
    // valid image and the thirds below stay apart.
    QImage img(size.expandedTo(QSize(40, 40)), QImage::Format_RGB32);
    img.fill(Qt::white);
    const int w = img.width(), h = img.height();
    // Image rows count downwards, so the higher level has the smaller number: a height of 90 puts
    // high at 30 and low at 60.
    const int high = h / 3, low = 2 * h / 3;
    QPainter p(&img);
    const QColor alarm(255, 170, 170);
    auto shade = [&](int top, int bottom) {
        p.fillRect(QRect(0, top, w, bottom - top), alarm);
        // The hatch brush paints only its lines, so the solid fill beneath it stays visible
        // between them.
        p.fillRect(QRect(0, top, w, bottom - top), QBrush(QColor(200, 0, 0), Qt::BDiagPattern));
    };
    auto level = [&](int y, const char* name) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(0, y, w, y);
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPixelSize(std::max(9, h / 8));
        p.setFont(f);
        // Clears the shading behind the name before it is drawn just above its line. With a height
        // of 120 the font is 15 pixels, and the line at 40 has its white box from row 22 to row
        // 37.
        p.fillRect(QRect(4, y - f.pixelSize() - 3, f.pixelSize() * 3, f.pixelSize() + 1), Qt::white);
        p.drawText(QRect(4, y - f.pixelSize() - 3, w - 8, f.pixelSize() + 2), Qt::AlignLeft | Qt::AlignVCenter, name);
    };
    // The order of the limits decides the first two cases: with the upper limit on top the alarm
    // lies outside the band, with the lower one on top it lies inside. An id that is not listed
    // leaves the picture plain white.
    switch (id) {
    case 2614:   // the lower limit above the upper one: the band between them
        shade(high, low);
        level(high, "Lower");
        level(low, "Upper");
        break;
    case 2615:   // above the upper and below the lower limit
        shade(0, high);
        shade(low, h);
        level(high, "Upper");
        level(low, "Lower");
        break;
    case 2616:   // above the upper limit
        shade(0, h / 2);
        level(h / 2, "Upper");
        break;
    case 2617:   // below the lower limit
        shade(h / 2, h);
        level(h / 2, "Lower");
        break;
    default:
        break;
    }
    return img;
}

}  // namespace

// --- 387 ------------------------------------------------------------------

CDlg_Gas_Define::CDlg_Gas_Define(QWidget* parent) : plat::ui::Dialog(res::GasDefineTemplate(), parent) {
    OnCommand(res::ID_GAS_PAGE_UP, &CDlg_Gas_Define::OnPageUp);
    OnCommand(res::ID_GAS_PAGE_DOWN, &CDlg_Gas_Define::OnPageDown);
}

bool CDlg_Gas_Define::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    m_nPage = 0;
    setArrows(*this);
    FillPage();
    return true;
}

// Draws from m_table alone, so a text that has not reached the table is lost when this runs.
void CDlg_Gas_Define::FillPage() { writePage(*this, fillGasPage(m_table, m_nPage)); }

bool CDlg_Gas_Define::CheckPage() {
    // m_table goes in with the typed texts because this is the only place where they can reach it.
    // A message means that the page was refused; the texts then stay on screen to be corrected.
    if (const auto msg = checkGasPage(readPage(*this), m_nPage, m_table)) {
        showError(*msg);
        return false;
    }
    return true;
}

void CDlg_Gas_Define::OnPageUp() {
    // The page limit is tested first, so pressing the arrow on the first page does nothing and
    // shows no error. A page that fails its check is not left.
    if (m_nPage <= 0 || !CheckPage()) return;
    --m_nPage;
    FillPage();
}

void CDlg_Gas_Define::OnPageDown() {
    if (m_nPage >= kGasPages - 1 || !CheckPage()) return;
    ++m_nPage;
    FillPage();
}

void CDlg_Gas_Define::OnOK() {
    // Checking the page on screen is enough, because the other visited pages had to pass the same
    // check before they were left.
    if (CheckPage()) EndDialog(plat::ui::IDOK);
}

// --- 388 ------------------------------------------------------------------

CDlg_Gas_Define_ForRecipe::CDlg_Gas_Define_ForRecipe(QWidget* parent)
    : plat::ui::Dialog(res::GasDefineForRecipeTemplate(), parent) {
    OnCommand(res::ID_GAS_PAGE_UP, &CDlg_Gas_Define_ForRecipe::OnPageUp);
    OnCommand(res::ID_GAS_PAGE_DOWN, &CDlg_Gas_Define_ForRecipe::OnPageDown);
}

void CDlg_Gas_Define_ForRecipe::DoDataExchange(plat::ui::DataExchange& dx) {
    plat::ui::DDX_Check(&dx, 1251, m_nKeepOutput);
    plat::ui::DDX_Text(&dx, 1307, m_nJudgementCounts);
    // Judges m_nJudgementCounts, so it has to follow the transfer that fills it.
    plat::ui::DDV_MinMaxInt(&dx, 1307, m_nJudgementCounts, 1, 100);
}

bool CDlg_Gas_Define_ForRecipe::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    m_nPage = 0;
    setArrows(*this);
    FillPage();
    return true;
}

void CDlg_Gas_Define_ForRecipe::FillPage() {
    writePage(*this, fillGasPage(m_table, m_nPage));
    for (int row = 0; row < kGasesPerPage; ++row) {
        // The flags are indexed by gas, not by row: with eight rows to a page, row 2 of page 1 is
        // gas 10.
        const int gas = m_nPage * kGasesPerPage + row;
        // The box shows what activeBoxFor makes of the gas definition, the stored flag and the
        // view mode, which need not be the stored flag itself.
        const ActiveBox box = activeBoxFor(m_table, gas, m_active[std::size_t(gas)], m_bViewOnly != 0);
        EnableDlgItem(res::kGasRowIds[row].active, box.enabled);
        CheckDlgButton(res::kGasRowIds[row].active, box.checked ? 1 : 0);
    }
    // In view mode the count stays readable in a read-only edit, while the check box has to be
    // disabled to keep its state.
    if (m_bViewOnly) {
        SetReadOnly(1307, true);
        EnableDlgItem(1251, false);
    }
}

void CDlg_Gas_Define_ForRecipe::StoreActive() {
    // Viewing never changes the stored flags.
    if (m_bViewOnly) return;
    for (int row = 0; row < kGasesPerPage; ++row) {
        const int gas = m_nPage * kGasesPerPage + row;
        // Disabled boxes are read too. If activeBoxFor showed a gas as unchecked, its flag becomes
        // 0 once the page is stored.
        m_active[std::size_t(gas)] = IsDlgButtonChecked(res::kGasRowIds[row].active) == 1 ? 1 : 0;
    }
}

void CDlg_Gas_Define_ForRecipe::OnPageUp() {
    if (m_nPage <= 0) return;
    UpdateData(true);   // a bad count is reported; the page changes all the same
    // The boxes are filed under m_nPage, so this must come before the page changes. In the other
    // order, the boxes of page 1 would overwrite the flags of page 0.
    StoreActive();
    --m_nPage;
    FillPage();
}

void CDlg_Gas_Define_ForRecipe::OnPageDown() {
    if (m_nPage >= kGasPages - 1) return;
    UpdateData(true);
    // Same order as in OnPageUp: store under the old page number, then move on and redraw.
    StoreActive();
    ++m_nPage;
    FillPage();
}

void CDlg_Gas_Define_ForRecipe::OnOK() {
    // Only the page on screen is still unsaved, as the page commands stored the others on the way.
    // The base class handles the rest of the closing.
    StoreActive();
    plat::ui::Dialog::OnOK();
}

// --- 396 ------------------------------------------------------------------

CDlg_Calc_Set_Sub::CDlg_Calc_Set_Sub(const std::vector<std::string>& gasNames, QWidget* parent)
    : plat::ui::Dialog(res::CalcSetSubTemplate(), parent), gasNames_(gasNames) {
    // Both limits share their handlers, which tell upper from lower by the control id: box 2605
    // belongs to edit 2603, and box 2606 to edit 2604.
    OnNotify(2605, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnLimitCheck(2605); });
    OnNotify(2606, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnLimitCheck(2606); });
    OnNotify(2603, Notification::EditChange, [this](plat::ui::NotifyInfo&) { OnLimitEdit(2603); });
    OnNotify(2604, Notification::EditChange, [this](plat::ui::NotifyInfo&) { OnLimitEdit(2604); });
}

bool CDlg_Calc_Set_Sub::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    // Filling the edits below can raise change notices. While this is false OnLimitEdit ignores
    // them, so the formatted text is not parsed back into m_calc during setup.
    ready_ = false;
    LimitText(2601, kCalcTextMax);
    LimitText(2602, kCalcTextMax);
    SetDlgItemText(2601, fieldText(m_calc.description));
    SetDlgItemText(2602, fieldText(m_calc.formula));
    SetDlgItemText(2603, limitText(m_calc.upperLimit));
    SetDlgItemText(2604, limitText(m_calc.lowerLimit));
    CheckDlgButton(2605, m_calc.upperAlarmMode != 0);
    CheckDlgButton(2606, m_calc.lowerAlarmMode != 0);
    // A limit can be edited only while its alarm is on; OnLimitCheck keeps this rule when the box
    // is clicked.
    EnableDlgItem(2603, m_calc.upperAlarmMode != 0);
    EnableDlgItem(2604, m_calc.lowerAlarmMode != 0);
    for (int id : res::kLimitPictureIds)
        if (QWidget* picture = GetDlgItem(id)) SetStaticBitmap(id, limitPicture(id, picture->contentsRect().size()));
    // One box serves both limits and is ticked when either mode is 1. Modes 0 and 1 tick it, while
    // another non-zero mode beside 0 leaves it clear.
    CheckDlgButton(2613, m_calc.upperAlarmMode == 1 || m_calc.lowerAlarmMode == 1);
    const std::vector<std::string> entries = operandListEntries(m_spec, gasNames_);
    for (int k = 0; k < 5; ++k) {
        const int id = res::kOperandListIds[k];
        for (const auto& e : entries) AddString(id, e);
        // The list must be filled before its selection is set. operandItemFor turns the stored
        // operand into a list position, and OnOK goes the opposite way with operandFromItem.
        SetCurSel(id, operandItemFor(m_spec, m_calc.operand[k]));
    }
    UpdatePicture();
    // Comes after the normal setup because it overrides the enabled states set there.
    if (m_bViewOnly) {
        for (int id : res::kOperandListIds) EnableDlgItem(id, false);
        for (int id : {2605, 2606, 2613}) EnableDlgItem(id, false);
        for (int id : {2601, 2602, 2603, 2604}) SetReadOnly(id, true);
    }
    ready_ = true;
    return true;
}

void CDlg_Calc_Set_Sub::OnLimitCheck(int box) {
    const bool on = IsDlgButtonChecked(box) == 1;
    // Follows the box at once, so a limit that is switched off cannot be typed into.
    EnableDlgItem(box == 2605 ? 2603 : 2604, on);
    (box == 2605 ? m_calc.upperAlarmMode : m_calc.lowerAlarmMode) = on ? 1 : 0;
    // The 0 or 1 just stored is provisional and serves the picture, which asks only whether a mode
    // is non-zero. OnOK works out the final modes from the three boxes.
    UpdatePicture();
}

void CDlg_Calc_Set_Sub::OnLimitEdit(int edit) {
    if (!ready_) return;
    // Runs on each change while typing, so unfinished input is normal: "1e-" reads as 1 and an
    // empty edit as 0, without a message.
    const float v = static_cast<float>(std::strtod(GetDlgItemText(edit).c_str(), nullptr));
    (edit == 2603 ? m_calc.upperLimit : m_calc.lowerLimit) = v;
    UpdatePicture();
}

void CDlg_Calc_Set_Sub::UpdatePicture() {
    const int shown = limitPictureId(m_calc.upperAlarmMode != 0, m_calc.lowerAlarmMode != 0, m_calc.upperLimit,
                                     m_calc.lowerLimit);
    // At most the one matching picture is shown; if the id matches none of them, they are all
    // hidden.
    for (int id : res::kLimitPictureIds) ShowDlgItem(id, id == shown);
}

int CDlg_Calc_Set_Sub::VisiblePicture() const {
    // Asks the controls themselves, so the answer is what is on screen and not a fresh calculation
    // from m_calc.
    for (int id : res::kLimitPictureIds)
        if (IsDlgItemVisible(id)) return id;
    return 0;
}

void CDlg_Calc_Set_Sub::OnOK() {
    const std::string description = GetDlgItemText(2601);
    const std::string formula = GetDlgItemText(2602);
    std::array<int, 5> operands{};
    std::array<bool, 5> defined{};
    for (int k = 0; k < 5; ++k) {
        // The stored operand is passed along with the list position, so operandFromItem can take
        // it into account. A result of 0 counts as an undefined operand in the check below.
        operands[std::size_t(k)] = operandFromItem(m_spec, GetCurSel(res::kOperandListIds[k]), m_calc.operand[k]);
        defined[std::size_t(k)] = operands[std::size_t(k)] != 0;
    }
    // The description, formula and operands are still in local variables here, so a refused entry
    // leaves those in m_calc as they were and the dialog stays open.
    if (const auto msg = checkCalcEntry(description, formula, defined, m_spec.firstMass, m_spec.lastMass)) {
        showError(*msg);
        return;
    }
    setFieldText(m_calc.description, description);
    setFieldText(m_calc.formula, formula);
    m_calc.defined = 1;
    for (int k = 0; k < 5; ++k) m_calc.operand[k] = operands[std::size_t(k)];
    // Both limits are read whether or not their alarm is on, so a value is kept while its alarm is
    // switched off.
    m_calc.upperLimit = static_cast<float>(std::strtod(GetDlgItemText(2603).c_str(), nullptr));
    m_calc.lowerLimit = static_cast<float>(std::strtod(GetDlgItemText(2604).c_str(), nullptr));
    // Replaces the provisional modes from OnLimitCheck, now that box 2613 is taken into account as
    // well.
    const AlarmModes modes =
        alarmModesFrom(IsDlgButtonChecked(2605) == 1, IsDlgButtonChecked(2606) == 1, IsDlgButtonChecked(2613) == 1);
    m_calc.upperAlarmMode = modes.upper;
    m_calc.lowerAlarmMode = modes.lower;
    EndDialog(plat::ui::IDOK);
}

// --- 397 ------------------------------------------------------------------

CDlg_CalcAndAlarmSet::CDlg_CalcAndAlarmSet(QWidget* parent) : plat::ui::Dialog(res::AndAlarmSetTemplate(), parent) {}

bool CDlg_CalcAndAlarmSet::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    LimitText(2601, kCalcTextMax);
    LimitText(2602, kCalcTextMax);
    SetDlgItemText(2601, fieldText(m_alarm.description));
    SetDlgItemText(2602, fieldText(m_alarm.formula));
    return true;
}

void CDlg_CalcAndAlarmSet::OnOK() {
    const std::string description = GetDlgItemText(2601);
    const std::string formula = GetDlgItemText(2602);
    // Stands in when the caller set no m_calcs: a zeroed table in which no value is defined, so
    // the check gets a table in either case.
    static const CalcDefinition none[kCalcEntries] = {};
    if (const auto msg = checkAndEntry(description, formula, m_calcs ? m_calcs : none)) {
        showError(*msg);
        return;
    }
    setFieldText(m_alarm.description, description);
    setFieldText(m_alarm.formula, formula);
    // Marks the entry as in use; FillLists and the final check in CDlg_Calc_Set skip entries where
    // this is 0.
    m_alarm.defined = 1;
    EndDialog(plat::ui::IDOK);
}

// --- 395 ------------------------------------------------------------------

CDlg_Calc_Set::CDlg_Calc_Set(const std::vector<std::string>& gasNames, QWidget* parent)
    : plat::ui::Dialog(res::CalcSetTemplate(), parent), gasNames_(gasNames) {
    OnCommand(1029, &CDlg_Calc_Set::OnAddCalc);
    OnCommand(2437, &CDlg_Calc_Set::OnDeleteCalc);
    OnCommand(1030, &CDlg_Calc_Set::OnAddAnd);
    OnCommand(2438, &CDlg_Calc_Set::OnDeleteAnd);
    // In this dialog 2600 and 2601 are the two lists, while in the sub-dialogs 2601 is the
    // description edit. A double click on a row opens its entry.
    OnCommand(2600, Notification::ItemDblClick, &CDlg_Calc_Set::OnEditCalc);
    OnCommand(2601, Notification::ItemDblClick, &CDlg_Calc_Set::OnEditAnd);
}

bool CDlg_Calc_Set::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetDlgItemText(1307, std::to_string(m_req.calcJudgmentCount));
    SetDlgItemText(1309, std::to_string(m_req.andJudgmentCount));
    CheckDlgButton(1251, m_req.calcKeepOutput != 0);
    CheckDlgButton(1252, m_req.andKeepOutput != 0);
    FillLists();
    return true;
}

void CDlg_Calc_Set::FillLists() {
    LvSetColumns(2600, {{"No.", 50, 0}, {"Description", 120, 0}, {"Fomula", 120, 0}, {"Upper", 70, 0},
                        {"Lower", 70, 0}, {"Output", 50, 0}});
    LvSetColumns(2601, {{"No.", 50, 0}, {"Description", 120, 0}, {"Fomula", 120, 0}});
    LvDeleteAllItems(2600);
    LvDeleteAllItems(2601);
    // The row maps are rebuilt together with the lists; a map left over from before would make
    // edit and delete act on the wrong entry.
    calcRows_.clear();
    andRows_.clear();
    for (int i = 0; i < kCalcEntries; ++i) {
        if (m_req.calc[i].defined == 0) continue;
        const auto t = calcRowTexts(m_req.calc[i], i + 1);
        const int item = LvInsertItem(2600, -1, t[0]);
        for (int c = 1; c < 6; ++c) LvSetItemText(2600, item, c, t[std::size_t(c)]);
        // Undefined entries get no row, so row and table index differ. With entries 0, 2 and 5
        // defined the map is {0, 2, 5}: row 1 stands for entry 2 and is numbered 3.
        calcRows_.push_back(i);
    }
    for (int i = 0; i < kCalcEntries; ++i) {
        if (m_req.andAlarms[i].defined == 0) continue;
        const auto t = andRowTexts(m_req.andAlarms[i], i + 1);
        const int item = LvInsertItem(2601, -1, t[0]);
        for (int c = 1; c < 3; ++c) LvSetItemText(2601, item, c, t[std::size_t(c)]);
        andRows_.push_back(i);
    }
    const bool edit = !m_req.viewOnly;
    // A negative index means that there is no place for another entry, so Add is disabled. Delete
    // stays enabled without a selection, as its handler checks for one.
    EnableDlgItem(1029, edit && calcAddIndex(m_req.calc) >= 0);
    EnableDlgItem(2437, edit);
    EnableDlgItem(1030, edit && andAddIndex(m_req.andAlarms) >= 0);
    EnableDlgItem(2438, edit);
}

void CDlg_Calc_Set::OnAddCalc() {
    const int idx = calcAddIndex(m_req.calc);
    // Repeats the conditions that enable the button, so that a negative index can never reach the
    // table below.
    if (idx < 0 || m_req.viewOnly) return;
    CDlg_Calc_Set_Sub sub(gasNames_, this);
    sub.m_calc = newCalcDefinition();
    sub.m_spec = m_spec;
    if (sub.DoModal() != plat::ui::IDOK) return;
    m_req.calc[idx] = sub.m_calc;
    FillLists();
}

void CDlg_Calc_Set::OnEditCalc() {
    const int row = LvGetNextSelected(2600);
    // No selection gives a negative row. The upper bound keeps the row inside the map that
    // FillLists built.
    if (row < 0 || row >= static_cast<int>(calcRows_.size())) return;
    const int idx = calcRows_[std::size_t(row)];
    CDlg_Calc_Set_Sub sub(gasNames_, this);
    sub.m_calc = m_req.calc[idx];
    sub.m_spec = m_spec;
    sub.m_bViewOnly = m_req.viewOnly;
    // In view mode the entry can still be opened for reading, but its result is dropped even after
    // OK.
    if (sub.DoModal() != plat::ui::IDOK || m_req.viewOnly) return;
    m_req.calc[idx] = sub.m_calc;
    FillLists();
}

void CDlg_Calc_Set::OnDeleteCalc() {
    const int row = LvGetNextSelected(2600);
    if (row < 0 || row >= static_cast<int>(calcRows_.size()) || m_req.viewOnly) return;
    // The AND alarms are passed in as well, since their formulas are checked against these values.
    // A returned message means refusal, and the list is then left as it is.
    if (const auto msg = deleteCalc(m_req.calc, m_req.andAlarms, calcRows_[std::size_t(row)])) {
        showError(*msg);
        return;
    }
    FillLists();
}

void CDlg_Calc_Set::OnAddAnd() {
    const int idx = andAddIndex(m_req.andAlarms);
    if (idx < 0 || m_req.viewOnly) return;
    CDlg_CalcAndAlarmSet sub(this);
    // Points into this dialog's own table, which outlives the modal sub-dialog, so the formula is
    // checked against the values as edited so far.
    sub.m_calcs = m_req.calc;
    if (sub.DoModal() != plat::ui::IDOK) return;
    m_req.andAlarms[idx] = sub.m_alarm;
    FillLists();
}

void CDlg_Calc_Set::OnEditAnd() {
    const int row = LvGetNextSelected(2601);
    // Unlike a calculated value, an AND alarm is not opened at all in view mode.
    if (row < 0 || row >= static_cast<int>(andRows_.size()) || m_req.viewOnly) return;
    const int idx = andRows_[std::size_t(row)];
    CDlg_CalcAndAlarmSet sub(this);
    sub.m_alarm = m_req.andAlarms[idx];
    sub.m_calcs = m_req.calc;
    if (sub.DoModal() != plat::ui::IDOK) return;
    m_req.andAlarms[idx] = sub.m_alarm;
    FillLists();
}

void CDlg_Calc_Set::OnDeleteAnd() {
    const int row = LvGetNextSelected(2601);
    if (row < 0 || row >= static_cast<int>(andRows_.size()) || m_req.viewOnly) return;
    deleteAndAlarm(m_req.andAlarms, andRows_[std::size_t(row)]);
    // The table has changed, so the rows and their map must be built again before the next command
    // uses them.
    FillLists();
}

void CDlg_Calc_Set::OnOK() {
    for (int i = 0; i < kCalcEntries; ++i) {
        if (m_req.andAlarms[i].defined == 0) continue;
        // A formula was checked when it was entered, but the calculated values may have been
        // edited since. The first one that no longer passes is reported and keeps the dialog open,
        // with the counts and flags below not yet taken.
        if (const auto msg = checkAndFormula(fieldText(m_req.andAlarms[i].formula), m_req.calc)) {
            showError(*msg);
            return;
        }
    }
    // At most 31 characters are looked at, and reading stops at the first non-digit: "10 x" gives
    // 10.
    m_req.calcJudgmentCount = leadingInt(GetDlgItemText(1307).substr(0, 31));
    m_req.andJudgmentCount = leadingInt(GetDlgItemText(1309).substr(0, 31));
    m_req.calcKeepOutput = IsDlgButtonChecked(1251) == 1;
    m_req.andKeepOutput = IsDlgButtonChecked(1252) == 1;
    EndDialog(plat::ui::IDOK);
}

// --- runners --------------------------------------------------------------

bool GasCalcSettingDialogs::RunSingleSet(SingleSetRequest& r) {
    ThresholdSettingDialogs* d = InstalledThresholdSettingDialogs();
    // With no threshold dialogs installed the answer is false, which the caller sees as Cancel.
    // The next two runners do the same.
    return d != nullptr && d->RunSingleSet(r);
}

bool GasCalcSettingDialogs::RunScanSet(ScanSetRequest& r) {
    ThresholdSettingDialogs* d = InstalledThresholdSettingDialogs();
    return d != nullptr && d->RunScanSet(r);
}

bool GasCalcSettingDialogs::RunConditionSets(ConditionSetsRequest& r) {
    ThresholdSettingDialogs* d = InstalledThresholdSettingDialogs();
    return d != nullptr && d->RunConditionSets(r);
}

bool GasCalcSettingDialogs::RunGasAlarms(GasAlarmRequest& r) {
    CDlg_Gas_Define_ForRecipe dlg(parent_);
    for (int g = 0; g < 32; ++g) {
        // The name field is 16 bytes. A name of 5 characters is followed by 11 zero bytes; one of
        // 16 or more fills the field and leaves no terminating zero.
        std::memset(dlg.m_table.Name[g], 0, 16);
        std::memcpy(dlg.m_table.Name[g], r.names[std::size_t(g)].data(), std::min<std::size_t>(16, r.names[std::size_t(g)].size()));
        for (int k = 0; k < 5; ++k) {
            dlg.m_table.MassNo[g][k] = r.mass[g][k];
            dlg.m_table.Percent[g][k] = r.percent[g][k];
        }
    }
    dlg.m_nKeepOutput = r.keepOutput;
    dlg.m_nJudgementCounts = r.judgmentCount;
    dlg.m_active = r.active;
    dlg.m_bViewOnly = r.viewOnly ? 1 : 0;
    if (dlg.DoModal() != plat::ui::IDOK) return false;
    // Only what this dialog can change goes back; the names, masses and percentages were copied in
    // for display.
    r.keepOutput = dlg.m_nKeepOutput;
    r.judgmentCount = dlg.m_nJudgementCounts;
    r.active = dlg.m_active;
    return true;
}

bool GasCalcSettingDialogs::RunCalculations(CalculationRequest& r) {
    auto dlg = std::make_unique<CDlg_Calc_Set>(gasNames_, parent_);
    dlg->m_req = r;
    // Filled by position, so these four values must keep the order of the members of
    // OperandListSpec.
    dlg->m_spec = {r.scanFirst, r.scanLast, r.totalPressureChecked, hostPressure_};
    if (dlg->DoModal() != plat::ui::IDOK) return false;
    r = dlg->m_req;
    return true;
}

bool RunGasDefinitions(PeakAlarmEntry& table, QWidget* parent) {
    CDlg_Gas_Define dlg(parent);
    dlg.m_table = table;
    // Pages accepted along the way changed only the dialog's copy, so Cancel discards them too.
    if (dlg.DoModal() != plat::ui::IDOK) return false;
    table = dlg.m_table;
    return true;
}

}  // namespace recipes
