#pragma once
// The reply handlers (data, gauge, degas, start, stop) and the timer steps of
// a sensor's window under way. Nothing inside one may wait for a person: the
// unit goes on measuring only if the handler returns, so a box reported
// meanwhile waits until no step is under way (RunAfterSensorSteps).
// GUI thread only.
#include <functional>
#include <string>

class QObject;
class CVarnixMVXApp;

namespace sensorwindow {

// Marks a step of `sensor` for as long as it lives (nested steps count).
class SensorStep {
public:
    explicit SensorStep(int sensor);
    ~SensorStep();
    SensorStep(const SensorStep&) = delete;
    SensorStep& operator=(const SensorStep&) = delete;

private:
    int sensor_;
};

// A step of `sensor` is under way.
bool SensorStepUnderWay(int sensor);
// The sensors 1..32 with a step under way, lowest first; 0 when none.
int SensorWithStepUnderWay(int after = 0);
// What a box opening now would keep waiting: a sensor with a step under way
// that measures and whose stop was not asked ("SP"), named in a short text;
// empty when none. A sensor gone silent (its polling stopped on a
// communication error) no longer measures and is not named.
std::string BoxWouldHoldSensor(const CVarnixMVXApp& app);
// Runs `f` once no step of any sensor is under way (a box opened inside the
// step of another sensor would hold that one), on a later pass of the event
// loop, in the order asked; dropped when `context` is gone by then.
void RunAfterSensorSteps(QObject* context, std::function<void()> f);

}  // namespace sensorwindow
