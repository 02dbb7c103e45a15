// The T.P. coefficient, T.P. interlock, T.P. setpoint and SEM interlock
// settings in the program: commands 32881, 32844, 32845 and 32872 of a
// connected sensor's window follow the document's rules, open their dialogs,
// refuse what is out of range (a "nan" too) and store and send what is not.
// The application's command 32837 edits the stored FC values of the sensors
// that are not connected; the profile file holds them at once.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <fstream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/fc_calib_dialog.h"
#include "mainframe/main_frame.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/connect/protection_dialogs.h"
#include "sensorwindow/fc_settings.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/datagen/datagen.h"

using namespace sensorconnect;

namespace {
// The number a profile file on the disk holds under `key` of `section`
// (typed values "x:..." too); NaN when it holds none.
double storedValue(const std::string& file, const std::string& section, const std::string& key) {
    // A file that cannot be opened yields no lines, so it ends in the same NaN as a key that is
    // not there.
    std::ifstream in(file);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // Line ends of "\r\n" leave a '\r' behind; it and trailing blanks go first, as the section
        // header below is compared whole.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Each header switches the state, so a "SensFC1" under another sensor's section is
            // passed over once "[Sensor2]" has ended.
            inSection = line == "[" + section + "]";
            continue;
        }
        // The "=" is part of the match and must follow the key at the start of the line: "SensFC1"
        // does not take a line "SensFC10=...".
        if (!inSection || line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        // A typed value such as "x:0.5" loses its first two characters and leaves "0.5". The
        // length test comes first, so value[1] is not read from an empty text.
        if (value.size() > 2 && value[1] == ':')
            value = value.substr(2);
        // Text that is no number gives 0 here, so a key with an unreadable value differs from a
        // missing one.
        return std::strtod(value.c_str(), nullptr);
    }
    // NaN fails an EXPECT_NEAR whatever its tolerance, so a caller needs no separate check for a
    // missing key.
    return std::nan("");
}
}  // namespace

namespace {

constexpr int kCoefficient = 32881, kInterlock = 32844, kSetpoint = 32845, kSem = 32872;

// Runs the program against the simulator with sensor 1 connected. The tests drive a command
// through run(), whose scripted action plays the user, and then compare the boxes shown, the
// stored values and the commands the simulated unit received.
class ProtectionProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        // A fatal failure inside a helper leaves just that helper; the macro ends SetUp too, so no
        // test goes on with a program that did not start.
        ASSERT_NO_FATAL_FAILURE(startProgram("protection"));
        // Type 0 and recipe 60 are filled in before useSensor refers to them and before the
        // connect makes use of the sensor's settings.
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        useSensor(1, 0, 60);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    }
    // Looks the window up at each call and needs it to exist, which the connect in SetUp provides.
    CVarnixMVXDoc& doc() { return window(1)->Document(); }
    // The T.P. interlock and setpoint values live in this extension of the document; those of the
    // SEM interlock are members of the document itself.
    ConnectDocState& state() { return doc().Extension<ConnectDocState>(); }
    bool enabled(int id) { return program->Frame()->QueryCommand(id).enabled; }
    // Runs `id` with `act` working its dialog; the dialog's template id.
    int run(int id, std::function<int(plat::ui::Dialog&)> act) {
        // Stays 0 when no dialog comes up, so a caller that compares the result with a template id
        // fails then.
        int shown = 0;
        // The action has to be queued before the command, because the dialog runs and ends inside
        // ExecuteCommand. It may therefore refer to the locals of run().
        prompts.PushDialogAction([&](QDialog& q) {
            // The cast is to a reference: a dialog of another class throws std::bad_cast instead
            // of being worked with the wrong interface.
            auto& d = dynamic_cast<plat::ui::Dialog&>(q);
            shown = d.TemplateId();
            // What `act` returns is the button the dialog is closed with, IDOK or IDCANCEL.
            return act(d);
        });
        EXPECT_TRUE(program->Frame()->ExecuteCommand(id)) << id;
        return shown;
    }
    // Types `text` into `edit` and presses OK; the scripted run cancels a
    // dialog whose OK was refused.
    std::function<int(plat::ui::Dialog&)> typeAndOk(int edit, std::string text, int active = -1, int check = 0) {
        // Captures by value, as the function is called after typeAndOk has returned. With `active`
        // at its default of -1 the check box is left as the dialog set it; 0 and 1 clear or tick
        // it.
        return [=](plat::ui::Dialog& d) {
            if (active >= 0)
                d.CheckDlgButton(check, active);
            d.SetDlgItemText(edit, text);
            return plat::ui::IDOK;
        };
    }
    // `mark` is the length of the command list at an earlier moment. It is capped at the present
    // length, so a mark beyond the end gives an empty list and no iterator past it.
    std::vector<std::string> sentSince(std::size_t mark) {
        const auto all = sim.commands(1);
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
};

