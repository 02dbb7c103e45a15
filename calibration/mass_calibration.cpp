#include "calibration/mass_calibration.h"
#include "platform/core/settings_write.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/core/ini_file.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/prompts.h"
#include "platform/ui/ui_types.h"
#include "recipes/recipe_record.h"

namespace calib {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

const DialogTemplate& massCalibTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_MASS_CALIB;
        d.caption = "Mass Calibration";
        d.cx = 200;
        d.cy = 160;
        d.style = plat::ui::ds::SysMenu;
        d.controls.push_back({-1, ControlKind::Static, "Set amu", 10, 10, 60, 10});
        d.controls.push_back({IDC_MASS_COMBO, ControlKind::ComboBox, "", 10, 22, 60, 120,
                              cs::DropDownList | cs::VScroll | cs::TabStop});
        d.controls.push_back({IDC_MASS_ADD, ControlKind::PushButton, "Add -->", 76, 22, 50, 14, cs::TabStop});
        d.controls.push_back({IDC_MASS_LIST, ControlKind::ListBox, "", 132, 10, 58, 112,
                              cs::VScroll | cs::Border | cs::TabStop});
        d.controls.push_back({IDC_MASS_DELETE, ControlKind::PushButton, "Delete", 76, 42, 50, 14, cs::TabStop});
        d.controls.push_back({IDC_MASS_DELETE_ALL, ControlKind::PushButton, "All Delete", 76, 62, 50, 14, cs::TabStop});
        d.controls.push_back({1, ControlKind::PushButton, "Start", 84, 138, 50, 14, cs::Default | cs::TabStop});
        d.controls.push_back({2, ControlKind::PushButton, "Cancel", 140, 138, 50, 14, cs::TabStop});
        return d;
    }();
    return t;
}

std::string sensorSection(int sensor) { return plat::cformat("Sensor%d", sensor); }

}  // namespace

MassSelection ReadMassSelection(const std::string& iniPath, int sensor, int lastMass) {
    MassSelection s{};
    const plat::IniDocument ini = plat::IniDocument::load(iniPath);
    const int last = std::clamp(lastMass, 0, kCalibMasses);
    for (int m = 1; m <= last; ++m)
        s[std::size_t(m - 1)] = ini.getInt(sensorSection(sensor), std::to_string(m), 0) == 1 ? 1 : 0;
    return s;
}

int WriteMassSelection(const std::string& iniPath, int sensor, int lastMass, const MassSelection& s) {
    plat::IniDocument ini = plat::IniDocument::load(iniPath);
    const int last = std::clamp(lastMass, 0, kCalibMasses);
    int count = 0;
    for (int m = 1; m <= last; ++m) {
        if (s[std::size_t(m - 1)]) {
            ini.setString(sensorSection(sensor), std::to_string(m), "1");
            ++count;
        } else {
            ini.removeKey(sensorSection(sensor), std::to_string(m));
        }
    }
    plat::SaveSettingsFile(ini, iniPath);
    return count;
}

std::string MassCalibrationRefusal(int mode, int recipeFirst, int recipeLast, int typeFirst, int typeLast) {
    if (mode != recipes::ModeAnalog)
        return "Change the recipe to Analog";
    const bool typeSound = typeFirst >= 1 && typeLast <= kCalibMasses && typeFirst <= typeLast;
    if (!typeSound || recipeFirst != typeFirst || recipeLast != typeLast)
        return plat::cformat("Set recipe [Range of sweep mass number] from %ld to %ld.", long(typeFirst), long(typeLast));
    return {};
}

// ------------------------------------------------------------ dialog

CDlgMassCalib::CDlgMassCalib(QWidget* parent, int firstMass, int lastMass)
    : plat::ui::Dialog(massCalibTemplate(), parent), m_nFirstMass(firstMass), m_nLastMass(lastMass) {
    OnCommand(IDC_MASS_ADD, &CDlgMassCalib::OnAdd);
    OnCommand(IDC_MASS_DELETE, &CDlgMassCalib::OnDelete);
    OnCommand(IDC_MASS_DELETE_ALL, &CDlgMassCalib::OnDeleteAll);
}

