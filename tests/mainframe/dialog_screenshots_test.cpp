// Writes the screenshots of the address dialogs, the control panel, the
// equipment map, a list cell in edit and the small dialogs when
// CORVANE_SCREENSHOTS names a folder (a temporary folder otherwise).
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cstdlib>

#include "mainframe/address_dialogs.h"
#include "mainframe/control_panel.h"
#include "mainframe/eqp_map.h"
#include "mainframe/my_list_ctrl.h"
#include "mainframe/small_dialogs.h"
#include "platform/core/text_file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "recipes/recipe_record.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

using plat::ui::IDCANCEL;

// SetUp registers the scripted prompt backend and picks the output folder, and TearDown
// unregisters it while `prompts` still exists. A test fills a dialog's fields and passes it to
// shoot, which queues the answer first and then runs the dialog, so the modal loop ends without a
// user.
class DialogShots : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        const char* out = std::getenv("CORVANE_SCREENSHOTS");
        // File names are appended straight to `dir`, so the folder from the environment gets its
        // closing slash here. getenv gives null when the variable is unset, which selects the
        // temporary folder.
        dir = out ? std::string(out) + "/" : testenv::makeTempDir("dlgshots");
    }
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }
    // Runs `dlg` modally and grabs it as `name`.
    void shoot(plat::ui::Dialog& dlg, const std::string& name, std::function<void(QDialog&)> prepare = {}) {
        // The action has to be queued before DoModal, which does not return until the dialog ends.
        // `name` and `prepare` are captured by value.
        prompts.PushDialogAction([this, name, prepare](QDialog& d) {
            if (prepare)
                prepare(d);
            // Pending events run first so that whatever `prepare` changed is painted before the
            // grab.
            uitest::processEvents();
            // A failed grab must not skip the return that closes the dialog, hence EXPECT. ASSERT
            // would not compile in a lambda that returns a value.
            EXPECT_TRUE(uitest::grabToPng(&d, dir + name));
            return IDCANCEL;
        });
        dlg.DoModal();
    }
    static std::string reply(const std::string& body) { return "#01" + body + "0000\r\n"; }
    // Gives a panel a consistent state without a device. The voltage figures fit together: 200
    // positions of 10 above 1000 reach 3000, so position 80 stands at 1800.
    void panel(CDlgConPane& p, int family) {
        p.m_nSensor = 1;
        p.m_nSemVoltMin = 1000;
        p.m_nSemVoltMax = 3000;
        p.m_nSemPosMax = 200;
        p.m_nSemVoltStep = 10;
        p.m_nSemPos = 80;
        p.m_nFilament = 0;
        p.m_nCollector = 0;
        p.m_bFcAllowed = 1;
        p.m_nAmpGain = 0;
        p.m_nEmission = 1;
        p.m_nHeadFamily = family;
        p.m_nMode = recipes::ModeScan;
        p.m_bFil = p.m_bRf = p.m_bSem = 1;
        p.m_nAlarmHours = {5000, 5000, 20000};
        // Stands in for the serial exchange: "LS" is answered with #0100567ABCD, any other command
        // with #0101234ABCD, each ending in CR LF. Returning true reports success.
        p.m_Link.exchange = [](const std::string& c, std::string& r) {
            r = "#01" + std::string(c == "LS" ? "00567" : "01234") + "ABCD\r\n";
            return true;
        };
        // An empty pause keeps the link from really waiting during the test.
        p.m_Link.pause = [](int) {};
    }
    plat::ui::ScriptedBackend prompts;
    std::string dir;
};

// The function-local static is built once and outlives the dialogs that refer to it. Control 1000
// is the list that ListCellInEdit attaches to and fills.
const plat::ui::DialogTemplate& gasListTemplate() {
    using namespace plat::ui;
    static const DialogTemplate t{9471, "Set gas name", "MS Sans Serif", 8, 170, 180, ds::SysMenu,
                                  {{1000, ControlKind::ListView, "", 7, 7, 156, 140, cs::TabStop | cs::EditLabels | cs::SingleSel},
                                   {IDOK, ControlKind::PushButton, "OK", 50, 155, 50, 14, cs::Default | cs::TabStop},
                                   {IDCANCEL, ControlKind::PushButton, "Cancel", 110, 155, 50, 14, cs::TabStop}}};
    return t;
}

}  // namespace

TEST_F(DialogShots, AddressDialogs) {
    CDlgComSelect5 five;
    CDlgComSelect6 six;
    for (int i = 0; i < 32; ++i) {
        // The initializer list needs one common pointer type, so both dialogs are viewed as
        // CDlgComSelect5, and one loop body fills the 32 entries of each.
        for (CDlgComSelect5* d : {static_cast<CDlgComSelect5*>(&five), static_cast<CDlgComSelect5*>(&six)}) {
            // The last byte runs from 11 to 42 here and from 1 to 32 in the variable address, so
            // neither carries into the next byte.
            d->m_nFixedAddress[std::size_t(i)] = 0xC0A80A00u + std::uint32_t(11 + i);
            d->m_nVariableAddress[std::size_t(i)] = 0x0A000000u + std::uint32_t(i + 1);
            // Indexes 0, 3, 6 and so on up to 30 get type 1, so both types appear in the picture.
            d->m_nAddressType[std::size_t(i)] = i % 3 == 0 ? 1 : 0;
        }
    }
    six.m_nHostComPort = 3;
    // A fixed list keeps the picture independent of the ports of the machine that runs the test.
    // It contains the port chosen above, COM3.
    six.m_fnDeviceNames = [] { return std::vector<std::string>{"COM1", "COM3", "COM10"}; };
    shoot(five, "com-ip-address.png");
    shoot(six, "com-ip-address-host-port.png");
    CDlgOrigIpAddSet ip;
    ip.m_nSensor = 7;
    ip.m_nOctet = {192, 168, 10, 17};
    shoot(ip, "variable-ip-address.png");
}

