// Settings files that cannot be written, in the running program: a folder
// stands where the file belongs (the superuser, too, cannot replace a
// folder by a file, nor read it as one). Each command that writes one shows
// one box naming the file and the reason (its write, or its reading when
// the command read it first), and what the operator entered
// reads back from the program until it ends. Outside a command the failure
// is told once: the hourly filament hours and the recent-file list.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calibration/mass_calibration.h"
#include "calibration/resolution_dialog.h"
#include "document/varnix_doc.h"
#include "inspection/inspection_dialogs.h"
#include "inspection/inspection_settings.h"
#include "mainframe/analyzer_protect_dialog.h"
#include "mainframe/main_frame.h"
#include "mainframe/sensor_setting_dialog.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "program/unit_service_commands.h"
#include "resources/alarm_window_resources.h"
#include "resources/calibration_setting_resources.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/fc_settings.h"
#include "sensorwindow/he_settings.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/datagen/datagen.h"

using sensorwindow::CChildFrame;
using sensorwindow::InspectActivity;

namespace {

constexpr int kTrendSlot = 65, kAnalogSlot = 64;

class SettingsWriteProgram;

// One settings write: how the sensor is set up, the file the folder stands
// in for, the command, and how the entered values read back afterwards.
struct WriteCase {
    const char* name;
    enum Setup { NoSensor, TrendSensor, AnalogSensor } setup;
    std::function<std::string(SettingsWriteProgram&)> file;
    std::function<void(SettingsWriteProgram&)> command;
    std::function<void(SettingsWriteProgram&)> kept;
};

class SettingsWriteProgram : public testsupport::SimProgramFixture,
                             public ::testing::WithParamInterface<WriteCase> {
public:
    // The cases of the table drive the program as the test does.
    using ProgramFixture::app;
    using ProgramFixture::prompts;
    using ProgramFixture::waitFor;
    using ProgramFixture::window;

    void start(WriteCase::Setup setup) {
        ASSERT_NO_FATAL_FAILURE(startProgram("settingswrite"));
        app.SettingsReady = 1;  // as the start-up leaves it
        if (setup == WriteCase::NoSensor)
            return;
        app.InspectionFlag = 1;
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, kTrendSlot);
        SensorTypeEntry analog = connecttest::MakeType("GOF640", 2, 50, kAnalogSlot);
        analog.typeParam4 = 50;
        analog.semPresent = 0;
        app.SensorTypes[1] = analog;
        app.SensorTypeCount = 2;
        connecttest::MakeTrendRecipe(app.Recipe(kTrendSlot), 0, {{4, 1}, {18, 1}, {28, 1}});
        recipes::RecipeRecord& r = app.Recipe(kAnalogSlot);
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, "Analog");
        r.ionizationVoltage = 70;
        r.mode = recipes::ModeAnalog;
        r.analogFirstMass = 1;
        r.analogLastMass = 50;
        if (setup == WriteCase::TrendSensor)
            useSensor(1, 0, kTrendSlot);
        else
            useSensor(1, 1, kAnalogSlot);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    }
    // The boxes of a failed settings write shown so far; a folder where the
    // file belongs cannot be read either, and a file whose reading was told
    // is not told again when its write fails.
    std::vector<plat::ui::PromptRecord> saveErrors() {
        uitest::processEvents();
        std::vector<plat::ui::PromptRecord> out;
        for (const auto& b : boxes())
            if (b.caption == "File save error" || b.caption == "File read error")
                out.push_back(b);
        return out;
    }
    static bool isFailureText(const std::string& path, const std::string& text) {
        return text == "Failed to write the settings file " + path + ".\n" + std::strerror(EISDIR) +
                           "\nThe settings of this session are not kept." ||
               text == "The settings file " + path + " cannot be read.\n" + std::strerror(EISDIR) +
                           "\nThe defaults are used in this session, and the file is not replaced.";
    }
    // A folder where `path` belongs.
    static void block(const std::string& path) {
        std::filesystem::remove(path);
        ASSERT_TRUE(std::filesystem::create_directories(path)) << path;
    }
    std::string inspectFile() { return app.SettingsFile(inspection::SettingsFileName(doc().SensorTypeNumber)); }
    CVarnixMVXDoc& doc() { return window(1)->Document(); }
    std::string read(const std::string& path, const std::string& section, const std::string& key) {
        return plat::IniDocument::load(path).getString(section, key, "none");
    }
    void command(int id) {
        ASSERT_TRUE(program->Frame()->QueryCommand(id).enabled) << id;
        ASSERT_TRUE(program->Frame()->ExecuteCommand(id)) << id;
        uitest::processEvents();
    }
    void windowCommand(int id) {
        ASSERT_TRUE(window(1)->ExecuteCommand(id)) << id;
        uitest::processEvents();
    }
};

