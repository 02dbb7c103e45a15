// Closing a measuring sensor window against the simulated control unit: every
// way of closing it (its close box, the Ctrl-held connect button, the
// program's close message) asks whether to save the measurement first; Yes
// stops the sensor and saves the records into the chosen file, No closes
// without a file, Cancel keeps the window (and the program) as they were.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"

namespace fs = std::filesystem;

using sensorwindow::CChildFrame;

namespace {

enum class ClosePath { CloseBox, ConnectButton, ProgramClose };

const char* pathName(ClosePath p) {
    switch (p) {
    case ClosePath::CloseBox: return "close box";
    case ClosePath::ConnectButton: return "connect button";
    case ClosePath::ProgramClose: return "program close";
    }
    return "?";
}

class CloseSaveProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("closesave"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        // Data Save "AutoSave": the records are saved only at a measurement end.
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        for (int n = 1; n <= sensors_; ++n)
            useSensor(n, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSim(sensors_, 5));
        // The connect buttons work once the program has started; Ctrl held
        // makes a connected sensor's button close its window.
        app.Initialised = 1;
        prompts.SetCtrlHeld(true);
    }
    // Sensor `n` connected and measuring, with at least two Scan records.
    void measure(int n = 1) {
        services->ConnectSensor(n);
        CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] { return w->Document().RecordCount >= 2; }, 20000));
        prompts.ClearRecords();
    }
    int sensors_ = 1;
    // Closes sensor 1's window the way `p` does.
    void close(ClosePath p) {
        switch (p) {
        case ClosePath::CloseBox: window(1)->SubWindow()->close(); break;
        case ClosePath::ConnectButton: program->Frame()->ExecuteCommand(32784); break;
        case ClosePath::ProgramClose: program->Frame()->PostMessage(plat::ui::WM_CLOSE); break;
        }
        waitFor([] { return false; }, 300);
    }
    // Sensor 1's window has gone (and its deletion has run).
    bool closed() {
        uitest::flushDeletes();
        return window(1) == nullptr;
    }
    std::vector<std::string> dataFiles() {
        std::vector<std::string> out;
        if (fs::is_directory(dir))
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (e.is_regular_file() && e.path().extension() == ".kzs")
                    out.push_back(e.path().string());
        return out;
    }
    std::vector<plat::ui::PromptRecord> confirmations() {
        std::vector<plat::ui::PromptRecord> out;
        for (const auto& r : boxes())
            if (r.caption == "Confirmation")
                out.push_back(r);
        return out;
    }
    // Yes through `p`: the sensor stops, the Save dialog saves the records
    // into the file chosen there, and the window closes.
    void yesSaves(ClosePath p) {
        ASSERT_NO_FATAL_FAILURE(measure());
        const int records = window(1)->Document().RecordCount;
        const std::string file = dir + "closed.kzs";
        prompts.PushAnswer(plat::ui::IDYES);
        plat::ui::ChooserResult chosen;
        chosen.ok = true;
        chosen.paths = {file};
        prompts.PushChooserAnswer(chosen);
        close(p);
        ASSERT_TRUE(waitFor([&] { return closed(); }));
        EXPECT_EQ(confirmations().size(), 1u);
        bool saveDialog = false;
        for (const auto& r : prompts.Records())
            saveDialog |= r.kind == plat::ui::PromptRecord::Kind::Chooser && r.caption == "Save  Sensor1";
        EXPECT_TRUE(saveDialog);
        // Stopped before it was disconnected.
        ASSERT_NE(position("SP"), -1);
        EXPECT_LT(position("SP"), position("DC"));
        // The project's reader opens what was saved.
        ASSERT_TRUE(fs::exists(file));
        CVarnixMVXDoc back;
        ASSERT_TRUE(back.OnOpenDocument(file));
        EXPECT_EQ(back.MeasurementMode, 1);
        EXPECT_GE(back.RecordCount, records);
        EXPECT_FALSE(boxShown("File save error"));
    }
    long position(const std::string& command, int n = 1) {
        const auto c = sim.commands(n);
        const auto it = std::find(c.begin(), c.end(), command);
        return it == c.end() ? -1 : long(it - c.begin());
    }
};

class CloseSaveTwoSensors : public CloseSaveProgram {
protected:
    void SetUp() override {
        sensors_ = 2;
        CloseSaveProgram::SetUp();
    }
};

