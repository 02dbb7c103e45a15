/*
 * Lays out three lamp panels and lists where their lamps go. For each panel one function returns
 * the template with labels, texts and buttons, and another returns the lamp slots; for the
 * numbered rows both use the same row helper, so lamps stay level with their labels. Slots are
 * stored with the four levels of a row together, so a slot's index tells which lamp it is, and
 * that order must be kept. Results are built on the first call and then shared as const
 * references.
 */
#include "resources/lamp_panel_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

// Lamp ids by condition, level and row (rows 1..22).
constexpr int kFiveLampIds[5][4][22] = {
    {
        {2159, 2160, 2161, 2162, 2163, 2164, 2165, 2166, 2167, 2168, 2169, 2170, 2171, 2172, 2173, 2174, 2175, 2176, 2177, 2178, 2318, 2319},
        {2179, 2180, 2181, 2182, 2183, 2184, 2185, 2186, 2187, 2188, 1321, 1333, 1345, 1357, 1360, 1363, 2189, 1369, 1372, 1375, 1411, 1414},
        {2190, 2191, 2192, 2193, 2194, 2195, 2196, 2197, 2198, 2199, 1325, 1337, 1349, 1358, 1361, 1364, 2200, 1370, 1373, 1376, 1412, 1415},
        {2201, 2202, 2203, 2204, 2205, 2206, 2207, 2208, 2209, 2210, 1329, 1341, 1353, 1359, 1362, 1365, 2211, 1371, 1374, 1377, 1413, 1416},
    },
    {
        {2212, 2216, 2220, 2224, 2228, 2232, 2236, 2240, 2244, 2248, 2252, 2253, 2254, 2255, 2256, 2257, 2258, 2262, 2263, 2264, 2320, 2321},
        {2213, 2217, 2221, 2225, 2229, 2233, 2237, 2241, 2245, 2249, 1322, 1334, 1346, 1366, 1378, 1381, 2259, 1384, 1387, 1390, 1417, 1420},
        {2214, 2218, 2222, 2226, 2230, 2234, 2238, 2242, 2246, 2250, 1326, 1338, 1350, 1367, 1379, 1382, 2260, 1385, 1388, 1391, 1418, 1421},
        {2215, 2219, 2223, 2227, 2231, 2235, 2239, 2243, 2247, 2251, 1330, 1342, 1354, 1368, 1380, 1383, 2261, 1386, 1389, 1392, 1419, 1422},
    },
    {
        {2265, 2269, 2273, 2277, 2281, 2285, 2289, 2293, 2297, 2301, 2305, 2306, 2307, 2308, 2309, 2310, 2311, 2315, 2316, 2317, 2322, 2323},
        {2266, 2270, 2274, 2278, 2282, 2286, 2290, 2294, 2298, 2302, 1323, 1335, 1347, 1393, 1396, 1399, 2312, 1402, 1405, 1408, 1423, 1426},
        {2267, 2271, 2275, 2279, 2283, 2287, 2291, 2295, 2299, 2303, 1327, 1339, 1351, 1394, 1397, 1400, 2313, 1403, 1406, 1409, 1424, 1427},
        {2268, 2272, 2276, 2280, 2284, 2288, 2292, 2296, 2300, 2304, 1331, 1343, 1355, 1395, 1398, 1401, 2314, 1404, 1407, 1410, 1425, 1428},
    },
    {
        {2324, 2328, 2332, 2336, 2340, 2344, 2348, 2352, 2356, 2360, 2364, 2365, 2366, 2367, 2368, 2369, 2370, 2374, 2375, 2376, 2377, 2378},
        {2325, 2329, 2333, 2337, 2341, 2345, 2349, 2353, 2357, 2361, 1324, 1336, 1348, 1429, 1432, 1435, 2371, 1438, 1441, 1444, 1447, 1450},
        {2326, 2330, 2334, 2338, 2342, 2346, 2350, 2354, 2358, 2362, 1328, 1340, 1352, 1430, 1433, 1436, 2372, 1439, 1442, 1445, 1448, 1451},
        {2327, 2331, 2335, 2339, 2343, 2347, 2351, 2355, 2359, 2363, 1332, 1344, 1356, 1431, 1434, 1437, 2373, 1440, 1443, 1446, 1449, 1452},
    },
    {
        {2379, 2383, 2387, 2391, 2395, 2399, 2403, 2407, 2411, 2415, 2419, 2420, 2421, 2422, 2423, 2424, 2425, 2429, 2430, 2431, 2432, 2433},
        {2380, 2384, 2388, 2392, 2396, 2400, 2404, 2408, 2412, 2416, 1453, 1456, 1459, 1462, 1465, 1468, 2426, 1471, 1474, 1477, 1480, 1483},
        {2381, 2385, 2389, 2393, 2397, 2401, 2405, 2409, 2413, 2417, 1454, 1457, 1460, 1463, 1466, 1469, 2427, 1472, 1475, 1478, 1481, 1484},
        {2382, 2386, 2390, 2394, 2398, 2402, 2406, 2410, 2414, 2418, 1455, 1458, 1461, 1464, 1467, 1470, 2428, 1473, 1476, 1479, 1482, 1485},
    },
};
// Left edge of the first lamp per condition; the others follow 15 apart, so the fourth ends 55
// further on. The last three columns are 108 apart, which leaves room for their value texts; the
// first two have none.
constexpr int kFiveLampX[5] = {66, 138, 222, 330, 438};
// Value text ids of MAX, MIN and AVE by row.
constexpr int kFiveValueIds[3][22] = {
    {1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1607, 1608},
    {1086, 1087, 1088, 1089, 1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097, 1098, 1099, 1100, 1101, 1102, 1103, 1104, 1105, 1609, 1610},
    {1106, 1107, 1108, 1109, 1110, 1111, 1112, 1113, 1114, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123, 1124, 1125, 1611, 1612},
};

