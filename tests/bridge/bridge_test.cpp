// Settings, blocks, pressure texts, device names, the LED check and the
// lifetime counter of the bridge.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QLabel>
#include <QTest>

#include "bridge/bridge_log.h"
#include "bridge/bridge_settings.h"
#include "bridge/cclink_board.h"
#include "bridge/nerovex_app.h"
#include "bridge/nerovex_dlg.h"
#include "bridge/transfer.h"
#include "platform/core/ini_file.h"
#include "platform/plcimage/pressure_word.h"
#include "platform/ui/prompts.h"
#include "tests/bridge/fake_image.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using namespace bridge;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as written. The temporary stream is closed at the end of the statement,
// so the text is in the file when the function returns.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that is missing and one that is empty both give "", so a test that must tell them apart
// has to ask for the file's existence.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        // Takes off the carriage return, so texts with either line ending compare alike.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Journal lines without their time stamp: "write 24 100 800 0".
std::vector<std::string> journal(const std::string& folder) {
    // For a line without a blank, find gives npos and npos + 1 wraps to 0, so the line is kept
    // whole.
    std::vector<std::string> out;
    for (const auto& l : lines(readAll(folder + "journal")))
        out.push_back(l.substr(l.find(' ') + 1));
    return out;
}

// The log's lines without "HH:MM:SS " (a line without sensor keeps one blank).
std::vector<std::string> logLines(const BridgeLog& log) {
    std::vector<std::string> out;
    // A log without a folder has written nothing; iterating an empty path would throw.
    if (log.folder().empty())
        return out;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(log.folder()))
        files.push_back(e.path().string());
    // directory_iterator promises no order, so the files are sorted by name before their lines are
    // joined.
    std::sort(files.begin(), files.end());
    // The stamp "HH:MM:SS " is 9 characters. On a shorter line substr(9) throws, so a malformed
    // line fails the test instead of being passed over.
    for (const auto& f : files)
        for (const auto& l : lines(readAll(f)))
            out.push_back(l.substr(9));
    return out;
}

// A transfer thread object with all it needs, driven by direct calls from the test. The order of
// the members matters: boardDir is built from dir, board from boardDir, and t comes last because
// it is given the settings, board, log and running flag declared before it.
struct Rig {
    std::string dir = testenv::makeTempDir("bridge");
    std::string boardDir = dir + "board/";
    BridgeSettings settings;
    FolderBoard board{boardDir};
    BridgeLog log;
    std::atomic<int> running{1};
    TransferThread t{settings, board, fakeimage::reader(), log, running};
    Rig() {
        // The fake image is shared between tests, so each Rig starts by clearing it. Building a
        // second Rig therefore also wipes what the first one put there.
        fakeimage::reset();
        log.Init(dir, 1, 12000000);
    }
    // Replaces the whole list of faults. The board's folder must exist already, because opening a
    // file for writing creates no folders; tests call this after OpenBoard or create the folder
    // themselves.
    void faults(const std::string& text) { writeText(boardDir + "faults", text); }
};

}  // namespace

