// The program on the shipped program folder (resources/defaults): every
// shipped default recipe keeps its mode in the recipe editor, and every
// shipped sensor type connects to a unit of its type in each of its modes.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QTest>

#include "app/varnix_app.h"
#include "displaysettings/trend_pages.h"
#include "displaysettings/trend_sheet.h"
#include "document/varnix_doc.h"
#include "mainframe/control_panel.h"
#include "mainframe/main_frame.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "recipes/editor/recipe_editor_dialog.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorlink/connect/protection_dialogs.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "view/varnix_view.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_config.h"

namespace {

using plat::ui::IDCANCEL;

const char* const kModeNames[] = {"", "Scan", "Trend", "Analog", "Calibration", "Degas", "He leak"};
// The editor's mode radios by mode 1..6.
const int kModeRadios[] = {0, 1026, 1027, 1028, 1065, 1066, 1046};

class ShippedProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("shipped", &ini));
        app.LoadGasNames();
        ASSERT_TRUE(prompts.Records().empty()) << prompts.Records().front().text;
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        loopbackAddresses();
    }

    // The shipped [SensorType] line of type `t`.
    std::string typeLine(int t) {
        char key[8];
        std::snprintf(key, sizeof key, "Type%02d", t);
        return ini.getString("SensorType", key);
    }
    // The first default recipe of type `t` in `mode`; -1 when it has none.
    int defaultSlotOfMode(int t, int mode) {
        const int first = app.SensorTypes[t].defaultRecipe & 0xFFFF;
        for (int slot = first; slot < first + 6; ++slot)
            if (app.Recipe(slot).mode == mode)
                return slot;
        return -1;
    }
    // The shipped default recipes (slots 60..99 that hold one).
    std::vector<int> defaultSlots() {
        std::vector<int> out;
        for (int s = kFirstDefaultRecipe; s < 100; ++s)
            if (!app.Recipe(s).isEmpty())
                out.push_back(s);
        return out;
    }
    // Closes sensor 1's window and waits for its "DC".
    void disconnect() {
        const auto subs = program->Frame()->MdiArea()->subWindowList();
        ASSERT_EQ(subs.size(), 1);
        subs.front()->close();
        EXPECT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0 && app.Link[1].Doc == nullptr; }));
        uitest::processEvents();
    }

    plat::IniDocument ini;
};

// A default recipe shown in the editor, and a copy of it saved there
// untouched, keep the mode they were shipped with.
TEST_F(ShippedProgram, EveryDefaultRecipeKeepsItsModeInTheEditor) {
    const std::vector<int> defaults = defaultSlots();
    ASSERT_EQ(defaults.size(), std::size_t(6 * app.SensorTypeCount));
    auto firstFreeSlot = [this] {
        for (int s = 0; s < kFirstDefaultRecipe; ++s)
            if (app.Recipe(s).isEmpty())
                return s;
        return -1;
    };
    std::vector<int> copies;

    // What the editor showed, per opening: the checked mode radio.
    std::vector<int> shown;
    auto readMode = [&shown](QDialog& d) {
        auto& e = dynamic_cast<plat::ui::Dialog&>(d);
        int mode = 0;
        for (int m = 1; m <= 6; ++m)
            if (e.IsDlgButtonChecked(kModeRadios[m]) == 1)
                mode = m;
        shown.push_back(mode);
    };
    prompts.PushDialogAction([&](QDialog& d) {
        auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(d);
        for (std::size_t i = 0; i < defaults.size(); ++i) {
            const int slot = defaults[i];
            // The default itself, view only.
            sel.FocusSlot(slot);
            EXPECT_EQ(sel.GetSelectedSlot(), slot);
            prompts.PushDialogAction([&](QDialog& e) {
                readMode(e);
                return IDCANCEL;
            });
            sel.OnRecipeEdit();
            // A copy in the first free slot, opened and saved without a
            // change (the paste refreshes the list, so the slot is focused
            // again).
            const int copy = firstFreeSlot();
            EXPECT_GE(copy, 0);
            if (copy < 0)
                break;
            copies.push_back(copy);
            sel.OnRecipeCopy();
            sel.FocusSlot(copy);
            sel.OnRecipePaste();
            EXPECT_FALSE(app.Recipe(copy).isEmpty());
            sel.FocusSlot(copy);
            EXPECT_EQ(sel.GetSelectedSlot(), copy);
            prompts.PushDialogAction([&](QDialog& e) {
                readMode(e);
                uitest::click(&e, 1);
                return IDCANCEL;
            });
            sel.OnRecipeEdit();
        }
        return IDCANCEL;
    });
    ASSERT_TRUE(program->Frame()->RunCommand(32808));
    for (const auto& b : boxes())
        ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
    ASSERT_EQ(shown.size(), 2 * defaults.size());
    ASSERT_EQ(copies.size(), defaults.size());
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        const RecipeRecord& r = app.Recipe(defaults[i]);
        SCOPED_TRACE(r.nameText());
        ASSERT_GE(r.mode, 1);
        ASSERT_LE(r.mode, 6);
        EXPECT_EQ(shown[2 * i], r.mode) << "shown as " << kModeNames[shown[2 * i]];
        EXPECT_EQ(shown[2 * i + 1], r.mode) << "copy shown as " << kModeNames[shown[2 * i + 1]];
        const RecipeRecord& saved = app.Recipe(copies[i]);
        EXPECT_EQ(saved.mode, r.mode) << "copy saved as " << kModeNames[saved.mode % 7];
        EXPECT_EQ(saved.sensorType, r.sensorType);
    }
}

