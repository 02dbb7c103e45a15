// The calculated-value evaluator: the plain-text form used by the recipe
// dialog's check and the bound form used by the acquisition.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/expression.h"

namespace {

struct TextCase {
    const char* text;
    int rc;
    double value;
};

int EvalText(const std::string& text, double* value, std::string* wrapped = nullptr) {
    // The evaluator puts parentheses around the text inside the caller's buffer, so it needs three
    // bytes more than the text: two parentheses and the terminator. The zero fill ends the copied
    // text.
    std::vector<char> buf(text.size() + 3, '\0');
    std::memcpy(buf.data(), text.data(), text.size());
    int rc = calc::EvaluateExpression(buf.data(), value);
    if (wrapped) *wrapped = buf.data();
    return rc;
}

TEST(ExpressionText, ResultsAndCodes) {
    // Operators of equal rank run from the left, so 8-2-1 is 5 and 8/2/2 is 2. There is no implied
    // multiplication, and 2(3) joins up to 23. A minus sign needs a left operand, hence -4 for
    // both -5 and 2*-3, and a blank is refused with -3.
    const TextCase cases[] = {
        {"2+3*4", 1, 14},  {"(2+3)*4", 1, 20}, {"8-2-1", 1, 5},  {"8/2/2", 1, 2},
        {".5*4", 1, 2},    {"2*3+4*5", 1, 26}, {"1.5", 1, 1.5},  {"((7))", 1, 7},
        {"2(3)", 1, 23},   {"(2", 1, 2},       {"2)", 1, 2},     {"1.2.3", 1, 1.2},
        {"", -1, 0},       {"2 +3", -3, 0},    {"2e-3", -3, 0},  {"a+1", -3, 0},
        {"2+", -4, 0},     {"-5", -4, 0},      {"2*-3", -4, 0},  {"()", -5, 0},
        {".", 1, 0},       {"2/4*2", 1, 1},    {"10-4/2", 1, 8},
    };
    for (const TextCase& c : cases) {
        // No case results in -999, so finding it afterwards proves that a failed call left the
        // result alone.
        double v = -999;
        int rc = EvalText(c.text, &v);
        EXPECT_EQ(rc, c.rc) << c.text;
        if (c.rc == 1) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        else EXPECT_EQ(v, -999) << "result written on failure: " << c.text;
    }
}

TEST(ExpressionText, LengthLimitsAndWrapping) {
    double v = 0;
    std::string wrapped;
    EXPECT_EQ(EvalText("1+1", &v, &wrapped), 1);
    EXPECT_EQ(wrapped, "(1+1)");
    // The parentheses are added before the characters are checked, so the buffer is changed even
    // though this call fails.
    EXPECT_EQ(EvalText("2 +3", &v, &wrapped), -3);
    EXPECT_EQ(wrapped, "(2 +3)");

    // 509 characters are evaluated, 510 refused with the text unchanged.
    std::string ok = "1";
    while (ok.size() < 509) ok += "+1";
    // One digit and 254 pairs of "+1" make 509 characters and a sum of 255. With the parentheses
    // and terminator the text fills 512 bytes.
    ASSERT_EQ(ok.size(), 509u);
    EXPECT_EQ(EvalText(ok, &v), 1);
    EXPECT_DOUBLE_EQ(v, 255);
    std::string tooLong = ok + "1";
    EXPECT_EQ(EvalText(tooLong, &v, &wrapped), -2);
    EXPECT_EQ(wrapped, tooLong);

    // A number of 63 characters is read, one of 64 is malformed.
    EXPECT_EQ(EvalText(std::string(63, '1'), &v), 1);
    EXPECT_EQ(EvalText(std::string(64, '1'), &v), -5);
}

TEST(ExpressionText, DivisionByZeroIsASuccess) {
    double v = 0;
    // Code 1 does not mean a finite result, so a caller that needs one must test the value too.
    EXPECT_EQ(EvalText("1/0", &v), 1);
    EXPECT_TRUE(std::isinf(v));
    EXPECT_EQ(EvalText("0/0", &v), 1);
    EXPECT_TRUE(std::isnan(v));
}

// A record of masses first..last with value(m) = m * scale.
struct Record {
    int first, last;
    std::vector<float> values;
    Record(int f, int l, float scale = 1.0f) : first(f), last(l) {
        for (int m = f; m <= l; ++m) values.push_back(m * scale);
    }
    // The context holds a bare pointer into values, so the record must outlive it and its vector
    // must not be resized meanwhile. Element 0 is the first mass, not mass 0.
    calc::FormulaContext Context() const {
        calc::FormulaContext ctx;
        ctx.firstMass = first;
        ctx.lastMass = last;
        ctx.values = values.data();
        ctx.valueCount = static_cast<int>(values.size());
        return ctx;
    }
};

// The text form over the substituted text, as the acquisition would have
// built it with "%.15f".
int EvalSubstituted(const char* formula, const calc::FormulaContext& ctx, double* v) {
    std::string text;
    for (const char* p = formula; *p; ++p) {
        if (*p >= 'A' && *p <= 'E') {
            int m = ctx.operandMass[*p - 'A'];
            // Positive masses index the record without a range check, so the context must cover
            // each operand the formula names. Mass -1 is the total pressure, -2 the plant total
            // pressure, and 0 reads as 0.
            double x = m > 0 ? ctx.values[m - ctx.firstMass] : m == -1 ? ctx.totalPressure : m == -2 ? ctx.plantTotalPressure : 0;
            char buf[512];
            std::snprintf(buf, sizeof buf, "%.15f", x);
            text += buf;
        } else {
            text += *p;
        }
    }
    return EvalText(text, v);
}

TEST(ExpressionFormula, AgreesWithTheTextFormWhereTheTextIsExact) {
    // Whole masses and 0.5 survive fifteen decimals unchanged, so both forms compute with equal
    // numbers and must agree on failures as well. Even the joining of neighbours has to match: 2A
    // with A = 28 becomes 228.
    Record r(1, 50);
    calc::FormulaContext ctx = r.Context();
    ctx.operandMass[0] = 28;
    ctx.operandMass[1] = 18;
    ctx.operandMass[2] = -1;
    ctx.operandMass[3] = -2;
    ctx.operandMass[4] = 0;
    ctx.totalPressure = 4.0;
    ctx.plantTotalPressure = 0.5;
    const char* formulas[] = {"A/B", "A+B*C", "(A-B)/C", "D*8", "E+1", "A(B)", "2A", "A2",
                              "A-B-C", "A/0", "((A))", "A+", "A B", "-A", "C*D/2", "1+2*3"};
    for (const char* f : formulas) {
        double bound = -1, text = -1;
        int rcBound = calc::EvaluateFormula(f, ctx, &bound);
        int rcText = EvalSubstituted(f, ctx, &text);
        EXPECT_EQ(rcBound, rcText) << f;
        if (rcBound == 1 && rcText == 1) {
            if (std::isinf(text)) EXPECT_TRUE(std::isinf(bound)) << f;
            else EXPECT_DOUBLE_EQ(bound, text) << f;
        }
    }
}

TEST(ExpressionFormula, SmallOperandsKeepTheirPrecision) {
    std::vector<float> values = {1.234e-13f, 5.0e-14f, 1.0e-16f};
    calc::FormulaContext ctx;
    ctx.firstMass = 1;
    ctx.lastMass = 3;
    ctx.values = values.data();
    ctx.valueCount = 3;
    ctx.operandMass[0] = 1;
    ctx.operandMass[1] = 2;
    ctx.operandMass[2] = 3;
    double v = 0;
    ASSERT_EQ(calc::EvaluateFormula("A/B", ctx, &v), 1);
    // Exact operands give 1.234e-13 / 5e-14 = 2.468. Fifteen decimals would leave 0.123 over
    // 0.050, which is 2.46 and well outside the tolerance.
    EXPECT_NEAR(v, 2.468, 1e-5);
    ASSERT_EQ(calc::EvaluateFormula("C*1000000000000000", ctx, &v), 1);
    EXPECT_NEAR(v, 0.1, 1e-6);
    // The text form loses them: 1.234e-13 keeps three digits, 1e-16 is 0.
    EXPECT_EQ(EvalSubstituted("C", ctx, &v), 1);
    EXPECT_EQ(v, 0.0);
}

TEST(ExpressionFormula, NegativeAndNonFiniteOperands) {
    std::vector<float> values = {-1.0f, 2.0f, std::numeric_limits<float>::infinity()};
    calc::FormulaContext ctx;
    ctx.firstMass = 1;
    ctx.lastMass = 3;
    ctx.values = values.data();
    ctx.valueCount = 3;
    ctx.operandMass[0] = 1;
    ctx.operandMass[1] = 2;
    ctx.operandMass[2] = 3;
    double v = 0;
    // The bound form returns the code the substituted text would earn: a negative value acts like
    // a leading minus sign, -4, and infinity like the letters it prints as, -3.
    EXPECT_EQ(calc::EvaluateFormula("A", ctx, &v), -4);
    EXPECT_EQ(calc::EvaluateFormula("B*A", ctx, &v), -4);
    EXPECT_EQ(calc::EvaluateFormula("B+C", ctx, &v), -3);
}

TEST(ExpressionFormula, SumTerms) {
    Record r(1, 50);
    calc::FormulaContext ctx = r.Context();
    double v = 0;
    ASSERT_EQ(calc::EvaluateFormula("SUM(18,18)", ctx, &v), 1);
    EXPECT_DOUBLE_EQ(v, 18);
    ASSERT_EQ(calc::EvaluateFormula("sum(2,4)", ctx, &v), 1);
    EXPECT_DOUBLE_EQ(v, 9);
    // The name ignores case, and blanks and a plus sign are accepted inside the parentheses,
    // although a blank elsewhere is refused. The sum 2+3+4 is 9, doubled to 18.
    ASSERT_EQ(calc::EvaluateFormula("Sum( +2, 4)*2", ctx, &v), 1);
    EXPECT_DOUBLE_EQ(v, 18);
    ASSERT_EQ(calc::EvaluateFormula("SUM(1,3)/SUM(3,3)", ctx, &v), 1);
    EXPECT_DOUBLE_EQ(v, 2);

    struct { const char* f; int rc; } refusals[] = {
        {"SUM(2", calc::kEvalSumFormat},        // ends before the ","
        {"SUM(2,4", calc::kEvalSumFormat},      // ends before the ")"
        {"SUM(0,4)", calc::kEvalSumFormat},     // first mass outside the range
        {"SUM(51,52)", calc::kEvalSumFormat},
        {"SUM(x,4)", calc::kEvalSumFormat},     // no digits: 0
        {"SUM(2,0)", calc::kEvalSumFormat},
        {"SUM(2,x)", calc::kEvalSumFormat},
        {"SUM(4,2)", calc::kEvalOutOfRange},    // reversed
        {"SUM(2,51)", calc::kEvalOutOfRange},   // past the last mass
        {"1+SUM(2,4", calc::kEvalSumFormat},
    };
    for (auto& c : refusals) {
        // Reset on each pass so that every refusal is shown to leave the result untouched.
        v = -7;
        EXPECT_EQ(calc::EvaluateFormula(c.f, ctx, &v), c.rc) << c.f;
        EXPECT_EQ(v, -7) << c.f;
    }
}

TEST(ExpressionFormula, SumOverAShiftedRangeAndOperandsOutsideIt) {
    Record r(5, 20);
    calc::FormulaContext ctx = r.Context();
    double v = 0;
    // Values start at mass 5, so the sum must subtract the first mass when it indexes: 5+6+7 is
    // 18. Without that it would read masses 10 to 12.
    ASSERT_EQ(calc::EvaluateFormula("SUM(5,7)", ctx, &v), 1);
    EXPECT_DOUBLE_EQ(v, 18);
    // Mass 4 lies one below the record and is refused, while mass 20 further down is its last and
    // is accepted.
    ctx.operandMass[0] = 4;
    EXPECT_EQ(calc::EvaluateFormula("A+1", ctx, &v), calc::kEvalOutOfRange);
    // An operand not named by the formula does not matter.
    EXPECT_EQ(calc::EvaluateFormula("1+1", ctx, &v), 1);
    ctx.operandMass[0] = 20;
    ASSERT_EQ(calc::EvaluateFormula("A", ctx, &v), 1);
    EXPECT_DOUBLE_EQ(v, 20);
}

TEST(ExpressionFormula, LengthCountsTheValuesAsTheirText) {
    Record r(1, 10);
    calc::FormulaContext ctx = r.Context();
    ctx.operandMass[0] = 1;
    double v = 0;
    EXPECT_EQ(calc::EvaluateFormula("", ctx, &v), -1);
    // Each "A" stands for "1.000000000000000" (17 characters): 29 of them
    // with 28 "+" give 521 characters, past the limit.
    std::string f = "A";
    for (int i = 1; i < 29; ++i) f += "+A";
    EXPECT_EQ(calc::EvaluateFormula(f.c_str(), ctx, &v), -2);
    std::string g = "A";
    // Twenty-eight operands of 17 characters and 27 plus signs make 503 characters, within the 509
    // allowed, so the formula is evaluated although its own text is far shorter.
    for (int i = 1; i < 28; ++i) g += "+A";
    ASSERT_EQ(calc::EvaluateFormula(g.c_str(), ctx, &v), 1);
    EXPECT_DOUBLE_EQ(v, 28);
}

} // namespace