// Lamp x of the one-set panel by block and level; the ratio rows differ.
constexpr int kSetLampX[2][4] = {{50, 65, 80, 95}, {161, 176, 191, 206}};
constexpr int kRatioLampX[2][4] = {{50, 66, 80, 96}, {162, 176, 192, 206}};
constexpr int kScanLabelX[5] = {8, 119, 233, 347, 457};
constexpr int kScanLampX[5][4] = {
    {50, 65, 80, 95}, {161, 176, 191, 206}, {275, 289, 305, 319}, {389, 403, 419, 433}, {499, 513, 529, 543}};
constexpr int kScanCaptionX[5] = {50, 160, 275, 388, 498};

// Counts from 0: rows 0 to 9 of a block give y 20 to 155.
int rowY(int rowInBlock) { return 20 + 15 * rowInBlock; }
// Counts from 1, unlike rowY: row 1 gives 36 and row 22 gives 288.
int fiveRowY(int row) { return 36 + 12 * (row - 1); }

// The buttons take their x from the box, but buttonY is measured from the dialog, not from y, so
// moving the box down means changing both. The ids are fixed, so call it once per dialog. With x
// 17 the Error button stands at 27 and Warning at 75.
void addStopOutput(DialogTemplate& d, int x, int y, int cx, int cy, int buttonY, int buttonCy) {
    d.controls.push_back({-1, ControlKind::GroupBox, "Stop Output", x, y, cx, cy, 0, {}});
    d.controls.push_back({IDC_STOP_ERROR, ControlKind::PushButton, "Error", x + 10, buttonY, 36, buttonCy, cs::TabStop, {}});
    d.controls.push_back(
        {IDC_STOP_WARNING, ControlKind::PushButton, "Warning", x + 58, buttonY, 36, buttonCy, cs::TabStop, {}});
}

}  // namespace

