#pragma once
// A real SQLite inspection database file for the tests: table "Ostrel" with
// every result column, and readers of what a write left in it.
#include <string>

#include "inspection/inspection_db.h"
#include "inspection/odbc_link.h"

namespace inspection::testing {

inline std::string OstrelSchemaSql() {
    std::string sql = "CREATE TABLE \"Ostrel\" (\"ID\" INTEGER PRIMARY KEY";
    for (int i = 0; i < kDbColumnCount; ++i)
        sql += std::string(", \"") + ColumnName(DbColumn(i)) + "\" REAL";
    return sql + ")";
}

// Makes `path` with the table and the given record IDs.
inline bool MakeOstrelFile(const std::string& path, std::initializer_list<unsigned long long> ids) {
    OdbcConnection c;
    if (!c.Connect("Driver=SQLite3;Database=" + path) || !c.Execute(OstrelSchemaSql()))
        return false;
    for (unsigned long long id : ids)
        if (!c.Execute("INSERT INTO \"Ostrel\" (\"ID\") VALUES (?)", {std::uint64_t(id)}))
            return false;
    return true;
}

// The column's value in record `id` as text ("" when NULL).
inline std::string ReadColumn(const std::string& path, unsigned long long id, DbColumn column) {
    OdbcConnection c;
    if (!c.Connect(ConnectionStringOf(path)))
        return "<no connection>";
    return c.QueryText(std::string("SELECT \"") + ColumnName(column) + "\" FROM \"Ostrel\" WHERE \"ID\" = ?",
                       {std::uint64_t(id)});
}

// Empties every result column of record `id`.
inline bool ClearRow(const std::string& path, unsigned long long id) {
    OdbcConnection c;
    if (!c.Connect(ConnectionStringOf(path)))
        return false;
    for (int i = 0; i < kDbColumnCount; ++i)
        if (!c.Execute(std::string("UPDATE \"Ostrel\" SET \"") + ColumnName(DbColumn(i)) + "\" = NULL WHERE \"ID\" = ?",
                       {std::uint64_t(id)}))
            return false;
    return true;
}

inline double ReadNumber(const std::string& path, unsigned long long id, DbColumn column) {
    const std::string t = ReadColumn(path, id, column);
    return t.empty() ? -12345.0 : std::stod(t);
}

}  // namespace inspection::testing
