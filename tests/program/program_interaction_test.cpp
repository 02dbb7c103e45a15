// How the program behaves under an operator's hands, against the simulated
// units: Reset Error whose mode command shows a box while the window timers
// keep running, the free-command log of the maintenance window scrolling
// sideways to the end of a long reply, and the PARAMETER result list (a
// window without a parent) going with the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QAbstractItemDelegate>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "alarms/alarm_display.h"
#include "calibration/unit_maintenance.h"
#include "document/varnix_doc.h"
#include "inspection/inspection_dialogs.h"
#include "mainframe/main_frame.h"
#include "platform/ui/prompts.h"
#include "program/unit_service_commands.h"
#include "resources/alarm_window_resources.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"

namespace {

using sensorwindow::CChildFrame;

// Boxes answered from `script`, each after a wait of its own in a nested
// event loop as a person reading it would leave: window timers that fall
// due meanwhile fire inside the box, as they do under a real box.
class SlowBoxes final : public plat::ui::PromptBackend {
public:
    SlowBoxes(plat::ui::ScriptedBackend& script, int readMs) : script_(script), readMs_(readMs) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        ++depth_;
        deepest_ = std::max(deepest_, depth_);
        // A runaway nesting is cut short instead of overflowing the stack.
        if (depth_ <= 4) {
            QEventLoop loop;
            QTimer::singleShot(readMs_, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const int answer = script_.ShowBox(r);
        --depth_;
        return answer;
    }
    std::optional<int> AnswerDialog(QDialog& d, int id) override { return script_.AnswerDialog(d, id); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }
    int Deepest() const { return deepest_; }

private:
    plat::ui::ScriptedBackend& script_;
    int readMs_;
    int depth_ = 0, deepest_ = 0;
};

class InteractionProgram : public testsupport::SimProgramFixture {
protected:
    // Sensor 1 (a TVL100M head, a Scan recipe over masses 1..100)
    // connected; `automatic` with the automatic measurement option on.
    void start(const char* name, bool automatic) {
        app.AutoMesFlag = automatic ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(startProgram(name));
        program->createLogs();
        // The sensors' command logs on, as shipped, in the folders the
        // start-up makes for them.
        app.QLogFlag = 1;
        program->setCommLogDates();
        program->createCommLogFolders();
        app.AutoMesFlag = automatic ? 1 : 0;
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypes[0].totalPressureInput = 0;
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        useSensor(1, 0, 60);
        // Measured data go into this test's own folder.
        app.Sensor[1].SaveFolder = dir + "data/";
        std::filesystem::create_directories(app.Sensor[1].SaveFolder);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    }
    CVarnixMVXDoc& doc() { return window(1)->Document(); }
    int boxesWith(const std::string& text) {
        int k = 0;
        for (const auto& b : boxes())
            k += b.text == text;
        return k;
    }
};

// Reset Error takes a measuring sensor in Remote operation through Local
// and back. The Local command asks its question in a box; the step
// machine's timer keeps falling due while the box is open, and the command
// must not run again from inside its own box.
TEST_F(InteractionProgram, ResetErrorRunsEachModeCommandOnceWhileItsBoxIsOpen) {
    ASSERT_NO_FATAL_FAILURE(start("reseterror", true));
    CChildFrame* w = window(1);
    ASSERT_EQ(doc().RemoteModeFlag, 1);
    // A sensor fault during a measurement: the Error Report window opens.
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);
    ASSERT_TRUE(waitFor([&] { return doc().MeasuringFlag.load() != 0; }, 10000));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
    ASSERT_TRUE(waitFor([&] { return w->ErrorReportWindow() != nullptr; }, 10000));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0; });
    // Measuring again, in Remote operation, the report still open.
    if (!doc().RemoteModeFlag) {
        prompts.PushAnswer(plat::ui::IDYES);
        w->Modes().OnRemoteMode();
    }
    if (!doc().MeasuringFlag.load()) {
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
    }
    ASSERT_TRUE(waitFor([&] { return doc().MeasuringFlag.load() != 0; }, 10000));
    ASSERT_EQ(doc().RemoteModeFlag, 1);
    ASSERT_NE(w->ErrorReportWindow(), nullptr);

    CMainFrame& frame = *program->Frame();
    if (!frame.m_pAlarmDisplay)
        frame.ExecuteCommand(32882);
    if (!frame.m_pAlarmDisplay)
        frame.ExecuteCommand(32882);
    auto* display = qobject_cast<alarms::CDlgAlmDisp*>(frame.m_pAlarmDisplay.data());
    ASSERT_NE(display, nullptr);

    const std::string local = "Although measurement is continuing, would you like to change to Local mode?";
    const std::string remote = "Although measurement is continuing, would you like to change to Remote mode?";
    prompts.ClearRecords();
    prompts.PushAnswer(plat::ui::IDYES);   // to Local
    prompts.PushAnswer(plat::ui::IDYES);   // back to Remote
    SlowBoxes slow(prompts, 1300);
    plat::ui::SetPromptBackend(&slow);
    ASSERT_TRUE(uitest::click(display, res::IDC_RESET_ERROR));
    const bool done = waitFor([&] { return display->m_nResetStep == 0 && display->GetDlgItem(res::IDC_RESET_ERROR)->isEnabled(); },
                              15000);
    plat::ui::SetPromptBackend(&prompts);
    EXPECT_TRUE(done);
    EXPECT_EQ(slow.Deepest(), 1) << "a box opened inside another";
    EXPECT_EQ(boxesWith(local), 1);
    EXPECT_LE(boxesWith(remote), 1);
    EXPECT_EQ(w->ErrorReportWindow(), nullptr);
    EXPECT_EQ(doc().RemoteModeFlag, 1);
}

