#pragma once
// The Control Panel run for a connected sensor's document command: the
// command's values in and out, the ON-time queries and resets and the
// emission switch over the sensor link.
#include <QWidget>

#include "sensorlink/connect/doc_handlers.h"

class CSensorLink;
class CDlgConPane;

namespace sensorconnect {
class DocCommandOps;
class ConnectEnvironment;
}  // namespace sensorconnect

namespace mf {

struct ControlPanelSetup {
    CVarnixMVXApp& app;
    CSensorLink& link;
    sensorconnect::DocCommandOps& ops;
    sensorconnect::ConnectEnvironment& env;
    int ionVoltage = 70;  // of the recipe applied to the active sensor window's document
    QWidget* parent = nullptr;
};

// Fills the panel from the command's values and wires it to the sensor.
void PreparePanel(CDlgConPane& panel, const sensorconnect::ControlPanelData& d, const ControlPanelSetup& s);
// Copies the panel's choices back into the command's values.
void TakePanel(const CDlgConPane& panel, sensorconnect::ControlPanelData& d);
// Runs the panel; true after Set.
bool RunControlPanel(sensorconnect::ControlPanelData& d, const ControlPanelSetup& s);
// Runs the panel in its view-only form (a document read from a file): it
// shows the values, changes nothing and talks to no sensor. True when it
// was closed with OK.
bool RunViewOnlyControlPanel(const sensorconnect::ControlPanelData& d, const CVarnixMVXApp& app, int ionVoltage,
                             QWidget* parent);

}  // namespace mf
