#pragma once
// The application's command table: the commands that concern the whole
// program and work whether or not a sensor window is open. It is the last
// target of the main frame's command chain, so a window that handles one of
// these ids itself takes precedence.
#include <functional>
#include <string>

#include "mainframe/settings_commands.h"
#include "platform/ui/frame.h"

class CVarnixMVXApp;
class CMainFrame;

class CAppCommands : public plat::ui::CommandTarget {
public:
    CAppCommands(CVarnixMVXApp& app, CMainFrame& frame);

    // The sensor 1..32 of a connect command or chamber button; 0 for others.
    static int SensorOfConnectCommand(int id);
    static int SensorOfChamberButton(int id) { return id >= 2549 && id <= 2580 ? id - 2548 : 0; }
    static int ChamberButtonOf(int sensor) { return 2548 + sensor; }

    // Connect command of sensor N: connects a sensor that is not connected;
    // with Ctrl held, closes the window of a connected one.
    void OnConnectSensorButton(int sensor);
    // Update rule of the connect command and the chamber button of N.
    void OnUpdateConnectSensorButton(int sensor, plat::ui::CmdUI& ui);
    void OnShowChamberBar();
    void OnUpdateShowChamberBar(plat::ui::CmdUI& ui);
    void OnFileOpen();
    // 32921: the files chosen in "Setting File Combine" become one document.
    void OnCombineFiles();
    void OnUpdateSettingGasDefinitions(plat::ui::CmdUI& ui);

    // The setting commands. Those whose dialogs belong to other subsystems
    // are entered only once their dialogs are installed.
    mf::SettingsCommands& Settings() { return settings_; }
    void SetSettingsDialogs(mf::SettingsDialogs* dialogs);

    // How the connect command reaches the sensor link and the key state;
    // tests replace them.
    std::function<void(int sensor)> connectSensor;
    std::function<void(int sensor)> closeSensorWindow;
    std::function<bool()> ctrlHeld;

private:
    CVarnixMVXApp& app_;
    CMainFrame& frame_;
    mf::SettingsCommands settings_;
};