// Each shipped type on a unit that reports that type (an extended unit),
// once with each of its default recipes: the recipe reaches the unit without
// a refused command.
TEST_F(ShippedProgram, EveryShippedTypeConnectsInEachMode) {
    ASSERT_TRUE(startSim(1, 5));
    ASSERT_GT(app.SensorTypeCount, 0);
    for (int t = 0; t < app.SensorTypeCount; ++t) {
        const SensorTypeEntry& type = app.SensorTypes[t];
        const int first = type.defaultRecipe & 0xFFFF;
        testsupport::giveSensorType(sim, 1, typeLine(t));
        for (int slot = first; slot < first + 6; ++slot) {
            const RecipeRecord& r = app.Recipe(slot);
            SCOPED_TRACE(r.nameText());
            ASSERT_EQ(r.sensorType, t);
            prompts.ClearRecords();
            sim.clearReceived();
            useSensor(1, t, slot);
            services->ConnectSensor(1);
            uitest::processEvents();
            // Only the notes a connect gives on the way (a Calibration recipe
            // taking the SEM collector, a WDZ head's emission current).
            for (const auto& b : boxes())
                if (b.caption != "Ion collector change" && b.text != "Set the emission current to 50uA.")
                    ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
            ASSERT_EQ(app.Link[1].Connected.load(), 1);
            CVarnixMVXDoc* doc = app.Link[1].Doc;
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(doc->ExtendedUnitFlag, 1);
            EXPECT_EQ(doc->RecipeNumber, slot);
            EXPECT_EQ(doc->MeasurementMode, r.mode);
            sensorsim::SimState unit;
            sim.withSensor(1, [&](sensorsim::SimSensor& s) { unit = s.state(); });
            if (r.mode == recipes::ModeAnalog) {
                // The sweep of the recipe's masses, within the type's length.
                const int last = std::min(doc->CalibrationTable[r.analogLastMass].DacValue / 20 + 1,
                                          int(type.typeParam4));
                EXPECT_EQ(unit.measurementGroup, 2);
                EXPECT_GE(unit.analogFirst, 1);
                EXPECT_EQ(unit.analogLast, last);
                EXPECT_GE(unit.analogLast, type.maxMass);
            } else if (r.mode == recipes::ModeScan) {
                EXPECT_EQ(unit.measurementGroup, 0);
                EXPECT_EQ(unit.lastMass, r.scanLastMass);
            } else if (r.mode != recipes::ModeDegas) {
                EXPECT_EQ(unit.measurementGroup, 1);
            }
            ASSERT_NO_FATAL_FAILURE(disconnect());
        }
    }
}

