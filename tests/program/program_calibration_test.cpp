// The mass calibration of a connected Analog sensor in the program: a right
// click on the graph sets and deletes points, the menu's commands save, open
// and send the table, and the simulated unit receives the "MA" blocks and
// the Analog range.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/calibration_data.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "mainframe/small_dialogs.h"
#include "platform/ui/prompts.h"
#include "program/calibration_commands.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "view/varnix_view.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kSave = startup::kCmdSaveCalibration, kOpen = startup::kCmdOpenCalibration,
              kSend = startup::kCmdSendCalibration;

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class CalibrationProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("masscalibration"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 64);
        app.SensorTypeCount = 1;
        recipes::RecipeRecord& r = app.Recipe(64);
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, "Analog recipe");
        r.mode = recipes::ModeAnalog;
        r.ionizationVoltage = 70;
        r.analogFirstMass = 2;
        r.analogLastMass = 40;
        useSensor(1, 0, 64);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    }
    CVarnixMVXDoc& doc() { return window(1)->Document(); }
    bool enabled(int id) { return program->Frame()->QueryCommand(id).enabled; }
    std::vector<std::string> sentSince(std::size_t mark) {
        const auto all = sim.commands(1);
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    // A right click on the Analog graph with the cursor at `dac`.
    void rightClickAt(int dac) {
        CVarnixMVXView* v = window(1)->GraphView();
        ASSERT_NE(v, nullptr);
        v->AnalogCursorPoint = dac;
        QTest::mouseClick(v, Qt::RightButton, Qt::NoModifier, QPoint(v->width() / 2, v->height() / 2));
        uitest::processEvents();
    }
    // Sets a point at `dac` for `mass` through the right click and its dialog.
    void setPoint(int dac, int mass) {
        prompts.PushDialogAction([mass](QDialog& q) {
            auto& d = dynamic_cast<CDlgCaliSet&>(q);
            d.SetDlgItemText(1153, std::to_string(mass));
            return plat::ui::IDOK;
        });
        rightClickAt(dac);
    }
    void choose(const std::string& path) {
        plat::ui::ChooserResult r;
        r.ok = true;
        r.paths = {path};
        prompts.PushChooserAnswer(r);
    }
};

TEST_F(CalibrationProgram, RightClickSetsReplacesAndDeletesPoints) {
    ASSERT_EQ(doc().MeasurementMode, recipes::ModeAnalog);
    EXPECT_TRUE(enabled(kOpen));
    EXPECT_FALSE(enabled(kSave));
    EXPECT_FALSE(enabled(kSend));

    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgCaliSet&>(q);
        EXPECT_EQ(d.m_strDac, "DAC =  555");
        EXPECT_EQ(d.m_strAmu, "AMU =  28.25");  // the unit's table: 20 m - 10
        EXPECT_EQ(d.m_nMassNo, 28);
        return plat::ui::IDOK;
    });
    rightClickAt(555);
    EXPECT_EQ(doc().CalibrationTable[28].PointFlag, 1);
    EXPECT_EQ(doc().CalibrationTable[28].PointDac, 555);
    EXPECT_EQ(doc().CalibrationPointCount, 1);
    EXPECT_TRUE(enabled(kSave));

    // The same mass again: Yes replaces its DAC, the count stays.
    prompts.PushDialogAction([](QDialog& q) {
        dynamic_cast<CDlgCaliSet&>(q).SetDlgItemText(1153, "28");
        return plat::ui::IDOK;
    });
    prompts.PushAnswer(plat::ui::IDYES);
    rightClickAt(560);
    ASSERT_TRUE(boxShown("Calibration point setting"));
    EXPECT_EQ(doc().CalibrationTable[28].PointDac, 560);
    EXPECT_EQ(doc().CalibrationPointCount, 1);

    // On the point: "Delete the calibration point", Yes deletes it.
    prompts.PushDialogAction([](QDialog& q) {
        EXPECT_EQ(dynamic_cast<CDlgCaliReset&>(q).m_strMassNo, "m/z =  28");
        return plat::ui::IDOK;
    });
    rightClickAt(560);
    EXPECT_EQ(doc().CalibrationTable[28].PointFlag, 0);
    EXPECT_EQ(doc().CalibrationTable[28].PointDac, -1);
    EXPECT_EQ(doc().CalibrationPointCount, 0);
}

