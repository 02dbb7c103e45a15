#pragma once
// The 32 gas definitions edited eight at a time: filling a page's texts and
// checking a page back into the table, as the gas-definition dialogs do.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/startup_tables.h"

namespace recipes {

inline constexpr int kGasesPerPage = 8;
inline constexpr int kGasPages = 4;
inline constexpr int kGasComponents = 5;
inline constexpr int kGasNameMax = 16;

inline constexpr const char* kMsgGasNameLength = "Enter up to 16 characters for Gas name.";
inline constexpr const char* kMsgGasMass = "Enter a number between 1 and 300 for [m/z].";
inline constexpr const char* kMsgGasPercent = "Enter a number between 1 and 100 for [%].";
inline constexpr const char* kMsgGasMainPeak = "Enter [100%] for at least one.";

// The text cells of one page.
struct GasPageTexts {
    std::array<std::string, kGasesPerPage> number;
    std::array<std::string, kGasesPerPage> name;
    std::array<std::array<std::string, kGasComponents>, kGasesPerPage> mass;
    std::array<std::array<std::string, kGasComponents>, kGasesPerPage> percent;
};

// The stored name of gas `gas` (0-based): up to 16 bytes, no NUL needed.
std::string gasName(const PeakAlarmEntry& t, int gas);
// "%3.1f" of a percent (the file and the page show it so).
std::string percentText(double percent);

// Texts of page `page` (0..3).
GasPageTexts fillGasPage(const PeakAlarmEntry& t, int page);

// Checks page `page` and stores it into `t`. On the first fault the message
// is returned; the values stored before the failing cell keep their new
// contents (names are all stored before any row is checked).
std::optional<std::string> checkGasPage(const GasPageTexts& texts, int page, PeakAlarmEntry& t);

// Active check box of a row in the recipe variant: enabled and its state.
struct ActiveBox { bool enabled = false; bool checked = false; };
ActiveBox activeBoxFor(const PeakAlarmEntry& t, int gas, int storedActive, bool viewOnly);

}  // namespace recipes
