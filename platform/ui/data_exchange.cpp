/*
 * Copies values between a dialog's variables and its controls, in the one direction fixed when the
 * exchange object is built. When saving, text is parsed in full before a variable is changed, and
 * the range checks then test the value just stored, so they belong directly after the matching
 * Text call. The calls share one failure flag: the first refusal shows a message, moves the focus
 * and turns the later calls into no-ops. Control access goes through the host object.
 */
#include "platform/ui/data_exchange.h"

#include "platform/core/cformat.h"

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/ui/control_host.h"
#include "platform/ui/prompts.h"

namespace plat::ui {
namespace {

// The result points into the caller's text, which must outlive it. Line breaks are not trimmed.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Whole-text integer in [lo, hi]; leading and trailing blanks allowed.
bool parseInteger(std::string_view text, long long lo, long long hi, long long& out) {
    std::string_view s = trim(text);
    // from_chars accepts a leading minus but no plus, so one plus is dropped here.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    // from_chars stops at the first character it cannot use: "12abc" yields 12 with end short of
    // the text's end, so it is refused. On failure out is left alone.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Whole-text finite number, independent of the process locale.
bool parseReal(std::string_view text, double& out) {
    std::string_view s = trim(text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite refuses.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// "%.*g" as the stored texts have it: three exponent digits ("1.5e-007").
std::string formatReal(double v, int precision) {
    char buf[64];
    // No terminator is written, so the string is built up to end. 1.5e-7 comes out as "1.5e-07"
    // before widenExponents.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    return ec == std::errc() ? plat::widenExponents(std::string(buf, end)) : std::string("0");
}

std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    // Skips UTF-8 continuation bytes (binary 10xxxxxx): "été" has five bytes and counts as 3.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

}  // namespace

// Makes one pass over the pattern: inserted text is not scanned again, so a %2 inside a1 stays as
// it is. A lone % is copied unchanged.
std::string FormatMessage(const std::string& pattern, const std::string& a1, const std::string& a2) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? a1 : a2;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

DataExchange::DataExchange(ControlHost& host, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), host_(host) {}

void DataExchange::failWith(int id, const std::string& message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    Fail(id);
}

void DataExchange::Fail(int id) {
    // Not reset afterwards, so a new pass needs a new DataExchange.
    failed_ = true;
    host_.GotoDlgCtrl(id);
}

// Parses into a long long and checks the type's own limits first, so the final cast cannot lose
// anything: "300" for a std::uint8_t is refused and value keeps its old number. When loading,
// std::to_string writes that type as a number too, 65 and not a letter.
#define CORVANE_DX_INTEGER(TYPE, LO, HI, MESSAGE)                            \
    void DataExchange::Text(int id, TYPE& value) {                          \
        if (skip())                                                          \
            return;                                                          \
        lastId_ = id;                                                        \
        if (!m_bSaveAndValidate) {                                           \
            host_.SetDlgItemText(id, std::to_string(value));                 \
            return;                                                          \
        }                                                                    \
        long long v = 0;                                                     \
        if (!parseInteger(host_.GetDlgItemText(id), (LO), (HI), v)) {        \
            failWith(id, (MESSAGE));                                         \
            return;                                                          \
        }                                                                    \
        value = static_cast<TYPE>(v);                                        \
    }

CORVANE_DX_INTEGER(int, INT_MIN, INT_MAX, kMsgEnterInteger)
CORVANE_DX_INTEGER(long, LONG_MIN, LONG_MAX, kMsgEnterInteger)
CORVANE_DX_INTEGER(short, SHRT_MIN, SHRT_MAX, kMsgEnterInteger)
CORVANE_DX_INTEGER(unsigned, 0, UINT_MAX, kMsgEnterInteger)
CORVANE_DX_INTEGER(std::uint8_t, 0, 255, kMsgByte)
#undef CORVANE_DX_INTEGER

// Reals are shown with the digits their type holds; a value the type cannot
// hold is refused like a text that is no number.
template <class Real>
void DataExchange::realText(int id, Real& value) {
    if (skip())
        return;
    lastId_ = id;
    if (!m_bSaveAndValidate) {
        // digits10 is 6 for float and 15 for double, so a member with more digits is rounded when
        // its unedited text is saved back.
        host_.SetDlgItemText(id, formatReal(value, std::numeric_limits<Real>::digits10));
        return;
    }
    double v = 0;
    // Catches "1e39" for a float: finite as a double, but above the float maximum of about 3.4e38.
    if (!parseReal(host_.GetDlgItemText(id), v) || std::fabs(v) > std::numeric_limits<Real>::max()) {
        failWith(id, kMsgEnterNumber);
        return;
    }
    value = static_cast<Real>(v);
}

void DataExchange::Text(int id, float& value) { realText(id, value); }

void DataExchange::Text(int id, double& value) { realText(id, value); }

void DataExchange::Text(int id, std::string& value) {
    if (skip())
        return;
    lastId_ = id;
    if (!m_bSaveAndValidate)
        host_.SetDlgItemText(id, value);
    else
        value = host_.GetDlgItemText(id);
}

void DataExchange::Check(int id, int& value) {
    if (skip())
        return;
    // Values outside 0 to 2 are shown as unchecked.
    if (!m_bSaveAndValidate)
        host_.CheckDlgButton(id, value < 0 || value > 2 ? 0 : value);
    else
        value = host_.IsDlgButtonChecked(id);
}

void DataExchange::Check(int id, bool& value) {
    int v = value ? 1 : 0;
    Check(id, v);
    // The indeterminate state 2 is saved as true.
    if (m_bSaveAndValidate && !skip())
        value = v != 0;
}

void DataExchange::Radio(int firstId, int& value) {
    if (skip())
        return;
    const std::vector<int> group = host_.RadioGroup(firstId);
    // Loading writes each button of the group, so -1 or an index past the end clears them.
    if (!m_bSaveAndValidate) {
        for (int i = 0; i < int(group.size()); ++i)
            host_.CheckDlgButton(group[i], i == value ? 1 : 0);
        return;
    }
    value = -1;
    for (int i = 0; i < int(group.size()); ++i)
        if (host_.IsDlgButtonChecked(group[i])) {
            value = i;
            break;
        }
}

void DataExchange::CBIndex(int id, int& value) {
    if (skip())
        return;
    if (!m_bSaveAndValidate)
        host_.SetCurSel(id, value);
    else
        value = host_.GetCurSel(id);
}

void DataExchange::LBIndex(int id, int& value) { CBIndex(id, value); }

void DataExchange::CBString(int id, std::string& value) {
    if (skip())
        return;
    if (m_bSaveAndValidate) {
        value = host_.GetDlgItemText(id);
        return;
    }
    // A matching list item is selected by index; other values are written as plain text.
    const int index = host_.FindStringExact(id, value);
    if (index >= 0)
        host_.SetCurSel(id, index);
    else
        host_.SetDlgItemText(id, value);
}

void DataExchange::SliderPos(int id, int& value) {
    if (skip())
        return;
    if (!m_bSaveAndValidate)
        host_.SetPos(id, value);
    else
        value = host_.GetPos(id);
}

// Text has already stored the value by then, so an out-of-range number stays in the member after
// the refusal. If Text itself failed, skip() prevents a second message. Both limits are allowed
// values.
void DataExchange::MinMaxInt(int id, long value, long lo, long hi) {
    if (skip() || !m_bSaveAndValidate)
        return;
    if (value < lo || value > hi)
        failWith(id, FormatMessage(kMsgIntegerRange, std::to_string(lo), std::to_string(hi)));
}

// An unsigned long above LONG_MAX would not fit the long parameters of MinMaxInt.
void DataExchange::MinMaxUInt(int id, unsigned long value, unsigned long lo, unsigned long hi) {
    if (skip() || !m_bSaveAndValidate)
        return;
    if (value < lo || value > hi)
        failWith(id, FormatMessage(kMsgIntegerRange, std::to_string(lo), std::to_string(hi)));
}

void DataExchange::MinMaxByte(int id, std::uint8_t value, std::uint8_t lo, std::uint8_t hi) {
    MinMaxInt(id, value, lo, hi);
}

void DataExchange::MinMaxFloat(int id, float value, float lo, float hi) {
    if (skip() || !m_bSaveAndValidate)
        return;
    // Six digits hide the rounding of a float limit: 0.1f is about 0.1000000015 as a double, but
    // the message says 0.1.
    if (value < lo || value > hi)
        failWith(id, FormatMessage(kMsgNumberRange, formatReal(lo, FLT_DIG), formatReal(hi, FLT_DIG)));
}

void DataExchange::MinMaxDouble(int id, double value, double lo, double hi) {
    if (skip() || !m_bSaveAndValidate)
        return;
    if (value < lo || value > hi)
        failWith(id, FormatMessage(kMsgNumberRange, formatReal(lo, DBL_DIG), formatReal(hi, DBL_DIG)));
}

void DataExchange::MaxChars(int id, const std::string& value, int maxChars) {
    if (skip())
        return;
    // Unlike the range checks, this acts in both directions. Loading passes the limit to the
    // control but does not test a member that is already too long.
    if (!m_bSaveAndValidate) {
        host_.LimitText(id, maxChars);
        return;
    }
    if (int(utf8Length(value)) > maxChars)
        failWith(id, FormatMessage(kMsgMaxChars, std::to_string(maxChars)));
}

}  // namespace plat::ui
