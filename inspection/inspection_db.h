#pragma once
// The inspection result database: four inspection steps store their results
// in an existing record of the factory's database file, whose key the
// operator types as the Access ID. The program only updates: it never
// creates, reads or inserts records.
//
// Every statement is one of a fixed set, made from the column names below;
// the value and the Access ID are bound parameters, never text placed into
// the statement. The file's path comes from ACCESS.INI and must name an
// existing regular file: a path may not add attributes to the connection.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inspection {

enum class DbColumn : int {
    IgValue,       // 全圧補正_IG指示値
    InitialTp,     // 全圧補正_初期TP値
    CoValue,       // 全圧値補正_CO値
    TpValue,       // 全圧値補正_TP値
    SensTvlFc400,
    SensTvlSem400,
    SensTvlFc100,
    SensTvlSem100,
    SensPnqFcFil2,
    SensPnqSemFil2,
    SensPnqFcFil1,
    SensPnqSemFil1,
    SensWdzFcFil2_1mA,
    SensWdzFcFil2_500uA,
    SensWdzSemFil2_500uA,
    SensWdzFcFil1_1mA,
    SensWdzFcFil1_500uA,
    SensWdzSemFil1_500uA,
    SensLpxFc,
    SensLpxSem,
    SemTvl400,
    SemTvl100,
    SemPnqFil2,
    SemPnqFil1,
    SemWdzFil2,
    SemWdzFil1,
    SemLpx,
    BgFc,
    BgSem,
    LocalHe,
    LocalH2O,
    LocalN2,
    LocalO2,
    LocalAny,
    Count
};
inline constexpr int kDbColumnCount = int(DbColumn::Count);

// The column's name as the table holds it.
const char* ColumnName(DbColumn c);
// UPDATE "Ostrel" SET "<column>" = ? WHERE "ID" = ?  (value, then the ID).
std::string UpdateStatementOf(DbColumn c);

struct DbItem {
    DbColumn column;
    double value;   // not finite: not written
};

// Values as their printed formats would have shown them: "%e" keeps seven
// significant digits, "%lf" six decimals.
double RoundedAsExponent(double v);
double RoundedAsFixed(double v);

// The write groups of the steps. Sensor kind: 1 TVL, 2 PNQ, 3 WDZ, 4 and 5 LPX.
// TP_CALIB's first write: the gauge reading the factor was made for, the
// first total pressure, and the four CO digits as their integer.
std::vector<DbItem> TpCalibFirstItems(int kind, double firstPressure, int coDigits);
std::vector<DbItem> TpCalibSecondItems(double secondPressure);
// SENS sub-step k (1-based): the m/z 28 value, then the SEM value where the
// sub-step has one. Empty for a sub-step the kind lacks.
std::vector<DbItem> SensItems(int kind, int k, double mz28, double semValue);
// BASE sub-step 1 (FC) or 2 (SEM).
std::vector<DbItem> BaseItems(int subStep, double maximum);
// LOCAL: m/z 4, 18, 28, 32, 44.
std::vector<DbItem> LocalItems(const std::array<double, 5>& values);
// The SEM setting clamped to the head's range, as -kV.
double SemValueOf(int semSetting, int rangeMin, int rangeMax);

// The Access ID typed on the inspection bar: decimal digits only, fitting
// 64 bits unsigned ("0123" is 123).
std::optional<std::uint64_t> ParseAccessId(const std::string& text);

inline constexpr const char* kAccessIni = "ACCESS.INI";
inline constexpr const char* kDefaultDatabaseName = "Ostrel検査data_DB.sqlite";
inline constexpr std::size_t kDatabasePathKept = 255;
// ACCESS.INI's [ACCESS] FILE (cut to 255 bytes), or the default file in
// the program folder (which ends with '/').
std::string DatabasePathOf(const std::string& accessIniPath, const std::string& programFolder);
// An absolute path without ';', '{', '}' or control characters naming an
// existing regular file.
bool DatabasePathAcceptable(const std::string& path);
std::string ConnectionStringOf(const std::string& path);

// What a write reports to the operator (empty: nothing to report).
struct DbWriteResult {
    std::string message;
    bool connected = false;
    int written = 0;   // statements that changed a row
};

class InspectionDb {
public:
    virtual ~InspectionDb() = default;
    virtual DbWriteResult Write(const std::string& path, std::uint64_t accessId, const std::vector<DbItem>& items) = 0;
};

// One connection per write through the ODBC driver manager and the SQLite
// driver, the statements in one transaction.
class OdbcInspectionDb final : public InspectionDb {
public:
    DbWriteResult Write(const std::string& path, std::uint64_t accessId, const std::vector<DbItem>& items) override;
};

inline constexpr const char* kSqlNg = "SQL NG";
std::string NotFoundMessage(const std::string& what);

}  // namespace inspection