TEST_F(CalibrationProgram, SaveOpenAndSendThroughTheMenu) {
    setPoint(30, 2);
    setPoint(550, 28);
    setPoint(790, 40);
    ASSERT_EQ(doc().CalibrationPointCount, 3);
    ASSERT_TRUE(enabled(kSend));

    // Save: the whole table, byte for byte.
    const std::string path = dir + "/sensor1.cal";
    choose(path);
    ASSERT_TRUE(program->Frame()->ClickMenu(kSave));
    const std::string saved = readAll(path);
    EXPECT_EQ(saved, doc::EncodeCalibrationFile(doc().CalibrationTable));
    ASSERT_EQ(saved.size(), 3617u);

    // Points changed after the save come back from the file; Yes sends it.
    setPoint(1500, 70);
    ASSERT_EQ(doc().CalibrationPointCount, 4);
    const std::size_t mark = sim.commands(1).size();
    choose(path);
    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_TRUE(program->Frame()->ClickMenu(kOpen));
    ASSERT_TRUE(boxShown("Confirmation"));
    EXPECT_EQ(doc().CalibrationPointCount, 3);
    EXPECT_EQ(doc().CalibrationTable[70].PointFlag, 0);

    const auto sent = sentSince(mark);
    const auto expected = doc::MassTableBlocks(
        doc::InterpolateDacTable({{2, 30}, {28, 550}, {40, 790}}), 100);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_GE(sent.size(), 3u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], expected[0].Command);
    EXPECT_EQ(sent[1], expected[1].Command);
    // The range from the sent table: masses 2 and 40 at DAC 30 and 790.
    EXPECT_EQ(sent[2], "FM002LM040");
    sim.withSensor(1, [](sensorsim::SimSensor& s) {
        EXPECT_EQ(s.state().dac[28], 550);
        EXPECT_EQ(s.state().dac[100], 1990);
    });
    EXPECT_EQ(doc().CalibrationTable[100].DacValue, 1990);

    // Send from the menu again: the same blocks.
    const std::size_t mark2 = sim.commands(1).size();
    ASSERT_TRUE(program->Frame()->ClickMenu(kSend));
    const auto again = sentSince(mark2);
    ASSERT_GE(again.size(), 1u);
    EXPECT_EQ(again[0], expected[0].Command);
    EXPECT_FALSE(boxShown("Communication error"));
}

// A damaged file is refused and changes nothing, the point count included.
TEST_F(CalibrationProgram, ADamagedFileChangesNothing) {
    setPoint(550, 28);
    const std::string path = dir + "/short.cal";
    {
        std::ofstream f(path, std::ios::binary);
        f << std::string("KESTO MVX3 CAL 4\0", 17) << std::string(100, '\0');
    }
    choose(path);
    ASSERT_TRUE(program->Frame()->ClickMenu(kOpen));
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].caption, "File type error");
    EXPECT_EQ(b[0].text, path + " is not a calibration data of Ostrel MVX.");
    EXPECT_EQ(doc().CalibrationPointCount, 1);
    EXPECT_EQ(doc().CalibrationTable[28].PointDac, 550);
}

}  // namespace

namespace {

// A file that cannot be written is reported; nothing is left behind.
TEST_F(CalibrationProgram, AFailedSaveIsShown) {
    setPoint(550, 28);
    const std::string path = dir + "/no such folder/sensor1.cal";
    choose(path);
    ASSERT_TRUE(program->Frame()->ClickMenu(kSave));
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].caption, "File error");
    EXPECT_EQ(b[0].text, path + " could not be saved.");
    EXPECT_TRUE(readAll(path).empty());
}

}  // namespace
