/*
 * Compares a database server's settings with recommended values and collects a warning for each
 * that does not fit. The entry point picks the list of checks by database kind and, for MySQL, by
 * the version text the server reports; one shared loop then queries each variable and hands the
 * row to that check's predicate. The return value tells only whether the variables could be read,
 * so a caller must look at the warnings too. Some MySQL predicates share state, which makes the
 * order of their list matter.
 */
#include "db/statements/DbmsSettingsCheck.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace dbc
{

namespace
{

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

constexpr std::uint64_t kRecommendedOpenFiles = 30'000;

}  // namespace

std::optional<std::uint64_t> hardOpenFilesLimit()
{
    rlimit files{};
    // A failed call and an unlimited setting both give an empty result, and then a low
    // open_files_limit is not excused by the machine's limit.
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(files.rlim_max);
}

DbmsVersion parseDbmsVersion(std::string_view text)
{
    std::uint16_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        const auto dot = text.find('.');
        // "8.0.36-log" splits into "8", "0" and "36-log", and atoi stops at the first character
        // that is no digit, giving 36. An empty text gives 0.0.0.
        const std::string part(text.substr(0, dot));
        parts[i] = static_cast<std::uint16_t>(std::atoi(part.c_str()));
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return {parts[0], parts[1], parts[2]};
}

bool isMariaDbVersionText(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("mariadb") != std::string::npos;
}

bool checkDbmsSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                       const std::vector<DbmsSettingCheck>& checks, std::vector<DbmsSettingWarning>& warnings)
{
    // Predicates may use values stored by earlier ones, so the order must be kept. Stopping at an
    // unreadable variable leaves the warnings gathered so far in the list.
    for (const DbmsSettingCheck& check : checks)
    {
        auto statement = connection.createStatement();
        auto result =
            statement->executeQuery(statements.formatStatement(check.statement, dbc::SqlFragment(check.name)));
        if (!result || !result->next())
        {
            sink.error("Unable to get setting of '{}'", check.name);
            return false;
        }
        if (!check.acceptable(*result))
            warnings.push_back({check.category, check.flag, check.message, check.name});
    }
    return true;
}

