// The mass scale of the document: points, the interpolated table, the "MA"
// blocks and the calibration data files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/calibration_data.h"

using namespace doc;

namespace {

// Test table indexed directly by mass: no point (flag 0, point DAC -1) and a line of 20 DACs per
// mass, so D[1] = 10 and D[400] = 7990. Entry 0 saves an index offset; the file leaves it out.
struct Table {
    CalibrationEntry t[kMaxMassNumber + 1];
    Table() {
        for (int m = 0; m <= kMaxMassNumber; ++m)
            t[m] = {0, -1, 20 * m - 10};
    }
    // Flags a mass and keeps its table value, so the two DACs can differ: point(28, 560) leaves
    // DacValue at 550.
    void point(int m, int dac) { t[m] = {1, dac, t[m].DacValue}; }
};

}  // namespace

// ---------------------------------------------------------------- interpolation

TEST(CalibrationTable, NoPointsGiveTheNominalScale) {
    // Without points the line is 20.48 x (m - 1). Mass 1 would get 0, below the lowest DAC of 6.
    const DacTable d = InterpolateDacTable({});
    EXPECT_EQ(d[1], 6);             // 0 clamped up
    EXPECT_EQ(d[2], 20);            // 20.48
    EXPECT_EQ(d[101], 2048);
    EXPECT_EQ(d[400], 8172);        // 399 x 20.48 = 8171.52
}

// One point: its own mass keeps its DAC and the scale has no step behind it.
TEST(CalibrationTable, OnePointKeepsItsDacAndTheLineThroughTheOrigin) {
    // Below the point the line runs to DAC 0 at mass 0: 560 / 28 = 20 per mass.
    const DacTable d = InterpolateDacTable({{28, 560}});
    EXPECT_EQ(d[28], 560);
    EXPECT_EQ(d[14], 280);
    EXPECT_EQ(d[1], 20);
    // Above it on to (400, 8192): a step of (8192 - 560) / 372 = 20.5.
    EXPECT_EQ(d[29], 581);
    EXPECT_LE(d[29] - d[28], 21);
    EXPECT_EQ(d[400], 8191);        // 8192 clamped
}

TEST(CalibrationTable, SegmentsBetweenPointsAndBeyondTheOuterOnes) {
    struct Case {
        const char* name;
        std::vector<CalibrationPoint> p;
        int mass, expected;
    };
    // The outer segments carry on with the slope of the nearest pair: mass 5 is 200 - 5 x 22 = 90,
    // mass 50 is 800 + 10 x 19 = 990. Clamping comes after that; the low case would otherwise give
    // 100 - 9 x 90 = -710.
    const Case cases[] = {
        {"below the first pair", {{10, 200}, {20, 420}, {40, 800}}, 5, 90},
        {"on point 2", {{10, 200}, {20, 420}, {40, 800}}, 20, 420},
        {"second segment", {{10, 200}, {20, 420}, {40, 800}}, 30, 610},
        {"above the last pair", {{10, 200}, {20, 420}, {40, 800}}, 50, 990},
        {"clamped low", {{10, 100}, {20, 1000}}, 1, 6},
        {"clamped high", {{300, 8000}, {301, 8100}}, 400, 8191},
        {"rounded half up", {{1, 10}, {3, 11}}, 2, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterpolateDacTable(c.p)[static_cast<std::size_t>(c.mass)], c.expected) << c.name;
}

TEST(CalibrationTable, PointsAreTheFlaggedMassesWhateverTheStoredCount) {
    Table x;
    // Set from high mass to low, yet the list comes back ascending. The lookup by DAC needs an
    // exact match and gives 0, no valid mass, for 791.
    x.point(40, 790);
    x.point(2, 30);
    const auto p = CalibrationPoints(x.t);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Mass, 2);
    EXPECT_EQ(p[1].Dac, 790);
    EXPECT_EQ(CountCalibrationPoints(x.t), 2);
    EXPECT_EQ(CalibrationPointAt(x.t, 790), 40);
    EXPECT_EQ(CalibrationPointAt(x.t, 791), 0);
}

// ---------------------------------------------------------------- DAC -> mass

