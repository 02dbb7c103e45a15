// Arbitrary text through both forms of the calculated-value evaluator: no
// crash, no overrun, only the documented result codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // up to the first NUL, as a C string

    std::vector<char> buf(text.size() + 3, '\0');
    std::memcpy(buf.data(), text.data(), text.size());
    double v = 0;
    int rc = calc::EvaluateExpression(buf.data(), &v);
    if (rc < -5 || rc > 1 || rc == 0) std::abort();
    if (rc != -1 && rc != -2 && buf[0] != '(') std::abort();

    std::vector<float> values(300);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i % 7) * 1e-9 - 2e-9);
    calc::FormulaContext ctx;
    ctx.firstMass = 1;
    ctx.lastMass = 300;
    ctx.values = values.data();
    ctx.valueCount = 300;
    const int masses[5] = {28, 18, -1, -2, 301};
    for (int i = 0; i < 5; ++i) ctx.operandMass[i] = masses[i];
    ctx.totalPressure = 1e-6;
    rc = calc::EvaluateFormula(text.c_str(), ctx, &v);
    if (!(rc == 1 || (rc >= -5 && rc <= -1) || rc == calc::kEvalSumFormat || rc == calc::kEvalOutOfRange)) std::abort();
    return 0;
}
