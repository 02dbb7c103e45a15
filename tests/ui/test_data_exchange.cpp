// Data exchange: loading members into controls, saving them back, and the
// standard messages of failed checks.
#include <gtest/gtest.h>

#include "platform/ui/prompts.h"
#include "tests/support/ui_test_util.h"
#include "tests/ui/sample_dlg.h"

using namespace plat::ui;

namespace {

// Each test gets a freshly created SampleDlg whose controls already hold the members' starting
// values, and prompts go to a scripted backend that records them, so a failed check can be read
// back as data.
class DataExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the dialog exists, so a prompt raised while the members are loaded is
        // recorded as well.
        SetPromptBackend(&script);
        dlg.Create(nullptr, false);  // builds the controls and loads the members
    }
    void TearDown() override {
        // Reverse order of SetUp: the dialog goes while the script is still installed, then the
        // backend pointer is cleared because script dies with the fixture.
        dlg.DestroyWindow();
        SetPromptBackend(nullptr);
    }
    // Keeps just the message boxes, in the order shown. Comparing the result with a one-element
    // vector therefore checks both the text and that there was no second box.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& r : script.Records())
            if (r.kind == PromptRecord::Kind::Box)
                out.push_back(r.text);
        return out;
    }

    ScriptedBackend script;
    SampleDlg dlg;
};

}  // namespace

TEST_F(DataExchangeTest, LoadWritesEveryMemberIntoItsControl) {
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_INT), "5");
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_BYTE), "7");
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_FLOAT), "1.5");
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_DOUBLE), "2.25");
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_NAME), "abc");
    EXPECT_EQ(dlg.IsDlgButtonChecked(res::IDC_SAMPLE_ENABLE), 1);
    // The member holds a zero-based index into the radio group A, B, C, so 1 checks the middle
    // button.
    EXPECT_EQ(dlg.IsDlgButtonChecked(res::IDC_SAMPLE_MODE_B), 1);
    EXPECT_EQ(dlg.GetCurSel(res::IDC_SAMPLE_START), 2);
    EXPECT_EQ(dlg.GetCurSel(res::IDC_SAMPLE_GASES), 0);
    EXPECT_EQ(dlg.GetPos(res::IDC_SAMPLE_LEVEL), 30);
}

TEST_F(DataExchangeTest, SmallAndLargeRealsShowThreeExponentDigits) {
    dlg.m_float = 1.5e-7f;
    dlg.m_double = -2e20;
    // False loads members into controls, true saves controls back into members.
    dlg.UpdateData(false);
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_FLOAT), "1.5e-007");
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_DOUBLE), "-2e+020");
    // The three-digit exponent must also be readable, or a dialog closed without changes would
    // fail its own check.
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_FLOAT_EQ(dlg.m_float, 1.5e-7f);
    EXPECT_DOUBLE_EQ(dlg.m_double, -2e20);
}

TEST_F(DataExchangeTest, SaveReadsEveryKindBack) {
    // Blanks around the number are accepted and dropped.
    uitest::typeText(&dlg, res::IDC_SAMPLE_INT, " -17 ");
    uitest::typeText(&dlg, res::IDC_SAMPLE_BYTE, "255");
    uitest::typeText(&dlg, res::IDC_SAMPLE_FLOAT, "2.5e-3");
    uitest::typeText(&dlg, res::IDC_SAMPLE_DOUBLE, "-1.25E+05");
    uitest::typeText(&dlg, res::IDC_SAMPLE_NAME, "Sensor 1");
    uitest::typeText(&dlg, res::IDC_SAMPLE_PERCENT, "100");
    // The box was loaded as checked, so one click leaves it at 0.
    uitest::click(&dlg, res::IDC_SAMPLE_ENABLE);
    uitest::click(&dlg, res::IDC_SAMPLE_MODE_C);
    uitest::chooseItem(&dlg, res::IDC_SAMPLE_START, 0);
    uitest::chooseItem(&dlg, res::IDC_SAMPLE_GASES, 2);
    dlg.SetPos(res::IDC_SAMPLE_LEVEL, 44);
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.m_nInt, -17);
    EXPECT_EQ(dlg.m_byte, 255);
    EXPECT_FLOAT_EQ(dlg.m_float, 2.5e-3f);
    EXPECT_DOUBLE_EQ(dlg.m_double, -1.25e5);
    EXPECT_EQ(dlg.m_name, "Sensor 1");
    EXPECT_EQ(dlg.m_percent, 100);
    EXPECT_EQ(dlg.m_enable, 0);
    EXPECT_EQ(dlg.m_mode, 2);
    EXPECT_EQ(dlg.m_start, 0);
    EXPECT_EQ(dlg.m_gas, 2);
    EXPECT_EQ(dlg.m_level, 44);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(DataExchangeTest, RadioIndexMinusOneClearsTheGroup) {
    dlg.m_mode = -1;
    ASSERT_TRUE(dlg.UpdateData(false));
    for (int id : {res::IDC_SAMPLE_MODE_A, res::IDC_SAMPLE_MODE_B, res::IDC_SAMPLE_MODE_C})
        EXPECT_EQ(dlg.IsDlgButtonChecked(id), 0);
    // 5 is no index in a group of three. With no button checked, the save must overwrite it with
    // -1 rather than leave the old value.
    dlg.m_mode = 5;
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.m_mode, -1);
}

