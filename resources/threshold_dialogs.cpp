// Threshold dialogs 191 and 377 and the pages of the five-condition sheet.
#include "resources/threshold_dialog_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

// Right-aligned edits for dialogs 191 and 377; the sheet pages use kPageEdit, which differs only
// in lacking cs::Right.
constexpr unsigned kValueEdit = cs::TabStop | cs::Border | cs::AutoHScroll | cs::Right;
constexpr unsigned kPageEdit = cs::TabStop | cs::Border | cs::AutoHScroll;

// The columns start under the painted captions: the caption's left pixel
// falls inside its column (check box, edit, unit label) at the dialog's
// base units of 6 x 13 pixels.
constexpr int kColumnX[4] = {80, 147, 227, 307};
// One horizontal unit is 6/4 pixel and one vertical unit 13/8. Column 0 thus starts at 80 * 6 / 4
// = 120 pixels, left of its caption at 130, and the first line starts at about 48 pixels, below
// the captions at 30. If a column or the font changes, kThresholdCaptionX has to follow. The fifth
// line starts at 30 + 4 * 16 = 94 and ends at 106, clear of the ratio title at 116.
constexpr int kLineY0 = 30, kLineStep = 16;

// 191 and 377 share everything above the bottom controls; the Scan
// template's bottom sits 13 units higher.
DialogTemplate thresholdTemplate(bool scan) {
    DialogTemplate d;
    d.id = scan ? IDD_PRES_ERR_SET_SCAN : IDD_PRES_ERR_SET;
    d.caption = "Error & Warning Output Setting";
    d.fontFace = "MS Sans Serif";
    d.fontPoint = 8;
    d.cx = 396;
    d.cy = scan ? 328 : 341;
    d.style = plat::ui::ds::SysMenu;
    auto& c = d.controls;
    c.push_back({-1, ControlKind::Static, "Partial Pressure Alarm Setting", 6, 4, 150, 9, 0, {}});
    for (int line = 0; line < 5; ++line) {
        const int y = kLineY0 + line * kLineStep;
        // The same sample text goes on all five lines. Only five lines exist, so showing other
        // channels means rewriting these labels and cells, not adding controls.
        c.push_back({kThresholdLineLabelIds[line], ControlKind::Static, " CH1 100", 6, y + 1, 60, 10, cs::Sunken, {}});
        // A cell spans 65 units: check box, edit from x + 10, unit label from x + 47 to x + 65.
        // Column 0 ends at 145 and column 1 starts at 147, so there is no room to widen the unit
        // label.
        for (int l = 0; l < 4; ++l) {
            const ThresholdCellIds& id = kThresholdLineIds[line][l];
            const int x = kColumnX[l];
            c.push_back({id.check, ControlKind::CheckBox, "", x, y + 1, 10, 10, cs::TabStop, {}});
            c.push_back({id.edit, ControlKind::Edit, "", x + 10, y, 36, 12, kValueEdit, {}});
            c.push_back({id.unit, ControlKind::Static, "Pa", x + 47, y + 2, 18, 9, 0, {}});
        }
    }
    // The four buttons stand at x 376, just right of the last column, which ends at 307 + 65 =
    // 372.
    c.push_back({ID_THR_PAGE_UP, ControlKind::BitmapButton, "", 376, 30, 14, 16, cs::TabStop, {}});
    c.push_back({ID_THR_ROW_UP, ControlKind::BitmapButton, "", 376, 48, 14, 16, cs::TabStop, {}});
    c.push_back({ID_THR_ROW_DOWN, ControlKind::BitmapButton, "", 376, 66, 14, 16, cs::TabStop, {}});
    c.push_back({ID_THR_PAGE_DOWN, ControlKind::BitmapButton, "", 376, 84, 14, 16, cs::TabStop, {}});
    // Ratio block.
    c.push_back({kThresholdRatioBlockIds[0], ControlKind::Static, "Partial Pressure Ratio Alarm Setting", 6, 116, 160, 9, 0, {}});
    // Each frame surrounds one ratio row. The first covers y 127 to 144 around the edits at 130 to
    // 142, and the second lies 18 units lower, the same step as the rows.
    c.push_back({kThresholdRatioBlockIds[1], ControlKind::Static, "", 4, 127, 388, 17, cs::EtchedFrame, {}});
    c.push_back({kThresholdRatioBlockIds[2], ControlKind::Static, "", 4, 145, 388, 17, cs::EtchedFrame, {}});
    for (int r = 0; r < 2; ++r) {
        const int y = 130 + r * 18;
        c.push_back({kThresholdRatioLabelIds[r], ControlKind::Static, r == 0 ? " Ratio1" : " Ratio2", 6, y + 1, 60, 10,
                     cs::Sunken, {}});
        // Ratios have no unit, so the unit id in this table is 0 and no label is made from it.
        for (int l = 0; l < 4; ++l) {
            const ThresholdCellIds& id = kThresholdRatioIds[r][l];
            c.push_back({id.check, ControlKind::CheckBox, "", kColumnX[l], y + 1, 10, 10, cs::TabStop, {}});
            c.push_back({id.edit, ControlKind::Edit, "", kColumnX[l] + 10, y, 36, 12, kValueEdit, {}});
        }
    }
    c.push_back({-1, ControlKind::Static, "DV OPEN", 200, 180, 40, 9, cs::Hidden, {}});
    c.push_back({-1, ControlKind::Static, "DV CLOSE", 250, 180, 40, 9, cs::Hidden, {}});
    // Moves the whole bottom block and matches the difference in height. The last check box ends
    // at 318 of 328 units for Scan and at 331 of 341 otherwise, so both keep a margin of 10. A
    // control added to this block needs dy too.
    const int dy = scan ? 0 : 13;
    c.push_back({ID_THR_HOST_GATE, ControlKind::CheckBox,
                 "Alarm output only when the pressure from the host is below the threshold", 10, 276 + dy, 280, 10,
                 cs::TabStop, {}});
    c.push_back({ID_THR_HOST_LIMIT, ControlKind::Edit, "", 294, 274 + dy, 50, 12,
                 cs::TabStop | cs::Border | cs::AutoHScroll, {}});
    c.push_back({ID_THR_KEEP_OUTPUT, ControlKind::CheckBox, "Keep output", 10, 292 + dy, 60, 10, cs::TabStop, {}});
    c.push_back({ID_THR_JUDGMENT_LABEL, ControlKind::Static, "Judgment counts", 80, 293 + dy, 62, 9, 0, {}});
    c.push_back({ID_THR_JUDGMENT_COUNT, ControlKind::Edit, "", 144, 290 + dy, 30, 12, kValueEdit, {}});
    c.push_back({1, ControlKind::PushButton, "OK", 280, 298 + dy, 50, 14, cs::Default | cs::TabStop, {}});
    c.push_back({2, ControlKind::PushButton, "Cancel", 336, 298 + dy, 50, 14, cs::TabStop, {}});
    // Starts hidden, so it has to be shown by its id before a user can set it.
    c.push_back({ID_THR_DV_CLOSE_ONLY, ControlKind::CheckBox, "Only  DV-CLOSE", 10, 308 + dy, 70, 10,
                 cs::TabStop | cs::Hidden, {}});
    return d;
}

