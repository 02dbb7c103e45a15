#pragma once
// A thin owner of one ODBC connection through the driver manager: connect,
// prepared statements with bound parameters, manual transactions. Used by
// the inspection result database and by the tools that make its files.
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace inspection {

// The shared objects loaded in the process now, by path. A connection keeps
// the ones the first connection brought in loaded after it closes.
std::set<std::string> LoadedSharedObjects();

class OdbcConnection {
public:
    OdbcConnection() = default;
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects with the given connection string, no prompt.
    bool Connect(const std::string& connectionString);
    bool Connected() const { return dbc_ != nullptr; }
    // Turns automatic commit off: the statements that follow form one
    // transaction until Commit (a disconnect gives it up).
    bool BeginTransaction();
    bool Commit();
    void Disconnect();

    using Param = std::variant<double, std::uint64_t, std::string>;
    // Prepares, binds and executes one statement. Returns false on an error;
    // `rows` receives the row count of an UPDATE (0 when the driver reports
    // that nothing matched).
    bool Execute(const std::string& sql, const std::vector<Param>& params = {}, long long* rows = nullptr);
    // The first column of the first row as text (empty when none or on an error).
    std::string QueryText(const std::string& sql, const std::vector<Param>& params = {});
    // The driver's diagnostic of the last failure.
    const std::string& LastError() const { return error_; }

private:
    void noteError(short handleType, void* handle);
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    std::string error_;
};

}  // namespace inspection
