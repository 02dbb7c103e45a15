// The print and preview commands of a sensor window's view: the program's
// printer setup made into a printer, the print dialog, one page through the
// renderer of the document's mode, and the preview window over the same page.
#include <QPointer>
#include <QPrinter>
#include <QTimer>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/printing.h"
#include "view/display_commands.h"
#include "view/panels/print_page.h"
#include "view/panels/print_renderers.h"
#include "view/varnix_view.h"

using namespace plat::ui;

namespace panels {

void ApplyPrinterSetup(QPrinter& printer, const CVarnixMVXApp& app) {
    // The page model places the margins itself, measured from the printable
    // area; a PDF's printable area is the whole sheet.
    PageSetupValues page = PrinterSetupOf(app);
    page.margins = {0, 0, 0, 0};
    if (printer.printerName().isEmpty()) printer.setOutputFormat(QPrinter::PdfFormat);
    ApplyPageSetup(printer, page);
    printer.setFullPage(true);
}

bool PrintViewPage(CVarnixMVXView& v, DC& dc) {
    CVarnixMVXDoc* d = v.GetDocument();
    if (!d) return false;
    dc.SetMapMode(MM_LOMETRIC);
    const CVarnixMVXApp& app = theApp();
    const auto page = MakePrintPage(app.MarginLeft, app.MarginTop, app.MarginRight, app.MarginBottom,
                                    dc.GetDeviceCaps(HORZSIZE), dc.GetDeviceCaps(VERTSIZE));
    if (!page) return false;
    PrintRenderer r(v, *d, *page);
    switch (PageKindOf(*d)) {
    case 1: r.ScanGraph(dc); break;
    case 2: r.ScanGraphPair(dc); break;
    case 3: r.TrendGraph(dc, false); break;
    case 4: r.TrendGraph(dc, true); break;
    case 5: r.AnalogGraph(dc); break;
    default: break;   // Calibration and Degas print an empty page
    }
    return true;
}

namespace {
// The page the program's setup and margins give; none leaves no room.
bool MarginsLeaveRoom(const CVarnixMVXApp& app, int widthMm, int heightMm) {
    return MakePrintPage(app.MarginLeft, app.MarginTop, app.MarginRight, app.MarginBottom, widthMm, heightMm)
        .has_value();
}

void NoRoom() { MessageBox(kNoRoomMessage, "Print", MB_OK | MB_ICONEXCLAMATION); }
}  // namespace

void PrintView(CVarnixMVXView& v, bool withDialog) {
    CVarnixMVXDoc* d = v.GetDocument();
    if (!d) return;
    const CVarnixMVXApp& app = theApp();
    const Size sheet = PageSizeLometric(PrinterSetupOf(app));
    if (!MarginsLeaveRoom(app, sheet.cx / 10, sheet.cy / 10)) {
        NoRoom();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetup(printer, app);
    if (withDialog && !PrintDialog(printer)) return;
    PrintDC dc(&printer);
    if (!MarginsLeaveRoom(app, dc.GetDeviceCaps(HORZSIZE), dc.GetDeviceCaps(VERTSIZE))) {
        NoRoom();
        return;
    }
    const std::string title = d->PathName().empty() ? std::string("CorvaneRGA") : FileNamePart(d->PathName());
    if (!dc.StartDoc(title) || !dc.StartPage()) {
        dc.AbortDoc();
        MessageBox("The page could not be printed.", "Print", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    PrintViewPage(v, dc);
    dc.EndPage();
    dc.EndDoc();
}

void PreviewView(CVarnixMVXView& v) {
    QPointer<CVarnixMVXView> view(&v);
    const CVarnixMVXApp& app = theApp();
    // The page at 100 dpi; blank paper when the margins leave no room.
    PrintPreview preview(
        [view](DC& dc) {
            if (view) PrintViewPage(*view, dc);
        },
        PrinterSetupOf(app), v.window(), 100.0 / 25.4);
    // Follows the view's updates at most once a second and closes with it.
    QTimer follow;
    std::uint64_t seen = 0;
    auto stamp = [&]() -> std::uint64_t {
        CVarnixMVXDoc* d = view ? view->GetDocument() : nullptr;
        return d ? (std::uint64_t(d->Records.edits()) << 20) ^ std::uint64_t(d->RecordCount) : 0;
    };
    seen = stamp();
    QObject::connect(&follow, &QTimer::timeout, [&] {
        if (!view) {
            if (preview.IsModal()) preview.EndDialog(IDCANCEL);
            return;
        }
        const std::uint64_t now = stamp();
        if (now != seen) {
            seen = now;
            preview.Redraw();
        }
    });
    QObject::connect(&v, &QObject::destroyed, &preview, [&preview] {
        if (preview.IsModal()) preview.EndDialog(IDCANCEL);
    });
    follow.start(1000);
    const int answer = preview.DoModal();
    follow.stop();
    if (answer == IDOK && view && view->IsDisplayCommandEnabled(view::ID_FILE_PRINT)) PrintView(*view, true);
}

void InstallPrinting() {
    view::PrintHooks h;
    h.print = &PrintView;
    h.preview = &PreviewView;
    view::SetPrintHooks(h);
}

}  // namespace panels