bool CDlgMassCalib::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    refresh();
    ResetContent(IDC_MASS_COMBO);
    for (int m = std::max(1, m_nFirstMass); m <= std::min(m_nLastMass, kCalibMasses); ++m)
        AddString(IDC_MASS_COMBO, plat::cformat("%ld", long(m)));
    SetCurSel(IDC_MASS_COMBO, 0);
    return true;
}

void CDlgMassCalib::refresh() {
    ResetContent(IDC_MASS_LIST);
    for (int m = std::max(1, m_nFirstMass); m <= std::min(m_nLastMass, kCalibMasses); ++m)
        if (m_Selection[std::size_t(m - 1)] == 1)
            AddString(IDC_MASS_LIST, plat::cformat("%ld", long(m)));
}

void CDlgMassCalib::OnAdd() {
    const int sel = GetCurSel(IDC_MASS_COMBO);
    if (sel < 0)
        return;
    const int m = std::atoi(GetLBText(IDC_MASS_COMBO, sel).c_str());
    if (m >= 1 && m <= kCalibMasses)
        m_Selection[std::size_t(m - 1)] = 1;
    refresh();
}

void CDlgMassCalib::OnDelete() {
    const int sel = GetCurSel(IDC_MASS_LIST);
    if (sel < 0)
        return;
    const int m = std::atoi(GetLBText(IDC_MASS_LIST, sel).c_str());
    if (m >= 1 && m <= kCalibMasses)
        m_Selection[std::size_t(m - 1)] = 0;
    refresh();
}

void CDlgMassCalib::OnDeleteAll() {
    m_Selection.fill(0);
    refresh();
}

void CDlgMassCalib::OnOK() {
    if (GetCount(IDC_MASS_LIST) < 3) {
        plat::ui::MessageBox("Set 3 or more Mass.", "", plat::ui::MB_OK);
        return;
    }
    EndDialog(plat::ui::IDOK);
}

// --------------------------------------------------------------- run

MassCalibrationRun::MassCalibrationRun(CVarnixMVXDoc& doc, MassCalibrationHost& host) : doc_(doc), host_(host) {}

bool MassCalibrationRun::Start(const MassSelection& selection) {
    if (Step != 0 || !host_.TakeUnit())
        return false;
    Selection = selection;
    runEnd_.clear();
    runEndAcknowledged_ = false;
    switchedOn_ = false;
    Sweeps = 0;
    Step = 10;
    host_.ArmTimer(1000);
    return true;
}