TEST_F(DataExchangeTest, MaxCharsLimitsTheEditWhenLoading) {
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(res::IDC_SAMPLE_NAME));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->maxLength(), 8);
}

// Each failing input: the standard message, the focus on the control, the
// dialog stays and the members after it are not read.
struct Failure {
    int id;
    const char* text;
    const char* message;
};

// Readable test names: the control and the text typed.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.id << "=[" << f.text << "]"; }

class DataExchangeFailure : public DataExchangeTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(DataExchangeFailure, ShowsTheMessageFocusesAndStops) {
    const Failure f = GetParam();
    // QLineEdit cuts text longer than its maximum length, so with the limit of 8 still on, the
    // nine-character case would arrive shortened and pass the check.
    dlg.LimitText(f.id, 0);  // text set by code may exceed the typing limit
    dlg.SetDlgItemText(f.id, f.text);
    // A later control whose value must not be read back.
    dlg.SetPos(res::IDC_SAMPLE_LEVEL, 1);
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{f.message});
    EXPECT_EQ(dlg.GetFocusId(), f.id);
    // 30 is the value loaded at creation. A save that went on past the failed control would have
    // stored the slider's 1.
    EXPECT_EQ(dlg.m_level, 30);
    const auto recs = script.Records();
    // Counts records of whatever kind, which boxTexts() would filter out.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
}

// The cases sit just outside each range: -1 and 256 for 0 to 255, 0 and 101 for 1 to 100, nine
// characters for eight. 99999999999 does not fit a 32-bit int, and 1e99 is a valid double but
// exceeds the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Messages, DataExchangeFailure,
    ::testing::Values(Failure{res::IDC_SAMPLE_INT, "12a", "Enter an integer."},
                      Failure{res::IDC_SAMPLE_INT, "", "Enter an integer."},
                      Failure{res::IDC_SAMPLE_INT, "99999999999", "Enter an integer."},
                      Failure{res::IDC_SAMPLE_BYTE, "256", "Enter an integer between 0 and 255."},
                      Failure{res::IDC_SAMPLE_BYTE, "-1", "Enter an integer between 0 and 255."},
                      Failure{res::IDC_SAMPLE_FLOAT, "1,5", "Enter a number."},
                      Failure{res::IDC_SAMPLE_FLOAT, "1e99", "Enter a number."},
                      Failure{res::IDC_SAMPLE_DOUBLE, "nan", "Enter a number."},
                      Failure{res::IDC_SAMPLE_DOUBLE, "x", "Enter a number."},
                      Failure{res::IDC_SAMPLE_NAME, "123456789", "Enter no more than 8 characters."},
                      Failure{res::IDC_SAMPLE_PERCENT, "0", "Enter an integer between 1 and 100."},
                      Failure{res::IDC_SAMPLE_PERCENT, "101", "Enter an integer between 1 and 100."}));

TEST(DataExchangeFormat, FillsPlaceholders) {
    EXPECT_EQ(FormatMessage("Enter an integer between %1 and %2.", "1", "32"), "Enter an integer between 1 and 32.");
    // A doubled percent sign is not an escape here: %1 gives a, the next % stands for itself, and
    // %2 gives b. Reading %% as an escape would give "a%2".
    EXPECT_EQ(FormatMessage("%1%%2", "a", "b"), "a%b");
}
