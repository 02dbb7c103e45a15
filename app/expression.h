// Expression evaluator of the calculated values.
//
// A calculated value is a short formula over up to five measured values
// (letters A..E) and sums of mass ranges (SUM(a,b)). Two entry points share
// one tokenizer and one postfix evaluator, so they agree on grammar,
// precedence and result codes:
//
//  - EvaluateExpression works on plain text (digits, ".", + - * / and
//    parentheses). The recipe dialog checks a formula this way, with every
//    letter replaced by "1". The caller's buffer is wrapped in place in
//    parentheses, so it must have room for two more characters.
//  - EvaluateFormula takes the formula as stored in the recipe and binds the
//    letters and SUM terms to doubles. Operands keep their full precision
//    (no round trip through fixed-point text, which would turn an ion
//    current of 1.234e-13 into 0.000000000000123 and anything below 5e-16
//    into 0). Where that text would have been exact, both forms give the
//    same result.
//
// Result codes of both: 1 success, -1 empty, -2 too long (510 characters or
// more), -3 a character outside the language, -4 an operator with fewer than
// two operands, -5 a malformed expression (number of 64 or more characters,
// too many pending operators or values, nothing or more than one value
// left). A division by zero is a success with an infinite or NaN value.
#pragma once

#include <cstddef>

namespace calc {

inline constexpr int kEvalOk = 1;
inline constexpr int kEvalEmpty = -1;
inline constexpr int kEvalTooLong = -2;
inline constexpr int kEvalBadChar = -3;
inline constexpr int kEvalMissingOperand = -4;
inline constexpr int kEvalMalformed = -5;

// Only EvaluateFormula: a SUM term the measurement cannot stand for (the
// formula ends inside it, its first mass lies outside the recipe's range or
// its last mass is 0). The caller reports "Abnormal Formula (SUM format 0)".
inline constexpr int kEvalSumFormat = -10;
// Only EvaluateFormula: a SUM range or operand mass whose values the record
// does not hold. The calculated value stays as it was, silently.
inline constexpr int kEvalOutOfRange = -11;

// Longest text the evaluator takes (the wrapped text then needs 511 bytes
// plus the terminator).
inline constexpr std::size_t kMaxExpressionLength = 509;

// Plain-text form. `text` must have room for strlen(text) + 3 bytes. On any
// result other than -1 and -2 the text has been wrapped in parentheses.
int EvaluateExpression(char* text, double* result);

// Everything a formula of one Scan record can refer to.
struct FormulaContext {
    int firstMass = 1;             // the recipe's first and last mass
    int lastMass = 0;
    const float* values = nullptr; // the record's values, values[m - firstMass]
    int valueCount = 0;
    int operandMass[5] = {0, 0, 0, 0, 0}; // A..E: mass, -1 total, -2 plant total
    double totalPressure = 0;      // operand -1
    double plantTotalPressure = 0; // operand -2 (0 outside plant remote)
};

// Bound form over a stored formula (A..E, SUM(a,b) in any letter case).
int EvaluateFormula(const char* formula, const FormulaContext& ctx, double* result);

} // namespace calc
