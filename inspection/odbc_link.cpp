/*
 * Runs SQL over one ODBC connection with values bound to the statement's parameters, and keeps the
 * driver's libraries loaded between connections. Connect builds the environment and then the
 * connection handle, and Disconnect releases them in reverse. Execute and QueryText each allocate
 * a statement, prepare it, bind through bindAll, run it and free it on return. Connect, the
 * transaction calls and Execute leave a failed ODBC call's diagnostic in error_. A process-wide
 * flag and mutex make the first successful connection pin the libraries it brought in.
 */
#include "inspection/odbc_link.h"

#include <dlfcn.h>
#include <link.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace inspection {

namespace {

// Frees the statement on each return path. Callers must read its diagnostic while this object
// still lives, because the record goes with the handle.
struct StatementHandle {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~StatementHandle() {
        if (h != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// Parameter buffers must outlive the execution.
struct BoundParam {
    // Only the member matching the parameter's variant type is filled; the driver reads it through
    // the bound address when the statement executes.
    double d = 0;
    SQLUBIGINT u = 0;
    std::string s;
    SQLLEN indicator = 0;
};

// ODBC keeps the addresses given here, so buffers must not be resized or destroyed before
// SQLExecute. The single resize up front gives each element its final place before the first bind.
bool bindAll(SQLHSTMT st, const std::vector<OdbcConnection::Param>& params, std::vector<BoundParam>& buffers) {
    buffers.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        BoundParam& b = buffers[i];
        // Parameter markers count from 1, so params[0] goes to the first question mark.
        const SQLUSMALLINT n = SQLUSMALLINT(i + 1);
        SQLRETURN rc;
        if (const double* d = std::get_if<double>(&params[i])) {
            b.d = *d;
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0, nullptr);
        } else if (const std::uint64_t* u = std::get_if<std::uint64_t>(&params[i])) {
            b.u = *u;
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_UBIGINT, SQL_BIGINT, 0, 0, &b.u, 0, nullptr);
        } else {
            b.s = std::get<std::string>(params[i]);
            // The indicator holds the length without the terminator, while the column size and
            // buffer length include it. "abc" gives 3 and 4; an empty string gives 0 and 1, which
            // keeps the column size above zero.
            b.indicator = SQLLEN(b.s.size());
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, b.s.size() + 1, 0, b.s.data(),
                                  SQLLEN(b.s.size() + 1), &b.indicator);
        }
        if (!SQL_SUCCEEDED(rc))
            return false;
    }
    return true;
}

// The driver manager loads libraries for a connection (its settings reader,
// the driver) and unloads some of them again when the connection closes;
// loading them anew for the next connection costs many times the statements
// of a whole write. What the first connection brought in therefore stays
// loaded for the life of the process (marked so; nothing is loaded anew).
std::atomic<bool> g_driverKept{false};
// Held from the snapshot through the pinning, so that two threads making the first connection take
// turns.
std::mutex g_keepDriver;

// Pins what is loaded now but was not in the earlier snapshot. RTLD_NOLOAD yields a handle only
// for an object already present, and RTLD_NODELETE marks that object to stay.
void keepLoaded(const std::set<std::string>& before) {
    for (const std::string& path : LoadedSharedObjects()) {
        if (before.count(path))
            continue;
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(h);   // only this reference goes; the object stays
    }
}

}  // namespace

std::set<std::string> LoadedSharedObjects() {
    std::set<std::string> out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The main program is reported with an empty name and is left out; returning 0 keeps
            // the iteration going.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            return 0;
        },
        &out);
    return out;
}

OdbcConnection::~OdbcConnection() { Disconnect(); }

// Reads only the first diagnostic record, as "state: text". The type must match the handle, and
// the call must come before that handle is freed.
void OdbcConnection::noteError(short handleType, void* handle) {
    SQLCHAR state[8] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    error_.clear();
    if (handle && SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, 1, state, &native, text, sizeof text, &len)))
        error_ = std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(text);
    else
        error_ = "ODBC error";
}