TEST_F(ProtectionProgram, CommandsFollowTheDocumentsRules) {
    // With the sensor connected and idle all four are enabled; without this baseline a command
    // that is grey for some other reason would pass the cases below.
    for (int id : {kCoefficient, kInterlock, kSetpoint, kSem})
        EXPECT_TRUE(enabled(id)) << id;
    CVarnixMVXDoc& d = doc();
    // One condition of the document: `set` brings it about, `undo` takes it back, and `grey` names
    // the commands it must disable. Commands not named must stay enabled.
    struct Case {
        const char* what;
        std::function<void()> set, undo;
        std::vector<int> grey;
    } cases[] = {
        {"measuring", [&] { d.MeasuringFlag = 1; }, [&] { d.MeasuringFlag = 0; }, {kCoefficient, kSetpoint, kSem}},
        {"filament on", [&] { d.FilamentOnFlag = 1; }, [&] { d.FilamentOnFlag = 0; }, {kInterlock}},
        {"no T.P. gauge", [&] { d.SetSensorTypeValue(13, 0); }, [&] { d.SetSensorTypeValue(13, 1); },
         {kCoefficient, kInterlock, kSetpoint, kSem}},
        {"no SEM", [&] { d.SetSensorTypeValue(5, 0); }, [&] { d.SetSensorTypeValue(5, 1); }, {kSem}},
    };
    for (const Case& c : cases) {
        c.set();
        for (int id : {kCoefficient, kInterlock, kSetpoint, kSem}) {
            const bool grey = std::find(c.grey.begin(), c.grey.end(), id) != c.grey.end();
            EXPECT_EQ(enabled(id), !grey) << c.what << " " << id;
        }
        // Conditions must not add up: if "measuring" stayed set, the coefficient command would
        // still be grey in the "filament on" case, which expects just the interlock to be.
        c.undo();
    }
}

