#pragma once
// Tables loaded at start beside the settings: gas names, peak-alarm gas
// definitions and the graph layout.
#include <array>
#include <cstdint>

inline constexpr int kGasNames = 401;       // mass numbers 0..400
inline constexpr int kGasNameBytes = 10;
inline constexpr int kGasNameFileSize = kGasNames * kGasNameBytes;  // 4,010
inline constexpr int kPeakAlarmEntries = 32;
inline constexpr int kLayoutTraces = 410;
inline constexpr int kLayoutCommonValues = 23;

using GasNameTable = char[kGasNames][kGasNameBytes];

// The 32 gas definitions of "Peak_Alarm.INI", as three parallel arrays.
struct PeakAlarmEntry {
    char Name[kPeakAlarmEntries][16] = {};       // 16-character name has no NUL
    int MassNo[kPeakAlarmEntries][5] = {};       // 0 = component not used
    double Percent[kPeakAlarmEntries][5] = {};
};

// "Graph_Layout.INI" in memory.
struct LayoutMatrix {
    // Order of the [COMMON] values.
    enum Common : int {
        COMMON_SET, H_SCALE, SUB_DATA,
        BOTTOM_PARTIAL_1, BOTTOM_PARTIAL_2, TOP_PARTIAL_1, TOP_PARTIAL_2,
        BOTTOM_TP_1, BOTTOM_TP_2, TOP_TP_1, TOP_TP_2,
        BOTTOM_ANA1_1, BOTTOM_ANA1_2, TOP_ANA1_1, TOP_ANA1_2,
        BOTTOM_ANA2_1, BOTTOM_ANA2_2, TOP_ANA2_1, TOP_ANA2_2,
        LOG, LOG_TP, LOG_ANA1, LOG_ANA2,
    };
    static const char* const kCommonKeys[kLayoutCommonValues];
    static const char* const kCommonDefaults[kLayoutCommonValues];

    int X = 8;  // columns of the grid
    int Y = 4;  // rows of the grid
    std::array<int, 33> SensorX{};       // 1..32, 1-based column (0 = no cell)
    std::array<int, 33> SensorY{};
    std::array<int, 33> DispEnable{};
    int Spare = 0;
    std::array<int, kLayoutCommonValues> CommonValue{};
    std::array<int, kLayoutTraces> TraceShown{};   // LAYOUT_DISP%ld value 1
    std::array<int, kLayoutTraces> TraceBold{};    // value 2
    std::array<int, kLayoutTraces> TraceColor{};   // value 3 (RGB, red in the low byte)
};
