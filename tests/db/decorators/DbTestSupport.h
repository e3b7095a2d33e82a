#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "support/RecordingReporter.h"

namespace dbtest
{

// An INI file and the configuration manager over it; `change` rewrites the file and tells the listeners.
class TestConfiguration
{
public:
    explicit TestConfiguration(const std::string& ini = "")
    {
        // This is the directory m_locations names as the data directory, so it exists before the
        // manager is given those locations.
        std::filesystem::create_directories(m_dir / "data");
        configtest::writeFile(m_dir / "VqServer.ini", ini);
        // Built in the body because the INI file has to be on disk first; the unique_ptr stays
        // empty until then.
        m_manager = std::make_unique<utils::ConfigurationManager>(m_reporting, m_dir / "VqServer.ini",
                                                                  utils::ConfigurationManager::Role::Server, nullptr,
                                                                  std::nullopt, &m_environment, &m_locations);
    }

    utils::ConfigurationManager& operator*() { return *m_manager; }
    utils::ConfigurationManager* get() { return m_manager.get(); }

    void change(const std::string& ini)
    {
        // Read before the write, because writing replaces the time stamp that the next one is
        // computed from.
        const auto before = configtest::modificationTime(m_dir / "VqServer.ini");
        configtest::writeFile(m_dir / "VqServer.ini", ini);
        // Sets a stamp that is later than the previous one even when two writes fall within the
        // file system's time resolution. From a stamp T the first change gives T + 100 and the
        // second (T + 100) + 101 = T + 201.
        configtest::setModificationTime(m_dir / "VqServer.ini", before + 100 + (m_changes++));
        m_manager->synchronize();
    }

private:
    // The order of the members matters: m_locations is initialised from m_dir, and the manager,
    // declared after the objects it is given, is destroyed before them.
    configtest::TempDir m_dir;
    configtest::FakeEnvironment m_environment;
    configtest::FakeLocations m_locations{(m_dir / "data").string(), (m_dir / "bin" / "VqServer").string()};
    vqtest::RecordingReporter m_reporting;
    std::unique_ptr<utils::ConfigurationManager> m_manager;
    int m_changes = 0;
};

// A database error with chosen predicates, for the paths a real server cannot be made to take on demand.
class TestSqlError : public dbc::SQLException
{
public:
    // The predicates follow the flags and not the code: TestSqlError(1064, false) answers no to
    // each of them, whatever a server means by 1064. A test that needs a lost connection or a full
    // disk has to pass the flag.
    TestSqlError(std::int32_t code, bool lost, bool outOfSpace = false, bool tableFull = false,
                 const std::string& message = "test error")
        : SQLException(message, "HY000", code, "SELECT 'x'"),
          m_lost(lost),
          m_outOfSpace(outOfSpace),
          m_tableFull(tableFull)
    {
    }
    // The argument is ignored, so the answer is the same for either value.
    bool isConnectionLost(bool) const override { return m_lost; }
    bool isAccessDenied() const override { return false; }
    bool isQueryInterrupted() const override { return false; }
    bool isLockTimeout() const override { return false; }
    bool isDeadlock() const override { return false; }
    bool isDataTooLong() const override { return false; }
    bool isOutOfSpace() const override { return m_outOfSpace; }
    bool isTableFull() const override { return m_tableFull; }
    bool isDuplicateKey() const override { return false; }
    bool isQueryTimeout() const override { return false; }
    bool isTablespaceMissing() const override { return false; }

private:
    bool m_lost;
    bool m_outOfSpace;
    bool m_tableFull;
};

// A back end whose statements run a test's function; counts what the decorators pass down.
class ScriptedConnection : public dbc::Connection
{
public:
    // Looked up again at each execution, so a test can swap it between two calls on the same
    // statement object. It has to hold something callable, since calling an empty std::function
    // throws std::bad_function_call instead of the error a test expects.
    std::function<void(const dbc::SqlRequest&)> onExecute = [](const dbc::SqlRequest&) {};
    // Counts direct and prepared executions, including those whose callback throws. A bulkCopy
    // reaches the callback but leaves this number alone.
    int executions = 0;
    int cacheClears = 0;
    int configChanges = 0;
    // Not owned; null until setOuterConnection is called.
    dbc::Connection* outer = nullptr;

    // The results are fixed: execute reports false, an update reports one row and a query returns
    // null, so a test must not read from the result set.
    class ScriptedStatement : public dbc::Statement
    {
    public:
        explicit ScriptedStatement(ScriptedConnection& c) : m_c(c) {}
        bool execute(const dbc::SqlRequest& r) override
        {
            run(r);
            return false;
        }
        std::uint64_t executeUpdate(const dbc::SqlRequest& r) override
        {
            run(r);
            return 1;
        }
        dbc::ResultSetPtr executeQuery(const dbc::SqlRequest& r) override
        {
            run(r);
            return nullptr;
        }

