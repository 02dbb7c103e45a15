// The analog output boards over the simulated board folder: conversions,
// scales, status level, digital polarity, opening rules and what a reader of
// the folder sees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "plant/analog_out.h"
#include "tests/support/test_env.h"

namespace {

// One message box as the board code reported it, kept so that a test can check both text and
// caption.
struct Box {
    std::string text, caption;
};

// Each test gets a new temporary folder that stands for the board: it writes small files there
// (model, faults, di) and reads back what the board code wrote. SetUp opens no board, because the
// tests differ in what must lie in the folder first.
class AnalogBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::makeTempDir("aio") + "/board/";
        std::filesystem::create_directories(folder);
        lib = std::make_unique<plant::FolderAioLibrary>(folder);
        std::strcpy(app.DeviceName, "AIO000");
    }
    // Replaces the whole file, so a second put() of the same name drops the earlier content. The
    // stream is a temporary that closes at the end of the statement, so the text is on disk before
    // the next board call.
    void put(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + name) << text;
    }
    plant::CAnalogOut::Box recorder() {
        return [this](const std::string& t, const std::string& c) { boxes.push_back({t, c}); };
    }
    // Takes the zero-based board channel and reads the folder afresh. A channel that was never
    // written reads -1, which tells "no output" from 0 V.
    long ao(int channel) { return plant::FolderAioLibrary::ReadOutputs(folder)[std::size_t(channel)]; }

    CVarnixMVXApp app;
    std::string folder;
    std::unique_ptr<plant::FolderAioLibrary> lib;
    std::vector<Box> boxes;
};

TEST(AnalogCodes, VoltsOfBothModels) {
    // The 16-bit codes have 0 V in the middle, at 32768; the 12-bit codes have it at 0. With 12
    // bits 1 V is 409.5 steps and gives 409, so the fraction is dropped. The last case needs the
    // model to be found inside a longer string.
    struct Case {
        float volts;
        const char* model;
        long code;
    } cases[] = {
        {0.0f, plant::kModelDa16, 32768},  {10.0f, plant::kModelDa16, 65535}, {5.0f, plant::kModelDa16, 49151},
        {0.0f, plant::kModelDa12, 0},      {10.0f, plant::kModelDa12, 4095},  {3.2f, plant::kModelDa12, 1310},
        {1.0f, "xx DA12-4(PCI) yy", 409},
    };
    for (const auto& c : cases) EXPECT_EQ(plant::VoltsToCode(c.volts, c.model), c.code) << c.volts << " " << c.model;
}