TEST(BridgeSettingsTest, DefaultsAndReadRules) {
    const std::string dir = testenv::makeTempDir("settings");
    // The folder is new and empty, so the values checked next are the built-in defaults.
    BridgeSettings d = ReadBridgeSettings(dir);  // no files at all
    EXPECT_EQ(d.Channel, 151);
    EXPECT_EQ(d.NetworkNo, 0);
    EXPECT_EQ(d.AreaCode, 255);
    EXPECT_EQ(d.LogFlag, 1);
    EXPECT_EQ(d.LogDirSize, 12000000u);
    for (const auto& s : d.Sensor)
        EXPECT_FALSE(s.Enabled);

    // Both files have a DorskAlarmAddress key for the same sensor. The one here goes to
    // BoardDorskAlarmAddress, the one in PLCIF.INI to DorskAlarmAddress; the different values 200
    // and 3000 would show a mix-up.
    writeText(dir + "CCLINK_PARAM.INI",
              "[Setting Parameter]\r\nChannel=152\r\nNetworkNo=10\r\nAreaCode=0x1f\r\nLogDirSize=500\r\n"
              "[AddressSensor1]\r\nLifetime=70000\r\nMassAddress=100\r\nDorskAlarmAddress=200\r\n"
              "[AddressSensor8]\r\nMassAddress=65535\r\n");
    writeText(dir + "PLCIF.INI",
              "[AddressSensor1]\r\nBaseAddress=2000\r\nPPRatioAddress=2040\r\nSPAlarmAddress=70000\r\n"
              "DorskAlarmAddress=3000\r\nModeAddress=3001\r\n"
              "[ChamberName]\r\nChamberName1=CH-A\r\nChamberName2=CH-B\r\nChamberName3=\r\n");
    const BridgeSettings s = ReadBridgeSettings(dir);
    EXPECT_EQ(s.Channel, 152);
    EXPECT_EQ(s.NetworkNo, 16);  // hexadecimal without the prefix too
    EXPECT_EQ(s.AreaCode, 31);
    // The 500 in the file lies below the minimum, so it is raised to 1000 and the flag beside it
    // records the change.
    EXPECT_EQ(s.LogDirSize, 1000u);
    EXPECT_TRUE(s.LogDirSizeRaised);
    EXPECT_EQ(s.Sensor[0].Lifetime, 70000 & 0xFFFF);  // 4464
    // Addresses are cut to 16 bits just as the lifetime is: 70000 - 65536 = 4464.
    EXPECT_EQ(s.Sensor[0].SPAlarmAddress, 4464);
    EXPECT_EQ(s.Sensor[0].MassAddress, 100);
    EXPECT_EQ(s.Sensor[0].BoardDorskAlarmAddress, 200);
    EXPECT_EQ(s.Sensor[0].BaseAddress, 2000);
    // No key sets this address; it is derived as PPRatioAddress + 2, here 2040 + 2.
    EXPECT_EQ(s.Sensor[0].PPRatioAlarm2Address, 2042);
    EXPECT_EQ(s.Sensor[0].DorskAlarmAddress, 3000);
    EXPECT_EQ(s.Sensor[0].ModeAddress, 3001);
    EXPECT_EQ(s.Sensor[7].MassAddress, 65535);
    // A chamber name that isn't empty is what enables a sensor. Sensor 3 has an empty name, and
    // sensor 8 has an address but no name, so both stay off.
    const bool enabled[8] = {true, true, false, false, false, false, false, false};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.Sensor[std::size_t(i)].Enabled, enabled[i]) << "sensor " << i + 1;
}

TEST(BridgeSettingsTest, NumberTexts) {
    // Each text goes through both parsers. The decimal one stops at the first character that is no
    // digit, so "0x10" gives 0 and " 12abc" gives 12. The hexadecimal one keeps the low 32 bits:
    // "99999999999" leaves 0x99999999, which as a signed number is -1717986919.
    struct Row {
        const char* text;
        std::int32_t hex;
        std::int64_t dec;
    } rows[] = {{"10", 16, 10},       {"0x10", 16, 0},     {"0XfF", 255, 0},  {"", 0, 0},
                {"zz", 0, 0},         {" 12abc", 0x12abc, 12}, {"-1", -1, -1}, {"99999999999", -1717986919, 99999999999}};
    for (const auto& r : rows) {
        EXPECT_EQ(ParseHexSetting(r.text), r.hex) << r.text;
        EXPECT_EQ(ParseInt64Setting(r.text), r.dec) << r.text;
    }
}

TEST(BridgeWindow, ShowsChannelNetworkAndAreaCode) {
    const std::string dir = testenv::makeTempDir("window");
    // Channel and area code are left out, so the window shows their defaults beside a network
    // number read as hexadecimal: 10 appears as 16.
    writeText(dir + "CCLINK_PARAM.INI", "[Setting Parameter]\nNetworkNo=10\n");
    plcimage::TableBinder binder;
    // Makes the library's load fail, so the window can be checked without a transfer running.
    binder.loadFails = true;
    plat::ui::ScriptedBackend prompts;
    // Records the message box instead of showing it, which would wait for a click. The pointer is
    // to a local and is cleared at the end.
    plat::ui::SetPromptBackend(&prompts);
    FolderBoard board(dir + "board/");
    NerovexApp app(board, binder, dir);
    app.Start();
    NerovexDlg dlg(app, "Nerovex");
    ASSERT_TRUE(dlg.Create(nullptr, false));
    EXPECT_EQ(dlg.GetWindowText(), "Nerovex");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHANNEL_NO), "151");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_NETWORK_NO), "16");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_AREA_CODE), "255");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS), "");
    // The library did not load: its box, its line, and no transfer at all.
    const auto recs = prompts.Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].text, "Kavlit.dll Load Error");
    EXPECT_FALSE(app.transferStarted());
    // Lines that belong to no sensor keep one blank after the stamp has been cut off, hence the
    // leading blanks.
    EXPECT_EQ(logLines(app.log()), (std::vector<std::string>{" Read INI file.", " Not Connect(Kavlit)"}));
    dlg.OnCancel();
    app.Exit();
    EXPECT_FALSE(fs::exists(dir + "board/journal"));  // the board was never opened
    plat::ui::SetPromptBackend(nullptr);
}

