#pragma once
// The four tool bars of a sensor window (Display setting 158, Recipe setting
// 160, Tools 257, Mode 259) beside its Sensor Control dialog bar, and the
// window's side of its commands (WindowCommandHost).
//
// Bar buttons are asked through their own router, which leaves the main
// frame out of the chain: the main frame's settings lock greys every menu
// item, while each button follows its own rule.
#include <functional>
#include <map>

#include "platform/ui/command_tables.h"
#include "platform/ui/frame.h"
#include "sensorwindow/window_commands.h"

class CVarnixMVXApp;

namespace sensorwindow {

class CChildFrame;

const plat::ui::ToolBarTemplate& DisplayBarTemplate();   // 158 "Display setting"
const plat::ui::ToolBarTemplate& RecipeBarTemplate();    // 160 "Recipe setting"
const plat::ui::ToolBarTemplate& ToolsBarTemplate();     // 257 "Tools"
const plat::ui::ToolBarTemplate& ModeBarTemplate();      // 259 "Mode"
// Status prompts and tool tips of the bars' own buttons (kept when a text
// is already registered).
void RegisterBarStrings();

// The Recipe setting bar's button of a measurement mode (0: none).
int ModeButtonOf(int mode);
// The Mode bar shows only under automatic measurement without a host
// communication type.
bool ModeBarWanted(const CVarnixMVXApp& app);
// The bars ShowAllBars leaves alone in the graph-only layout: a sensor the
// layout does not show, or a window placed in it.
bool KeepsBarsHidden(const CVarnixMVXApp& app, const CVarnixMVXDoc& doc);

// Leaves the main frame out of a child frame's chain.
class BarRouter final : public plat::ui::CommandTarget {
public:
    explicit BarRouter(plat::ui::ChildFrame& frame) : frame_(frame) {}
    std::vector<plat::ui::CommandTarget*> CommandChain() override;

private:
    plat::ui::ChildFrame& frame_;
};

// What the commands reach of a real window.
class FrameCommandHost final : public WindowCommandHost {
public:
    explicit FrameCommandHost(CChildFrame& frame) : frame_(frame) {}
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    bool BarVisible(int barId) const override;
    void ShowBar(int barId, bool show) override;
    void RedrawGraph() override;
    void ClearPendingPick() override;
    void ClearPendingRange() override;
    void FreeBackgroundCopy() override;
    bool SetRecipeToSensor() override;
    int CalibrationStartAddress(int sensor) override;
    int RemoteCalibrationState(int sensor) override;
    bool HasUnitService(int commandId) const override { return unitServices.count(commandId) != 0; }
    void RunUnitService(int commandId) override;
    bool LampPanelShown(int kind) const override;
    void OpenLampPanel() override;

    // The sensor unit services, installed by the program by command id.
    std::map<int, std::function<void()>> unitServices;
    // The plant's answers, installed with the PLC link (unset: none).
    std::function<int(int sensor)> calibrationStartAddress;
    std::function<int(int sensor)> remoteCalibrationState;

private:
    CChildFrame& frame_;
};

}  // namespace sensorwindow
