#pragma once
// "Error & Warning Output Setting": the one-set dialog 191, its Scan twin
// 377, and the pages of the five-condition sheet (real time 364 and 363,
// end of step 365, 362 and 366).
#include <array>

#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_PRES_ERR_SET = 191;
inline constexpr int IDD_PRES_ERR_SET_SCAN = 377;
inline constexpr int IDD_PRES_ERR_IDLE = 364;
inline constexpr int IDD_PRES_ERR_PROCESS = 363;
inline constexpr int IDD_PRES_ERR_MAX = 365;
inline constexpr int IDD_PRES_ERR_MIN = 362;
inline constexpr int IDD_PRES_ERR_AVE = 366;

// --- dialogs 191 and 377 ----------------------------------------------------

// One cell of a line: level check box, limit edit, unit label.
struct ThresholdCellIds {
    int check, edit, unit;
};
// Lines 1..5, columns ErrorLow..ErrorHigh.
inline constexpr ThresholdCellIds kThresholdLineIds[5][4] = {
    {{1252, 1260, 1065}, {1253, 1261, 1256}, {1254, 1262, 1257}, {1255, 1263, 1258}},
    {{1259, 1264, 1066}, {1265, 1266, 1271}, {1267, 1268, 1272}, {1269, 1270, 1273}},
    {{1274, 1275, 1067}, {1276, 1277, 1282}, {1278, 1279, 1283}, {1280, 1281, 1284}},
    {{1285, 1286, 1068}, {1287, 1288, 1293}, {1289, 1290, 1294}, {1291, 1292, 1295}},
    {{1296, 1297, 1069}, {1298, 1299, 1304}, {1300, 1301, 1305}, {1302, 1303, 1306}},
};
inline constexpr int kThresholdLineLabelIds[5] = {1046, 1047, 1048, 1049, 1050};
// Ratio1 and Ratio2, columns ErrorLow..ErrorHigh (no unit labels).
inline constexpr ThresholdCellIds kThresholdRatioIds[2][4] = {
    {{1310, 1311, 0}, {1312, 1313, 0}, {1314, 1315, 0}, {1316, 1317, 0}},
    {{1320, 1321, 0}, {1322, 1323, 0}, {1324, 1325, 0}, {1326, 1327, 0}},
};
inline constexpr int kThresholdRatioLabelIds[2] = {1605, 1606};
inline constexpr int kThresholdRatioBlockIds[3] = {1599, 1611, 1612};
inline constexpr int ID_THR_PAGE_UP = 1029;    // five rows up (Scan: first row)
inline constexpr int ID_THR_ROW_UP = 1030;
inline constexpr int ID_THR_ROW_DOWN = 1031;
inline constexpr int ID_THR_PAGE_DOWN = 1032;  // five rows down (Scan: last first row)
inline constexpr int ID_THR_KEEP_OUTPUT = 1251;
inline constexpr int ID_THR_JUDGMENT_COUNT = 1307;
inline constexpr int ID_THR_JUDGMENT_LABEL = 1308;
inline constexpr int ID_THR_DV_CLOSE_ONLY = 1309;
inline constexpr int ID_THR_HOST_GATE = 1318;
inline constexpr int ID_THR_HOST_LIMIT = 2552;
// The painted column captions: left x and top y in client pixels.
inline constexpr int kThresholdCaptionX[4] = {130, 230, 350, 470};
inline constexpr int kThresholdCaptionY = 30;

const plat::ui::DialogTemplate& PresErrSetTemplate();      // 191
const plat::ui::DialogTemplate& PresErrSetScanTemplate();  // 377

// --- real-time pages 364 and 363 ----------------------------------------------

// Cell ids of channel r (0..19) at level l: base + r.
inline constexpr int kRealTimeCheckBase[4] = {1854, 1914, 1974, 2094};
inline constexpr int kRealTimeEditBase[4] = {1874, 1934, 1994, 2114};
inline constexpr int kRealTimeUnitBase[4] = {1894, 1954, 2014, 2134};
// Ratio1 / Ratio2 cells by level ErrorLow..ErrorHigh.
inline constexpr ThresholdCellIds kRealTimeRatioIds[2][4] = {
    {{2034, 2036, 0}, {2040, 2042, 0}, {2046, 2048, 0}, {2154, 2156, 0}},
    {{2035, 2037, 0}, {2041, 2043, 0}, {2047, 2049, 0}, {2155, 2157, 0}},
};
// Row labels of Ch1..Ch20 (shared by the end-of-step pages).
inline constexpr int kPageChannelLabelIds[20] = {1046, 1049, 1053, 1057, 1061, 1089, 1093, 1097, 1101, 1105,
                                                 1109, 1113, 1117, 1121, 1125, 1129, 1133, 1137, 1141, 1145};

const plat::ui::DialogTemplate& RealTimeIdleTemplate();     // 364
const plat::ui::DialogTemplate& RealTimeProcessTemplate();  // 363

// --- end-of-step pages 365, 362, 366 ----------------------------------------------

struct EndOfStepRowIds {
    int label, warnCheck, warnEdit, warnPercent, errCheck, errEdit, errPercent;
};
inline constexpr EndOfStepRowIds kEndOfStepRowIds[22] = {
    {1046, 1976, 1996, 2066, 2016, 2044, 2087}, {1049, 1977, 1997, 2067, 2017, 2045, 2086},
    {1053, 1978, 1998, 2068, 2018, 2046, 2088}, {1057, 1979, 1999, 2069, 2019, 2047, 2089},
    {1061, 1980, 2000, 2070, 2020, 2048, 2090}, {1089, 1981, 2001, 2071, 2021, 2049, 2091},
    {1093, 1982, 2002, 2072, 2022, 2050, 2092}, {1097, 1983, 2003, 2073, 2023, 2051, 2093},
    {1101, 1984, 2004, 2074, 2024, 2053, 2094}, {1105, 1985, 2005, 2075, 2025, 2055, 2095},
    {1109, 1986, 2006, 2076, 2026, 2056, 2096}, {1113, 1987, 2007, 2077, 2027, 2057, 2097},
    {1117, 1988, 2008, 2078, 2028, 2058, 2098}, {1121, 1989, 2009, 2079, 2029, 2059, 2099},
    {1125, 1990, 2010, 2080, 2030, 2060, 2100}, {1129, 1991, 2011, 2081, 2031, 2061, 2101},
    {1133, 1992, 2012, 2082, 2032, 2062, 2102}, {1137, 1993, 2013, 2083, 2033, 2063, 2103},
    {1141, 1994, 2014, 2084, 2038, 2064, 2104}, {1145, 1995, 2015, 2085, 2039, 2065, 2105},
    {2106, 2108, 2110, 0, 2112, 2114, 0},       {2107, 2109, 2111, 0, 2113, 2115, 0},
};

const plat::ui::DialogTemplate& EndOfStepMaxTemplate();  // 365
const plat::ui::DialogTemplate& EndOfStepMinTemplate();  // 362
const plat::ui::DialogTemplate& EndOfStepAveTemplate();  // 366

}  // namespace res
