// The small input dialogs: limits, range messages, the end-of-calibration
// text and the comment length.
#include <gtest/gtest.h>

#include <QTest>

#include "mainframe/small_dialogs.h"
#include "platform/ui/prompts.h"
#include "tests/support/prompt_test.h"
#include "tests/support/ui_test_util.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

// Adds a typing helper to the scripted prompt fixture, which supplies the prompts queue and
// boxes() used below.
class SmallDialogsTest : public testsupport::ScriptedPromptTest {
protected:
    // Types `text` into edit `id` of the dialog and presses OK.
    void typeAndOk(int id, const std::string& text) {
        // The action runs later, inside DoModal, when this function has returned; id and text are
        // therefore captured by value.
        prompts.PushDialogAction([id, text](QDialog& d) {
            uitest::typeText(&d, id, text);
            return IDOK;
        });
    }
};

}  // namespace

// Both limits are inclusive: 1 and 100 pass, 0 and 101 do not. The action presses OK each time,
// and a refused value shows as IDCANCEL from DoModal together with one box.
TEST_F(SmallDialogsTest, AnyMassLimits) {
    struct Case {
        const char* text;
        int rc;
        const char* box;
    };
    const Case cases[] = {
        {"1", IDOK, nullptr},
        {"100", IDOK, nullptr},
        {"0", IDCANCEL, "Fault of set value|Set the mass number range at 1 to 100."},
        {"101", IDCANCEL, "Fault of set value|Set the mass number range at 1 to 100."},
        {"", IDCANCEL, nullptr},  // the integer message, from the string table
    };
    for (const auto& c : cases) {
        CDlgANYMass dlg;
        dlg.m_nMass = 44;
        dlg.m_nMassMin = 1;
        dlg.m_nMassMax = 100;
        prompts.PushDialogAction([&c](QDialog& d) {
            // The text is set in one go and not typed, so the check on OK gets it exactly as the
            // case gives it, the empty one included.
            dynamic_cast<CDlgANYMass&>(d).SetDlgItemText(1560, c.text);
            return IDOK;
        });
        EXPECT_EQ(dlg.DoModal(), c.rc) << c.text;
        const auto b = boxes();
        if (c.rc == IDOK) {
            EXPECT_TRUE(b.empty()) << c.text;
            EXPECT_EQ(dlg.m_nMass, std::stoi(c.text));
        } else if (c.box) {
            EXPECT_EQ(b, std::vector<std::string>{c.box}) << c.text;
        } else {
            // Fatal, because b[0] is read next.
            ASSERT_EQ(b.size(), 1u);
            EXPECT_NE(b[0].find("Enter an integer."), std::string::npos);
        }
    }
}

// Starts one step below the upper limit and sends more key presses than there are steps, so the
// value must stop at each end.
TEST_F(SmallDialogsTest, AnyMassSpinStopsAtBothLimits) {
    CDlgANYMass dlg;
    dlg.m_nMass = 99;
    dlg.m_nMassMin = 98;
    dlg.m_nMassMax = 100;
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgANYMass&>(q);
        EXPECT_EQ(d.GetDlgItemText(1560), "99");
        QWidget* spin = uitest::findControl(&d, 1560);  // the arrow keys in the edit step the spin
        // Only the first of four presses can count; without a limit the edit would read 103.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(d.GetDlgItemText(1560), "100");
        // Two steps lead from 100 to 98 and the other four must do nothing. Wrapping round the
        // three values would end at 100 again.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(spin, Qt::Key_Down);
        EXPECT_EQ(d.GetDlgItemText(1560), "98");
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nMass, 98);
}

