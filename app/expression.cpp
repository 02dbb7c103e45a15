#include "app/expression.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace calc {
namespace {

constexpr int kMaxNumberChars = 63;  // a number reaching 64 characters is malformed
constexpr int kMaxStack = 511;       // a push that makes 512 entries is malformed

// One input element: a character of the expression, or a value bound in
// place of a letter or a SUM term.
struct Token {
    bool bound = false;
    char c = 0;
    double v = 0;
};

// Length of the fixed-point text ("%.15f") a non-negative finite value would
// have had in the text form: integer digits, the point and 15 decimals.
int FixedTextLength(double v) {
    int digits = 1;
    double limit = 10.0;
    while (v >= limit && digits < 400) {
        ++digits;
        limit *= 10.0;
    }
    return digits + 1 + 15;
}

double ParseNumberText(const char* s, std::size_t n) {
    // The leading part that forms a number; nothing numeric reads as 0.
    double v = 0;
    auto r = std::from_chars(s, s + n, v, std::chars_format::fixed);
    if (r.ec != std::errc()) {
        // from_chars refuses a lone "." or a number that overflows; the C
        // conversion gives 0 and +inf for those.
        if (r.ec == std::errc::result_out_of_range) return HUGE_VAL;
        return 0.0;
    }
    return v;
}

struct PostfixEntry {
    char op = 0;     // 0: a number
    double v = 0;
};

// The shared core: infix tokens (already wrapped in parentheses) to postfix,
// then evaluation.
class Evaluator {
public:
    int Run(const std::vector<Token>& tokens, double* result) {
        list_.clear();
        list_.reserve(tokens.size());
        ops_.clear();
        numLen_ = 0;
        numBound_ = false;
        for (const Token& t : tokens) {
            int rc = t.bound ? BoundValue(t.v) : Char(t.c);
            if (rc != kEvalOk) return rc;
        }
        // Operators left over (an unmatched "(") are dropped.
        return Evaluate(result);
    }

private:
    int BoundValue(double v) {
        if (numLen_ == 0 && !numBound_) {
            if (FixedTextLength(v) > kMaxNumberChars) return kEvalMalformed;
            numBound_ = true;
            numValue_ = v;
            return kEvalOk;
        }
        // Joined to digits already read: the text form would have run the
        // two texts together, so do the same.
        if (numBound_) BoundToText();
        char buf[512];
        int n = std::snprintf(buf, sizeof buf, "%.15f", v);
        for (int i = 0; i < n; ++i)
            if (int rc = AppendDigit(buf[i]); rc != kEvalOk) return rc;
        return kEvalOk;
    }

    void BoundToText() {
        char buf[512];
        int n = std::snprintf(buf, sizeof buf, "%.15f", numValue_);
        numBound_ = false;
        numLen_ = 0;
        for (int i = 0; i < n && numLen_ < kMaxNumberChars + 1; ++i) num_[numLen_++] = buf[i];
    }

    int AppendDigit(char c) {
        if (numBound_) BoundToText();
        if (numLen_ >= kMaxNumberChars) return kEvalMalformed;
        num_[numLen_++] = c;
        return kEvalOk;
    }

    void EndNumber() {
        if (numBound_) {
            list_.push_back({0, numValue_});
            numBound_ = false;
        } else if (numLen_ > 0) {
            list_.push_back({0, ParseNumberText(num_, numLen_)});
            numLen_ = 0;
        }
    }

    int Push(char op) {
        if (ops_.size() + 1 > kMaxStack) return kEvalMalformed;
        ops_.push_back(op);
        return kEvalOk;
    }

    int Char(char c) {
        if ((c >= '0' && c <= '9') || c == '.') return AppendDigit(c);
        switch (c) {
        case '+':
        case '-':
            EndNumber();
            while (!ops_.empty() && ops_.back() != '(') {
                list_.push_back({ops_.back(), 0});
                ops_.pop_back();
            }
            return Push(c);
        case '*':
        case '/':
            EndNumber();
            if (!ops_.empty() && (ops_.back() == '*' || ops_.back() == '/')) {
                list_.push_back({ops_.back(), 0});
                ops_.pop_back();
            }
            return Push(c);
        case '(':
            // Does not end a number: "2(3)" reads as 23.
            return Push(c);
        case ')':
            EndNumber();
            while (!ops_.empty()) {
                char top = ops_.back();
                ops_.pop_back();
                if (top == '(') break;
                list_.push_back({top, 0});
            }
            return kEvalOk;
        default:
            return kEvalBadChar;
        }
    }

    int Evaluate(double* result) {
        if (list_.empty()) return kEvalMalformed;
        std::vector<double>& st = values_;
        st.clear();
        for (const PostfixEntry& e : list_) {
            if (e.op == 0) {
                if (st.size() + 1 > kMaxStack) return kEvalMalformed;
                st.push_back(e.v);
                continue;
            }
            if (st.size() < 2) return kEvalMissingOperand;
            double b = st.back();
            st.pop_back();
            double a = st.back();
            switch (e.op) {
            case '*': a = a * b; break;
            case '+': a = a + b; break;
            case '-': a = a - b; break;
            default: a = a / b; break;
            }
            st.back() = a;
        }
        if (st.size() != 1) return kEvalMalformed;
        if (result) *result = st.front();
        return kEvalOk;
    }

