// The inspection result database on a real SQLite file through the ODBC
// driver manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "inspection/inspection_db.h"
#include "inspection/odbc_link.h"
#include "tests/inspection/ostrel_db.h"
#include "tests/support/test_env.h"

namespace inspection {
namespace {

using testing::MakeOstrelFile;
using testing::ReadColumn;
using testing::ReadNumber;

// Each test gets a new folder with a database of two empty records: 1234 is written to, and 7
// shows whether a write strays to other rows.
class InspectionDbFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testenv::makeTempDir("insdb");
        path_ = dir_ + "/Ostrel.sqlite";
        ASSERT_TRUE(MakeOstrelFile(path_, {1234, 7}));
    }
    std::string dir_, path_;
    OdbcInspectionDb db_;
};

TEST_F(InspectionDbFile, EachWriteGroupStoresItsColumns) {
    struct Case {
        const char* name;
        std::vector<DbItem> items;
        std::vector<std::pair<DbColumn, double>> expect;
    };
    // The SEM values are the first argument of SemValueOf divided by 1000 and negated, with an
    // upper limit at the third: 800 gives -0.8, 1200 gives -1.2, and 4000 is held at 3000 and
    // gives -3.0. The IG value follows from the kind alone, 5.0e-3 for kind 1 and 5.0e-4 for kind
    // 2.
    const std::vector<Case> cases = {
        {"TP_CALIB first, kind 1", TpCalibFirstItems(1, 4.99e-3, 1005),
         {{DbColumn::IgValue, 5.0e-3}, {DbColumn::InitialTp, 4.99e-3}, {DbColumn::CoValue, 1005}}},
        {"TP_CALIB first, kind 2", TpCalibFirstItems(2, 2.5e-4, 2005),
         {{DbColumn::IgValue, 5.0e-4}, {DbColumn::InitialTp, 2.5e-4}, {DbColumn::CoValue, 2005}}},
        {"TP_CALIB second", TpCalibSecondItems(5.01e-4), {{DbColumn::TpValue, 5.01e-4}}},
        {"SENS kind 1 sub-step 1", SensItems(1, 1, 1.5e-9, -1.2), {{DbColumn::SensTvlFc400, 1.5e-9}}},
        {"SENS kind 1 sub-step 2", SensItems(1, 2, 2.5e-7, SemValueOf(800, 500, 3000)),
         {{DbColumn::SensTvlSem400, 2.5e-7}, {DbColumn::SemTvl400, -0.8}}},
        {"SENS kind 3 sub-step 6", SensItems(3, 6, 7e-6, SemValueOf(1200, 500, 3000)),
         {{DbColumn::SensWdzSemFil1_500uA, 7e-6}, {DbColumn::SemWdzFil1, -1.2}}},
        {"SENS kind 5 sub-step 2", SensItems(5, 2, 6e-8, SemValueOf(4000, 500, 3000)),
         {{DbColumn::SensLpxSem, 6e-8}, {DbColumn::SemLpx, -3.0}}},
        {"BASE FC", BaseItems(1, 3.25e-12), {{DbColumn::BgFc, 3.25e-12}}},
        {"BASE SEM", BaseItems(2, 4.5e-10), {{DbColumn::BgSem, 4.5e-10}}},
        {"LOCAL", LocalItems({1e-9, 2e-9, 3e-9, 4e-9, 5e-9}),
         {{DbColumn::LocalHe, 1e-9}, {DbColumn::LocalH2O, 2e-9}, {DbColumn::LocalN2, 3e-9},
          {DbColumn::LocalO2, 4e-9}, {DbColumn::LocalAny, 5e-9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share record 1234 without clearing it, so the second TP_CALIB case also shows
        // that a later write replaces the values of an earlier one.
        const DbWriteResult r = db_.Write(path_, 1234, c.items);
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.written, int(c.expect.size()));
        for (const auto& [column, value] : c.expect) {
            // The tolerance is relative because the values run from about 1e-12 to 2005; a fixed
            // one wide enough for the large values would accept anything for the small ones.
            EXPECT_NEAR(ReadNumber(path_, 1234, column), value, std::fabs(value) * 1e-9) << ColumnName(column);
            // The other record is left alone.
            EXPECT_EQ(ReadColumn(path_, 7, column), "") << ColumnName(column);
        }
    }
}

// Each write has its own connection, but the libraries a connection loads
// stay in the process after it closed, so the next write does not load
// them again.
TEST_F(InspectionDbFile, LibrariesOfAConnectionStayLoadedAfterItCloses) {
    // The list is taken while the connection is open, so it includes what the driver manager
    // loaded for it. The block then ends the connection before the second list is made.
    std::set<std::string> whileOpen;
    {
        OdbcConnection c;
        ASSERT_TRUE(c.Connect(ConnectionStringOf(path_)));
        whileOpen = LoadedSharedObjects();
    }
    ASSERT_EQ(db_.Write(path_, 1234, LocalItems({1e-9, 2e-9, 3e-9, 4e-9, 5e-9})).written, 5);
    const std::set<std::string> after = LoadedSharedObjects();
    for (const std::string& path : whileOpen)
        EXPECT_EQ(after.count(path), 1u) << path;
}

TEST_F(InspectionDbFile, ValuesAreStoredAsTheirFormatPrintsThem) {
    // The values are rounded to six decimals of the printed form before they are stored:
    // 1.23456789e-9 becomes 1.234568e-9. The comparison below is tight enough that an unrounded
    // value would fail it.
    ASSERT_EQ(db_.Write(path_, 1234, {{DbColumn::BgFc, 1.23456789e-9}, {DbColumn::SemLpx, -1.23456789}}).message, "");
    EXPECT_DOUBLE_EQ(ReadNumber(path_, 1234, DbColumn::BgFc), 1.234568e-9);
    EXPECT_DOUBLE_EQ(ReadNumber(path_, 1234, DbColumn::SemLpx), -1.234568);
}

TEST_F(InspectionDbFile, ValueNeverRecordedIsNotWritten) {
    // NaN and infinity mark values that were not recorded. They are skipped without an error and
    // without ending the group, so the first, third and fifth items are stored and the other two
    // columns stay NULL.
    const DbWriteResult r = db_.Write(path_, 1234, LocalItems({1e-9, NAN, 3e-9, INFINITY, 5e-9}));
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(ReadColumn(path_, 1234, DbColumn::LocalH2O), "");
    EXPECT_EQ(ReadColumn(path_, 1234, DbColumn::LocalO2), "");
    EXPECT_NE(ReadColumn(path_, 1234, DbColumn::LocalAny), "");
}

TEST_F(InspectionDbFile, UnknownIdReportsItAndChangesNothing) {
    // In SQL an UPDATE that matches no row succeeds, so an unknown ID does not show up as a
    // statement error and has to be noticed separately.
    const DbWriteResult r = db_.Write(path_, 99, LocalItems({1e-9, 2e-9, 3e-9, 4e-9, 5e-9}));
    EXPECT_EQ(r.message, "Access ID 99が見つかりません");
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(ReadColumn(path_, 1234, DbColumn::LocalHe), "");
    EXPECT_EQ(ReadColumn(path_, 7, DbColumn::LocalHe), "");
}

TEST_F(InspectionDbFile, UnknownColumnKeepsTheStatementsBeforeIt) {
    // A table without the N2 column: He and H2O stay stored, O2 and ANY are not tried.
    const std::string other = dir_ + "/Narrow.sqlite";
    {
        OdbcConnection c;
        // This connection string lacks NoCreat, so SQLite makes the new file; ConnectionStringOf
        // would refuse to.
        ASSERT_TRUE(c.Connect("Driver=SQLite3;Database=" + other));
        std::string sql = "CREATE TABLE \"Ostrel\" (\"ID\" INTEGER PRIMARY KEY";
        for (DbColumn col : {DbColumn::LocalHe, DbColumn::LocalH2O, DbColumn::LocalO2, DbColumn::LocalAny})
            sql += std::string(", \"") + ColumnName(col) + "\" REAL";
        ASSERT_TRUE(c.Execute(sql + ")"));
        ASSERT_TRUE(c.Execute("INSERT INTO \"Ostrel\" (\"ID\") VALUES (5)"));
    }
    // The statements run in the order He, H2O, N2, O2, ANY and the third one fails. The group is
    // not rolled back, so a caller must expect a partly written record, and written tells how far
    // it got.
    const DbWriteResult r = db_.Write(other, 5, LocalItems({1e-9, 2e-9, 3e-9, 4e-9, 5e-9}));
    EXPECT_EQ(r.message, "SQL NG");
    EXPECT_EQ(r.written, 2);
    EXPECT_NEAR(ReadNumber(other, 5, DbColumn::LocalHe), 1e-9, 1e-18);
    EXPECT_NEAR(ReadNumber(other, 5, DbColumn::LocalH2O), 2e-9, 1e-18);
    EXPECT_EQ(ReadColumn(other, 5, DbColumn::LocalO2), "");
    EXPECT_EQ(ReadColumn(other, 5, DbColumn::LocalAny), "");
}

TEST_F(InspectionDbFile, MissingFileIsReportedAndNoneIsMade) {
    const std::string missing = dir_ + "/none.sqlite";
    const DbWriteResult r = db_.Write(missing, 1234, BaseItems(1, 1e-12));
    EXPECT_EQ(r.message, missing + "が見つかりません");
    EXPECT_FALSE(r.connected);
    // SQLite by default creates a database that does not exist. Without this check, a mistyped
    // path could leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(InspectionDbFile, RefusedPathsOpenNoConnection) {
    std::filesystem::create_directory(dir_ + "/sub");
    const std::vector<std::string> refused = {
        "",
        "relative.sqlite",
        dir_ + "/sub",                                   // a folder
        path_ + ";LoadExt=/tmp/x.so",                    // would add an attribute
        dir_ + "/{Ostrel}.sqlite",
        dir_ + "/a\tb.sqlite",
        std::string(dir_ + "/x\x01.sqlite"),
    };
    // A refused path gives the same message as a missing file, so the predicate is checked
    // separately to show that the path itself was turned down.
    for (const std::string& p : refused) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(DatabasePathAcceptable(p));
        const DbWriteResult r = db_.Write(p, 1234, BaseItems(1, 1e-12));
        EXPECT_FALSE(r.connected);
        EXPECT_EQ(r.message, p + "が見つかりません");
    }
    // A file whose name holds such a character exists, and is still refused.
    const std::string odd = dir_ + "/x;y.sqlite";
    // The copy is a complete database with record 1234 in it, so the semicolon is the only reason
    // left for refusing it. In a connection string a semicolon ends the attribute.
    std::filesystem::copy_file(path_, odd);
    EXPECT_FALSE(db_.Write(odd, 1234, BaseItems(1, 1e-12)).connected);
    EXPECT_TRUE(DatabasePathAcceptable(path_));
}

TEST_F(InspectionDbFile, LockedDatabaseIsSqlNgAndWritesNothing) {
    OdbcConnection holder;
    ASSERT_TRUE(holder.Connect(ConnectionStringOf(path_)));
    ASSERT_TRUE(holder.BeginTransaction());
    // SQLite locks the whole file for writing, not single rows, so this open change to record 7
    // also blocks the write to record 1234.
    ASSERT_TRUE(holder.Execute("UPDATE \"Ostrel\" SET \"5種/He_トレンド\" = 1 WHERE \"ID\" = 7"));
    const DbWriteResult r = db_.Write(path_, 1234, LocalItems({1e-9, 2e-9, 3e-9, 4e-9, 5e-9}));
    EXPECT_EQ(r.message, "SQL NG");
    EXPECT_EQ(r.written, 0);
    holder.Disconnect();   // its transaction is given up
    // The value is read after the lock is gone, so an empty result reflects the record and not a
    // blocked read.
    EXPECT_EQ(ReadColumn(path_, 1234, DbColumn::LocalHe), "");
}

TEST(InspectionDbPath, AccessIniPathDefaultAndCut) {
    const std::string dir = testenv::makeTempDir("insini");
    const std::string ini = dir + "/ACCESS.INI";
    // The INI file does not exist yet, so the default name in the program folder is used.
    EXPECT_EQ(DatabasePathOf(ini, "/opt/p/"), "/opt/p/Ostrel検査data_DB.sqlite");
    // With its slash this path has 255 characters, the longest that is kept whole. The next one
    // has 301 and is cut to 255.
    const std::string exact = "/" + std::string(254, 'a');
    const std::string longer = "/" + std::string(300, 'b');
    for (const auto& [value, expect] : std::vector<std::pair<std::string, std::string>>{
             {exact, exact}, {longer, longer.substr(0, 255)}, {"/srv/db.sqlite", "/srv/db.sqlite"}}) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before it is read. Opening it again empties the file, which leaves one FILE entry per
        // round.
        std::ofstream(ini) << "[ACCESS]\r\nFILE=" << value << "\r\n";
        EXPECT_EQ(DatabasePathOf(ini, "/opt/p/"), expect);
    }
}

