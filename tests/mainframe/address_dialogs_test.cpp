// "Select COM IP Address" through the main window's command, and "Variable IP
// Address Setting": pages, choices, Cancel, the host COM port list and probe,
// the default address and octet checks.
#include <gtest/gtest.h>

#include <QComboBox>

#include "app/varnix_app.h"
#include "mainframe/address_dialogs.h"
#include "mainframe/main_frame.h"
#include "platform/ui/prompts.h"
#include "resources/address_dialog_resources.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

// The address the caller takes from the dialog's four octets, first octet highest.
std::uint32_t enteredAddress(const CDlgOrigIpAddSet& d) {
    // Each octet is widened before its shift, so a first octet of 128 or more stays clear of a
    // sign bit. Octets 10, 0, 0, 255 give 0x0A0000FF. Nothing is masked: an octet above 255 would
    // spill into its neighbour's bits.
    return (std::uint32_t(d.m_nOctet[0]) << 24) | (std::uint32_t(d.m_nOctet[1]) << 16) |
           (std::uint32_t(d.m_nOctet[2]) << 8) | d.m_nOctet[3];
}

// Drives the dialog through the frame's command with scripted prompts. Sensors count from 1 and
// the address arrays from 0, so sensor 5 is index 4. Tests set the app's fields first, then call
// run(), then read what OK or Cancel left in the app.
class ComSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("comsel");
        app = std::make_unique<CVarnixMVXApp>();
        app->SetProgramFolder(dir);
        app->Initialised = 1;
        for (int s = 1; s <= 32; ++s) {
            const std::size_t i = std::size_t(s - 1);
            app->Address.sSensor[i] = CVarnixMVXApp::DefaultSensorAddress(s);
            app->Address.oSensor[i] = 0x0A000000u + std::uint32_t(s);
            app->Address.IpTypeSensor[i] = 0;
            app->Address.Effective[i] = app->Address.sSensor[i];
        }
        frame = std::make_unique<CMainFrame>(*app);
        ASSERT_TRUE(frame->LoadFrame());
        // Both hooks capture the fixture and read its members when called, so a test can change
        // `devices` or `heldPort` after SetUp, even between two runs.
        frame->FrameDialogs().deviceNames = [this] { return devices; };
        frame->AppCommands().Settings().testComPort = [this](int p) {
            probed.push_back(p);
            return p != heldPort;
        };
    }
    void TearDown() override {
        // The frame was built on the app and runs with the scripted backend, so it goes first. The
        // backend pointer is then cleared before `prompts` itself is destroyed.
        frame.reset();
        plat::ui::SetPromptBackend(nullptr);
    }
    // Runs the command with `work` operating the dialog; returns the end code given.
    void run(std::function<int(CDlgComSelect5&)> work) {
        // The action is queued before the command, because the dialog runs inside RunCommand. The
        // reference cast throws if another kind of dialog opens. A failed ASSERT here leaves only
        // this helper, and the calling test goes on.
        prompts.PushDialogAction([work](QDialog& d) { return work(dynamic_cast<CDlgComSelect5&>(d)); });
        ASSERT_TRUE(frame->RunCommand(32806));
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box)
                out.push_back(r.caption + "|" + r.text);
        return out;
    }
    // Row numbers are those of the visible page and are reused on page two: row 4 is sensor 4 on
    // the first page and sensor 20 on the second, 16 further on.
    static const res::ComSelectRowIds& row(int r) { return res::ComSelectRow(r); }

    plat::ui::ScriptedBackend prompts;
    std::string dir;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::string> devices{"COM1", "COM3"};
    std::vector<int> probed;
    // Matches no port number, so the probe succeeds until a test names a port.
    int heldPort = -1;
};

}  // namespace