// ZB set-up: m/z 4 and VS 110 OK'd; the step runs; reopened, the set-up
// shows what was entered.
void zbSetup(SettingsWriteProgram& t) {
    t.prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<inspection::CDlgInspectZB&>(q);
        d.SetDlgItemText(2652, "4");   // m/z
        d.SetDlgItemText(2651, "110"); // VS
        return plat::ui::IDOK;
    });
    ASSERT_NO_FATAL_FAILURE(t.windowCommand(32979));
    ASSERT_TRUE(t.waitFor([&] { return t.window(1)->Inspection().Of(InspectActivity::Zb) == 0; }, 30000));
}
void zbKept(SettingsWriteProgram& t) {
    std::string mz, vs;
    t.prompts.PushDialogAction([&](QDialog& q) {
        auto& d = dynamic_cast<inspection::CDlgInspectZB&>(q);
        mz = d.mz;
        vs = d.vs;
        return plat::ui::IDCANCEL;
    });
    ASSERT_NO_FATAL_FAILURE(t.windowCommand(32979));
    EXPECT_EQ(mz, "4");
    EXPECT_EQ(vs, "110");
}

calib::CDlgResolution* resolutionWindow(SettingsWriteProgram& t) {
    return startup::ResolutionWindowOf(*t.window(1));
}
void resolutionClose(SettingsWriteProgram& t) {
    ASSERT_NO_FATAL_FAILURE(t.command(startup::kCmdInspectResolutionWindow));
    calib::CDlgResolution* r = resolutionWindow(t);
    ASSERT_NE(r, nullptr);
    for (int k = 0; k < 10; ++k)
        r->SetDlgItemInt(calib::IDC_OU_FIRST + k, 200 + k);
    r->OnCancel();
}

void heInitialValue(SettingsWriteProgram& t) {
    t.prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<sensorwindow::CDlgSemAdjInit&>(q);
        d.SetDlgItemText(res::IDC_HE_MANTISSA, "2.5");
        d.SetDlgItemText(res::IDC_HE_EXPONENT, "9");
        return plat::ui::IDOK;
    });
    ASSERT_NO_FATAL_FAILURE(t.windowCommand(sensorwindow::ID_HE_INITIAL_VALUE));
}

void heConditions(SettingsWriteProgram& t) {
    t.prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<sensorwindow::CDlgSemAdjCond&>(q);
        d.SetDlgItemText(res::IDC_HE_HOUR1 + 5, "11");
        return plat::ui::IDOK;
    });
    ASSERT_NO_FATAL_FAILURE(t.windowCommand(sensorwindow::ID_HE_CONDITIONS));
}

void massCalibration(SettingsWriteProgram& t) {
    t.prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<calib::CDlgMassCalib&>(q);
        for (int mass : {18, 28, 44}) {
            d.SetCurSel(calib::IDC_MASS_COMBO, mass - 1);
            d.OnAdd();
        }
        return plat::ui::IDOK;
    });
    ASSERT_NO_FATAL_FAILURE(t.command(sensorwindow::ID_AUTO_MASS_CALIBRATION));
}

