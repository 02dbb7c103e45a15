// Random text through the calculated-value and AND-alarm checks: no crash,
// no overrun, and every formula the check accepts evaluates in the
// measurement with all operands at 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/expression.h"
#include "recipes/logic/calc_definitions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The three header bytes must exist before they are read, and a nonzero size also keeps the
    // modulo by size further down defined.
    if (size < 3) return 0;
    // The mass range starts at 1 to 50 and spans 1 to 250 masses, so it is never empty: bytes 60
    // and 5 give 11 to 16, six values.
    const int first = 1 + data[0] % 50;
    const int last = first + data[1] % 250;
    const std::array<bool, 5> defined{(data[2] & 1) != 0, (data[2] & 2) != 0, (data[2] & 4) != 0,
                                      (data[2] & 8) != 0, (data[2] & 16) != 0};
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    text = text.c_str();   // an edit's text ends at its first NUL

    const auto msg = recipes::checkCalcFormula(text, defined, first, last);
    if (!msg) {
        std::vector<float> values(static_cast<std::size_t>(last - first + 1), 1.0f);
        calc::FormulaContext ctx;
        ctx.firstMass = first;
        ctx.lastMass = last;
        ctx.values = values.data();
        ctx.valueCount = static_cast<int>(values.size());
        // Each operand points at the first mass, which lies inside the range, so an accepted
        // formula has no out-of-range operand to excuse a failed evaluation.
        for (int i = 0; i < 5; ++i) ctx.operandMass[i] = first;
        double v = 0;
        if (calc::EvaluateFormula(text.c_str(), ctx, &v) != calc::kEvalOk) std::abort();
    }
    (void)recipes::checkCalcEntry("d", text, defined, first, last);

    std::vector<CalcDefinition> calcs(recipes::kCalcEntries);
    std::vector<AndAlarmDefinition> ands(recipes::kCalcEntries);
    for (int i = 0; i < recipes::kCalcEntries; ++i) {
        // Short inputs wrap round to the header bytes: with a size of 4, entry 0 takes byte 3 and
        // entry 1 takes byte 0.
        const std::uint8_t b = data[(3 + static_cast<std::size_t>(i)) % size];
        calcs[static_cast<std::size_t>(i)].defined = b & 1;
        calcs[static_cast<std::size_t>(i)].upperAlarmMode = (b >> 1) & 1;
        ands[static_cast<std::size_t>(i)].defined = (b >> 2) & 1;
        // The prefix can run to 39 characters, past index 31 of the formula field, so the copy has
        // to cut it and still end it with a NUL.
        recipes::setFieldText(ands[static_cast<std::size_t>(i)].formula, text.substr(0, static_cast<std::size_t>(b % 40)));
    }
    (void)recipes::checkAndFormula(text, calcs.data());
    (void)recipes::checkAndEntry("d", text, calcs.data());
    const int victim = data[0] % recipes::kCalcEntries;
    (void)recipes::deleteCalc(calcs.data(), ands.data(), victim);
    // Checked after the deletion, so the terminator must survive both the copy above and whatever
    // deleteCalc does to the AND formulas.
    for (const auto& a : ands)
        if (a.formula[31] != 0) std::abort();
    return 0;
}
