// The Sensor Setting dialog and its command: paging, locked rows, chamber
// systems, data folders, Cancel and OK.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QWidget>
#include <cstring>

#include "app/varnix_app.h"
#include "mainframe/sensor_setting_dialog.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

// Drives the Sensor Setting command without a user. run() queues a callback with the scripted
// prompt backend, then starts RunSensorSetting; the backend hands the open dialog to the callback,
// whose return value ends it as OK or Cancel. Afterwards the tests compare the app's sensor
// entries, the profile file and the sensor numbers recorded by the connect hook. Sensor numbers
// start at 1 and run to 32, shown on two pages of 16 rows, so a row on the second page stands for
// row + 16.
class SensorSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("setting");
        app = std::make_unique<CVarnixMVXApp>();
        app->SetProgramFolder(dir);
        profile = std::make_unique<plat::RegistryProfile>(dir + "profile.ini");
        // A sensor's Type is an index into this list, so 2 means LPX7-538K and 3 means LPX410.
        const char* names[] = {"TVL083", "PNQ200", "LPX7-538K", "LPX410", "QMA100"};
        for (int i = 0; i < 5; ++i)
            std::strcpy(app->SensorTypes[i].name, names[i]);
        app->SensorTypeCount = 5;
        // Every sensor starts unchecked with a known folder, so what a test finds changed came
        // from its own settings or from the dialog.
        for (int s = 1; s <= 32; ++s) {
            app->Sensor[s].Type = 0;
            app->Sensor[s].Start = 0;
            app->Sensor[s].Check = 0;
            app->Sensor[s].SaveFolder = "/old/";
        }
    }
    // The backend is a fixture member, so the global pointer to it has to be removed before the
    // fixture goes away.
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }

    // Runs the command; `work` operates the open dialog and returns its end code.
    int run(std::function<int(CDlgStartUp&)> work) {
        // The action must be queued before the command starts, because the dialog opens and ends
        // inside that call. The reference cast throws if some other dialog turns up.
        prompts.PushDialogAction([work](QDialog& d) { return work(dynamic_cast<CDlgStartUp&>(d)); });
        SensorSettingHooks h;
        // The hook only records the number and leaves Link.Connected alone, so a test can run the
        // command again without finding rows locked by the previous run.
        h.connectSensor = [this](int s) { connected.push_back(s); };
        h.dispatchOneMessage = [this] { ++dispatched; };
        return RunSensorSetting(*app, *profile, h);
    }
    static bool enabled(CDlgStartUp& d, int id) { return d.IsDlgItemEnabled(id); }

    plat::ui::ScriptedBackend prompts;
    std::string dir;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<plat::RegistryProfile> profile;
    std::vector<int> connected;
    int dispatched = 0;
};

}  // namespace

TEST_F(SensorSettingTest, OkConnectsCheckedSensorsInOrderAcrossPagesAndWritesAllSections) {
    app->Link[5].Connected = 1;
    app->Sensor[5].Check = 1;
    int rc = run([](CDlgStartUp& d) {
        // Page numbers count from 0.
        EXPECT_EQ(d.m_nPage, 0);
        EXPECT_EQ(d.GetDlgItemText(CDlgStartUp::CheckId(1)), "Sensor  1   ");
        uitest::click(&d, CDlgStartUp::CheckId(3));
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::TypeId(3)));
        uitest::chooseItem(&d, CDlgStartUp::TypeId(3), 2);    // LPX7-538K
        uitest::chooseItem(&d, CDlgStartUp::StartId(3), 2);   // start measurement.
        // A connected sensor's row is locked.
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(5)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::TypeId(5)));
        // Only the check and type of a connected sensor are locked; its data folder can still be
        // chosen.
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::SelectId(5)));
        uitest::click(&d, 2438);  // page 2
        EXPECT_EQ(d.m_nPage, 1);
        EXPECT_EQ(d.GetDlgItemText(CDlgStartUp::CheckId(4)), "Sensor 20   ");
        // Both pages use the same control ids, so row 4 means sensor 4 + 16 = 20 here.
        uitest::click(&d, CDlgStartUp::CheckId(4));  // sensor 20
        uitest::chooseItem(&d, CDlgStartUp::TypeId(4), 3);  // LPX410
        uitest::click(&d, 2437);  // back to page 1: sensor 3 still checked
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgStartUp::CheckId(3)), 1);
        return plat::ui::IDOK;
    });
    EXPECT_EQ(rc, plat::ui::IDOK);
    // Sensor 5 is checked too but already connected, so it is not connected a second time.
    EXPECT_EQ(connected, (std::vector<int>{3, 20}));
    // One message is dispatched for each of the two connected sensors.
    EXPECT_EQ(dispatched, 2);
    EXPECT_EQ(app->Sensor[3].Type, 2);
    EXPECT_EQ(app->Sensor[3].Start, 2);
    EXPECT_EQ(app->Sensor[3].TypeGM, 4);
    EXPECT_EQ(app->Sensor[20].TypeGM, 5);
    // The head family is worked out for unchecked sensors as well: sensor 1 still has Type 0,
    // which is TVL083.
    EXPECT_EQ(app->Sensor[1].TypeGM, 1);  // TVL083
    for (int s = 1; s <= 32; ++s) {
        std::string sec = "Sensor" + std::to_string(s);
        EXPECT_TRUE(profile->has(sec, "Type") && profile->has(sec, "Start") && profile->has(sec, "Check")) << s;
    }
    EXPECT_EQ(profile->getInt("Sensor20", "Check", 0), 1);
}

