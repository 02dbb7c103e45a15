// The sensor unit services of a connected sensor's window in the program,
// against the simulated unit: Sensor Unit Maintenance (32916) with an FC
// offset adjustment and the status check, the automatic mass-number
// calibration (32948) on timer 40, and the resolution window (32974).
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "calibration/mass_calibration.h"
#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/prompts.h"
#include "program/unit_service_commands.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/fc_settings.h"
#include "sensorwindow/unit_holder.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_test_util.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kMaint = sensorwindow::ID_UNIT_MAINTENANCE, kAutoCalib = sensorwindow::ID_AUTO_MASS_CALIBRATION,
              kResolution = startup::kCmdInspectResolutionWindow;

class UnitServiceProgram : public testsupport::SimProgramFixture {
protected:
    UnitServiceProgram() { plat::setClock(&clock); }
    ~UnitServiceProgram() override { plat::setClock(nullptr); }

    // `analog`: the sensor's recipe is an Analog one over the head's range.
    void start(const char* name, bool analog) {
        ASSERT_NO_FATAL_FAILURE(startProgram(name));
        SensorTypeEntry t = connecttest::MakeType("GOF640", 2, 50, 64);
        t.typeParam4 = 50;
        t.semPresent = 0;  // measured on the Faraday cup
        app.SensorTypes[1] = t;
        app.SensorTypeCount = 2;
        recipes::RecipeRecord& r = app.Recipe(64);
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, "Unit recipe");
        r.ionizationVoltage = 70;
        if (analog) {
            r.mode = recipes::ModeAnalog;
            r.analogFirstMass = 1;
            r.analogLastMass = 50;
        } else {
            connecttest::MakeScanRecipe(r, 1, 1, 50);
        }
        useSensor(1, 1, 64);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    }
    CVarnixMVXDoc& doc() { return window(1)->Document(); }
    bool enabled(int id) { return program->Frame()->QueryCommand(id).enabled; }
    void run(int id) {
        ASSERT_TRUE(enabled(id)) << id;
        // 32974 has no menu item of its own (its button comes with the inspection bar).
        if (id == kResolution)
            ASSERT_TRUE(program->Frame()->ExecuteCommand(id));
        else
            ASSERT_TRUE(program->Frame()->ClickMenu(id));
        uitest::processEvents();
    }
    std::vector<std::string> sentSince(std::size_t mark) {
        const auto all = sim.commands(1);
        return std::vector<std::string>(all.begin() + long(std::min(mark, all.size())), all.end());
    }
    // Short steps of the clock with the due timers fired and each exchange
    // finished.
    void step(int ms) {
        clock.advance(ms);
        uitest::processEvents();
        plat::ui::FireDueTimers();
        waitFor([&] { return app.Link[1].DataRequestBusy.load() == 0; }, 2000);
    }
    std::vector<std::string> sentCommandsOnly(const std::vector<std::string>& v) {
        std::vector<std::string> out;
        for (const auto& c : v)
            if (c != "DD" && c != "ES" && c != "AN")
                out.push_back(c);
        return out;
    }

    plat::ManualClock clock;
};

TEST_F(UnitServiceProgram, MaintenanceWindowAdjustsTheFcOffset) {
    ASSERT_NO_FATAL_FAILURE(start("unitmaint", false));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 2; });
    const std::size_t mark = sim.commands(1).size();
    run(kMaint);
    calib::CDlgSensUnitMaint* m = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->GetWindowText(), "Sensor Unit Maintenance Sensor 1");
    EXPECT_FALSE(enabled(kMaint));
    EXPECT_FALSE(enabled(kAutoCalib));

    prompts.PushAnswer(plat::ui::IDOK);  // the pressure is low
    prompts.PushAnswer(plat::ui::IDOK);  // the result
    m->OnAdjustFcOffset();
    for (int i = 0; i < 4 && m->m_nFcDone == 0; ++i)
        step(3000);
    EXPECT_EQ(m->m_nFcDone, 1);
    m->OnCancel();
    uitest::processEvents();
    EXPECT_EQ(startup::UnitMaintenanceWindowOf(*window(1)), nullptr);
    EXPECT_TRUE(enabled(kMaint));

    const std::vector<std::string> sent = sentCommandsOnly(sentSince(mark));
    const std::vector<std::string> head = {"CM0", "FM1LM102", "SF", "R1", "SD3", "GC1", "DS", "DS", "DS", "GC0", "R0"};
    ASSERT_GE(sent.size(), head.size() + 1);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + long(head.size())), head);
    // Then the recipe again (its Scan range among it), and CM2 at Cancel.
    EXPECT_EQ(sent.back(), "CM2");
    bool recipe = false;
    for (std::size_t i = head.size(); i + 1 < sent.size(); ++i)
        recipe = recipe || sent[i].find("FM001LM050") != std::string::npos;
    EXPECT_TRUE(recipe);
}