TEST(BridgeTransfer, BlocksByteForByteFromAFixtureImage) {
    Rig r;
    BridgeSensor s;
    s.DorskAlarmAddress = 3000;
    s.ModeAddress = 3001;
    s.SPAlarmAddress = 2100;
    s.PPRatioAddress = 2040;
    s.PPRatioAlarm2Address = 2042;
    s.BaseAddress = 2000;
    s.MassAddress = 10;
    s.BoardDorskAlarmAddress = 20;
    s.Lifetime = 30;
    s.Enabled = true;
    // The Rig's thread object was built before this assignment but still sees it, because it works
    // on the Rig's own settings.
    r.settings.Sensor[0] = s;
    // Two different bytes, so a swap of low and high byte would show in the file.
    fakeimage::put(3000, 0xA1B2);
    fakeimage::put(3001, 3);
    for (int k = 0; k < 20; ++k)
        fakeimage::put(2100 + k, 0x100 + k);
    fakeimage::put(2120, 0x7777);  // beyond the 20 alarm words: not sent
    fakeimage::put(2042, 0x0102);
    fakeimage::put(2043, 0x0304);
    // The sensor's words lie in one run from the base address: 20 mass numbers at 2000 to 2019,
    // then 22 pressure words at 2020 to 2041.
    for (int k = 0; k < 20; ++k)
        fakeimage::put(2000 + k, 2 + k);
    // Bit 15 is the sign of the exponent, and the rest is exponent times 1000 plus the three
    // digits. 0x9403 is 0x8000 + 5123, so exponent -5 and digits 123; 2150 gives exponent 2 and
    // digits 150.
    fakeimage::put(2020, 0x9403);  // 1.23E-05
    fakeimage::put(2021, 2150);    // 1.50E+02
    fakeimage::put(2041, 0x8000);  // the last slot: 0.00E-00

    ASSERT_TRUE(r.t.OpenBoard());
    // Runs one cycle on the test's own thread, so the files are complete when it returns.
    r.t.Cycle();

    // 25 words, of which 24 are filled: 2 single words, 20 alarm words and 2 ratio alarm words.
    // The last word stays 0.
    std::string b(50, '\0');
    // Words go out low byte first: 0xA1B2 becomes B2 A1.
    auto putWord = [](std::string& buf, int word, int v) {
        buf[std::size_t(2 * word)] = char(v & 0xFF);
        buf[std::size_t(2 * word + 1)] = char(v >> 8);
    };
    putWord(b, 0, 0xA1B2);
    putWord(b, 1, 3);
    for (int k = 0; k < 20; ++k)
        putWord(b, 2 + k, 0x100 + k);
    putWord(b, 22, 0x0102);
    putWord(b, 23, 0x0304);
    // The board keeps each block in a file named after device code and address. Code 23 is the B
    // device, and 20 is BoardDorskAlarmAddress.
    EXPECT_EQ(readAll(r.boardDir + "23_20.bin"), b);

    // The mass words take bytes 0 to 39 and the texts start at byte 64. 22 slots of 32 bytes end
    // at 768, so bytes 40 to 63 and the last 32 stay 0.
    std::string w(800, '\0');
    for (int k = 0; k < 20; ++k)
        putWord(w, k, 2 + k);
    auto putText = [&](int slot, const std::string& text) {
        // A text fills the first 8 bytes of its slot; the other 24 stay 0.
        for (std::size_t i = 0; i < text.size(); ++i)
            w[std::size_t(64 + 32 * slot) + i] = text[i];
    };
    // Pressure words that were never put read as 0, so each slot starts as "0.00E+00" and the
    // three set words then replace theirs.
    for (int j = 0; j < 22; ++j)
        putText(j, "0.00E+00");
    putText(0, "1.23E-05");
    putText(1, "1.50E+02");
    putText(21, "0.00E-00");
    EXPECT_EQ(readAll(r.boardDir + "24_10.bin"), w);
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(readAll(r.boardDir + "24_30.bin"), std::string("\x01\x00", 2));  // lifetime 1
    // The blocks are cleared after each sensor.
    for (auto v : r.t.bBlock())
        EXPECT_EQ(v, 0);
    for (auto v : r.t.wBlock())
        EXPECT_EQ(v, 0);
}

