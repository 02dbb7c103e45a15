// The ten-key pad.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "bitmonitor/ten_key_pad.h"
#include "platform/ui/prompts.h"

using namespace bitmonitor;

namespace {
// Drives the ten-key pad through its button handler and as a shown dialog, with a scripted backend
// in place of real prompts. The backend records each beep, and this count tells a refused key from
// an accepted one. The fixture tests press keys on a pad that is set up but not shown, while the
// last test lets a queued action type into the open dialog and then reads the result code and
// text.
int beeps(const plat::ui::ScriptedBackend& p) {
    int n = 0;
    for (const auto& r : p.Records())
        n += r.kind == plat::ui::PromptRecord::Kind::Beep;
    return n;
}

struct Pad : ::testing::Test {
    plat::ui::ScriptedBackend prompts;
    // Declared after the backend, so the pad is destroyed first.
    TTenKeyDlg pad;
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        pad.Setup("Address", "DM", "2000", "0", "999999", "");
    }
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }
    void keys(std::initializer_list<const char*> ks) {
        for (const char* k : ks)
            pad.ButtonClick(k);
    }
};
}  // namespace

TEST_F(Pad, KeyRulesBeepWhenRefused) {
    keys({"E"});
    EXPECT_EQ(pad.Input(), "");
    EXPECT_EQ(beeps(prompts), 1);
    keys({"1", ".", "5"});
    EXPECT_EQ(beeps(prompts), 1);
    // The first E is taken, the second refused, so the count rises by one only.
    keys({"E", "E"});
    EXPECT_EQ(pad.Input(), "1.5E");
    EXPECT_EQ(beeps(prompts), 2);
    keys({"-"});
    EXPECT_EQ(pad.Input(), "1.5E-");
    pad.OkClick();  // not a whole number: refused like a value out of range
    EXPECT_FALSE(pad.Ended());
    EXPECT_EQ(pad.Input(), "");
    keys({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"});
    // Counted afresh, because the refused OK above is not tied to a number of beeps.
    const int before = beeps(prompts);
    keys({"1"});
    EXPECT_EQ(beeps(prompts), before + 1);
    EXPECT_EQ(pad.Input(), "1234567890");
    keys({"BS"});
    EXPECT_EQ(pad.Input(), "123456789");
    keys({"C"});
    EXPECT_EQ(pad.Input(), "");
}

TEST_F(Pad, LimitsAndAcceptance) {
    // 1E6 is 1000000, one above the upper limit of 999999, so OK clears the text and keeps the pad
    // open.
    keys({"1", "E", "6"});
    pad.OkClick();
    EXPECT_FALSE(pad.Ended());
    EXPECT_EQ(pad.Input(), "");
    const int b = beeps(prompts);
    pad.OkClick();  // empty: only a beep
    EXPECT_EQ(beeps(prompts), b + 1);
    keys({"1", "E", "3"});
    pad.OkClick();
    EXPECT_TRUE(pad.Ended());
    EXPECT_EQ(pad.result(), 13);
    EXPECT_EQ(pad.Accepted(), 1000.0);
}

TEST(PadShow, FormatsAndResults) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    struct Row {
        const char* typed;
        int key;  // 0: the OK button
        // OK and Return give 13, the arrows 37 to 40. The lone minus is refused, so the pad stays
        // open until the action's 2 cancels it and the caller's text remains.
        int result;
        const char* text;
    } rows[] = {{"1E3", 0, 13, "1000"},        {"12.5", 0, 13, "13"},         {"7", Qt::Key_Return, 13, "7"},
                {"8", Qt::Key_Left, 37, "8"},  {"9", Qt::Key_Up, 38, "9"},    {"10", Qt::Key_Right, 39, "10"},
                {"11", Qt::Key_Down, 40, "11"}, {"-", 0, 2, "keep"},          {"x1y2", 0, 13, "12"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        const std::string typed = r.typed;
        const int key = r.key;
        prompts.PushDialogAction([typed, key](QDialog& d) {
            auto* e = d.findChild<QLineEdit*>("Edit1");
            e->setText(QString::fromStdString(typed));  // typed by keyboard: no button rules
            if (key)
                QTest::keyClick(e, Qt::Key(key));
            else
                d.findChild<QPushButton*>("Button15")->click();
            return 2;  // a pad still open is cancelled
        });
        // Set anew for each row, so an untouched result can be told from a written one.
        std::string result = "keep";
        EXPECT_EQ(ShowTenKeyPad("Value", "", "0", "0", "999999", "0", result), r.result);
        EXPECT_EQ(result, r.text);
    }
    // Cancel.
    prompts.PushAnswer(plat::ui::IDCANCEL);
    std::string result = "5";
    EXPECT_EQ(ShowTenKeyPad("Value", "", "0", "0", "9", "0", result), 2);
    EXPECT_EQ(result, "5");
    // The backend is a local object, so it is unhooked before it goes out of scope.
    plat::ui::SetPromptBackend(nullptr);
}
