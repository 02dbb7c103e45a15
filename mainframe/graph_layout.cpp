// Graph-only layout file and common settings (see graph_layout.h).
#include "mainframe/graph_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstring>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "view/view_state.h"

namespace mf {

namespace {

// The keys the layout file owns: [MATRIX] X, Y; [SENSORn] DispEnable, X, Y;
// [COMMON] the common values, then LAYOUT_DISP0 .. LAYOUT_DISP409. Slot
// numbers run in that order, which is also the order of a new file.
constexpr int kSensorSections = 32;
constexpr int kMatrixSlot = 0;
constexpr int kSensorSlot = 2;   // + 3 (n - 1) + key
constexpr int kCommonSlot = kSensorSlot + 3 * kSensorSections;
constexpr int kSlots = kCommonSlot + kLayoutCommonValues + kLayoutTraces;
constexpr int kSections = 2 + kSensorSections;   // MATRIX, SENSOR1..32, COMMON
constexpr const char* kSensorKeys[3] = {"DispEnable", "X", "Y"};

int sectionFirstSlot(int section) {
    return section == 0 ? kMatrixSlot : section <= kSensorSections ? kSensorSlot + 3 * (section - 1) : kCommonSlot;
}
int sectionEndSlot(int section) { return section + 1 < kSections ? sectionFirstSlot(section + 1) : kSlots; }

std::string sectionName(int section) {
    return section == 0 ? "MATRIX" : section <= kSensorSections ? "SENSOR" + std::to_string(section) : "COMMON";
}

// A key's name; `buf` holds it when it is made.
std::string_view keyName(int slot, char (&buf)[24]) {
    if (slot < kSensorSlot) return slot == kMatrixSlot ? "X" : "Y";
    if (slot < kCommonSlot) return kSensorKeys[(slot - kSensorSlot) % 3];
    const int i = slot - kCommonSlot;
    if (i < kLayoutCommonValues) return LayoutMatrix::kCommonKeys[i];
    constexpr std::string_view prefix = "LAYOUT_DISP";
    std::memcpy(buf, prefix.data(), prefix.size());
    char* end = std::to_chars(buf + prefix.size(), buf + sizeof(buf), i - kLayoutCommonValues).ptr;
    return std::string_view(buf, std::size_t(end - buf));
}

constexpr std::size_t kIntText = 11;                  // "-2147483648"
constexpr std::size_t kValueText = 3 * kIntText + 2;  // the longest value: three numbers

char* putInt(char* at, int v) { return std::to_chars(at, at + kIntText, v).ptr; }

char* putSlotValue(char* at, const LayoutMatrix& L, int slot) {
    if (slot < kSensorSlot) return putInt(at, slot == kMatrixSlot ? L.X : L.Y);
    if (slot < kCommonSlot) {
        const std::size_t n = std::size_t((slot - kSensorSlot) / 3 + 1);
        const int k = (slot - kSensorSlot) % 3;
        return putInt(at, k == 0 ? L.DispEnable[n] : k == 1 ? L.SensorX[n] : L.SensorY[n]);
    }
    const int i = slot - kCommonSlot;
    if (i < kLayoutCommonValues) return putInt(at, L.CommonValue[std::size_t(i)]);
    const std::size_t u = std::size_t(i - kLayoutCommonValues);
    at = putInt(at, L.TraceShown[u]);
    *at++ = ' ';
    at = putInt(at, L.TraceBold[u]);
    *at++ = ' ';
    return putInt(at, L.TraceColor[u]);
}

// "key=value" and the line end appended to `out` at once: a save writes
// some 530 of these lines. An owned key's name is short: its line is made on
// the stack.
void appendKeyLine(std::string& out, std::string_view key, const LayoutMatrix& L, int slot, std::string_view eol) {
    char line[64 + kValueText];
    const std::size_t most = key.size() + 1 + kValueText + eol.size();
    std::string longLine;
    char* const begin = most <= sizeof(line) ? line : (longLine.resize(most), longLine.data());
    char* at = begin;
    std::memcpy(at, key.data(), key.size());
    at += key.size();
    *at++ = '=';
    at = putSlotValue(at, L, slot);
    std::memcpy(at, eol.data(), eol.size());
    at += eol.size();
    out.append(begin, std::size_t(at - begin));
}

// Names and blanks as the file's reader takes them.
std::string_view trimmed(std::string_view s) { return plat::IniTrim(s); }

bool sameNoCase(std::string_view a, std::string_view b) { return plat::IniNamesEqual(a, b); }

// "7" of "SENSOR7", as the decimal the file's writer spells; -1 otherwise.
int decimalAfter(std::string_view name, std::string_view prefix, int lo, int hi) {
    if (name.size() <= prefix.size() || !sameNoCase(name.substr(0, prefix.size()), prefix)) return -1;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n >= lo && n <= hi ? n : -1;
}

// The owned section of a header name (names compare case-blind, as every
// reader of the file does); -1 for another section.
int ownedSection(std::string_view name) {
    if (sameNoCase(name, "MATRIX")) return 0;
    if (sameNoCase(name, "COMMON")) return kSections - 1;
    return decimalAfter(name, "SENSOR", 1, kSensorSections);
}

// The slot of key `key` in owned section `section`; -1 for another key.
int ownedSlot(int section, std::string_view key) {
    if (section == 0) return sameNoCase(key, "X") ? kMatrixSlot : sameNoCase(key, "Y") ? kMatrixSlot + 1 : -1;
    if (section <= kSensorSections) {
        for (int k = 0; k < 3; ++k)
            if (sameNoCase(key, kSensorKeys[k])) return sectionFirstSlot(section) + k;
        return -1;
    }
    const int trace = decimalAfter(key, "LAYOUT_DISP", 0, kLayoutTraces - 1);
    if (trace >= 0) return kCommonSlot + kLayoutCommonValues + trace;
    for (int i = 0; i < kLayoutCommonValues; ++i)
        if (sameNoCase(key, LayoutMatrix::kCommonKeys[i])) return kCommonSlot + i;
    return -1;
}

// The file's new text, built in one pass over the old one: a value of an
// owned key is replaced where it stands (the key spelt as the file spells
// it), a missing key goes after the last non-blank line of its section and
// a missing section at the end; every other line stays as it is. Only the
// first section of a name and the first key of a name count, as readers
// take those.
std::string layoutText(const LayoutMatrix& L, std::string_view old) {
    bool bom = false;
    if (old.substr(0, 3) == "\xEF\xBB\xBF") {
        old.remove_prefix(3);
        bom = true;
    }
    const std::size_t firstLf = old.find('\n');
    const bool crlf = firstLf == std::string_view::npos || (firstLf > 0 && old[firstLf - 1] == '\r');
    const std::string_view eol = crlf ? "\r\n" : "\n";

    std::array<bool, kSlots> written{};
    std::array<bool, kSections> seen{};
    std::string out;
    // Room for a file of every key, or for the old one grown a little.
    out.reserve(std::max(old.size() + old.size() / 4, std::size_t(kSlots) * 32) + 64);
    if (bom) out += "\xEF\xBB\xBF";
    const auto putKey = [&](int slot) {
        char name[24];
        appendKeyLine(out, keyName(slot, name), L, slot, eol);
        written[std::size_t(slot)] = true;
    };
    // The owned keys a section still lacks, at `at` in the text so far.
    const auto insertMissing = [&](int section, std::size_t at) {
        const std::size_t end = out.size();
        for (int slot = sectionFirstSlot(section); slot < sectionEndSlot(section); ++slot)
            if (!written[std::size_t(slot)]) putKey(slot);
        if (at == end || out.size() == end) return;
        const std::string added = out.substr(end);
        out.resize(end);
        out.insert(at, added);
    };

    int section = -1;             // owned section being read, or -1
    std::size_t sectionTail = 0;  // end of its last non-blank line in `out`
    std::size_t start = 0;
    while (start < old.size()) {
        const std::size_t lf = old.find('\n', start);
        const std::size_t stop = lf == std::string_view::npos ? old.size() : lf;
        std::string_view raw = old.substr(start, stop - start);
        // Every carriage return before the line end goes: one kept would
        // read as this line's end at the next save, which then drops it.
        while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        start = lf == std::string_view::npos ? old.size() : lf + 1;

        const std::string_view t = trimmed(raw);
        if (!t.empty() && t.front() == '[') {
            if (section >= 0) insertMissing(section, sectionTail);
            std::string_view name = t.substr(1);
            const std::size_t close = name.rfind(']');
            if (close != std::string_view::npos) name = name.substr(0, close);
            section = ownedSection(trimmed(name));
            if (section >= 0 && seen[std::size_t(section)]) section = -1;   // a repeat is shadowed
            if (section >= 0) seen[std::size_t(section)] = true;
        } else if (section >= 0 && !t.empty() && t.front() != ';') {
            const std::size_t eq = t.find('=');
            if (eq != std::string_view::npos) {
                const std::string_view key = trimmed(t.substr(0, eq));
                const int slot = ownedSlot(section, key);
                if (slot >= 0 && !written[std::size_t(slot)]) {
                    appendKeyLine(out, key, L, slot, eol);
                    written[std::size_t(slot)] = true;
                    sectionTail = out.size();
                    continue;
                }
            }
        }
        out += raw;
        out += eol;
        if (!t.empty()) sectionTail = out.size();
    }
    if (section >= 0) insertMissing(section, sectionTail);
    for (int s = 0; s < kSections; ++s) {
        if (seen[std::size_t(s)]) continue;
        out += '[';
        out += sectionName(s);
        out += ']';
        out += eol;
        for (int slot = sectionFirstSlot(s); slot < sectionEndSlot(s); ++slot) putKey(slot);
    }
    return out;
}

}  // namespace

bool SaveLayoutFile(const LayoutMatrix& L, const std::string& path, std::string& reason) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Renaming over it would succeed even so (and always as root): a
        // file marked read-only stays as it is.
        reason = std::strerror(EACCES);
        return false;
    }
    const std::optional<std::string> old = plat::readFileBytes(path);
    errno = 0;
    if (!plat::writeFileAtomic(path, layoutText(L, old ? *old : std::string()))) {
        reason = errno ? std::strerror(errno) : "the file could not be replaced";
        return false;
    }
    return true;
}

