/*
 * Checks the texts of calculated values and AND alarms, keeps the two tables consistent on
 * deletion, and turns entries into list rows, picture ids and operand choices. A calculation
 * formula is reduced to plain arithmetic and then evaluated, while an AND formula is a comma list
 * of one-based calculation numbers. Those numbers tie the tables together, so deleting a
 * calculation has to look at the AND formulas before and after the move. The checks return no
 * value on success and a message otherwise; the functions share no state beyond the arrays passed
 * in.
 */
#include "recipes/logic/calc_definitions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/expression.h"

namespace recipes {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Leading decimal digits of `s` as a number, saturating well above any mass
// number so that long digit runs cannot overflow.
long leadingNumber(std::string_view s) {
    long v = 0;
    for (char c : s) {
        if (!isDigit(c)) break;
        v = std::min(v * 10 + (c - '0'), 1000000000L);
    }
    return v;
}

// Kind of the character just scanned. Digit and Operand are kept apart because a digit may follow
// a digit, as in "12", while "1A" and "AB" are refused.
enum class Prev { Start, Digit, Operator, Operand, Open, Close };

}  // namespace

// Works in three passes: shrink the SUM terms, check which characters may stand next to each
// other, then evaluate the result. "SUM(2,40)/A" shrinks to "S/A" and is evaluated as "1/1",
// provided that A is defined and 2 to 40 lies within the mass range.
std::optional<std::string> checkCalcFormula(std::string_view formula, const std::array<bool, 5>& operandDefined,
                                            int firstMass, int lastMass) {
    // Scratch copy; SUM terms shrink to their first letter, whose position
    // is remembered as an operand.
    std::string copy;
    // Runs parallel to copy, one flag per character, so that an S typed on its own is not taken
    // for a shrunk SUM term.
    std::vector<bool> sumLetter;
    std::size_t i = 0;
    while (i < formula.size()) {
        const bool sumHere = i + 4 <= formula.size() && upper(formula[i]) == 'S' && upper(formula[i + 1]) == 'U' &&
                             upper(formula[i + 2]) == 'M' && formula[i + 3] == '(';
        if (!sumHere) {
            copy.push_back(formula[i]);
            sumLetter.push_back(false);
            ++i;
            continue;
        }
        const std::size_t after = i + 4;
        if (after >= formula.size()) return kMsgSumFormat0;
        const std::size_t comma = formula.find(',', after);
        if (comma == std::string_view::npos) return kMsgSumFormat0;
        const std::size_t close = formula.find(')', comma + 1);
        if (close == std::string_view::npos) return kMsgSumFormat0;
        const long first = leadingNumber(formula.substr(after, comma - after));
        const long last = leadingNumber(formula.substr(comma + 1, close - comma - 1));
        // Both bounds are inclusive, and a missing number reads as 0. The second check lets first
        // equal last, so a SUM over a single mass is accepted.
        if (first < firstMass || first > lastMass) return kMsgSumFormat1;
        if (last < first || last > lastMass) return kMsgSumFormat2;
        copy.push_back(formula[i]);
        sumLetter.push_back(true);
        // Continues behind the closing bracket, so the brackets of a SUM term never reach the
        // bracket count below.
        i = close + 1;
    }

    Prev prev = Prev::Start;
    int opens = 0, closes = 0;
    for (std::size_t k = 0; k < copy.size(); ++k) {
        const char c = copy[k];
        if (isDigit(c)) {
            if (prev == Prev::Operand || prev == Prev::Close) return kMsgAbnormalFormula;
            prev = Prev::Digit;
        } else if (isOperator(c)) {
            if (prev == Prev::Start || prev == Prev::Operator || prev == Prev::Open) return kMsgAbnormalFormula;
            prev = Prev::Operator;
        } else if ((c >= 'A' && c <= 'E') || (c == 'S' && sumLetter[k])) {
            if (prev == Prev::Digit || prev == Prev::Operand || prev == Prev::Close) return kMsgAbnormalFormula;
            // Only A to E have an entry in operandDefined; a SUM letter must skip the lookup
            // because its index would lie outside the five flags.
            if (c != 'S' || !sumLetter[k]) {
                if (!operandDefined[static_cast<std::size_t>(c - 'A')]) return kMsgAbnormalFormula;
            }
            // The evaluator gets a number in place of each operand, since only the form of the
            // formula is tested here and the computed value is dropped.
            copy[k] = '1';
            prev = Prev::Operand;
        } else if (c == '(') {
            if (prev == Prev::Digit || prev == Prev::Operand || prev == Prev::Close) return kMsgAbnormalFormula;
            ++opens;
            prev = Prev::Open;
        } else if (c == ')') {
            if (prev == Prev::Start || prev == Prev::Operator || prev == Prev::Open) return kMsgAbnormalFormula;
            ++closes;
            prev = Prev::Close;
        } else {
            return kMsgAbnormalFormula;
        }
    }
    if (opens != closes) return kMsgAbnormalFormula;
    // Measured after shrinking, so a SUM term counts as one character however long it was typed.
    if (copy.size() > calc::kMaxExpressionLength) return kMsgAbnormalFormula;

    std::vector<char> buffer(copy.begin(), copy.end());
    // The evaluator takes a writable character buffer, so it gets a copy of its own that ends in
    // three zero bytes.
    buffer.resize(copy.size() + 3, '\0');
    double value = 0;
    if (calc::EvaluateExpression(buffer.data(), &value) != calc::kEvalOk) return kMsgAbnormalFormula;
    return std::nullopt;
}