// Each shipped type on a sensor of its own, its filament switched on from
// the window's menu: the T.P. interlock lamp is unlit where the head has a
// T.P. gauge and its interlock setting is active, and unavailable where the
// head has none; a head with a gauge whose interlock the operator switched
// off in its dialog shows it unavailable too.
TEST_F(ShippedProgram, TpInterlockLampIsUnavailableWithoutAGaugeOrWithTheInterlockOff) {
    const int types = app.SensorTypeCount;
    ASSERT_GT(types, 0);
    ASSERT_TRUE(startSim(types, 5));
    int withoutGauge = 0;
    for (int t = 0; t < types; ++t) {
        const int n = t + 1;
        const SensorTypeEntry& type = app.SensorTypes[t];
        SCOPED_TRACE(typeLine(t));
        testsupport::giveSensorType(sim, n, typeLine(t));
        useSensor(n, t, type.defaultRecipe & 0xFFFF);
        services->ConnectSensor(n);
        uitest::processEvents();
        sensorwindow::CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr);
        w->MDIActivate();
        uitest::processEvents();
        auto fil = [&](bool on) {
            ASSERT_TRUE(testsupport::ClickFil(*program, *services));
            ASSERT_EQ(w->FilChecked(), on);
        };
        ASSERT_NO_FATAL_FAILURE(fil(true));
        const bool gauge = type.totalPressureInput != 0;
        withoutGauge += !gauge;
        EXPECT_EQ(w->LampState(sensorwindow::Lamp::TpInterlock), gauge ? 0 : 3);
        if (gauge) {
            // "T.P. interlock Setting...": Active unchecked, OK.
            ASSERT_NO_FATAL_FAILURE(fil(false));
            prompts.PushDialogAction([](QDialog& q) {
                auto& d = dynamic_cast<plat::ui::Dialog&>(q);
                d.CheckDlgButton(sensorconnect::IDC_TP_SET_ACTIVE, 0);
                return plat::ui::IDOK;
            });
            ASSERT_TRUE(program->Frame()->ExecuteCommand(32844));
            ASSERT_NO_FATAL_FAILURE(fil(true));
            EXPECT_EQ(w->LampState(sensorwindow::Lamp::TpInterlock), 3) << "the interlock switched off";
        }
        // (A WDZ head's connect notes its emission current.)
        for (const auto& b : boxes())
            if (b.text != "Set the emission current to 50uA.")
                ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
    }
    EXPECT_GT(withoutGauge, 0) << "a shipped head without a T.P. gauge";
}

// The shipped TVL100M whose stored recipe is the TVL200M default (as after
// a change of the sensor's type): the connect says so, takes the TVL100M
// default and the window draws its axes at once and a trace once measuring.
TEST_F(ShippedProgram, RecipeOfAnotherTypeFallsBackToADrawnDefault) {
    ASSERT_TRUE(startSim(1, 5));
    ASSERT_STREQ(app.SensorTypes[0].name, "TVL100M");
    ASSERT_STREQ(app.SensorTypes[1].name, "TVL200M");
    const int own = app.SensorTypes[0].defaultRecipe & 0xFFFF, other = app.SensorTypes[1].defaultRecipe & 0xFFFF;
    ASSERT_EQ(app.Recipe(other).sensorType, 1);
    testsupport::giveSensorType(sim, 1, typeLine(0));
    useSensor(1, 0, other);
    services->ConnectSensor(1);
    uitest::processEvents();
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Sensor connection");
    EXPECT_EQ(shown[0].text, "Sensor type was changed.\nStart a system with default recipe of corresponding model.");
    sensorwindow::CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    EXPECT_EQ(d.RecipeNumber, own);
    w->MDIActivate();
    if (w->SubWindow())
        w->SubWindow()->showMaximized();
    uitest::processEvents();
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    // More than one colour: the axes and their texts are drawn.
    auto colours = [](const QImage& img) {
        std::set<QRgb> seen;
        for (int y = 0; y < img.height() && seen.size() < 3; y += 2)
            for (int x = 0; x < img.width() && seen.size() < 3; x += 2)
                seen.insert(img.pixel(x, y));
        return seen.size();
    };
    const QImage idle = v->grab().toImage();
    EXPECT_GT(colours(idle), 1u);
    EXPECT_LT(v->GraphLeft, v->GraphRight);

    // Measuring: the first records add a trace to the picture.
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 2; }));
    const QImage measured = v->grab().toImage();
    ASSERT_EQ(measured.size(), idle.size());
    int traced = 0;
    for (int y = v->GraphTop + 1; y < v->GraphBottom; ++y)
        for (int x = v->GraphLeft + 1; x < v->GraphRight; ++x)
            traced += measured.pixel(x, y) != idle.pixel(x, y);
    EXPECT_GT(traced, 0);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(waitFor([&] { return !d.MeasuringFlag.load(); }));
    if (d.IsModified())
        prompts.PushAnswer(plat::ui::IDNO);  // "Save the measurement data?"
    ASSERT_NO_FATAL_FAILURE(disconnect());
}