TEST_F(ProtectionProgram, CoefficientLimitsAndNan) {
    // A known value within the limits, so that the refused entries have something to leave
    // unchanged.
    app.Sensor[1].TpCoef = 1.0;
    // The entries stand close to both limits: 0.0089 is refused and 0.0095 taken, 100 is taken and
    // 100.01 refused. A NaN compares false with either limit, so it slips through a test that
    // merely asks for "too small" or "too large". The order matters: 100 comes last and is the
    // value the dialog must show at the end.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"nan", false}, {"0.0089", false}, {"100.01", false}, {"abc", false}, {"0.0095", true}, {"100", true}};
    for (const auto& c : cases) {
        prompts.ClearRecords();
        const double before = app.Sensor[1].TpCoef;
        std::string shown;
        EXPECT_EQ(run(kCoefficient,
                      [&](plat::ui::Dialog& d) {
                          shown = d.GetDlgItemText(IDC_TP_COEF);
                          EXPECT_EQ(d.GetWindowText(), "Setting T.P. coefficient");
                          d.SetDlgItemText(IDC_TP_COEF, c.text);
                          return plat::ui::IDOK;
                      }),
                  IDD_TP_COEF);
        const auto b = boxes();
        if (c.accepted) {
            EXPECT_TRUE(b.empty()) << c.text;
            EXPECT_NEAR(app.Sensor[1].TpCoef, std::strtod(c.text, nullptr), 1e-6) << c.text;
        } else {
            // Fatal, because b[0] is read next; a refusal must show exactly one box.
            ASSERT_EQ(b.size(), 1u) << c.text;
            EXPECT_EQ(b[0].caption, "setting T.P. coefficient");
            EXPECT_EQ(b[0].text, kTpCoefficientMessage);
            EXPECT_EQ(app.Sensor[1].TpCoef, before) << c.text;
        }
    }
    // The dialog is filled with two decimals of the stored value.
    std::string shown;
    // Cancelled, so the 100 stored by the last case is only read back.
    run(kCoefficient, [&](plat::ui::Dialog& d) {
        shown = d.GetDlgItemText(IDC_TP_COEF);
        return plat::ui::IDCANCEL;
    });
    EXPECT_EQ(shown, "100.00");
}

TEST_F(ProtectionProgram, InterlockInTorrIsStoredInPascalSentAndShownAgain) {
    app.PressUnit = 1;
    // Taken before the dialog opens, so that commands sent while connecting do not count as the
    // answer to OK.
    const std::size_t mark = sim.commands(1).size();
    std::string title, unit;
    EXPECT_EQ(run(kInterlock,
                  [&](plat::ui::Dialog& d) {
                      title = d.GetWindowText();
                      unit = d.GetDlgItemText(IDC_PRESSURE_UNIT);
                      d.CheckDlgButton(IDC_TP_SET_ACTIVE, 1);
                      d.SetDlgItemText(IDC_TP_SET_PRESSURE, "1e-5");
                      return plat::ui::IDOK;
                  }),
              IDD_TP_SET);
    EXPECT_EQ(title, "T.P. interlock setting Sensor 1");
    EXPECT_EQ(unit, "Torr");
    EXPECT_TRUE(boxes().empty());
    // 1e-5 Torr times 133.32 is 1.3332e-3 Pa. The tolerance is narrow enough to fix the factor:
    // 133.322 would give 1.33322e-3, which is 2e-8 off and fails.
    EXPECT_NEAR(state().TpInterlockPressure, 1.3332e-3, 1e-9);
    EXPECT_EQ(state().TpInterlockActive, 1);
    const auto sent = sentSince(mark);
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& s) { return s.rfind("TP", 0) == 0; }))
        << ::testing::PrintToString(sent);
    std::string again;
    bool editOn = false;
    // Opens the dialog a second time to see the way back from Pascal to the unit in use, and that
    // the stored active state leaves the edit enabled.
    run(kInterlock, [&](plat::ui::Dialog& d) {
        again = d.GetDlgItemText(IDC_TP_SET_PRESSURE);
        editOn = d.IsDlgItemEnabled(IDC_TP_SET_PRESSURE);
        return plat::ui::IDCANCEL;
    });
    // The stored 1.3332e-3 Pa divided by 133.32 is 1e-5 again; the leading blank belongs to the
    // expected text.
    EXPECT_EQ(again, " 1.00e-05");
    EXPECT_TRUE(editOn);
}