const DialogTemplate& LampPanelTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_LAMP_PANEL;
        d.caption = "Error & Warning Output";
        d.cx = 230;
        d.cy = 243;
        for (int k = 1; k <= 20; ++k)
            d.controls.push_back({IDC_LAMP_LABEL_FIRST + k - 1, ControlKind::Static, "", k <= 10 ? 8 : 119,
                                  rowY((k - 1) % 10), 36, 10, 0, {}});
        // Placed at y 176 by hand, not at rowY(10), which would be 170; LampPanelSlots uses the
        // same 176 for the ratio lamps.
        d.controls.push_back({IDC_LAMP_RATIO1, ControlKind::Static, "Ratio1", 8, 176, 36, 10, 0, {}});
        d.controls.push_back({IDC_LAMP_RATIO2, ControlKind::Static, "Ratio2", 119, 176, 36, 10, 0, {}});
        addStopOutput(d, 17, 198, 104, 28, 208, 14);
        d.controls.push_back({1, ControlKind::PushButton, "Close", 160, 208, 50, 14, cs::Default | cs::TabStop, {}});
        return d;
    }();
    return t;
}

// Ids run on from 1317, four to a row, and row r, level d lands at index 4 * (r - 1) + d. For r 13
// and d 2 that is id 1367 and index 50, at x 191 and y 50.
const std::vector<LampSlot>& LampPanelSlots() {
    static const std::vector<LampSlot> slots = [] {
        std::vector<LampSlot> v;
        for (int r = 1; r <= 22; ++r)
            for (int d = 0; d < 4; ++d) {
                // The ratio ids 1397 and 1401 simply continue the series, as row 20 ends at 1396;
                // the branch is needed because their x table and y differ.
                if (r <= 20)
                    v.push_back({1317 + 4 * (r - 1) + d, kSetLampX[(r - 1) / 10][d], rowY((r - 1) % 10)});
                else
                    v.push_back({(r == 21 ? 1397 : 1401) + d, kRatioLampX[r - 21][d], 176});
            }
        return v;
    }();
    return slots;
}

const DialogTemplate& ScanLampPanelTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_LAMP_PANEL_SCAN;
        d.caption = "Error & Warning Output";
        d.cx = 628;
        d.cy = 254;
        // Rows count from 0 here. Row 37 falls in block 3 at position 7, so its label has id 1083,
        // x 347 and y 125.
        for (int r = 0; r < 50; ++r)
            d.controls.push_back(
                {IDC_LAMP_LABEL_FIRST + r, ControlKind::Static, "", kScanLabelX[r / 10], rowY(r % 10), 36, 10, 0, {}});
        for (int x : kScanCaptionX)
            d.controls.push_back({-1, ControlKind::Static, "EL   WL  WH  EH", x, 6, 60, 8, 0, {}});
        d.controls.push_back({IDC_SCAN_UP50, ControlKind::BitmapButton, "", 588, 30, 14, 28, cs::TabStop, {}});
        d.controls.push_back({IDC_SCAN_UP1, ControlKind::BitmapButton, "", 588, 62, 14, 28, cs::TabStop, {}});
        d.controls.push_back({IDC_SCAN_DOWN1, ControlKind::BitmapButton, "", 588, 94, 14, 28, cs::TabStop, {}});
        d.controls.push_back({IDC_SCAN_DOWN50, ControlKind::BitmapButton, "", 588, 126, 14, 28, cs::TabStop, {}});
        addStopOutput(d, 17, 198, 104, 28, 208, 14);
        d.controls.push_back({1, ControlKind::PushButton, "Close", 540, 204, 50, 14, cs::Default | cs::TabStop, {}});
        return d;
    }();
    return t;
}

// Uses the same r / 10 and r % 10 split as the labels. Row 37, level 1 gets id 1466 at x 403, y
// 125. Ids run from 1317 to 1516, partly the same numbers as in the other panels, so a lamp id
// means something only with its panel.
const std::vector<LampSlot>& ScanLampPanelSlots() {
    static const std::vector<LampSlot> slots = [] {
        std::vector<LampSlot> v;
        for (int r = 0; r < 50; ++r)
            for (int d = 0; d < 4; ++d)
                v.push_back({1317 + 4 * r + d, kScanLampX[r / 10][d], rowY(r % 10)});
        return v;
    }();
    return slots;
}

const DialogTemplate& FiveConditionLampPanelTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_LAMP_PANEL_FIVE;
        d.caption = "Error & Warning Output";
        d.fontFace = "MS Shell Dlg";
        d.cx = 550;
        d.cy = 353;
        d.style = plat::ui::ds::SysMenu;
        const char* headers[5] = {"Idle\nEL  WL  WH  EH", "Process\nEL  WL  WH  EH", "Max\nEL  WL  WH  EH",
                                  "Min\nEL  WL  WH  EH", "Ave\nEL  WL  WH  EH"};
        for (int c = 0; c < 5; ++c)
            d.controls.push_back({-1, ControlKind::Static, headers[c], kFiveLampX[c], 12, 60, 18, 0, {}});
        for (int k = 1; k <= 20; ++k)
            d.controls.push_back(
                {IDC_LAMP_LABEL_FIRST + k - 1, ControlKind::Static, "Static", 18, fiveRowY(k), 36, 9, cs::Sunken, {}});
        d.controls.push_back({IDC_LAMP_RATIO1, ControlKind::Static, "Ratio1", 18, fiveRowY(21), 36, 9, cs::Sunken, {}});
        d.controls.push_back({IDC_LAMP_RATIO2, ControlKind::Static, "Ratio2", 18, fiveRowY(22), 36, 9, cs::Sunken, {}});
        // These lie 60 units right of the Max, Min and Ave lamp columns in kFiveLampX; a change
        // there has to be repeated here.
        const int valueX[3] = {282, 390, 498};
        for (int s = 0; s < 3; ++s)
            for (int r = 1; r <= 22; ++r)
                d.controls.push_back(
                    {kFiveValueIds[s][r - 1], ControlKind::Static, "", valueX[s], fiveRowY(r), 36, 9, cs::Sunken, {}});
        d.controls.push_back({IDC_RESET_MAX, ControlKind::PushButton, "Reset", 282, 300, 36, 14, cs::TabStop, {}});
        d.controls.push_back({IDC_RESET_MIN, ControlKind::PushButton, "Reset", 390, 300, 36, 14, cs::TabStop, {}});
        d.controls.push_back({IDC_RESET_AVE, ControlKind::PushButton, "Reset", 498, 300, 36, 14, cs::TabStop, {}});
        addStopOutput(d, 24, 312, 104, 24, 321, 12);
        d.controls.push_back({1, ControlKind::PushButton, "Close", 492, 336, 50, 14, cs::Default | cs::TabStop, {}});
        return d;
    }();
    return t;
}

// The id table is indexed by condition, level, row, while slots come out by condition, row, level,
// at index 88 * c + 4 * (r - 1) + d. Max, row 11, level 1 gives slot 217: id 1323, x 237, y 156.
// Height 9 replaces the default 11 and matches the labels of this panel.
const std::vector<LampSlot>& FiveConditionLampPanelSlots() {
    static const std::vector<LampSlot> slots = [] {
        std::vector<LampSlot> v;
        for (int c = 0; c < 5; ++c)
            for (int r = 1; r <= 22; ++r)
                for (int d = 0; d < 4; ++d)
                    v.push_back({kFiveLampIds[c][d][r - 1], kFiveLampX[c] + 15 * d, fiveRowY(r), 10, 9});
        return v;
    }();
    return slots;
}

// endOfStep counts from 0 at MAX, so it is two less than the condition number c used for the
// lamps. Anything out of range gives 0, which is no control id in this panel, so callers should
// test for it. For example, (1, 21) gives 1609.
int FiveConditionValueId(int endOfStep, int row) {
    if (endOfStep < 0 || endOfStep > 2 || row < 1 || row > 22)
        return 0;
    return kFiveValueIds[endOfStep][row - 1];
}

}  // namespace res