// A reading of the image that falls inside the program's write of a
// sensor's words: the words switch from one record to the next after the
// bridge has read some of them.
namespace torn {
// Counts the reads of the words listed in next, repeated reads included. It keeps rising, so the
// switch happens once and a second reading finds a steady record.
std::atomic<int> reads{0};
int switchAt = -1;
std::vector<std::pair<int, int>> next;   // address, value of the next record
// The switch is made before the matching read is answered. With switchAt 10 the first ten reads
// give the old record and the eleventh already gives the new one. Addresses outside next are
// passed on without being counted.
int GetData(char device, int address) {
    for (const auto& [a, v] : next)
        if (a == address) {
            if (reads++ == switchAt)
                for (const auto& [a2, v2] : next)
                    fakeimage::put(a2, v2);
            break;
        }
    return fakeimage::GetData(device, address);
}
}  // namespace torn

TEST(BridgeTransfer, ABlockReadDuringTheProgramsWriteIsReadAgain) {
    BridgeSensor s;
    s.DorskAlarmAddress = 3000;
    s.ModeAddress = 3001;
    s.SPAlarmAddress = 2100;
    s.PPRatioAlarm2Address = 2042;
    s.BaseAddress = 2000;
    struct Case {
        const char* name;
        bool wBlock;
        int switchAt;   // reads of the block's words before the next record is in
    };
    // The counts are the words each block reads: 20 mass and 22 pressure words make 42; 2 single,
    // 2 ratio alarm and 20 alarm words make 24. At 41 just the last word is new, so every word
    // before it has to be read again.
    const Case cases[] = {
        {"mass and pressure words, switched after 10 of 42", true, 10},
        {"mass and pressure words, switched before the last of 42", true, 41},
        {"alarm words, switched after 5 of 24", false, 5},
    };
    for (const auto& c : cases) {
        std::string dir = testenv::makeTempDir("bridge-torn");
        BridgeSettings settings;
        FolderBoard board{dir + "board/"};
        BridgeLog log;
        std::atomic<int> running{1};
        fakeimage::reset();
        // Takes the fake image's reader and replaces the one function, so the other calls behave
        // as usual.
        ImageReader reader = fakeimage::reader();
        reader.GetData = torn::GetData;
        TransferThread t{settings, board, reader, log, running};
        // These variables outlive a case, so counter, switch point and list are set anew for each.
        torn::reads = 0;
        torn::switchAt = c.switchAt;
        torn::next.clear();
        std::vector<int> addresses;
        if (c.wBlock) {
            for (int k = 0; k < 42; ++k)
                addresses.push_back(2000 + k);
        } else {
            // The order here gives each word its expected value, and the collection into got
            // further down must follow it: the four single words first, then the alarm words.
            addresses = {3000, 3001, 2042, 2043};
            for (int k = 0; k < 20; ++k)
                addresses.push_back(2100 + k);
        }
        // Record one: every word 1000 + its place; record two: 2000 + it.
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            // The two records differ in every word, so one left over from the first is found by
            // its value: 1003 where 2003 is due.
            fakeimage::put(addresses[i], 1000 + int(i));
            torn::next.emplace_back(addresses[i], 2000 + int(i));
        }
        if (c.wBlock)
            t.FillWBlock(s);
        else
            t.FillBBlock(s);
        std::vector<int> got;
        if (c.wBlock) {
            for (int k = 0; k < 20; ++k)
                got.push_back(t.wBlock()[std::size_t(k)]);
        } else {
            // Words 0 and 1 hold the single words, 2 to 21 the alarms, and 22 and 23 the ratio
            // alarms. They are picked in the order of addresses, not of the block.
            got = {t.bBlock()[0], t.bBlock()[1], t.bBlock()[22], t.bBlock()[23]};
            for (int k = 0; k < 20; ++k)
                got.push_back(t.bBlock()[std::size_t(2 + k)]);
        }
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], 2000 + int(i)) << c.name << ", word " << i;
        // The first pressure word has place 20 in the list, so the new record holds 2020 there.
        // Its text starts at word 32 of the block, which is byte 64.
        if (c.wBlock)   // the pressure slots come from the same record
            EXPECT_EQ(PressureText(std::uint16_t(2000 + 20)),
                      std::string(reinterpret_cast<const char*>(&t.wBlock()[32]), 8))
                << c.name;
    }
    // Clears the words and leaves a fresh image to the tests that follow.
    fakeimage::reset();
}

