// One LOCAL write of the inspection result database as the step makes it
// (a connection of its own, five bound UPDATEs in one transaction) next to
// the same five statements on a connection kept open. The first is
// expected within twice the second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "inspection/inspection_db.h"
#include "inspection/odbc_link.h"

namespace {

std::string makeDatabase() {
    static std::string path;
    if (!path.empty())
        return path;
    char tmpl[] = "/tmp/bench_inspection_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    path = std::string(dir ? dir : "/tmp") + "/Ostrel.sqlite";
    inspection::OdbcConnection c;
    if (!c.Connect("Driver=SQLite3;Database=" + path))
        std::abort();
    std::string sql = "CREATE TABLE \"Ostrel\" (\"ID\" INTEGER PRIMARY KEY";
    for (int i = 0; i < inspection::kDbColumnCount; ++i)
        sql += std::string(", \"") + inspection::ColumnName(inspection::DbColumn(i)) + "\" REAL";
    if (!c.Execute(sql + ")") || !c.Execute("INSERT INTO \"Ostrel\" (\"ID\") VALUES (1234)"))
        std::abort();
    return path;
}

const std::array<double, 5> kValues = {1e-9, 2e-9, 3e-9, 4e-9, 5e-9};

void BM_LocalWrite(benchmark::State& state) {
    const std::string path = makeDatabase();
    inspection::OdbcInspectionDb db;
    for (auto _ : state) {
        const auto r = db.Write(path, 1234, inspection::LocalItems(kValues));
        if (r.written != 5)
            state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_LocalWrite)->Unit(benchmark::kMillisecond);

void BM_LocalStatementsOnOpenConnection(benchmark::State& state) {
    const std::string path = makeDatabase();
    inspection::OdbcConnection c;
    if (!c.Connect(inspection::ConnectionStringOf(path))) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        c.BeginTransaction();
        for (const auto& item : inspection::LocalItems(kValues))
            c.Execute(inspection::UpdateStatementOf(item.column), {item.value, std::uint64_t(1234)});
        c.Commit();
    }
}
BENCHMARK(BM_LocalStatementsOnOpenConnection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