    private:
        void run(const dbc::SqlRequest& r)
        {
            // Counted before the callback runs, so that a statement whose callback throws still
            // shows up as one that arrived.
            ++m_c.executions;
            m_c.onExecute(r);
        }
        ScriptedConnection& m_c;
    };

    class ScriptedPrepared : public dbc::PreparedStatement
    {
    public:
        // Keeps a request object of its own, because execution comes later, when a temporary
        // passed to prepareStatement is already gone.
        ScriptedPrepared(ScriptedConnection& c, dbc::SqlRequest r) : m_c(c), m_r(std::move(r)) {}
        // Bound values are dropped here and in the setters below; the callback gets the request as
        // it was prepared, placeholders included.
        void setDateTime(std::uint32_t, const std::tm&, dbc::DateTimeKind) override {}
        void setBool(std::uint32_t, bool) override {}
        void setInt64(std::uint32_t, std::int64_t) override {}
        void setUInt64(std::uint32_t, std::uint64_t) override {}
        void setBytes(std::uint32_t, const void*, std::size_t) override {}
        void setBlob(std::uint32_t, std::istream&) override {}
        void setUInt32(std::uint32_t, std::uint32_t) override {}
        void setInt32(std::uint32_t, std::int32_t) override {}
        void setNull(std::uint32_t) override {}
        void setNullBinary(std::uint32_t) override {}
        void setString(std::uint32_t, std::string_view) override {}
        void setWString(std::uint32_t, std::u16string_view) override {}
        std::uint64_t executeUpdate() override
        {
            run();
            return 1;
        }
        dbc::ResultSetPtr executeQuery() override
        {
            run();
            return nullptr;
        }
        dbc::ResultSetPtr executeProcedure() override
        {
            run();
            return nullptr;
        }
        dbc::ResultSetPtr nextResultSet() override { return nullptr; }

    private:
        void run()
        {
            ++m_c.executions;
            m_c.onExecute(m_r);
        }
        ScriptedConnection& m_c;
        dbc::SqlRequest m_r;
    };

    void connect() override {}
    void setSchema(const std::string&) override {}
    dbc::PreparedStatementPtr prepareStatement(const dbc::SqlRequest& request) override
    {
        return dbc::makePreparedStatement<ScriptedPrepared>(*this, request);
    }
    std::shared_ptr<dbc::PreparedStatement> prepareCachedStatement(const dbc::SqlRequest& request) override
    {
        // Goes through the outermost connection when one is set, so that the statement gets
        // wrapped by the decorators just as one from prepareStatement does. Nothing is cached:
        // each call prepares a new statement.
        return std::shared_ptr<dbc::PreparedStatement>((outer ? outer : this)->prepareStatement(request));
    }
    void clearStatementCache() override { ++cacheClears; }
    dbc::StatementPtr createStatement() override { return std::make_unique<ScriptedStatement>(*this); }
    std::string quoteString(const std::string& text, char quote) override { return quote + text + quote; }
    bool hasOpenLiteral(std::string_view) override { return false; }
    std::string quoteIdentifier(const std::string& name) override { return "`" + name + "`"; }
    std::string getCaseSensitiveCollation() override { return "utf8mb4_bin"; }
    std::int32_t bulkCopy(std::string_view table, std::string_view, std::string_view) override
    {
        // The callback sees a bulk copy as a request with id 0 and the table name as its text;
        // columns and data are not passed on.
        onExecute(dbc::SqlRequest(0, std::string(table)));
        return 0;
    }
    bool lastInsertId64(std::uint64_t&) override { return false; }
    bool lastInsertId32(std::uint32_t&) override { return false; }
    std::uint32_t beginNested() override { return 0; }
    std::uint32_t endNested() override { return 0; }
    std::uint32_t nestingDepth() override { return 0; }
    // Ends the chain: a decorator asking for the innermost connection gets this object.
    dbc::Connection* underlyingConnection() override { return this; }
    // A false first member means there is no session id, and the number beside it has no meaning.
    std::pair<bool, std::uint32_t> connectionId() override { return {false, 0}; }
    void setOuterConnection(dbc::Connection* o) override { outer = o; }
    void onConfigChanged(utils::ConfigurationManager&) override { ++configChanges; }
    void applyCacheSettings(bool, std::chrono::nanoseconds) override {}
};

}  // namespace dbtest