TEST(BridgeTransfer, PressureTextOfEveryWordParsesToTheDecodedValue) {
    EXPECT_EQ(PressureText(0x9403), "1.23E-05");
    EXPECT_EQ(PressureText(2150), "1.50E+02");
    EXPECT_EQ(PressureText(0), "0.00E+00");
    EXPECT_EQ(PressureText(0x8000), "0.00E-00");
    // Goes through all 65536 words. The ASSERTs stop at the first wrong one, since an error in the
    // format would otherwise be reported thousands of times.
    for (int p = 0; p < 65536; ++p) {
        const std::string text = PressureText(std::uint16_t(p));
        ASSERT_EQ(text.size(), 8u) << p;
        const double parsed = std::strtod(text.c_str(), nullptr);
        ASSERT_DOUBLE_EQ(parsed, plcimage::DecodePressureWord(std::uint16_t(p))) << p << " " << text;
    }
}

TEST(BridgeTransfer, DeviceNames) {
    Rig r;
    ASSERT_TRUE(r.t.OpenBoard());
    // Names match in either case and with or without the leading R for Y and WW, but only as a
    // whole: "WW1" and "RX" are unknown. A negative code marks such a name.
    struct Row {
        const char* name;
        int code;
    } rows[] = {{"Y", 2},   {"ry", 2},   {"SB", 5},  {"sw", 14}, {"Ww", 36}, {"RWW", 36},
                {"b", 23},  {"W", 24},   {"X", -2},  {"", -2},   {"WW1", -2}, {"RX", -2}};
    const unsigned char data[2] = {1, 2};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The journal's length before the call shows whether the board was reached at all.
        const std::size_t before = journal(r.boardDir).size();
        const int result = r.t.WriteDeviceBlock(row.name, 7, 2, data);
        if (row.code < 0) {
            EXPECT_EQ(result, -2);
            EXPECT_EQ(journal(r.boardDir).size(), before);  // no board call
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(journal(r.boardDir).back(), "write " + std::to_string(row.code) + " 7 2 0");
        }
    }
    // This fault names a code and an address, so the same write one address further on still
    // succeeds. A write the board refuses gives -1, an unknown name -2.
    r.faults("write 24 7\n");
    EXPECT_EQ(r.t.WriteDeviceBlock("W", 7, 2, data), -1);
    EXPECT_EQ(r.t.WriteDeviceBlock("W", 8, 2, data), 1);
}

TEST(BridgeTransfer, LedCheckAndItsLines) {
    // The image check comes first and fails without a line of its own. After it a failed LED read,
    // the error LED and the run LED each have their line; with both LEDs wrong, the error LED
    // alone is reported.
    struct Row {
        int check;
        const char* faults;
        int result;
        const char* line;  // nullptr: none
    } rows[] = {{1, "", 0, nullptr},
                {0, "", -1, nullptr},
                {1, "leds\n", -1, " Not Read LED(CCLinkIE)"},
                {1, "err-on\n", -1, " ERR.LED(CCLinkIE)"},
                {1, "run-off\n", -1, " RUN LED(CCLinkIE)"},
                {1, "run-off\nerr-on\n", -1, " ERR.LED(CCLinkIE)"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.faults);
        Rig r;
        ASSERT_TRUE(r.t.OpenBoard());
        r.faults(row.faults);
        fakeimage::checkResult() = row.check;
        EXPECT_EQ(r.t.CheckBoardLeds(), row.result);
        const auto got = logLines(r.log);
        if (row.line)
            EXPECT_EQ(got, std::vector<std::string>{row.line});
        else
            EXPECT_TRUE(got.empty());
    }
}

