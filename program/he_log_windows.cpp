/*
 * Opens, refreshes and closes the calibration log window of each sensor, at most one per sensor.
 * The command runs openLog, which builds a frame owning its own copy of the log, shows it in the
 * MDI area and records it in the sensor's link state. ReloadHeLogWindow finds the copy through
 * that state, and the frame's destructor clears it again. RegisterHeLogTemplate has to come first:
 * until then the command is disabled and openLog returns at once.
 */
#include "program/he_log_windows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "app/varnix_app.h"
#include "calibration/he_log_window.h"
#include "document/varnix_doc.h"
#include "sensorwindow/child_frame.h"

namespace startup {
namespace {

// The log window's frame: owns the copy of the log; going away clears the
// sensor's open flag so that the command opens a new window next time.
class HeLogFrame final : public QWidget {
public:
    HeLogFrame(CVarnixMVXApp& app, int sensor) : app_(app), sensor_(sensor), doc_(std::make_unique<CHistoryDoc>(sensor)) {
        setObjectName(QStringLiteral("heLogFrame%1").arg(sensor));
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~HeLogFrame() override {
        SensorLinkState& l = app_.Link[std::size_t(sensor_)];
        // Clears the state only if it still points to this frame's own copy. A frame deleted
        // before openLog has recorded it therefore leaves the sensor's state alone.
        if (l.HeLogDoc == doc_.get()) {
            l.HeLogOpen = 0;
            l.HeLogDoc = nullptr;
            l.HeLogFrame = nullptr;
        }
    }
    CHistoryDoc& Document() { return *doc_; }

private:
    CVarnixMVXApp& app_;
    int sensor_;
    std::unique_ptr<CHistoryDoc> doc_;
};

struct HeLogTemplate {
    int id = calib::kHeLogTemplate;
};
HeLogTemplate g_template;

// Reaches the frame through the log's view, whose parent it is. Gives null when the sensor has no
// log, the log has no view or the parent is of another type.
HeLogFrame* frameOf(CVarnixMVXApp& app, int sensor) {
    CHistoryDoc* d = app.Link[std::size_t(sensor)].HeLogDoc;
    if (!d || !d->View) return nullptr;
    return dynamic_cast<HeLogFrame*>(d->View->parentWidget());
}

void openLog(CVarnixMVXApp& app, sensorwindow::CChildFrame& window) {
    const int n = window.Sensor();
    if (n < 1 || n > 32 || !app.HeLogDocTemplate)
        return;
    SensorLinkState& l = app.Link[std::size_t(n)];
    if (l.HeLogOpen)
        return;
    QMdiArea* area = window.SubWindow() ? window.SubWindow()->mdiArea() : nullptr;
    if (!area)
        return;
    auto* frame = new HeLogFrame(app, n);
    CHistoryDoc& doc = frame->Document();
    // The log is copied before the view is made on it.
    doc.ReloadLog(window.Document());
    auto* view = new calib::CHistoryView(doc, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    QMdiSubWindow* sub = area->addSubWindow(frame);
    // Without a sub-window nothing else owns the frame, so it is deleted here. The open flag is
    // not set yet, so the command can be tried again.
    if (!sub) {
        delete frame;
        return;
    }
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(QString::fromStdString(calib::HeLogTitle(n)));
    l.HeLogOpen = 1;
    l.HeLogDoc = &doc;
    sub->resize(760, 300);
    sub->show();
    view->BuildLines();
}

}  // namespace

void RegisterHeLogTemplate(CVarnixMVXApp& app) { app.HeLogDocTemplate = &g_template; }

void InstallHeLogCommand(CVarnixMVXApp& app, sensorwindow::CChildFrame& window) {
    CVarnixMVXApp* a = &app;
    sensorwindow::CChildFrame* w = &window;
    window.OnCommand(calib::ID_HE_CALIBRATION_LOG, [a, w] { openLog(*a, *w); });
    window.OnUpdateCommand(calib::ID_HE_CALIBRATION_LOG,
                           [a](plat::ui::CmdUI& ui) { ui.Enable(a->HeLogDocTemplate != nullptr); });
}

void ReloadHeLogWindow(CVarnixMVXApp& app, int sensor, CVarnixMVXDoc& doc) {
    if (sensor < 1 || sensor > 32)
        return;
    SensorLinkState& l = app.Link[std::size_t(sensor)];
    // A sensor without an open log needs no refresh: openLog copies the log afresh each time.
    if (l.HeLogOpen && l.HeLogDoc)
        l.HeLogDoc->ReloadLog(doc);
}

void CloseHeLogWindows(CVarnixMVXApp& app) {
    for (int n = 1; n <= 32; ++n)
        if (HeLogFrame* f = frameOf(app, n)) {
            // Deleting the sub-window deletes the frame as its child, and the frame's destructor
            // resets the sensor's state. Direct deletion finishes this before the function
            // returns, where WA_DeleteOnClose would wait for the event loop.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(f->parentWidget()))
                delete sub;
            else
                delete f;
        }
}

}  // namespace startup