int LayoutEntryOfTrace(int t) {
    if (t >= 1 && t <= 301) return t - 1;
    if (t == 304) return 301;
    if (t >= 309 && t <= 409) return t;
    return -1;
}

namespace {

struct Limits {
    int lo, hi;
};

// The exponent range of the T.P. axis by unit and gauge kind.
Limits totalLimits(int unit, bool gauge2) {
    if (unit == 1 || unit == 2) return {-15, gauge2 ? 3 : 0};
    return {-14, gauge2 ? 5 : 2};
}

void storeAxis(CVarnixMVXDoc& d, const LayoutMatrix& L, int q, int axis, int first, int logKey, Limits lim) {
    const auto v = [&](int k) { return L.CommonValue[std::size_t(k)]; };
    view::YMinMantissa(d, q, axis) = v(first);
    view::YMinExponent(d, q, axis) = std::clamp(v(first + 1), lim.lo, lim.hi);
    view::YMaxMantissa(d, q, axis) = v(first + 2);
    view::YMaxExponent(d, q, axis) = std::clamp(v(first + 3), lim.lo, lim.hi);
    view::AxisLog(d, axis) = v(logKey);
}

}  // namespace

void ApplyLayoutCommon(const LayoutMatrix& L, CVarnixMVXDoc& d, CVarnixMVXApp& app, int ana1Type, int ana2Type) {
    using C = LayoutMatrix;
    const auto v = [&](int k) { return L.CommonValue[std::size_t(k)]; };
    auto r = d.Recipe();
    view::TimeSpanIndexRaw(d) = v(C::H_SCALE);
    const int sub = v(C::SUB_DATA);
    const bool recorded = (sub == 1 && r.i32(doc::rcp::TotalPressureOn) != 0) ||
                          (sub == 2 && r.i32(doc::rcp::Analog1On) != 0) ||
                          (sub == 3 && r.i32(doc::rcp::Analog2On) != 0);
    d.TraceTable[301].TraceId = recorded ? sub : 0;

    const int q = view::ClampQuantity(r.u8(doc::rcp::YAxisUnit));
    const int unit = d.PressureUnit;
    const bool gauge2 = d.GaugeKind == 2;
    const int trendQuantity = r.u8(doc::rcp::TrendYAxisUnit);
    Limits partial = trendQuantity == 2 ? Limits{-8, 8}
                     : (trendQuantity == 1 && (unit == 1 || unit == 2)) ? Limits{-15, gauge2 ? 3 : 0}
                                                                         : Limits{-14, gauge2 ? 5 : 2};
    const Limits total = totalLimits(unit, gauge2);
    const auto analog = [&](int type) {
        return type == 1 ? Limits{(unit == 1 || unit == 2) ? -15 : -14, 3} : total;
    };
    storeAxis(d, L, q, 0, C::BOTTOM_PARTIAL_1, C::LOG, partial);
    storeAxis(d, L, q, 1, C::BOTTOM_TP_1, C::LOG_TP, total);
    storeAxis(d, L, q, 2, C::BOTTOM_ANA1_1, C::LOG_ANA1, analog(ana1Type));
    storeAxis(d, L, q, 3, C::BOTTOM_ANA2_1, C::LOG_ANA2, analog(ana2Type));

    // Traces shown: each m/z of the Scan range, the extra trace, TP(Host)
    // and the calculated values.
    const int first = r.i16(doc::rcp::ScanFirstMass), last = r.i16(doc::rcp::ScanLastMass);
    for (int m = std::max(first, 1); m <= std::min(last, 300); ++m) {
        const int row = m - first;
        if (row >= 0 && row + 1 < doc::kTraceEntries) d.TraceTable[row + 1].Selected = L.TraceShown[std::size_t(m - 1)];
    }
    d.TraceTable[301].Selected = L.TraceShown[300];
    d.TraceTable[304].Selected = L.TraceShown[301];
    for (int j = 0; j <= 98; ++j) d.TraceTable[310 + j].Selected = L.TraceShown[std::size_t(310 + j)];
    for (int t = 1; t < kTraceIds; ++t) {
        const int e = LayoutEntryOfTrace(t);
        if (e < 0) continue;
        // A colour from the file draws by its low 24 bits.
        app.TraceColor[t] = COLORREF(std::uint32_t(L.TraceColor[std::size_t(e)]) & 0xffffffu);
        app.TraceBold[t] = L.TraceBold[std::size_t(e)];
    }
}

}  // namespace mf