// One counter serves all sensors and moves on with each lifetime write, so a sensor's value
// depends on how many were written before it.
TEST(BridgeTransfer, LifetimeCounter) {
    Rig r;
    // Sensor numbers start at 1 and the array at 0. The addresses are multiples of n, so each
    // sensor writes to files of its own.
    for (int n = 1; n <= 3; ++n) {
        BridgeSensor& s = r.settings.Sensor[std::size_t(n - 1)];
        s.Enabled = true;
        s.BaseAddress = std::uint16_t(1000 * n);
        s.MassAddress = std::uint16_t(10 * n);
        s.BoardDorskAlarmAddress = std::uint16_t(20 * n);
        s.Lifetime = std::uint16_t(500 + n);
        fakeimage::put(1000 * n, 2);  // channel 1's mass number
    }
    ASSERT_TRUE(r.t.OpenBoard());
    r.t.Cycle();
    for (int n = 1; n <= 3; ++n)  // three sensors: three successive values
        EXPECT_EQ(readAll(r.boardDir + "24_" + std::to_string(500 + n) + ".bin"), std::string(1, char(n)) + '\0');

    // The counter runs from 0 to 999. After 998 the sensors get 999, which is 0x03E7 and is stored
    // as E7 03, then 0 and 1.
    r.t.setLifetimeCounter(998);
    r.t.Cycle();  // 999, 0, 1
    EXPECT_EQ(readAll(r.boardDir + "24_501.bin"), std::string("\xE7\x03", 2));
    EXPECT_EQ(readAll(r.boardDir + "24_502.bin"), std::string("\x00\x00", 2));
    EXPECT_EQ(readAll(r.boardDir + "24_503.bin"), std::string("\x01\x00", 2));

    // Mass number 0: the blocks but no lifetime write.
    fakeimage::put(2000, 0);
    // Removed so that the journal read next holds the calls of this one cycle.
    fs::remove(r.boardDir + "journal");
    r.t.Cycle();
    const auto j = journal(r.boardDir);
    // Sensor 2 has its lifetime at 502, its word block at 20 and its bit block at 40; the first
    // must be missing and the other two present.
    EXPECT_EQ(std::count(j.begin(), j.end(), "write 24 502 2 0"), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "write 24 20 800 0"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "write 23 40 50 0"), 1);

    // A failed board check skips the lifetime write and is logged per sensor.
    fakeimage::checkResult() = 0;
    fs::remove(r.boardDir + "journal");
    r.t.Cycle();
    const auto j2 = journal(r.boardDir);
    // Of the cycle's writes the lifetime is the one with 2 bytes, so " 2 0" picks it out from the
    // blocks of 50 and 800.
    EXPECT_EQ(std::count_if(j2.begin(), j2.end(), [](const std::string& l) { return l.find(" 2 0") != std::string::npos; }), 0);
    const auto got = logLines(r.log);
    // Sensor 2 still has mass number 0 from the step before, so the lines of sensors 1 and 3 are
    // the ones counted.
    EXPECT_EQ(std::count(got.begin(), got.end(), "Sensor1 Error (CCLinkIE)"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "Sensor3 Error (CCLinkIE)"), 1);

    // No sensor: no board call, no check.
    Rig idle;
    ASSERT_TRUE(idle.t.OpenBoard());
    // Opening the board may have left lines, so the journal is removed first; if it is still
    // absent after the cycle, the board was not called.
    fs::remove(idle.boardDir + "journal");
    idle.t.Cycle();
    EXPECT_FALSE(fs::exists(idle.boardDir + "journal"));
}

TEST(BridgeTransfer, FailedWritesAreLoggedAndTheCycleGoesOn) {
    Rig r;
    // Index 1 is the sensor the log calls "Sensor2".
    BridgeSensor& s = r.settings.Sensor[1];
    s.Enabled = true;
    s.BaseAddress = 100;
    s.MassAddress = 1;
    s.BoardDorskAlarmAddress = 2;
    s.Lifetime = 3;
    // Without a mass number the lifetime write would not be tried and its line would be missing.
    fakeimage::put(100, 5);
    ASSERT_TRUE(r.t.OpenBoard());
    // Without an address a fault hits each write of that code. Code 24 carries both the word block
    // and the lifetime, so two faults bring three lines.
    r.faults("write 23\nwrite 24\n");
    r.t.Cycle();
    EXPECT_EQ(logLines(r.log), (std::vector<std::string>{"Sensor2 Bit Not Write Data(CCLinkIE)",
                                                         "Sensor2 Word Not Write Data(CCLinkIE)",
                                                         "Sensor2 Lifttime Not Write Data(CCLinkIE)"}));
}

