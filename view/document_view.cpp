#include "view/document_view.h"

#include "document/varnix_doc.h"
#include "view/varnix_view.h"

namespace view {

bool HasGraphView(const CVarnixMVXDoc& doc) {
    // Analog and Calibration files show their panels; a Degas file keeps its summary.
    const int m = doc.MeasurementMode;
    return m == 1 || m == 2 || m == 3 || m == 4 || m == 6;
}

QWidget* CreateDocumentView(CVarnixMVXDoc& doc, ViewLinks* links, QWidget* parent) {
    auto* v = new CVarnixMVXView(&doc, links, parent);
    v->setObjectName("graphView");
    v->OnInitialUpdate();
    return v;
}

}  // namespace view