// Common start of the five sheet pages, which gives them all one size. OK and Cancel exist on the
// page but are hidden, and they are always the first two controls in the list.
DialogTemplate pageStart(int id, const char* caption) {
    DialogTemplate d;
    d.id = id;
    d.caption = caption;
    d.fontFace = "MS Shell Dlg";
    d.fontPoint = 8;
    d.cx = 466;
    d.cy = 413;
    d.style = plat::ui::ds::Child;
    d.controls.push_back({1, ControlKind::PushButton, "OK", 300, 390, 50, 14, cs::Default | cs::Hidden, {}});
    d.controls.push_back({2, ControlKind::PushButton, "Cancel", 360, 390, 50, 14, cs::Hidden, {}});
    return d;
}

// Appends the controls that end each page. 1251 and 1307 are the values of ID_THR_KEEP_OUTPUT and
// ID_THR_JUDGMENT_COUNT, but the label is 2054 here and not ID_THR_JUDGMENT_LABEL.
// kEndOfStepRowIds leaves out 2052 and 2054 in its run of edit ids, because the page uses them for
// the ratio title and this label.
void pageBottom(DialogTemplate& d) {
    d.controls.push_back({1251, ControlKind::CheckBox, "Keep output", 12, 366, 78, 12, cs::TabStop, {}});
    d.controls.push_back({2054, ControlKind::Static, "Judgment counts", 108, 368, 62, 8, 0, {}});
    d.controls.push_back({1307, ControlKind::Edit, "", 174, 366, 48, 12, kPageEdit, {}});
}