void okCommand(SettingsWriteProgram& t, int id) {
    t.prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
    ASSERT_NO_FATAL_FAILURE(t.command(id));
}

void analyzerProtect(SettingsWriteProgram& t) {
    t.prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgAnaPipeProtect&>(q);
        d.CheckDlgButton(res::IDC_PROTECT_TREND, 1);
        d.OnOK();
        return plat::ui::IDOK;
    });
    ASSERT_NO_FATAL_FAILURE(t.command(32883));
}

const WriteCase kCases[] = {
    {"InspectZb", WriteCase::TrendSensor, [](SettingsWriteProgram& t) { return t.inspectFile(); }, zbSetup, zbKept},
    {"ResolutionClose", WriteCase::TrendSensor,
     [](SettingsWriteProgram& t) { return t.inspectFile(); }, resolutionClose,
     [](SettingsWriteProgram& t) {
         EXPECT_EQ(t.read(t.inspectFile(), calib::kResolutionSection, "OU01"), "200");
         EXPECT_EQ(t.read(t.inspectFile(), calib::kResolutionSection, "OU10"), "209");
     }},
    {"HeInitialValue", WriteCase::TrendSensor,
     [](SettingsWriteProgram& t) { return t.app.ProgramFolder + "HeProof.INI"; }, heInitialValue,
     [](SettingsWriteProgram& t) {
         EXPECT_EQ(t.read(t.app.ProgramFolder + "HeProof.INI", "Sensor1", "InitialIon"), "2.50e-009");
     }},
    {"HeConditions", WriteCase::TrendSensor,
     [](SettingsWriteProgram& t) { return t.app.ProgramFolder + "HeProof.INI"; }, heConditions,
     [](SettingsWriteProgram& t) {
         EXPECT_EQ(t.read(t.app.ProgramFolder + "HeProof.INI", "Sensor1", "SemAdjTime6"), "11");
     }},
    {"AutoMassCalibration", WriteCase::AnalogSensor,
     [](SettingsWriteProgram& t) { return t.app.SettingsFile(calib::kAutoMassCalibIni); }, massCalibration,
     [](SettingsWriteProgram& t) {
         const calib::MassSelection s = calib::ReadMassSelection(t.app.SettingsFile(calib::kAutoMassCalibIni), 1, 50);
         EXPECT_EQ(s[17] + s[27] + s[43], 3);
     }},
    {"GasNames", WriteCase::NoSensor, [](SettingsWriteProgram& t) { return t.app.SettingsFile("GasName.fil"); },
     [](SettingsWriteProgram& t) { okCommand(t, 32868); }, [](SettingsWriteProgram&) {}},
    {"PeakAlarm", WriteCase::NoSensor, [](SettingsWriteProgram& t) { return t.app.SettingsFile("Peak_Alarm.INI"); },
     [](SettingsWriteProgram& t) {
         std::memcpy(t.app.PeakAlarm.Name[0], "Helium", 6);
         t.app.PeakAlarm.MassNo[0][0] = 4;
         t.app.PeakAlarm.Percent[0][0] = 100;
         okCommand(t, 32947);
     },
     [](SettingsWriteProgram& t) {
         EXPECT_EQ(t.read(t.app.SettingsFile("Peak_Alarm.INI"), "PEAK_ALARM_1", "GAS_NAME"), "Helium");
     }},
    {"AnalogOutput", WriteCase::NoSensor, [](SettingsWriteProgram& t) { return t.app.SettingsFile("AnalogOut.INI"); },
     [](SettingsWriteProgram& t) {
         t.app.AnaOut[1].OutMassNo = 28;
         okCommand(t, 32858);
     },
     [](SettingsWriteProgram& t) {
         EXPECT_EQ(t.read(t.app.SettingsFile("AnalogOut.INI"), "Sensor1", "OutMassNo"), "28");
     }},
    {"AnalogInput", WriteCase::NoSensor, [](SettingsWriteProgram& t) { return t.app.Profile->path(); },
     [](SettingsWriteProgram& t) { okCommand(t, 32816); }, [](SettingsWriteProgram&) {}},
    {"AnalyzerProtect", WriteCase::TrendSensor, [](SettingsWriteProgram& t) { return t.app.Profile->path(); },
     analyzerProtect,
     [](SettingsWriteProgram& t) { EXPECT_EQ(t.app.Profile->getInt("Sensor1", "AnaPipeProtectTrend", -1), 1); }},
};