// The width a list wants for a row with `text` and no size of its own: its
// item's margins included.
int naturalWidth(const QListWidget& like, const QString& text) {
    QListWidget probe;
    probe.setFont(like.font());
    probe.setStyle(like.style());
    probe.addItem(text);
    return probe.sizeHintForIndex(probe.model()->index(0, 0)).width();
}

// `row` drawn by the list's delegate where the list shows it now, with the
// text cut short by `elide` when it does not fit.
QImage drawRow(const QListWidget& log, QListWidgetItem* row, Qt::TextElideMode elide) {
    QStyleOptionViewItem opt;
    opt.initFrom(log.viewport());
    opt.widget = &log;
    opt.font = log.font();
    opt.fontMetrics = QFontMetrics(log.font());
    opt.rect = log.visualItemRect(row);
    opt.textElideMode = elide;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.state |= QStyle::State_Enabled;
    const QModelIndex index = log.indexFromItem(row);
    QImage img(log.viewport()->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The delegate fills the rest (the text among it) from the index; with
    // its elide mode set here it keeps ours.
    log.itemDelegate()->paint(&p, opt, index);
    p.end();
    return img;
}

// A free command whose reply is one long line: the log list scrolls
// sideways as far as its widest line, its rows kept uniform, whether that
// line is the newest or a later short exchange has sorted in after it.
TEST_F(InteractionProgram, MaintenanceLogScrollsSidewaysToTheEndOfALongReply) {
    ASSERT_NO_FATAL_FAILURE(start("maintlog", false));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_UNIT_MAINTENANCE));
    uitest::processEvents();
    calib::CDlgSensUnitMaint* m = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_NE(m, nullptr);
    auto* log = qobject_cast<QListWidget*>(m->GetDlgItem(calib::IDC_COMMAND_LOG));
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->uniformItemSizes());
    const QFontMetrics fm(log->font());
    QScrollBar* bar = log->horizontalScrollBar();
    const auto send = [&](const char* command) {
        ASSERT_TRUE(uitest::typeText(m, calib::IDC_COMMAND_TEXT, command));
        ASSERT_TRUE(uitest::click(m, calib::IDC_SEND_COMMAND));
        uitest::processEvents();
    };
    const auto widestLine = [&] {
        QString widest;
        for (int i = 0; i < log->count(); ++i)
            if (log->item(i)->text().size() > widest.size())
                widest = log->item(i)->text();
        return widest;
    };
    const auto reachesTheEndOf = [&](const QString& widest) {
        // The list lays its rows out on a later turn of the event loop, and
        // the scroll bar follows that layout.
        EXPECT_TRUE(waitFor([&] { return bar->isVisible(); }, 3000));
        EXPECT_GE(bar->maximum() + log->viewport()->width(), fm.horizontalAdvance(widest));
        // The scroll reaches as far as the list itself wants for the line:
        // the text and the item's margins around it.
        EXPECT_GE(bar->maximum() + log->viewport()->width(), naturalWidth(*log, widest));
        // Scrolled to its end, the row draws the line to its last character:
        // drawn as the list draws it, the row looks the same whether the
        // list may cut the text short behind an ellipsis or not.
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < log->count() && !row; ++i)
            if (log->item(i)->text() == widest)
                row = log->item(i);
        ASSERT_NE(row, nullptr);
        log->scrollToItem(row);
        bar->setValue(bar->maximum());
        uitest::processEvents();
        EXPECT_EQ(drawRow(*log, row, log->textElideMode()), drawRow(*log, row, Qt::ElideNone))
            << "the end of the line is cut off";
        // Every row keeps the height of one line.
        for (int row : {0, log->count() - 1})
            EXPECT_LT(log->visualItemRect(log->item(row)).height(), 2 * fm.height()) << "row " << row;
    };

    ASSERT_NO_FATAL_FAILURE(send("dp41"));
    const QString reply = widestLine();
    ASSERT_GT(reply.size(), 500) << "the reply to DP41 is one long line";
    // The reply is the newest line: the selected one.
    ASSERT_NE(log->currentItem(), nullptr);
    EXPECT_EQ(log->currentItem()->text(), reply);
    {
        SCOPED_TRACE("the long reply the newest line");
        reachesTheEndOf(reply);
    }

    // A short exchange afterwards: the long reply now stands among the
    // other lines, not at the end of the list.
    ASSERT_NO_FATAL_FAILURE(send("dp9"));
    ASSERT_EQ(widestLine(), reply);
    ASSERT_NE(log->item(log->count() - 1)->text(), reply);
    ASSERT_NE(log->currentItem(), nullptr);
    EXPECT_NE(log->currentItem()->text(), reply);
    {
        SCOPED_TRACE("a short exchange after the long reply");
        reachesTheEndOf(reply);
    }
    m->OnCancel();
    uitest::processEvents();
}

// The PARAMETER result list has no parent and refuses a plain close (its
// close box acts as its Cancel): File > Exit still ends the program with
// the list gone.
TEST_F(InteractionProgram, ExitClosesTheParameterResultList) {
    app.InspectionFlag = 1;
    ASSERT_NO_FATAL_FAILURE(start("exitlist", false));
    prompts.PushAnswer(plat::ui::IDOK);   // the PARAMETER set-up
    ASSERT_TRUE(window(1)->ExecuteCommand(32981));
    ASSERT_TRUE(waitFor([&] { return window(1)->Inspection().Of(sensorwindow::InspectActivity::Parameter) == 0; },
                        30000));
    QPointer<inspection::CDlgInspectParaResult> list;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<inspection::CDlgInspectParaResult*>(top))
            list = d;
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->parentWidget(), nullptr);
    ASSERT_TRUE(program->Frame()->ClickMenu(57665));   // File > Exit
    waitFor([&] { return program->Frame()->Destroyed(); }, 10000);
    ASSERT_TRUE(program->Frame()->Destroyed());
    uitest::flushDeletes();
    EXPECT_TRUE(list.isNull()) << "the list outlived the main window";
}

}  // namespace