TEST(BridgeTransfer, OpenAndResetFailuresEndTheThread) {
    for (const char* fault : {"open\n", "reset\n"}) {
        SCOPED_TRACE(fault);
        Rig r;
        // The fault must be in place before the board is opened, so the folder is created here by
        // hand.
        fs::create_directories(r.boardDir);
        r.faults(fault);
        // With a sensor enabled, the absence of writes comes from the failure and not from having
        // nothing to send.
        r.settings.Sensor[0].Enabled = true;
        // Called on the test's own thread: if Run went on after the failure, the test would not
        // get past this line.
        r.t.Run();  // returns at once, running flag still set
        EXPECT_EQ(r.running.load(), 1);
        const auto got = logLines(r.log);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], std::string(fault) == "open\n" ? " Not Open(CCLinkIE)" : " Not Bord Reset(CCLinkIE)");
        const auto j = journal(r.boardDir);
        // rfind with position 0 asks whether the line starts with "write".
        EXPECT_EQ(std::count_if(j.begin(), j.end(), [](const std::string& l) { return l.rfind("write", 0) == 0; }), 0);
    }
}

// Writes the documentation's screenshot when CORVANE_SCREENSHOTS names a folder.
TEST(Screenshots, BridgeWindow) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    // Without the variable the picture goes to a temporary folder, so the drawing is tested either
    // way.
    const std::string shots = out ? std::string(out) + "/" : testenv::makeTempDir("shots");
    const std::string dir = testenv::makeTempDir("shotbridge");
    writeText(dir + "CCLINK_PARAM.INI", "[Setting Parameter]\nChannel=151\nNetworkNo=0x01\n");
    plcimage::TableBinder binder;
    binder.loadFails = true;
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    FolderBoard board(dir + "board/");
    NerovexApp app(board, binder, dir);
    app.Start();
    NerovexDlg dlg(app, "Nerovex");
    ASSERT_TRUE(dlg.Create(nullptr, false));
    // Lets Qt handle its pending events before the window is drawn into the picture.
    uitest::processEvents();
    EXPECT_TRUE(uitest::grabToPng(&dlg, shots + "bridge-window.png"));
    dlg.OnCancel();
    plat::ui::SetPromptBackend(nullptr);
}

TEST(BridgeWindow, TemplateTextsFitAndAFailedOpenLeavesTheWindow) {
    fakeimage::reset();
    const std::string dir = testenv::makeTempDir("openfail");
    writeText(dir + "PLCIF.INI", "[ChamberName]\nChamberName1=A\n");
    // Folder and fault come before Start, because the transfer thread opens the board soon after
    // it.
    fs::create_directories(dir + "board");
    writeText(dir + "board/faults", "open\n");
    plcimage::TableBinder binder;
    fakeimage::fill(binder);
    FolderBoard board(dir + "board/");
    NerovexApp app(board, binder, dir);
    app.Start();
    NerovexDlg dlg(app, "Nerovex");
    ASSERT_TRUE(dlg.Create(nullptr, false));
    dlg.show();
    // The template's own texts fit their rectangles in the mapped font.
    for (int id : {IDC_CHANNEL_NO, IDC_NETWORK_NO, IDC_AREA_CODE, IDC_STATUS})
        dlg.SetDlgItemText(id, NerovexTemplate().find(id)->text);
    // Checks all labels of the window, the four just set and the fixed captions alike, so that no
    // text is cut off at its edge.
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
        const QFontMetrics fm(l->font());
        EXPECT_LE(fm.horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
    }
    // The third line comes from the transfer thread at a time of its own, so the test polls for
    // it, for at most 60 seconds. qWait keeps the window's events running meanwhile.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (logLines(app.log()).size() < 3 && std::chrono::steady_clock::now() < limit)
        QTest::qWait(10);
    EXPECT_EQ(logLines(app.log()),
              (std::vector<std::string>{" Read INI file.", " Kavlit setup OK", " Not Open(CCLinkIE)"}));
    EXPECT_TRUE(dlg.isVisible());  // the window stays
    dlg.OnCancel();
    app.Exit();
    // Exit has to close the image in order here too, although the transfer thread ended early.
    EXPECT_EQ(fakeimage::callsAfterClose().load(), 0);
}