TEST(CalibrationTable, MassAtDacAtBothEndsAndEqualNeighbours) {
    struct Case {
        const char* name;
        int dac;
        double mass;
    };
    Table x;  // D[m] = 20 m - 10
    // The inverse of the line is (DAC + 10) / 20, so 555 gives 28.25. Above the table the last
    // step carries on; below it the result stops at 0, where the line would give -4.5.
    const Case linear[] = {
        {"first mass", 10, 1.0}, {"between 1 and 2", 20, 1.5}, {"below the table", -100, 0.0},
        {"middle", 555, 28.25}, {"last mass", 7990, 400.0}, {"above the table", 8010, 401.0},
    };
    for (const Case& c : linear)
        EXPECT_DOUBLE_EQ(MassAtDac(x.t, c.dac), c.mass) << c.name;

    // Equal neighbours leave a step of 0, which can't be divided by. Outside the table the result
    // is then the inner mass of the end pair, 2 or 399.
    Table flat;
    flat.t[2].DacValue = flat.t[1].DacValue;       // D[1] = D[2]
    flat.t[400].DacValue = flat.t[399].DacValue;   // D[399] = D[400]
    flat.t[51].DacValue = flat.t[50].DacValue;     // D[50] = D[51]
    EXPECT_DOUBLE_EQ(MassAtDac(flat.t, 5), 2.0);
    EXPECT_DOUBLE_EQ(MassAtDac(flat.t, 9000), 399.0);
    EXPECT_DOUBLE_EQ(MassAtDac(flat.t, flat.t[50].DacValue), 51.0);  // the last of the equal masses
}

// ---------------------------------------------------------------- download

TEST(CalibrationTable, MassTableBlocksStopAtTheHighestMass) {
    DacTable d{};
    for (int m = 1; m <= 400; ++m)
        d[static_cast<std::size_t>(m)] = 20 * m - 10;
    const auto b = MassTableBlocks(d, 100);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].Command.substr(0, 24), "MAMN001DA0010MN002DA0030");
    // "MA" comes once per block, then 11 characters for each of up to 60 masses. 400 masses need
    // six full blocks and a seventh that starts at 361.
    EXPECT_EQ(b[0].Command.size(), 2u + 60 * 11);
    EXPECT_EQ(b[1].FirstMass, 61);
    EXPECT_EQ(b[1].LastMass, 100);
    EXPECT_EQ(b[1].Command.substr(b[1].Command.size() - 11), "MN100DA1990");
    EXPECT_EQ(MassTableBlocks(d, 400).size(), 7u);
    EXPECT_EQ(MassTableBlocks(d, 400).back().FirstMass, 361);
}

TEST(CalibrationTable, AnalogPointsOfRecipeMassesOutsideTheTableAreClamped) {
    // The point is DAC / 20 + 1 in whole numbers; mass 50 would be 990 / 20 + 1 = 50 before the
    // cap.
    Table x;
    EXPECT_EQ(AnalogPointOfMass(x.t, 2, 100), 2);      // 30 / 20 + 1
    EXPECT_EQ(AnalogPointOfMass(x.t, 0, 100), 1);      // mass 1
    EXPECT_EQ(AnalogPointOfMass(x.t, -5, 100), 1);
    EXPECT_EQ(AnalogPointOfMass(x.t, 999, 1000), 400); // mass 400: 7990 / 20 + 1
    EXPECT_EQ(AnalogPointOfMass(x.t, 50, 10), 10);     // capped at the sweep length
}

// ---------------------------------------------------------------- files

TEST(CalibrationFile, WrittenByteForByte) {
    Table x;
    x.point(28, 560);
    x.t[400].DacValue = 0x01020304;
    const std::string f = EncodeCalibrationFile(x.t);
    // 16 signature characters and a zero, then 9 bytes for each of masses 1 to 400. Mass m starts
    // at 17 + 9 x (m - 1).
    ASSERT_EQ(f.size(), 3617u);
    EXPECT_EQ(f.substr(0, 17), std::string("KESTO MVX3 CAL 4\0", 17));
    const std::size_t at28 = 17 + 9 * 27;
    // Flag byte, point DAC, table value, low byte first. The explicit length keeps the zeros in
    // the literal from ending the string.
    EXPECT_EQ(f.substr(at28, 9), std::string("\x01\x30\x02\x00\x00\x26\x02\x00\x00", 9));  // 1, 560, 550
    EXPECT_EQ(f.substr(17, 9), std::string("\x00\xFF\xFF\xFF\xFF\x0A\x00\x00\x00", 9));  // 0, -1, 10
    EXPECT_EQ(f.substr(3608, 9), std::string("\x00\xFF\xFF\xFF\xFF\x04\x03\x02\x01", 9));
}