// The unit refuses the recipe the maintenance window applies again after
// the FC adjustment: the adjustment is done, and the refusal's box is the
// step's one box: no "finished" message over it.
TEST_F(UnitServiceProgram, RecipeRefusedAfterTheFcAdjustmentShowsOnlyTheRefusal) {
    ASSERT_NO_FATAL_FAILURE(start("unitmaint-refused", false));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 2; });
    run(kMaint);
    calib::CDlgSensUnitMaint* m = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_NE(m, nullptr);
    sim.addFault({1, "G0", sensorsim::FaultKind::Nak, -1});
    prompts.ClearRecords();
    prompts.PushAnswer(plat::ui::IDOK);  // the pressure is low
    prompts.PushAnswer(plat::ui::IDOK);  // a result, if one came
    m->OnAdjustFcOffset();
    for (int i = 0; i < 4 && m->m_nFcDone == 0; ++i)
        step(3000);
    EXPECT_EQ(m->m_nFcDone, 1);
    ASSERT_TRUE(waitFor([&] { return boxShown("Communication error"); }));
    const auto records = prompts.Records();
    // The pressure question, then the refusal.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, plat::ui::PromptRecord::Kind::Box);
    EXPECT_EQ(records[1].caption, "Communication error");
    m->OnCancel();
    uitest::processEvents();
    EXPECT_TRUE(enabled(kMaint));
}

TEST_F(UnitServiceProgram, StatusCheckReadsSixteenValues) {
    ASSERT_NO_FATAL_FAILURE(start("unitstatus", false));
    run(kMaint);
    calib::CDlgSensUnitMaint* m = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_NE(m, nullptr);
    std::vector<std::string> shown;
    prompts.PushDialogAction([&](QDialog& q) {
        auto& d = dynamic_cast<calib::CDlgStateConf&>(q);
        for (int i = 0; i < 16; ++i)
            shown.push_back(d.GetDlgItemText(calib::IDC_STATE_FIRST + i));
        return plat::ui::IDOK;
    });
    m->OnStatusCheck();
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown[0], "  17(0011h)");
    EXPECT_EQ(shown[15], "3317(0CF5h)");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(UnitServiceProgram, ResolutionWindowSendsThenReadsBack) {
    ASSERT_NO_FATAL_FAILURE(start("resolution", false));
    run(kResolution);
    calib::CDlgResolution* r = startup::ResolutionWindowOf(*window(1));
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(enabled(kResolution));
    const int ods[10] = {90, 100, 110, 120, 130, 140, 150, 160, 170, 250};
    for (int k = 0; k < 10; ++k)
        r->SetDlgItemInt(calib::IDC_OD_FIRST + k, ods[k]);
    // The Send goes point by point, the window thread free between two.
    const std::size_t mark = sim.commands(1).size();
    r->OnSend();
    EXPECT_EQ(sentCommandsOnly(sentSince(mark)).size(), 1u);
    for (int i = 0; i < 100 && r->Exchanging(); ++i)
        step(100);
    ASSERT_FALSE(r->Exchanging());
    EXPECT_EQ(sentCommandsOnly(sentSince(mark)).size(), 10u);
    for (int k = 0; k < 10; ++k)
        r->SetDlgItemInt(calib::IDC_OD_FIRST + k, 128);
    // The Read's second after "CM2" passes on the program's clock.
    const std::size_t readMark = sim.commands(1).size();
    r->OnRead();
    EXPECT_EQ(sentCommandsOnly(sentSince(readMark)), std::vector<std::string>{"CM2"});
    step(900);
    EXPECT_EQ(sentCommandsOnly(sentSince(readMark)), std::vector<std::string>{"CM2"});
    for (int i = 0; i < 100 && r->Exchanging(); ++i)
        step(100);
    ASSERT_FALSE(r->Exchanging());
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(r->GetDlgItemInt(calib::IDC_OD_FIRST + k), ods[k]) << k;
    int told = 0;
    for (const auto& b : boxes())
        told += b.text == "送信終了しました。" || b.text == "読み込みました";
    EXPECT_EQ(told, 2);
    r->OnCancel();
    EXPECT_EQ(startup::ResolutionWindowOf(*window(1)), nullptr);
    EXPECT_TRUE(enabled(kResolution));
}

// The maintenance window's reset of the mass-number table waits for the
// unit on the program's clock, not on the window thread: 10 ms after each
// confirmation and a second after the soft reset pass while the thread goes
// on, and the unit gets the reset in its order.
TEST_F(UnitServiceProgram, MassTableResetPausesWithoutHoldingTheWindowThread) {
    ASSERT_NO_FATAL_FAILURE(start("masstable", false));
    run(kMaint);
    QPointer<calib::CDlgSensUnitMaint> m = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_TRUE(m);
    const std::size_t mark = sim.commands(1).size();
    const auto resets = [&] {
        const auto v = sentCommandsOnly(sentSince(mark));
        return std::count(v.begin(), v.end(), std::string("IN1"));
    };
    prompts.PushAnswer(plat::ui::IDOK);
    prompts.PushAnswer(plat::ui::IDOK);
    ASSERT_TRUE(uitest::click(m, calib::IDC_INIT_MASS_TABLE));
    // The click has returned inside the first pause.
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->SequenceRunning());
    EXPECT_EQ(resets(), 0);
    step(10);
    step(10);
    // The soft reset went; the table reset waits a second for the unit.
    EXPECT_EQ(resets(), 1) << ::testing::PrintToString(sentSince(mark));
    step(900);
    EXPECT_EQ(resets(), 1) << ::testing::PrintToString(sentSince(mark));
    EXPECT_TRUE(m->SequenceRunning());
    step(100);
    EXPECT_GE(resets(), 2) << ::testing::PrintToString(sentSince(mark));
    EXPECT_FALSE(m->SequenceRunning());
    EXPECT_EQ(prompts.PendingAnswers(), 0u);
}