TEST_P(SettingsWriteProgram, OneBoxNamingTheFileAndTheValuesKept) {
    const WriteCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.setup));
    const std::string file = c.file(*this);
    ASSERT_NO_FATAL_FAILURE(block(file));
    // The folder goes with the test, whatever it found.
    struct Unblock {
        std::string path;
        ~Unblock() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } unblock{file};
    prompts.ClearRecords();
    // Found unreadable before the command (told then, not by the command's
    // own boxes and dialogs).
    (void)plat::IniDocument::load(file);
    uitest::processEvents();
    ASSERT_NO_FATAL_FAILURE(c.command(*this));
    const auto told = saveErrors();
    std::string all;
    for (const auto& b : boxes())
        all += b.caption + ": " + b.text + "\n";
    ASSERT_EQ(told.size(), 1u) << all;
    EXPECT_TRUE(isFailureText(file, told[0].text)) << told[0].text;
    ASSERT_NO_FATAL_FAILURE(c.kept(*this));
    EXPECT_EQ(saveErrors().size(), 1u) << "reading back tells nothing more";
}

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Unwritable, SettingsWriteProgram, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// Writes outside a command: told once (a box after the step that wrote),
// not at every write; the values stay in the program.
class BackgroundWriteProgram : public testsupport::SimProgramFixture {
protected:
    std::vector<plat::ui::PromptRecord> saveErrors() {
        uitest::processEvents();
        std::vector<plat::ui::PromptRecord> out;
        for (const auto& b : boxes())
            if (b.caption == "File save error" || b.caption == "File read error")
                out.push_back(b);
        return out;
    }
    void TearDown() override {
        std::error_code ec;
        for (const std::string& f : blocked)
            std::filesystem::remove_all(f, ec);
        SimProgramFixture::TearDown();
    }
    void block(const std::string& path) {
        std::filesystem::remove(path);
        ASSERT_TRUE(std::filesystem::create_directories(path)) << path;
        blocked.push_back(path);
    }
    std::vector<std::string> blocked;
};

// The hourly filament hours of a timer, read at once when the filament
// goes on, and again at the plant's reset: one box for the profile.
TEST_F(BackgroundWriteProgram, FilamentHoursOfTheTimerAreToldOnce) {
    ASSERT_NO_FATAL_FAILURE(startProgram("filhours"));
    app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, kTrendSlot);
    app.SensorTypeCount = 1;
    connecttest::MakeTrendRecipe(app.Recipe(kTrendSlot), 0, {{2, 1}, {18, 1}});
    useSensor(1, 0, kTrendSlot);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().filamentHours = 321; });
    const std::string profile = app.Profile->path();
    ASSERT_NO_FATAL_FAILURE(block(profile));
    prompts.ClearRecords();
    ASSERT_TRUE(switchOn(window(1)));
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Fil1OnHours.load() == 321; }, 5000));
    app.Link[1].Fil1ResetRequest = 1;
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Fil1ResetDone.load() == 1; }, 5000));
    const auto told = saveErrors();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "Failed to write the settings file " + profile + ".\n" + std::strerror(EISDIR) +
                                "\nThe settings of this session are not kept.");
    EXPECT_EQ(app.Profile->getInt("Sensor1", "Filament1ONIntegralTime", -1), 0);
}