bool verifyMySqlSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                         std::vector<DbmsSettingWarning>& warnings, DbmsVersion version, bool mariaDb,
                         std::optional<std::uint64_t> machineOpenFiles)
{
    // Shared by pointer because std::function holds copies of the lambdas: the buffer pool check
    // writes the size and the redo log check reads it later.
    auto pool = std::make_shared<std::uint64_t>(0);
    // A database given exactly this machine's limit got all it could: what it lacks is the machine's to give.
    // A value of its own below the recommendation (a lower limit of its service, or a soft limit it kept) is
    // the database's set-up, and stays a warning.
    auto cappedOpenFiles = std::make_shared<std::optional<std::uint64_t>>();
    auto openFilesAcceptable = [machineOpenFiles, cappedOpenFiles](dbc::ResultSet& r) {
        const std::uint64_t value = r.getUInt64(1);
        if (value >= kRecommendedOpenFiles)
            return true;
        // With a machine limit of 4096, a value of 4096 passes and is remembered for the message
        // after the checks, while 1024 becomes a warning.
        if (machineOpenFiles && value == *machineOpenFiles)
        {
            *cappedOpenFiles = value;
            return true;
        }
        return false;
    };
    const ESqlStatement get = dbc::sqlStatement<"GET_VARIABLE">();
    // innodb_buffer_pool_size must stay ahead of the redo log check, which is appended last and
    // measures against the stored size. If the pool size cannot be read, the run stops before that
    // check.
    std::vector<DbmsSettingCheck> checks = {
        // Only a log written and flushed at every commit (1, or 3 on newer MariaDB) keeps what was stored: the
        // server archives a bundle once its events are committed, so a commit lost on a power cut is lost for good.
        {1, false, get, "innodb_flush_log_at_trx_commit",
         [](dbc::ResultSet& r) {
             const auto v = r.getInt32(1);
             return v == 1 || v == 3;
         },
         17},
        {1, false, get, "innodb_buffer_pool_size",
         [pool](dbc::ResultSet& r) {
             *pool = r.getUInt64(1);
             // The size is stored even when it is refused here, so the redo log check still has a
             // figure to compare with.
             return *pool > 999'999'999ULL;
         },
         14},
        {1, false, get, "open_files_limit", openFilesAcceptable, 23},
        {1, false, get, "thread_stack", [](dbc::ResultSet& r) { return r.getUInt64(1) > 262'143; }, 25},
        {0, false, get, "event_scheduler", [](dbc::ResultSet& r) { return r.getString(1) == "ON"; }, 15},
        {0, false, get, "local_infile", [](dbc::ResultSet& r) { return r.getString(1) == "ON"; }, 20},
        {2, true, get, "general_log", [](dbc::ResultSet& r) { return r.getString(1) == "OFF"; }, 16},
        {2, true, get, "slow_query_log", [](dbc::ResultSet& r) { return r.getString(1) == "OFF"; }, 24},
        {2, true, get, "log_bin", [](dbc::ResultSet& r) { return r.getString(1) == "OFF"; }, 21},
        {0, false, get, "wait_timeout", [](dbc::ResultSet& r) { return r.getUInt32(1) == 900; }, 26},
        {0, false, get, "max_connections", [](dbc::ResultSet& r) { return r.getUInt32(1) > 299; }, 22},
    };
    // MariaDB numbers its versions on its own (10.x, 11.x) and sizes the redo log with
    // innodb_log_file_size; only MySQL 8.0.30 and later have innodb_redo_log_capacity.
    const bool redoCapacity =
        !mariaDb && std::tie(version.major, version.minor, version.patch) >= std::make_tuple(8, 0, 30);
    // The tuples compare major, then minor, then patch: MySQL 8.0.29 gets the log file size check,
    // 8.0.30 and 9.0.0 the capacity check. Only one of the two is added, since an unreadable
    // variable would end the run as failed.
    if (redoCapacity)
        checks.push_back({1, false, get, "innodb_redo_log_capacity",
                          [pool](dbc::ResultSet& r) {
                              const auto v = r.getUInt64(1);
                              // Accepts 70 to 120 percent of the pool: for 1,000,000,000 bytes,
                              // 700,000,000 to 1,200,000,000. Multiplying before dividing matters,
                              // as 70 / 100 alone is 0 in whole numbers.
                              return v >= *pool * 70 / 100 && v <= *pool * 12 / 10;
                          },
                          19});
    else
        checks.push_back({1, false, get, "innodb_log_file_size",
                          [pool](dbc::ResultSet& r) {
                              const auto v = r.getUInt64(1);
                              // Accepts 35 to 60 percent of the pool: for 1,000,000,000 bytes,
                              // 350,000,000 to 600,000,000.
                              return v >= *pool * 35 / 100 && v <= *pool * 60 / 100;
                          },
                          18});
    const bool read = checkDbmsSettings(sink, connection, statements, checks, warnings);
    // Set as soon as the open files check excuses a value, so this is logged even if a later
    // variable could not be read.
    if (*cappedOpenFiles)
        sink.info("The database may open {} files, fewer than the {} recommended for open_files_limit: that is as "
                  "many as the hard limit on open files allows here, and only the machine's administrator can raise "
                  "it (limits.conf, or LimitNOFILE= of the services)",
                  **cappedOpenFiles, kRecommendedOpenFiles);
    return read;
}

bool verifyMicrosoftSQLSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                                std::vector<DbmsSettingWarning>& warnings)
{
    // The value is taken from column 0 here, not from column 1 as in the MySQL checks.
    const std::vector<DbmsSettingCheck> checks = {
        {2, true, dbc::sqlStatement<"GET_VARIABLE">(), "Recovery",
         [](dbc::ResultSet& r) { return equalsIgnoringCase(r.getString(0), "Simple"); }, 12},
    };
    return checkDbmsSettings(sink, connection, statements, checks, warnings);
}

bool verifyDbmsSettings(IReporting& sink, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                        std::vector<DbmsSettingWarning>& warnings, bool onThisMachine)
{
    switch (statements.getDbmsType())
    {
    case dbc::EDbmsType_MicrosoftSQL:
        return verifyMicrosoftSQLSettings(sink, connection, statements, warnings);
    case dbc::EDbmsType_MySQL: {
        std::string text;
        auto result = connection.createStatement()->executeQuery(
            statements.getStatement(dbc::sqlStatement<"GET_DBMS_VERSION">()));
        // Without a row the version counts as 0.0.0 and not as MariaDB, so innodb_log_file_size is
        // the variable checked.
        if (result && result->next())
            text = result->getString(0);
        // This process's limit says nothing about a database on another machine, so none is passed
        // for one.
        return verifyMySqlSettings(sink, connection, statements, warnings, parseDbmsVersion(text),
                                   isMariaDbVersionText(text), onThisMachine ? hardOpenFilesLimit() : std::nullopt);
    }
    default:
        return true;
    }
}

}  // namespace dbc
