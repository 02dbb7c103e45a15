/*
 * Turns measured inspection values into column and value pairs and writes them over ODBC into the
 * row of table Ostrel that has the given ID. The item builders only pick columns for a step's
 * values; rounding waits until OdbcInspectionDb::Write binds each value. Write checks the path
 * before it goes into the connection string, then runs one UPDATE per finite item inside a single
 * transaction. Rows are never inserted, so the ID must already exist in the table. Nothing is kept
 * between calls except constant tables.
 */
#include "inspection/inspection_db.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "inspection/odbc_link.h"
#include "platform/core/ini_file.h"

namespace inspection {

namespace {

// Indexed by the number of the DbColumn, so the order here must follow the enum. The texts go
// verbatim into the SQL as quoted identifiers, so their uneven commas and underscores are part of
// the names.
const char* const kColumnNames[kDbColumnCount] = {
    "全圧補正_IG指示値",
    "全圧補正_初期TP値",
    "全圧値補正_CO値",
    "全圧値補正_TP値",
    "感度確認/FC_400uA",
    "感度確認/SEM_400uA_5e-7A以上",
    "感度確認/FC_100uA",
    "感度確認/SEM_100uA_5e-7A以上",
    "感度確認/FC_FIL2_5e-11A以上",
    "感度確認/SEM_FIL2_2,5e-6A以上",
    "感度確認/FC_FIL1_5e-11A以上",
    "感度確認/SEM_FIL1_2,5e-6A以上",
    "感度確認/FC_FIL2_1mA_1,25e-9A以上",
    "感度確認/FC_FIL2_500uA_6,25e-10A以上",
    "感度確認/SEM_FIL2_500uA_6,25e-6A以上",
    "感度確認/FC_FIL1_1mA_1,25e-9A以上",
    "感度確認/FC_FIL1_500uA_6,25e-10A以上",
    "感度確認/SEM_FIL1_500uA_,6,25e-6A以上",
    "感度確認/FC_10uA_,5e-12A以上",
    "感度確認/SEM_10uA_5e-8A以上",
    "感度確認/SEM_400uA_-1kV以内",
    "感度確認/SEM_100uA_-1kV以内",
    "感度確認/SEM_FIL2_-1,5kV以内",
    "感度確認/SEM_FIL1_-1,5kV以内",
    "感度確認/SEM_FIL2_500uA_-1,5kV以内",
    "感度確認/SEM_FIL1_500uA_-1,5kV以内",
    "感度確認/SEM_10uA_-1,5kV以内",
    "DCAMP-OFFSET/BG_FC",
    "DCAMP-OFFSET/BG_SEM",
    "5種/He_トレンド",
    "5種/H2O_トレンド",
    "5種/N2_トレンド",
    "5種/O2_トレンド",
    "5種/ANY_トレンド",
};

// A range test: it holds only while the enum keeps these columns next to each other.
bool isSemColumn(DbColumn c) { return c >= DbColumn::SemTvl400 && c <= DbColumn::SemLpx; }

// The value bound for a column, rounded as the column's printed format.
double boundValue(const DbItem& item) {
    switch (item.column) {
    case DbColumn::IgValue:
    case DbColumn::CoValue:
        return item.value;
    default:
        return isSemColumn(item.column) ? RoundedAsFixed(item.value) : RoundedAsExponent(item.value);
    }
}

}  // namespace

const char* ColumnName(DbColumn c) {
    const int i = int(c);
    // An out-of-range column gives an empty name instead of a read past the table.
    return i >= 0 && i < kDbColumnCount ? kColumnNames[i] : "";
}

// Only the column name is spliced in, since an identifier can't be a bound parameter; the value
// and then the ID are bound in that order.
std::string UpdateStatementOf(DbColumn c) {
    return std::string("UPDATE \"Ostrel\" SET \"") + ColumnName(c) + "\" = ? WHERE \"ID\" = ?";
}

// Goes through text to keep seven significant digits: 1.23456789e-7 becomes 1.234568e-07.
// Infinities and NaN pass through so that Write can skip them.
double RoundedAsExponent(double v) {
    if (!std::isfinite(v))
        return v;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%e", v);
    return std::strtod(buf, nullptr);
}

// Keeps six decimals, so -1.2345678 becomes -1.234568 and 4e-7 becomes 0. Below 1e15 the text
// needs at most 23 characters; a huge double would run to over 300 and be cut off by the buffer.
double RoundedAsFixed(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e15)
        return v;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lf", v);
    return std::strtod(buf, nullptr);
}

std::vector<DbItem> TpCalibFirstItems(int kind, double firstPressure, int coDigits) {
    return {{DbColumn::IgValue, kind == 1 ? 5.0e-3 : 5.0e-4},
            {DbColumn::InitialTp, firstPressure},
            {DbColumn::CoValue, double(coDigits)}};
}

std::vector<DbItem> TpCalibSecondItems(double secondPressure) { return {{DbColumn::TpValue, secondPressure}}; }