// Opened data files head the recent-file list: a profile that cannot be
// written is told once, the list holds both files.
TEST_F(BackgroundWriteProgram, RecentFileListIsToldOnce) {
    ASSERT_NO_FATAL_FAILURE(startProgram("recent"));
    const std::string profile = app.Profile->path();
    ASSERT_NO_FATAL_FAILURE(block(profile));
    prompts.ClearRecords();
    const std::string a = dir + "S1_231114_221320.kzt", b = dir + "S1_231114_231320.kzt";
    for (const std::string& f : {a, b}) {
        ASSERT_TRUE(datagen::Save(*datagen::MakeTrendDocument(5), f));
        ASSERT_TRUE(program->Frame()->OpenDataFile(f));
    }
    const auto told = saveErrors();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find(profile), std::string::npos) << told[0].text;
    const std::vector<std::string> recent = program->Frame()->RecentFiles();
    ASSERT_GE(recent.size(), 2u);
    EXPECT_EQ(recent[0], b);
    EXPECT_EQ(recent[1], a);
}

// The equipment map's places go to EQPMAP.INI as the main window closes:
// its box names that file.
TEST_F(BackgroundWriteProgram, EquipmentMapAtTheExitNamesItsFile) {
    ASSERT_NO_FATAL_FAILURE(startProgram("eqpmap"));
    QImage pic(400, 300, QImage::Format_RGB32);
    pic.fill(qRgb(220, 220, 220));
    ASSERT_TRUE(pic.save(QString::fromStdString(dir + "plant.png")));
    ASSERT_TRUE(plat::writeFileAtomic(dir + "EQPMAP.INI", "[EQPMAP]\nFILENAME=" + dir +
                                                              "plant.png\n[SENSOR1]\nACTIVE=1\nX=10\nY=10\n"));
    ASSERT_TRUE(program->Frame()->RunCommand(32928));
    ASSERT_NE(program->Frame()->AppCommands().Settings().EqpMapWindow(), nullptr);
    const std::string file = app.ProgramFolder + "EQPMAP.INI";
    ASSERT_NO_FATAL_FAILURE(block(file));
    prompts.ClearRecords();
    program.reset();  // the program's end, as its exit runs it
    std::vector<plat::ui::PromptRecord> told;
    for (const auto& b : prompts.Records())
        if (b.kind == plat::ui::PromptRecord::Kind::Box &&
            (b.caption == "File save error" || b.caption == "File read error"))
            told.push_back(b);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find(file), std::string::npos) << told[0].text;
}

}  // namespace

namespace {

// A setting that the unit acknowledged is on the disk when its command
// returns: a kill right after keeps it.
TEST_F(BackgroundWriteProgram, AnyMassNumberIsOnTheDiskWhenTheCommandReturns) {
    ASSERT_NO_FATAL_FAILURE(startProgram("anymass"));
    app.SettingsReady = 1;  // as the start-up leaves it
    app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, kTrendSlot);
    app.SensorTypeCount = 1;
    connecttest::MakeTrendRecipe(app.Recipe(kTrendSlot), 0, {{2, 1}, {18, 1}});
    useSensor(1, 0, kTrendSlot);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    const std::string file = app.Profile->path();
    ASSERT_NE(plat::IniDocument::load(file).getString("Sensor1", "ANYMassNo", "none"), "i:28");
    prompts.PushDialogAction([](QDialog& q) {
        dynamic_cast<plat::ui::Dialog&>(q).SetDlgItemText(1560, "28");
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(window(1)->ExecuteCommand(sensorwindow::ID_ANY_MASS_NUMBER));
    EXPECT_EQ(app.Sensor[1].ANYMassNo, 28);
    EXPECT_EQ(plat::IniDocument::load(file).getString("Sensor1", "ANYMassNo", "none"), "i:28");
}

}  // namespace

namespace {

// Sensor Setting's OK writes the profile in the command and again in the
// writes that follow it: its box tells them too.
TEST_F(BackgroundWriteProgram, SensorSettingOkIsToldOnce) {
    ASSERT_NO_FATAL_FAILURE(startProgram("sensorsetting"));
    app.SettingsReady = 1;  // as the start-up leaves it
    app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, kTrendSlot);
    app.SensorTypeCount = 1;
    connecttest::MakeTrendRecipe(app.Recipe(kTrendSlot), 0, {{2, 1}, {18, 1}});
    useSensor(1, 0, kTrendSlot);  // checked, connected by the OK
    loopbackAddresses();
    ASSERT_TRUE(startSim(1, 5));
    app.Sensor[1].Start = 1;      // a change for the command to write
    const std::string profile = app.Profile->path();
    ASSERT_NO_FATAL_FAILURE(block(profile));
    prompts.ClearRecords();
    prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
    ASSERT_TRUE(program->Frame()->RunCommand(32771));
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load(); }, 30000));
    ASSERT_NE(window(1), nullptr);
    uitest::processEvents();
    const auto told = saveErrors();
    std::string all;
    for (const auto& b : told)
        all += b.caption + ": " + b.text + "\n";
    ASSERT_EQ(told.size(), 1u) << all;
    EXPECT_NE(told[0].text.find(profile), std::string::npos) << told[0].text;
}

}  // namespace