// The sensor window closed while the resolution window sends its table
// (the unit is slow to take a point): the close ends the Send through its
// end. No point reaches the unit after the close's "DC", and the operator
// is told of the Send as it went: "sent" only when every point went before
// the close, else that it was cut, once, after the close.
TEST_F(UnitServiceProgram, ResolutionSendCutByTheWindowsCloseIsToldAsCut) {
    ASSERT_NO_FATAL_FAILURE(start("resolutioncut", false));
    run(kResolution);
    QPointer<calib::CDlgResolution> r = startup::ResolutionWindowOf(*window(1));
    ASSERT_TRUE(r);
    // The second point goes unanswered twice before the unit takes it.
    sim.addFault({1, "OU02", sensorsim::FaultKind::NoReply, 2});
    QPointer<CChildFrame> w = window(1);
    prompts.ClearRecords();
    QTimer::singleShot(0, w, [w] {
        if (w)
            plat::ui::RequestClose(w);
    });
    r->OnSend();
    ASSERT_TRUE(waitFor([&] { uitest::flushDeletes(); return window(1) == nullptr; }, 20000));
    waitFor([] { return false; }, 500);
    const auto all = sim.commands(1);
    const auto dc = std::find(all.begin(), all.end(), "DC");
    ASSERT_NE(dc, all.end()) << ::testing::PrintToString(all);
    for (auto it = dc; it != all.end(); ++it)
        EXPECT_NE(it->rfind("OU", 0), 0u) << *it << " sent after the close: " << ::testing::PrintToString(all);
    std::set<std::string> pointsBeforeClose;
    for (auto it = all.begin(); it != dc; ++it)
        if (it->rfind("OU", 0) == 0)
            pointsBeforeClose.insert(*it);
    int sent = 0, cut = 0;
    for (const auto& b : boxes()) {
        sent += b.text == "送信終了しました。";
        cut += b.text.rfind("送信を中断しました。", 0) == 0;
    }
    EXPECT_EQ(sent + cut, 1) << "told once";
    if (sent)
        EXPECT_EQ(pointsBeforeClose.size(), 10u) << "\"sent\" with points missing: " << ::testing::PrintToString(all);
}

// Send and Read reach the unit: while the operator's maintenance window
// holds it they are grey, and once the window is closed they take clicks.
TEST_F(UnitServiceProgram, ResolutionSendIsGreyWhileTheMaintenanceWindowHoldsTheUnit) {
    ASSERT_NO_FATAL_FAILURE(start("resolutiongrey", false));
    run(kResolution);
    QPointer<calib::CDlgResolution> r = startup::ResolutionWindowOf(*window(1));
    ASSERT_TRUE(r);
    ASSERT_TRUE(waitFor([&] { return r->IsDlgItemEnabled(calib::IDC_RES_SEND); }, 5000));
    run(kMaint);
    QPointer<calib::CDlgSensUnitMaint> maint = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_TRUE(maint);
    EXPECT_TRUE(waitFor([&] {
        return !r->IsDlgItemEnabled(calib::IDC_RES_SEND) && !r->IsDlgItemEnabled(calib::IDC_RES_READ);
    }, 5000));
    ASSERT_TRUE(uitest::click(maint, plat::ui::IDCANCEL));
    ASSERT_TRUE(waitFor([&] { return maint.isNull(); }, 5000));
    EXPECT_TRUE(waitFor([&] {
        return r->IsDlgItemEnabled(calib::IDC_RES_SEND) && r->IsDlgItemEnabled(calib::IDC_RES_READ);
    }, 5000));
}

// A point that is no whole number stops Send, Save and Close with a box
// naming it: nothing reaches the unit, no table file or setting is written
// and the window stays.
TEST_F(UnitServiceProgram, ResolutionFieldThatIsNoNumberStopsEveryOperation) {
    ASSERT_NO_FATAL_FAILURE(start("resolutionbad", false));
    run(kResolution);
    calib::CDlgResolution* r = startup::ResolutionWindowOf(*window(1));
    ASSERT_NE(r, nullptr);
    const std::string settings = r->SettingsPath();
    struct Row {
        int id;
        const char* text;
        const char* message;
    };
    const Row rows[] = {{calib::IDC_OU_FIRST + 2, "", "OU03 : 整数を入れてください。"},
                        {calib::IDC_OU_FIRST + 9, "x", "OU10 : 整数を入れてください。"},
                        {calib::IDC_OD_FIRST + 6, "1.5", "0D07 : 整数を入れてください。"},
                        {calib::IDC_OD_FIRST, "12x", "0D01 : 整数を入れてください。"}};
    using Operation = void (calib::CDlgResolution::*)();
    const std::pair<const char*, Operation> operations[] = {{"Send", &calib::CDlgResolution::OnSend},
                                                            {"Save", &calib::CDlgResolution::OnSave},
                                                            {"Close", &calib::CDlgResolution::OnCancel}};
    for (const Row& row : rows)
        for (const auto& [name, operation] : operations) {
            const std::string before = r->GetDlgItemText(row.id);
            r->SetDlgItemText(row.id, row.text);
            prompts.ClearRecords();
            const std::size_t mark = sim.commands(1).size();
            (r->*operation)();
            uitest::processEvents();
            const auto b = boxes();
            ASSERT_EQ(b.size(), 1u) << name << " " << row.message;
            EXPECT_EQ(b[0].text, row.message) << name;
            EXPECT_EQ(sentCommandsOnly(sentSince(mark)), std::vector<std::string>{}) << name;
            EXPECT_EQ(startup::ResolutionWindowOf(*window(1)), r) << name;
            EXPECT_EQ(plat::IniDocument::load(settings).getString(calib::kResolutionSection, "OU01", "none"), "none")
                << name;
            EXPECT_EQ(r->GetDlgItemText(row.id), row.text) << name;
            r->SetDlgItemText(row.id, before);
        }
    // Whole numbers again: Close keeps the masses and closes.
    r->OnCancel();
    EXPECT_EQ(startup::ResolutionWindowOf(*window(1)), nullptr);
    EXPECT_EQ(plat::IniDocument::load(settings).getString(calib::kResolutionSection, "OU10", "none"), "300");
}