bool OdbcConnection::Connect(const std::string& connectionString) {
    // Releases any earlier connection, so the same object can connect again.
    Disconnect();
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        error_ = "no ODBC environment";
        return false;
    }
    // Stored at once, so that Disconnect frees the environment if a later step fails.
    env_ = env;
    // The version must be set before a connection handle can be allocated from this environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        noteError(SQL_HANDLE_ENV, env);
        Disconnect();
        return false;
    }
    std::string in = connectionString;
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    // Locked only while the libraries are not yet pinned, and then held until return. The flag is
    // tested again under the lock because another thread may have finished the pinning during the
    // wait.
    std::unique_lock<std::mutex> first(g_keepDriver, std::defer_lock);
    std::set<std::string> before;
    if (!g_driverKept.load()) {
        first.lock();
        if (!g_driverKept.load())
            before = LoadedSharedObjects();
    }
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQLSMALLINT(in.size()),
                                          out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    // A filled snapshot means this call is the one that has to pin. After a failed connect the
    // flag stays false, and the next attempt takes a new snapshot.
    if (SQL_SUCCEEDED(rc) && !before.empty()) {
        keepLoaded(before);
        g_driverKept = true;
    }
    if (!SQL_SUCCEEDED(rc)) {
        noteError(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        Disconnect();
        return false;
    }
    // Set only after success, since Connected tests dbc_ and Disconnect would call SQLDisconnect
    // on it.
    dbc_ = dbc;
    return true;
}

// The connection handle goes before the environment it was allocated from. Cleared members make a
// repeated call do nothing, and error_ survives for the caller.
void OdbcConnection::Disconnect() {
    if (dbc_) {
        SQLDisconnect(SQLHDBC(dbc_));
        SQLFreeHandle(SQL_HANDLE_DBC, SQLHDBC(dbc_));
        dbc_ = nullptr;
    }
    if (env_) {
        SQLFreeHandle(SQL_HANDLE_ENV, SQLHENV(env_));
        env_ = nullptr;
    }
}

bool OdbcConnection::BeginTransaction() {
    if (!dbc_)
        return false;
    const SQLRETURN rc = SQLSetConnectAttr(SQLHDBC(dbc_), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(rc)) {
        noteError(SQL_HANDLE_DBC, dbc_);
        return false;
    }
    return true;
}

// Automatic commit stays off afterwards, so the next statement starts another transaction that
// needs its own Commit.
bool OdbcConnection::Commit() {
    if (!dbc_)
        return false;
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, SQLHDBC(dbc_), SQL_COMMIT))) {
        noteError(SQL_HANDLE_DBC, dbc_);
        return false;
    }
    return true;
}

bool OdbcConnection::Execute(const std::string& sql, const std::vector<Param>& params, long long* rows) {
    // Zeroed first, so each early return and the no-match case report 0 rows.
    if (rows)
        *rows = 0;
    if (!dbc_) {
        error_ = "not connected";
        return false;
    }
    StatementHandle st;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, SQLHDBC(dbc_), &st.h))) {
        noteError(SQL_HANDLE_DBC, dbc_);
        return false;
    }
    std::string text = sql;
    if (!SQL_SUCCEEDED(SQLPrepare(st.h, reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size())))) {
        noteError(SQL_HANDLE_STMT, st.h);
        return false;
    }
    std::vector<BoundParam> buffers;
    if (!bindAll(st.h, params, buffers)) {
        noteError(SQL_HANDLE_STMT, st.h);
        return false;
    }
    const SQLRETURN rc = SQLExecute(st.h);
    // An UPDATE matching no row may end with SQL_NO_DATA: not an error.
    if (rc == SQL_NO_DATA)
        return true;
    if (!SQL_SUCCEEDED(rc)) {
        noteError(SQL_HANDLE_STMT, st.h);
        return false;
    }
    if (rows) {
        SQLLEN n = 0;
        if (SQL_SUCCEEDED(SQLRowCount(st.h, &n)))
            *rows = n;
    }
    return true;
}

// An error, no row and a NULL value all come back as an empty string, and error_ is left as it
// was.
std::string OdbcConnection::QueryText(const std::string& sql, const std::vector<Param>& params) {
    if (!dbc_)
        return {};
    StatementHandle st;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, SQLHDBC(dbc_), &st.h)))
        return {};
    std::string text = sql;
    if (!SQL_SUCCEEDED(SQLPrepare(st.h, reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()))))
        return {};
    std::vector<BoundParam> buffers;
    // Evaluated left to right: nothing executes unless all parameters were bound, and a fetch that
    // finds no row does not count as success.
    if (!bindAll(st.h, params, buffers) || !SQL_SUCCEEDED(SQLExecute(st.h)) || !SQL_SUCCEEDED(SQLFetch(st.h)))
        return {};
    // Holds 511 bytes and the terminator; longer text is cut, which ODBC reports as success with
    // information.
    char buf[512] = {};
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLGetData(st.h, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) || ind == SQL_NULL_DATA)
        return {};
    return buf;
}

}  // namespace inspection
