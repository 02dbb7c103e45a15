// "Set Line" dialog (see set_line_dialog.h).
#include "view/set_line_dialog.h"

#include <QApplication>
#include <algorithm>
#include <cstring>

#include "platform/core/cformat.h"
#include "platform/core/encoding.h"
#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_hooks.h"
#include "view/view_mouse.h"

namespace view {

// Runs a modal editor for one trace's colour and bold flag, with a button that deletes the trace.
// The dialog works on its own copies: RunSetLine seeds them before DoModal, the handlers change
// them, and they are read back only when the dialog ends with OK. EditTraceLine then stores the
// result in the application's trace tables, while the handler set by InstallSetLineDialog stores
// it in its request. A confirmed delete also ends with OK, so callers must look at the deleted
// flag as well as at ok.
const plat::ui::DialogTemplate& SetLineTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        using plat::ui::ControlKind;
        namespace cs = plat::ui::cs;
        plat::ui::DialogTemplate d;
        d.id = IDD_SET_LINE;
        d.caption = "Set Line";
        d.fontFace = "MS UI Gothic";
        d.fontPoint = 12;
        d.cx = 144;
        d.cy = 67;
        d.style = plat::ui::ds::SysMenu;
        auto& c = d.controls;
        c.push_back({-1, ControlKind::Static, "Color", 20, 8, 30, 10});
        c.push_back({-1, ControlKind::Static, "Bold", 64, 8, 30, 10});
        c.push_back({IDC_SET_LINE_BOLD, ControlKind::CheckBox, "", 68, 13, 12, 12, cs::TabStop});
        c.push_back({IDC_SET_LINE_DELETE, ControlKind::PushButton, "Delete", 96, 6, 42, 14, cs::TabStop});
        c.push_back({plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 96, 26, 42, 14, cs::TabStop});
        c.push_back({plat::ui::IDOK, ControlKind::PushButton, "OK", 96, 46, 42, 14, cs::Default | cs::TabStop});
        return d;
    }();
    return t;
}

// SetTitle relies on this bound of 31 bytes when it copies the result into the 32-byte m_szTitle.
std::string SetLineTitle(const std::string& name) {
    // Cut at a character's end: half a character would show as garbage in
    // the caption and the delete question.
    return name.substr(0, plat::characterPrefix(name, kSetLineTitleBytes - 1));
}

// A null field gives an empty title; strnlen stops at `size`, so a field filled to its last byte
// is not read past its end.
std::string SetLineTitle(const char* field, std::size_t size) {
    return field ? SetLineTitle(std::string(field, strnlen(field, size))) : std::string();
}

std::string MassLineTitle(long mass) { return plat::cformat("m/z = %ld", mass); }

SetLineChoice RunSetLine(QWidget* parent, const std::string& title, COLORREF colour, int bold,
                         const COLORREF* customColours) {
    CDlgScanTrendSetLine dlg(parent);
    dlg.SetTitle(title);
    dlg.m_crLine = colour;
    dlg.m_bBold = bold;
    // Exactly 16 entries are read, so a non-null array must hold that many; with null the dialog
    // keeps its row of zeros.
    if (customColours) std::copy(customColours, customColours + 16, dlg.m_CustomColors);
    // The default choice carries colour 0 and bold 0, which are not the trace's values, so ok must
    // be tested before they are used.
    if (dlg.DoModal() != plat::ui::IDOK) return {};
    return {true, dlg.m_bDelete != 0, dlg.m_crLine, dlg.m_bBold};
}

void InstallSetLineDialog() {
    SetSetLineDialog([](SetLineRequest& r) {
        const SetLineChoice c = RunSetLine(plat::ui::PromptOwner(), r.title, r.color, r.bold, r.customColors);
        if (!c.ok) return false;
        r.color = c.colour;
        r.bold = c.bold;
        r.deleted = c.deleted;
        return true;
    });
}

