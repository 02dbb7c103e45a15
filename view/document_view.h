#pragma once
// The graph view of a document, for whatever window hosts it (the window of
// an opened data file now, the sensor window later).
#include <QWidget>

class CVarnixMVXDoc;

namespace view {

class ViewLinks;

// True for the modes whose graphs the view draws (Scan, Trend, He leak).
bool HasGraphView(const CVarnixMVXDoc& doc);

// A set-up view of `doc` (which must outlive it) as a child of `parent`;
// `links` (may be null) reaches the hosting window and the sensor.
QWidget* CreateDocumentView(CVarnixMVXDoc& doc, ViewLinks* links, QWidget* parent);

}  // namespace view
