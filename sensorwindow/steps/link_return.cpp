#include "sensorwindow/steps/link_return.h"

#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/unit_holder.h"
#include "sensorwindow/window_commands.h"

namespace sensorwindow {

bool BringUnitBack(CChildFrame& w) {
    sensorconnect::DocCommandOps* ops = w.CommandOps();
    if (!ops)
        return false;
    CVarnixMVXDoc& d = w.Document();
    // Whether the link is back at all: a stop is welcome in every state of
    // the unit (one that kept measuring through the lost link stops here).
    // Over a link still down it fails quietly; the command that asked for
    // the unit reports its own failure.
    std::string unanswered;
    if (!ops->SendStepCommand("SP", "Measurement stop", unanswered) || w.Gone())
        return false;
    // An adjustment of the maintenance window that the lost link cut: its
    // own end may not have reached the unit.
    const bool maintenanceWasOpen = WindowState(d).UnitMaintOpen != 0;
    // The event reaches whatever still holds the unit first: its step ends
    // through its own end (its undos go out now that the unit answers).
    Holder(d).Interrupt(UnitEvent::LinkReturn);
    if (w.Gone())
        return false;
    // What follows puts the unit back as the window shows it, so undos left
    // waiting by a step the loss cut are moot from here on.
    Holder(d).DropWaitingUndos();

    bool back = true;
    auto send = [&](const std::string& command, const char* name) {
        back = !w.Gone() && ops->SendCommand(command, name) && back;
    };
    // The connect's handshake puts a restarted unit back in the command
    // mode its type needs (the width of its SEM setting depends on it) and
    // leaves a maintenance step's command mode 0.
    const bool modeTwo = d.SensorTypeCopy.commandMode == 2;
    send("CN", "Connect");
    send(modeTwo ? "CM2" : "CM1", "Command mode");
    if (maintenanceWasOpen)
        send("GC0", "Base Line Revision Forced completion");
    // A maintenance window still open after that (one an inspection step
    // drives) works in command mode 0 again below; one the return ended
    // has let the unit go.
    const bool maintenanceOpen = WindowState(d).UnitMaintOpen != 0;
    // Out of degas: the power first, as a degas ends.
    // A degas the lost link cut may have left its power on at the unit.
    int& powerLeftOn = d.Extension<sensorconnect::ConnectDocState>().DegasPowerLeftOn;
    if (d.DegasModeFlag || d.DegasFilamentOnFlag || powerLeftOn) {
        if (!w.Gone() && ops->querySensor("DG000", 20) == 20)
            powerLeftOn = 0;
        d.DegasFilamentOnFlag = 0;
    }
    // The switches as the window shows them. The SEM is switched on by
    // each start: off here, and known to be off.
    const bool filShown = Sequence(d).FilState != 0;
    if (!filShown) {
        if (!w.Gone() && ops->SetRfPower(false))
            d.RfOnFlag = 0;
        else
            back = false;
    }
    if (!w.Gone() && ops->SetSemHighVoltage(false))
        d.SemOnFlag = 0;
    else
        back = false;
    if (!filShown) {
        if (!w.Gone() && ops->SetFilament(false))
            d.FilamentOnFlag = 0;
        else
            back = false;
    }
    send("DM0", "Degas mode off");
    if (back)
        d.DegasModeFlag = 0;
    if (w.Gone())
        return false;
    // What the program downloaded at the connect and since.
    back = ops->SendSensorConditions() && back;
    if (w.Gone())
        return false;
    send("UC" + std::to_string(d.PressureUnit), "Unit Select");
    if (!modeTwo)
        send("CM2", "CorvaneRGA Standard");
    if (w.Gone())
        return false;
    back = ops->SetRecipeToSensor() && back;
    if (w.Gone())
        return false;
    if (d.SensorTypeCopy.totalPressureInput)
        back = ops->SendTotalPressureSettings(1) && back;
    // The maintenance window, still open, works in command mode 0.
    if (maintenanceOpen)
        send("CM0", "Old power supply");
    if (!filShown) {
        w.SetLamp(Lamp::Rf, 0);
        w.SetLamp(Lamp::Filament, 0);
    }
    w.SetLamp(Lamp::Sem, 0);
    return back && !w.Gone();
}

}  // namespace sensorwindow
