// Dialogs 262 "Sensitivity Calibration (FC)", 239 "Initial value setting of
// He sensitivity calibration", 240 "Set He sensitivity calibration
// conditions" and 241 "He sensitivity calibration state".
#include "resources/calibration_setting_resources.h"
#include "resources/template_start.h"

#include <mutex>

#include "platform/ui/string_table.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {
// Common flags of the input fields. Group on each field also ends any radio set listed before it.
// The digits-only flag is left out, because some fields need a decimal point or an exponent;
// whole-number fields add cs::Number themselves.
constexpr unsigned kEdit = cs::Border | cs::TabStop | cs::Group;
}  // namespace

const DialogTemplate& FcCalibLocalTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_FC_CALIB_LOCAL, "Sensitivity Calibration (FC)", 236, 104);
        // Assigning the list replaces any controls already in the template, so nothing may be
        // added before this point. The pressure unit has an id and can be changed at run time,
        // with Pa as the initial text, while the ampere label is fixed.
        d.controls = {
            {-1, ControlKind::Static,
             "Set the sensitivity calibration value when using the Faraday cup (FC) and send it to the sensor.", 10, 8,
             216, 20, 0, {}},
            {-1, ControlKind::Static, "pressure", 14, 38, 56, 9, 0, {}},
            {IDC_FC_PRESSURE, ControlKind::Edit, "", 74, 36, 80, 13, kEdit, {}},
            {IDC_FC_UNIT, ControlKind::Static, "Pa", 160, 38, 30, 9, 0, {}},
            {-1, ControlKind::Static, "Ion current", 14, 58, 56, 9, 0, {}},
            {IDC_FC_CURRENT, ControlKind::Edit, "", 74, 56, 80, 13, kEdit, {}},
            {-1, ControlKind::Static, "A", 160, 58, 30, 9, 0, {}},
            {1, ControlKind::PushButton, "OK", 60, 82, 50, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 126, 82, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

const DialogTemplate& SemAdjInitTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_SEM_ADJ_INIT, "Initial value setting of He sensitivity calibration", 250, 96);
        // The current is typed in two parts around a fixed "E-" label, so the exponent field holds
        // the number without its sign: 2.50 and 9 stand for 2.50E-9 A. That field takes digits
        // only, but the mantissa must accept a decimal point. The permitted range is shown as text
        // and has to be checked by the code that reads the fields.
        d.controls = {
            {-1, ControlKind::Static, "Set date:", 10, 12, 64, 9, 0, {}},
            {IDC_HE_YEAR, ControlKind::Edit, "", 78, 10, 30, 13, kEdit | cs::Number, {}},
            {-1, ControlKind::Static, "Year", 111, 12, 20, 9, 0, {}},
            {IDC_HE_MONTH, ControlKind::Edit, "", 134, 10, 20, 13, kEdit | cs::Number, {}},
            {-1, ControlKind::Static, "Month", 157, 12, 26, 9, 0, {}},
            {IDC_HE_DAY, ControlKind::Edit, "", 186, 10, 20, 13, kEdit | cs::Number, {}},
            {-1, ControlKind::Static, "Day", 209, 12, 20, 9, 0, {}},
            {-1, ControlKind::Static, "Initial set current:", 10, 36, 66, 9, 0, {}},
            {IDC_HE_MANTISSA, ControlKind::Edit, "", 78, 34, 36, 13, kEdit, {}},
            {-1, ControlKind::Static, "E-", 117, 36, 10, 9, 0, {}},
            {IDC_HE_EXPONENT, ControlKind::Edit, "", 129, 34, 20, 13, kEdit | cs::Number, {}},
            {-1, ControlKind::Static, "A", 152, 36, 8, 9, 0, {}},
            {-1, ControlKind::Static, "(1.00E-12A - 1.00E-5A)", 78, 52, 100, 9, 0, {}},
            {1, ControlKind::PushButton, "OK", 66, 74, 50, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 134, 74, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

// Ids 1440 to 1443 are also used in the initial value dialog, with other meanings: 1440 is the
// month there and the "No" button here. Code shared by the two dialogs must not mix up their
// constants.
const DialogTemplate& SemAdjCondTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_SEM_ADJ_COND, "Set He sensitivity calibration conditions", 262, 170);
        // The three values at the top are blank until code fills them in. Group on the start time
        // frame ends the No/Execution pair; without it the pair would run on to the first hour
        // field.
        d.controls = {
            {-1, ControlKind::Static, "Date of initial value setting:", 10, 10, 110, 9, 0, {}},
            {IDC_HE_DATE_TEXT, ControlKind::Static, "", 124, 10, 80, 9, 0, {}},
            {-1, ControlKind::Static, "Initial set current:", 10, 24, 110, 9, 0, {}},
            {IDC_HE_INITIAL_TEXT, ControlKind::Static, "", 124, 24, 80, 9, 0, {}},
            {-1, ControlKind::Static, "Today's targeted current:", 10, 38, 110, 9, 0, {}},
            {IDC_HE_TARGET_TEXT, ControlKind::Static, "", 124, 38, 80, 9, 0, {}},
            {-1, ControlKind::GroupBox, "Automatic calibration", 7, 54, 248, 28, 0, {}},
            {IDC_HE_FLAG_NO, ControlKind::RadioButton, "No", 20, 66, 40, 10, cs::Group | cs::TabStop, {}},
            {IDC_HE_FLAG_EXEC, ControlKind::RadioButton, "Execution", 80, 66, 60, 10, 0, {}},
            {-1, ControlKind::GroupBox, "Calibration start time", 7, 88, 248, 48, cs::Group, {}},
        };
        for (int k = 0; k < 6; ++k) {
            // Three fields per row: k = 4 lands in column 1 of row 1, at x 96 and y 118.
            const int x = 16 + (k % 3) * 80, y = 100 + (k / 3) * 18;
            // The hour fields have consecutive ids, 1445 to 1450, so code can reach them by adding
            // an index to IDC_HE_HOUR1. The next number, 1451, is the "Calibrate now" button, so a
            // seventh field would collide with it.
            d.controls.push_back({IDC_HE_HOUR1 + k, ControlKind::Edit, "", x, y, 26, 13, kEdit | cs::Number, {}});
            d.controls.push_back({-1, ControlKind::Static, "Hr", x + 29, y + 2, 12, 9, 0, {}});
        }
        // Added after the loop so that the Tab key reaches the buttons after the hour fields.
        d.controls.push_back({1, ControlKind::PushButton, "OK", 20, 146, 60, 14,
                              cs::Default | cs::TabStop | cs::Group, {}});
        d.controls.push_back({2, ControlKind::PushButton, "Cancel", 100, 146, 60, 14, cs::TabStop, {}});
        d.controls.push_back({IDC_HE_CALIBRATE_NOW, ControlKind::PushButton, "Calibrate now", 180, 146, 66, 14,
                              cs::TabStop, {}});
        return d;
    }();
    return t;
}

