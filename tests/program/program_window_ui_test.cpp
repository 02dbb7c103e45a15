// What the program shows around a sensor window, against the simulated
// units with the shipped settings: the menu commands of options that are
// off, the window's message window, the bar state a new window takes from
// the main window, and the PLC link's report of outputs its image block
// cannot carry, written into the link's log folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainframe/main_frame.h"
#include "mainframe/message_windows.h"
#include "plant/plc_interface.h"
#include "platform/core/ini_file.h"
#include "platform/plcimage/plc_image.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kShippedScanRecipe = 60;

class WindowUiProgram : public testsupport::SimProgramFixture {
protected:
    using Key = std::array<std::string, 3>;  // section, key, value

    // The shipped settings with `keys` changed, read by the program's own
    // start-up steps; sensor 1 on the shipped type and Scan recipe.
    void startWith(const std::vector<Key>& keys) {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("windowui"));
        plat::IniDocument ini = plat::IniDocument::load(app.IniPath);
        for (const Key& k : keys)
            ini.setString(k[0], k[1], k[2]);
        ASSERT_TRUE(ini.save(app.IniPath));
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        program->readIniGroup1();
        program->readIniGroup2();
        program->readIniGroup3();
        app.QLogFlag = 0;
        for (int n = 1; n <= 2; ++n)
            useSensor(n, 0, kShippedScanRecipe);
        loopbackAddresses();
    }
    // Whether the sensor window's bars are all `shown` (else all hidden).
    bool barsAre(CChildFrame* w, bool shown) {
        for (int id : {sensorwindow::IDR_DISPLAY_BAR, sensorwindow::IDR_RECIPE_BAR, sensorwindow::IDR_TOOLS_BAR,
                       sensorwindow::IDD_SENSOR_CONTROL})
            if (w->IsControlBarVisible(id) != shown)
                return false;
        return true;
    }
    // Connects sensor `n` (1 or 2); true once its window is open.
    bool connect(int n) {
        if (n == 1)
            return connectSensor1();
        services->ConnectSensor(n);
        return window(n) != nullptr;
    }
};

TEST_F(WindowUiProgram, CommandsOfOptionsOffLeaveTheSensorMenu) {
    // The automatic mass calibration switched off, automatic measurement
    // off as shipped.
    ASSERT_NO_FATAL_FAILURE(startWith({{"AUTO_MASS_CALIBRATION", "Disable", "1"}}));
    ASSERT_EQ(app.AutoMesFlag, 0);
    ASSERT_TRUE(startSim(2, 5));
    CMainFrame* frame = program->Frame();
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(connect(n)) << n;
        uitest::processEvents();
        ASSERT_NE(frame->Action(sensorwindow::ID_UNIT_MAINTENANCE), nullptr) << "the sensor windows' menu is shown";
        for (int id : {32948, 32875, 32876})
            EXPECT_EQ(frame->Action(id), nullptr) << "command " << id << " with sensor window " << n;
    }
}

// Records the text of every sensor message window as it goes from the screen.
class ChildMessageWatch : public QObject {
public:
    ChildMessageWatch() { qApp->installEventFilter(this); }
    ~ChildMessageWatch() override { qApp->removeEventFilter(this); }
    std::vector<std::string> texts;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide)
            if (auto* m = qobject_cast<CDlgChildMsg*>(o))
                texts.push_back(m->MessageText());
        return false;
    }
};

std::vector<CDlgChildMsg*> shownMessages(CChildFrame* w) {
    std::vector<CDlgChildMsg*> out;
    for (CDlgChildMsg* m : w->findChildren<CDlgChildMsg*>())
        if (m->isVisible())
            out.push_back(m);
    return out;
}

std::string statusLine(CChildFrame* w) {
    auto* line = w->findChild<QLabel*>("messageLine");
    return line ? line->text().toStdString() : "(no status line)";
}

