/*
 * Looks up the document of sensor 1 to 32 and returns its link adapter, bound anew on each call,
 * or null when there is none.
 */
#include "program/doc_link_adapter.h"

#include "app/varnix_app.h"
#include "document/doc_link_adapter.h"
#include "document/varnix_doc.h"

namespace startup {

sensorlink::SensorDocLink* DocLinkAdapters::Resolve(int sensor) {
    if (sensor < 1 || sensor > 32)
        return nullptr;
    CVarnixMVXDoc* doc = app_.Link[static_cast<std::size_t>(sensor)].Doc;
    if (!doc)
        return nullptr;
    doc::SensorLinkAdapter& adapter = doc->LinkAdapter();
    adapter.Bind(app_, sensor);
    return &adapter;
}

}  // namespace startup
