#pragma once
// The colour chooser with its row of 16 custom colours, the page set-up that
// returns margins and orientation, and a one-page print preview. All go
// through the prompt service (prompts.h), so scripts and unattended runs
// answer them like any box; call them on the GUI thread.
//
//   if (auto c = ChooseColour(m_Colors[i], app.CustomColors)) { m_Colors[i] = *c; SetModified(); }
//
//   PageSetupValues page;
//   page.margins = {app.MarginLeft, app.MarginTop, app.MarginRight, app.MarginBottom};  // 1/1000 inch
//   if (PageSetupDialog(page)) { app.MarginLeft = page.margins.left; ... }
//
//   PrintPreview preview([&](DC& dc) { RenderPage(dc); }, page);
//   if (preview.DoModal() == IDOK) PrintNow();   // "Print..." pressed
#include <QImage>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"

class QPrinter;

namespace plat::ui {

class DC;

// The colour dialog with `custom` as its custom-colour row. On OK returns the
// colour and leaves the row as the person left it; on Cancel returns nullopt
// and leaves `custom` alone.
std::optional<COLORREF> ChooseColour(COLORREF initial, COLORREF (&custom)[16]);
std::optional<COLORREF> ChooseColour(COLORREF initial, std::array<COLORREF, 16>& custom);

// The page set-up dialog proposing `values`; on OK they hold the choice.
bool PageSetupDialog(PageSetupValues& values);
// `values` applied to a printer (paper, orientation, margins).
void ApplyPageSetup(QPrinter& printer, const PageSetupValues& values);
PageSetupValues ReadPageSetup(const QPrinter& printer);

// The page in 0.1 mm (width, height) after orientation.
Size PageSizeLometric(const PageSetupValues& page);

// A surface for previewing one page: `dotsPerMm` pixels per millimetre, white,
// so that DC + SetMapMode(MM_LOMETRIC) gives the printout's coordinates and
// GetDeviceCaps the page's size in millimetres.
QImage MakePreviewPage(const PageSetupValues& page, double dotsPerMm = 2.0);

// Template id of the preview window in the box log ("Print Preview").
inline constexpr int IDD_PRINT_PREVIEW = 0x7A01;
inline constexpr int IDC_PREVIEW_PAGE = 0x7A02;

namespace detail {
struct PreviewTemplateHolder {
    DialogTemplate previewTemplate;
};
}  // namespace detail

// A modal window showing one page drawn by `render` (0.1 mm units, y up from
// the top-left corner, as on PrintDC), with "Print..." (IDOK) and "Close"
// (IDCANCEL). The render runs again on each Redraw().
class PrintPreview : private detail::PreviewTemplateHolder, public Dialog {
public:
    using Render = std::function<void(DC& dc)>;
    PrintPreview(Render render, const PageSetupValues& page, QWidget* parent = nullptr, double dotsPerMm = 2.0);
    const QImage& PageImage() const { return page_; }
    void Redraw();

protected:
    bool OnInitDialog() override;

private:
    void placeOnScreen();

    Render render_;
    PageSetupValues setup_;
    double dotsPerMm_;
    QImage page_;
};

}  // namespace plat::ui
