/*
 * Puts one document read from a file into a child window that takes ownership of it. The
 * constructor chooses the content once, either the graph view or a read-only text box, and holds
 * both kinds through the same pointer. Caption and summary texts come from static functions that
 * only read the document, so they also work without a window.
 */
#include "app/startup/data_file_window.h"

#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "document/varnix_doc.h"
#include "view/document_view.h"

namespace startup {
namespace {

// A mode outside 1..6 gives "unknown", so the summary keeps its Mode line for odd values too.
const char* modeName(int mode) {
    switch (mode) {
    case 1: return "Scan";
    case 2: return "Trend";
    case 3: return "Analog";
    case 4: return "Calibration";
    case 5: return "Degas";
    case 6: return "He leak";
    default: return "unknown";
    }
}

}  // namespace

DataFileWindow::DataFileWindow(std::unique_ptr<CVarnixMVXDoc> doc, QWidget* parent)
    : QWidget(parent), doc_(std::move(doc)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (view::HasGraphView(*doc_)) {
        // The graphs of the file; the view reaches no sensor.
        content_ = view::CreateDocumentView(*doc_, nullptr, this);
    } else {
        auto* text = new QPlainTextEdit(this);
        text->setObjectName("summary");
        text->setReadOnly(true);
        text->setPlainText(QString::fromStdString(SummaryOf(*doc_)));
        content_ = text;
    }
    layout->addWidget(content_);
    setWindowTitle(QString::fromStdString(CaptionOf(*doc_)));
}

// The view watches the document: it goes first.
DataFileWindow::~DataFileWindow() { delete content_; }

// Finds the text box by the object name the constructor gave it; a window built with graphs and no
// such box is left as it is.
void DataFileWindow::Refresh() {
    if (auto* text = findChild<QPlainTextEdit*>("summary"))
        text->setPlainText(QString::fromStdString(SummaryOf(*doc_)));
}

// The returned pointer dangles once the user closes the window, because closing deletes it.
QMdiSubWindow* DataFileWindow::Open(QMdiArea& area, std::unique_ptr<CVarnixMVXDoc> doc) {
    auto* w = new DataFileWindow(std::move(doc));
    QMdiSubWindow* sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    sub->resize(w->content_->objectName() == "graphView" ? QSize(900, 600) : QSize(420, 200));
    sub->show();
    return sub;
}

std::string DataFileWindow::CaptionOf(const CVarnixMVXDoc& doc) {
    // A title set on the document wins. Otherwise sensor 3 with the file title "run1" gives
    // "Sensor 3 run1".
    if (!doc.Title().empty())
        return doc.Title();
    return "Sensor " + std::to_string(doc.SensorNumber) + " " + doc.DataFileTitle;
}

std::string DataFileWindow::SummaryOf(const CVarnixMVXDoc& doc) {
    // The start time counts seconds since the epoch and is shown in local time; zero or less
    // prints "-".
    QString start = doc.StartTime > 0
                        ? QDateTime::fromSecsSinceEpoch(doc.StartTime).toString("yyyy/MM/dd HH:mm:ss")
                        : QStringLiteral("-");
    std::string s;
    s += "File: " + doc.PathName() + "\n";
    s += "Sensor: " + std::to_string(doc.SensorNumber) + "\n";
    s += std::string("Mode: ") + modeName(doc.MeasurementMode) + "\n";
    s += "Records: " + std::to_string(doc.RecordCount) + "\n";
    s += "Start: " + start.toStdString() + "\n";
    return s;
}

}  // namespace startup