// Reports the first problem only, in the order description, formula text, formula content. An
// empty text and one longer than kCalcTextMax give the same message.
std::optional<std::string> checkCalcEntry(std::string_view description, std::string_view formula,
                                          const std::array<bool, 5>& operandDefined, int firstMass, int lastMass) {
    if (description.empty() || description.size() > kCalcTextMax) return kMsgEmptyDescription;
    if (formula.empty() || formula.size() > kCalcTextMax) return kMsgEmptyFormula;
    return checkCalcFormula(formula, operandDefined, firstMass, lastMass);
}

namespace {

// Splits at commas, keeping empty parts (callers skip them).
std::vector<std::string_view> commaParts(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = s.find(',', start);
        parts.push_back(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

// The number as "%ld" would print it, without overflowing on long runs.
std::string numberText(std::string_view digits) {
    // Drops leading zeros but always leaves the last digit: "007" becomes "7" and "000" becomes
    // "0".
    std::size_t k = 0;
    while (k + 1 < digits.size() && digits[k] == '0') ++k;
    return std::string(digits.substr(k));
}

}  // namespace

// `calcs` must hold at least `count` entries. Empty parts are passed over, so "1,,3" is read as 1
// and 3, but a formula of nothing except commas is refused.
std::optional<std::string> checkAndFormula(std::string_view formula, const CalcDefinition* calcs, int count) {
    bool any = false;
    for (std::string_view part : commaParts(formula)) {
        if (part.empty()) continue;
        any = true;
        if (!std::all_of(part.begin(), part.end(), isDigit)) return kMsgAbnormalAndFormula;
        const long n = leadingNumber(part);
        const std::string shown = numberText(part);
        // The range test has to come first, as it guards the index n - 1.
        if (n < 1 || n > count || calcs[n - 1].defined == 0)
            return "Abnormal Formula (Undefine Calc Fomula [" + shown + "])";
        // An AND alarm combines limit alarms, so a calculation with neither limit switched on
        // cannot take part.
        if (calcs[n - 1].upperAlarmMode == 0 && calcs[n - 1].lowerAlarmMode == 0)
            return "Abnormal Formula (Undefine Calc Fomula[Upper or Lower] [" + shown + "])";
    }
    if (!any) return kMsgAbnormalAndFormula;
    return std::nullopt;
}

std::optional<std::string> checkAndEntry(std::string_view description, std::string_view formula,
                                         const CalcDefinition* calcs, int count) {
    if (description.empty() || description.size() > kCalcTextMax) return kMsgEmptyDescription;
    if (formula.empty() || formula.size() > kCalcTextMax) return kMsgEmptyFormula;
    return checkAndFormula(formula, calcs, count);
}

// Passes over parts that are not pure digits instead of failing. Order and duplicates are kept.
std::vector<int> andFormulaNumbers(std::string_view formula) {
    std::vector<int> out;
    for (std::string_view part : commaParts(formula)) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), isDigit)) continue;
        out.push_back(static_cast<int>(leadingNumber(part)));
    }
    return out;
}

