// Sensors connected by the program's services: the connect sequence against
// the simulated control units, the sensor's window in the main frame, and the
// close of that window (switch-off, IM-AI table, "DC").
#include <gtest/gtest.h>

#include <fstream>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>

#include "program/corvane_program.h"
#include "program/doc_command_set.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "sensorwindow/child_frame.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorlink/connect/tavik_setting_dialog.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/eqp_map.h"
#include "mainframe/main_frame.h"
#include "platform/core/com_port.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

class ProgramConnect : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("connect"));
        // Three types, each with its default Scan recipe.
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypes[2] = connecttest::MakeType("PNQ300", 2, 300, 72);
        app.SensorTypes[4] = connecttest::MakeType("WDZ100", 1, 100, 84);
        app.SensorTypeCount = 5;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeScanRecipe(app.Recipe(72), 2, 1, 300);
        connecttest::MakeScanRecipe(app.Recipe(84), 4, 1, 100);
        const int types[4] = {0, 0, 2, 4};
        const int recipes[4] = {0, 60, 72, 84};
        for (int n = 1; n <= 3; ++n)
            useSensor(n, types[n], recipes[n]);
        loopbackAddresses();
    }
    // The simulated units of sensors 1..3, losing `drop` of the frames.
    void startSim(double drop) { ASSERT_TRUE(SimProgramFixture::startSim(3, 11, drop)); }
};

}  // namespace

// The program's main frame as it starts, with its commands wired: About
// (and the rest of the Help menu) is offered, as a bare frame cannot show.
// With CORVANE_SCREENSHOTS it is the documentation's main-window.png.
TEST_F(ProgramConnect, MainWindowAtStartOffersAbout) {
    CMainFrame* frame = program->Frame();
    frame->resize(1100, 650);
    uitest::processEvents();
    frame->UpdateCommandUI();
    uitest::processEvents();
    ASSERT_NE(frame->Action(57664), nullptr);
    EXPECT_TRUE(frame->Action(57664)->isEnabled());
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS")) {
        EXPECT_TRUE(uitest::grabToPng(frame, std::string(out) + "/main-window.png"));
    }
}

TEST_F(ProgramConnect, ThreeSensorsOfThreeTypesConnectAndDisconnectAtClose) {
    startSim(0);
    for (int n = 1; n <= 3; ++n)
        services->ConnectSensor(n);
    uitest::processEvents();
    for (const auto& b : boxes())
        ADD_FAILURE() << "box: " << b.text;
    ASSERT_EQ(windows().size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(app.Link[n].Connected.load(), 1) << n;
        ASSERT_NE(app.Link[n].Doc, nullptr);
        EXPECT_EQ(app.Link[n].Doc->Title(), "Sensor " + std::to_string(n) + "  00042 -connecting-");
        const auto c = sim.commands(n);
        ASSERT_GE(c.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 4),
                  (std::vector<std::string>{"CN", n == 2 ? "CM2" : "CM1", "CS", "IL0"}));
    }
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS")) {
        // The picture shows the windows as a user meets them: measuring, with
        // their first spectra drawn. They stop again before the close.
        program->Frame()->resize(1280, 860);
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(switchOn(window(n)));
            window(n)->Sequencer().SwitchMeasurement(true);
        }
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(waitFor([&] { return dataReplies(n) >= 3; })) << "sensor " << n << " polls";
        program->Frame()->MdiArea()->tileSubWindows();
        waitFor([] { return false; }, 1500);
        EXPECT_TRUE(uitest::grabToPng(program->Frame(), std::string(out) + "/connected-sensors.png"));
        for (int n = 1; n <= 3; ++n) {
            window(n)->Sequencer().SwitchMeasurement(false);
            ASSERT_TRUE(waitFor([&] { return !app.Link[n].Doc->MeasuringFlag.load(); })) << n;
            window(n)->SwitchFilamentOff();
        }
        uitest::processEvents();
    }
    // Closing the program closes the windows: each sensor ends with "DC".
    program.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int n = 1; n <= 3; ++n) {
        const auto c = sim.commands(n);
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back(), "DC") << n;
        EXPECT_EQ(c[c.size() - 2].substr(0, 5), "IM004") << n;
        EXPECT_EQ(app.Link[n].Connected.load(), 0);
        EXPECT_EQ(app.Link[n].Doc, nullptr);
    }
}

// The sensor of the sensor window activated last is the program's current
// sensor, whichever window the operator brings to the front.
TEST_F(ProgramConnect, ActivatedSensorWindowIsTheCurrentSensor) {
    startSim(0);
    for (int n = 1; n <= 3; ++n)
        services->ConnectSensor(n);
    uitest::processEvents();
    ASSERT_EQ(windows().size(), 3u);
    for (int n : {1, 3, 2}) {
        window(n)->MDIActivate();
        uitest::processEvents();
        EXPECT_EQ(app.CurrentSensor, n);
    }
}

TEST_F(ProgramConnect, LostDatagramsStillConnect) {
    startSim(0.3);
    for (int n = 1; n <= 3; ++n)
        services->ConnectSensor(n);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(app.Link[n].Connected.load(), 1) << n;
    EXPECT_EQ(windows().size(), 3u);
}