TEST_F(ProtectionProgram, PressureRangesRefuseWhetherOrNotActive) {
    // The rows in unit 1 sit on either side of the upper limit: 0.0742 Torr is 9.892 Pa and is
    // taken, 0.0743 Torr is 9.906 Pa and is refused. Rows with `active` 0 show that an unticked
    // interlock does not excuse a bad pressure. An accepted row has no caption, which is read for
    // refusals alone.
    const struct {
        int command, unit, edit, check;
        const char* text;
        int active;
        bool accepted;
        const char* caption;
    } cases[] = {
        {kInterlock, 0, IDC_TP_SET_PRESSURE, IDC_TP_SET_ACTIVE, "10", 1, false, "T.P. interlock setting"},
        {kInterlock, 0, IDC_TP_SET_PRESSURE, IDC_TP_SET_ACTIVE, "9.9", 1, true, nullptr},
        {kInterlock, 0, IDC_TP_SET_PRESSURE, IDC_TP_SET_ACTIVE, "10", 0, false, "T.P. interlock setting"},
        {kInterlock, 0, IDC_TP_SET_PRESSURE, IDC_TP_SET_ACTIVE, "nan", 1, false, "T.P. interlock setting"},
        {kSetpoint, 1, IDC_TP_SET_PRESSURE, IDC_TP_SET_ACTIVE, "0.0742", 1, true, nullptr},
        {kSetpoint, 1, IDC_TP_SET_PRESSURE, IDC_TP_SET_ACTIVE, "0.0743", 1, false, "T.P. setpoint setting"},
        {kSem, 2, IDC_SEM_PRESSURE, IDC_SEM_ACTIVE, "0.099", 1, true, nullptr},
        {kSem, 2, IDC_SEM_PRESSURE, IDC_SEM_ACTIVE, "NaN", 1, false, "SEM interlock setting"},
        {kSem, 0, IDC_SEM_PRESSURE, IDC_SEM_ACTIVE, "1e-9", 0, false, "SEM interlock setting"},
    };
    for (const auto& c : cases) {
        app.PressUnit = c.unit;
        // Every row starts from the same pressure, otherwise the accepted 9.9 would still be
        // stored when the next row expects 5e-3 to have survived its refusal.
        state().TpInterlockPressure = state().TpSetpointPressure = 5e-3f;
        doc().SemInterlockPressure = 5e-3f;
        prompts.ClearRecords();
        // A refused OK keeps the dialog open; the scripted run then cancels it.
        run(c.command, typeAndOk(c.edit, c.text, c.active, c.check));
        const auto b = boxes();
        // Each command has its own place for the pressure; this picks the one the row should have
        // changed or left alone.
        const float stored = c.command == kInterlock  ? state().TpInterlockPressure
                             : c.command == kSetpoint ? state().TpSetpointPressure
                                                      : doc().SemInterlockPressure;
        const int kind = c.command == kInterlock ? kTpInterlock : c.command == kSetpoint ? kTpSetpoint : kSemInterlock;
        if (c.accepted) {
            EXPECT_TRUE(b.empty()) << c.text;
            const double expected = ProtectionPressureToPascal(std::strtod(c.text, nullptr), c.unit);
            // EXPECT_NEAR takes an absolute tolerance, so it is scaled by the expected value; one
            // part in a million leaves room for the rounding to float.
            EXPECT_NEAR(stored, expected, expected * 1e-6) << c.text;
        } else {
            ASSERT_EQ(b.size(), 1u) << c.text;
            EXPECT_EQ(b[0].caption, c.caption);
            EXPECT_EQ(b[0].text, ProtectionRangeMessage(kind, c.unit));
            EXPECT_EQ(stored, 5e-3f) << c.text;
        }
    }
    // The loop takes its expected text from this same function, so the wording itself is checked
    // once against a literal, line break and final blank included.
    EXPECT_EQ(ProtectionRangeMessage(kTpInterlock, 0),
              "Please set pressure by which the total pressure interlock\n is operated within the range of 1e-8 - "
              "9.9Pa. ");
}