    std::vector<PostfixEntry> list_;
    std::vector<char> ops_;
    std::vector<double> values_;
    char num_[kMaxNumberChars + 1] = {};
    int numLen_ = 0;
    bool numBound_ = false;
    double numValue_ = 0;
};

// Decimal integer as the C conversion reads it: leading blanks, a sign,
// digits up to the first other character; none gives 0. Saturates.
long ReadInteger(const char* s, const char* end) {
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')) ++s;
    bool neg = false;
    if (s < end && (*s == '+' || *s == '-')) neg = (*s++ == '-');
    long v = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        if (v < 100000000) v = v * 10 + (*s - '0');
        ++s;
    }
    return neg ? -v : v;
}

bool IsSumAt(const char* p) {
    return (p[0] == 'S' || p[0] == 's') && (p[1] == 'U' || p[1] == 'u') && (p[2] == 'M' || p[2] == 'm') && p[3] == '(';
}

} // namespace

int EvaluateExpression(char* text, double* result) {
    if (!text) return kEvalEmpty;
    std::size_t len = std::strlen(text);
    if (len == 0) return kEvalEmpty;
    if (len > kMaxExpressionLength) return kEvalTooLong;
    std::memmove(text + 1, text, len);
    text[0] = '(';
    text[len + 1] = ')';
    text[len + 2] = '\0';
    std::vector<Token> tokens(len + 2);
    for (std::size_t i = 0; i < len + 2; ++i) tokens[i].c = text[i];
    Evaluator ev;
    return ev.Run(tokens, result);
}

int EvaluateFormula(const char* formula, const FormulaContext& ctx, double* result) {
    if (!formula) return kEvalEmpty;
    const char* end = formula + std::strlen(formula);
    std::vector<Token> tokens;
    tokens.reserve(static_cast<std::size_t>(end - formula) + 2);
    tokens.push_back({false, '(', 0});
    std::size_t textLength = 0; // the length the substituted text would have

    auto massValue = [&](long m, double* out) -> bool {
        long index = m - ctx.firstMass;
        if (m < ctx.firstMass || m > ctx.lastMass || index < 0 || index >= ctx.valueCount || !ctx.values)
            return false;
        *out = ctx.values[index];
        return true;
    };
    auto pushValue = [&](double v) {
        if (!std::isfinite(v)) {
            // "inf"/"nan" are no numbers of the language.
            tokens.push_back({false, 'i', 0});
            textLength += 3;
            return;
        }
        if (std::signbit(v) && v != 0) {
            // A negative value brings its own minus sign, which the grammar
            // reads as an operator.
            tokens.push_back({false, '-', 0});
            ++textLength;
            v = -v;
        }
        tokens.push_back({true, 0, v});
        textLength += static_cast<std::size_t>(FixedTextLength(v));
    };

    // SUM terms first: a malformed one stops the whole reply, whatever the
    // rest of the formula holds.
    struct Piece { const char* at; const char* next; double value; bool sum; };
    std::vector<Piece> sums;
    for (const char* p = formula; p < end;) {
        if (end - p >= 4 && IsSumAt(p)) {
            const char* a0 = p + 4;
            const char* comma = static_cast<const char*>(std::memchr(a0, ',', static_cast<std::size_t>(end - a0)));
            if (!comma) return kEvalSumFormat;
            long a = ReadInteger(a0, comma);
            if (a < ctx.firstMass || a > ctx.lastMass) return kEvalSumFormat;
            const char* b0 = comma + 1;
            const char* close = static_cast<const char*>(std::memchr(b0, ')', static_cast<std::size_t>(end - b0)));
            if (!close) return kEvalSumFormat;
            long b = ReadInteger(b0, close);
            if (b == 0) return kEvalSumFormat;
            sums.push_back({p, close + 1, 0.0, true});
            if (b < a || b > ctx.lastMass) {
                sums.back().sum = false; // values the record does not hold
            } else {
                float sum = 0.0f;
                for (long m = a; m <= b; ++m) {
                    double v;
                    if (!massValue(m, &v)) { sums.back().sum = false; break; }
                    sum += static_cast<float>(v);
                }
                sums.back().value = sum;
            }
            p = close + 1;
        } else {
            ++p;
        }
    }
    for (const Piece& s : sums)
        if (!s.sum) return kEvalOutOfRange;

    std::size_t nextSum = 0;
    for (const char* p = formula; p < end;) {
        if (nextSum < sums.size() && sums[nextSum].at == p) {
            pushValue(sums[nextSum].value);
            p = sums[nextSum].next;
            ++nextSum;
            continue;
        }
        char c = *p++;
        if (c >= 'A' && c <= 'E') {
            int mass = ctx.operandMass[c - 'A'];
            double v = 0;
            if (mass > 0) {
                if (!massValue(mass, &v)) return kEvalOutOfRange;
            } else if (mass == -1) {
                v = ctx.totalPressure;
            } else if (mass == -2) {
                v = ctx.plantTotalPressure;
            }
            pushValue(v);
            continue;
        }
        tokens.push_back({false, c, 0});
        ++textLength;
    }
    if (textLength == 0) return kEvalEmpty;
    if (textLength > kMaxExpressionLength) return kEvalTooLong;
    tokens.push_back({false, ')', 0});
    Evaluator ev;
    return ev.Run(tokens, result);
}

} // namespace calc
