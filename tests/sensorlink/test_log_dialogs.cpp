/*
 * Drives the communication log settings from the outside: a scripted prompt backend answers the
 * boxes and types into the dialog while OnCommLogSettings runs, then the tests read the flags and
 * limits it left behind. Free space comes from a callback and sets the upper end of the permitted
 * range. The host and Tavik flags decide which of three dialogs opens. Answers must be queued
 * before the call, because it returns only after its prompts are done.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/varnix_app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"
#include "sensorlink/log_condition_dialogs.h"

using namespace sensorlink;
namespace ui = plat::ui;

namespace {

// Starts with a 12 MB sensor log limit and 10 GB free. The context points into the fixture, so
// what the function writes through eLogFlag and eLogDirSize shows up in eLogFlag and eLogSize.
class LogDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::SetPromptBackend(&prompts);
        app = std::make_unique<CVarnixMVXApp>();
        app->ProgramFolder = "/";
        app->QLogFlag = 1;
        app->QLogDirSize = 12000000;
        // Reads the member at call time, so a test may change or reset `free` after SetUp; an
        // empty value means the space is unknown.
        ctx.freeSpace = [this](const std::string&) { return free; };
        ctx.eLogFlag = &eLogFlag;
        ctx.eLogDirSize = &eLogSize;
    }
    // The backend is global and `prompts` dies with the fixture, so it is unhooked first.
    void TearDown() override { ui::SetPromptBackend(nullptr); }

    // Types `text` into an edit of the open dialog and presses OK.
    void typeAndOk(int editId, const std::string& text) {
        // The action runs later, when the dialog opens, so it copies its arguments.
        prompts.PushDialogAction([editId, text](QDialog& d) {
            dynamic_cast<ui::Dialog&>(d).SetDlgItemText(editId, text);
            return ui::IDOK;
        });
    }
    std::vector<std::string> boxCaptions() const {
        std::vector<std::string> out;
        for (const auto& r : prompts.Records())
            if (r.kind == ui::PromptRecord::Kind::Box)
                out.push_back(r.caption);
        return out;
    }
    // Gives the first dialog on record, or 0 when none was shown; a test that opens two must clear
    // the records in between.
    int dialogShown() const {
        for (const auto& r : prompts.Records())
            if (r.kind == ui::PromptRecord::Kind::Dialog)
                return r.dialogId;
        return 0;
    }

    ui::ScriptedBackend prompts;
    std::unique_ptr<CVarnixMVXApp> app;
    CommLogSettingsContext ctx;
    std::optional<std::uint64_t> free = 10000000000ull;  // 10 GB: up to 1000.000 MB
    int eLogFlag = 1;
    std::uint64_t eLogSize = 3000000;
};

}  // namespace

// Digits beyond a thousandth of a megabyte are cut, not rounded: 1234567 gives 1.234. Text without
// a number and negative text read as 0 bytes.
TEST(LogDialogTexts, MegabyteTexts) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    for (const Case c : {Case{999, "0.000"}, Case{1000, "0.001"}, Case{2001, "0.002"}, Case{12345, "0.012"},
                         Case{123456, "0.123"}, Case{1234567, "1.234"}, Case{12000000000ull, "12000.000"}})
        EXPECT_EQ(BytesToMBText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(MBTextToBytes("0.5"), 500000u);
    EXPECT_EQ(MBTextToBytes("12"), 12000000u);
    EXPECT_EQ(MBTextToBytes("abc"), 0u);
    EXPECT_EQ(MBTextToBytes("-3"), 0u);
}

TEST_F(LogDialogTest, NewLimitWithinTheRangeIsTaken) {
    typeAndOk(kSensorGroup.edit, "5");
    EXPECT_EQ(OnCommLogSettings(*app, ctx), ui::IDOK);
    EXPECT_EQ(dialogShown(), kDlgLogCondition);
    EXPECT_EQ(app->QLogDirSize, 5000000);
    EXPECT_TRUE(boxCaptions().empty());
}

// The upper end is a tenth of the free space. 12 typed over 12.000 is the same 12,000,000 bytes,
// so it passes although it lies above 5 MB.
TEST_F(LogDialogTest, UnchangedLimitSkipsTheRangeCheck) {
    free = 50000000;  // range up to 5.000 MB, the limit reads 12.000
    typeAndOk(kSensorGroup.edit, "12");
    EXPECT_EQ(OnCommLogSettings(*app, ctx), ui::IDOK);
    EXPECT_EQ(app->QLogDirSize, 12000000);
}

TEST_F(LogDialogTest, LimitOutsideTheRangeIsRefused) {
    typeAndOk(kSensorGroup.edit, "9999");
    // OK was pressed, yet the refused value makes the call report a cancel.
    EXPECT_EQ(OnCommLogSettings(*app, ctx), ui::IDCANCEL);
    EXPECT_EQ(boxCaptions(), std::vector<std::string>{"Input error"});
    EXPECT_EQ(app->QLogDirSize, 12000000);
}

TEST_F(LogDialogTest, UnknownFreeSpaceAsksAndNoKeepsThePreviousLimit) {
    free.reset();
    // The script follows the order of the prompts: error box, dialog, question.
    prompts.PushAnswer(ui::IDOK);  // the free-space error box
    typeAndOk(kSensorGroup.edit, "3");
    prompts.PushAnswer(ui::IDNO);  // keep the typed value? no
    EXPECT_EQ(OnCommLogSettings(*app, ctx), ui::IDOK);
    EXPECT_EQ(boxCaptions(), (std::vector<std::string>{"The remainder capacity check error", "Confirmation"}));
    EXPECT_EQ(app->QLogDirSize, 12000000);
    // The box names the program folder's file system by its mount point.
    EXPECT_EQ(prompts.Records().front().text, "The failed in the remainder capacity check of /.");
}

TEST_F(LogDialogTest, TooLittleFreeSpaceSwitchesLogsOff) {
    // No dialog action is queued, since the function must give up before opening one; it returns
    // 0, and with Tavik on the second log's flag is cleared as well.
    free = 20000;
    app->TavikFlag = 1;
    EXPECT_EQ(OnCommLogSettings(*app, ctx), 0);
    EXPECT_EQ(boxCaptions(), std::vector<std::string>{"Empty capacity error"});
    EXPECT_EQ(app->QLogFlag, 0);
    EXPECT_EQ(eLogFlag, 0);
    EXPECT_EQ(dialogShown(), 0);
}

TEST_F(LogDialogTest, HostLinkDialogsAndTheNoSaveSwitch) {
    app->HostCOMFlag = 1;
    int handedFlag = -1;
    ctx.setHostLineLog = [&](int flag, std::uint64_t) { handedFlag = flag; };
    prompts.PushDialogAction([](QDialog& d) {
        auto& dlg = dynamic_cast<ui::Dialog&>(d);
        // These checks sit inside the action because the controls exist only while the dialog is
        // open. The click and the change of the radio marks are sent as two steps.
        EXPECT_TRUE(dlg.IsDlgItemEnabled(kHostGroup.edit));
        dlg.Notify(kHostGroup.noSave, ui::Notification::Clicked);
        dlg.CheckRadioButton(kHostGroup.noSave, kHostGroup.save, kHostGroup.noSave);
        EXPECT_FALSE(dlg.IsDlgItemEnabled(kHostGroup.edit));
        EXPECT_FALSE(dlg.IsDlgItemEnabled(kHostGroup.range));
        return ui::IDOK;
    });
    EXPECT_EQ(OnCommLogSettings(*app, ctx), ui::IDOK);
    EXPECT_EQ(dialogShown(), kDlgLogCondition2);
    EXPECT_EQ(app->HLogFlag, 0);
    EXPECT_EQ(handedFlag, 0);

    // Without this, dialogShown would still find the first dialog.
    prompts.ClearRecords();
    app->TavikFlag = 1;
    typeAndOk(kTavikGroup.edit, "7");
    EXPECT_EQ(OnCommLogSettings(*app, ctx), ui::IDOK);
    EXPECT_EQ(dialogShown(), kDlgLogCondition3);
    EXPECT_EQ(eLogSize, 7000000u);
}