void MassCalibrationRun::log(const std::string& text) {
    if (logPath_.empty())
        return;
    // A log that cannot be opened is skipped; the run goes on.
    if (std::FILE* f = std::fopen(logPath_.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

void MassCalibrationRun::RunEnded(const char* why, bool acknowledgedStop) {
    if (Step == 0)
        return;
    // Only the first end counts: a refused stop after an error says no more.
    if (runEnd_.empty()) {
        runEnd_ = why;
        runEndAcknowledged_ = acknowledgedStop;
    }
}

void MassCalibrationRun::End(const std::string& reason) {
    if (Step == 0)
        return;
    const bool ownMeasurement = Step == 45 || Step == 50;
    Step = 0;
    Sweeps = 0;
    runEnd_.clear();
    runEndAcknowledged_ = false;
    host_.KillTimer();
    if (ownMeasurement)
        host_.StopMeasurement();
    restFilament();
    log(reason + ": calibration stopped\n");
    host_.GiveUnitBack();
}

void MassCalibrationRun::restFilament() {
    if (std::exchange(switchedOn_, false))
        host_.RestFilament();
}

std::string MassCalibrationRun::interruption() {
    if (host_.PlantOwnsUnit())
        return "Remote";
    if (Step >= 30 && !host_.FilamentOn())
        return "Filament is not on";
    const std::string recipe =
        MassCalibrationRefusal(doc_.MeasurementMode, std::int16_t(doc_.AppliedRecipe.analogFirstMass),
                               std::int16_t(doc_.AppliedRecipe.analogLastMass), doc_.SensorTypeCopy.minMass,
                               doc_.SensorTypeCopy.maxMass);
    if (!recipe.empty())
        return "Recipe changed";
    // An acknowledged stop after three sweeps is the run's own end. The
    // run's own switch-on is judged by its outcome once it has ended (a
    // fault or silence it met leaves the filament off).
    if (!runEnd_.empty() && Step != 25 && !(Step == 50 && runEndAcknowledged_ && Sweeps >= 3))
        return runEnd_;
    return {};
}

float MassCalibrationRun::sweepAt(int i) const {
    return i >= 0 && std::size_t(i) < doc_.CurrentSweep.size() ? doc_.CurrentSweep[std::size_t(i)] : 0.0f;
}

int MassCalibrationRun::firstPointOf(double mass) const {
    for (int i = 0; i < AxisCount; ++i)
        if (double(Axis[std::size_t(i)]) == mass)
            return i;
    return -1;
}

void MassCalibrationRun::Tick() {
    int next = 100;
    if (Step == 0)
        return;
    // The log is named at the first step, so that an end there is logged.
    if (Step == 10)
        logPath_ = host_.LogPath();
    if (const std::string why = interruption(); !why.empty()) {
        End(why);
        return;
    }
    switch (Step) {
    case 10:
        for (int m = 1; m <= doc::kMaxMassNumber; ++m) {
            doc_.CalibrationTable[m].PointFlag = 0;
            doc_.CalibrationTable[m].PointDac = -1;
        }
        doc_.CalibrationPointCount = 0;
        std::remove(logPath_.c_str());
        // The run measures on the SEM collector where the head has one.
        if (doc_.SensorTypeCopy.semPresent)
            doc_.CollectorSelect = 0;
        Step = 20;
        break;
    case 20:
        // Sweeps on conditions the unit did not take would calibrate the
        // wrong collector, or run without the T.P. protection the window
        // shows: the run ends here, nothing more sent.
        if (!host_.SendSensorConditions() || !host_.SendTotalPressureSettings()) {
            End("Conditions refused");
            return;
        }
        host_.RefreshViews();
        if (!host_.FilamentOn()) {
            switchedOn_ = true;
            host_.SwitchFilamentOn();
        }
        Step = 25;
        [[fallthrough]];
    case 25:
        // The switch-on settles on the window's event loop: the run waits
        // for its end here.
        if (host_.SwitchingOn())
            break;
        // Sweeps measured without filament would put a table of nominal
        // positions into the unit: the run ends here, nothing sent.
        if (!host_.FilamentOn()) {
            End("Filament is not on");
            return;
        }
        Step = 30;
        next = 3000;
        break;
    case 30:
        // The filament can go off while the run waits (a fault, a lost
        // link): the check above ends the run at every step.
        if (host_.MeasureCheckEnabled())
            Step = 40;
        break;
    case 40:
        // Only ends of the run's own measurement count from here on.
        runEnd_.clear();
        Sweeps = 0;
        Step = 45;
        host_.StartMeasurement();
        if (Step == 0)
            return;
        break;
    case 45:
        if (doc_.MeasuringFlag.load()) {
            Step = 50;
        } else if (!doc_.StartRequestFlag) {
            // Nothing started and nothing is starting: a start given up
            // (its filament went off, Local, a refusal the window took).
            End("Start refused or aborted");
            return;
        }
        break;
    case 50:
        if (!doc_.MeasuringFlag.load()) {
            if (Sweeps < 3) {
                End("Stopped before three sweeps");
                return;
            }
            // The run's own stop: nothing more to hear of that run.
            runEnd_.clear();
            Step = 60;
        }
        break;
    case 60:
        std::fill(Axis.begin(), Axis.end(), 0.0f);
        AxisCount = 0;
        host_.BuildMassAxis(Axis.data(), kAxisSize, AxisCount);
        AxisCount = std::clamp(AxisCount, 0, kAxisSize);
        doc_.CalibrationPointCount = 0;
        Step = 70;
        break;
    case 70: {
        const int at = firstPointOf(10.0);
        if (at < 0) {
            // Without a point at m/z 10 there is no noise level to judge by.
            End("No point at amu=10");
            return;
        }
        const int lo = std::max(0, at - 5), hi = std::min(AxisCount - 1, at + 5);
        double sum = 0;
        for (int i = lo; i <= hi; ++i)
            sum += sweepAt(i);
        NoiseLevel = float(sum / double(hi - lo + 1));
        log(plat::cformat("NoizeLevel(amu10ave) %e\n", double(NoiseLevel)));
        MassIndex = 0;
        Step = 80;
        break;
    }
    case 80: {
        const int maxMass = std::clamp<int>(doc_.SensorTypeCopy.maxMass, 0, kCalibMasses);
        int i = MassIndex;
        while (i < maxMass && !Selection[std::size_t(i)])
            ++i;
        if (i < maxMass) {
            MassIndex = i;
            Step = 90;
        } else {
            Step = 200;
        }
        break;
    }
    case 90:
        examineMass();
        if (Step == 0)
            return;  // the range error ended the run
        break;
    case 200:
        host_.SendCalibrationData();
        Step = 0;
        // The run's own end leaves the filament as the run left it; only a
        // run cut short puts it back.
        switchedOn_ = false;
        host_.GiveUnitBack();
        return;
    default:
        return;
    }
    host_.ArmTimer(next);
}

void MassCalibrationRun::examineMass() {
    const int m = MassIndex + 1;
    const int nominal = firstPointOf(double(m));
    if (nominal < 0) {
        log(plat::cformat("amu=%ld no point on the mass axis\n", long(m)));
        ++MassIndex;
        Step = 80;
        return;
    }
    NominalDac = nominal;
    // The search window stays inside the points read.
    const int lo = std::max(0, NominalDac - 5), hi = std::min(AxisCount - 1, NominalDac + 5);
    PeakValue = 0;
    PeakDac = NominalDac;
    for (int i = lo; i <= hi; ++i) {
        const float v = sweepAt(i);
        if (v > PeakValue) {
            PeakValue = v;
            PeakDac = i;
        }
    }
    log(plat::cformat("amu=%ld DAC=%ld-->%ld %e\n", long(m), long(NominalDac), long(PeakDac), double(PeakValue)));
    doc::CalibrationEntry& e = doc_.CalibrationTable[m];
    // Usable: a value above 0 and above ten times the noise.
    if (!(PeakValue > 0 && PeakValue > 10.0f * NoiseLevel)) {
        e.PointFlag = 1;
        e.PointDac = NominalDac;
        ++MassIndex;
        host_.RedrawAnalogGraph();
        Step = 80;
        log(plat::cformat("amu_xx_max(%e) / amu_10_ave(%e) <= 10  DAC=%ld\n", double(PeakValue), double(NoiseLevel),
                          long(NominalDac)));
        return;
    }
    if (PeakDac == lo || PeakDac == hi) {
        host_.ReportRangeOver(plat::cformat("Range Over. amu=%ld amu(max)=%ld", long(NominalDac), long(PeakDac)));
        Step = 0;
        switchedOn_ = false;
        log(PeakDac == lo ? "Range Over - \n" : "Range Over + \n");
        host_.GiveUnitBack();
        return;
    }
    e.PointFlag = 1;
    e.PointDac = PeakDac;
    ++doc_.CalibrationPointCount;
    host_.RedrawAnalogGraph();
    ++MassIndex;
    Step = 80;
}

}  // namespace calib