TEST_F(ProgramConnect, ClosingTheWindowDisconnectsTheSensor) {
    startSim(0);
    services->ConnectSensor(2);
    ASSERT_EQ(windows().size(), 1u);
    program->Frame()->MdiArea()->subWindowList().front()->close();
    uitest::processEvents();
    // "DC" gets no answer: wait until the unit has read it.
    EXPECT_TRUE(waitFor([&] { const auto c = sim.commands(2); return !c.empty() && c.back() == "DC"; }, 60000));
    EXPECT_EQ(app.Link[2].Connected.load(), 0);
    EXPECT_EQ(app.Link[2].Doc, nullptr);
    EXPECT_EQ(sim.commands(2).back(), "DC");
    EXPECT_EQ(services->Connect().Connector().Ops(2), nullptr);
}

// From the main window's close on, the boxes of the connect and of the
// sensor's document commands are not shown: each takes the answer a
// termination request gives the same box in the prompt layer, so a question
// that would change or start something is answered No.
TEST_F(ProgramConnect, BoxesWhileTheProgramEndsTakeTheTerminationsAnswers) {
    services->MainWindowClosed();
    struct Case {
        unsigned type;
        int answer;
    };
    const Case cases[] = {{plat::ui::MB_OK, plat::ui::IDOK},
                          {plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION, plat::ui::IDNO},
                          {plat::ui::MB_OKCANCEL, plat::ui::IDCANCEL},
                          {plat::ui::MB_YESNOCANCEL, plat::ui::IDYES}};
    prompts.ClearRecords();
    for (const Case& c : cases)
        EXPECT_EQ(services->Connect().MessageBox("When the recipe is changed, data is lost. \nAre you Sure ?",
                                                 "Confirmation", c.type, sensorconnect::BoxOwner::ActiveChild),
                  c.answer)
            << c.type;
    EXPECT_TRUE(prompts.Records().empty()) << "a box was shown while the program ends";
}

TEST_F(ProgramConnect, HostLinkSampleCountThroughItsDialog) {
    startSim(0);
    services->ConnectSensor(2);
    ASSERT_NE(window(2), nullptr);
    window(2)->MDIActivate();
    uitest::processEvents();
    auto* frame = program->Frame();
    // The sensor's window handles it only while the host data link is on.
    EXPECT_FALSE(frame->QueryCommand(sensorconnect::kCmdTavikSetting).enabled);
    app.TavikFlag = 1;
    EXPECT_TRUE(frame->QueryCommand(sensorconnect::kCmdTavikSetting).enabled);
    // The count is the host data link's own "SampleCnt2".
    std::ofstream(app.IniFile()) << "[TAVIK]\r\nSvrIpAddress=127.0.0.1\r\nSvrPortNo=1\r\nELogFlag=0\r\n"
                                    "SampleCnt2=1\r\n";
    program->createHostDataLink();
    ASSERT_NE(services->HostDataLink(), nullptr);
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<plat::ui::Dialog&>(q);
        EXPECT_EQ(d.GetWindowText(), "TAVIK Communication setting");
        EXPECT_EQ(d.GetDlgItemText(IDC_TAVIK_SENSOR), "Sensor2");
        EXPECT_EQ(d.GetDlgItemText(IDC_TAVIK_COUNT), "1");
        EXPECT_TRUE(uitest::typeText(&d, IDC_TAVIK_COUNT, "250"));
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->ExecuteCommand(sensorconnect::kCmdTavikSetting));
    EXPECT_EQ(services->HostDataLink()->SampleCount(2), 99);
}

// A marker click in the equipment map maximises exactly its sensor's window.
TEST_F(ProgramConnect, EquipmentMapMarkerMaximisesItsSensorWindow) {
    startSim(0);
    services->ConnectSensor(1);
    services->ConnectSensor(2);
    ASSERT_EQ(windows().size(), 2u);
    QImage pic(400, 300, QImage::Format_RGB32);
    pic.fill(qRgb(220, 220, 220));
    pic.save(QString::fromStdString(dir + "plant.png"));
    ASSERT_TRUE(plat::writeFileAtomic(dir + "EQPMAP.INI", "[EQPMAP]\nFILENAME=" + dir +
                                                  "plant.png\n[SENSOR1]\nACTIVE=1\nX=10\nY=10\n[SENSOR2]\nACTIVE=1\nX=200\nY=10\n"));
    ASSERT_TRUE(program->Frame()->RunCommand(32928));
    auto* map = dynamic_cast<CEqpMapDlg*>(program->Frame()->AppCommands().Settings().EqpMapWindow());
    ASSERT_NE(map, nullptr);
    map->resize(900, 600);
    map->Layout();
    EXPECT_EQ(map->m_nState[0], 1);  // connecting
    const plat::ui::Rect a = map->MapArea();
    map->OnLButtonUp({a.left + 20, a.top + 20});
    uitest::processEvents();
    for (QMdiSubWindow* s : program->Frame()->MdiArea()->subWindowList()) {
        auto* w = qobject_cast<sensorwindow::CChildFrame*>(s->widget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(s->isMaximized(), s->windowTitle().startsWith("Sensor 1 ")) << s->windowTitle().toStdString();
    }
}

namespace {

// Boxes answered from the script; each notes, as it opens, what the unit of
// sensor 1 had been sent by then.
class UnitNotingBoxes final : public plat::ui::PromptBackend {
public:
    UnitNotingBoxes(plat::ui::ScriptedBackend& script, sensorsim::SimEngine& sim) : script_(script), sim_(sim) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        seen.push_back({r.text, sim_.commands(1)});
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& d, int id) override { return script_.AnswerDialog(d, id); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }
    struct Seen {
        std::string text;
        std::vector<std::string> unitCommands;
    };
    std::vector<Seen> seen;

private:
    plat::ui::ScriptedBackend& script_;
    sensorsim::SimEngine& sim_;
};

class HostPortAtConnect : public testsupport::SimProgramFixture {
protected:
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        plat::SetComPortDevice(5, {});
        SimProgramFixture::TearDown();
    }
};

}  // namespace