// The shipped TVL100M from the shipped defaults, on the real clock: the
// maintenance window's ticks and the link's retries run as they do for a
// person.
class ShippedUnitMaintenance : public testsupport::SimProgramFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openMaintenance(false)); }
    // The maintenance window of the shipped TVL100M, or of the shipped
    // TVL200M, whose head has an SEM (`sem`).
    void openMaintenance(bool sem) {
        if (sem)
            ASSERT_NO_FATAL_FAILURE(connectShippedType("unitmaintsem", 1, "TVL200M"));
        else
            ASSERT_NO_FATAL_FAILURE(connectShippedTvl100m("unitmaintshipped"));
        ASSERT_TRUE(program->Frame()->ClickMenu(kMaint));
        uitest::processEvents();
        maint = startup::UnitMaintenanceWindowOf(*window(1));
        ASSERT_NE(maint, nullptr);
        prompts.ClearRecords();
        mark = sim.commands(1).size();
    }
    // "Adjust FC offset" (or "Adjust SEM offset") clicked, the pressure confirmed.
    void adjust(bool sem) {
        prompts.PushAnswer(plat::ui::IDOK);
        ASSERT_TRUE(uitest::click(maint, sem ? calib::IDC_ADJUST_SEM : calib::IDC_ADJUST_FC));
    }
    void adjustFc() { ASSERT_NO_FATAL_FAILURE(adjust(false)); }
    std::vector<std::string> sent() {
        const auto all = sim.commands(1);
        std::vector<std::string> out;
        for (std::size_t i = std::min(mark, all.size()); i < all.size(); ++i)
            if (all[i] != "DD" && all[i] != "ES" && all[i] != "AN")
                out.push_back(all[i]);
        return out;
    }
    // How often `c` was sent: a frame repeated at once is the link trying
    // one command again (a reply of the refused reads may still be on its way).
    static long commandsOf(const std::vector<std::string>& v, const std::string& c) {
        long k = 0;
        for (std::size_t i = 0; i < v.size(); ++i)
            k += v[i] == c && (i == 0 || v[i - 1] != c);
        return k;
    }
    std::vector<plat::ui::PromptRecord> commErrors() {
        std::vector<plat::ui::PromptRecord> out;
        for (const auto& b : boxes())
            if (b.caption == "Communication error")
                out.push_back(b);
        return out;
    }

    QPointer<calib::CDlgSensUnitMaint> maint;
    std::size_t mark = 0;
};

// The head has no command of its own: the adjustment starts with the
// collector, and the unit is asked nothing it would refuse.
TEST_F(ShippedUnitMaintenance, TvlAdjustmentSendsNoEmptyHeadCommand) {
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 2; });
    ASSERT_NO_FATAL_FAILURE(adjustFc());
    ASSERT_TRUE(waitFor([&] { return maint && maint->m_nFcDone != 0; }));
    EXPECT_EQ(maint->m_nFcDone, 1);
    const std::vector<std::string> v = sent();
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 4), (std::vector<std::string>{"SF", "R1", "SD3", "GC1"}));
    EXPECT_EQ(std::count(v.begin(), v.end(), std::string()), 0);
    for (const auto& b : boxes())
        ADD_FAILURE() << b.caption << ": " << b.text;
}

// The unit refuses "DS" for 12 s: the first read that gets no answer stops
// the adjustment once, with one box, and nothing asks for the status after.
TEST_F(ShippedUnitMaintenance, RefusedStatusReadStopsTheAdjustmentOnce) {
    sim.addFault({1, "DS", sensorsim::FaultKind::Nak, -1});
    ASSERT_NO_FATAL_FAILURE(adjustFc());
    // The unit takes "DS" again after 12 s whatever the program does meanwhile.
    std::thread unit([this] {
        std::this_thread::sleep_for(std::chrono::seconds(12));
        sim.clearFaults();
    });
    EXPECT_TRUE(waitFor([&] { return !commErrors().empty(); }, 30000));
    unit.join();
    // A tick's time more after the refusal.
    waitFor([] { return false; }, 4000);

    ASSERT_TRUE(maint);
    EXPECT_EQ(maint->m_nFcDone, 3);
    EXPECT_EQ(maint->Progress(), nullptr);
    const auto errors = commErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Sensor1\n DS The communication error occurred \nby Status check reading value.");
    const std::vector<std::string> v = sent();
    EXPECT_EQ(commandsOf(v, "GC0"), 1) << ::testing::PrintToString(v);
    EXPECT_EQ(commandsOf(v, "R0"), 1) << ::testing::PrintToString(v);
    const auto stop = std::find(v.begin(), v.end(), "GC0");
    EXPECT_EQ(std::count(stop, v.end(), "DS"), 0) << ::testing::PrintToString(v);
    EXPECT_GE(std::count(v.begin(), stop, "DS"), 1);
}