namespace {

// A settings file kept as a symbolic link to a file elsewhere: an OK writes
// the file the link points to, and the link stays a link.
TEST_F(BackgroundWriteProgram, ASettingsFileKeptAsALinkStaysALink) {
    ASSERT_NO_FATAL_FAILURE(startProgram("settingslink"));
    app.SettingsReady = 1;  // as the start-up leaves it
    const std::string file = app.SettingsFile("Peak_Alarm.INI");
    const std::string shared = dir + "shared/", target = shared + "alarms.ini";
    ASSERT_TRUE(std::filesystem::create_directories(shared));
    ASSERT_TRUE(plat::writeFileAtomic(target, "[PEAK_ALARM_1]\r\nGAS_NAME=Old\r\n"));
    std::filesystem::remove(file);
    std::filesystem::create_symlink(target, file);
    std::memcpy(app.PeakAlarm.Name[0], "Helium", 6);
    app.PeakAlarm.MassNo[0][0] = 4;
    app.PeakAlarm.Percent[0][0] = 100;
    prompts.ClearRecords();
    prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
    ASSERT_TRUE(program->Frame()->RunCommand(32947));
    uitest::processEvents();
    EXPECT_TRUE(saveErrors().empty());
    EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link was replaced by a file";
    EXPECT_EQ(plat::IniDocument::load(target).getString("PEAK_ALARM_1", "GAS_NAME", "none"), "Helium");
    EXPECT_EQ(plat::IniDocument::load(file).getString("PEAK_ALARM_1", "GAS_NAME", "none"), "Helium");
}

}  // namespace

namespace {

// A data folder chosen in Sensor Setting is in the profile as soon as it is
// chosen, whatever the dialog's result: a kill afterwards keeps it.
TEST_F(BackgroundWriteProgram, ADataFolderIsOnTheDiskWhenChosen) {
    ASSERT_NO_FATAL_FAILURE(startProgram("savefolder"));
    app.SettingsReady = 1;  // as the start-up leaves it
    const std::string chosen = dir + "data2";
    ASSERT_TRUE(std::filesystem::create_directories(chosen));
    plat::ui::ChooserResult r;
    r.ok = true;
    r.paths = {chosen};
    std::string onDisk;
    prompts.PushDialogAction([&](QDialog& q) {
        dynamic_cast<CDlgStartUp&>(q).OnSelectFolder(2);
        onDisk = plat::IniDocument::load(app.Profile->path()).getString("Sensor2", "SaveFolder", "none");
        return plat::ui::IDCANCEL;
    });
    prompts.PushChooserAnswer(r);  // the folder chooser opened from the dialog
    ASSERT_TRUE(program->Frame()->RunCommand(32771));
    uitest::processEvents();
    EXPECT_EQ(app.Sensor[2].SaveFolder, chosen + "/");
    EXPECT_EQ(onDisk, "s:" + chosen + "/");
}

}  // namespace