const DialogTemplate& SemAdjStatTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_SEM_ADJ_STAT, "He sensitivity calibration state", 220, 100);
        // Display only, with no input fields or buttons. The five values start empty and have ids
        // for updating; their captions and the kV unit are fixed, so code supplies the SEM voltage
        // in kilovolts and without a unit.
        d.controls = {
            {IDC_HE_STAT_TIME, ControlKind::Static, "", 10, 8, 200, 9, 0, {}},
            {-1, ControlKind::Static, "Targeted ion current", 10, 24, 110, 9, 0, {}},
            {IDC_HE_STAT_TARGET, ControlKind::Static, "", 124, 24, 86, 9, 0, {}},
            {-1, ControlKind::Static, "Calibration mass number", 10, 38, 110, 9, 0, {}},
            {IDC_HE_STAT_MASS, ControlKind::Static, "", 124, 38, 86, 9, 0, {}},
            {-1, ControlKind::Static, "SEM voltage", 10, 52, 110, 9, 0, {}},
            {IDC_HE_STAT_SEM, ControlKind::Static, "", 124, 52, 40, 9, 0, {}},
            {-1, ControlKind::Static, "kV", 166, 52, 20, 9, 0, {}},
            {-1, ControlKind::Static, "Actually measured ion current", 10, 66, 112, 9, 0, {}},
            {IDC_HE_STAT_MEASURED, ControlKind::Static, "", 124, 66, 86, 9, 0, {}},
        };
        return d;
    }();
    return t;
}

// Registers strings and templates under one flag, so a single call prepares everything these
// dialogs need and further calls do nothing.
void RegisterCalibrationSettingResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Each text is keyed by the number of its menu command, so renumbering a command means
        // changing its key here too.
        plat::ui::RegisterStrings({
            {32855, "Conducts initial setting of He sensitivity calibration."},
            {32856, "Sets He sensitivity calibrating conditions."},
            {32869, "Set the mass number of the [ANY] button on the sensor side."},
            {32871, "Set the sensitivity factor when using the Faraday cup and send it to the sensor."},
        });
        // Calling the four functions builds any template not yet used; the pointers refer to their
        // statics, which outlive the registration.
        for (const DialogTemplate* t :
             {&FcCalibLocalTemplate(), &SemAdjInitTemplate(), &SemAdjCondTemplate(), &SemAdjStatTemplate()})
            plat::ui::RegisterDialogTemplate(*t);
    });
}

}  // namespace res
