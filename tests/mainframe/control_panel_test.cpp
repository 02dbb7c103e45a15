// The Control Panel with a recording sensor link: the SEM scale and its
// guards, the lock-outs by type, mode and state, the ON-time queries and
// resets, the emission switch on Set.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <map>

#include "mainframe/control_panel.h"
#include "platform/core/cformat.h"
#include "platform/ui/control_extras.h"
#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"
#include "recipes/recipe_record.h"
#include "sensorlink/transport/frame_checks.h"
#include "tests/support/prompt_test.h"
#include "tests/support/ui_test_util.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

// Runs the Control Panel dialog against a sensor link made of lambdas. fill() sets up a panel for
// sensor 3 and points its link at the fixture: commands are logged in sent, replies come from
// answers, and error bits and log texts are collected too. run() queues a script and opens the
// panel, which sends its opening queries before the script starts. Tests change answers or the
// panel's fields before opening it, then compare the collected lists and the boxes.
std::string reply(const std::string& body) {
    std::string r = sensorlink::SensorLabel(3) + body;
    return r + sensorlink::SumDigits(r) + "\r\n";
}
// Pads to five digits, so 120 becomes 00120 and the reply has 14 characters; ParseOnTimeHours
// refuses one of 13. A number above 99999 would make it longer.
std::string hours(int h) {
    char b[8];
    std::snprintf(b, sizeof b, "%05d", h);
    return reply(b);
}

class ControlPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        // The literals are split because a \x escape takes in every hex digit that follows:
        // written as one, \x0601 would be a single character code.
        answers = {{"LF1", hours(120)}, {"LF2", hours(75)}, {"LS", hours(33)},
                   {"ZR", reply("\x06" "01" "0000")}, {"ZB1,007,104", reply("\x06")}, {"ZB1,007,108", reply("\x06")}};
    }
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }

    // A TVL head with two filaments and an SEM of 1000..3000 V in 10 V steps.
    void fill(CDlgConPane& d) {
        d.m_nSensor = 3;
        d.m_nSemVoltMin = 1000;
        d.m_nSemVoltMax = 3000;
        d.m_nSemPosMin = 0;
        d.m_nSemPosMax = 200;
        d.m_nSemVoltStep = 10;
        // Position 50 in steps of 10 V stands for 1000 + 50 × 10 = 1500 V, and the 200 positions
        // cover the range of 2000 V.
        d.m_nSemPos = 50;
        d.m_nFilament = 0;
        d.m_nCollector = 0;
        d.m_bFcAllowed = 1;
        d.m_nAmpGain = 0;
        d.m_nEmission = 0;
        d.m_nHeadFamily = 1;
        d.m_nMode = recipes::ModeTrend;
        d.m_Link.exchange = [this](const std::string& c, std::string& r) {
            sent.push_back(c);
            // An unknown command, or one whose answer is empty, counts as a failed exchange.
            r = answers.count(c) ? answers[c] : "";
            return !r.empty();
        };
        d.m_Link.readMultiLine = d.m_Link.exchange;
        d.m_Link.sendCommand = [this](const std::string& c, const std::string& op) {
            // The operation text goes behind a bar, so commands sent this way can be told from
            // queries in sent.
            sent.push_back(c + "|" + op);
            return sendOk;
        };
        d.m_Link.setCommError = [this](bool on) { bits.push_back(on); };
        d.m_Link.logCommError = [this](const std::string& t) { logged.push_back(t); };
        // Returns at once, so the tests do not wait.
        d.m_Link.pause = [](int) {};
    }
    int run(CDlgConPane& d, std::function<int(CDlgConPane&)> work) {
        prompts.PushDialogAction([work](QDialog& q) { return work(dynamic_cast<CDlgConPane&>(q)); });
        return d.DoModal();
    }
    std::vector<std::string> boxes() { return testsupport::takeBoxes(prompts); }
    static bool on(CDlgConPane& d, int id) { return d.IsDlgItemEnabled(id); }
    static bool shown(CDlgConPane& d, int id) { return d.IsDlgItemVisible(id); }

    plat::ui::ScriptedBackend prompts;
    std::map<std::string, std::string> answers;
    std::vector<std::string> sent;
    std::vector<bool> bits;
    std::vector<std::string> logged;
    bool sendOk = true;
};

}  // namespace

