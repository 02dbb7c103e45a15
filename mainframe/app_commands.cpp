/*
 * Ties command ids to handlers and to update rules that enable or grey them. The constructor fills
 * the table; the handlers then act on the frame, the settings commands or the replaceable sensor
 * functions, while the rules read the current state each time they run. Five setting commands are
 * entered through SetSettingsDialogs, first with no dialogs, and it can be called again with real
 * ones.
 */
#include "mainframe/app_commands.h"

#include "app/varnix_app.h"
#include "mainframe/combine_files.h"
#include "mainframe/fc_calib_dialog.h"
#include "mainframe/main_frame.h"
#include "plant/analog_settings.h"
#include "platform/ui/pending_commands.h"
#include "platform/ui/prompts.h"
#include "platform/ui/string_table.h"
#include "resources/mainframe_resources.h"

// The handlers capture this, so the object must stay where it was built, and the application and
// frame must outlive it.
CAppCommands::CAppCommands(CVarnixMVXApp& app, CMainFrame& frame)
    : app_(app), frame_(frame), settings_(app, &frame) {
    ctrlHeld = [] { return plat::ui::IsCtrlHeld(); };
    const auto& ids = res::ConnectCommandIds();
    // The id table counts from 0 and sensors from 1. Each sensor gets two ids with the same
    // handler and rule, so its connect command and chamber button agree: sensor 1 has ids[0] and
    // 2549, sensor 32 has ids[31] and 2580.
    for (int s = 1; s <= 32; ++s) {
        const int cmd = ids[std::size_t(s - 1)];
        OnCommand(cmd, [this, s] { OnConnectSensorButton(s); });
        OnUpdateCommand(cmd, [this, s](plat::ui::CmdUI& ui) { OnUpdateConnectSensorButton(s, ui); });
        OnCommand(ChamberButtonOf(s), [this, s] { OnConnectSensorButton(s); });
        OnUpdateCommand(ChamberButtonOf(s), [this, s](plat::ui::CmdUI& ui) { OnUpdateConnectSensorButton(s, ui); });
    }
    OnCommand(32954, [this] { OnShowChamberBar(); });
    OnUpdateCommand(32954, [this](plat::ui::CmdUI& ui) { OnUpdateShowChamberBar(ui); });
    OnCommand(32960, [this] { frame_.ToggleGraphOnly(); });
    // The rule only keeps the button enabled: its pressed state is the
    // frame's to set.
    OnUpdateCommand(32960, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
    OnCommand(57601, [this] { OnFileOpen(); });
    // Only the rule is entered here; as long as this id has no handler, the rule keeps it grey.
    OnUpdateCommand(32947, [this](plat::ui::CmdUI& ui) { OnUpdateSettingGasDefinitions(ui); });
    SetSettingsDialogs(nullptr);
    OnCommand(32861, [this] { settings_.OnSelectPressureUnit(); });
    OnCommand(32921, [this] { OnCombineFiles(); });
    OnUpdateCommand(32921, [this](plat::ui::CmdUI& ui) { ui.Enable(frame_.Combiner() != nullptr); });
    OnCommand(32841, [this] { settings_.OnPageSetup(); });
    OnCommand(57606, [this] { settings_.OnPrintSetup(); });
    // Commands whose windows do not exist yet stay grey.
    // The analog settings, once the program has installed them.
    OnCommand(32816, [] {
        // Looked up at each call, not captured, so settings installed after this constructor are
        // found.
        if (plant::AnalogSettingsCommands* c = plant::TheAnalogSettings())
            c->OnAnalogInput();
    });
    OnCommand(32858, [] {
        if (plant::AnalogSettingsCommands* c = plant::TheAnalogSettings())
            c->OnAnalogOutput(0);
    });
    OnCommand(32890, [] {
        if (plant::AnalogSettingsCommands* c = plant::TheAnalogSettings())
            c->OnAnalogOutput2(0);
    });
    for (int id : {32816, 32858, 32890})
        OnUpdateCommand(id, [this](plat::ui::CmdUI& ui) {
            ui.Enable(!app_.SettingsLocked && plant::TheAnalogSettings() != nullptr);
        });
    // The He calibration log belongs to a sensor window, whose handler serves
    // it; with no sensor window active it stays grey.
    OnCommand(32857, [] {});
    OnUpdateCommand(32857, [](plat::ui::CmdUI& ui) { ui.Enable(false); });
    // The stored FC values of the sensors that are not connected; no menu,
    // bar or key sends it.
    OnCommand(32837, [this] { EditStoredFcValues(app_, &frame_); });
    if (!plat::ui::HasString(32837))
        plat::ui::RegisterStrings({{32837, "The sensitivity factor when FC is used is set."}});
    // 32886 and 32887 keep their entries but nothing can issue them.
    for (int inert : {32886, 32887})
        OnCommand(inert, [] {});
}

int CAppCommands::SensorOfConnectCommand(int id) {
    const auto& ids = res::ConnectCommandIds();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return int(i) + 1;
    return 0;
}

// A plain click on a connected sensor does nothing. The function members are tested first because
// calling an empty std::function throws.
void CAppCommands::OnConnectSensorButton(int sensor) {
    if (sensor < 1 || sensor > 32)
        return;
    if (!app_.Link[sensor].Connected.load()) {
        if (connectSensor)
            connectSensor(sensor);
    } else if (ctrlHeld && ctrlHeld()) {
        if (closeSensorWindow)
            closeSensorWindow(sensor);
    }
}

void CAppCommands::OnUpdateConnectSensorButton(int sensor, plat::ui::CmdUI& ui) {
    if (app_.SettingsLocked || app_.Initialised.load() == 0) {
        ui.Enable(false);  // the pressed state stays as last shown
        return;
    }
    // The order of the cases matters: with PlcFlag set, ClusterFlag clear and CCLinkFlg set, the
    // first case decides by ChamberSystem and the chamber name is not looked at. In the second
    // case a sensor without a chamber name stays grey.
    if (app_.PlcFlag && !app_.ClusterFlag)
        ui.Enable(app_.ChamberSystem >= 1 && app_.ChamberSystem <= 3);
    else if ((app_.PlcFlag && app_.ClusterFlag) || app_.CCLinkFlg)
        ui.Enable(!app_.ChamberNames[std::size_t(sensor)].empty());
    else
        ui.Enable(true);
    ui.SetCheck(app_.Link[sensor].Connected.load() ? 1 : 0);
}

void CAppCommands::OnShowChamberBar() { frame_.ShowChamberBar(); }

// Initialised must be exactly 1 here, while the connect buttons accept any value but 0.
void CAppCommands::OnUpdateShowChamberBar(plat::ui::CmdUI& ui) {
    ui.Enable(!app_.SettingsLocked && app_.Initialised.load() == 1 &&
              ((app_.PlcFlag && app_.ClusterFlag) || app_.CCLinkFlg));
}

void CAppCommands::OnFileOpen() {
    auto path = plat::ui::ChooseOpenFile(
        "Open",
        "MVX data (*.kz*)|*.kz*|Scan data (*.kzs)|*.kzs|Trend data (*.kzt)|*.kzt|Analog data (*.kza)|*.kza|"
        "All files (*.*)|*.*||",
        app_.ProgramFolder, "kz*");
    if (path)
        frame_.OpenDataFile(*path);
}

void CAppCommands::OnCombineFiles() {
    mf::CombineHost* host = frame_.Combiner();
    if (!host)
        return;
    CDlgSetCombineFile dlg(&frame_);
    if (dlg.DoModal() != plat::ui::IDOK || dlg.m_Paths.empty())
        return;
    // The order of the paths counts: the first file becomes the target the others are merged into.
    // The result is not used here; a refused file has already been reported in a message box.
    mf::CombineDataFiles(dlg.m_Paths, *host);
}

void CAppCommands::OnUpdateSettingGasDefinitions(plat::ui::CmdUI& ui) {
    // Greyed as well while the gas-definition settings are not built in.
    ui.Enable(app_.GasAlarmDisable == 0 && HasCommandHandler(32947));
}

void CAppCommands::SetSettingsDialogs(mf::SettingsDialogs* dialogs) {
    settings_.SetDialogs(dialogs);
    struct Entry {
        int id;
        void (mf::SettingsCommands::*fn)();
    };
    static const Entry entries[] = {{32806, &mf::SettingsCommands::OnSelectComIpAddress},
                                    {32808, &mf::SettingsCommands::OnEditRecipe},
                                    {32865, &mf::SettingsCommands::OnSetGasNames},
                                    {32877, &mf::SettingsCommands::OnSetArCoefficient},
                                    {32928, &mf::SettingsCommands::OnEqpMap}};
    // Grey while the dialogs are missing.
    for (const Entry& e : entries) {
        OnCommand(e.id, [this, fn = e.fn] { (settings_.*fn)(); });
        // Dialogs() is read at each update, and the null test must stay first. A single command
        // can stay grey while others work, when the installed dialogs do not offer its id.
        OnUpdateCommand(e.id, [this, id = e.id](plat::ui::CmdUI& ui) {
            ui.Enable(settings_.Dialogs() != nullptr && settings_.Dialogs()->Offers(id));
        });
    }
}
