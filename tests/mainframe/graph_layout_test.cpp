// The graph-only layout's file (written in key order, other keys kept, one
// atomic replace, a read-only file or folder refused) and the common
// settings it gives a placed sensor's document.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/graph_layout.h"
#include "platform/core/ini_file.h"
#include "tests/support/test_env.h"
#include "view/view_state.h"

namespace {

// Reads the bytes as they are, line ends included. A missing file reads as an empty string, so
// tests that compare contents first make sure that the save succeeded.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The defaults of a missing file, with a few cells and one trace changed.
LayoutMatrix sampleLayout() {
    // The defaults are loaded once, on the first call, from an empty folder. Each caller then gets
    // its own copy to change, so one test cannot disturb another.
    static const LayoutMatrix defaults = [] {
        CVarnixMVXApp app;
        app.SetProgramFolder(testenv::makeTempDir("layout-defaults"));
        app.LoadGraphLayout();
        return app.Layout;
    }();
    LayoutMatrix L = defaults;
    // Three columns by four rows make 12 cells. Sensor 13 is the first beyond them and is switched
    // off below, as the dialog would leave it.
    L.X = 3;
    L.Y = 4;
    L.SensorX[5] = 2;
    L.SensorY[5] = 2;
    L.DispEnable[13] = 0;
    L.TraceShown[7] = 1;
    L.TraceBold[7] = 1;
    L.TraceColor[7] = 255;
    return L;
}

TEST(GraphLayoutFile, WritesEveryKeyInOrderAndReadsBack) {
    const std::string dir = testenv::makeTempDir("layout-save");
    const std::string path = dir + "/Graph_Layout.INI";
    const LayoutMatrix L = sampleLayout();
    std::string reason;
    ASSERT_TRUE(mf::SaveLayoutFile(L, path, reason)) << reason;
    const plat::IniDocument ini = plat::IniDocument::load(path);
    // The order of sections and keys is checked through the parsed document and the separators
    // through the raw text further down.
    EXPECT_EQ(ini.sectionNames().front(), "MATRIX");
    EXPECT_EQ(ini.keys("MATRIX"), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(ini.keys("SENSOR7"), (std::vector<std::string>{"DispEnable", "X", "Y"}));
    const auto common = ini.keys("COMMON");
    // The named settings come first, then one LAYOUT_DISP key for each of the 410 traces, numbered
    // from 0 to 409.
    ASSERT_EQ(common.size(), std::size_t(kLayoutCommonValues + kLayoutTraces));
    for (int i = 0; i < kLayoutCommonValues; ++i) EXPECT_EQ(common[std::size_t(i)], LayoutMatrix::kCommonKeys[i]);
    EXPECT_EQ(common[kLayoutCommonValues], "LAYOUT_DISP0");
    EXPECT_EQ(common.back(), "LAYOUT_DISP409");
    const std::string text = readAll(path);
    // The value holds three numbers with a space between them: shown, bold and colour.
    EXPECT_NE(text.find("LAYOUT_DISP7=1 1 255"), std::string::npos);
    // Position 0 means that no blank line or byte order mark comes before the first section.
    EXPECT_EQ(text.find("[MATRIX]"), 0u);
    // Read back: the same layout.
    CVarnixMVXApp app;
    app.SetProgramFolder(dir);
    app.LoadGraphLayout();
    EXPECT_EQ(app.Layout.X, 3);
    EXPECT_EQ(app.Layout.SensorX[5], 2);
    EXPECT_EQ(app.Layout.DispEnable[13], 0);
    EXPECT_EQ(app.Layout.TraceColor[7], 255);
    EXPECT_EQ(app.Layout.CommonValue, L.CommonValue);
    // Saved again from what was read: byte for byte the same.
    ASSERT_TRUE(mf::SaveLayoutFile(app.Layout, path, reason));
    // The second save replaces values in a file that already has all the keys. Any drift in order,
    // spacing or line ends would show here.
    EXPECT_EQ(readAll(path), text);
}

TEST(GraphLayoutFile, KeepsOtherKeysOfAnExistingFile) {
    const std::string dir = testenv::makeTempDir("layout-keep");
    const std::string path = dir + "/graph_layout.ini";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the save reads it.
    std::ofstream(path) << "; operator's note\n[MATRIX]\nX=2\nNOTE=kept\n[EXTRA]\nA=1\n";
    std::string reason;
    ASSERT_TRUE(mf::SaveLayoutFile(sampleLayout(), path, reason)) << reason;
    const plat::IniDocument ini = plat::IniDocument::load(path);
    EXPECT_EQ(ini.getString("MATRIX", "NOTE", ""), "kept");
    EXPECT_EQ(ini.getString("EXTRA", "A", ""), "1");
    // Only the value changes, from 2 to 3; the unknown key of the same section and the comment at
    // the top stay.
    EXPECT_EQ(ini.getInt("MATRIX", "X", 0), 3);
    EXPECT_EQ(readAll(path).rfind("; operator's note", 0), 0u);
}

// The file is written in one pass over the old text; the result must be
// what editing the old file key by key gives (values replaced in place, a
// missing key after the last non-blank line of its section, a missing
// section at the end, only the first section and key of a name counted).
TEST(GraphLayoutFile, OnePassWriteMatchesKeyByKeyEditing) {
    const LayoutMatrix L = sampleLayout();
    // The reference result: the old text is edited through IniDocument, one key at a time. Missing
    // keys are added in the order of these calls, so they must follow the order in which
    // SaveLayoutFile writes.
    const auto keyByKey = [&](const std::string& old) {
        plat::IniDocument ini = plat::IniDocument::parse(old);
        ini.setInt("MATRIX", "X", L.X);
        ini.setInt("MATRIX", "Y", L.Y);
        for (int n = 1; n <= 32; ++n) {
            const std::string sec = "SENSOR" + std::to_string(n);
            ini.setInt(sec, "DispEnable", L.DispEnable[std::size_t(n)]);
            ini.setInt(sec, "X", L.SensorX[std::size_t(n)]);
            ini.setInt(sec, "Y", L.SensorY[std::size_t(n)]);
        }
        for (int i = 0; i < kLayoutCommonValues; ++i)
            ini.setInt("COMMON", LayoutMatrix::kCommonKeys[i], L.CommonValue[std::size_t(i)]);
        for (int i = 0; i < kLayoutTraces; ++i) {
            const std::size_t u = std::size_t(i);
            // This must match the writer's format to the character, because the two results are
            // compared as whole texts.
            ini.setString("COMMON", "LAYOUT_DISP" + std::to_string(i),
                          std::to_string(L.TraceShown[u]) + " " + std::to_string(L.TraceBold[u]) + " " +
                              std::to_string(L.TraceColor[u]));
        }
        return ini.text();
    };
    // Each case aims at one decision of the one-pass writer: where a section ends, which of
    // several equal names counts, and which names are its own. SENSOR07, SENSOR33 and
    // LAYOUT_DISP0410 resemble its names but fall outside sensors 1 to 32 and traces 0 to 409 as
    // they are spelled, so they must pass through untouched.
    const struct {
        const char* what;
        std::string old;
    } cases[] = {
        {"empty", ""},
        {"blank line only", "\n"},
        {"LF, other keys and sections", "; note\n[MATRIX]\nX=2\nNOTE=kept\n\n[EXTRA]\nA=1\n"},
        {"CRLF, no final line end", "[MATRIX]\r\nY=1\r\n[COMMON]\r\nLOG=0"},
        {"byte order mark", "\xEF\xBB\xBF[SENSOR3]\nX=9\n"},
        {"names in other case and spaced", " [ matrix ] \n  x = 7 \n[Sensor12]\ndispenable=0\n[common]\nlayout_disp5 = 0 0 1\n"},
        {"repeated section and key", "[MATRIX]\nX=1\nX=2\n[EXTRA]\n[MATRIX]\nY=5\n"},
        {"section without bracket, comments, blanks at the end",
         "[SENSOR1\n; c\nX=1\n\n\n[SENSOR2]\n;only a comment\n\n"},
        {"names that only look like ours", "[SENSOR07]\nX=1\n[SENSOR33]\nY=2\n[COMMON]\nLAYOUT_DISP0410=1\nLAYOUT_DISP=1\n=5\nX\n"},
        {"keys before any section", "X=4\nY=4\n[MATRIX]\n"},
    };
    const std::string dir = testenv::makeTempDir("layout-onepass");
    for (const auto& c : cases) {
        const std::string path = dir + "/Graph_Layout.INI";
        // Binary mode writes the line ends exactly as listed, and truncation removes the result of
        // the case before, which used the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.old;
        std::string reason;
        ASSERT_TRUE(mf::SaveLayoutFile(L, path, reason)) << c.what << ": " << reason;
        EXPECT_EQ(readAll(path), keyByKey(c.old)) << c.what;
    }
}

// A file as the operator left it, read at start-up and saved, then read
// back and saved again: the second save changes no byte, also where a line
// ends in carriage returns of its own.
TEST(GraphLayoutFile, SavedAgainAfterReadingBackGivesTheSameBytes) {
    // Carriage returns that belong to a line's content are easily taken for part of its line end.
    // If they were dropped or doubled at each save, the file would change every time.
    const struct {
        const char* what;
        std::string old;
    } cases[] = {
        {"blank line, then a line of carriage returns only", "\n\r\r"},
        {"LF file, a foreign line ending in carriage returns", "[EXTRA]\nA=1\r\r\n[MATRIX]\nX=2\n"},
        {"CRLF file, a header ending in carriage returns", "[MATRIX]\r\r\r\nX=2\r\n[EXTRA]\r\nB=2\r\r"},
        {"LF file, a key of ours ending in carriage returns", "[COMMON]\nLOG=0\r\r\n; note\r\r\r\n"},
    };
    const std::string dir = testenv::makeTempDir("layout-again");
    const std::string path = dir + "/Graph_Layout.INI";
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.old;
        std::string reason;
        CVarnixMVXApp first;
        first.SetProgramFolder(dir);
        // The layout comes from the operator's file itself, so the first save already goes through
        // reading.
        first.LoadGraphLayout();
        ASSERT_TRUE(mf::SaveLayoutFile(first.Layout, path, reason)) << c.what << ": " << reason;
        // The first save may add keys and so differ from the old text. It is the state after it
        // that has to stay the same.
        const std::string saved = readAll(path);
        CVarnixMVXApp again;
        again.SetProgramFolder(dir);
        again.LoadGraphLayout();
        ASSERT_TRUE(mf::SaveLayoutFile(again.Layout, path, reason)) << c.what << ": " << reason;
        EXPECT_EQ(readAll(path), saved) << c.what;
    }
}

TEST(GraphLayoutFile, ReadOnlyFileOrFolderIsNotReplaced) {
    {
        const std::string dir = testenv::makeTempDir("layout-rofile");
        const std::string path = dir + "/Graph_Layout.INI";
        std::ofstream(path) << "[MATRIX]\nX=2\n";
        // Nobody has write permission now. An atomic replace would otherwise only need permission
        // on the folder, so the save has to look at the file's own mode.
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        std::string reason;
        EXPECT_FALSE(mf::SaveLayoutFile(sampleLayout(), path, reason));
        EXPECT_FALSE(reason.empty());
        // A refused save leaves the old contents complete.
        EXPECT_EQ(readAll(path), "[MATRIX]\nX=2\n");
        ::chmod(path.c_str(), 0644);
    }
    // Root may write to a folder whatever its mode, so this part can only be shown for other
    // users.
    if (::geteuid() != 0) {
        const std::string dir = testenv::makeTempDir("layout-rodir");
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        std::string reason;
        EXPECT_FALSE(mf::SaveLayoutFile(sampleLayout(), dir + "/Graph_Layout.INI", reason));
        EXPECT_FALSE(reason.empty());
        ::chmod(dir.c_str(), 0755);
    }
    std::string reason;
    // A missing folder is reported like any other failure and is not created.
    EXPECT_FALSE(mf::SaveLayoutFile(sampleLayout(), "/nonexistent-folder-xyz/Graph_Layout.INI", reason));
    EXPECT_FALSE(reason.empty());
}

TEST(GraphLayoutCommon, TraceEntries) {
    // Trace ids count from 1 and entries from 0, so id 1 is entry 0 and id 301 is entry 300. Id
    // 304 takes the next entry, 301, while the other ids tested between 302 and 308 have none. At
    // 309 and 409 the id and the entry are equal. Ids 0 and 410 lie just outside and give -1.
    struct Case {
        int trace, entry;
    } cases[] = {{1, 0}, {300, 299}, {301, 300}, {302, -1}, {303, -1}, {304, 301}, {305, -1},
                 {308, -1}, {309, 309}, {409, 409}, {0, -1}, {410, -1}};
    for (const Case& c : cases) EXPECT_EQ(mf::LayoutEntryOfTrace(c.trace), c.entry) << c.trace;
}

TEST(GraphLayoutCommon, AxesClampedTracesAndColours) {
    using C = LayoutMatrix;
    // The limits depend on unit, gauge and quantity. Gauge 2 raises the top exponent by 3 in Pa,
    // from 2 to 5. Quantity 2 raises only the partial pressure axis, to 8. An analog 1 input of
    // type 1 has a top of its own, 3 in Torr and Pa alike. The bottom is -14 in Pa and -15
    // otherwise.
    struct Case {
        const char* what;
        int unit, gauge, trendQuantity, ana1Type;
        int partialTop, tpTop, ana1Top, ana1Bottom;   // exponents after the clamp
    } cases[] = {
        {"Pa", 0, 0, 1, 0, 2, 2, 2, -14},
        {"Torr", 1, 0, 1, 0, 0, 0, 0, -15},
        {"mbar gauge 2", 2, 2, 1, 0, 3, 3, 3, -15},
        {"Pa gauge 2", 0, 2, 1, 0, 5, 5, 5, -14},
        {"ppm", 0, 0, 2, 0, 8, 2, 2, -14},
        {"analog 1 gauge input, Torr", 1, 0, 1, 1, 0, 0, 3, -15},
        {"analog 1 gauge input, Pa", 0, 0, 0, 1, 2, 2, 3, -14},
    };
    // One application serves all cases, because trace colours are kept there. The document is new
    // for each case.
    CVarnixMVXApp app;
    for (const Case& c : cases) {
        LayoutMatrix L = sampleLayout();
        L.CommonValue[C::COMMON_SET] = 1;
        L.CommonValue[C::H_SCALE] = 9;
        L.CommonValue[C::SUB_DATA] = 2;
        // Each range takes four values in a row starting at its first index. The exponents -20 and
        // 20 lie beyond every limit in the table, so what is read back is the limit itself.
        for (int first : {C::BOTTOM_PARTIAL_1, C::BOTTOM_TP_1, C::BOTTOM_ANA1_1, C::BOTTOM_ANA2_1}) {
            L.CommonValue[std::size_t(first)] = 2;        // bottom mantissa
            L.CommonValue[std::size_t(first + 1)] = -20;  // bottom exponent
            L.CommonValue[std::size_t(first + 2)] = 5;    // top mantissa
            L.CommonValue[std::size_t(first + 3)] = 20;   // top exponent
        }
        L.CommonValue[C::LOG_TP] = 0;
        L.TraceShown[301] = 1;
        L.TraceColor[301] = int(0xAB123456u);   // high byte set: drawn by the low 24 bits
        L.TraceBold[301] = 1;
        L.TraceShown[27] = 1;                   // m/z 28
        CVarnixMVXDoc d;
        auto r = d.Recipe();
        r.setU8(doc::rcp::YAxisUnit, 1);
        r.setU8(doc::rcp::TrendYAxisUnit, std::uint8_t(c.trendQuantity));
        // The scan covers masses 10 to 50, so mass m sits on row m - 10 + 1 of the trace table;
        // mass 28 is row 19.
        r.setI16(doc::rcp::ScanFirstMass, 10);
        r.setI16(doc::rcp::ScanLastMass, 50);
        // Sub data 2 can only be chosen while the recipe records analog 1.
        r.setI32(doc::rcp::Analog1On, 1);
        d.PressureUnit = c.unit;
        d.GaugeKind = c.gauge;
        mf::ApplyLayoutCommon(L, d, app, c.ana1Type, 0);
        EXPECT_EQ(view::TimeSpanIndex(d), 9) << c.what;
        EXPECT_EQ(d.TraceTable[301].TraceId, 2) << c.what << ": analog 1 recorded";
        // The third argument picks the axis: 0 for partial pressure, 1 for T.P., 2 for analog 1.
        EXPECT_EQ(view::YMaxExponent(d, 1, 0), c.partialTop) << c.what;
        EXPECT_EQ(view::YMaxExponent(d, 1, 1), c.tpTop) << c.what;
        EXPECT_EQ(view::YMaxExponent(d, 1, 2), c.ana1Top) << c.what;
        EXPECT_EQ(view::YMinExponent(d, 1, 2), c.ana1Bottom) << c.what;
        // Only the exponents are limited; the mantissas 5 and 2 arrive as they were stored.
        EXPECT_EQ(view::YMaxMantissa(d, 1, 0), 5) << c.what;
        EXPECT_EQ(view::YMinMantissa(d, 1, 3), 2) << c.what;
        EXPECT_EQ(view::AxisLog(d, 1), 0) << c.what;
        EXPECT_EQ(d.TraceTable[304].Selected, 1) << "TP(Host) row from entry 301";
        EXPECT_EQ(d.TraceTable[28 - 10 + 1].Selected, 1) << "m/z 28's row";
        // The neighbouring mass is not shown, which would reveal a shift by one between entries
        // and rows.
        EXPECT_EQ(d.TraceTable[27 - 10 + 1].Selected, 0);
        EXPECT_EQ(app.TraceColor[304], COLORREF(0x123456)) << "trace id 304 from entry 301, low 24 bits";
        EXPECT_EQ(app.TraceBold[304], 1);
        EXPECT_EQ(app.TraceColor[8], COLORREF(255)) << "trace id 8 from entry 7";
    }
    // Sub data not recorded by the recipe: none.
    LayoutMatrix L = sampleLayout();
    L.CommonValue[C::SUB_DATA] = 1;
    CVarnixMVXDoc d;
    // Starts with an id other than 0, so that the 0 expected below must have been set by the call.
    d.TraceTable[301].TraceId = 3;
    mf::ApplyLayoutCommon(L, d, app, 0, 0);
    EXPECT_EQ(d.TraceTable[301].TraceId, 0);
}

}  // namespace