// An FC offset adjustment, or on a head with an SEM an SEM offset
// adjustment, under way when its window or the sensor window goes: the
// maintenance window's Cancel or close box, the sensor window's close box,
// File > Exit. Each stops the adjustment ("GC0" "R0", and "S0" for the SEM
// supply) before the unit returns to its command mode ("CM2"), and before
// the sensor window's own "DC".
enum class MaintEnd { Cancel, CloseBox, SensorWindowClose, FileExit };
struct MaintEndRow {
    MaintEnd how;
    bool sem;
};
void PrintTo(const MaintEndRow& r, std::ostream* os) { *os << (r.sem ? "SEM " : "FC ") << int(r.how); }
class MaintenanceEnds : public ShippedUnitMaintenance, public ::testing::WithParamInterface<MaintEndRow> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openMaintenance(GetParam().sem)); }
};

TEST_P(MaintenanceEnds, StopTheAdjustmentBeforeCommandModeTwo) {
    const MaintEnd how = GetParam().how;
    const bool sem = GetParam().sem;
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 1000; });
    ASSERT_NO_FATAL_FAILURE(adjust(sem));
    ASSERT_TRUE(waitFor([&] { return maint && maint->Progress() != nullptr; }));
    // A status read or two of the running adjustment.
    waitFor([] { return false; }, 3500);
    ASSERT_TRUE(maint && maint->Progress() != nullptr);
    switch (how) {
    case MaintEnd::Cancel: ASSERT_TRUE(uitest::click(maint, plat::ui::IDCANCEL)); break;
    case MaintEnd::CloseBox: maint->close(); break;
    case MaintEnd::SensorWindowClose: window(1)->SubWindow()->close(); break;
    case MaintEnd::FileExit: ASSERT_TRUE(program->Frame()->ClickMenu(57665)); break;
    }
    ASSERT_TRUE(waitFor([&] { return maint.isNull(); }, 20000));
    if (how == MaintEnd::SensorWindowClose || how == MaintEnd::FileExit)
        ASSERT_TRUE(waitFor([&] { const auto c = sim.commands(1); return !c.empty() && c.back() == "DC"; }, 60000));
    else
        waitFor([] { return false; }, 500);
    std::vector<std::string> v = sent();
    v.erase(std::remove(v.begin(), v.end(), "DS"), v.end());
    const auto gc = std::find(v.begin(), v.end(), sem ? "GC2" : "GC1");
    ASSERT_NE(gc, v.end()) << ::testing::PrintToString(v);
    const std::vector<std::string> after(gc + 1, v.end());
    const std::vector<std::string> stop =
        sem ? std::vector<std::string>{"GC0", "R0", "S0", "CM2"} : std::vector<std::string>{"GC0", "R0", "CM2"};
    ASSERT_GE(after.size(), stop.size()) << ::testing::PrintToString(v);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + long(stop.size())), stop)
        << ::testing::PrintToString(v);
    if (how == MaintEnd::SensorWindowClose || how == MaintEnd::FileExit)
        EXPECT_EQ(after.back(), "DC");
    else
        EXPECT_EQ(after.size(), stop.size()) << ::testing::PrintToString(v);
}

INSTANTIATE_TEST_SUITE_P(During, MaintenanceEnds,
                         ::testing::Values(MaintEndRow{MaintEnd::Cancel, false}, MaintEndRow{MaintEnd::CloseBox, false},
                                           MaintEndRow{MaintEnd::SensorWindowClose, false},
                                           MaintEndRow{MaintEnd::FileExit, false}, MaintEndRow{MaintEnd::Cancel, true},
                                           MaintEndRow{MaintEnd::CloseBox, true},
                                           MaintEndRow{MaintEnd::SensorWindowClose, true},
                                           MaintEndRow{MaintEnd::FileExit, true}),
                         [](const auto& i) {
                             std::string name = i.param.sem ? "Sem" : "";
                             switch (i.param.how) {
                             case MaintEnd::Cancel: return name + "Cancel";
                             case MaintEnd::CloseBox: return name + "CloseBox";
                             case MaintEnd::SensorWindowClose: return name + "SensorWindowClose";
                             default: return name + "FileExit";
                             }
                         });