TEST_F(WindowUiProgram, MessageWindowStandsOverTheSensorWindowUntilItsCallerClosesIt) {
    ASSERT_NO_FATAL_FAILURE(startWith({}));
    ASSERT_TRUE(startSim(1, 5));
    ChildMessageWatch watch;
    ASSERT_TRUE(connectSensor1());
    CChildFrame* w = window(1);
    uitest::processEvents();
    // The connection's set-up showed its progress in the window and closed it.
    EXPECT_NE(std::find(watch.texts.begin(), watch.texts.end(), "The sensor is being set."), watch.texts.end());
    EXPECT_TRUE(shownMessages(w).empty());

    // A second text replaces the first: one window, the new text, over the
    // sensor window and with the program's caption.
    w->ShowChildMessage("Recipe is being set.");
    QPointer<CDlgChildMsg> first = shownMessages(w).empty() ? nullptr : shownMessages(w).front();
    w->ShowChildMessage("Sending Data.");
    uitest::processEvents();
    const std::vector<CDlgChildMsg*> shown = shownMessages(w);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(first.isNull()) << "the replaced window deleted itself";
    EXPECT_EQ(shown[0]->MessageText(), "Sending Data.");
    EXPECT_EQ(shown[0]->windowTitle().toStdString(), "CorvaneRGA");
    const QRect sensorWindow(w->mapToGlobal(QPoint(0, 0)), w->size());
    EXPECT_TRUE(sensorWindow.contains(shown[0]->frameGeometry().center())) << "over the sensor window";
    EXPECT_EQ(statusLine(w), "Sending Data.") << "the status line keeps a copy";

    QPointer<CDlgChildMsg> last = shown[0];
    w->CloseChildMessage();
    uitest::processEvents();
    EXPECT_TRUE(last.isNull());
    EXPECT_TRUE(shownMessages(w).empty());
    EXPECT_EQ(statusLine(w), "");
}

TEST_F(WindowUiProgram, NewSensorWindowTakesTheBarStateOfTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(startWith({}));
    ASSERT_TRUE(startSim(2, 5));
    CMainFrame* frame = program->Frame();
    struct Case {
        int command;  // run on the main window before the sensor connects
        bool shown;
    };
    const Case cases[] = {{32951, false}, {32953, true}};   // "Delete All bar", "Display All bar"
    for (int i = 0; i < 2; ++i) {
        const int n = i + 1;
        ASSERT_TRUE(frame->RunCommand(cases[i].command));
        ASSERT_TRUE(connect(n)) << n;
        CChildFrame* w = window(n);
        uitest::processEvents();
        EXPECT_EQ(frame->m_bAllBarsShown, cases[i].shown ? 1 : 0);
        EXPECT_TRUE(barsAre(w, cases[i].shown)) << "sensor " << n;
    }
}

TEST_F(WindowUiProgram, OutputsTheImageBlockCannotCarryAreWrittenToThePlcLog) {
    // The PLC link in image mode: sensor 1's status word lies past its
    // 70-word block.
    ASSERT_NO_FATAL_FAILURE(startWith({{"PLC", "PlcFlag", "1"}, {"TOLIMAR", "VirtualFlag", "0"}}));
    std::ofstream(dir + "PLCIF.INI") << "[AddressSensor1]\nBaseAddress=1000\nDorskAlarmAddress=1070\n";
    // The image of this run lives under a runtime folder of its own.
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    const std::string runtime = dir + "rt";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string image = plcimage::DefaultImageName();

    program->createLogs();
    services->Plc().Start();
    const bool open = services->Plc().IsOpen();
    services->Plc().Stop();
    plcimage::Image::Remove(image, nullptr);
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(open);

    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(dir + "PLCLOG"))
        if (e.path().filename().string().rfind("P_", 0) == 0)
            log += testsupport::readAll(e.path().string());
    const std::size_t line = log.find("sensor 1 DorskAlarmAddress=1070");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find("lies outside the block D1000..D1069", line), std::string::npos) << log;
    program->deleteLogs();
}

}  // namespace