TEST(InspectionDbPath, ConnectionStringAppendsNothingElse) {
    EXPECT_EQ(ConnectionStringOf("/srv/a.sqlite"), "Driver=SQLite3;Database=/srv/a.sqlite;NoCreat=1;Timeout=2000");
}

TEST(InspectionDbIds, AccessIdDigitsOnlyWithin64Bits) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> id;
    };
    // The limit is tested on both sides with 20 digits, so length alone cannot decide: the largest
    // 64-bit value passes, and one more is refused instead of wrapping to 0. The blank and the
    // minus sign are listed because strtoull would accept both.
    for (const Case& c : std::vector<Case>{{"0123", 123},
                                           {"18446744073709551615", UINT64_MAX},
                                           {"18446744073709551616", std::nullopt},
                                           {"123456789012345678901", std::nullopt},   // 21 digits
                                           {"12a", std::nullopt},
                                           {"", std::nullopt},
                                           {" 12", std::nullopt},
                                           {"-1", std::nullopt}}) {
        EXPECT_EQ(ParseAccessId(c.text), c.id) << c.text;
    }
}

TEST(InspectionDbStatements, EveryColumnMakesOneBoundUpdate) {
    for (int i = 0; i < kDbColumnCount; ++i) {
        const std::string s = UpdateStatementOf(DbColumn(i));
        // The value and the ID are bound as parameters. A column name cannot be bound in SQL, so
        // it is part of the text.
        EXPECT_EQ(s, std::string("UPDATE \"Ostrel\" SET \"") + ColumnName(DbColumn(i)) + "\" = ? WHERE \"ID\" = ?");
    }
    // A new column has to be counted here as well.
    EXPECT_EQ(kDbColumnCount, 34);
    // Kind 4 has no sub-step 3 and kind 6 has no first one; such combinations give an empty list,
    // not an error.
    EXPECT_TRUE(SensItems(4, 3, 1, 1).empty());
    EXPECT_TRUE(SensItems(6, 1, 1, 1).empty());
    EXPECT_EQ(SensItems(1, 2, 1, 1).size(), 2u);
    // Sub-step 1 of kind 1 stores only the sensitivity and drops the SEM argument, while sub-step
    // 2 stores both.
    EXPECT_EQ(SensItems(1, 1, 1, 1).size(), 1u);
}

}  // namespace
}  // namespace inspection
