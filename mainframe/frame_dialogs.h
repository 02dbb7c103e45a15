#pragma once
// The setting dialogs the main window's own commands open: "Select COM IP
// Address" and the equipment map here; the recipe editor, the gas-name list
// and the Ar coefficient when their subsystems hand them in.
#include <functional>
#include <string>
#include <vector>

#include "mainframe/settings_commands.h"
#include "sensorlink/log_condition_dialogs.h"

namespace mf {

class FrameDialogs : public SettingsDialogs {
public:
    bool ComSelect(ComSelectData& data, bool withHostPort) override;
    bool EditRecipes() override { return editRecipes && editRecipes(); }
    bool GasNames(std::vector<std::string>& names) override { return gasNames && gasNames(names); }
    bool ArCoefficient(int& value) override { return arCoefficient && arCoefficient(value); }
    QWidget* CreateEqpMap(QWidget* parent) override { return createEqpMap ? createEqpMap(parent) : nullptr; }
    bool Offers(int commandId) const override;

    std::function<bool()> editRecipes;
    std::function<bool(std::vector<std::string>&)> gasNames;
    std::function<bool(int&)> arCoefficient;
    std::function<QWidget*(QWidget*)> createEqpMap;
    // The window of a sensor (null when it has none): the equipment map
    // maximises it when its marker is clicked.
    std::function<QWidget*(int sensor)> sensorWindow;
    // The device names the host COM port list is built from (tests); the
    // present serial ports when empty.
    std::function<std::vector<std::string>()> deviceNames;
    // The status events of a sensor the alarm log holds as raised (bit e for
    // event e); none without an alarm log.
    std::function<int(int sensor)> statusBits;
    // The host logs "Set of communication log file..." also sets.
    std::function<sensorlink::CommLogSettingsContext()> commLogContext;
    QWidget* parent = nullptr;
};

}  // namespace mf
