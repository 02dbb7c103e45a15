#pragma once
// "Set Line": the colour and bold flag of one trace of the Scan sub-trend
// strip, and the way to take the trace off the strip. The legend lists and
// the spectrum's double click open it through `EditTraceLine`.
#include <string>

#include "app/varnix_app.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"

namespace view {

inline constexpr int IDD_SET_LINE = 390;
inline constexpr int IDC_SET_LINE_DELETE = 1029;
inline constexpr int IDC_SET_LINE_BOLD = 2548;
inline constexpr int kSetLineTitleBytes = 32;   // 31 characters and the terminating zero

const plat::ui::DialogTemplate& SetLineTemplate();

// A title shortened to the dialog's 31 bytes, at the end of a whole
// character.
std::string SetLineTitle(const std::string& name);
// The title of a calculated value from its description field, read within
// its `size` bytes (the field need not end with a zero).
std::string SetLineTitle(const char* field, std::size_t size);
// "m/z = %ld" for a mass number.
std::string MassLineTitle(long mass);

// What the operator chose.
struct SetLineChoice {
    bool ok = false;        // left with OK (or with a confirmed Delete)
    bool deleted = false;   // "Delete" confirmed
    COLORREF colour = 0;
    int bold = 0;
};

// Runs the dialog with `title` (cut to 31 characters), the line's colour and
// bold flag and the colour chooser's 16 custom colours. The edited custom
// colours are not handed back: the program keeps its own row.
SetLineChoice RunSetLine(QWidget* parent, const std::string& title, COLORREF colour, int bold,
                         const COLORREF* customColours);

// Makes this dialog the one the legend lists and the spectrum's double click
// run (view_mouse.h), parented to the active window; `SetSetLineDialog({})`
// takes it back.
void InstallSetLineDialog();

// Runs the dialog for trace `traceId` (1..409) with `title`: colour and bold
// flag from the application's trace table, custom colours from its custom
// row. On OK the colour and bold flag are stored back for the trace; the
// custom colours edited in the dialog are not. The caller records the trace
// as selected, takes a deleted trace off the strip and redraws.
SetLineChoice EditTraceLine(QWidget* parent, CVarnixMVXApp& app, int traceId, const std::string& title);

}  // namespace view

class CDlgScanTrendSetLine : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgScanTrendSetLine(QWidget* parent = nullptr);

    COLORREF m_crLine = 0;
    COLORREF m_CustomColors[16] = {};
    char m_szTitle[view::kSetLineTitleBytes] = {};
    int m_bBold = 0;
    int m_bDelete = 0;
    plat::ui::Rect SwatchRect{40, 40, 80, 60};

    void SetTitle(const std::string& title);
    std::string Title() const;

    void OnPaint(plat::ui::DC& dc);
    void OnLButtonDblClk(plat::ui::UINT flags, plat::ui::Point p);
    void OnBold();
    void OnDelete();

protected:
    bool OnInitDialog() override;
};