SetLineChoice EditTraceLine(QWidget* parent, CVarnixMVXApp& app, int traceId, const std::string& title) {
    // An id outside the table gets the same answer as Cancel, without the dialog opening.
    if (traceId < 0 || traceId >= kTraceIds) return {};
    const SetLineChoice out = RunSetLine(parent, title, app.TraceColor[traceId], app.TraceBold[traceId], app.CustomColors);
    if (!out.ok) return out;
    // This also runs after a confirmed delete, so a colour changed before pressing Delete is still
    // kept for the trace.
    app.TraceColor[traceId] = out.colour;
    app.TraceBold[traceId] = out.bold;
    return out;
}

}  // namespace view

CDlgScanTrendSetLine::CDlgScanTrendSetLine(QWidget* parent) : plat::ui::Dialog(view::SetLineTemplate(), parent) {
    OnCommand(view::IDC_SET_LINE_DELETE, &CDlgScanTrendSetLine::OnDelete);
    OnCommand(view::IDC_SET_LINE_BOLD, &CDlgScanTrendSetLine::OnBold);
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { OnPaint(dc); });
    plat::ui::SetMouseHandler(this, plat::ui::MouseMessage::LButtonDblClk,
                              [this](plat::ui::UINT flags, plat::ui::Point p) { OnLButtonDblClk(flags, p); });
}

void CDlgScanTrendSetLine::SetTitle(const std::string& title) {
    const std::string cut = view::SetLineTitle(title);
    // The zero fill ends the text and wipes what a longer earlier title would leave behind.
    std::memset(m_szTitle, 0, sizeof m_szTitle);
    std::memcpy(m_szTitle, cut.data(), cut.size());
}

std::string CDlgScanTrendSetLine::Title() const { return std::string(m_szTitle, strnlen(m_szTitle, sizeof m_szTitle)); }

bool CDlgScanTrendSetLine::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(Title());
    m_bDelete = 0;
    // Any nonzero bold flag shows as checked, but m_bBold itself becomes 0 or 1 only once the box
    // is clicked.
    CheckDlgButton(view::IDC_SET_LINE_BOLD, m_bBold ? 1 : 0);
    return true;
}

void CDlgScanTrendSetLine::OnPaint(plat::ui::DC& dc) {
    SwatchRect = {40, 40, 80, 60};
    dc.FillSolidRect(SwatchRect, m_crLine);
    dc.DrawEdge(SwatchRect, plat::ui::EDGE_SUNKEN);
}

void CDlgScanTrendSetLine::OnLButtonDblClk(plat::ui::UINT flags, plat::ui::Point p) {
    (void)flags;
    // The right and bottom edges count as inside: with the swatch at 40, 40, 80, 60 a double click
    // at (80, 60) opens the chooser and one at (81, 60) does not.
    if (p.x >= SwatchRect.left && p.x <= SwatchRect.right && p.y >= SwatchRect.top && p.y <= SwatchRect.bottom) {
        plat::ui::ChooserRequest r;
        r.kind = plat::ui::ChooserKind::Colour;
        r.colour = m_crLine;
        r.customColours.assign(std::begin(m_CustomColors), std::end(m_CustomColors));
        const plat::ui::ChooserResult res = plat::ui::Prompts().Choose(r);
        if (res.ok) {
            m_crLine = res.colour;
            // A shorter returned row leaves the remaining custom colours as they were.
            for (std::size_t i = 0; i < 16 && i < res.customColours.size(); ++i) m_CustomColors[i] = res.customColours[i];
        }
    }
    plat::ui::InvalidateWindow(this);
}

void CDlgScanTrendSetLine::OnBold() { m_bBold = IsDlgButtonChecked(view::IDC_SET_LINE_BOLD) ? 1 : 0; }

void CDlgScanTrendSetLine::OnDelete() {
    const std::string text = plat::cformat("Delete from trend graph? [%s]", Title().c_str());
    if (plat::ui::MessageBox(text, "", plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) return;
    // Closing with IDOK is what brings the flag to the caller; RunSetLine would drop it after any
    // other result.
    m_bDelete = 1;
    EndDialog(plat::ui::IDOK);
}