TEST(ControlPanelRules, ReplyParsers) {
    long h = -1;
    EXPECT_TRUE(CDlgConPane::ParseOnTimeHours(hours(12345), h));
    EXPECT_EQ(h, 12345);
    EXPECT_FALSE(CDlgConPane::ParseOnTimeHours(hours(12345).substr(1), h));  // 13 characters
    EXPECT_FALSE(CDlgConPane::ParseOnTimeHours("", h));
    // The leading space is skipped and the number ends at the first character that is not a digit.
    EXPECT_TRUE(CDlgConPane::ParseOnTimeHours("#03 12xx001A\r\n", h));
    EXPECT_EQ(h, 12);
    // After the \x06, 01 lets the emission be switched and 00 does not; a reply that ends after
    // the label counts as no.
    EXPECT_TRUE(CDlgConPane::ZrAllowsEmission(reply("\x06" "01" "0000")));
    EXPECT_FALSE(CDlgConPane::ZrAllowsEmission(reply("\x06" "00" "0000")));
    EXPECT_FALSE(CDlgConPane::ZrAllowsEmission("#03"));
}

TEST(ControlPanelRules, ScaleGuards) {
    // ticks is the number of slider positions per 500 V: 500 / 10 = 50. A step of 0 or below is
    // taken as 1, which gives 500. At 1000 V per step the whole-number division gives 0, which is
    // raised to 1. empty depends on the two position codes being equal, not on the step.
    struct Case {
        int vmin, vmax, pmin, pmax, step;
        int usedStep, ticks;
        bool empty;
    };
    const Case cases[] = {
        {1000, 3000, 0, 200, 10, 10, 50, false},
        {1000, 3000, 0, 200, 0, 1, 500, false},     // step 0
        {1000, 3000, 5, 5, 0, 1, 500, true},        // equal codes
        {1000, 3000, 0, 2, 1000, 1000, 1, false},   // above 500 V per step
        {1000, 3000, 0, 4000, -3, 1, 500, false},
    };
    for (const auto& c : cases) {
        CDlgConPane d;
        d.m_nSemVoltMin = c.vmin;
        d.m_nSemVoltMax = c.vmax;
        d.m_nSemPosMin = c.pmin;
        d.m_nSemPosMax = c.pmax;
        d.m_nSemVoltStep = c.step;
        EXPECT_EQ(d.SemStep(), c.usedStep);
        EXPECT_EQ(d.TickSpacing(), c.ticks);
        EXPECT_EQ(d.SemRangeEmpty(), c.empty);
    }
}

TEST_F(ControlPanelTest, TypedVoltageGoesToTheNearestGridPointAndArrowsStopAtTheEnds) {
    CDlgConPane d;
    fill(d);
    run(d, [](CDlgConPane& p) {
        EXPECT_EQ(p.GetDlgItemText(1013), "1500");
        EXPECT_EQ(p.GetDlgItemText(1014), "V ( 1.500kV )");
        EXPECT_EQ(plat::ui::GetTics(p, 1006), (std::vector<int>{0, 50, 100, 150}));
        // (1234 - 1000) / 10 = 23.4 goes to position 23, and the field is rewritten as 1000 + 23 ×
        // 10 = 1230. 1235 gives 23.5, so position 24 and 1240.
        p.SetDlgItemText(1013, "1234");
        p.OnSemVoltKillFocus();
        EXPECT_EQ(p.GetPos(1006), 23);
        EXPECT_EQ(p.GetDlgItemText(1013), "1230");
        p.SetDlgItemText(1013, "1235");
        p.OnSemVoltKillFocus();
        EXPECT_EQ(p.GetDlgItemText(1013), "1240");  // half rounds up
        p.SetPos(1006, 0);
        p.OnSliderMoved(0);  // as the slider reports a move
        // 1228 steps down and 1030 up. At positions 0 and 200 a further click outward must change
        // neither position nor voltage.
        uitest::click(&p, 1228);
        EXPECT_EQ(p.GetPos(1006), 0);
        EXPECT_EQ(p.GetDlgItemText(1013), "1000");
        uitest::click(&p, 1030);
        EXPECT_EQ(p.GetDlgItemText(1013), "1010");
        p.SetPos(1006, 200);
        p.OnSliderMoved(200);
        uitest::click(&p, 1030);
        EXPECT_EQ(p.GetPos(1006), 200);
        EXPECT_EQ(p.GetDlgItemText(1013), "3000");
        EXPECT_EQ(p.GetWindowText(), "Control Panel  Sensor 3");
        return IDCANCEL;
    });
}