TEST_F(AnalogBoardTest, FirstBoardDecadeLinearScale) {
    put("model", "DA12-4(PCI)\n");
    plant::CAnalogOut b(app, *lib, recorder());
    ASSERT_TRUE(b.OpenBoard());
    // Range -7 means 1e-7 per volt, so 3.2e-7 gives 3.2 V and code 1310. It is set after opening,
    // so the scale has to be read at output time.
    app.AnaOutChannelRange[1] = -7;
    struct Case {
        float value;
        long code;
    } cases[] = {
        {3.2e-7f, plant::VoltsToCode(3.2e-7f / 1e-7f, plant::kModelDa12)},
        {5e-8f, plant::VoltsToCode(5e-8f / 1e-7f, plant::kModelDa12)},
        {1e-14f, 0}, {0.0f, 0}, {-1.0f, 0},
        {1e-6f, 4095}, {1.0f, 4095},   // 10^(e+1) and above: 10 V
    };
    for (const auto& c : cases) {
        b.OutputPressure(c.value, 1);
        EXPECT_EQ(ao(0), c.code) << c.value;
    }
    b.OutputVoltage(1.0f, 4);
    EXPECT_EQ(ao(3), 409) << "channel 4 is board channel 3";
    b.OutputVoltage(1.0f, 5);   // no such channel
    EXPECT_EQ(ao(4), -1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AnalogBoardTest, Ver2LogarithmicStatusAndDigitalBits) {
    plant::CAnalogOut2 b(app, *lib, recorder());
    ASSERT_TRUE(b.OpenBoard());
    const long oneVolt = plant::VoltsToCode(1.0f, plant::kModelDa16);
    // The scale is log10(value) + 15 volts: 1e-14 gives 1 V, 1e-10 about 5 V and 1e-5 10 V. Zero
    // has no logarithm and takes the 1 V floor.
    const struct {
        float value;
        long code;
    } cases[] = {
        {1e-14f, oneVolt}, {0.0f, oneVolt}, {1e-5f, 65535}, {1.0f, 65535},
        {1e-10f, plant::VoltsToCode(float(std::log10(double(1e-10f)) + 15.0), plant::kModelDa16)},
    };
    for (const auto& c : cases) {
        // Here the channel number is the board channel itself, unlike the first board's, which
        // counts from 1.
        b.OutputLogPressure(c.value, 2);
        EXPECT_EQ(ao(2), c.code) << c.value;
    }
    b.OutputStatusLevel(3, 4);
    EXPECT_EQ(ao(4), plant::VoltsToCode(3.0f, plant::kModelDa16));
    // Levels outside the range fall to 0 V instead of holding the 3 V written just before.
    for (int level : {5, -1, 0}) {
        b.OutputStatusLevel(level, 4);
        EXPECT_EQ(ao(4), 32768) << level;
    }
    b.OutputStatusLevel(2, 3);   // only channel 4 carries the level
    EXPECT_EQ(ao(3), -1);

    // Polarity 0 inverts 0 and 1, anything else passes; 2 counts as High.
    const struct {
        int polarity, value, wire;
    } bits[] = {{0, 1, 0}, {0, 0, 1}, {0, 7, 7}, {1, 1, 1}, {2, 0, 0}};
    for (const auto& c : bits) {
        b.WriteDigitalOutput(c.polarity, 1, c.value);
        EXPECT_EQ(plant::FolderAioLibrary::ReadDigitalOutputs(folder)[1], c.wire) << c.polarity << "/" << c.value;
    }
    // Written after the board was opened, so the reads below must see the folder as it is at the
    // call.
    put("di", "0 1\n1 0\n");
    EXPECT_EQ(b.ReadDigitalInput(1, 0), 1);
    EXPECT_EQ(b.ReadDigitalInput(0, 0), 0);
    EXPECT_EQ(b.ReadDigitalInput(0, 1), 1);
}

TEST_F(AnalogBoardTest, OpeningRules) {
    // A model the first board does not know: boxed, closed, nothing written.
    put("model", "AD16-16(PCI)");
    {
        plant::CAnalogOut b(app, *lib, recorder());
        EXPECT_FALSE(b.OpenBoard());
        // Output on a closed board must leave the channel unwritten.
        b.OutputVoltage(5.0f, 1);
        EXPECT_EQ(ao(0), -1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "This analog output board cannot be used.");
        EXPECT_EQ(boxes[0].caption, "Board Type Error");
    }
    // The Ver.2 board takes only the 16-bit model.
    boxes.clear();
    put("model", "DA12-4(PCI)");
    {
        plant::CAnalogOut2 b(app, *lib, recorder());
        EXPECT_FALSE(b.OpenBoard());
        EXPECT_EQ(boxes.size(), 1u);
    }
    // A failing reset leaves the Ver.2 board closed without a box.
    boxes.clear();
    put("model", "DA16-8(LPCI)L");
    put("faults", "reset\n");
    {
        plant::CAnalogOut2 b(app, *lib, recorder());
        EXPECT_FALSE(b.OpenBoard());
        EXPECT_EQ(b.ReadDigitalInput(1, 0), 0);
        EXPECT_TRUE(boxes.empty());
    }
    // A missing library: the "Error" box.
    put("faults", "load\n");
    {
        // put() has replaced the reset fault, so load is the one fault left. boxes needs no
        // clearing, as the block above ends with none.
        plant::CAnalogOut b(app, *lib, recorder());
        EXPECT_FALSE(b.OpenBoard());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error");
    }
}

TEST_F(AnalogBoardTest, BothBoardsFollowTheSettings) {
    app.AnaOutFlag = 1;
    app.AnaOut2Flag = 1;
    app.AnaOutChannelRange[1] = -8;
    app.AnaOut2Ch[1].OutFlag = 1;
    app.AnaOut2Ch[3].OutFlag = 1;
    app.SignalStatic = 0;   // Low: bit 0 is inverted on the wire
    app.SignalError = 1;
    // Both boards work on the same folder here, so a write by one can replace the other's voltage.
    plant::AnalogBoards boards(app, *lib, recorder());
    EXPECT_TRUE(boards.OpenFirst());
    EXPECT_TRUE(boards.OpenVer2());
    // Off is 0: bit 0 at polarity 0 goes out as 1, bit 1 at polarity 1 stays 0.
    EXPECT_EQ(plant::FolderAioLibrary::ReadDigitalOutputs(folder), (std::array<int, 2>{1, 0}))
        << "an opened Ver.2 board starts with both outputs off";
    boards.Ver1().OutputPressure(5e-8f, 1);
    EXPECT_EQ(ao(0), plant::VoltsToCode(5e-8f / 1e-8f, plant::kModelDa16));
    boards.Ver2().OutputLogPressure(1e-9f, 2);
    // Puts 0 V on the channels whose OutFlag is set, 1 and 3, which are board channels 0 and 2.
    // Board channel 0 held the first board's 5 V until now.
    boards.ZeroVer2();
    EXPECT_EQ(ao(0), 32768);
    EXPECT_EQ(ao(2), 32768);
    EXPECT_EQ(ao(1), -1) << "channel 2 is off";
}

// Without its folder no board is present: it stays closed without a box.
TEST_F(AnalogBoardTest, NoFolderNoBoard) {
    plant::FolderAioLibrary missing(folder + "none/");
    plant::CAnalogOut b(app, missing, recorder());
    EXPECT_FALSE(b.OpenBoard());
    plant::CAnalogOut2 b2(app, missing, recorder());
    EXPECT_FALSE(b2.OpenBoard());
    EXPECT_TRUE(boxes.empty());
    // Opening must not create the folder, since its presence is what makes a board present.
    EXPECT_FALSE(std::filesystem::exists(folder + "none"));
}

TEST(AnalogBoardFolder, DeviceNameCannotLeaveTheRuntimeFolder) {
    const std::string f = plant::FolderAioLibrary::DefaultFolder("../../etc/x y");
    EXPECT_EQ(f.find(".."), std::string::npos);
    // Characters are replaced one for one: the six of "../../" give six underscores, the later
    // slash and the space one each.
    EXPECT_NE(f.find("aio-board-______etc_x_y/"), std::string::npos) << f;
}

}  // namespace