TEST_F(SensorSettingTest, PageButtonsShowDarkTrianglesOnTheButtonFace) {
    QImage up, down;
    run([&](CDlgStartUp& d) {
        auto face = [&](int id) {
            // A control that is missing or not a button yields a null image, whose size then fails
            // the assertions below before a pixel is read.
            auto* b = qobject_cast<QAbstractButton*>(d.GetDlgItem(id));
            return b ? b->icon().pixmap(15, 20).toImage() : QImage();
        };
        up = face(2437);
        down = face(2438);
        return plat::ui::IDCANCEL;
    });
    ASSERT_EQ(up.size(), QSize(15, 20));
    ASSERT_EQ(down.size(), QSize(15, 20));
    const QRgb faceColour = qRgb(240, 240, 240);
    // The mask drops the alpha byte so that only the colour is compared. The sample points for the
    // two arrows mirror each other about row 9: 11 against 7, and 6 against 12.
    EXPECT_EQ(up.pixel(0, 0) & 0xFFFFFF, faceColour & 0xFFFFFF);
    EXPECT_EQ(up.pixel(7, 11) & 0xFFFFFF, 0u);    // inside the upward triangle
    EXPECT_EQ(up.pixel(2, 6) & 0xFFFFFF, faceColour & 0xFFFFFF);  // above its left base corner
    EXPECT_EQ(down.pixel(7, 7) & 0xFFFFFF, 0u);
    EXPECT_EQ(down.pixel(2, 12) & 0xFFFFFF, faceColour & 0xFFFFFF);
}

TEST_F(SensorSettingTest, UncheckingDisablesTheRowAndTheSensorIsNotConnected) {
    app->Sensor[2].Check = 1;
    run([](CDlgStartUp& d) {
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::StartId(2)));
        uitest::click(&d, CDlgStartUp::CheckId(2));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::StartId(2)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::TypeId(2)));
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(connected.empty());
    // The cleared box reaches the app's own entry only through OK; the Cancel test below shows the
    // other side.
    EXPECT_EQ(app->Sensor[2].Check, 0);
}

TEST_F(SensorSettingTest, CancelKeepsTheFolderAndTheStartOptionButNothingElse) {
    app->StartUpDialog = 1;
    int rc = run([this](CDlgStartUp& d) {
        // The answer has to be waiting before the click, since the click opens the folder chooser.
        prompts.PushChooserAnswer(plat::ui::ChooserResult{true, {"/data/run"}, 0});
        uitest::click(&d, CDlgStartUp::SelectId(1));
        uitest::click(&d, 1064);  // "When starting, this dialog is displayed." off
        uitest::click(&d, CDlgStartUp::CheckId(4));
        return plat::ui::IDCANCEL;
    });
    EXPECT_EQ(rc, plat::ui::IDCANCEL);
    EXPECT_EQ(app->Sensor[1].SaveFolder, "/data/run/");  // separator appended
    EXPECT_EQ(app->StartUpDialog, 0);
    // The click on row 4 changed only the dialog's own state, which Cancel discards.
    EXPECT_EQ(app->Sensor[4].Check, 0);
    EXPECT_TRUE(connected.empty());
    EXPECT_FALSE(profile->has("Sensor1", "Type"));
}

