// The printed Scan pages and the printed Analog page.
#include "document/varnix_doc.h"
#include "view/panels/print_renderers.h"
#include "view/varnix_view.h"

using namespace plat::ui;

namespace panels {

void PrintRenderer::ScanGraph(DC& dc) { (void)dc; }
void PrintRenderer::ScanGraphPair(DC& dc) { (void)dc; }
void PrintRenderer::AnalogGraph(DC& dc) { (void)dc; }

}  // namespace panels