// Yes while the unit measures stops it and gives it 750 ms to settle before
// the Save dialog. That wait is the unit's own: the close (of the window or
// of the program) returns at once, and sensor 2 goes on being polled until
// sensor 1's stop goes out.
TEST_F(CloseSaveTwoSensors, OtherSensorsArePolledWhileAYesStopsItsUnit) {
    for (ClosePath p : {ClosePath::CloseBox, ClosePath::ProgramClose}) {
        SCOPED_TRACE(pathName(p));
        ASSERT_NO_FATAL_FAILURE(measure(1));
        if (p == ClosePath::CloseBox)
            ASSERT_NO_FATAL_FAILURE(measure(2));
        const std::string file = dir + (p == ClosePath::CloseBox ? "box.kzs" : "exit.kzs");
        prompts.ClearRecords();
        // At the program's close sensor 2's window, now the older one, is
        // asked first.
        if (p == ClosePath::ProgramClose)
            prompts.PushAnswer(plat::ui::IDNO);
        prompts.PushAnswer(plat::ui::IDYES);
        plat::ui::ChooserResult chosen;
        chosen.ok = true;
        chosen.paths = {file};
        prompts.PushChooserAnswer(chosen);
        const std::size_t mark = sim.commands(1).size();
        QPointer<CChildFrame> w = window(1);
        if (p == ClosePath::CloseBox)
            w->SubWindow()->close();
        else
            program->Frame()->close();
        // Its switches are grey while it stops: the close ends the run.
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->QueryCommand(sensorwindow::ID_MEASUREMENT_START_STOP).enabled);
        EXPECT_FALSE(w->QueryCommand(sensorwindow::IDC_MES).enabled);
        const auto atOnce = commandsSince(mark);
        EXPECT_EQ(std::count(atOnce.begin(), atOnce.end(), std::string("SP")), 0)
            << "the close waited for the stop on the window thread";
        const long polled = countCommand(2, "DD");
        ASSERT_TRUE(waitFor([&] {
            const auto c = commandsSince(mark);
            return std::find(c.begin(), c.end(), "SP") != c.end();
        }));
        EXPECT_GE(countCommand(2, "DD"), polled + 1) << "sensor 2 was not polled while sensor 1 stopped";
        ASSERT_TRUE(waitFor([&] { return closed(); }));
        std::string shown;
        for (const auto& r : prompts.Records())
            shown += r.caption + " | " + r.text + "\n";
        EXPECT_TRUE(fs::exists(file)) << shown;
        EXPECT_LT(position("SP"), position("DC"));
        const auto asked = confirmations();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, "Save the measurement data?  Sensor1");
    }
    // The program's close went on once sensor 1's save was done: sensor 2
    // (answered No) was stopped and let go, and the program ended.
    ASSERT_TRUE(waitFor([&] { return program->Frame()->Destroyed(); }));
    EXPECT_EQ(countCommand(1, "SP"), 2);
    EXPECT_NE(position("SP", 2), -1);
    EXPECT_NE(position("DC", 2), -1);
    EXPECT_EQ(confirmations().size(), 2u);
}

struct CloseCase {
    ClosePath path;
    int answer;
};

TEST_F(CloseSaveProgram, EveryCloseOfAMeasuringWindowAsksFirst) {
    const CloseCase cases[] = {
        {ClosePath::CloseBox, plat::ui::IDCANCEL},      {ClosePath::ProgramClose, plat::ui::IDCANCEL},
        {ClosePath::ConnectButton, plat::ui::IDCANCEL}, {ClosePath::ConnectButton, plat::ui::IDNO},
    };
    ASSERT_NO_FATAL_FAILURE(measure());
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(std::string(pathName(c.path)) + " answered " + plat::ui::AnswerName(c.answer));
        ASSERT_NE(window(1), nullptr);
        prompts.ClearRecords();
        prompts.PushAnswer(c.answer);
        close(c.path);
        const auto asked = confirmations();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "Save the measurement data?  Sensor1");
        EXPECT_EQ(asked[0].type & 0xF, plat::ui::MB_YESNOCANCEL);
        if (c.answer == plat::ui::IDCANCEL) {
            // Nothing closed and nothing stopped: the sensor keeps measuring.
            ASSERT_NE(window(1), nullptr);
            EXPECT_TRUE(program->Frame()->isVisible());
            EXPECT_EQ(position("SP"), -1);
            const long before = dataReplies(1);
            EXPECT_TRUE(waitFor([&] { return dataReplies(1) >= before + 2; }));
        } else {
            EXPECT_TRUE(waitFor([&] { return closed(); }));
            EXPECT_NE(position("DC"), -1);
            EXPECT_TRUE(dataFiles().empty());
        }
    }
}

