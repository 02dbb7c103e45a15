#pragma once
// The setting commands of a connected sensor's document in the program: one
// set per live document, made when the document's command operations exist
// and kept by the document. It runs the real dialogs (Control Panel, recipe
// selector, recipe editor, comment, host-link sample count) and installs the
// commands with their enabling rules in the sensor window's command routing.
#include <memory>
#include <string>
#include <vector>

#include "sensorlink/connect/doc_handlers.h"

class CVarnixMVXApp;
class CSensorLink;

namespace sensorwindow {
class CChildFrame;
}

namespace startup {

class ProgramConnectEnv;

// The commands the set handles: 32772, 32773, 32812, 32842, 32844, 32845,
// 32872, 32878, 32881, 32883.
const std::vector<int>& DocumentCommandIds();
// The status-bar prompts of the document's commands (once).
void RegisterDocumentCommandPrompts();

class SensorDocCommands final : public sensorconnect::HandlerDialogs {
public:
    SensorDocCommands(CVarnixMVXApp& app, CSensorLink& link, ProgramConnectEnv& env,
                      sensorconnect::DocCommandOps& ops, sensorwindow::CChildFrame& window);

    // Registers the commands and their rules on the window.
    void Install();
    sensorconnect::DocCommandHandlers& Handlers() { return handlers_; }
    // The rule of a command of the set: the handler's and the document's.
    bool Enabled(int commandId) const;
    void Run(int commandId);

    // sensorconnect::HandlerDialogs
    bool Has(int commandId) const override;
    bool ControlPanel(sensorconnect::ControlPanelData& d) override;
    bool Comment(std::string& text) override;
    bool PressureSetting(sensorconnect::PressureSettingData& d) override;
    bool TpCoefficient(int sensor, std::string& text) override;
    bool AnalyzerProtect(sensorconnect::AnalyzerProtectData& d) override;
    bool TavikSetting(int sensor, std::string& count) override;
    sensorconnect::EditorResult RecipeEditor(sensorconnect::RecipeEditorRequest& r) override;
    void RecipeSelector(const sensorconnect::RecipeSelectorRequest& r, sensorconnect::RecipeSelectorResult& out) override;

private:
    void linkWindows();

    CVarnixMVXApp& app_;
    CSensorLink& link_;
    ProgramConnectEnv& env_;
    sensorconnect::DocCommandOps& ops_;
    sensorwindow::CChildFrame& window_;
    sensorconnect::DocCommandHandlers handlers_;
};

// Makes the set of `window`'s document (kept by the document) and installs it.
SensorDocCommands& InstallSensorDocCommands(CVarnixMVXApp& app, CSensorLink& link, ProgramConnectEnv& env,
                                            sensorconnect::DocCommandOps& ops, sensorwindow::CChildFrame& window);
// The set of a sensor's document (null when it has none).
SensorDocCommands* DocCommandsOf(CVarnixMVXDoc& doc);

}  // namespace startup