// The error and warning bar switch of the profile ("DispErrWarBar", 1 by
// default) reaches the window at connect: the Bar page shows it on and the
// bars carry the recipe's warning marks; switched off there, the marks go
// and the close writes 0 back to the profile.
TEST_F(ShippedProgram, BarWarningSwitchComesFromTheProfileAndGoesBackAtClose) {
    ASSERT_TRUE(startSim(1, 5));
    testsupport::giveSensorType(sim, 1, typeLine(0));
    const int trend = (app.SensorTypes[0].defaultRecipe & 0xFFFF) + 2;
    ASSERT_EQ(app.Recipe(trend).mode, recipes::ModeTrend);
    // The default Trend recipe in slot 0 with pressure warnings on channel 1
    // (all four levels, every quantity).
    RecipeRecord& r = app.Recipe(0);
    r = app.Recipe(trend);
    ASSERT_NE(r.channelOn[0], 0);
    r.pressureWarningActive = 1;
    auto* raw = reinterpret_cast<unsigned char*>(&r);
    for (int level = 0; level < 4; ++level) {
        const std::int32_t on = 1;
        std::memcpy(raw + 1340 + 4 * level, &on, 4);
        for (int q = 0; q < 3; ++q) {
            const float t = std::pow(10.0f, float(level) - 9.0f);
            std::memcpy(raw + 220 + ((3 + q) * 4 + level) * 4, &t, 4);
        }
    }
    useSensor(1, 0, 0);
    program->createLocks();   // the start-up step after which the profile is written
    ASSERT_NE(app.Profile, nullptr);
    EXPECT_EQ(app.Profile->getInt("Sensor1", "DispErrWarBar", -1), -1);
    services->ConnectSensor(1);
    uitest::processEvents();
    sensorwindow::CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    w->MDIActivate();
    uitest::processEvents();
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    // Works the Bar page of the Trend sheet opened by Ctrl+D; the switch as
    // the page showed it.
    auto barPage = [&](const std::function<void(plat::ui::PropertyPage&)>& work) {
        int shown = -1;
        prompts.PushDialogAction([&](QDialog& q) {
            auto* sheet = dynamic_cast<displaysettings::CPSheetSetDispTrend*>(&q);
            if (!sheet) {
                ADD_FAILURE() << "not the Trend sheet";
                return plat::ui::IDCANCEL;
            }
            sheet->SetActivePage(&sheet->Bar);
            shown = sheet->Bar.IsDlgButtonChecked(displaysettings::IDC_BAR_PRESSURE_WARNING);
            work(sheet->Bar);
            return plat::ui::IDOK;
        });
        QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
        uitest::processEvents();
        EXPECT_EQ(prompts.PendingAnswers(), 0u);
        return shown;
    };
    auto check = [](plat::ui::PropertyPage& page, int id, int state) {
        page.CheckDlgButton(id, state);
        page.Notify(id, plat::ui::Notification::Clicked);
    };
    // The bars shown, channel 1's among them.
    EXPECT_EQ(barPage([&](plat::ui::PropertyPage& page) {
                  check(page, displaysettings::IDC_BAR_SHOW, 1);
                  check(page, displaysettings::IDC_BAR_ITEM_FIRST, 1);
              }),
              1);
    const QImage marked = v->grab().toImage();
    EXPECT_EQ(barPage([&](plat::ui::PropertyPage& page) {
                  check(page, displaysettings::IDC_BAR_PRESSURE_WARNING, 0);
              }),
              1);
    EXPECT_NE(v->grab().toImage(), marked) << "the warning marks go";
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(app.Profile->getInt("Sensor1", "DispErrWarBar", -1), 0);
}

