#pragma once
// The "Sensor Setting" dialog (CDlgStartUp, template 130): which of the 32
// sensors the program uses, their types, what happens right after each is
// connected, their data folders, the start-up option and, in PLC mode without
// cluster, the tool's chamber system. 16 sensors per page, two pages.
#include <array>
#include <functional>
#include <string>

#include "platform/ui/dialog.h"

class CVarnixMVXApp;
namespace plat {
class RegistryProfile;
}

class CDlgStartUp : public plat::ui::Dialog {
    Q_OBJECT
public:
    CDlgStartUp(CVarnixMVXApp& app, QWidget* parent = nullptr);
    ~CDlgStartUp() override;

    // Per sensor 1..32 (index 0 unused); filled by the opener, read after OK.
    std::array<int, 33> m_nCheck{};
    std::array<int, 33> m_nType{};
    std::array<int, 33> m_nStart{};
    std::array<int, 33> m_nConnected{};
    int m_nChamberSystem = 0;
    int m_bShowAtStart = 0;
    int m_nPage = 0;

    // The five chamber-system texts, in box order.
    static const char* const kChamberSystems[5];
    // Control ids of row k = 1..16.
    static int CheckId(int row);
    static int TypeId(int row);
    static int StartId(int row);
    static int SelectId(int row);
    // True while a "Sensor Setting" window is open in this process.
    static bool IsOpen();

    void OnOK() override;

    // Handlers (public so tests can drive them as the controls do).
    void OnSensorCheck(int row);
    void OnTypeChange(int row);
    void OnStartChange(int row);
    void OnSelectFolder(int row);
    void OnShowAtStartClicked();
    void OnChamberSystemChange();
    void OnPrevPage();
    void OnNextPage();
    void ShowSensorPage();

    bool PlcWithoutCluster() const;
    bool ClusterOrCcLink() const;
    // A sensor (or a row's sensor) that cannot be used in the current mode.
    bool SensorLocked(int sensor) const;
    bool RowLocked(int row) const;

protected:
    bool OnInitDialog() override;

private:
    int SensorOfRow(int row) const { return m_nPage * 16 + row; }
    void DrawArrowButtons();
    void ApplyChamberSystemRows(bool clearFirst);
    CVarnixMVXApp& app_;
};

// The head family of a sensor-type name: "TVL" 1, "PNQ" 2, "WDZ" 3, "LPX"
// 4 for exactly "LPX7-538K" and 5 otherwise; any other name keeps `current`.
int HeadFamilyFromTypeName(const std::string& name, int current);

// The Sensor Setting command: fills the dialog from the application, runs it
// and after OK stores the choices, writes "Type", "Start" and "Check" of all
// 32 sensors to the profile, derives each TypeGM, stores the start-up option
// and the chamber system, then connects every checked sensor that is not
// connected, in number order, dispatching one waiting message after each.
struct SensorSettingHooks {
    std::function<void(int sensor)> connectSensor;
    std::function<void()> dispatchOneMessage;
};
int RunSensorSetting(CVarnixMVXApp& app, plat::RegistryProfile& profile, const SensorSettingHooks& hooks,
                     QWidget* parent = nullptr);