// Rows 0 to 19 are channels and touch without a gap, as the step equals the cell height of 12. Row
// 19 starts at 48 + 228 = 276 and ends at 288, which leaves space for the ratio title at 306
// before rows 20 and 21. A row above 21 would land on top of row 21.
constexpr int pageRowY(int row) { return row < 20 ? 48 + 12 * row : (row == 20 ? 324 : 337); }

DialogTemplate realTimeTemplate(int id, const char* caption) {
    DialogTemplate d = pageStart(id, caption);
    auto& c = d.controls;
    static const char* const kHeads[4] = {"Error(Low)", "Warning(Low)", "Warning(Hi)", "Error(Hi)"};
    static const int kHeadX[4] = {66, 168, 258, 348};
    // Level l runs from Error(Low) to Error(Hi), the column order of the id tables; the headings
    // take ids 1849 to 1852.
    for (int l = 0; l < 4; ++l) c.push_back({1849 + l, ControlKind::Static, kHeads[l], kHeadX[l], 18, 56, 8, 0, {}});
    c.push_back({1853, ControlKind::Static, "Partial Pressure Alarm Setting", 12, 30, 126, 8, 0, {}});
    static const int kColX[4] = {66, 162, 258, 354};
    for (int r = 0; r < 20; ++r) {
        const int y = pageRowY(r);
        c.push_back({kPageChannelLabelIds[r], ControlKind::Static, "Ch11", 24, y + 2, 40, 8, 0, {}});
        // Ids are base plus row: channel index 3 at level 1 gets check box 1917, edit 1937 and
        // unit label 1957. The blocks are 20 ids long and adjoin, so r = 20 would give check box
        // 1854 + 20 = 1874, which is already the first edit.
        for (int l = 0; l < 4; ++l) {
            c.push_back({kRealTimeCheckBase[l] + r, ControlKind::CheckBox, "", kColX[l], y, 12, 12, cs::TabStop, {}});
            c.push_back({kRealTimeEditBase[l] + r, ControlKind::Edit, "", kColX[l] + 12, y, 48, 12, kPageEdit, {}});
            // Wide enough for "mbar" and "Torr", which replace the template text.
            c.push_back({kRealTimeUnitBase[l] + r, ControlKind::Static, "Pa", kColX[l] + 62, y + 2, 22, 8, 0, {}});
        }
    }
    c.push_back({2052, ControlKind::Static, "Partial Pressure Ratio Alarm Setting", 12, 306, 150, 8, 0, {}});
    // The two ratios take rows 20 and 21 and have ids from their own table, as the channel blocks
    // are full. They get no unit label.
    for (int q = 0; q < 2; ++q) {
        const int y = pageRowY(20 + q);
        c.push_back({q == 0 ? 1142 : 1146, ControlKind::Static, q == 0 ? "Ratio1" : "Ratio2", 24, y + 2, 30, 8, 0, {}});
        for (int l = 0; l < 4; ++l) {
            const ThresholdCellIds& id = kRealTimeRatioIds[q][l];
            c.push_back({id.check, ControlKind::CheckBox, "", kColX[l], y, 12, 12, cs::TabStop, {}});
            c.push_back({id.edit, ControlKind::Edit, "", kColX[l] + 12, y, 48, 12, kPageEdit, {}});
        }
    }
    pageBottom(d);
    return d;
}