TEST_F(SensorSettingTest, ChosenFolderWithSeparatorIsKeptAndCancelledBrowserChangesNothing) {
    run([this](CDlgStartUp& d) {
        // Answers are used in the order they were queued: the accepted root folder goes to sensor
        // 2, the cancelled chooser to sensor 3. The root already ends in a separator, so it must
        // not become two.
        prompts.PushChooserAnswer(plat::ui::ChooserResult{true, {"/"}, 0});
        prompts.PushChooserAnswer(plat::ui::ChooserResult{false, {}, 0});
        uitest::click(&d, CDlgStartUp::SelectId(2));
        uitest::click(&d, CDlgStartUp::SelectId(3));
        return plat::ui::IDOK;
    });
    EXPECT_EQ(app->Sensor[2].SaveFolder, "/");
    EXPECT_EQ(app->Sensor[3].SaveFolder, "/old/");
}

TEST_F(SensorSettingTest, PlcModeWithoutClusterLocksRowsAndFollowsTheChamberSystem) {
    app->PlcFlag = 1;
    app->ChamberSystem = 3;  // S3/ST: rows 1 and 4
    app->Sensor[20].Check = 1;  // unreachable in this mode
    run([](CDlgStartUp& d) {
        EXPECT_FALSE(d.IsDlgItemVisible(2437));
        EXPECT_FALSE(d.IsDlgItemVisible(2438));
        EXPECT_TRUE(d.IsDlgItemVisible(1622));
        EXPECT_EQ(d.GetCurSel(1622), 3);
        EXPECT_EQ(d.GetDlgItemText(CDlgStartUp::CheckId(1)), "Sensor &1");  // template texts stay
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(1)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(2)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(3)));
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(4)));
        for (int row = 5; row <= 16; ++row)
            EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(row))) << row;
        // Called directly because the page buttons are hidden in this mode; the page must stay at
        // 0.
        d.OnNextPage();
        EXPECT_EQ(d.m_nPage, 0);
        uitest::click(&d, CDlgStartUp::CheckId(1));
        EXPECT_EQ(d.m_nCheck[1], 1);
        // Another chamber system clears rows 1-4 first.
        uitest::chooseItem(&d, 1622, 2);
        // The list index is the chamber system number itself. System 2 opens row 2 but not row 3,
        // and the check made under system 3 is gone.
        EXPECT_EQ(d.m_nChamberSystem, 2);
        EXPECT_EQ(d.m_nCheck[1], 0);
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgStartUp::CheckId(1)), 0);
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(2)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(3)));
        return plat::ui::IDOK;
    });
    EXPECT_EQ(app->ChamberSystem, 2);
    EXPECT_TRUE(connected.empty());  // sensor 20 cannot be reached here
}

TEST_F(SensorSettingTest, ChamberSystemIsFixedWhileAnySensorIsConnected) {
    app->PlcFlag = 1;
    // Sensor 30 has no row that can be reached in this mode, so the lock must consider all links
    // and not just the rows on show.
    app->Link[30].Connected = 1;
    run([](CDlgStartUp& d) {
        EXPECT_FALSE(d.IsDlgItemEnabled(1622));
        return plat::ui::IDCANCEL;
    });
}

TEST_F(SensorSettingTest, ClusterModeLocksSensorsWithoutAChamberName) {
    app->PlcFlag = 1;
    app->ClusterFlag = 1;
    app->ChamberNames[1] = "PM1";
    // Names are indexed by sensor number, so this one appears on the second page in row 18 - 16 =
    // 2.
    app->ChamberNames[18] = "LL";
    app->Sensor[2].Check = 1;  // no chamber name: locked and not connected
    run([](CDlgStartUp& d) {
        EXPECT_EQ(d.GetDlgItemText(CDlgStartUp::CheckId(1)), "Sensor  1   PM1");
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(1)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(2)));
        // The stored check of a locked sensor is not shown either.
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgStartUp::CheckId(2)), 0);
        uitest::click(&d, 2438);
        EXPECT_EQ(d.GetDlgItemText(CDlgStartUp::CheckId(2)), "Sensor 18   LL");
        EXPECT_TRUE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(2)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CDlgStartUp::CheckId(3)));
        uitest::click(&d, CDlgStartUp::CheckId(2));
        return plat::ui::IDOK;
    });
    EXPECT_EQ(connected, (std::vector<int>{18}));
}