TEST_F(CloseSaveProgram, YesAtTheCloseBoxStopsTheSensorAndSavesTheRecords) { yesSaves(ClosePath::CloseBox); }

TEST_F(CloseSaveProgram, YesAtTheProgramCloseStopsTheSensorAndSavesTheRecords) {
    yesSaves(ClosePath::ProgramClose);
}

// The program's close while a window's own close still runs (the unit's
// stop settling): that window was asked already and is not asked again,
// and the program ends once the window's close has ended, the unit
// stopped once and let go.
TEST_F(CloseSaveProgram, ProgramCloseDuringAWindowsCloseAsksNothingMore) {
    ASSERT_NO_FATAL_FAILURE(measure());
    QPointer<CChildFrame> w = window(1);
    prompts.PushAnswer(plat::ui::IDNO);
    w->SubWindow()->close();
    ASSERT_TRUE(w && w->SideBySideCloseRunning()) << "the window's close ran straight through";
    program->Frame()->PostMessage(plat::ui::WM_CLOSE);
    ASSERT_TRUE(waitFor([&] { return program->Frame()->Destroyed(); }));
    EXPECT_EQ(confirmations().size(), 1u);
    const auto c = sim.commands(1);
    EXPECT_EQ(std::count(c.begin(), c.end(), std::string("SP")), 1) << ::testing::PrintToString(c);
    EXPECT_LT(position("SP"), position("DC"));
}

// The main window's teardown (after its event loop, which runs no more
// sequences) closes a window it still finds open straight through: the
// measuring unit is stopped and let go before the teardown returns.
TEST_F(CloseSaveProgram, TheMainWindowsTeardownStopsAMeasuringUnitItFindsOpen) {
    ASSERT_NO_FATAL_FAILURE(measure());
    program->Frame()->DestroyFrameWindow();
    ASSERT_NE(position("SP"), -1) << ::testing::PrintToString(sim.commands(1));
    ASSERT_NE(position("DC"), -1) << ::testing::PrintToString(sim.commands(1));
    EXPECT_LT(position("SP"), position("DC"));
    EXPECT_TRUE(confirmations().empty());
}

TEST_F(CloseSaveProgram, AWindowWithNothingNewClosesWithoutAQuestion) {
    services->ConnectSensor(1);
    ASSERT_NE(window(1), nullptr);
    prompts.ClearRecords();
    close(ClosePath::CloseBox);
    EXPECT_TRUE(waitFor([&] { return closed(); }));
    EXPECT_TRUE(confirmations().empty());
}

// Save As of the sensor menu: grey while measuring; once stopped, its
// dialog writes the records into the chosen file.
TEST_F(CloseSaveProgram, SaveAsFromTheMenuSavesTheStoppedMeasurement) {
    ASSERT_NO_FATAL_FAILURE(measure());
    CChildFrame* w = window(1);
    w->MDIActivate();
    CMainFrame& f = *program->Frame();
    EXPECT_FALSE(f.QueryCommand(sensorwindow::ID_FILE_SAVE).enabled);
    EXPECT_FALSE(f.QueryCommand(sensorwindow::ID_FILE_SAVE_AS).enabled);
    w->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return w->Document().MeasuringFlag.load() == 0; }));
    waitFor([] { return false; }, 300);
    const int records = w->Document().RecordCount;
    ASSERT_GT(records, 0);
    ASSERT_TRUE(f.QueryCommand(sensorwindow::ID_FILE_SAVE_AS).enabled);
    const std::string file = dir + "saved.kzs";
    plat::ui::ChooserResult chosen;
    chosen.ok = true;
    chosen.paths = {file};
    prompts.ClearRecords();
    prompts.PushChooserAnswer(chosen);
    f.ExecuteCommand(sensorwindow::ID_FILE_SAVE_AS);
    bool dialog = false;
    for (const auto& r : prompts.Records())
        dialog |= r.kind == plat::ui::PromptRecord::Kind::Chooser && r.caption.rfind("Save", 0) == 0;
    EXPECT_TRUE(dialog);
    ASSERT_TRUE(fs::exists(file));
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(file));
    EXPECT_EQ(back.RecordCount, records);
    // Saved: File Save has nothing new to write.
    EXPECT_FALSE(f.QueryCommand(sensorwindow::ID_FILE_SAVE).enabled);
}

}  // namespace