TEST(DottedAddress, TextAndBack) {
    EXPECT_EQ(DottedAddress(0xC0A80A11u), "192.168.10.17");
    EXPECT_EQ(DottedAddress(0), "0.0.0.0");
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {{"192.168.10.17", true, 0xC0A80A11u}, {"255.255.255.255", true, 0xFFFFFFFFu},
                          {"1.2.3", false, 0},  {"1.2.3.256", false, 0}, {"1.2.3.4.", false, 0},
                          {"a.b.c.d", false, 0}, {"", false, 0},         {"1..3.4", false, 0}};
    for (const auto& c : cases) {
        // A marker value: after a refused text it must still be 7, which shows that a failed parse
        // leaves the caller's variable alone.
        std::uint32_t v = 7;
        EXPECT_EQ(ParseDottedAddress(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
}

TEST_F(ComSelectTest, VariableSensorSwitchedToFixedAndPageTwoChoicesSurvive) {
    app->Address.IpTypeSensor[4] = 1;
    app->Address.Effective[4] = app->Address.oSensor[4];
    run([](CDlgComSelect5& d) {
        EXPECT_EQ(d.TemplateId(), 292);
        EXPECT_EQ(d.GetDlgItemText(row(5).group), "Sensor5");
        EXPECT_EQ(d.IsDlgButtonChecked(row(5).variable), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(row(5).fixed), 0);
        EXPECT_EQ(d.GetDlgItemText(row(5).fixedEdit), "192.168.10.15");
        EXPECT_EQ(d.GetDlgItemText(row(5).variableEdit), "10.0.0.5");
        uitest::click(&d, row(5).fixed);
        // The choice for sensor 5 is not stored in the app yet. It has to outlive the move to page
        // two and back, as does the choice for sensor 20 made there.
        uitest::click(&d, 2438);
        EXPECT_EQ(d.m_nPage, 1);
        EXPECT_EQ(d.GetDlgItemText(row(4).group), "Sensor20");
        uitest::click(&d, row(4).variable);  // sensor 20
        uitest::click(&d, 2438);              // already on page 2: stays
        EXPECT_EQ(d.m_nPage, 1);
        EXPECT_EQ(d.IsDlgButtonChecked(row(4).variable), 1);
        uitest::click(&d, 2437);
        EXPECT_EQ(d.m_nPage, 0);
        EXPECT_EQ(d.IsDlgButtonChecked(row(5).fixed), 1);
        uitest::click(&d, 2437);  // already on page 1: stays
        EXPECT_EQ(d.m_nPage, 0);
        EXPECT_EQ(d.IsDlgButtonChecked(row(5).fixed), 1);
        return IDOK;
    });
    EXPECT_EQ(app->Address.IpTypeSensor[4], 0);
    EXPECT_EQ(app->Address.Effective[4].load(), app->Address.sSensor[4]);
    EXPECT_EQ(app->Address.IpTypeSensor[19], 1);
    EXPECT_EQ(app->Address.Effective[19].load(), 0x0A000014u);
    EXPECT_EQ(app->Address.sSensor[19], CVarnixMVXApp::DefaultSensorAddress(20));  // texts parse back unchanged
}

TEST_F(ComSelectTest, CancelChangesNothing) {
    // With this flag set the command opens template 293, which has the host port list, instead of
    // 292.
    app->HostCOMFlag = 1;
    app->PORT = 1;
    run([](CDlgComSelect5& d) {
        uitest::click(&d, row(1).variable);
        uitest::chooseItem(&d, res::IDC_HOST_COM_LIST, 1);
        return IDCANCEL;
    });
    EXPECT_EQ(app->Address.IpTypeSensor[0], 0);
    EXPECT_EQ(app->PORT, 1);
    EXPECT_TRUE(probed.empty());
}

TEST_F(ComSelectTest, TypeOtherThanFixedOrVariableShowsNoChoiceAndIsKept) {
    // The effective address matches neither of the sensor's two addresses, so recomputing it on OK
    // would show up below.
    app->Address.IpTypeSensor[2] = 2;
    app->Address.Effective[2] = 0x01020304u;
    run([](CDlgComSelect5& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(row(3).fixed), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(row(3).variable), 0);
        return IDOK;
    });
    EXPECT_EQ(app->Address.IpTypeSensor[2], 2);
    EXPECT_EQ(app->Address.Effective[2].load(), 0x01020304u);
}

TEST_F(ComSelectTest, HostComListSelectsTheExactPort) {
    struct Case {
        std::vector<std::string> devices;
        int port;
        std::vector<std::string> items;
        int selected;
        int portAfterOk;
    };
    // In the first case "COM10" comes before "COM1" and port 1 must select index 1; a prefix match
    // would stop at index 0. The fourth keeps only "COM3": a missing number, port 0, another
    // prefix and lower case are left out. A selection of -1 means that no item is chosen.
    const Case cases[] = {
        {{"COM10", "COM1", "COM3"}, 1, {"10", "1", "3"}, 1, 1},
        {{"COM1", "COM3", "COM10"}, 1, {"1", "3", "10"}, 0, 1},
        {{"COM3", "COM10", "COM1"}, 10, {"3", "10", "1"}, 1, 10},
        {{"COM", "COM0", "LPT1", "com4", "COM3"}, 3, {"3"}, 0, 3},
        {{"COM1", "COM3"}, 7, {"1", "3"}, -1, 7},  // an unlisted port is kept
        {{}, 2, {}, -1, 2},
    };
    app->HostCOMFlag = 1;
    // One app and frame serve all cases, so the port and the probe log are set afresh each time.
    for (const auto& c : cases) {
        devices = c.devices;
        app->PORT = c.port;
        probed.clear();
        run([&c](CDlgComSelect5& d) {
            EXPECT_EQ(d.TemplateId(), 293);
            std::vector<std::string> items;
            for (int i = 0; i < d.GetCount(res::IDC_HOST_COM_LIST); ++i)
                items.push_back(d.GetLBText(res::IDC_HOST_COM_LIST, i));
            EXPECT_EQ(items, c.items) << c.port;
            EXPECT_EQ(d.GetCurSel(res::IDC_HOST_COM_LIST), c.selected) << c.port;
            return IDOK;
        });
        EXPECT_EQ(app->PORT, c.portAfterOk) << c.port;
        // The probe is asked exactly once per OK, and also for a kept port that is not in the
        // list, such as 7.
        EXPECT_EQ(probed, std::vector<int>{c.portAfterOk});
    }
}

TEST_F(ComSelectTest, PortHeldElsewhereFailsTheProbeAndAddressesAreStillStored) {
    app->HostCOMFlag = 1;
    app->PORT = 1;
    heldPort = 3;
    run([](CDlgComSelect5& d) {
        uitest::chooseItem(&d, res::IDC_HOST_COM_LIST, 1);  // "3"
        uitest::click(&d, row(2).variable);
        return IDOK;
    });
    // The refused port 3 is not stored, yet the variable choice for sensor 2 is: a failed probe
    // does not undo the address part of OK.
    EXPECT_EQ(app->PORT, 1);
    ASSERT_EQ(boxes(), std::vector<std::string>{"COM port select|The COM3 port cannot be used."});
    EXPECT_EQ(app->Address.IpTypeSensor[1], 1);
}

TEST_F(ComSelectTest, WhileTheHostLineIsOpenThePortStaysWithoutAMessage) {
    app->HostCOMFlag = 1;
    app->PORT = 1;
    app->HostPortOpen = 1;
    run([](CDlgComSelect5& d) {
        uitest::chooseItem(&d, res::IDC_HOST_COM_LIST, 1);
        // Row 16 is the last of page one, index 15 in the arrays.
        uitest::click(&d, row(16).variable);
        return IDOK;
    });
    EXPECT_EQ(app->PORT, 1);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(app->Address.IpTypeSensor[15], 1);
}

TEST(ComSelectPorts, DeviceNamesToPorts) {
    std::vector<std::string> many;
    for (int i = 1; i <= 300; ++i)
        many.push_back("COM" + std::to_string(i));
    // Only the number of ports is checked here, not which of the 300 names are dropped.
    EXPECT_EQ(CDlgComSelect6::PortsFromDeviceNames(many).size(), 255u);
    // Digits are read up to the first other character, so "COM12x" gives 12, while "COMx" gives
    // nothing. The order of the names is kept, not sorted.
    EXPECT_EQ(CDlgComSelect6::PortsFromDeviceNames({"COM12x", "COMx", "COM7"}), (std::vector<int>{12, 7}));
}

// --- "Variable IP Address Setting" ---------------------------------------------------------

class OrigIpTest : public ::testing::Test {
protected:
    void SetUp() override { plat::ui::SetPromptBackend(&prompts); }
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }
    plat::ui::ScriptedBackend prompts;
};

TEST_F(OrigIpTest, DefaultForSensorSevenEndsIn17) {
    CDlgOrigIpAddSet dlg;
    dlg.m_nSensor = 7;
    // Differs from the default in all four octets, so the result can only match if the button
    // replaced each one.
    dlg.m_nOctet = {10, 1, 2, 3};
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgOrigIpAddSet&>(q);
        EXPECT_EQ(d.GetDlgItemText(1773), "Sensor 7");
        EXPECT_EQ(d.GetDlgItemText(1769), "10");
        d.SetDlgItemText(1770, "99");  // not read first: the default replaces it
        uitest::click(&d, 1029);
        EXPECT_EQ(d.GetDlgItemText(1770), "168");
        EXPECT_EQ(d.GetDlgItemText(1772), "17");
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(enteredAddress(dlg), CVarnixMVXApp::DefaultSensorAddress(7));
    EXPECT_EQ(dlg.m_nOctet[3], 17u);
}

TEST_F(OrigIpTest, OctetChecks) {
    struct Case {
        const char* texts[4];
        bool ok;
        std::uint32_t address;
    };
    const Case cases[] = {
        {{"10", "0", "0", "255"}, true, 0x0A0000FFu},
        {{"10", "256", "0", "1"}, false, 0},
        {{"10", "1", "x", "1"}, false, 0},
        {{"10", "1", "-1", "1"}, false, 0},
        {{"0", "0", "0", "0"}, true, 0},
    };
    for (const auto& c : cases) {
        CDlgOrigIpAddSet dlg;
        dlg.m_nSensor = 3;
        // Drops the boxes of the previous case, which would otherwise be counted again below.
        prompts.ClearRecords();
        prompts.PushDialogAction([&c](QDialog& q) {
            auto& d = dynamic_cast<CDlgOrigIpAddSet&>(q);
            for (int i = 0; i < 4; ++i)
                d.SetDlgItemText(1769 + i, c.texts[i]);
            return IDOK;
        });
        const int rc = dlg.DoModal();
        // The action ends with IDOK in each case, so IDCANCEL here comes from the octet check.
        // 256, "x" and "-1" are refused with a single message, while 0 and 255 are accepted as the
        // ends of the range.
        EXPECT_EQ(rc, c.ok ? IDOK : IDCANCEL) << c.texts[1] << c.texts[2];
        std::vector<std::string> msgs;
        for (auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box)
                msgs.push_back(r.text);
        if (c.ok) {
            EXPECT_TRUE(msgs.empty());
            EXPECT_EQ(enteredAddress(dlg), c.address);
        } else {
            EXPECT_EQ(msgs, std::vector<std::string>{"Enter an integer between 0 and 255."});
        }
    }
}
