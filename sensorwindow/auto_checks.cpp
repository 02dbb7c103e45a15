#include "sensorwindow/auto_checks.h"

#include <cmath>

#include "acquisition/acq_env.h"
#include "acquisition/acquisition.h"
#include "acquisition/reply_values.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "sensorwindow/sequencer.h"
#include "view/chamber_line.h"

namespace sensorwindow {

GaugeThresholds GaugeThresholdsOf(const CVarnixMVXDoc& doc) {
    const double u = acq::UnitFactor(doc.PressureUnit);
    GaugeThresholds t;
    t.kind2 = doc.GaugeKind == 2;
    // Kind 2 is the "TRD250" gauge with its own pair; any other kind reads
    // as the ion gauge.
    const int startIndex = t.kind2 ? doc::Vk4Start : doc::AutoStart;
    const int stopIndex = t.kind2 ? doc::Vk4End : doc::AutoEnd;
    t.start = static_cast<float>(doc.AutoPressure[startIndex] * u);
    t.stop = static_cast<float>(doc.AutoPressure[stopIndex] * u);
    t.floor = t.kind2 ? 0.0f : static_cast<float>(5e-8 * u);
    return t;
}

DocumentAutoChecks::DocumentAutoChecks(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowHost& window,
                                       AutoCheckHost& host)
    : app_(app), doc_(doc), window_(window), host_(host) {}

int DocumentAutoChecks::sensor() const { return doc_.SensorNumber; }

bool DocumentAutoChecks::sensorMeasuring() const { return app_.Link[sensor()].Measuring.load() != 0; }

// An automatic start goes on only with the parts its recipe switches really
// on: a unit that refused "F1" (or "R1") would measure nothing, and the
// plant would take the empty records for its chamber's. The parts go off
// again and the sequence holds, as after any failed automatic step, until
// the operator chooses Local; the plant reads the failed command. True
// when it held: nothing was started.
bool DocumentAutoChecks::holdWithoutFilament() {
    const bool filamentOff = doc_.FilamentButtonOption[0] && !doc_.FilamentOnFlag.load();
    const bool rfOff = doc_.FilamentButtonOption[1] && !doc_.RfOnFlag.load();
    if (!filamentOff && !rfOff)
        return false;
    host_.SwitchFilamentOff();
    if (window_.Gone())
        return true;
    HoldAutomaticOperation(doc_, window_);
    Sequence(doc_).AutoFilamentOff = 0;
    window_.SetAlarmBit(sensor(), kPlcCommError, true);
    return true;
}

// From the start request until the run has ended (or the start was given up).
bool DocumentAutoChecks::startInProgress() const {
    return doc_.StartRequestFlag != 0 || doc_.MeasuringFlag.load() != 0;
}

int DocumentAutoChecks::CheckAutoStartByPressure(float pressure) {
    const int n = sensor();
    if (n < 1 || n > 32)
        return 0;
    const bool plant = app_.PlcFlag || app_.AutoStartFlag;
    bool start = false, stop = false;
    if (plant) {
        plantConditions(start, stop);
        if (window_.Gone())
            return 0;
    } else {
        // No reading: nothing is armed, started or stopped on it.
        if (!std::isfinite(pressure))
            return 0;
        gaugeConditions(pressure, start, stop);
    }
    return confirmAndAct(start, stop, plant);
}

void DocumentAutoChecks::gaugeConditions(float pressure, bool& start, bool& stop) {
    const GaugeThresholds t = GaugeThresholdsOf(doc_);
    const bool measuring = sensorMeasuring() || startInProgress();
    if (t.kind2) {
        if (!measuring && pressure <= t.start)
            start = true;
        else if (pressure > t.stop)
            stop = true;
        return;
    }
    if (!measuring && pressure > t.floor && pressure <= t.start)
        start = true;
    else if (pressure > t.stop || pressure <= t.floor)
        stop = true;
}

void DocumentAutoChecks::plantConditions(bool& start, bool& stop) {
    const int n = sensor();
    AutoState& a = Automation(doc_);
    const SequenceState& s = Sequence(doc_);
    // A start already asked for counts as measuring: while the SEM settles
    // before it, or its "ST" is still being tried, the unit is not measuring
    // yet, and the stop watch must not ask for a second start meanwhile.
    const bool measuring = sensorMeasuring() || startInProgress();
    const int mode = doc_.MeasurementMode;
    if (mode != kCalibration && a.CalibrationState == 0) {
        const bool allowed = host_.IsMeasurementAllowed(n);
        view::SetMeasurementAllowed(doc_, allowed);
        if (!measuring && allowed && !s.ErrorReportShown && !s.SemInterlockMessageShown)
            start = true;
        if (!allowed)
            stop = true;
        host_.RedrawIfFollowing();
        if (host_.ReadCalibStart(n) != 0 && doc_.MeasuringFlag.load()) {
            stop = true;
            a.CalibrationState = 1;
            a.ModeBeforeCalibration = mode;
        }
    }
    if (a.CalibrationState == 1 && !doc_.MeasuringFlag.load())
        a.CalibrationState = 2;
    if (mode == kCalibration) {
        const int word = host_.ReadCalibStart(n);
        if (!measuring && word != 0 && a.PlcCalibrationStatus <= 1) {
            host_.WriteCalibStatus(n, 1);
            a.PlcCalibrationStatus = 1;
            start = true;
        } else if (a.CalibrationState == 3 && word == 0) {
            host_.WriteCalibStatus(n, 0);
            a.PlcCalibrationStatus = 0;
            stop = true;
            a.CalibrationState = 4;
        } else if (a.CalibrationState == 0 && doc_.CalibrationStepCounter != 0 && word == 0) {
            host_.WriteCalibStatus(n, 0);
            a.PlcCalibrationStatus = 0;
            stop = true;
        }
    } else if (a.CalibrationState == 3 && host_.ReadCalibStart(n) == 0) {
        host_.WriteCalibStatus(n, 0);
        host_.ClearPlantStatus(n);
        a.PlcCalibrationStatus = 0;
        a.CalibrationState = 0;
        host_.CloseMainMessage();
    }
    if (doc_.DegasRequestFlag && a.DegasState == 0) {
        if (doc_.MeasuringFlag.load())
            stop = true;
        a.ModeBeforeDegas = mode;
        a.DegasState = 1;
        Sequence(doc_).DegasCompleted = 0;
        doc_.DegasStopRequestFlag = 0;
        a.ReturnToLocalAfterDegas = 0;
    }
    if (a.DegasState == 1 && !doc_.MeasuringFlag.load())
        a.DegasState = 2;
}

int DocumentAutoChecks::confirmAndAct(bool start, bool stop, bool plant) {
    // A start under way: its switch-on's end goes on with the run, and the
    // next check after it judges the conditions again.
    if (host_.SwitchingOn())
        return 1;
    const int n = sensor();
    AutoState& a = Automation(doc_);
    SequenceState& s = Sequence(doc_);
    const std::int64_t now = window_.Now();
    const bool degasPending = doc_.DegasRequestFlag != 0;

    // The condition must hold at every check until its deadline.
    bool startConfirmed = false;
    if (start && !degasPending) {
        if (!s.AutoStartCountdown) {
            // The plant's delay becomes the sensor's own (and is saved with it).
            if (plant)
                app_.Sensor[n].MesDelayTime = app_.WaitTime;
            s.AutoStartCountdown = 1;
            a.StartDeadline = now + app_.Sensor[n].MesDelayTime;
        }
        startConfirmed = now >= a.StartDeadline;
    } else {
        s.AutoStartCountdown = 0;
    }
    bool stopConfirmed = false;
    if (stop) {
        const int delay = app_.Sensor[n].MesDelayTime;
        if (!a.StopCountdown) {
            a.StopCountdown = 1;
            a.StopDeadline = now + delay;
        }
        stopConfirmed = true;
        // A slow sampling stops at once; a fast one waits for the deadline.
        if (!plant && now < a.StopDeadline) {
            const auto& r = doc_.AppliedRecipe;
            if ((r.mode == kScan && delay * 10 >= r.scanSamplingTenths) ||
                (r.mode == kTrend && delay * 10 >= r.trendSamplingTenths))
                stopConfirmed = false;
        }
    } else {
        a.StopCountdown = 0;
    }

    if (startConfirmed) {
        window_.KillTimer(kAutoSequence);
        s.AutoFilamentOff = 1;
        if (s.FilState) {
            host_.SwitchMeasurement(true);
        } else {
            host_.SwitchFilamentOn([this, n](bool on) {
                if (!on) {
                    // The start stays armed: the next check tries again at once.
                    Sequence(doc_).AutoFilamentOff = 0;
                    return;
                }
                if (holdWithoutFilament())
                    return;
                // The running state is applied once the filament has settled.
                app_.Link[n].StartDeferral = 1;
                host_.SwitchMeasurement(true);
            });
        }
        return 1;
    }
    if (!stopConfirmed)
        return 0;
    if (sensorMeasuring()) {
        s.AutoFilamentOff = 1;
        acq::State(doc_).autoStopFlag = 1;
        // A Calibration run the stop cuts short is put back by the stop
        // itself (the run's one end).
        host_.SwitchMeasurement(false);
        if (window_.Gone())
            return 0;
    }
    if (s.FilState) {
        a.SwitchBusy = 1;
        s.AutoFilamentOff = 1;
        host_.SwitchFilamentOff();
        if (window_.Gone())
            return 0;
        a.SwitchBusy = 0;
    }
    return 0;
}

int DocumentAutoChecks::CheckAutoStartBySwitch() {
    const int n = sensor();
    if (n < 1 || n > 32)
        return 0;
    SequenceState& s = Sequence(doc_);
    // A switch-on under way ends in a start or a failure of its own.
    if (host_.SwitchingOn())
        return 1;
    const bool measurementIn = host_.DigitalInput(kMeasurementInputBit, app_.SignalMes);
    const bool filamentIn = host_.DigitalInput(kFilamentInputBit, app_.SignalFilRf);
    const bool measuring = sensorMeasuring() || startInProgress();
    const bool filBox = s.FilState != 0;
    enum { Unset, Wanted, NotWanted } filament = Unset;
    bool startWanted = false, measurementOff = false;
    if (!measuring && measurementIn) {
        startWanted = true;
        if (filamentIn)
            filament = Wanted;
    } else if (!measurementIn) {
        measurementOff = true;
        filament = filamentIn ? Wanted : NotWanted;
    }
    if (!filBox && filamentIn)
        filament = Wanted;
    else if (filBox && !filamentIn)
        filament = NotWanted;

    if (startWanted && filament == Wanted) {
        window_.KillTimer(kAutoSequence);
        if (filBox) {
            host_.SwitchMeasurement(true);
        } else {
            host_.SwitchFilamentOn([this](bool on) {
                if (!on) {
                    Sequence(doc_).AutoFilamentOff = 0;
                    return;
                }
                if (!holdWithoutFilament())
                    host_.SwitchMeasurement(true);
            });
        }
        return 1;
    }
    if (!measurementOff || filament == Unset)
        return 0;
    if (measuring) {
        acq::State(doc_).autoStopFlag = 1;
        host_.SwitchMeasurement(false);
        if (window_.Gone())
            return 0;
    }
    // Off: the filament follows its input.
    if (filament == Wanted && !filBox) {
        host_.SwitchFilamentOn([this](bool on) {
            if (!on)
                Sequence(doc_).AutoFilamentOff = 0;
        });
    } else if (filament == NotWanted && filBox && !host_.SwitchFilamentOff() && !window_.Gone()) {
        s.AutoFilamentOff = 0;
    }
    return 0;
}

}  // namespace sensorwindow