TEST_F(ControlPanelTest, ScaleLabelsByRange) {
    // Four texts are drawn for each range; the middle ones depend on it. Their places fit a scale
    // from x = 80 to 200: for 1000 to 3000 V, 1500 V lies at 80 + 120 × 500 / 2000 = 110, and for
    // 1000 to 2000 V at 140. 800 to 2400 V gets none.
    struct Case {
        int vmin, vmax;
        std::vector<std::string> middle;
    };
    const Case cases[] = {{1000, 3000, {"TextOut 110,20 \"-1.5\"", "TextOut 140,20 \"-2.0\"", "TextOut 170,20 \"-2.5\""}},
                          {1000, 2000, {"TextOut 140,20 \"-1.5\""}},
                          {500, 1500, {"TextOut 140,20 \"-1.0\""}},
                          {800, 2400, {}}};
    for (const auto& c : cases) {
        CDlgConPane d;
        d.m_nSemVoltMin = c.vmin;
        d.m_nSemVoltMax = c.vmax;
        plat::ui::RecordingDC dc;
        d.PaintScale(dc);
        std::vector<std::string> texts;
        for (const auto& line : dc.Calls())
            if (line.rfind("TextOut", 0) == 0)
                texts.push_back(line);
        ASSERT_EQ(texts.size(), 4 + c.middle.size()) << c.vmin;
        EXPECT_EQ(texts[0], "TextOut 80,20 \"" + plat::cformat("%4.1f", -c.vmin / 1000.0) + "\"");
        EXPECT_EQ(texts[3], "TextOut 200,5 \"" + plat::cformat("%4.0fV", double(-c.vmax)) + "\"");
        for (std::size_t i = 0; i < c.middle.size(); ++i)
            EXPECT_EQ(texts[4 + i], c.middle[i]);
    }
}

TEST_F(ControlPanelTest, OpeningQueriesOnTimesAndShowsThem) {
    CDlgConPane d;
    fill(d);
    run(d, [](CDlgConPane& p) {
        EXPECT_EQ(p.GetDlgItemText(1015), "FIL1 : 120 hour");
        EXPECT_EQ(p.GetDlgItemText(1016), "SEM  : 33 hour");
        EXPECT_TRUE(p.IsDlgItemEnabled(3));
        EXPECT_TRUE(p.IsDlgItemEnabled(4));
        EXPECT_TRUE(p.IsDlgItemVisible(2551));
        EXPECT_FALSE(p.IsDlgItemVisible(2552));
        EXPECT_FALSE(p.IsDlgItemVisible(1019));  // TVL: two currents
        EXPECT_FALSE(p.IsDlgItemVisible(1425));  // the gain stays hidden without Ctrl
        // Switching the filament shows hours already read on opening; the sent list below proves
        // that no new query goes out.
        uitest::click(&p, 1008);
        EXPECT_EQ(p.GetDlgItemText(1015), "FIL2 : 75 hour");
        EXPECT_FALSE(p.IsDlgItemVisible(2551));
        EXPECT_TRUE(p.IsDlgItemVisible(2552));
        return IDCANCEL;
    });
    EXPECT_EQ(sent, (std::vector<std::string>{"LF1", "LF2", "LS"}));
    EXPECT_EQ(bits, (std::vector<bool>{false, false, false}));
}

TEST_F(ControlPanelTest, NoSemOneFilamentAndFromFile) {
    {
        CDlgConPane d;
        fill(d);
        d.m_bSemFitted = 0;
        d.m_nCollector = 1;
        d.m_nFilaments = 1;
        run(d, [](CDlgConPane& p) {
            for (int id : {1004, 1011, 1006, 1012, 1013, 1228, 1030, 1008, 4, 1016})
                EXPECT_FALSE(p.IsDlgItemEnabled(id)) << id;
            EXPECT_EQ(p.IsDlgButtonChecked(1005), 1);
            EXPECT_FALSE(p.IsDlgItemVisible(2553));
            EXPECT_FALSE(p.IsDlgItemVisible(2555));
            EXPECT_FALSE(p.IsDlgItemVisible(2552));
            EXPECT_TRUE(p.IsDlgItemVisible(2551));
            EXPECT_EQ(p.GetDlgItemText(1016), "SEM  : 0 hour");
            return IDCANCEL;
        });
        // LF2 is left out with one filament and LS without an SEM, though answers has replies for
        // both.
        EXPECT_EQ(sent, std::vector<std::string>{"LF1"});
    }
    sent.clear();
    {
        CDlgConPane d;
        fill(d);
        d.m_bFromFile = 1;
        d.m_nHeadFamily = 2;
        run(d, [](CDlgConPane& p) {
            for (int id : {1011, 1006, 1013, 1030, 1228, 1010, 1009, 1007, 1008, 1004, 1005, 1, 2551, 2553, 3, 4, 1015, 1016})
                EXPECT_FALSE(p.IsDlgItemEnabled(id)) << id;
            EXPECT_EQ(p.GetDlgItemText(2), "Close");
            EXPECT_EQ(p.GetDlgItemText(1015), "FIL1 : -- hour");
            EXPECT_EQ(p.GetDlgItemText(1016), "SEM  : -- hour");
            EXPECT_FALSE(p.IsDlgItemVisible(1017));  // other heads, view only: hidden
            return IDCANCEL;
        });
        EXPECT_TRUE(sent.empty());
    }
}