TEST_F(DialogShots, ControlPanels) {
    CDlgConPane tvl;
    panel(tvl, 1);
    shoot(tvl, "control-panel-tvl.png");
    CDlgConPane wdz;
    panel(wdz, 3);
    // Must follow panel(), which sets the emission to 1 and would overwrite this value.
    wdz.m_nEmission = 2;
    shoot(wdz, "control-panel-wdz.png");
}

TEST_F(DialogShots, SmallDialogs) {
    CDlgANYMass any;
    any.m_nMass = 44;
    any.m_nMassMin = 1;
    any.m_nMassMax = 300;
    shoot(any, "any-mass.png");
    CDlgCaliSet set;
    set.m_nMassNo = 28;
    set.m_strDac = CDlgCaliSet::DacText(1840);
    set.m_strAmu = CDlgCaliSet::AmuText(28.02);
    shoot(set, "calibration-point.png");
    CDlgCaliReset reset;
    reset.m_strMassNo = CDlgCaliReset::MassText(28);
    shoot(reset, "calibration-point-delete.png");
    CDlgCaliEnd end;
    end.m_bSuccess = 1;
    shoot(end, "calibration-end.png");
    CDlgCmntInput comment;
    comment.m_strComment = "Chamber 2 after bake-out";
    shoot(comment, "comment.png");
}

TEST_F(DialogShots, ListCellInEdit) {
    struct GasList : plat::ui::Dialog {
        // This dialog is shown without DoModal, so the constructor builds the controls itself.
        // They have to exist before Attach and the list calls below use control 1000.
        GasList() : plat::ui::Dialog(gasListTemplate()) { BuildControls(Template(), this); }
        CMyListCtrl m_List;
    } dlg;
    dlg.m_List.Attach(dlg, 1000);
    dlg.LvSetColumns(1000, {{"Mass No.", 70}, {"Gas Name", 120}});
    // The index is the mass number, so "He" stands at 4 and "H2O" at 18. The 19 entries match the
    // loop bound below, and masses without a name keep an empty cell.
    const char* names[] = {"", "H", "H2", "", "He", "", "", "", "", "", "", "", "C", "CH", "CH2", "CH3", "O", "OH", "H2O"};
    for (int m = 0; m < 19; ++m) {
        dlg.LvInsertItem(1000, -1, std::to_string(m));
        dlg.LvSetItemText(1000, m, 1, names[m]);
    }
    dlg.show();
    dlg.m_List.EditCell(4, 1);
    // The keys go to the editor widget, so a missing editor has to end the test here.
    ASSERT_NE(dlg.m_List.Editor(), nullptr);
    QTest::keyClicks(dlg.m_List.Editor(), "-4");
    uitest::processEvents();
    EXPECT_TRUE(uitest::grabToPng(&dlg, dir + "list-cell-edit.png"));
    // Sent after the grab, because the picture has to show the cell while its editor is open.
    QTest::keyClick(dlg.m_List.Editor(), Qt::Key_Escape);
    uitest::processEvents();
}

TEST_F(DialogShots, EquipmentMap) {
    const std::string folder = testenv::makeTempDir("eqpshot");
    QImage pic(1400, 900, QImage::Format_RGB32);
    pic.fill(qRgb(232, 236, 240));
    // Draws one 80 by 80 block per 100-pixel cell, offset by 10, which leaves gaps of 20. The last
    // block ends at 1389 by 889, inside the 1400 by 900 picture.
    for (int x = 0; x < 1400; x += 100)
        for (int y = 0; y < 900; y += 100)
            for (int i = 0; i < 80; ++i)
                for (int j = 0; j < 80; ++j)
                    pic.setPixel(x + 10 + i, y + 10 + j, qRgb(180, 190, 205));
    pic.save(QString::fromStdString(folder + "plant.png"));
    // Written before the map is constructed, since the window takes its picture and marker
    // positions from this file.
    ASSERT_TRUE(plat::writeFileAtomic(folder + "EQPMAP.INI", "[EQPMAP]\nFILENAME=" + folder +
                                                     "plant.png\n[SENSOR1]\nACTIVE=1\nX=20\nY=20\n"
                                                     "[SENSOR2]\nACTIVE=1\nX=220\nY=20\n[SENSOR3]\nACTIVE=1\nX=420\nY=20\n"
                                                     "[SENSOR4]\nACTIVE=1\nX=20\nY=220\n"));
    // The four sensors differ on purpose: 4 has an error bit, 3 is measuring, 2 is merely
    // connected and 1 is none of these, so one picture shows four marker states.
    CEqpMapDlg::Sources src;
    src.statusBits = [](int s) { return s == 4 ? 1 : 0; };
    src.hasDocument = [](int s) { return s == 3; };
    src.measuring = [](int s) { return s == 3; };
    src.connected = [](int s) { return s == 2 || s == 3; };
    src.chamberName = [](int s) { return s <= 4 ? "PM" + std::to_string(s) : std::string(); };
    src.settingsLocked = [] { return false; };
    CEqpMapDlg map(folder, src);
    ASSERT_TRUE(map.Create(nullptr, false));
    map.resize(1000, 620);
    map.Layout();
    map.show();
    uitest::processEvents();
    EXPECT_TRUE(uitest::grabToPng(&map, dir + "eqp-map.png"));
}