class MassCalibrationProgram : public UnitServiceProgram {
protected:
    // Runs 32948 with masses 18, 28 and 44 chosen, the unit's peaks moved
    // by `shift`, until the run ends.
    void calibrate(int shift) {
        ASSERT_NO_FATAL_FAILURE(begin(shift));
        calib::MassCalibrationRun* runState = window(1)->MassCalibration;
        ASSERT_NE(runState, nullptr);
        ASSERT_EQ(runState->Step, 10);
        ASSERT_NO_FATAL_FAILURE(runToTheEnd());
    }
    // 32948's set-up with masses 18, 28 and 44 chosen: the run armed.
    void begin(int shift) {
        sim.withSensor(1, [shift](sensorsim::SimSensor& s) { s.state().analogShift = shift; });
        prompts.PushDialogAction([](QDialog& q) {
            auto& d = dynamic_cast<calib::CDlgMassCalib&>(q);
            for (int mass : {18, 28, 44}) {
                d.SetCurSel(calib::IDC_MASS_COMBO, mass - 1);
                d.OnAdd();
            }
            EXPECT_EQ(d.GetCount(calib::IDC_MASS_LIST), 3);
            return plat::ui::IDOK;
        });
        mark = sim.commands(1).size();
        run(kAutoCalib);
    }
    // Steps the program's clock until the run has reached `step`.
    bool runUntilStep(int step) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end && window(1)->MassCalibration->Step != step &&
               window(1)->MassCalibration->Step != 0) {
            this->step(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return window(1)->MassCalibration->Step == step;
    }
    void runToTheEnd() {
        calib::MassCalibrationRun* runState = window(1)->MassCalibration;
        // The unit answers in real time: the clock moves only as fast as the
        // exchanges go, for at most a minute.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int iterations = 0;
        for (; std::chrono::steady_clock::now() < end && runState->Step != 0; ++iterations) {
            step(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(runState->Step, 0) << "sweeps " << runState->Sweeps << " measuring " << doc().MeasuringFlag.load()
                                     << " replies " << dataReplies() << " boxes " << boxText()
                                     << " timer " << window(1)->HasTimer(40) << " busy " << app.Link[1].DataRequestBusy.load()
                                     << app.Link[1].SecondBusy.load() << app.Link[1].GaugeBusy.load() << " iterations " << iterations;
    }
    std::string boxText() {
        std::string t;
        for (const auto& b : boxes())
            t += b.caption + ": " + b.text + "; ";
        return t;
    }
    std::string log() {
        std::ifstream f(app.SettingsFile("AutoMassCalib_01.log"), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::size_t mark = 0;
};

// The run holds the sensor's unit from its set-up to its end, its own
// measurement included: while it waits for the filament, no other step of
// the sensor begins (its own command is grey, so a second set-up cannot
// start it again from the beginning); while it measures, the operator can
// still stop that measurement; once it has sent its table, the unit is free.
TEST_F(MassCalibrationProgram, TheRunHoldsTheUnitFromItsSetUpToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(start("autocalibholds", true));
    CChildFrame* w = window(1);
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(doc());
    ASSERT_TRUE(holder.Free());
    ASSERT_NO_FATAL_FAILURE(begin(2));
    ASSERT_TRUE(runUntilStep(30)) << "step " << w->MassCalibration->Step;
    EXPECT_TRUE(holder.Holds(sensorwindow::HolderKind::MassCalibration));
    program->Frame()->UpdateCommandUI();
    EXPECT_FALSE(enabled(kAutoCalib)) << "a second set-up would start the run again from its beginning";
    EXPECT_FALSE(enabled(kMaint));
    EXPECT_FALSE(enabled(sensorwindow::ID_FC_SENSITIVITY));

    ASSERT_TRUE(runUntilStep(50)) << "step " << w->MassCalibration->Step;
    EXPECT_TRUE(holder.Holds(sensorwindow::HolderKind::MassCalibration));
    program->Frame()->UpdateCommandUI();
    EXPECT_TRUE(enabled(sensorwindow::ID_MEASUREMENT_START_STOP)) << "the operator can stop the run's measurement";

    ASSERT_NO_FATAL_FAILURE(runToTheEnd());
    EXPECT_TRUE(holder.Free());
    bool block = false;
    for (const auto& c : sentSince(mark))
        block = block || (c.rfind("MA", 0) == 0 && c.find("MN028DA0552") != std::string::npos);
    EXPECT_TRUE(block) << boxText();
    program->Frame()->UpdateCommandUI();
    EXPECT_TRUE(enabled(kAutoCalib));
}

TEST_F(MassCalibrationProgram, PeaksMovedByTwoAreSent) {
    ASSERT_NO_FATAL_FAILURE(start("autocalib", true));
    ASSERT_NO_FATAL_FAILURE(calibrate(2));
    EXPECT_EQ(doc().CalibrationTable[28].PointDac, 552);
    EXPECT_EQ(doc().CalibrationTable[44].PointDac, 872);
    EXPECT_EQ(doc().CalibrationPointCount, 3);
    const std::vector<std::string> sent = sentSince(mark);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "FM001LM050"), sent.end());
    bool block = false;
    for (const auto& c : sent)
        block = block || (c.rfind("MA", 0) == 0 && c.find("MN028DA0552") != std::string::npos);
    EXPECT_TRUE(block);
    sim.withSensor(1, [](sensorsim::SimSensor& s) { EXPECT_EQ(s.state().dac[28], 552); });
    const std::string text = log();
    EXPECT_EQ(text.rfind("NoizeLevel(amu10ave) ", 0), 0u) << text;
    EXPECT_NE(text.find("amu=28 DAC=550-->552 "), std::string::npos) << text;
    // The choice stays for the next time.
    const plat::IniDocument ini = plat::IniDocument::load(app.SettingsFile("AutoMassCalib.INI"));
    EXPECT_EQ(ini.keys("Sensor1"), (std::vector<std::string>{"18", "28", "44"}));
}

// The shipped TVL100M line on a unit that reports its type in the extended
// form: the sweep is sent longer than the head's highest mass (value 4), and
// the sweeps are still counted where the head's masses end.
TEST_F(MassCalibrationProgram, ShippedTypeOnAnExtendedUnitEndsWithTheTable) {
    plat::IniDocument ini;
    ASSERT_NO_FATAL_FAILURE(useShippedFolder("autocalibshipped", &ini));
    app.LoadGasNames();
    ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
    const std::string line = ini.getString("SensorType", "Type00");
    ASSERT_EQ(line.rfind("TVL100M,", 0), 0u) << line;
    const std::vector<int> values = testsupport::typeValues(line);
    ASSERT_GT(values[3], values[2]) << "value 4 no longer runs past the highest mass: " << line;
    const int analog = (app.SensorTypes[0].defaultRecipe & 0xFFFF) + 3;
    ASSERT_EQ(app.Recipe(analog).mode, recipes::ModeAnalog);
    useSensor(1, 0, analog);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1As(line));
    ASSERT_EQ(doc().ExtendedUnitFlag, 1);

    ASSERT_NO_FATAL_FAILURE(calibrate(2));
    EXPECT_EQ(window(1)->MassCalibration->Sweeps, 3);
    EXPECT_EQ(doc().CalibrationPointCount, 3);
    bool block = false;
    for (const auto& c : sentSince(mark))
        block = block || (c.rfind("MA", 0) == 0 && c.find("MN028DA0552") != std::string::npos);
    EXPECT_TRUE(block) << boxText();
}

// Conditions the unit refuses end the run there: the refusal's one box, no
// sweep measured, no table sent, the filament left as it was.
TEST_F(MassCalibrationProgram, RefusedConditionsEndTheRunUnmeasured) {
    ASSERT_NO_FATAL_FAILURE(start("autocalibrefused", true));
    const bool filamentBefore = window(1)->FilChecked();
    prompts.ClearRecords();
    sim.addFault({1, "IH01", sensorsim::FaultKind::Nak, -1});
    ASSERT_NO_FATAL_FAILURE(calibrate(2));
    const std::vector<std::string> sent = sentSince(mark);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "IH01"), sent.end());
    for (const auto& c : sent) {
        EXPECT_NE(c, "ST");
        EXPECT_NE(c.rfind("MA", 0), 0u) << c;
    }
    EXPECT_EQ(log(), "Conditions refused: calibration stopped\n");
    ASSERT_EQ(boxes().size(), 1u) << boxText();
    EXPECT_EQ(boxes()[0].caption, "Communication error");
    EXPECT_EQ(window(1)->FilChecked(), filamentBefore);
    EXPECT_FALSE(sim.unitState(1).measuring);
}

