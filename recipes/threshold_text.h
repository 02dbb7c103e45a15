#pragma once
// The texts of alarm thresholds: how a limit is shown in a threshold edit and
// how the operator's text is read back. The recipe's threshold dialogs and
// the alarm displays share these, so a value reads the same everywhere.
#include <string>

namespace recipes {

// A limit as a threshold edit shows it: exponent form with two decimals and a
// two-digit exponent, a space in front of a value that is not negative, nine
// characters in all (1e-5 -> " 1.00e-05", -2500 -> "-2.50e+03"). A value that
// is not finite (a damaged record) still gives a text: " inf", "-inf", " nan".
std::string FormatThresholdText(float value);

// A percentage of an end-of-step threshold: "%.1f" (12.34 -> "12.3").
std::string FormatPercentText(float value);

// The operator's threshold text as a float: leading blanks skipped, the
// leading decimal number read and the rest ignored; no number gives 0.
// "inf", "nan" and hexadecimal numbers also give 0, so they cannot slip past
// the sign check of an enabled level; a decimal beyond the float range gives
// the largest float of its sign.
float ParseThresholdText(const std::string& text);

// The value a ticked threshold cell stores when its window is confirmed:
// text the operator did not change (it is still `shownText`) keeps the
// stored value when that is finite, so looking at a recipe does not round
// its limits; any other text is read by ParseThresholdText.
float StoredThreshold(float stored, const std::string& text, const std::string& shownText);

}  // namespace recipes
