#pragma once
// The display-setting sheets of the Scan, Analog and Calibration displays,
// and the program's implementation of `view::DisplaySettingSheets` that runs
// them for command 32786.
//
// A sheet is bound to the window that opened it (SheetBinding): its Apply
// validates every page in a fixed order, copies the pages into the opener's
// page values and runs the binding's Apply on that window, never on the
// active one; when that window goes away the sheet ends as Cancel.
#include <memory>
#include <vector>

#include "displaysettings/display_pages.h"
#include "view/setting_openers.h"

namespace displaysettings {

// What every display sheet shares: the binding, the validation walk of
// Apply and the Apply button's greying.
class DisplaySheet : public plat::ui::PropertySheet {
    Q_OBJECT
public:
    DisplaySheet(const std::string& caption, const view::SheetBinding& binding);
    // Runs the sheet; true on OK.
    bool Run();

protected:
    bool OnApply() override;
    // Pages in the order Apply validates them, and the pages after which the
    // remembered page is made active again.
    virtual std::vector<plat::ui::PropertyPage*> ValidationOrder() = 0;
    virtual bool ReactivateAfter(plat::ui::PropertyPage* page) const = 0;
    // Copies the pages' members into the opener's page values.
    virtual void Collect() = 0;
    // Creates every page window before the sheet shows, from the last page
    // to page 0, which stays active; a page that refuses its stored values
    // stops the walk with its one message.
    void CreateEveryPage();

private:
    view::SheetBinding binding_;
    bool openerGone_ = false;
};

// "Scan display setting": X && Y axis, the present extra-trace pages,
// Color, Date && Time, Trend.
class CPSheetSetDispScan : public DisplaySheet {
    Q_OBJECT
public:
    CPSheetSetDispScan(view::ScanSheetPages& pages, const view::SheetBinding& binding);
    CPPagePeak Peak;
    std::array<std::unique_ptr<CPPageTotal>, 3> Extra;   // null when the trace is not measured
    CPPageColor Color{1};
    CPPageDateTime DateTime;
    CPPageScanTrend Trend;

protected:
    bool OnInitDialog() override;
    std::vector<plat::ui::PropertyPage*> ValidationOrder() override;
    bool ReactivateAfter(plat::ui::PropertyPage* page) const override;
    void Collect() override;

private:
    view::ScanSheetPages& pages_;
};

// "Analog display setting": X && Y axis (mass indexes), Color.
class CPSheetSetDispAnalog : public DisplaySheet {
    Q_OBJECT
public:
    CPSheetSetDispAnalog(view::AnalogSheetPages& pages, const view::SheetBinding& binding);
    CPPagePeak Peak{true};
    CPPageColor Color{2};

protected:
    std::vector<plat::ui::PropertyPage*> ValidationOrder() override;
    bool ReactivateAfter(plat::ui::PropertyPage* page) const override;
    void Collect() override;

private:
    view::AnalogSheetPages& pages_;
};

// "Calibration display setting": Y axis, Color.
class CPSheetSetDispCalib : public DisplaySheet {
    Q_OBJECT
public:
    CPSheetSetDispCalib(view::CalibrationSheetPages& pages, const view::SheetBinding& binding);
    CPPageCalib Calib;
    CPPageColor Color{3};

protected:
    std::vector<plat::ui::PropertyPage*> ValidationOrder() override;
    bool ReactivateAfter(plat::ui::PropertyPage* page) const override;
    void Collect() override;

private:
    view::CalibrationSheetPages& pages_;
};

// The program's sheets.
class ProgramDisplaySheets : public view::DisplaySettingSheets {
public:
    bool RunScanSheet(view::ScanSheetPages& pages, const view::SheetBinding& binding) override;
    bool RunTrendSheet(view::TrendSheetPages& pages, const view::SheetBinding& binding) override;
    bool RunAnalogSheet(view::AnalogSheetPages& pages, const view::SheetBinding& binding) override;
    bool RunCalibrationSheet(view::CalibrationSheetPages& pages, const view::SheetBinding& binding) override;
};

// Makes these sheets the ones command 32786 opens.
void InstallDisplaySheets();

}  // namespace displaysettings