// The shipped TVL100M from an empty profile: the Scan and Analog graphs end
// at the type's highest mass, 100, and the Scan display sheet takes OK
// without a box; a last mass the profile holds is kept.
TEST_F(ShippedProgram, LastShownMassWithoutAStoredOneIsTheTypesHighest) {
    ASSERT_TRUE(startSim(2, 5));
    app.Profile->writeInt("Sensor2", "DispLMassScan", 60);
    app.Profile->writeInt("Sensor2", "DispLMassAnalog", 70);
    program->initialiseSensorTables();   // the start-up's read of the profile
    const int scan = defaultSlotOfMode(0, recipes::ModeScan);
    ASSERT_GE(scan, 0);
    for (int n = 1; n <= 2; ++n) {
        testsupport::giveSensorType(sim, n, typeLine(0));
        useSensor(n, 0, scan);
        services->ConnectSensor(n);
        uitest::processEvents();
    }
    ASSERT_NE(window(1), nullptr);
    ASSERT_NE(window(2), nullptr);
    EXPECT_EQ(window(1)->Document().ScanGraphXEnd, 100);
    EXPECT_EQ(window(1)->Document().AnalogGraphXEnd, 100);
    EXPECT_EQ(window(2)->Document().ScanGraphXEnd, 60);
    EXPECT_EQ(window(2)->Document().AnalogGraphXEnd, 70);

    window(1)->MDIActivate();
    uitest::processEvents();
    CVarnixMVXView* v = window(1)->GraphView();
    ASSERT_NE(v, nullptr);
    prompts.ClearRecords();
    std::string opened;
    prompts.PushDialogAction([&](QDialog& q) {
        opened = q.windowTitle().toStdString();
        return plat::ui::IDOK;
    });
    QTest::keyClick(v, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(opened, "Scan display setting");
    for (const auto& b : boxes())
        ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
    EXPECT_EQ(window(1)->Document().ScanGraphXEnd, 100);
}

// Setting > Analog input..., OK before any sensor connected writes every
// sensor's settings to the profile; read at the next start, that profile
// still lets the shipped TVL100M's first connect end its graphs at 100.
TEST_F(ShippedProgram, SavingEverySensorBeforeItsFirstConnectKeepsTheTypesHighestMass) {
    ASSERT_TRUE(startSim(1, 5));
    program->createLocks();   // the start-up step after which the profile is written
    ASSERT_NE(app.Profile, nullptr);
    int opened = 0;
    prompts.PushDialogAction([&](QDialog&) {
        ++opened;
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(32816));
    uitest::processEvents();
    ASSERT_EQ(opened, 1);
    program->initialiseSensorTables();   // the next start-up's read of the profile
    const int scan = defaultSlotOfMode(0, recipes::ModeScan);
    ASSERT_GE(scan, 0);
    testsupport::giveSensorType(sim, 1, typeLine(0));
    useSensor(1, 0, scan);
    services->ConnectSensor(1);
    uitest::processEvents();
    ASSERT_NE(window(1), nullptr);
    EXPECT_EQ(window(1)->Document().ScanGraphXEnd, 100);
    EXPECT_EQ(window(1)->Document().AnalogGraphXEnd, 100);
}

// Each shipped type, on a sensor of its own with nothing in the profile,
// measuring its default Trend recipe: the SEM setting the connect sends lies
// in the type's range, and the "SEM Voltage" line of the Trend CSV between
// the voltages of the range's two ends.
TEST_F(ShippedProgram, EveryShippedTypeStartsItsSemInsideItsRange) {
    const int types = app.SensorTypeCount;
    ASSERT_GT(types, 0);
    ASSERT_TRUE(startSim(types, 5));
    const std::regex se("SE([0-9]{3,4})");
    for (int t = 0; t < types; ++t) {
        const int n = t + 1;
        const SensorTypeEntry& type = app.SensorTypes[t];
        SCOPED_TRACE(typeLine(t));
        testsupport::giveSensorType(sim, n, typeLine(t));
        const int trend = (type.defaultRecipe & 0xFFFF) + 2;
        ASSERT_EQ(app.Recipe(trend).mode, recipes::ModeTrend);
        useSensor(n, t, trend);
        prompts.ClearRecords();
        services->ConnectSensor(n);
        uitest::processEvents();
        sensorwindow::CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr);
        CVarnixMVXDoc& d = w->Document();

        const int lowSetting = type.semSettingLow, highSetting = type.semSettingHigh;
        int sent = 0;
        for (const std::string& c : sim.commands(n))
            for (auto m = std::sregex_iterator(c.begin(), c.end(), se); m != std::sregex_iterator(); ++m) {
                const int v = std::stoi((*m)[1].str());
                ++sent;
                EXPECT_GE(v, lowSetting) << c;
                EXPECT_LE(v, highSetting) << c;
            }
        if (type.semPresent != 0)
            EXPECT_GT(sent, 0) << "no SEM setting sent";

        // A record, then the Trend data through the document's Save As Text.
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 1; }));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(waitFor([&] { return !d.MeasuringFlag.load(); }));
        const std::string csv = dir + "sem" + std::to_string(n) + ".CSV";
        plat::ui::ChooserResult chosen;
        chosen.ok = true;
        chosen.paths = {csv};
        prompts.PushChooserAnswer(chosen);
        d.OnSaveAsText();
        const std::string text = plat::readFileBytes(csv).value_or("");
        const std::size_t at = text.find("\"SEM Voltage ");
        ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
        const std::size_t comma = text.find(',', at);
        ASSERT_NE(comma, std::string::npos);
        const double kv = std::atof(text.c_str() + comma + 1);
        // The line holds minus the volts, in kV.
        const double low = -type.semVoltHigh / 1000.0, high = -type.semVoltLow / 1000.0;
        EXPECT_GE(kv, std::min(low, high)) << text.substr(at, 60);
        EXPECT_LE(kv, std::max(low, high)) << text.substr(at, 60);

        if (d.IsModified())
            prompts.PushAnswer(plat::ui::IDNO);  // "Save the measurement data?"
        const auto subs = program->Frame()->MdiArea()->subWindowList();
        for (QMdiSubWindow* sub : subs)
            if (sub->widget() == w)
                sub->close();
        EXPECT_TRUE(waitFor([&] { return app.Link[n].Connected.load() == 0 && app.Link[n].Doc == nullptr; }));
        EXPECT_EQ(prompts.PendingAnswers(), 0u);
        uitest::processEvents();
    }
}

