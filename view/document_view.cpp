#include "view/document_view.h"

#include "document/varnix_doc.h"
#include "view/varnix_view.h"

namespace view {

bool HasGraphView(const CVarnixMVXDoc& doc) {
    return doc.MeasurementMode == 1 || doc.MeasurementMode == 2 || doc.MeasurementMode == 6;
}

QWidget* CreateDocumentView(CVarnixMVXDoc& doc, ViewLinks* links, QWidget* parent) {
    auto* v = new CVarnixMVXView(&doc, links, parent);
    v->setObjectName("graphView");
    v->OnInitialUpdate();
    return v;
}

}  // namespace view