TEST_F(ProtectionProgram, UncheckingActiveWarnsAndGreysTheEdit) {
    const struct {
        int command, check, edit;
        const char* caption;
        const char* text;
    } cases[] = {
        {kInterlock, IDC_TP_SET_ACTIVE, IDC_TP_SET_PRESSURE, "T.P. interlock setting", "T.P. interlock does not operate."},
        {kSetpoint, IDC_TP_SET_ACTIVE, IDC_TP_SET_PRESSURE, "T.P. setpoint setting", "T.P. setpoint does not operate."},
        {kSem, IDC_SEM_ACTIVE, IDC_SEM_PRESSURE, "SEM interlock setting", "SEM interlock does not operate."},
    };
    // All three start active, so that the click below unticks the box and the edit is enabled
    // beforehand.
    state().TpInterlockActive = state().TpSetpointActive = doc().SemInterlockActive = 1;
    for (const auto& c : cases) {
        prompts.ClearRecords();
        // Both start at the opposite of what is expected, so a dialog that never opened fails the
        // checks.
        bool before = false, after = true;
        run(c.command, [&](plat::ui::Dialog& d) {
            before = d.IsDlgItemEnabled(c.edit);
            // The warning belongs to the click and not to OK, as the dialog is cancelled
            // afterwards. Setting the box by CheckDlgButton brings no warning: the unticked rows
            // of the range test count a single box, that of the range.
            EXPECT_TRUE(uitest::click(&d, c.check));
            after = d.IsDlgItemEnabled(c.edit);
            return plat::ui::IDCANCEL;
        });
        EXPECT_TRUE(before) << c.text;
        EXPECT_FALSE(after) << c.text;
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u) << c.text;
        EXPECT_EQ(b[0].caption, c.caption);
        EXPECT_EQ(b[0].text, c.text);
    }
}

// The commands are enabled when the dialogs open and the measurement begins while they stand open,
// so the refusal has to come from a second look at the state on OK.
TEST_F(ProtectionProgram, SetpointAndSemInterlockRefusedWhenMeasuringStartsMeanwhile) {
    const float setpoint = state().TpSetpointPressure, sem = doc().SemInterlockPressure;
    for (int id : {kSetpoint, kSem}) {
        prompts.ClearRecords();
        run(id, [&](plat::ui::Dialog& d) {
            app.Link[1].Measuring = 1;
            d.SetDlgItemText(id == kSem ? IDC_SEM_PRESSURE : IDC_TP_SET_PRESSURE, "1e-3");
            return plat::ui::IDOK;
        });
        // Cleared before the next round, whose command must be enabled again to open its dialog.
        app.Link[1].Measuring = 0;
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u) << id;
        // This text tells the refusal from one for the range, which would name the limits.
        EXPECT_EQ(b[0].text, "Condition cannot be set.");
        EXPECT_EQ(b[0].caption, id == kSem ? "SEM Interlock" : "Total pressure setpoint setting");
    }
    // Compared exactly: neither refused OK may have touched the stored pressures.
    EXPECT_EQ(state().TpSetpointPressure, setpoint);
    EXPECT_EQ(doc().SemInterlockPressure, sem);
}