// The length is bounded by the field, so a field filled to its last byte without a terminator is
// still read correctly.
std::string fieldText(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

// Clears the whole field first, so nothing of a longer earlier text remains behind the new one.
// Text beyond kCalcTextMax is cut.
void setFieldText(char (&field)[32], std::string_view text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), kCalcTextMax));
}

static std::string limitText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.2e", v);
    return buf;
}

// A limit that is switched off gives an empty cell, whatever number is stored. The last column
// looks for mode 1, the value alarmModesFrom gives when alarm output is wanted.
std::array<std::string, 6> calcRowTexts(const CalcDefinition& c, int number) {
    char no[24];
    std::snprintf(no, sizeof no, "%3ld", static_cast<long>(number));
    return {no,
            fieldText(c.description),
            fieldText(c.formula),
            c.upperAlarmMode != 0 ? limitText(c.upperLimit) : std::string(),
            c.lowerAlarmMode != 0 ? limitText(c.lowerLimit) : std::string(),
            c.upperAlarmMode == 1 || c.lowerAlarmMode == 1 ? "Enable" : ""};
}

std::array<std::string, 3> andRowTexts(const AndAlarmDefinition& a, int number) {
    char no[24];
    std::snprintf(no, sizeof no, "%3ld", static_cast<long>(number));
    return {no, fieldText(a.description), fieldText(a.formula)};
}

// Prefers the slot behind the last defined entry and returns to earlier gaps only when the end is
// taken. With four slots, 0 and 2 defined gives 3; with 0, 2 and 3 defined it gives 1. A full
// table gives -1.
template <class T>
static int addIndexOf(const T* table, int count) {
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (table[i].defined != 0) last = i;
    for (int i = last + 1; i < count; ++i)
        if (table[i].defined == 0) return i;
    for (int i = 0; i < count; ++i)
        if (table[i].defined == 0) return i;
    return -1;
}

int calcAddIndex(const CalcDefinition* calcs, int count) { return addIndexOf(calcs, count); }
int andAddIndex(const AndAlarmDefinition* ands, int count) { return addIndexOf(ands, count); }
int definedAndCount(const AndAlarmDefinition* ands, int count) {
    return static_cast<int>(std::count_if(ands, ands + count, [](const AndAlarmDefinition& a) { return a.defined != 0; }));
}

// `defined` stays 0, so the new entry does not count as occupied until the caller sets it.
CalcDefinition newCalcDefinition() {
    CalcDefinition c{};
    c.upperLimit = 1e-14f;
    c.lowerLimit = 1e-14f;
    return c;
}

// Returns a message and changes nothing while an AND alarm still uses the calculation. An index
// out of range also changes nothing but returns no message. Both arrays must hold kCalcEntries
// entries.
std::optional<std::string> deleteCalc(CalcDefinition* calcs, AndAlarmDefinition* ands, int index) {
    if (index < 0 || index >= kCalcEntries) return std::nullopt;
    // Formulas count from 1, the table from 0.
    const int n = index + 1;
    for (int a = 0; a < kCalcEntries; ++a) {
        if (ands[a].defined == 0) continue;
        for (int ref : andFormulaNumbers(fieldText(ands[a].formula))) {
            if (ref == n) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "Calculated value %d is used by AND alarm %d.", n, a + 1);
                return std::string(buf);
            }
        }
    }
    // Closes the gap, so each later calculation gets a number lower by one; the freed last slot is
    // then zeroed and reads as undefined.
    std::memmove(&calcs[index], &calcs[index + 1], sizeof(CalcDefinition) * static_cast<std::size_t>(kCalcEntries - 1 - index));
    std::memset(&calcs[kCalcEntries - 1], 0, sizeof(CalcDefinition));

    // References to the values that moved up follow them.
    for (int a = 0; a < kCalcEntries; ++a) {
        if (ands[a].defined == 0) continue;
        const std::string text = fieldText(ands[a].formula);
        std::string out;
        bool firstPart = true;
        for (std::string_view part : commaParts(text)) {
            if (!firstPart) out.push_back(',');
            firstPart = false;
            const bool digits = !part.empty() && std::all_of(part.begin(), part.end(), isDigit);
            const long ref = digits ? leadingNumber(part) : 0;
            // Deleting number 3 turns "1,5" into "1,4". A reference equal to n cannot occur here
            // because the search above has already returned. Lowering a number never lengthens its
            // text, so the rewritten formula still fits the field.
            if (digits && ref > n && ref <= kCalcEntries) out += std::to_string(ref - 1);
            else out.append(part);
        }
        setFieldText(ands[a].formula, out);
    }
    return std::nullopt;
}