// Emission 1 is the 500uA button, which is disabled at 20 V. The panel falls back to 0, tells the
// operator while it opens, and hands 0 back on OK.
TEST_F(ControlPanelTest, WdzAtTwentyVoltsFallsBackTo50uA) {
    CDlgConPane d;
    fill(d);
    d.m_nHeadFamily = 3;
    d.m_nIonVoltage = 20;
    d.m_nEmission = 1;
    run(d, [this](CDlgConPane& p) {
        EXPECT_EQ(p.GetDlgItemText(1017), "50uA");
        EXPECT_EQ(p.GetDlgItemText(1018), "500uA");
        EXPECT_EQ(p.IsDlgButtonChecked(1017), 1);
        EXPECT_TRUE(p.IsDlgItemEnabled(1017));
        EXPECT_FALSE(p.IsDlgItemEnabled(1018));
        EXPECT_FALSE(p.IsDlgItemEnabled(1019));
        EXPECT_EQ(boxes(), std::vector<std::string>{"|Emission current is set to 50uA. Press the [Set] button."});
        return IDOK;
    });
    EXPECT_EQ(d.m_nEmission, 0);
    // Only TVL heads switch the emission current on Set.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ZR"), 0);
}

TEST_F(ControlPanelTest, CtrlShowsTheAmplifierGain) {
    // Ctrl has to be held before the panel opens, since the script finds the gain buttons already
    // shown.
    prompts.SetCtrlHeld(true);
    CDlgConPane d;
    fill(d);
    d.m_nAmpGain = 2;
    run(d, [](CDlgConPane& p) {
        EXPECT_TRUE(p.IsDlgItemVisible(1425));
        for (int id = 1231; id <= 1234; ++id)
            EXPECT_TRUE(p.IsDlgItemVisible(id));
        // The buttons count up from 1231 for gain 0, so gain 2 checks 1233 and the click on 1234
        // gives 3.
        EXPECT_EQ(p.IsDlgButtonChecked(1233), 1);
        uitest::click(&p, 1234);
        return IDOK;
    });
    EXPECT_EQ(d.m_nAmpGain, 3);
}

TEST_F(ControlPanelTest, CancelAfterFilResetKeepsTheResetOnly) {
    CDlgConPane d;
    fill(d);
    d.m_bFil = 1;
    prompts.PushDialogAction([this](QDialog& q) {
        auto& p = dynamic_cast<CDlgConPane&>(q);
        prompts.PushAnswer(plat::ui::IDYES);
        uitest::click(&p, 3);
        EXPECT_EQ(p.GetDlgItemText(1015), "FIL1 : 0 hour");
        uitest::click(&p, 1010);  // FIL off, then cancelled
        return IDCANCEL;
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    // The reset went to the sensor as soon as it was confirmed, so Cancel cannot take it back and
    // m_nFil1Hours has to stay 0.
    EXPECT_EQ(sent.back(), "FR1|Resetting of FIL1 ON integral time");
    EXPECT_EQ(d.m_nFil1Hours, 0);
    const auto b = boxes();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0], "Confirm resetting of FIL ON integral time|Can FIL1 ON integral time be initialized to 0 (hour)?");
}

// LF1 succeeds, LF2 comes back one character short, and LS is never sent. bits gets false for the
// good query and true for the bad one. Both hour fields stay blank, although FIL1's reply was
// good, and one text goes to the box and to the log.
TEST_F(ControlPanelTest, ShortOnTimeReplyReportsAndSkipsTheRest) {
    answers["LF2"] = hours(75).substr(1);  // 13 characters
    CDlgConPane d;
    fill(d);
    run(d, [](CDlgConPane& p) {
        EXPECT_TRUE(p.QueryFailed());
        EXPECT_EQ(p.GetDlgItemText(1015), "");
        EXPECT_EQ(p.GetDlgItemText(1016), "");
        return IDCANCEL;
    });
    EXPECT_EQ(sent, (std::vector<std::string>{"LF1", "LF2"}));
    EXPECT_EQ(bits, (std::vector<bool>{false, true}));
    const std::string text = "Sensor3\nThe communication error occurred in the LF2 command.";
    EXPECT_EQ(boxes(), std::vector<std::string>{"Communication error|" + text});
    EXPECT_EQ(logged, std::vector<std::string>{text});
}

