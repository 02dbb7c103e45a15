// The "PLC Com Error" window and the main window's link-lost messages.
#include <gtest/gtest.h>

#include <QPointer>
#include <cstdlib>

#include "plant/dlg_plc_err.h"
#include "plant/plc_interface.h"
#include "resources/mainframe_resources.h"
#include "tests/support/ui_test_util.h"

// Pins the identifiers, texts and layout of the window. The click test below relies on control 1
// being the OK button. The ASSERT lines stop the test before a control that was not found is used.
TEST(PlcErrorWindow, TemplateIs268) {
    const auto& t = res::PlcErrorTemplate();
    EXPECT_EQ(t.id, 268);
    EXPECT_EQ(t.caption, "PLC Com Error");
    EXPECT_EQ(t.fontFace, "MS Sans Serif");
    EXPECT_EQ(t.fontPoint, 8);
    EXPECT_EQ(t.cx, 187);
    EXPECT_EQ(t.cy, 60);
    ASSERT_EQ(t.controls.size(), 2u);
    const auto* ok = t.find(1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text, "OK");
    EXPECT_EQ(std::tie(ok->x, ok->y, ok->cx, ok->cy), std::make_tuple(130, 39, 50, 14));
    const auto* text = t.find(1592);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Static");
    EXPECT_EQ(std::tie(text->x, text->y, text->cx, text->cy), std::make_tuple(7, 14, 173, 17));
}

TEST(PlcErrorWindow, OkHidesAndDestroyDeletes) {
    // A QPointer becomes null when its object is deleted, which lets the test tell a hidden window
    // from a destroyed one.
    QPointer<CDlgPlcErr> w = new CDlgPlcErr;
    w->m_strMessage = "Connection with PLC is not established.";
    ASSERT_TRUE(w->CreateAndShow(nullptr));
    EXPECT_EQ(w->MessageText(), "Connection with PLC is not established.");
    EXPECT_TRUE(w->isVisible());
    // A picture is written only if the environment variable names a folder; an ordinary run leaves
    // no file.
    if (const char* dir = std::getenv("CORVANE_SCREENSHOTS"))
        uitest::grabToPng(w, std::string(dir) + "/plc-com-error.png");
    uitest::click(w, 1);
    // Runs pending deletions first. Without this a window already marked for deletion would still
    // look alive in the next check.
    uitest::flushDeletes();
    ASSERT_TRUE(w);               // hidden, not destroyed
    EXPECT_FALSE(w->isVisible());
    w->close();                   // the close box hides too
    uitest::flushDeletes();
    ASSERT_TRUE(w);
    w->DestroyWindow();
    uitest::flushDeletes();
    EXPECT_FALSE(w);              // the object went with its window
}

#include <memory>

#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "mainframe/private_messages.h"
#include "platform/core/registry_profile.h"
#include "tests/support/test_env.h"

// The main window's link-lost messages show the window and set the link's
// flag, which the measurement permission reads; restored takes both back.
TEST(PlcErrorWindow, LinkLostMessagesReachTheWindowAndTheLink) {
    std::string dir = testenv::makeTempDir("plcframe");
    auto app = std::make_unique<CVarnixMVXApp>();
    app->SetProgramFolder(dir);
    app->PlcFlag = 1;
    plat::RegistryProfile profile(dir + "profile.ini");
    app->Profile = &profile;
    CPLCinterface link(*app);
    // The frame is given only the application, so the link has to be reachable through the global
    // pointer before the messages are sent.
    SetThePlcLink(&link);
    {
        // The inner scope destroys the frame while the link and the global pointer to it are still
        // valid.
        CMainFrame frame(*app);
        frame.SetProfile(&profile);
        ASSERT_TRUE(frame.LoadFrame());
        frame.SendMessage(mf::WM_PLC_LINK_LOST, 0, 0);
        EXPECT_EQ(link.m_bPlcLinkLost.load(), 1);
        ASSERT_TRUE(frame.m_pPlcErrorMsg);
        EXPECT_TRUE(frame.m_pPlcErrorMsg->isVisible());
        EXPECT_EQ(frame.m_pPlcErrorMsg->GetWindowText(), "PLC Com Error");
        frame.SendMessage(mf::WM_PLC_LINK_RESTORED, 0, 0);
        // Lets a pending deletion of the window finish before the pointer is checked.
        uitest::flushDeletes();
        EXPECT_EQ(link.m_bPlcLinkLost.load(), 0);
        EXPECT_FALSE(frame.m_pPlcErrorMsg);
    }
    SetThePlcLink(nullptr);
}