// These pages have one warning and one error limit per row instead of low and high ones. A single
// table covers all 22 rows, with the ratios as its last two entries.
DialogTemplate endOfStepTemplate(int id, const char* caption) {
    DialogTemplate d = pageStart(id, caption);
    auto& c = d.controls;
    c.push_back({1974, ControlKind::Static, "Warning", 66, 18, 48, 8, 0, {}});
    c.push_back({1975, ControlKind::Static, "Error", 168, 18, 48, 8, 0, {}});
    c.push_back({1853, ControlKind::Static, "Partial Pressure Alarm Setting", 12, 30, 126, 8, 0, {}});
    for (int r = 0; r < 22; ++r) {
        const EndOfStepRowIds& id = kEndOfStepRowIds[r];
        const int y = pageRowY(r);
        const char* label = r < 20 ? "Ch11" : (r == 20 ? "Ratio1" : "Ratio2");
        c.push_back({id.label, ControlKind::Static, label, 24, y + 2, 40, 8, 0, {}});
        c.push_back({id.warnCheck, ControlKind::CheckBox, "", 66, y, 12, 12, cs::TabStop, {}});
        c.push_back({id.warnEdit, ControlKind::Edit, "", 78, y, 48, 12, kPageEdit, {}});
        // The ratio rows have 0 as percent id, meaning no sign. Without the test they would show a
        // "%" and add controls with id 0.
        if (id.warnPercent) c.push_back({id.warnPercent, ControlKind::Static, "%", 132, y + 2, 12, 8, 0, {}});
        c.push_back({id.errCheck, ControlKind::CheckBox, "", 162, y, 12, 12, cs::TabStop, {}});
        c.push_back({id.errEdit, ControlKind::Edit, "", 174, y, 48, 12, kPageEdit, {}});
        if (id.errPercent) c.push_back({id.errPercent, ControlKind::Static, "%", 228, y + 2, 12, 8, 0, {}});
    }
    c.push_back({2052, ControlKind::Static, "Partial Pressure Ratio Alarm Setting", 12, 306, 150, 8, 0, {}});
    pageBottom(d);
    return d;
}

}  // namespace

// The dialog with the taller bottom, 341 units.
const DialogTemplate& PresErrSetTemplate() {
    static const DialogTemplate t = thresholdTemplate(false);
    return t;
}
// Has the same control ids as dialog 191, so code that works by id fits both.
const DialogTemplate& PresErrSetScanTemplate() {
    static const DialogTemplate t = thresholdTemplate(true);
    return t;
}
const DialogTemplate& RealTimeIdleTemplate() {
    static const DialogTemplate t = realTimeTemplate(IDD_PRES_ERR_IDLE, "Real Time (Idle)");
    return t;
}
// Differs from the idle page only in dialog id and caption.
const DialogTemplate& RealTimeProcessTemplate() {
    static const DialogTemplate t = realTimeTemplate(IDD_PRES_ERR_PROCESS, "Real Time (Process)");
    return t;
}
// The MAX, MIN and AVE pages share layout and control ids, so code that reads a page must know
// from the dialog which condition it holds.
const DialogTemplate& EndOfStepMaxTemplate() {
    static const DialogTemplate t = endOfStepTemplate(IDD_PRES_ERR_MAX, "End of Step (MAX)");
    return t;
}
const DialogTemplate& EndOfStepMinTemplate() {
    static const DialogTemplate t = endOfStepTemplate(IDD_PRES_ERR_MIN, "End of Step (MIN)");
    return t;
}
const DialogTemplate& EndOfStepAveTemplate() {
    static const DialogTemplate t = endOfStepTemplate(IDD_PRES_ERR_AVE, "End of Step (AVE)");
    return t;
}

}  // namespace res
