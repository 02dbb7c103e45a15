// The equipment map: marker files, states, scrolling, placing and removing
// markers, activation, the settings lock and when EQPMAP.INI is written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "app/varnix_app.h"
#include "mainframe/eqp_map.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "platform/ui/control_host.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

// Reads four bytes at `at`, lowest first, so 00 FF 00 00 gives 0x0000FF00. Each char passes
// through uint8_t because a signed char of 0xFF would otherwise spread its sign over the upper
// bits. The caller makes sure that at + 3 is inside the string.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// SetUp writes a picture and an EQPMAP.INI with sensor 3 placed at 40, 30, then connects the map's
// sources to the arrays below. The sources read those arrays at each call, so a test changes a
// sensor's state by writing an element and letting a tick pass. Opening is a separate step, which
// lets a test replace files or set states first.
class EqpMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        plat::setClock(&clock);
        dir = testenv::makeTempDir("eqpmap");
        QImage pic(pictureW, pictureH, QImage::Format_RGB32);
        pic.fill(qRgb(10, 200, 30));
        pic.save(QString::fromStdString(dir + "map.png"));
        ASSERT_TRUE(plat::writeFileAtomic(dir + "EQPMAP.INI", "[EQPMAP]\nFILENAME=" + dir + "map.png\n[SENSOR3]\nACTIVE=1\nX=40\nY=30\n"));
        src.statusBits = [this](int s) { return bits[std::size_t(s)]; };
        src.hasDocument = [this](int s) { return docs[std::size_t(s)] != 0; };
        src.measuring = [this](int s) { return measuring[std::size_t(s)] != 0; };
        src.connected = [this](int s) { return connected[std::size_t(s)] != 0; };
        src.chamberName = [](int s) { return "Ch" + std::to_string(s); };
        src.settingsLocked = [this] { return locked; };
        src.sensorWindow = [this](int s) { return windows[std::size_t(s)]; };
    }
    void TearDown() override {
        // The map goes first: its destruction writes the settings, and the clock and prompt
        // backend should still be in place then.
        map.reset();
        plat::setClock(nullptr);
        plat::ui::SetPromptBackend(nullptr);
    }
    // Needs the files and sources from SetUp. The size is fixed because the scroll ranges and the
    // map area depend on it.
    void open() {
        map = std::make_unique<CEqpMapDlg>(dir, src);
        ASSERT_TRUE(map->Create(nullptr, false));
        map->resize(900, 600);
    }
    // Members rather than constants, so that a test can change them and run SetUp again.
    int pictureW = 2000, pictureH = 1500;
    plat::ui::ScriptedBackend prompts;
    plat::ManualClock clock;
    std::string dir;
    CEqpMapDlg::Sources src;
    // 33 elements let the sensor numbers 1 to 32 serve as indexes; element 0 is not a sensor.
    std::array<int, 33> bits{}, docs{}, measuring{}, connected{};
    std::array<QWidget*, 33> windows{};
    bool locked = false;
    std::unique_ptr<CEqpMapDlg> map;
};

}  // namespace

