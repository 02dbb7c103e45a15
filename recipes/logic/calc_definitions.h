#pragma once
// Calculated values and AND alarms of a recipe: the checks their dialogs
// make, the list texts, and the table edits (add, delete with renumbering).
// Kept free of windows so that the checks can be tested and fuzzed alone.
//
// Every check returns the message to show for the first fault, or nothing
// when the input passes.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recipes/recipe_record.h"

namespace recipes {

inline constexpr int kCalcEntries = 100;
inline constexpr int kCalcTextMax = 31;   // formula and description, without the NUL

// Messages of the calculated-value and AND-alarm dialogs.
inline constexpr const char* kMsgAbnormalFormula = "Abnormal Formula";
inline constexpr const char* kMsgSumFormat0 = "Abnormal Formula (SUM format 0)";
inline constexpr const char* kMsgSumFormat1 = "Abnormal Formula (SUM format 1)";
inline constexpr const char* kMsgSumFormat2 = "Abnormal Formula (SUM format 2)";
inline constexpr const char* kMsgEmptyDescription = "Abnormal Description (Enter within 32 charactors.)";
inline constexpr const char* kMsgEmptyFormula = "Abnormal Formula (Enter within 32 charactors.)";
inline constexpr const char* kMsgAbnormalAndFormula = "Abnormal Formula.";

// The formula check of one calculated value. `operandDefined[i]` says
// whether the list of letter A+i shows something other than "undefined";
// first..last is the recipe's sweep range (SUM terms must lie in it).
std::optional<std::string> checkCalcFormula(std::string_view formula, const std::array<bool, 5>& operandDefined,
                                            int firstMass, int lastMass);

// Description and formula presence, then the formula check: the whole OK
// test of the calculated-value dialog on its texts.
std::optional<std::string> checkCalcEntry(std::string_view description, std::string_view formula,
                                          const std::array<bool, 5>& operandDefined, int firstMass, int lastMass);

// The AND-alarm check of one formula against the calculated values.
std::optional<std::string> checkAndFormula(std::string_view formula, const CalcDefinition* calcs, int count = kCalcEntries);

// OK test of the AND-alarm dialog: description, formula, then the check.
std::optional<std::string> checkAndEntry(std::string_view description, std::string_view formula,
                                         const CalcDefinition* calcs, int count = kCalcEntries);

// The calculation numbers an AND formula names (digits-only parts).
std::vector<int> andFormulaNumbers(std::string_view formula);

// --- list texts ----------------------------------------------------------

// Row of the calculated-value list: "No.", "Description", "Fomula",
// "Upper", "Lower", "Output". `number` is 1-based.
std::array<std::string, 6> calcRowTexts(const CalcDefinition& c, int number);
// Row of the AND-alarm list: "No.", "Description", "Fomula".
std::array<std::string, 3> andRowTexts(const AndAlarmDefinition& a, int number);
// Field text up to its NUL, never beyond the field.
std::string fieldText(const char (&field)[32]);
void setFieldText(char (&field)[32], std::string_view text);  // cut to 31 bytes, zero-padded

// --- table edits ---------------------------------------------------------

// The slot Add fills: the first free entry after the last defined one, else
// the first free entry anywhere (a table read from a file may have gaps);
// -1 when all entries are defined. Add never overwrites a defined entry.
int calcAddIndex(const CalcDefinition* calcs, int count = kCalcEntries);
int andAddIndex(const AndAlarmDefinition* ands, int count = kCalcEntries);
int definedAndCount(const AndAlarmDefinition* ands, int count = kCalcEntries);

// A new calculated value: empty texts, operands undefined, alarms off,
// limits 1e-14.
CalcDefinition newCalcDefinition();

// Deletes calculated value `index` (0-based). Refused with
// "Calculated value %d is used by AND alarm %d." when a defined AND alarm
// names it; otherwise the entries behind it move up, the last entry becomes
// zero and every AND-alarm reference above it is lowered by one, so each AND
// alarm keeps judging the same values.
std::optional<std::string> deleteCalc(CalcDefinition* calcs, AndAlarmDefinition* ands, int index);
// Deletes AND alarm `index`: the entries behind it move up.
void deleteAndAlarm(AndAlarmDefinition* ands, int index);

// --- one calculated value's dialog --------------------------------------

// Alarm modes stored from the dialog: a checked box gives 1 with "Alarm
// Output", else 2; an unchecked box 0.
struct AlarmModes { int upper = 0, lower = 0; };
AlarmModes alarmModesFrom(bool upperChecked, bool lowerChecked, bool alarmOutput);

// Control id of the picture that matches the limits, 0 for none.
int limitPictureId(bool upperOn, bool lowerOn, double upper, double lower);

// Operand lists: "undefined", "%-6s" of the gas name of each mass of the
// sweep range, "T.P." when the total pressure is measured, "TP FromHost"
// when a plant link is on.
struct OperandListSpec {
    int firstMass = 1, lastMass = 0;
    bool totalPressure = false;
    bool hostPressure = false;
};
std::vector<std::string> operandListEntries(const OperandListSpec& spec,
                                            const std::vector<std::string>& gasNames);
// Item of the list for a stored operand; -1 when the list has none (a mass
// outside today's range, "TP FromHost" without the links).
int operandItemFor(const OperandListSpec& spec, int operand);
// Operand from a selected item; with no selection (-1) the stored operand
// is kept.
int operandFromItem(const OperandListSpec& spec, int item, int storedOperand);

}  // namespace recipes