TEST_F(ProtectionProgram, StoredFcValuesOfSensorsNotConnected) {
    // Sensor 1 is connected; 2 has a Faraday cup; 3's head has none.
    app.SensorTypes[1] = connecttest::MakeType("PNQ300", 1, 300, 60);
    // This makes type 1 a head without a Faraday cup; sensor 3 gets that type, sensor 2 gets type
    // 0.
    app.SensorTypes[1].collectorSelectable = 0;
    app.SensorTypeCount = 2;
    app.Sensor[2].Type = 0;
    app.Sensor[3].Type = 1;
    app.PressUnit = 1;
    for (int n = 1; n <= 3; ++n) {
        app.Sensor[n].SensFC1 = 1e-2;
        app.Sensor[n].SensFC2 = 1e-9;
    }
    app.SettingsReady = 1;   // as the start-up leaves it: the sensors' profile sections are written
    const std::size_t sent = sim.commands(1).size();
    // `box` has three meanings: null for an accepted pair, a caption for a refusal whose caption
    // and text are checked, and an empty text for one where just the single box is counted. The
    // pressure divided by the current decides the first two rows: 1e-10 / 1e-9 is 0.1, below 1,
    // and 1 / 1e-11 is 1e11. The accepted rows give 1 and 3750.
    const struct {
        const char* pressure;
        const char* current;
        const char* box;   // the refusal's caption, or none
    } cases[] = {
        {"1e-10", "1e-9", "Fault of set value"},   // the current above the pressure
        {"1", "1e-11", "Fault of set value"},      // a factor of 1e11
        {"1e-3", "1e-4", ""},                      // a current out of its range: the framework's message
        {"abc", "1e-9", ""},                       // no number
        {"1e-6", "1e-6", nullptr},                 // equal is accepted
        {"3.75e-6", "1e-9", nullptr},
    };
    for (const auto& c : cases) {
        prompts.ClearRecords();
        // The refused rows come first, so for them this is still the 1e-2 set above.
        const double before1 = app.Sensor[2].SensFC1;
        std::vector<bool> editable;
        std::string unit;
        EXPECT_EQ(run(32837,
                      [&](plat::ui::Dialog& d) {
                          for (int n = 1; n <= 4; ++n)
                              editable.push_back(d.IsDlgItemEnabled(FcCalibPressureEdit(n)) &&
                                                 d.IsDlgItemEnabled(FcCalibCurrentEdit(n)));
                          unit = d.GetDlgItemText(FcCalibUnitLabel(2));
                          d.SetDlgItemText(FcCalibPressureEdit(1), "5");   // not editable: not taken
                          d.SetDlgItemText(FcCalibPressureEdit(2), c.pressure);
                          d.SetDlgItemText(FcCalibCurrentEdit(2), c.current);
                          return plat::ui::IDOK;
                      }),
                  IDD_FC_CALIB);
        // Of the four sensors just the second may be edited, and an entry counts as editable when
        // both its pressure and its current edit are enabled.
        EXPECT_EQ(editable, (std::vector<bool>{false, true, false, false})) << c.pressure;
        EXPECT_EQ(unit, "Torr");
        const auto b = boxes();
        // The null case is handled first because the other branch reads the first character of
        // `box`.
        if (!c.box) {
            EXPECT_TRUE(b.empty()) << c.pressure;
            const double p = std::strtod(c.pressure, nullptr), i = std::strtod(c.current, nullptr);
            // The number is stored as typed although the unit is Torr, unlike the interlock
            // pressures, which are converted to Pascal.
            EXPECT_NEAR(app.Sensor[2].SensFC1, p, p * 1e-6) << c.pressure;
            EXPECT_NEAR(app.Sensor[2].SensFC2, i, i * 1e-6) << c.pressure;
            // The profile file on the disk holds the new value at once.
            uitest::processEvents();
            // Fatal, as the next line reads the path through this pointer.
            ASSERT_NE(app.Profile, nullptr);
            // Reads the file itself and not the program's copy, so a value that is still waiting
            // to be written fails. The tolerance is ten times that of the value in memory.
            EXPECT_NEAR(storedValue(app.Profile->path(), "Sensor2", "SensFC1"), p, p * 1e-5) << c.pressure;
        } else {
            ASSERT_EQ(b.size(), 1u) << c.pressure;
            // An empty caption marks a refusal by the framework, whose wording is not compared.
            if (*c.box) {
                EXPECT_EQ(b[0].caption, c.box);
                EXPECT_EQ(b[0].text, sensorwindow::kFcAbnormalText);
            }
            EXPECT_EQ(app.Sensor[2].SensFC1, before1) << c.pressure;
        }
        EXPECT_EQ(app.Sensor[1].SensFC1, 1e-2);   // not editable: kept exactly
    }
    // Neither the accepted nor the refused entries may reach the one unit that is connected.
    EXPECT_EQ(sim.commands(1).size(), sent);   // nothing is sent

    // With no sensor to edit, OK closes at once.
    app.Sensor[2].Type = 1;
    prompts.ClearRecords();
    bool ended = false;
    run(32837, [&](plat::ui::Dialog& d) {
        // OK is called directly, so that HasEnded can be read before the returned IDOK closes the
        // dialog in any case.
        d.OnOK();
        ended = d.HasEnded();
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ProtectionProgram, Screenshots) {
    // Pictures are made on request: without the variable the test is skipped and writes nothing.
    const char* dir = std::getenv("CORVANE_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "CORVANE_SCREENSHOTS names no folder";
    std::filesystem::create_directories(dir);
    for (int n = 2; n <= 4; ++n)   // sensors the stored FC values may change
        app.Sensor[n].Type = 0;
    const struct {
        int command;
        const char* file;
    } shots[] = {{32837, "fc-calibration-177.png"},
                 {kCoefficient, "tp-coefficient-267.png"},
                 {kInterlock, "tp-interlock-208.png"},
                 {kSem, "sem-interlock-259.png"}};
    // Each dialog is drawn and then cancelled, so the pictures leave the settings as they were.
    for (const auto& s : shots)
        run(s.command, [&](plat::ui::Dialog& d) {
            EXPECT_TRUE(uitest::grabToPng(&d, std::string(dir) + "/" + s.file));
            return plat::ui::IDCANCEL;
        });
}


// Without the He sensitivity calibration option its three items and the
// separators that introduced them are gone from both menus.
class HeMenuProgram : public testsupport::ProgramFixture {
protected:
    // Starts the program, writes the option into its ini file, has it read again, and then looks
    // at the main menu and at the sensor windows' menu. It needs no sensor, as a data file's
    // window brings up the second menu.
    void check(int flag) {
        ASSERT_NO_FATAL_FAILURE(startProgram("hemenu"));
        // Replaces the whole ini file. The stream is a temporary that closes at the end of the
        // statement, so the text is on the disk before the reading below.
        std::ofstream(app.IniFile()) << "[HeProof]\nHeProofFlag=" << flag << "\n";
        program->readIniGroup1();   // reads the file
        program->readIniGroup3();
        // The main menu has to come first: it shows while no window is open, and the data file
        // opened in the second round replaces it.
        for (bool sensorMenu : {false, true}) {
            if (sensorMenu) {
                // A data file's window shows the sensor windows' menu.
                const std::string file = dir + "S1_231114_221320.kzt";
                ASSERT_TRUE(datagen::Save(*datagen::MakeTrendDocument(5), file));
                ASSERT_TRUE(program->Frame()->OpenDataFile(file));
                // Lets the opened window's events run before the menu is examined.
                uitest::processEvents();
            }
            // Makes sure the right menu is being examined; the items' absence would prove nothing
            // on the wrong one.
            ASSERT_EQ(program->Frame()->CurrentMenuId(), sensorMenu ? 129 : 128);
            const auto ids = program->Frame()->CollectMenuIds();
            for (int id : {32855, 32856, 32857}) {
                const bool present = std::find(ids.begin(), ids.end(), unsigned(id)) != ids.end();
                // They stand in the sensor windows' menu only.
                EXPECT_EQ(present, flag == 1 && sensorMenu) << sensorMenu << " " << id;
            }
            // No menu ends with a separator.
            for (QAction* top : program->Frame()->menuBar()->actions())
                if (QMenu* m = top->menu(); m && !m->actions().isEmpty())
                    EXPECT_FALSE(m->actions().back()->isSeparator()) << sensorMenu << " " << top->text().toStdString();
        }
    }
};

// With the flag at 0 the three items must be missing from both menus.
TEST_F(HeMenuProgram, ItemsAndTheirSeparatorsGoWithoutTheOption) { check(0); }
// With the flag at 1 they must be in the sensor windows' menu and still be missing from the main
// one.
TEST_F(HeMenuProgram, ItemsStayWithTheOption) { check(1); }

}  // namespace