// Each shipped type with a SEM, from the shipped defaults and a profile
// that holds no SEM setting: the connect sends the head family's fallback
// setting and the Control Panel's top of the range sends the highest
// setting, each in exactly the width of the type's command mode (three
// digits in mode 1, four in mode 2), and the unit takes both without a box.
TEST_F(ShippedProgram, EveryShippedSemTypeSendsItsSettingInTheWidthOfItsMode) {
    const int types = app.SensorTypeCount;
    ASSERT_GT(types, 0);
    ASSERT_TRUE(startSim(types, 5));
    waitLimitMs = 30000;
    int checked = 0;
    for (int t = 0; t < types; ++t) {
        const SensorTypeEntry& type = app.SensorTypes[t];
        if (type.semPresent == 0)
            continue;
        ++checked;
        const int n = t + 1;
        SCOPED_TRACE(typeLine(t));
        const bool mode2 = type.commandMode == 2;
        const std::size_t width = mode2 ? 4 : 3;
        auto command = [&](int setting) {
            std::string digits = std::to_string(setting);
            if (digits.size() < width)
                digits.insert(0, width - digits.size(), '0');
            return "SE" + digits;
        };
        auto semCommands = [&] {
            std::vector<std::string> out;
            for (const std::string& c : sim.commands(n))
                if (c.rfind("SE", 0) == 0)
                    out.push_back(c);
            return out;
        };
        // The notes of a WDZ head below 70 eV: the recipe's on connect, the
        // Control Panel's when it brings a higher emission current down.
        const std::string panelEmissionNote = "Emission current is set to 50uA. Press the [Set] button.";
        auto noBoxes = [&] {
            for (const auto& b : boxes())
                if (b.text != "Set the emission current to 50uA." && b.text != panelEmissionNote)
                    ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
        };
        // The fallback of the head family: 800 for TVL heads, 1200 for PNQ
        // and WDZ heads.
        const int family = recipes::headFamilyFromName(type.name);
        const int fallback = family == 1 ? 800 : 1200;
        ASSERT_TRUE(family == 1 || family == 2 || family == 3) << "no fallback known for family " << family;
        ASSERT_GE(fallback, type.semSettingLow);
        ASSERT_LE(fallback, type.semSettingHigh);

        testsupport::giveSensorType(sim, n, typeLine(t));
        const int trend = (type.defaultRecipe & 0xFFFF) + 2;
        ASSERT_EQ(app.Recipe(trend).mode, recipes::ModeTrend);
        useSensor(n, t, trend);
        prompts.ClearRecords();
        services->ConnectSensor(n);
        uitest::processEvents();
        sensorwindow::CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr);
        CVarnixMVXDoc& d = w->Document();
        EXPECT_EQ(d.SemVoltageSetting, fallback);
        auto sent = semCommands();
        ASSERT_FALSE(sent.empty()) << "no SEM setting sent";
        for (const std::string& c : sent) {
            EXPECT_EQ(c.size(), 2 + width) << c;
            EXPECT_EQ(c, command(fallback));
        }
        noBoxes();

        // The Control Panel's up button to the top of the range, then Set.
        // A WDZ head below 70 eV with a higher emission current chosen opens
        // the panel with its note first (answered OK).
        sim.clearReceived();
        prompts.ClearRecords();
        const bool emissionNote =
            family == 3 && d.AppliedRecipe.ionizationVoltage != 70 && d.EmissionCurrentSelect != 0;
        if (emissionNote)
            prompts.PushAnswer(plat::ui::IDOK);
        prompts.PushDialogAction([](QDialog& q) {
            auto& p = dynamic_cast<CDlgConPane&>(q);
            for (int i = 0; i < 10000 && p.m_nSemPos < p.m_nSemPosMax; ++i)
                p.OnSemUp();
            EXPECT_EQ(p.m_nSemPos, p.m_nSemPosMax);
            return plat::ui::IDOK;
        });
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
        uitest::processEvents();
        EXPECT_EQ(prompts.PendingAnswers(), 0u);
        int notes = 0;
        for (const auto& b : boxes())
            notes += b.text == panelEmissionNote;
        EXPECT_EQ(notes, emissionNote ? 1 : 0);
        EXPECT_EQ(d.SemVoltageSetting, type.semSettingHigh);
        sent = semCommands();
        ASSERT_FALSE(sent.empty()) << "no SEM setting sent";
        for (const std::string& c : sent) {
            EXPECT_EQ(c.size(), 2 + width) << c;
            EXPECT_EQ(c, command(type.semSettingHigh));
        }
        sensorsim::SimState unit;
        sim.withSensor(n, [&](sensorsim::SimSensor& s) { unit = s.state(); });
        EXPECT_EQ(unit.semVoltage, type.semSettingHigh);
        noBoxes();

        const auto subs = program->Frame()->MdiArea()->subWindowList();
        for (QMdiSubWindow* sub : subs)
            if (sub->widget() == w)
                sub->close();
        EXPECT_TRUE(waitFor([&] { return app.Link[n].Connected.load() == 0 && app.Link[n].Doc == nullptr; }));
        uitest::processEvents();
    }
    EXPECT_GT(checked, 0);
}