// The empty answer makes LF1 fail. With the host flag set during a Trend measurement (fill() sets
// the mode), that failure must neither touch the error bit nor show a box.
TEST_F(ControlPanelTest, HostLineInTrendKeepsTheStatusBitAndTheMessage) {
    answers["LF1"] = "";
    CDlgConPane d;
    fill(d);
    d.m_bHostComFlag = 1;
    d.m_bMeasuring = 1;
    run(d, [](CDlgConPane&) { return IDCANCEL; });
    EXPECT_TRUE(bits.empty());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ControlPanelTest, SetSendsZrThenZbByEmission) {
    // ZR has to answer 01 before a ZB goes out; then emission 1 sends ZB1,007,104 and emission 0
    // sends ZB1,007,108. On 00 or no reply the switch is skipped, and the panel still ends with
    // IDOK.
    struct Case {
        int emission;
        std::string zr;
        std::vector<std::string> after;
    };
    const Case cases[] = {{1, reply("\x06" "01" "0000"), {"ZR", "ZB1,007,104"}},
                          {0, reply("\x06" "01" "0000"), {"ZR", "ZB1,007,108"}},
                          {1, reply("\x06" "00" "0000"), {"ZR"}},
                          {1, "", {"ZR"}}};
    for (const auto& c : cases) {
        answers["ZR"] = c.zr;
        sent.clear();
        CDlgConPane d;
        fill(d);
        d.m_nEmission = c.emission;
        EXPECT_EQ(run(d, [](CDlgConPane&) { return IDOK; }), IDOK);
        // Skips LF1, LF2 and LS, which the panel sends on opening.
        EXPECT_EQ(std::vector<std::string>(sent.begin() + 3, sent.end()), c.after) << c.emission << c.zr.size();
    }
}

TEST_F(ControlPanelTest, OutOfRangeVoltageKeepsThePanelOpenBeforeAnythingIsSent) {
    CDlgConPane d;
    fill(d);
    prompts.PushDialogAction([this](QDialog& q) {
        auto& p = dynamic_cast<CDlgConPane&>(q);
        // 3500 V is above the maximum of 3000 V. The voltage must be checked before the emission
        // is switched, hence no ZR below. The panel stays open with the focus in the field, so the
        // script ends it.
        p.SetDlgItemText(1013, "3500");
        p.OnOK();
        EXPECT_FALSE(p.HasEnded());
        EXPECT_EQ(p.GetFocusId(), 1013);
        return IDCANCEL;
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ZR"), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Control Panel|It is outside the range where the SEM voltage can be set."});
}

TEST_F(ControlPanelTest, RefusedEmissionSwitchKeepsThePanelOpen) {
    // ZR still answers 01, so the switch is tried, and the ZB reply with \x15 in place of \x06
    // refuses it. Unlike a failed ZR, this keeps the panel open.
    answers["ZB1,007,104"] = reply("\x15");
    CDlgConPane d;
    fill(d);
    d.m_nEmission = 1;
    prompts.PushDialogAction([](QDialog& q) {
        auto& p = dynamic_cast<CDlgConPane&>(q);
        p.OnOK();
        EXPECT_FALSE(p.HasEnded());
        return IDCANCEL;
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "Communication error|Sensor3\nThe communication error occurred in the ZB1,007,104 command."});
}

TEST_F(ControlPanelTest, EmptyCodeRangeDisablesTheVoltage) {
    CDlgConPane d;
    fill(d);
    // Equal codes leave no span to convert over, so the voltage controls are disabled and the
    // field shows the minimum of 1000 V. OK must still end the panel.
    d.m_nSemPosMin = d.m_nSemPosMax = 7;
    d.m_nSemVoltStep = 0;
    d.m_nSemPos = 7;
    EXPECT_EQ(run(d, [](CDlgConPane& p) {
                  for (int id : {1006, 1013, 1228, 1030})
                      EXPECT_FALSE(p.IsDlgItemEnabled(id)) << id;
                  EXPECT_EQ(p.GetDlgItemText(1013), "1000");
                  return IDOK;
              }),
              IDOK);
}