TEST(EqpMapRules, SensorStates) {
    struct Case {
        int bits;
        bool doc, measuring, connected;
        int state;
    };
    // Any error bit wins and gives 3, whatever the other inputs are. State 2 needs a document,
    // measuring and a connection together. A connection without measuring gives 1, and without a
    // connection the result is 0 even when measuring is set.
    const Case cases[] = {{1, false, false, false, 3}, {0, false, false, true, 1}, {0, false, true, false, 0},
                          {0, true, true, true, 2},    {0, true, false, true, 1}, {0, true, false, false, 0},
                          {4, true, true, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(eqpmap::SensorState(c.bits, c.doc, c.measuring, c.connected), c.state);
    EXPECT_STREQ(eqpmap::StateText(0), "");
    EXPECT_STREQ(eqpmap::StateText(2), "Measuring");
}

TEST(EqpMapRules, MarkerFileBytesPerState) {
    // The second value is the first palette entry as le32 reads it. A bitmap stores blue, green,
    // red and a zero byte, so the number reads as 0x00RRGGBB: state 2 is blue and state 3 red.
    const std::pair<int, std::uint32_t> cases[] = {{1, 0x0000FF00u}, {2, 0x000000FFu}, {3, 0x00FF0000u}, {0, 0x00595757u}};
    for (auto [state, entry0] : cases) {
        const QImage m = eqpmap::RenderMarker(5, state, "CVD");
        const std::string b = eqpmap::MarkerFileBytes(m, eqpmap::StateColour(state));
        // 14 bytes of file header, 40 of info header, two palette entries of 4 and 4096 of image
        // data make 4158. The pixels therefore start at 62, the value checked at offset 10.
        ASSERT_EQ(b.size(), 4158u);
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(le32(b, 2), 4158u);
        EXPECT_EQ(le32(b, 6), 0u);
        EXPECT_EQ(le32(b, 10), 62u);
        EXPECT_EQ(le32(b, 14), 40u);
        EXPECT_EQ(le32(b, 18), 64u);
        EXPECT_EQ(le32(b, 22), 64u);
        EXPECT_EQ(le32(b, 26), 0x00010001u);  // one plane, one bit
        EXPECT_EQ(le32(b, 30), 0u);
        EXPECT_EQ(le32(b, 34), 4096u);
        EXPECT_EQ(le32(b, 54), entry0) << state;
        EXPECT_EQ(le32(b, 58), 0x00FFFFFFu);
        // 64 rows of 64 one-bit pixels take 8 bytes each, 512 in all. The rest of the 4096-byte
        // image area has to stay zero.
        EXPECT_EQ(b.find_first_not_of('\0', 62 + 512), std::string::npos);
        // Row 63 (file row 0) and column 63 are never drawn: black, so 0 bits.
        EXPECT_EQ(b.substr(62, 8), std::string(8, '\0'));
        // Inside the outline the marker is white (bit set), the polygon is not.
        const QImage back = eqpmap::MarkerFromFileBytes(b);
        // pixel() also returns the alpha byte, so the mask keeps just the colour for the
        // comparison.
        EXPECT_EQ(back.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_NE(back.pixel(30, 15) & 0xFFFFFF, 0xFFFFFFu);  // inside the polygon
        EXPECT_NE(back.pixel(5, 16) & 0xFFFFFF, 0xFFFFFFu);   // the polygon's left arm
        EXPECT_EQ(back.pixel(5, 8) & 0xFFFFFF, 0xFFFFFFu);    // above it
    }
    // Read back as a bitmap is: state 2 shows blue, state 3 red.
    const auto shown = [](int state) {
        return eqpmap::MarkerFromFileBytes(eqpmap::MarkerFileBytes(eqpmap::RenderMarker(1, state, ""), eqpmap::StateColour(state)))
                   .pixel(30, 15) & 0xFFFFFF;
    };
    EXPECT_EQ(shown(2), 0x0000FFu);
    EXPECT_EQ(shown(3), 0xFF0000u);
}

TEST(EqpMapRules, ScrollPositions) {
    using namespace plat::ui;
    struct Case {
        int code, pos, range, thumb, result;
    };
    // A line moves by 1 and a page by 5, both held between 0 and the range: 2 pages right to 7, 7
    // stops at 10, and 3 pages left stops at 0. The thumb value counts for SB_THUMBPOSITION;
    // SB_ENDSCROLL ignores it and keeps 4.
    const Case cases[] = {{SB_LINELEFT, 0, 10, 0, 0},  {SB_LINELEFT, 4, 10, 0, 3},   {SB_LINERIGHT, 10, 10, 0, 10},
                          {SB_PAGERIGHT, 7, 10, 0, 10}, {SB_PAGERIGHT, 2, 10, 0, 7}, {SB_PAGELEFT, 3, 10, 0, 0},
                          {SB_THUMBPOSITION, 1, 10, 6, 6}, {SB_ENDSCROLL, 4, 10, 9, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(eqpmap::ScrollPosition(c.code, c.pos, c.range, c.thumb), c.result) << c.code << "/" << c.pos;
}

TEST_F(EqpMapTest, OpensWithStatesListAndMarkerFiles) {
    // Set before open(), because the first states, list lines and marker files are made while the
    // window opens.
    connected[2] = 1;
    docs[4] = 1;
    measuring[4] = 1;
    connected[4] = 1;
    open();
    // m_nState counts from 0, so index 1 is sensor 2. m_bActive, m_nPosX and m_nPosY are indexed
    // by the sensor number itself.
    EXPECT_EQ(map->m_nState[1], 1);
    EXPECT_EQ(map->m_nState[3], 2);
    EXPECT_EQ(map->GetLBText(2455, 3), "RGA02    Ch2");
    EXPECT_EQ(map->GetLBText(2455, 4), "Connecting");
    EXPECT_EQ(map->GetLBText(2455, 10), "Measuring");
    EXPECT_EQ(map->GetCount(2455), 96);
    const auto bytes = plat::readFileBytes(dir + "RGA04.bmp");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 4158u);
    EXPECT_EQ(le32(*bytes, 54), 0x000000FFu);
    // A change within one tick: new file, list line, state.
    connected[2] = 0;
    bits[7] = 1;
    // Longer than one tick of the window, so the changed sources are picked up without any direct
    // call into the map.
    plat::ui::PumpMessagesFor(600);
    EXPECT_EQ(map->m_nState[1], 0);
    EXPECT_EQ(map->GetLBText(2455, 4), "");
    EXPECT_EQ(map->GetLBText(2455, 19), "Error");
    EXPECT_EQ(le32(*plat::readFileBytes(dir + "RGA07.bmp"), 54), 0x00FF0000u);
}

TEST_F(EqpMapTest, PlaceRemoveAndScroll) {
    open();
    const plat::ui::Rect a = map->MapArea();
    EXPECT_GT(a.Width(), 0);
    EXPECT_TRUE(map->IsDlgItemVisible(1072));  // 2000 x 1500 does not fit
    map->CheckDlgButton(2452, 1);
    // Carries the check box over into m_bEditMode, which the placing and removing below depend on.
    map->ApplyLock();
    ASSERT_EQ(map->m_bEditMode, 1);
    // The list index counts from 0, so item 6 selects sensor 7.
    uitest::chooseItem(map.get(), 2453, 6);  // sensor 7
    EXPECT_EQ(map->m_nSelSensor, 7);
    map->OnScroll(1072, plat::ui::SB_THUMBPOSITION, 100);
    // The stored position is in picture coordinates: the click at 10 plus the horizontal scroll of
    // 100 gives 110. Nothing is scrolled vertically, so y stays 20.
    map->OnLButtonUp({a.left + 10, a.top + 20});
    EXPECT_EQ(map->m_bActive[7], 1);
    EXPECT_EQ(map->m_nPosX[7], 110);
    EXPECT_EQ(map->m_nPosY[7], 20);
    // The right button removes the selected sensor's marker wherever the click falls in the area,
    // and its position goes back to 0.
    map->OnRButtonUp({a.right, a.bottom});  // far from the marker, edge of the area
    EXPECT_EQ(map->m_bActive[7], 0);
    EXPECT_EQ(map->m_nPosX[7], 0);
    // Page right 3 below the range ends at the range.
    const int range = 2000 - (map->width() - map->GetDlgItemRect(2455).Width() - 60);
    map->OnScroll(1072, plat::ui::SB_THUMBPOSITION, range - 3);
    map->OnScroll(1072, plat::ui::SB_PAGERIGHT, 0);
    EXPECT_EQ(map->ScrollX(), range);
}

TEST_F(EqpMapTest, MarkerClickMaximisesExactlyItsSensor) {
    QWidget w1, w12;
    windows[1] = &w1;
    windows[12] = &w12;
    // Replaces the file from SetUp before the map reads it. Sensors 1 and 12 share a leading
    // digit, so a click that mixed up their numbers would show.
    ASSERT_TRUE(plat::writeFileAtomic(dir + "EQPMAP.INI", "[EQPMAP]\nFILENAME=" + dir + "map.png\n[SENSOR1]\nACTIVE=1\nX=10\nY=10\n"
                                              "[SENSOR12]\nACTIVE=1\nX=300\nY=10\n"));
    open();
    const plat::ui::Rect a = map->MapArea();
    // The marker is 64 pixels wide and high and starts at 10, 10, so this click lands on its last
    // accepted point, 74, 74.
    map->OnLButtonUp({a.left + 10 + 64, a.top + 10 + 64});  // the far corner counts
    EXPECT_TRUE(w1.isMaximized());
    EXPECT_FALSE(w12.isMaximized());
    // Hits neither marker, since the one of sensor 12 covers 300 to 364 across and 10 to 74 down.
    map->OnLButtonUp({a.left + 200, a.top + 200});
    EXPECT_FALSE(w12.isMaximized());
}

TEST_F(EqpMapTest, LockEndsEditModeWithinOneTick) {
    open();
    map->CheckDlgButton(2452, 1);
    map->ApplyLock();
    ASSERT_EQ(map->m_bEditMode, 1);
    EXPECT_TRUE(map->IsDlgItemEnabled(2453));
    // Just the source changes; the map has to notice on its own tick.
    locked = true;
    plat::ui::PumpMessagesFor(500);
    EXPECT_EQ(map->m_bEditMode, 0);
    EXPECT_EQ(map->IsDlgButtonChecked(2452), 0);
    EXPECT_FALSE(map->IsDlgItemEnabled(2452));
    EXPECT_FALSE(map->IsDlgItemEnabled(2453));
    EXPECT_FALSE(map->IsDlgItemVisible(2454));
    const plat::ui::Rect a = map->MapArea();
    // In edit mode this click would place the selected sensor's marker, so an empty m_bActive[1]
    // shows that edit mode has really ended.
    map->OnLButtonUp({a.left + 5, a.top + 5});
    EXPECT_EQ(map->m_bActive[1], 0);
}

TEST_F(EqpMapTest, SmallAndMissingPictures) {
    pictureW = 100;
    pictureH = 80;
    // Run a second time by hand so that the picture and EQPMAP.INI are written again with the new
    // size.
    SetUp();
    open();
    // A picture smaller than the window sets the size of the area, and both scroll bars are
    // hidden.
    EXPECT_EQ(map->MapArea().Width(), 100);
    EXPECT_EQ(map->MapArea().Height(), 80);
    EXPECT_FALSE(map->IsDlgItemVisible(1072));
    EXPECT_FALSE(map->IsDlgItemVisible(1074));
    map.reset();
    // EQPMAP.INI still names the picture, so the next open() meets a name whose file is gone.
    std::remove((dir + "map.png").c_str());
    open();
    EXPECT_TRUE(map->Picture().isNull());
    EXPECT_EQ(map->MapArea().Width(), 0);
    EXPECT_FALSE(map->Marker(3).isNull());  // markers are still made
}

TEST_F(EqpMapTest, OversizedPictureCountsAsMissing) {
    // A header claiming 20000 x 20000 pixels: refused before decoding.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Stores a value lowest byte first, the reverse of le32.
    auto put = [&bmp](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put(2, 54);
    put(10, 54);
    put(14, 40);
    // Width and height follow the 40-byte info header's size field. At 24 bits per pixel the
    // claimed picture would need 1.2 billion bytes, while the file holds nothing after its 54
    // header bytes.
    put(18, 20000);
    put(22, 20000);
    bmp[26] = 1;
    bmp[28] = 24;
    ASSERT_TRUE(plat::writeFileAtomic(dir + "map.png", bmp));
    open();
    EXPECT_TRUE(map->Picture().isNull());
}

TEST_F(EqpMapTest, SettingsAreWrittenOnlyWhenTheWindowGoes) {
    open();
    const std::string before = *plat::readFileBytes(dir + "EQPMAP.INI");
    map->CheckDlgButton(2452, 1);
    map->ApplyLock();
    // No sensor is chosen from the list, so the click places sensor 1, and with nothing scrolled
    // the offsets 3 and 4 are the stored position.
    map->OnLButtonUp({map->MapArea().left + 3, map->MapArea().top + 4});
    map->OnCancel();  // Close only hides
    EXPECT_FALSE(map->isVisible());
    EXPECT_EQ(*plat::readFileBytes(dir + "EQPMAP.INI"), before);
    // Destroying the window is what writes the file, so it has to happen before the file is
    // loaded.
    map.reset();
    const plat::IniDocument ini = plat::IniDocument::load(dir + "EQPMAP.INI");
    EXPECT_EQ(ini.getInt("SENSOR1", "ACTIVE", -1), 1);
    EXPECT_EQ(ini.getInt("SENSOR1", "X", -1), 3);
    EXPECT_EQ(ini.getInt("SENSOR1", "Y", -1), 4);
    EXPECT_EQ(ini.getInt("SENSOR3", "X", -1), 40);
    // Sensors that were never placed are written too. The default "?" tells a stored 0 from a
    // missing key, as -1 does above.
    EXPECT_EQ(ini.getString("SENSOR32", "ACTIVE", "?"), "0");
    EXPECT_EQ(ini.getString("EQPMAP", "FILENAME", ""), dir + "map.png");
}

// The main window's EQP Map command makes the window once, shows it again
// after Close, and the window writes its settings when the main window goes.
TEST_F(EqpMapTest, MainWindowCommandMakesOneWindowThatLivesWithTheFrame) {
    // This test uses the files from SetUp but not the fixture's own map; the frame creates its
    // window from the program folder.
    CVarnixMVXApp app;
    app.SetProgramFolder(dir);
    app.Initialised = 1;
    auto frame = std::make_unique<CMainFrame>(app);
    ASSERT_TRUE(frame->LoadFrame());
    ASSERT_TRUE(frame->RunCommand(32928));
    auto* map1 = dynamic_cast<CEqpMapDlg*>(frame->AppCommands().Settings().EqpMapWindow());
    ASSERT_NE(map1, nullptr);
    EXPECT_TRUE(map1->isVisible());
    map1->OnCancel();
    EXPECT_FALSE(map1->isVisible());
    ASSERT_TRUE(frame->RunCommand(32928));
    // The same pointer shows that the hidden window was reused, not built again.
    EXPECT_EQ(frame->AppCommands().Settings().EqpMapWindow(), map1);
    EXPECT_TRUE(map1->isVisible());
    map1->m_bActive[9] = 1;
    map1->m_nPosX[9] = 77;
    const std::string before = *plat::readFileBytes(dir + "EQPMAP.INI");
    map1->OnCancel();
    EXPECT_EQ(*plat::readFileBytes(dir + "EQPMAP.INI"), before);
    // The window goes with the frame and writes its settings, so map1 must not be used after this.
    frame.reset();
    EXPECT_EQ(plat::IniDocument::load(dir + "EQPMAP.INI").getInt("SENSOR9", "X", -1), 77);
}

TEST_F(EqpMapTest, PictureIsLoadedOnceAndAgainWhenTheFileChanges) {
    ASSERT_TRUE(plat::writeFileAtomic(dir + "EQPMAP.INI", "[EQPMAP]\nFILENAME=map.png\n"));  // relative: the program folder
    open();
    ASSERT_EQ(map->Picture().width(), 2000);
    // Qt gives a newly loaded image a new cache key, so an unchanged key after two ticks shows
    // that the file was not loaded again.
    const qint64 key = map->Picture().cacheKey();
    plat::ui::PumpMessagesFor(1000);  // two ticks, file unchanged
    EXPECT_EQ(map->Picture().cacheKey(), key);
    QImage smaller(300, 200, QImage::Format_RGB32);
    smaller.fill(qRgb(1, 2, 3));
    smaller.save(QString::fromStdString(dir + "map.png"));
    plat::ui::PumpMessagesFor(500);
    EXPECT_EQ(map->Picture().width(), 300);
    // The new picture is narrower than the space beside the list, so the area has to shrink with
    // it.
    EXPECT_EQ(map->MapArea().Width(), 300);
}

namespace {

// The map area fills the window right of the list (the picture is larger).
void expectAreaFills(const CEqpMapDlg& map, int listWidth) {
    // The margins are 60 across and 70 down, so a window 439 high gives an area of 369. This holds
    // while the picture exceeds the space: 2000 by 1500 against windows of up to 1600 by 1100
    // here.
    EXPECT_EQ(map.MapArea().Width(), map.width() - listWidth - 60) << map.width() << "x" << map.height();
    EXPECT_EQ(map.MapArea().Height(), map.height() - 70) << map.width() << "x" << map.height();
}

}  // namespace

TEST_F(EqpMapTest, MapIsLaidOutOnEveryResizeAndShow) {
    CVarnixMVXApp app;
    app.SetProgramFolder(dir);
    app.Initialised = 1;
    auto frame = std::make_unique<CMainFrame>(app);
    ASSERT_TRUE(frame->LoadFrame());
    ASSERT_TRUE(frame->RunCommand(32928));
    auto* shown = dynamic_cast<CEqpMapDlg*>(frame->AppCommands().Settings().EqpMapWindow());
    ASSERT_NE(shown, nullptr);
    const int listWidth = shown->GetDlgItemRect(2455).Width();
    // Goes from small to large and back down, so the layout has to both grow and shrink.
    for (const QSize size : {QSize(630, 439), QSize(1600, 1100), QSize(800, 500)}) {
        shown->resize(size);
        QCoreApplication::processEvents();
        expectAreaFills(*shown, listWidth);
    }
    // Resized while hidden: laid out when shown again.
    shown->OnCancel();
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is
    // checked after the command has brought the window back.
    shown->resize(1200, 900);
    ASSERT_TRUE(frame->RunCommand(32928));
    QCoreApplication::processEvents();
    expectAreaFills(*shown, listWidth);
    shown->OnCancel();
}