TEST(CalibrationFile, ReadBackWhole) {
    Table x;
    x.point(28, 560);
    x.point(44, 880);
    const std::string f = EncodeCalibrationFile(x.t);
    Table y;
    for (int m = 1; m <= 400; ++m)
        y.t[m].DacValue = 1;
    ASSERT_TRUE(DecodeCalibrationFile(f, y.t));
    for (int m = 1; m <= 400; ++m) {
        EXPECT_EQ(y.t[m].PointFlag, x.t[m].PointFlag);
        EXPECT_EQ(y.t[m].PointDac, x.t[m].PointDac);
        EXPECT_EQ(y.t[m].DacValue, x.t[m].DacValue);
    }
    EXPECT_EQ(CountCalibrationPoints(y.t), 2);
}

TEST(CalibrationFile, OldFilesContinueTheSpacingAboveMass300) {
    Table x;
    // The old layout stops at mass 300: 17 + 9 x 300 = 2717 bytes.
    std::string f = EncodeCalibrationFile(x.t).substr(0, 2717);
    std::memcpy(f.data(), "KESTO MVX3 CALIB", 16);
    x.t[300].DacValue = 8000;
    std::string tail = EncodeCalibrationFile(x.t);
    f.replace(17 + 9 * 299, 9, tail.substr(17 + 9 * 299, 9));
    Table y;
    y.point(350, 7000);
    ASSERT_TRUE(DecodeCalibrationFile(f, y.t));
    EXPECT_EQ(y.t[300].DacValue, 8000);
    // The step is 20, not the 2030 between masses 299 (5970) and 300. Ten such steps reach 8200,
    // so mass 310 is clamped.
    EXPECT_EQ(y.t[301].DacValue, 8020);
    EXPECT_EQ(y.t[310].DacValue, 8191);
    EXPECT_EQ(y.t[350].PointFlag, 0);
    EXPECT_EQ(y.t[350].PointDac, -1);
}

// A damaged file changes nothing.
TEST(CalibrationFile, DamagedFilesAreRefusedWhole) {
    Table good;
    good.point(28, 560);
    const std::string f = EncodeCalibrationFile(good.t);
    std::string oldSig = f.substr(0, 2717);
    std::memcpy(oldSig.data(), "KESTO MVX3 CALIB", 16);
    // -1 is a legal point DAC and means no point, so -2 is the first value to refuse.
    auto negative = [&](std::size_t offset) {
        std::string s = f;
        s.replace(offset, 4, std::string("\xFE\xFF\xFF\xFF", 4));  // -2
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The negative table value sits in the last record: a decoder that stored entries while
    // reading would already have changed the others.
    const Case cases[] = {
        {"empty", ""},
        {"signature only", f.substr(0, 17)},
        {"one byte short", f.substr(0, 3616)},
        {"old one byte short", oldSig.substr(0, 2716)},
        {"unknown signature", "KESTO MVX3 CAL 5" + f.substr(16)},
        {"no zero after the signature", f.substr(0, 16) + "X" + f.substr(17)},
        {"point DAC below -1", negative(17 + 9 * 10 + 1)},
        {"negative DAC value", negative(17 + 9 * 399 + 5)},
    };
    for (const Case& c : cases) {
        Table y;
        // Mass 5 is a point in y alone, mass 28 in the file alone, so a partial load would show.
        y.point(5, 90);
        ASSERT_FALSE(DecodeCalibrationFile(c.bytes, y.t)) << c.name;
        EXPECT_EQ(y.t[5].PointFlag, 1) << c.name;
        EXPECT_EQ(y.t[5].PointDac, 90) << c.name;
        EXPECT_EQ(y.t[28].PointFlag, 0) << c.name;
        EXPECT_EQ(y.t[11].DacValue, 210) << c.name;
        EXPECT_EQ(CountCalibrationPoints(y.t), 1) << c.name;
    }
    // The uncut old file loads, so its shortened form above is refused for its length, not its
    // signature.
    Table ok;
    EXPECT_TRUE(DecodeCalibrationFile(oldSig, ok.t));
}