// Values that are no number never reach the float-to-integer conversion:
// they give each scale's lowest voltage; volts outside 0..10 are clamped.
TEST_F(AnalogBoardTest, NotANumberGivesTheLowestVoltage) {
    app.AnaOutFlag = 1;
    app.AnaOut2Flag = 1;
    app.AnaOutChannelRange[1] = -7;
    plant::AnalogBoards boards(app, *lib, recorder());
    ASSERT_TRUE(boards.OpenFirst());
    ASSERT_TRUE(boards.OpenVer2());
    const float nan = std::nanf(""), inf = INFINITY;
    const long zero = 32768, one = plant::VoltsToCode(1.0f, plant::kModelDa16), ten = 65535;
    // NaN fails every ordered comparison, so a plain check against 0 and 10 would let it through
    // to an integer conversion that C++ leaves undefined. The lowest voltage is 0 V on the first
    // board but 1 V on the logarithmic scale, hence two codes for one value.
    const struct {
        float value;
        long ver1, ver2;
    } cases[] = {{nan, zero, one}, {-nan, zero, one}, {inf, ten, ten}, {-inf, zero, one}};
    for (const auto& c : cases) {
        // Channel 1 is board channel 0 here, and the Ver.2 channel 3 is board channel 3, so
        // neither write hides the other.
        boards.Ver1().OutputPressure(c.value, 1);
        boards.Ver2().OutputLogPressure(c.value, 3);
        EXPECT_EQ(ao(0), c.ver1) << c.value;
        EXPECT_EQ(ao(3), c.ver2) << c.value;
    }
    const struct {
        float volts;
        long da16, da12;
    } volts[] = {{nan, zero, 0}, {-3.0f, zero, 0}, {12.0f, ten, 4095}, {inf, ten, 4095}, {-inf, zero, 0}};
    for (const auto& v : volts) {
        EXPECT_EQ(plant::VoltsToCode(v.volts, plant::kModelDa16), v.da16) << v.volts;
        EXPECT_EQ(plant::VoltsToCode(v.volts, plant::kModelDa12), v.da12) << v.volts;
    }
}

// A range changed in the settings reaches the board's scale without a copy.
TEST_F(AnalogBoardTest, ChannelRangeHasOneSource) {
    app.AnaOutFlag = 1;
    app.AnaOutChannelRange[2] = -7;
    plant::AnalogBoards boards(app, *lib, recorder());
    ASSERT_TRUE(boards.OpenFirst());
    app.AnaOutChannelRange[2] = -8;
    // 5e-8 at 1e-8 per volt is 5 V; a range copied at opening would still be -7 and give 0.5 V.
    boards.Ver1().OutputPressure(5e-8f, 2);
    EXPECT_EQ(ao(1), plant::VoltsToCode(5e-8f / 1e-8f, plant::kModelDa16));
}
