// Graph-only layout file and common settings (see graph_layout.h).
#include "mainframe/graph_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "view/view_state.h"

namespace mf {

bool SaveLayoutFile(const LayoutMatrix& L, const std::string& path, std::string& reason) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Renaming over it would succeed even so (and always as root): a
        // file marked read-only stays as it is.
        reason = std::strerror(EACCES);
        return false;
    }
    plat::IniDocument ini = plat::IniDocument::load(path);
    ini.setInt("MATRIX", "X", L.X);
    ini.setInt("MATRIX", "Y", L.Y);
    for (int n = 1; n <= 32; ++n) {
        const std::string sec = "SENSOR" + std::to_string(n);
        ini.setInt(sec, "DispEnable", L.DispEnable[std::size_t(n)]);
        ini.setInt(sec, "X", L.SensorX[std::size_t(n)]);
        ini.setInt(sec, "Y", L.SensorY[std::size_t(n)]);
    }
    for (int i = 0; i < kLayoutCommonValues; ++i)
        ini.setInt("COMMON", LayoutMatrix::kCommonKeys[i], L.CommonValue[std::size_t(i)]);
    for (int i = 0; i < kLayoutTraces; ++i) {
        const std::size_t u = std::size_t(i);
        ini.setString("COMMON", "LAYOUT_DISP" + std::to_string(i),
                      std::to_string(L.TraceShown[u]) + " " + std::to_string(L.TraceBold[u]) + " " +
                          std::to_string(L.TraceColor[u]));
    }
    errno = 0;
    if (!ini.save(path)) {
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