// Later alarms move up by one and the last slot is zeroed; an index out of range is ignored.
void deleteAndAlarm(AndAlarmDefinition* ands, int index) {
    if (index < 0 || index >= kCalcEntries) return;
    std::memmove(&ands[index], &ands[index + 1], sizeof(AndAlarmDefinition) * static_cast<std::size_t>(kCalcEntries - 1 - index));
    std::memset(&ands[kCalcEntries - 1], 0, sizeof(AndAlarmDefinition));
}

// Mode 0 is off, 1 is on with alarm output, 2 is on without it.
AlarmModes alarmModesFrom(bool upperChecked, bool lowerChecked, bool alarmOutput) {
    const int on = alarmOutput ? 1 : 2;
    return {upperChecked ? on : 0, lowerChecked ? on : 0};
}

// With both limits on, the picture depends on their order; equal limits count as the normal order
// and give 2615. 0 means no picture.
int limitPictureId(bool upperOn, bool lowerOn, double upper, double lower) {
    if (upperOn && lowerOn) return lower > upper ? 2614 : 2615;
    if (upperOn) return 2616;
    if (lowerOn) return 2617;
    return 0;
}

static int massCount(const OperandListSpec& s) {
    return s.lastMass >= s.firstMass ? s.lastMass - s.firstMass + 1 : 0;
}

// The row order here is the one operandItemFor and operandFromItem compute with, so the three must
// be changed together: "undefined", the masses, then the two optional pressure rows.
std::vector<std::string> operandListEntries(const OperandListSpec& spec, const std::vector<std::string>& gasNames) {
    std::vector<std::string> out{"undefined"};
    const int count = massCount(spec);
    out.reserve(static_cast<std::size_t>(count) + 3);
    for (int k = 0; k < count; ++k) {
        const int m = spec.firstMass + k;
        // A mass without a name still gets a row, of blanks, because leaving it out would shift
        // all rows after it.
        const std::string name = m >= 0 && m < static_cast<int>(gasNames.size()) ? gasNames[static_cast<std::size_t>(m)] : std::string();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%-6s", name.substr(0, 40).c_str());
        out.emplace_back(buf);
    }
    if (spec.totalPressure) out.emplace_back("T.P.");
    if (spec.hostPressure) out.emplace_back("TP FromHost");
    return out;
}

// Returns -1 when the list has no row for the operand. With masses 10 to 50 (41 rows), mass 12 is
// item 3 and total pressure item 42; host pressure is 43, or 42 when total pressure is not listed.
int operandItemFor(const OperandListSpec& spec, int operand) {
    const int count = massCount(spec);
    if (operand == 0) return 0;
    if (operand > 0) return operand >= spec.firstMass && operand <= spec.lastMass ? operand - spec.firstMass + 1 : -1;
    if (operand == -1) return spec.totalPressure ? count + 1 : -1;
    if (operand == -2) return spec.hostPressure ? count + 1 + (spec.totalPressure ? 1 : 0) : -1;
    return -1;
}

// Inverse of operandItemFor: with masses from 10, item 3 gives 10 - 1 + 3 = 12. No selection, or
// an item past the end, returns the stored operand, so one that the list cannot show is not lost.
int operandFromItem(const OperandListSpec& spec, int item, int storedOperand) {
    const int count = massCount(spec);
    if (item < 0) return storedOperand;
    if (item == 0) return 0;
    if (item <= count) return spec.firstMass - 1 + item;
    int next = count + 1;
    if (spec.totalPressure) {
        if (item == next) return -1;
        ++next;
    }
    if (spec.hostPressure && item == next) return -2;
    return storedOperand;
}

}  // namespace recipes
