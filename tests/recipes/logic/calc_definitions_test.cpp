/*
 * Fixes the rules for calculated values and AND alarms without opening a dialog: which formulas
 * pass, the exact message for each refusal, the texts of the lists, the limit pictures, and how
 * adding and deleting treat the tables. The checks return an empty optional on acceptance and the
 * message on refusal. Table entries are indexed from 0, but formulas and messages count them from
 * 1, so entry 0 is value 1. The closing test passes accepted formulas on to the evaluator, so that
 * check and evaluation cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "recipes/logic/calc_definitions.h"
#include "app/expression.h"

using namespace recipes;

namespace {

// One flag per operand, A to E, telling whether a mass or pressure has been chosen for it.
constexpr std::array<bool, 5> kAll{true, true, true, true, true};
// Leaves C undefined, so a formula that is otherwise correct is refused as soon as it names C.
constexpr std::array<bool, 5> kNoC{true, true, false, true, true};

struct FormulaCase {
    const char* formula;
    std::array<bool, 5> defined;
    const char* expected;  // nullptr: accepted
};

class FormulaCheck : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaCheck, AcceptsOrRefusesWithItsMessage) {
    const FormulaCase& c = GetParam();
    // The last two arguments are the lowest and highest mass that SUM may name.
    const auto got = checkCalcFormula(c.formula, c.defined, 1, 100);
    if (c.expected == nullptr) {
        EXPECT_FALSE(got.has_value()) << c.formula << " -> " << got.value_or("");
    } else {
        ASSERT_TRUE(got.has_value()) << c.formula;
        EXPECT_EQ(*got, c.expected) << c.formula;
    }
}

// The digit in a SUM message tells which part failed: 0 an incomplete call, 1 a first mass outside
// 1 to 100, 2 a last mass above 100 or below the first. The first mass is judged before the
// second, so SUM(101,150) reports 1. SUM and Sum are accepted but sum is not, and blanks and
// decimal points are refused. A/0 passes, because the form of the formula is judged and not its
// value.
INSTANTIATE_TEST_SUITE_P(
    Table, FormulaCheck,
    ::testing::Values(
        FormulaCase{"(A+B+C)/3", kAll, nullptr},
        FormulaCase{"(A+B+C)/3", kNoC, "Abnormal Formula"},
        FormulaCase{"A/SUM(2,50)", kAll, nullptr},
        FormulaCase{"A/SUM(50,2)", kAll, "Abnormal Formula (SUM format 2)"},
        FormulaCase{"A/SUM(2,101)", kAll, "Abnormal Formula (SUM format 2)"},
        FormulaCase{"A/SUM(0,50)", kAll, "Abnormal Formula (SUM format 1)"},
        FormulaCase{"A/SUM(101,150)", kAll, "Abnormal Formula (SUM format 1)"},
        FormulaCase{"A/SUM(2,50", kAll, "Abnormal Formula (SUM format 0)"},
        FormulaCase{"A/SUM(2", kAll, "Abnormal Formula (SUM format 0)"},
        FormulaCase{"A/SUM(", kAll, "Abnormal Formula (SUM format 0)"},
        FormulaCase{"A/sum(2,50)", kAll, "Abnormal Formula"},
        FormulaCase{"A/Sum(2,50)", kAll, nullptr},
        FormulaCase{"A+1.5", kAll, "Abnormal Formula"},
        FormulaCase{"A B", kAll, "Abnormal Formula"},
        FormulaCase{"A+ B", kAll, "Abnormal Formula"},
        FormulaCase{"2A", kAll, "Abnormal Formula"},
        FormulaCase{"A(B)", kAll, "Abnormal Formula"},
        FormulaCase{"(A+B", kAll, "Abnormal Formula"},
        FormulaCase{"A+", kAll, "Abnormal Formula"},
        FormulaCase{"+A", kAll, "Abnormal Formula"},
        FormulaCase{"A*-B", kAll, "Abnormal Formula"},
        FormulaCase{"()", kAll, "Abnormal Formula"},
        FormulaCase{")A(", kAll, "Abnormal Formula"},
        FormulaCase{"AB", kAll, "Abnormal Formula"},
        FormulaCase{"A2", kAll, "Abnormal Formula"},
        FormulaCase{"S", kAll, "Abnormal Formula"},
        FormulaCase{"F", kAll, "Abnormal Formula"},
        FormulaCase{"a", kAll, "Abnormal Formula"},
        FormulaCase{"100", kAll, nullptr},
        FormulaCase{"A/0", kAll, nullptr},
        FormulaCase{"(A-B)*(C+D)/E", kAll, nullptr},
        FormulaCase{"SUM(1,100)", kAll, nullptr}));

TEST(CalcEntry, DescriptionThenFormulaMustBePresent) {
    EXPECT_EQ(checkCalcEntry("", "A", kAll, 1, 100).value_or(""), kMsgEmptyDescription);
    EXPECT_EQ(checkCalcEntry("d", "", kAll, 1, 100).value_or(""), kMsgEmptyFormula);
    // A description of 32 characters is refused with the same message as an empty one.
    EXPECT_EQ(checkCalcEntry(std::string(32, 'x'), "A", kAll, 1, 100).value_or(""), kMsgEmptyDescription);
    EXPECT_FALSE(checkCalcEntry("d", "A", kAll, 1, 100).has_value());
}

// Returns kCalcEntries entries of zero bytes, so no value in the table is defined until a test
// defines it.
std::unique_ptr<CalcDefinition[]> calcTable() {
    auto t = std::make_unique<CalcDefinition[]>(kCalcEntries);
    std::memset(t.get(), 0, sizeof(CalcDefinition) * kCalcEntries);
    return t;
}

// Starts from newCalcDefinition, so operands and limits hold the values of a new entry rather than
// zeros. A mode of 0 means the limit is off, 1 that it is on with alarm output, 2 that it is on
// without.
void define(CalcDefinition& c, const char* formula, int upper, int lower) {
    c = newCalcDefinition();
    c.defined = 1;
    setFieldText(c.formula, formula);
    setFieldText(c.description, "d");
    c.upperAlarmMode = upper;
    c.lowerAlarmMode = lower;
}

TEST(AndCheck, Messages) {
    auto calcs = calcTable();
    // Values 1 and 2 each have one limit on, in different modes, and both may be used in an AND
    // alarm. Value 3 is defined but has neither limit on, which gives a message of its own.
    define(calcs[0], "A", 1, 0);
    define(calcs[1], "B", 0, 2);
    define(calcs[2], "C", 0, 0);
    // Empty pieces between commas are skipped, but at least one number must remain, so "1,,2"
    // passes and ",," does not. A character other than a digit or comma gives the general message,
    // which is why "-1" and "0" are refused differently. The twenty-digit number does not fit in
    // 64 bits; it must be refused without wrapping into the valid range, and it is quoted as
    // typed.
    struct {
        const char* formula;
        const char* expected;
    } const cases[] = {
        {"1,2", nullptr},
        {"1,,2", nullptr},
        {",1,", nullptr},
        {"01", nullptr},
        {",,", "Abnormal Formula."},
        {"", "Abnormal Formula."},
        {"1, 2", "Abnormal Formula."},
        {"1;2", "Abnormal Formula."},
        {"-1", "Abnormal Formula."},
        {"0", "Abnormal Formula (Undefine Calc Fomula [0])"},
        {"101", "Abnormal Formula (Undefine Calc Fomula [101])"},
        {"4", "Abnormal Formula (Undefine Calc Fomula [4])"},
        {"99999999999999999999", "Abnormal Formula (Undefine Calc Fomula [99999999999999999999])"},
        {"1,3", "Abnormal Formula (Undefine Calc Fomula[Upper or Lower] [3])"},
    };
    for (const auto& c : cases) {
        const auto got = checkAndFormula(c.formula, calcs.get());
        if (c.expected == nullptr) EXPECT_FALSE(got.has_value()) << c.formula << " -> " << got.value_or("");
        else EXPECT_EQ(got.value_or("<accepted>"), c.expected) << c.formula;
    }
    EXPECT_EQ(checkAndEntry("", "1", calcs.get()).value_or(""), kMsgEmptyDescription);
    EXPECT_EQ(checkAndEntry("x", "", calcs.get()).value_or(""), kMsgEmptyFormula);
}

TEST(CalcRows, ListTextsFollowTheModes) {
    CalcDefinition c = newCalcDefinition();
    setFieldText(c.description, "Ratio");
    setFieldText(c.formula, "A/B");
    c.upperLimit = 1.5e-9f;
    // Both modes are still 0, so the limit columns stay empty although a limit value is stored.
    // The number is padded to three places, which keeps 7 and 100 aligned.
    auto row = calcRowTexts(c, 7);
    EXPECT_EQ(row[0], "  7");
    EXPECT_EQ(row[1], "Ratio");
    EXPECT_EQ(row[2], "A/B");
    EXPECT_EQ(row[3], "");
    EXPECT_EQ(row[5], "");
    // The arguments are upper limit on, lower limit on and alarm output. A limit that is on
    // becomes 1 with output and 2 without; one that is off becomes 0 either way.
    const AlarmModes both2 = alarmModesFrom(true, true, false);
    c.upperAlarmMode = both2.upper;
    c.lowerAlarmMode = both2.lower;
    EXPECT_EQ(both2.upper, 2);
    EXPECT_EQ(both2.lower, 2);
    row = calcRowTexts(c, 100);
    EXPECT_EQ(row[0], "100");
    EXPECT_EQ(row[3], "  1.50e-09");
    EXPECT_EQ(row[4], "  1.00e-14");
    EXPECT_EQ(row[5], "") << "Alarm Output off shows no Enable";
    const AlarmModes out = alarmModesFrom(false, true, true);
    EXPECT_EQ(out.upper, 0);
    EXPECT_EQ(out.lower, 1);
    c.upperAlarmMode = out.upper;
    c.lowerAlarmMode = out.lower;
    // A single limit with alarm output is enough for Enable: here the upper mode is 0 and the
    // lower is 1.
    EXPECT_EQ(calcRowTexts(c, 1)[5], "Enable");

    AndAlarmDefinition a{};
    setFieldText(a.description, "both");
    setFieldText(a.formula, "1,2");
    EXPECT_EQ(andRowTexts(a, 3), (std::array<std::string, 3>{"  3", "both", "1,2"}));
}

TEST(CalcPicture, RuleTable) {
    // With both limits on, 2614 needs the first value to be strictly below the second, so equal
    // values fall to 2615. With one limit on, the values play no part, and with none the result is
    // 0, meaning no picture.
    EXPECT_EQ(limitPictureId(true, true, 1.0, 2.0), 2614);
    EXPECT_EQ(limitPictureId(true, true, 2.0, 1.0), 2615);
    EXPECT_EQ(limitPictureId(true, true, 1.0, 1.0), 2615);
    EXPECT_EQ(limitPictureId(true, false, 1.0, 2.0), 2616);
    EXPECT_EQ(limitPictureId(false, true, 1.0, 2.0), 2617);
    EXPECT_EQ(limitPictureId(false, false, 1.0, 2.0), 0);
}

// One zeroed table of each kind. The index given to defineAnd counts from 0, so defineAnd(4, ...)
// creates what messages call AND alarm 5.
struct Tables {
    std::unique_ptr<CalcDefinition[]> calcs = calcTable();
    std::unique_ptr<AndAlarmDefinition[]> ands = std::make_unique<AndAlarmDefinition[]>(kCalcEntries);
    Tables() { std::memset(ands.get(), 0, sizeof(AndAlarmDefinition) * kCalcEntries); }
    void defineAnd(int i, const char* formula) {
        ands[i].defined = 1;
        setFieldText(ands[i].formula, formula);
        setFieldText(ands[i].description, "and");
    }
};

TEST(CalcDelete, RefusedWhileAnAndAlarmNamesTheValue) {
    Tables t;
    define(t.calcs[0], "A", 1, 0);
    define(t.calcs[1], "B", 1, 0);
    define(t.calcs[2], "C", 1, 0);
    t.defineAnd(0, "2,3");
    t.defineAnd(4, "1");
    // Index 0 is value 1. AND alarm 1 names only 2 and 3, so the search has to go on past it, and
    // past undefined entries, to alarm 5.
    const auto msg = deleteCalc(t.calcs.get(), t.ands.get(), 0);
    EXPECT_EQ(msg.value_or(""), "Calculated value 1 is used by AND alarm 5.");
    EXPECT_STREQ(t.calcs[0].formula, "A") << "nothing moved";
}

TEST(CalcDelete, HigherReferencesFollowTheirValues) {
    Tables t;
    define(t.calcs[0], "A", 1, 0);
    define(t.calcs[1], "B", 1, 0);
    define(t.calcs[2], "C", 1, 0);
    define(t.calcs[3], "D", 1, 0);
    // Deleting index 1 removes value 2, which is not named here. Reference 1 stays, 3 becomes 2
    // and 4 becomes 3, and the empty piece between the commas is kept, giving "1,2,,3".
    t.defineAnd(0, "1,3,,4");
    t.defineAnd(1, "x,150");   // not a valid reference: left as typed
    ASSERT_FALSE(deleteCalc(t.calcs.get(), t.ands.get(), 1).has_value());
    EXPECT_STREQ(t.calcs[0].formula, "A");
    EXPECT_STREQ(t.calcs[1].formula, "C");
    EXPECT_STREQ(t.calcs[2].formula, "D");
    EXPECT_EQ(t.calcs[3].defined, 0);
    EXPECT_STREQ(t.ands[0].formula, "1,2,,3");
    EXPECT_STREQ(t.ands[1].formula, "x,150");
    // The rewritten references must still point at defined values with a limit on in the shifted
    // table.
    EXPECT_FALSE(checkAndFormula(t.ands[0].formula, t.calcs.get()).has_value());
    // The last entry is all zero after a delete.
    define(t.calcs[99], "E", 1, 0);
    // Index 3 is already undefined; deleting it still closes the gap, so the entry at 99 moves to
    // 98 and the last place is cleared.
    ASSERT_FALSE(deleteCalc(t.calcs.get(), t.ands.get(), 3).has_value());
    const CalcDefinition zero{};
    EXPECT_EQ(std::memcmp(&t.calcs[99], &zero, sizeof zero), 0);
    EXPECT_STREQ(t.calcs[98].formula, "E");
}

TEST(CalcDelete, AndAlarmDeleteMovesTheRestUp) {
    Tables t;
    t.defineAnd(0, "1");
    t.defineAnd(1, "2");
    t.defineAnd(99, "3");
    // Entries behind the deleted one move up by one place, across undefined ones too: 1 goes to 0
    // and 99 to 98.
    deleteAndAlarm(t.ands.get(), 0);
    EXPECT_STREQ(t.ands[0].formula, "2");
    EXPECT_STREQ(t.ands[98].formula, "3");
    EXPECT_EQ(t.ands[99].defined, 0);
}

TEST(CalcAdd, NeverOverwritesAndStopsAtAHundred) {
    auto calcs = calcTable();
    EXPECT_EQ(calcAddIndex(calcs.get()), 0);
    define(calcs[0], "A", 0, 0);
    define(calcs[5], "A", 0, 0);   // gap from a file
    // A new value goes behind the last defined one, so the gap at 1 to 4 is passed over while
    // there is room at the end. Once index 99 is taken, the first gap is used instead.
    EXPECT_EQ(calcAddIndex(calcs.get()), 6);
    define(calcs[99], "A", 0, 0);
    EXPECT_EQ(calcAddIndex(calcs.get()), 1) << "behind the last one is full: first free";
    for (int i = 0; i < kCalcEntries; ++i) define(calcs[i], "A", 0, 0);
    // With no free entry the result is -1, which a caller must test before using it as an index.
    EXPECT_EQ(calcAddIndex(calcs.get()), -1);
}

TEST(CalcOperands, ListsAndSelections) {
    const std::vector<std::string> names = {"0", "H2", "2", "He"};
    // Masses 2 to 3, with total pressure and without host pressure. Item 0 is undefined, mass m is
    // item m - 2 + 1, so mass 3 is item 2, and the pressures follow. Operand 0 stands for
    // undefined, -1 for total pressure and -2 for host pressure.
    OperandListSpec spec{2, 3, true, false};
    const auto list = operandListEntries(spec, names);
    EXPECT_EQ(list, (std::vector<std::string>{"undefined", "2     ", "He    ", "T.P."}));
    EXPECT_EQ(operandItemFor(spec, 0), 0);
    EXPECT_EQ(operandItemFor(spec, 3), 2);
    EXPECT_EQ(operandItemFor(spec, -1), 3);
    // As a result of operandItemFor, -1 means that the list has no such entry. As an operand, the
    // same number is total pressure, so the two must not be mixed up.
    EXPECT_EQ(operandItemFor(spec, -2), -1) << "TP FromHost without the links";
    EXPECT_EQ(operandItemFor(spec, 40), -1) << "mass outside today's range";
    EXPECT_EQ(operandFromItem(spec, 2, 0), 3);
    EXPECT_EQ(operandFromItem(spec, 3, 0), -1);
    // The third argument is the operand stored so far. It is returned when nothing is selected, so
    // a mass missing from the list is not lost.
    EXPECT_EQ(operandFromItem(spec, -1, 40), 40) << "no selection keeps the stored operand";
    EXPECT_EQ(operandFromItem(spec, -1, -2), -2);
    spec.hostPressure = true;
    EXPECT_EQ(operandItemFor(spec, -2), 4);
    EXPECT_EQ(operandFromItem(spec, 4, 0), -2);
    // Without the total pressure entry, host pressure moves from item 4 to item 3. An item number
    // is therefore valid only together with the spec that built the list.
    spec.totalPressure = false;
    EXPECT_EQ(operandItemFor(spec, -2), 3);
    EXPECT_EQ(operandFromItem(spec, 3, 0), -2);
}

}  // namespace

namespace {

// What the check lets through, the measurement must be able to evaluate.
TEST(FormulaCheck, AcceptedFormulasEvaluateWithOperandsAtOne) {
    const char* const formulas[] = {"A/SUM(2,50)", "SUM(2,5x)+A", "SUM(2 ,50)", "Sum(3,3)*SUM(4,9)", "((A))", "A/0"};
    std::vector<float> values(100, 1.0f);
    calc::FormulaContext ctx;
    // The mass range and the number of values must agree: masses 1 to 100 need 100 values. The
    // context points into the vector, which has to outlive the evaluations.
    ctx.firstMass = 1;
    ctx.lastMass = 100;
    ctx.values = values.data();
    ctx.valueCount = 100;
    for (int& m : ctx.operandMass) m = 1;
    for (const char* f : formulas) {
        // Refused formulas are skipped, because the rule runs one way: whatever passes the check
        // must evaluate. That includes A/0 if it is accepted; the status is compared, not the
        // computed value.
        if (checkCalcFormula(f, kAll, 1, 100)) continue;
        double v = 0;
        EXPECT_EQ(calc::EvaluateFormula(f, ctx, &v), calc::kEvalOk) << f;
    }
}

}  // namespace
