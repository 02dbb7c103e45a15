/*
 * Holds the live document of a connected sensor in a simple window with a title label and a
 * message line. The window observes its document, so title changes reach the label and both window
 * captions. Closing and destruction both go through closeDocument, which does its work once.
 */
#include "app/startup/sensor_window_standin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "document/varnix_doc.h"

namespace startup {

SensorWindowStandIn::SensorWindowStandIn(int sensor, std::unique_ptr<CVarnixMVXDoc> doc, QWidget* parent)
    : QWidget(parent), sensor_(sensor), doc_(std::move(doc)) {
    setObjectName(QStringLiteral("sensorWindow%1").arg(sensor));
    summary_ = new QLabel(this);
    summary_->setObjectName("summary");
    message_ = new QLabel(this);
    message_->setObjectName("messageLine");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addStretch(1);
    layout->addWidget(message_);
    summary_->setText(QStringLiteral("Sensor %1").arg(sensor));
    // Registered last, when both labels exist for titleChanged to use.
    doc_->AddObserver(this);
}

// Covers a window deleted without a close event. The document is closed while this is still its
// observer, and the observer is removed before the member that owns the document is destroyed.
SensorWindowStandIn::~SensorWindowStandIn() {
    closeDocument();
    doc_->RemoveObserver(this);
}

SensorWindowStandIn* SensorWindowStandIn::Open(QMdiArea& area, int sensor, std::unique_ptr<CVarnixMVXDoc> doc,
                                               QMdiSubWindow** subOut) {
    auto* w = new SensorWindowStandIn(sensor, std::move(doc));
    QMdiSubWindow* sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(QStringLiteral("Sensor %1").arg(sensor));
    sub->resize(480, 220);
    sub->show();
    if (subOut)
        *subOut = sub;
    return w;
}

std::string SensorWindowStandIn::MessageLine() const { return message_->text().toStdString(); }

void SensorWindowStandIn::ShowChildMessage(const std::string& text) { message_->setText(QString::fromStdString(text)); }

void SensorWindowStandIn::CloseChildMessage() { message_->clear(); }

// Without a filament callback the switch reports false; the second argument is ignored.
bool SensorWindowStandIn::SwitchFilament(bool on, bool) { return filament ? filament(on) : false; }

void SensorWindowStandIn::titleChanged(const std::string& title) {
    const QString t = QString::fromStdString(title);
    setWindowTitle(t);
    // The parent is a subwindow only after Open has placed the widget in the area; before that the
    // cast gives null and only the widget's own title changes.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setWindowTitle(t);
    summary_->setText(t);
}

void SensorWindowStandIn::closeEvent(QCloseEvent* e) {
    closeDocument();
    QWidget::closeEvent(e);
}

// The live document's close: switches off, sends its IM-AI table and
// disconnects the sensor; the sensor's document slot is emptied first so
// that nothing reaches the document while it goes.
void SensorWindowStandIn::closeDocument() {
    if (closed_)
        return;
    // Set before the calls below, so a nested close returns at once, as does the destructor after
    // a normal close event.
    closed_ = true;
    if (onClosing)
        onClosing(sensor_);
    doc_->OnCloseDocument();
}

}  // namespace startup
