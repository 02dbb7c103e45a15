#pragma once
// The application's setting commands: COM / IP addresses, recipe editing,
// pressure unit, gas names, Ar coefficient, equipment map, page set-up and
// printer set-up. The dialogs that belong to other subsystems are reached
// through SettingsDialogs; until one is installed their commands stay grey.
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"

class CVarnixMVXApp;

namespace mf {

// In and out of "Select COM IP Address": per sensor 1..32 (index 0..31) the
// standard and optional addresses and the address type; the host COM port.
struct ComSelectData {
    std::array<std::uint32_t, 32> standard{};
    std::array<std::uint32_t, 32> optional{};
    std::array<int, 32> type{};
    int port = 0;
};

// Print margins in thousandths of an inch.
struct PrintMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;
    // "Select COM IP Address" (with the host COM port list when asked); true on OK.
    virtual bool ComSelect(ComSelectData& data, bool withHostPort) = 0;
    // The recipe selector in its editing use; true when a recipe was
    // created, edited, pasted or deleted.
    virtual bool EditRecipes() = 0;
    // The gas-name list (401 names, mass 0..400); true on OK.
    virtual bool GasNames(std::vector<std::string>& names) = 0;
    // The Ar coefficient; true on OK.
    virtual bool ArCoefficient(int& value) = 0;
    // A new equipment-map window (it reads its settings file itself).
    virtual QWidget* CreateEqpMap(QWidget* parent) = 0;
    // Whether the dialog behind command `commandId` is there (its command is
    // grey otherwise).
    virtual bool Offers(int commandId) const { return true; }
};

// The page set-up of the printing layer; true on OK with the margins taken.
using PageSetupRunner = std::function<bool(PrintMargins& margins)>;

class SettingsCommands {
public:
    SettingsCommands(CVarnixMVXApp& app, QWidget* frame) : app_(app), frame_(frame) {}

    void SetDialogs(SettingsDialogs* dialogs) { dialogs_ = dialogs; }
    SettingsDialogs* Dialogs() const { return dialogs_; }
    // How a COM port is probed (the platform's exclusive probe by default).
    std::function<bool(int port)> testComPort;
    PageSetupRunner pageSetup;

    void OnSelectComIpAddress();
    void OnEditRecipe();
    void OnSelectPressureUnit();
    void OnSetGasNames();
    void OnSetArCoefficient();
    void OnEqpMap();
    void OnPageSetup();
    // The printer set-up: orientation and paper become the program's, as the
    // page set-up's do; the margins stay.
    void OnPrintSetup();
    QWidget* EqpMapWindow() const { return eqpMap_; }

private:
    // The program's printer settings as the printing layer proposes them, and
    // the orientation and paper of a choice kept as the program's.
    plat::ui::PageSetupValues printerSettings() const;
    void keepPrinterChoice(const plat::ui::PageSetupValues& page);
    CVarnixMVXApp& app_;
    QWidget* frame_;
    SettingsDialogs* dialogs_ = nullptr;
    QPointer<QWidget> eqpMap_;
};

}  // namespace mf

// "Select press. unit" (template 256): Pa, Torr or mbar.
class CDlgPresUnitSelect : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgPresUnitSelect(QWidget* parent = nullptr);
    int m_nUnit = -1;  // 0 Pa, 1 Torr, 2 mbar

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};