// k counts from 1 within the list of the given kind; an unknown kind or k gives no items. For kind
// 3, k = 3 yields SensWdzSemFil2_500uA with mz28 and SemWdzFil2 with semValue, while k = 1 yields
// one item and ignores semValue.
std::vector<DbItem> SensItems(int kind, int k, double mz28, double semValue) {
    struct Row {
        DbColumn value;
        std::optional<DbColumn> sem;
    };
    using C = DbColumn;
    static const std::vector<Row> tvl = {{C::SensTvlFc400, {}}, {C::SensTvlSem400, C::SemTvl400},
                                         {C::SensTvlFc100, {}}, {C::SensTvlSem100, C::SemTvl100}};
    static const std::vector<Row> pnq = {{C::SensPnqFcFil2, {}}, {C::SensPnqSemFil2, C::SemPnqFil2},
                                         {C::SensPnqFcFil1, {}}, {C::SensPnqSemFil1, C::SemPnqFil1}};
    static const std::vector<Row> wdz = {{C::SensWdzFcFil2_1mA, {}},  {C::SensWdzFcFil2_500uA, {}},
                                         {C::SensWdzSemFil2_500uA, C::SemWdzFil2}, {C::SensWdzFcFil1_1mA, {}},
                                         {C::SensWdzFcFil1_500uA, {}}, {C::SensWdzSemFil1_500uA, C::SemWdzFil1}};
    static const std::vector<Row> lpx = {{C::SensLpxFc, {}}, {C::SensLpxSem, C::SemLpx}};
    const std::vector<Row>* rows = kind == 1 ? &tvl : kind == 2 ? &pnq : kind == 3 ? &wdz
                                 : (kind == 4 || kind == 5) ? &lpx : nullptr;
    if (!rows || k < 1 || k > int(rows->size()))
        return {};
    const Row& r = (*rows)[std::size_t(k - 1)];
    std::vector<DbItem> items{{r.value, mz28}};
    if (r.sem)
        items.push_back({*r.sem, semValue});
    return items;
}

std::vector<DbItem> BaseItems(int subStep, double maximum) {
    if (subStep == 1)
        return {{DbColumn::BgFc, maximum}};
    if (subStep == 2)
        return {{DbColumn::BgSem, maximum}};
    return {};
}

std::vector<DbItem> LocalItems(const std::array<double, 5>& v) {
    return {{DbColumn::LocalHe, v[0]},
            {DbColumn::LocalH2O, v[1]},
            {DbColumn::LocalN2, v[2]},
            {DbColumn::LocalO2, v[3]},
            {DbColumn::LocalAny, v[4]}};
}

// Clamps, then negates and divides by 1000: 1800 in a range of 0 to 1500 gives -1.5. The upper
// limit is applied last, so it wins if the limits are crossed.
double SemValueOf(int semSetting, int rangeMin, int rangeMax) {
    int s = semSetting;
    if (s < rangeMin)
        s = rangeMin;
    if (s > rangeMax)
        s = rangeMax;
    return -double(s) / 1000.0;
}

std::optional<std::uint64_t> ParseAccessId(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        const std::uint64_t d = std::uint64_t(ch - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently to another ID.
        // 18446744073709551615 still passes; one more is refused.
        if (v > (UINT64_MAX - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string DatabasePathOf(const std::string& accessIniPath, const std::string& programFolder) {
    const plat::IniDocument ini = plat::IniDocument::load(accessIniPath);
    // Joined without adding a separator, so one of the two parts has to bring it.
    const std::string def = programFolder + kDefaultDatabaseName;
    return ini.getString("ACCESS", "FILE", def, kDatabasePathKept + 1);
}

bool DatabasePathAcceptable(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return false;
    // The path is put unquoted into the connection string, where a semicolon would start a new
    // keyword and braces quote values. Unsigned char matters: as signed values, UTF-8 bytes from
    // 0x80 up would count as below 0x20 and be refused.
    for (unsigned char ch : path)
        if (ch == ';' || ch == '{' || ch == '}' || ch < 0x20 || ch == 0x7f)
            return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::string ConnectionStringOf(const std::string& path) {
    // NoCreat stops the driver from making an empty database if the file vanishes after the check;
    // Timeout is its wait on a locked database, in milliseconds.
    return "Driver=SQLite3;Database=" + path + ";NoCreat=1;Timeout=2000";
}

std::string NotFoundMessage(const std::string& what) { return what + "が見つかりません"; }

DbWriteResult OdbcInspectionDb::Write(const std::string& path, std::uint64_t accessId,
                                      const std::vector<DbItem>& items) {
    DbWriteResult r;
    if (!DatabasePathAcceptable(path)) {
        r.message = NotFoundMessage(path);
        return r;
    }
    OdbcConnection db;
    if (!db.Connect(ConnectionStringOf(path)) || !db.BeginTransaction()) {
        r.message = kSqlNg;
        return r;
    }
    r.connected = true;
    for (const DbItem& item : items) {
        const double value = boundValue(item);
        // A value that isn't finite leaves its column as it was and isn't counted in written.
        if (!std::isfinite(value))
            continue;
        long long rows = 0;
        if (!db.Execute(UpdateStatementOf(item.column), {value, accessId}, &rows)) {
            r.message = kSqlNg;
            break;
        }
        // The UPDATE succeeds even when no row has this ID; only the row count shows it.
        if (rows < 1) {
            r.message = NotFoundMessage("Access ID " + std::to_string(accessId));
            break;
        }
        ++r.written;
    }
    // What ran before a failure stays.
    if (!db.Commit()) {
        // Without a commit none of the updates last, so the count drops to zero; an earlier
        // message is kept because it names the first failure.
        r.written = 0;
        if (r.message.empty())
            r.message = kSqlNg;
    }
    db.Disconnect();
    return r;
}

}  // namespace inspection