TEST_F(MassCalibrationProgram, PeakAtTheWindowEdgeEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(start("autocalibrange", true));
    ASSERT_NO_FATAL_FAILURE(calibrate(5));
    EXPECT_NE(log().find("Range Over + \n"), std::string::npos) << log();
    bool box = false;
    for (const auto& b : boxes())
        box = box || b.text == "Range Over. amu=350 amu(max)=355";
    EXPECT_TRUE(box);
    for (const auto& c : sentSince(mark))
        EXPECT_NE(c.rfind("MA", 0), 0u) << c;
}

// The unit falls silent while the sensor is switched on: the status check
// ends in a communication error, which takes FIL off while the document's
// filament flag still says on. The unit answers again and the operator's
// next command to it (the Control Panel's settings) brings the link back;
// the calibration then switches the sensor on itself, measures and sends
// its table.
TEST_F(MassCalibrationProgram, AfterACommunicationErrorTheRunSwitchesTheSensorOn) {
    ASSERT_NO_FATAL_FAILURE(start("autocalibcommerror", true));
    CChildFrame* w = window(1);
    if (!w->FilChecked())
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(w->FilChecked());
    ASSERT_EQ(doc().FilamentOnFlag.load(), 1);
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = true; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && !boxShown("Communication error Sensor 1"))
        step(1000);
    ASSERT_TRUE(boxShown("Communication error Sensor 1"));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = false; });
    ASSERT_EQ(doc().CommandsSuspendedFlag.load(), 1);
    EXPECT_FALSE(w->FilChecked());
    // The controls follow their rules at the frame's idle update.
    program->Frame()->UpdateCommandUI();
    EXPECT_FALSE(w->MesEnabled());
    prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
    uitest::processEvents();
    ASSERT_EQ(doc().CommandsSuspendedFlag.load(), 0) << "the link is back";
    ASSERT_FALSE(w->FilChecked());
    prompts.ClearRecords();

    ASSERT_NO_FATAL_FAILURE(calibrate(2));
    const std::vector<std::string> sent = sentSince(mark);
    const auto on = std::find(sent.begin(), sent.end(), "F1");
    ASSERT_NE(on, sent.end()) << ::testing::PrintToString(sent);
    EXPECT_NE(std::find(on, sent.end(), "ST"), sent.end()) << ::testing::PrintToString(sent);
    bool block = false;
    for (const auto& c : sent)
        block = block || (c.rfind("MA", 0) == 0 && c.find("MN028DA0552") != std::string::npos);
    EXPECT_TRUE(block) << boxText();
    EXPECT_NE(log().find("amu=28 DAC=550-->552 "), std::string::npos) << log();
}

// The run switched the sensor on itself: its own ends (the table sent, or
// the range error) leave the filament on as the run left it, and send no
// "F0"; only a run cut short puts it back (the run's unit table).
struct RunFilamentRow {
    const char* name;
    bool operatorsFilament;
    int shift;   // of the unit's peaks: 5 is past the search window
};
void PrintTo(const RunFilamentRow& r, std::ostream* os) { *os << r.name; }
class RunFilamentProgram : public MassCalibrationProgram, public ::testing::WithParamInterface<RunFilamentRow> {};

TEST_P(RunFilamentProgram, TheRunsOwnEndLeavesItOn) {
    const RunFilamentRow row = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(row.name, true));
    CChildFrame* w = window(1);
    ASSERT_FALSE(w->FilChecked());
    if (row.operatorsFilament) {
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(w->FilChecked());
    }
    ASSERT_NO_FATAL_FAILURE(calibrate(row.shift));
    for (int i = 0; i < 10; ++i)
        step(100);
    const std::vector<std::string> sent = sentSince(mark);
    bool block = false;
    for (const auto& c : sent)
        block = block || c.rfind("MA", 0) == 0;
    EXPECT_EQ(block, row.shift == 2);
    EXPECT_TRUE(w->FilChecked());
    bool lit = false;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { lit = s.state().filament; });
    EXPECT_TRUE(lit);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "F0"), 0) << ::testing::PrintToString(sent);
}

