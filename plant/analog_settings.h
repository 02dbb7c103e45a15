#pragma once
// The commands that edit the analog board settings: the analog inputs of
// all sensors (profile sections "Sensor%d"), the first output board's
// assignments ("AnalogOut.INI") and the Ver.2 board's channels and
// polarities ("AnalogOut2.INI"). Each runs its dialog on copies of the
// application's settings and changes nothing unless the dialog ends with OK.
#include <QPointer>
#include <functional>
#include <string>

class CVarnixMVXApp;
class CVarnixMVXDoc;
class QWidget;

namespace plant {

class AnalogBoards;
class CDlgAnaloOut1;
class CDlgAnaloOut2;
class CDlgAnalogSet;
class CDlgAnalogSetRem;

class AnalogSettingsCommands {
public:
    AnalogSettingsCommands(CVarnixMVXApp& app, AnalogBoards* boards);
    ~AnalogSettingsCommands();
    AnalogSettingsCommands(const AnalogSettingsCommands&) = delete;
    AnalogSettingsCommands& operator=(const AnalogSettingsCommands&) = delete;

    // 32816: the plain dialog, or the one with the automatic measurement
    // conditions when automatic measurement is on without the PLC's start.
    void OnAnalogInput();
    void EditAnalogInputWithConditions();
    // 32858 (sensor 0: every group) and a sensor window's 32859 (sensor
    // 1..32: that sensor's group only).
    void OnAnalogOutput(int sensor = 0, const CVarnixMVXDoc* windowDoc = nullptr);
    // 32890 (sensor 0) and a sensor window's 32889.
    void OnAnalogOutput2(int sensor = 0, const CVarnixMVXDoc* windowDoc = nullptr);

    // The settings files: [BoardStatus] and the sections of sensor
    // `onlySensor` (0: all 32), or the whole Ver.2 file. A failed write
    // leaves the old file whole and is reported on stderr.
    static bool WriteAnalogOutIni(const CVarnixMVXApp& app, int onlySensor);
    static bool WriteAnalogOut2Ini(const CVarnixMVXApp& app);
    // The profile sections "Sensor%d" of all sensors, flushed.
    static bool WriteSensorProfiles(CVarnixMVXApp& app);

    // What the program tells about its windows; empty: nothing.
    std::function<QWidget*()> parent;
    // The document of the main window's active sensor window.
    std::function<const CVarnixMVXDoc*()> activeDocument;
    // The document's channel 20 carries the background mass.
    std::function<bool(const CVarnixMVXDoc&)> backgroundChannel;
    // The document's sensor was stopped by a sensor error.
    std::function<bool(const CVarnixMVXDoc&)> errorStopped;

private:
    CVarnixMVXDoc* documentOf(int sensor) const;
    bool channel20(const CVarnixMVXDoc* doc) const;

    // A dialog kept from its last opening (built at the first), cleared to
    // its state when built; made anew when its parent window took it along.
    template <class D>
    D& dialogFor(QPointer<D>& kept);

    CVarnixMVXApp& app_;
    AnalogBoards* boards_;
    // Building a dialog's controls is most of the time an opening takes.
    QPointer<CDlgAnaloOut1> out1Dialog_;
    QPointer<CDlgAnaloOut2> out2Dialog_;
    QPointer<CDlgAnalogSet> inputDialog_;
    QPointer<CDlgAnalogSetRem> conditionsDialog_;
};

// The commands the program installed (null before and after).
void SetAnalogSettings(AnalogSettingsCommands* commands);
AnalogSettingsCommands* TheAnalogSettings();

}  // namespace plant