TEST_F(SensorSettingTest, ValuesOutsideTheListsLeaveTheBoxesEmptyAndUnchanged) {
    // Only five types exist, so 12 selects nothing. OK must then leave the stored number alone
    // instead of writing back the -1 of an empty box.
    app->Sensor[1].Type = 12;
    app->Sensor[1].Start = 5;
    run([](CDlgStartUp& d) {
        EXPECT_EQ(d.GetCurSel(CDlgStartUp::TypeId(1)), -1);
        EXPECT_EQ(d.GetCurSel(CDlgStartUp::StartId(1)), -1);
        EXPECT_EQ(d.GetCount(CDlgStartUp::TypeId(1)), 5);  // the template's items are replaced
        return plat::ui::IDOK;
    });
    EXPECT_EQ(app->Sensor[1].Type, 12);
    EXPECT_EQ(app->Sensor[1].Start, 5);
}

TEST(HeadFamily, FromTheTypeName) {
    // The letters LPX alone do not decide, as LPX7-538K gives 4 and the other two give 5. The
    // second argument is the value returned when the name matches no family, as with QMA100 and
    // the empty name.
    EXPECT_EQ(HeadFamilyFromTypeName("LPX7-538K", 9), 4);
    EXPECT_EQ(HeadFamilyFromTypeName("LPX410", 9), 5);
    EXPECT_EQ(HeadFamilyFromTypeName("LPX520", 9), 5);
    EXPECT_EQ(HeadFamilyFromTypeName("TVL083", 9), 1);
    EXPECT_EQ(HeadFamilyFromTypeName("PNQ1", 9), 2);
    EXPECT_EQ(HeadFamilyFromTypeName("WDZ", 9), 3);
    EXPECT_EQ(HeadFamilyFromTypeName("QMA100", 9), 9);
    EXPECT_EQ(HeadFamilyFromTypeName("", 3), 3);
}

// A locked row is never connected, also when its page was never shown.
TEST_F(SensorSettingTest, LockedRowsOnTheUnshownPageAreNotConnected) {
    // Sensors 1 and 30 get chamber names below and 20 gets none. With the cluster or CC-Link flag
    // set, the missing name locks 20; in PLC mode without cluster its number alone does.
    struct Case {
        int plc, cluster, ccLink;
        std::vector<int> stored;    // sensors with a stored Check=1
        std::vector<int> expected;  // connected by OK (page 2 never opened)
    } cases[] = {
        {1, 1, 0, {1, 20}, {1}},      // sensor 20 has no chamber name
        {0, 0, 1, {1, 20, 30}, {1, 30}},
        {1, 0, 0, {1, 20}, {1}},      // PLC without cluster: sensors 1-4 only
        {0, 0, 0, {1, 20}, {1, 20}},  // no plant link: nothing is locked
    };
    for (const Case& c : cases) {
        app->PlcFlag = c.plc;
        app->ClusterFlag = c.cluster;
        app->CCLinkFlg = c.ccLink;
        app->ChamberSystem = 1;
        // The app is shared by all the cases and OK writes into it, so checks and names are
        // cleared before each one.
        for (int s = 1; s <= 32; ++s) {
            app->Sensor[s].Check = 0;
            app->ChamberNames[std::size_t(s)].clear();
        }
        app->ChamberNames[1] = "PM1";
        app->ChamberNames[30] = "PM30";
        for (int s : c.stored)
            app->Sensor[s].Check = 1;
        connected.clear();
        // OK is returned at once, so the locks for the second page must take effect without that
        // page having been drawn.
        run([](CDlgStartUp&) { return plat::ui::IDOK; });
        EXPECT_EQ(connected, c.expected) << c.plc << c.cluster << c.ccLink;
        // A stored check that was refused must also be saved as 0, or it would return at the next
        // start. The default of -1 tells a missing entry from a saved 0.
        for (int s : c.stored)
            if (std::find(c.expected.begin(), c.expected.end(), s) == c.expected.end())
                EXPECT_EQ(profile->getInt("Sensor" + std::to_string(s), "Check", -1), 0) << s;
    }
}