// Separates the two refusals: a number outside 1 to 400 gets the range message, text that is no
// number the integer message. "4a" must be refused as a whole, although it starts with a digit.
TEST_F(SmallDialogsTest, CalibrationMassNumberRange) {
    struct Case {
        const char* text;
        int rc;
        const char* box;
    };
    const Case cases[] = {
        {"400", IDOK, nullptr},
        {"1", IDOK, nullptr},
        {"401", IDCANCEL, "Enter an integer between 1 and 400."},
        {"0", IDCANCEL, "Enter an integer between 1 and 400."},
        {"4a", IDCANCEL, "Enter an integer."},
    };
    for (const auto& c : cases) {
        CDlgCaliSet dlg;
        // The texts are formatted before the dialog opens and shown unchanged: 28.004 becomes
        // 28.00, and both numbers are padded on the left.
        dlg.m_strDac = CDlgCaliSet::DacText(37);
        dlg.m_strAmu = CDlgCaliSet::AmuText(28.004);
        prompts.PushDialogAction([&c](QDialog& q) {
            auto& d = dynamic_cast<CDlgCaliSet&>(q);
            EXPECT_EQ(d.GetDlgItemText(1232), "DAC =   37");
            EXPECT_EQ(d.GetDlgItemText(1233), "AMU =  28.00");
            uitest::typeText(&d, 1153, c.text);
            return IDOK;
        });
        EXPECT_EQ(dlg.DoModal(), c.rc) << c.text;
        const auto b = boxes();
        if (c.box) {
            ASSERT_EQ(b.size(), 1u) << c.text;
            // Searched and not compared whole, because the box entry holds its caption too.
            EXPECT_NE(b[0].find(c.box), std::string::npos) << b[0];
        } else {
            EXPECT_TRUE(b.empty());
            EXPECT_EQ(dlg.m_nMassNo, std::stoi(c.text));
        }
    }
}

TEST_F(SmallDialogsTest, CalibrationResetYesNoAndDefault) {
    // The number is right-aligned in four places, so 4 gets three blanks and 28 gets two.
    EXPECT_EQ(CDlgCaliReset::MassText(4), "m/z =   4");
    for (int answer : {IDOK, IDCANCEL}) {
        CDlgCaliReset dlg;
        dlg.m_strMassNo = CDlgCaliReset::MassText(28);
        prompts.PushDialogAction([answer](QDialog& q) {
            auto& d = dynamic_cast<CDlgCaliReset&>(q);
            EXPECT_EQ(d.GetDlgItemText(1233), "m/z =  28");
            EXPECT_EQ(d.GetDlgItemText(1), "Yes");
            return answer;
        });
        // The answer comes back as given; no check stands between the button and the result.
        EXPECT_EQ(dlg.DoModal(), answer);
    }
}

// m_bSuccess has to be set before DoModal, since the text is already in control 1049 when the
// action looks. The same text must be left in m_strMessage afterwards.
TEST_F(SmallDialogsTest, CalibrationEndNeverShowsTheTemplateText) {
    const std::pair<int, const char*> cases[] = {{1, "The calibration ended successfully."},
                                                 {0, "The calibration did not end normally."}};
    for (const auto& [success, expected] : cases) {
        const char* text = expected;  // a lambda captures a variable, not a binding
        CDlgCaliEnd dlg;
        dlg.m_bSuccess = success;
        prompts.PushDialogAction([text](QDialog& q) {
            EXPECT_EQ(dynamic_cast<CDlgCaliEnd&>(q).GetDlgItemText(1049), text);
            return IDOK;
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_strMessage, text);
    }
}

TEST_F(SmallDialogsTest, CommentOf52IsAcceptedAnd53Refused) {
    // The box takes no 53rd character.
    {
        CDlgCmntInput dlg;
        prompts.PushDialogAction([](QDialog& d) {
            // The 53rd character is dropped while typing, so the length is checked inside the open
            // dialog, before any OK.
            uitest::typeText(&d, 1153, std::string(53, 'x'));
            EXPECT_EQ(dynamic_cast<CDlgCmntInput&>(d).GetDlgItemText(1153).size(), 52u);
            return IDCANCEL;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    const std::string ok(52, 'c');
    CDlgCmntInput a;
    // The old comment must be replaced and not added to: "old" in front of the new text would make
    // the comparison below fail.
    a.m_strComment = "old";
    // Queued before DoModal, which takes its action from the queue.
    typeAndOk(1153, ok);
    EXPECT_EQ(a.DoModal(), IDOK);
    EXPECT_EQ(a.m_strComment, ok);
    EXPECT_TRUE(boxes().empty());
}