// A type line without an Analog sweep length on an extended unit: the sweep
// runs over the type's masses instead of "FM000LM000", and the
// communication log says why.
TEST_F(ShippedProgram, TypeWithoutSweepLengthSweepsItsMasses) {
    ASSERT_TRUE(startSim(1, 6));
    app.QLogFlag = 1;
    app.QLogDirSize = 1000000000;
    program->createCommLogFolders();
    // Type 0 as an older INI file ships it.
    std::string line = typeLine(0);
    const std::size_t v4 = line.find(',', line.find(',', line.find(',', line.find(',') + 1) + 1) + 1);
    line.replace(v4 + 1, line.find(',', v4 + 1) - v4 - 1, "0");
    ASSERT_EQ(testsupport::typeValues(line)[3], 0) << line;
    app.SensorTypes[0].typeParam4 = 0;
    testsupport::giveSensorType(sim, 1, line);
    const int analog = (app.SensorTypes[0].defaultRecipe & 0xFFFF) + 3;
    ASSERT_EQ(app.Recipe(analog).mode, recipes::ModeAnalog);
    useSensor(1, 0, analog);
    services->ConnectSensor(1);
    uitest::processEvents();
    for (const auto& b : boxes())
        ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
    ASSERT_NE(app.Link[1].Doc, nullptr);
    EXPECT_EQ(app.Link[1].Doc->SensorTypeCopy.typeParam4, app.SensorTypes[0].maxMass);
    sensorsim::SimState unit;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { unit = s.state(); });
    EXPECT_EQ(unit.measurementGroup, 2);
    EXPECT_EQ(unit.analogFirst, 1);
    EXPECT_EQ(unit.analogLast, app.SensorTypes[0].maxMass);
    const std::string log = plat::readFileBytes(app.CommLogPath[1]).value_or("");
    EXPECT_NE(log.find("has no Analog sweep length (value 4 = 0): the highest mass number 100 is used"),
              std::string::npos)
        << log.substr(log.size() > 400 ? log.size() - 400 : 0);
    ASSERT_NO_FATAL_FAILURE(disconnect());
}