// The serial host line switched on, its port COM 5 without a device, and
// the shipped TVL100M set to start measuring at its connection: the port's
// box is the connect's first prompt and comes before the unit is sent
// anything (no "CN", no filament); after OK the connect goes on and the
// sensor measures.
TEST_F(HostPortAtConnect, PortThatCannotBeOpenedIsReportedBeforeTheUnitIsSentAnything) {
    plat::IniDocument ini;
    ASSERT_NO_FATAL_FAILURE(useShippedFolder("hostport-none", &ini, [](plat::IniDocument& shipped) {
        shipped.setString("REMOTECOM", "HostCOMFlag", "1");
        shipped.setString("REMOTECOM", "PORT", "5");
    }));
    app.LoadGasNames();
    ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
    plat::SetComPortDevice(5, dir + "no-such-tty");
    const std::string line = ini.getString("SensorType", "Type00");
    ASSERT_EQ(line.rfind("TVL100M,", 0), 0u) << line;
    useSensor(1, 0, app.SensorTypes[0].defaultRecipe & 0xFFFF);
    app.Sensor[1].Start = 2;  // start measuring when connected
    loopbackAddresses();
    ASSERT_TRUE(startSim(1, 5));
    testsupport::giveSensorType(sim, 1, line);
    UnitNotingBoxes boxes(prompts, sim);
    plat::ui::SetPromptBackend(&boxes);

    ASSERT_TRUE(connectSensor1());
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "ST") > 0; }));
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_EQ(boxes.seen.front().text, "COM5 cannot be opened.");
    EXPECT_TRUE(boxes.seen.front().unitCommands.empty())
        << "first sent before the box: " << boxes.seen.front().unitCommands.front();
}

namespace {

// A download of the connect the unit refuses, by the start of the command
// it refuses.
struct RefusedAtConnect {
    const char* name;
    const char* refused;
};
void PrintTo(const RefusedAtConnect& r, std::ostream* os) { *os << r.name; }

class RefusedDownloadAtConnect : public testsupport::SimProgramFixture,
                                 public ::testing::WithParamInterface<RefusedAtConnect> {};

}  // namespace

// The shipped TVL100M set to start measuring at its connection, its unit
// refusing one of the connect's condition commands or its recipe: the
// refusal is an answer, not a lost link. The sensor is connected and its
// window shows the recipe, the refusal has its one box, and the start
// option does not switch on a unit that measures on settings the window
// does not show: no filament, no measurement.
TEST_P(RefusedDownloadAtConnect, ConnectsWithOneBoxAndDoesNotSwitchTheUnitOn) {
    ASSERT_NO_FATAL_FAILURE(prepareShippedType("refused-connect", 0, "TVL100M"));
    app.Sensor[1].Start = 2;  // start measuring when connected
    sim.addFault({1, GetParam().refused, sensorsim::FaultKind::Nak, -1});

    // The connect runs its start option before it returns.
    ASSERT_TRUE(connectSensor1());
    ASSERT_TRUE(waitFor([&] { return !boxes().empty(); }));
    const auto sent = sim.commands(1);
    const std::string refused = GetParam().refused;
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const std::string& c) { return c.rfind(refused, 0) == 0; }))
        << ::testing::PrintToString(sent);
    EXPECT_EQ(countCommand(1, "F1"), 0);
    EXPECT_EQ(countCommand(1, "ST"), 0);
    const sensorsim::UnitSnapshot unit = sim.unitState(1);
    EXPECT_FALSE(unit.filament);
    EXPECT_FALSE(unit.measuring);
    EXPECT_FALSE(window(1)->Document().MeasuringFlag.load());
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Communication error");
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusedDownloadAtConnect,
                         ::testing::Values(RefusedAtConnect{"FilamentSelect", "FA"},
                                           RefusedAtConnect{"ScanRecipe", "G0"}),
                         [](const auto& i) { return std::string(i.param.name); });
