#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "db/statements/SqlStatementId.h"

class IReporting;

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{
class Connection;
class ResultSet;
}  // namespace dbc

namespace dbc
{

// A database server variable that is not set as the product recommends.
struct DbmsSettingWarning
{
    std::int32_t category;
    bool flag;
    std::int32_t message;  // number of the localised explanation
    const char* name;
};

struct DbmsSettingCheck
{
    std::int32_t category;
    bool flag;
    ESqlStatement statement;
    const char* name;
    // Given the statement's result on its first row; true when the value is acceptable.
    std::function<bool(dbc::ResultSet&)> acceptable;
    std::int32_t message;
};

struct DbmsVersion
{
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t patch = 0;
};

// "8.0.36-log" -> 8.0.36; leading digits of each part, missing parts 0.
DbmsVersion parseDbmsVersion(std::string_view text);
// MariaDB reports its own version numbers ("10.11.6-MariaDB"); they are not MySQL's.
bool isMariaDbVersionText(std::string_view text);

// Runs the checks in order; false (after logging "Unable to get setting of '{}'") at the first variable
// that cannot be read. Database errors propagate.
bool checkDbmsSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                       const std::vector<DbmsSettingCheck>& checks, std::vector<DbmsSettingWarning>& warnings);

// The hard limit on open files of this process; empty when there is none.
std::optional<std::uint64_t> hardOpenFilesLimit();

// machineOpenFiles: when the database runs on this machine, the server's own hard limit on open files, which a
// database started beside it (as the default set-up starts it) shares and cannot pass without the machine's
// administrator. An open_files_limit of exactly that many passes, with a line at Info naming it; any other value
// below the recommended one stays a warning.
bool verifyMySqlSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                         std::vector<DbmsSettingWarning>& warnings, DbmsVersion version, bool mariaDb = false,
                         std::optional<std::uint64_t> machineOpenFiles = std::nullopt);
bool verifyMicrosoftSQLSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                                std::vector<DbmsSettingWarning>& warnings);
// Chooses by the catalogue's database kind; true at once for any other kind. With onThisMachine, the open files
// limit of MySQL is judged against what this machine allows (verifyMySqlSettings).
bool verifyDbmsSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                        std::vector<DbmsSettingWarning>& warnings, bool onThisMachine = false);

}  // namespace dbc