INSTANTIATE_TEST_SUITE_P(Run, RunFilamentProgram,
                         ::testing::Values(RunFilamentRow{"autocalibfilfinished", false, 2},
                                           RunFilamentRow{"autocalibfiloperators", true, 2},
                                           RunFilamentRow{"autocalibfilrangeover", false, 5}),
                         [](const auto& i) { return std::string(i.param.name).substr(std::strlen("autocalibfil")); });

// The unit does not light its filament for the run: it refuses "F1", or
// its status reports a filament fault. The run ends without measuring and
// sends no table; the operator's later FIL click starts nothing.
enum class DarkFilament { Refused, Fault };
class DarkFilamentProgram : public MassCalibrationProgram, public ::testing::WithParamInterface<DarkFilament> {};

TEST_P(DarkFilamentProgram, EndsTheRunAndALaterFilClickStartsNothing) {
    const bool refused = GetParam() == DarkFilament::Refused;
    ASSERT_NO_FATAL_FAILURE(start(refused ? "autocalibf1refused" : "autocalibfilfault", true));
    CChildFrame* w = window(1);
    ASSERT_FALSE(w->FilChecked());
    if (refused)
        sim.addFault({1, "F1", sensorsim::FaultKind::Nak, -1});
    else
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0x10; });
    ASSERT_NO_FATAL_FAILURE(calibrate(2));
    std::vector<std::string> sent = sentSince(mark);
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "F1") != sent.end(), refused) << ::testing::PrintToString(sent);
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "ST"), sent.end()) << ::testing::PrintToString(sent);
    for (const auto& c : sent)
        EXPECT_NE(c.rfind("MA", 0), 0u) << c;
    EXPECT_NE(log().find("Filament is not on: calibration stopped\n"), std::string::npos) << log();

    // The unit lights its filament again; FIL from the menu.
    sim.clearFaults();
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0; });
    if (!w->FilChecked())
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(w->FilChecked());
    for (int i = 0; i < 100; ++i)
        step(100);
    sent = sentSince(mark);
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "ST"), sent.end()) << ::testing::PrintToString(sent);
    EXPECT_EQ(w->MassCalibration->Step, 0);
}

INSTANTIATE_TEST_SUITE_P(Unit, DarkFilamentProgram, ::testing::Values(DarkFilament::Refused, DarkFilament::Fault),
                         [](const auto& i) { return i.param == DarkFilament::Refused ? "F1Refused" : "FilamentFault"; });

// The run's own start fails: the unit refuses "ST", or the link drops at
// it. The run ends there with its log line; the operator's later Analog
// measurement is his own: it runs past three sweeps, and no mass table
// goes to the unit.
struct FailedStartRow {
    const char* name;
    sensorsim::FaultKind fault;
    const char* line;
};
class FailedStartProgram : public MassCalibrationProgram, public ::testing::WithParamInterface<FailedStartRow> {};

TEST_P(FailedStartProgram, EndsTheRunAndTheNextMeasurementIsTheOperators) {
    const FailedStartRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(row.name, true));
    CChildFrame* w = window(1);
    sim.addFault({1, "ST", row.fault, -1});
    ASSERT_NO_FATAL_FAILURE(calibrate(2));
    EXPECT_NE(log().find(row.line), std::string::npos) << log();
    EXPECT_FALSE(w->HasTimer(sensorwindow::kMassCalibration));

    // The unit takes "ST" again; the link is brought back by the operator's
    // next command where it dropped.
    sim.clearFaults();
    if (doc().CommandsSuspendedFlag.load()) {
        prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
        uitest::processEvents();
    }
    ASSERT_EQ(doc().CommandsSuspendedFlag.load(), 0);
    if (!w->FilChecked())
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    for (int i = 0; i < 40 && !w->MesEnabled(); ++i)
        step(100);
    ASSERT_TRUE(w->MesEnabled());
    const std::size_t before = sim.commands(1).size();
    if (!doc().MeasuringFlag.load())
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && doc().AnalogBlockCount < 5) {
        step(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(doc().AnalogBlockCount, 5);
    EXPECT_EQ(doc().MeasuringFlag.load(), 1) << "the operator's measurement was stopped";
    EXPECT_EQ(w->MassCalibration->Step, 0);
    const auto all = sim.commands(1);
    for (std::size_t i = before; i < all.size(); ++i)
        EXPECT_NE(all[i].rfind("MA", 0), 0u) << all[i];
    EXPECT_EQ(log().find("NoizeLevel"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(
    Start, FailedStartProgram,
    ::testing::Values(FailedStartRow{"autocalibstrefused", sensorsim::FaultKind::Nak,
                                     "start refused or aborted: calibration stopped\n"},
                      FailedStartRow{"autocalibstdropped", sensorsim::FaultKind::NoReply,
                                     "start refused or aborted: calibration stopped\n"}),
    [](const auto& i) { return i.param.fault == sensorsim::FaultKind::Nak ? "Refused" : "LinkDropped"; });

TEST_F(MassCalibrationProgram, RefusedOutsideAnalogAndCancelLeavesAll) {
    ASSERT_NO_FATAL_FAILURE(start("autocalibrefuse", false));
    run(kAutoCalib);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Change the recipe to Analog");
    EXPECT_EQ(window(1)->MassCalibration->Step, 0);
}

}  // namespace