// The same shipped type on an older unit (the 13-byte "CS" reply): the
// sweep is limited to the type's highest mass number.
TEST_F(ShippedProgram, OlderUnitSweepsUpToTheHighestMass) {
    ASSERT_TRUE(startSim(1, 7));
    sim.withSensor(1, [&](sensorsim::SimSensor& s) {
        sensorsim::ApplySensorType(s, testsupport::typeValues(typeLine(0)), "13");
    });
    const int analog = (app.SensorTypes[0].defaultRecipe & 0xFFFF) + 3;
    ASSERT_EQ(app.Recipe(analog).mode, recipes::ModeAnalog);
    useSensor(1, 0, analog);
    services->ConnectSensor(1);
    uitest::processEvents();
    for (const auto& b : boxes())
        ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
    ASSERT_NE(app.Link[1].Doc, nullptr);
    EXPECT_EQ(app.Link[1].Doc->ExtendedUnitFlag, 0);
    EXPECT_EQ(app.Link[1].Doc->SensorTypeCopy.typeParam4, app.SensorTypes[0].maxMass);
    sensorsim::SimState unit;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { unit = s.state(); });
    EXPECT_EQ(unit.analogFirst, 1);
    EXPECT_EQ(unit.analogLast, app.SensorTypes[0].maxMass);
    ASSERT_NO_FATAL_FAILURE(disconnect());
}

}  // namespace
