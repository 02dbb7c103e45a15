// "Select Measurement mode" offscreen: which choices it offers, what OK
// returns, and its picture when CORVANE_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/prompts.h"
#include "sensorwindow/mode_dialog.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using namespace sensorwindow;
using plat::ui::IDOK;

namespace {

// Runs the real dialog without a user: a scripted backend takes the place of the prompt layer, and
// a test queues a lambda that acts on the dialog while DoModal runs. The lambda's return value
// becomes DoModal's result, so the action must be queued before DoModal is called. Inputs go in
// through the dialog's members beforehand, and the same members are read back afterwards.
class ModeDialogUi : public ::testing::Test {
protected:
    void SetUp() override { plat::ui::SetPromptBackend(&prompts); }
    // The backend is registered by address and is a member of the fixture, so it is taken out
    // before the fixture is destroyed.
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }
    plat::ui::ScriptedBackend prompts;
};

TEST_F(ModeDialogUi, OffersWhatIsAllowed) {
    struct Case {
        int allowed, mode;
        bool local, remote;   // enabled
    };
    // Allowed 1 enables local only and 2 enables both, while 0 and the out-of-range 7 enable
    // neither. The row {1, 1} shows that the current mode stays checked even when its button is
    // disabled.
    for (const Case& c : {Case{0, 1, false, false}, Case{1, 1, true, false}, Case{2, 0, true, true},
                          Case{7, 0, false, false}}) {
        CDlgSelectMesMode dlg;
        dlg.m_nAllowed = c.allowed;
        dlg.m_nMode = c.mode;
        // Preset to 1 on purpose: the box must still open unchecked with the member back at 0, so
        // an old choice is not carried over.
        dlg.m_bOtherSensors = 1;
        prompts.PushDialogAction([&c](QDialog& q) {
            auto& d = dynamic_cast<CDlgSelectMesMode&>(q);
            EXPECT_EQ(d.IsDlgItemEnabled(IDC_MODE_LOCAL), c.local) << c.allowed;
            EXPECT_EQ(d.IsDlgItemEnabled(IDC_MODE_REMOTE), c.remote) << c.allowed;
            EXPECT_EQ(d.IsDlgButtonChecked(c.mode == 1 ? IDC_MODE_REMOTE : IDC_MODE_LOCAL), 1) << c.allowed;
            EXPECT_EQ(d.IsDlgButtonChecked(IDC_MODE_OTHER_SENSORS), 0);
            EXPECT_EQ(d.m_bOtherSensors, 0);
            return IDOK;
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nMode, c.mode) << "OK returns the unchanged mode";
        EXPECT_EQ(dlg.m_bOtherSensors, 0);
    }
}

TEST_F(ModeDialogUi, OnlyLocalLeavesOnlyLocalChecked) {
    CDlgSelectMesMode dlg;
    dlg.m_nAllowed = 1;
    dlg.m_nMode = 1;
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgSelectMesMode&>(q);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_MODE_REMOTE), 1);
        // Remote starts checked but is not allowed here. Choosing local must uncheck it, so mode 1
        // goes in and mode 0 comes out.
        uitest::click(&d, IDC_MODE_LOCAL);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_MODE_LOCAL), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_MODE_REMOTE), 0);
        uitest::click(&d, IDC_MODE_OTHER_SENSORS);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nMode, 0);
    EXPECT_EQ(dlg.m_bOtherSensors, 1);
}

TEST_F(ModeDialogUi, BothOffered) {
    CDlgSelectMesMode dlg;
    dlg.m_nAllowed = 2;
    dlg.m_nMode = 0;
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgSelectMesMode&>(q);
        uitest::click(&d, IDC_MODE_REMOTE);
        uitest::click(&d, IDC_MODE_OTHER_SENSORS);
        // The second click takes back the first, so OK must return 0 for the other sensors.
        uitest::click(&d, IDC_MODE_OTHER_SENSORS);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nMode, 1);
    EXPECT_EQ(dlg.m_bOtherSensors, 0);
}

TEST_F(ModeDialogUi, Screenshot) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    // The file name is appended to this string directly, hence the slash added to the folder from
    // the environment.
    const std::string dir = out ? std::string(out) + "/" : testenv::makeTempDir("modeshot");
    CDlgSelectMesMode dlg;
    dlg.m_nAllowed = 2;
    dlg.m_nMode = 1;
    prompts.PushDialogAction([&dir](QDialog& d) {
        uitest::click(&d, IDC_MODE_OTHER_SENSORS);
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&d, dir + "select-measurement-mode.png"));
        return plat::ui::IDCANCEL;
    });
    dlg.DoModal();
}

}  // namespace
