#pragma once
// The window of a connected sensor until the sensor window with its graphs,
// bars and sequencer takes its place: an MDI child that owns the document,
// shows its title and a message line, and closes the document (switches
// off, sends the IM-AI table and disconnects) when it is closed.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "document/doc_services.h"
#include "sensorlink/connect/connect_env.h"

class CVarnixMVXDoc;
class QLabel;
class QMdiArea;
class QMdiSubWindow;

namespace startup {

class SensorWindowStandIn final : public QWidget, public sensorconnect::SensorWindowCalls, private doc::DocObserver {
    Q_OBJECT
public:
    SensorWindowStandIn(int sensor, std::unique_ptr<CVarnixMVXDoc> doc, QWidget* parent = nullptr);
    ~SensorWindowStandIn() override;

    // Adds the window to `area`; it deletes itself (and the document) when closed.
    static SensorWindowStandIn* Open(QMdiArea& area, int sensor, std::unique_ptr<CVarnixMVXDoc> doc,
                                     QMdiSubWindow** sub = nullptr);

    CVarnixMVXDoc& Document() const { return *doc_; }
    int Sensor() const { return sensor_; }
    std::string MessageLine() const;
    // Runs once when the window closes, before the document is closed.
    std::function<void(int sensor)> onClosing;
    // Switches the filament (and the parts its options name) through the
    // document's command operations; unset: refused.
    std::function<bool(bool on)> filament;

    // sensorconnect::SensorWindowCalls
    void ShowChildMessage(const std::string& text) override;
    void CloseChildMessage() override;
    bool SwitchFilament(bool on, bool enableMes) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void titleChanged(const std::string& title) override;
    void closeDocument();

    const int sensor_;
    std::unique_ptr<CVarnixMVXDoc> doc_;
    QLabel* message_ = nullptr;
    QLabel* summary_ = nullptr;
    bool closed_ = false;
};

}  // namespace startup
