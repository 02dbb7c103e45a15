/*
 * Gives the gas and calculation dialogs their control ids and declares the functions that return
 * their layouts. The layout code reads kGasRowIds to place a gas page, and code that fills or
 * reads the page can use the same rows to find the fields. The operand and picture ids are written
 * out again as plain numbers in the layout of dialog 396, so both places must change together.
 */
#pragma once
// Dialogs 387 and 388 "Gas definitions", 395 and 396 "Calculation Set",
// 397 "And Alarm Set" and 102 "Set gas name".
#include <array>

#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_GAS_DEFINE = 387;
inline constexpr int IDD_GAS_DEFINE_RECIPE = 388;
inline constexpr int IDD_CALC_SET = 395;
inline constexpr int IDD_CALC_SET_SUB = 396;
inline constexpr int IDD_AND_ALARM_SET = 397;
inline constexpr int IDD_GAS_NAME_LIST = 102;

// The eight rows of a gas page.
struct GasRowIds {
    int number, name;
    std::array<int, 5> mass, percent;
    int active;
};
// The numbers do not run evenly, so look ids up here rather than compute them: the third row's
// mass ids start at 2489, as 2488 is a percent id of the fourth row.
inline constexpr GasRowIds kGasRowIds[8] = {
    {2451, 2468, {2478, 2479, 2480, 2481, 2482}, {2442, 2444, 2446, 2448, 2450}, 2543},
    {2459, 2469, {2483, 2484, 2485, 2486, 2487}, {2443, 2445, 2447, 2449, 2452}, 2544},
    {2460, 2470, {2489, 2490, 2491, 2492, 2493}, {2453, 2454, 2455, 2456, 2457}, 2545},
    {2461, 2471, {2494, 2495, 2496, 2497, 2498}, {2458, 2488, 2499, 2500, 2501}, 2546},
    {2462, 2472, {2502, 2503, 2504, 2505, 2506}, {2507, 2508, 2509, 2510, 2511}, 2547},
    {2463, 2473, {2512, 2513, 2514, 2515, 2516}, {2517, 2518, 2519, 2520, 2521}, 2548},
    {2464, 2474, {2522, 2523, 2524, 2525, 2526}, {2527, 2528, 2529, 2530, 2531}, 2549},
    {2465, 2475, {2532, 2533, 2534, 2535, 2536}, {2537, 2538, 2539, 2540, 2541}, 2550},
};
inline constexpr int ID_GAS_PAGE_UP = 2437;
inline constexpr int ID_GAS_PAGE_DOWN = 2438;

// Operand lists A..E of dialog 396.
inline constexpr int kOperandListIds[5] = {2607, 2609, 2610, 2611, 2612};
inline constexpr int kLimitPictureIds[4] = {2614, 2615, 2616, 2617};

const plat::ui::DialogTemplate& GasDefineTemplate();
const plat::ui::DialogTemplate& GasDefineForRecipeTemplate();
const plat::ui::DialogTemplate& CalcSetTemplate();
const plat::ui::DialogTemplate& CalcSetSubTemplate();
const plat::ui::DialogTemplate& AndAlarmSetTemplate();
const plat::ui::DialogTemplate& GasNameListTemplate();

}  // namespace res
