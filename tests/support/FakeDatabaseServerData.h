/*
 * Stands in for database-server access in a test, with no database behind it. Each override drops
 * its arguments and hands its own name and return type to script; that name is the key for
 * answers, refusals and recorded calls. A test sets answers or refusals first, runs the code under
 * test, then reads the calls back. Operations do not influence one another, since the script is
 * their only shared state.
 */
#pragma once

#include "db/access/IDatabaseServerData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeDatabaseServerData : public da::IDatabaseServerData
{
public:
    // Without an answer this gives the enum's zero value, whether or not an enumerator is defined
    // for it, so code that branches on the DBMS needs an explicit answer.
    dbc::EDbmsType getDbmsType() override { return script.call<dbc::EDbmsType>("getDbmsType"); }
    std::string getDbmsVersion(bool) override { return script.call<std::string>("getDbmsVersion"); }
    bool doesDatabaseExist(std::string_view) override { return script.call<bool>("doesDatabaseExist"); }
    // The stored answer must have exactly this type: answer(name, 5) holds an int, and reading it
    // as std::int64_t throws std::bad_any_cast, so pass std::int64_t{5}.
    std::int64_t getDatabaseTotalSize() override { return script.call<std::int64_t>("getDatabaseTotalSize"); }
    std::int64_t getDbDataSize() override { return script.call<std::int64_t>("getDbDataSize"); }
    bool isLocalOrMsSqlServer() override { return script.call<bool>("isLocalOrMsSqlServer"); }
    std::optional<std::int64_t> getDbTempDataSize() override
    {
        // The optional itself has to be stored, since a bare std::int64_t would not match the
        // cast; with no answer the result is std::nullopt.
        return script.call<std::optional<std::int64_t>>("getDbTempDataSize");
    }
    std::int64_t getRedoLogSize() override { return script.call<std::int64_t>("getRedoLogSize"); }
    std::int64_t getBinLogsSize() override { return script.call<std::int64_t>("getBinLogsSize"); }
    da::TransactionLogSettings getTransactionLogSettings() override
    {
        return script.call<da::TransactionLogSettings>("getTransactionLogSettings");
    }
    bool dumpTable(std::string_view, std::filesystem::path) override { return script.call<bool>("dumpTable"); }
    bool dumpRunningQueries(const std::filesystem::path&) override { return script.call<bool>("dumpRunningQueries"); }
    std::optional<da::DbDirectoryPaths> getLocalDbTempDirPath() override
    {
        return script.call<std::optional<da::DbDirectoryPaths>>("getLocalDbTempDirPath");
    }
    std::optional<da::DbDirectoryPaths> getDbTempDirPath() override
    {
        return script.call<std::optional<da::DbDirectoryPaths>>("getDbTempDirPath");
    }
    // For a void operation the script never looks up an answer, so only refuse() changes the
    // outcome.
    void checkDbmsSettings(bool) override { return script.call<void>("checkDbmsSettings"); }
    std::string getDbServerHost() override { return script.call<std::string>("getDbServerHost"); }
    bool isDbServerLocal() override { return script.call<bool>("isDbServerLocal"); }
    std::optional<std::string> getDbSetting(std::string_view) override
    {
        // The setting's name is not recorded, so every setting gets the same answer; telling two
        // apart takes an override.
        return script.call<std::optional<std::string>>("getDbSetting");
    }
    bool testDbLock(std::u16string_view) override { return script.call<bool>("testDbLock"); }
    std::optional<std::pair<std::int64_t, std::int64_t>> getMinMax(std::string_view, std::string_view) override
    {
        return script.call<std::optional<std::pair<std::int64_t, std::int64_t>>>("getMinMax");
    }
    std::vector<std::string> getTopDebugStack(unsigned int) override
    {
        return script.call<std::vector<std::string>>("getTopDebugStack");
    }
    // The callback is never invoked, so the caller sees no entries even when the call succeeds.
    void getDatabaseDebugInfoSince(const time_point&, const std::function<void(const da::DebugTableEntry&)>&,
                                   const std::vector<da::DbLogCategory>&) override
    {
        return script.call<void>("getDatabaseDebugInfoSince");
    }
    std::optional<std::uint32_t> getGrowthStep(std::string_view) override
    {
        return script.call<std::optional<std::uint32_t>>("getGrowthStep");
    }
    void getPartitions(const std::function<void(const da::Partition&)>&) override
    {
        return script.call<void>("getPartitions");
    }
    bool enumerateDbTempDirFiles(const std::function<void(const da::DbDataDirContent&)>&) override
    {
        // A scripted true reports success while the callback still receives no file.
        return script.call<bool>("enumerateDbTempDirFiles");
    }
    void getDbTables(const std::function<void(const da::DbTable&)>&) override
    {
        return script.call<void>("getDbTables");
    }
    std::vector<std::pair<std::string, std::uint32_t>> getPartitionedEventTables() override
    {
        return script.call<std::vector<std::pair<std::string, std::uint32_t>>>("getPartitionedEventTables");
    }
    std::optional<std::string> getLastCommittedServerVersion() override
    {
        return script.call<std::optional<std::string>>("getLastCommittedServerVersion");
    }
    // Records the commit only: getLastCommittedServerVersion keeps returning its scripted answer,
    // whatever version was passed here.
    void commitLastServerVersion(const std::string&) override { return script.call<void>("commitLastServerVersion"); }
    void addDbLogMessage(const std::string&, da::DbLogCategory) override
    {
        return script.call<void>("addDbLogMessage");
    }
    void killConnection(const boost::uuids::uuid&, const std::function<boost::optional<unsigned long>()>&) override
    {
        return script.call<void>("killConnection");
    }
    std::optional<std::string> getDatabaseId() override
    {
        return script.call<std::optional<std::string>>("getDatabaseId");
    }
    // getDatabaseId answers the same before and after this call unless the test scripts a new
    // value in between.
    void regenerateDatabaseId() override { return script.call<void>("regenerateDatabaseId"); }
    std::optional<std::uint32_t> getSqlProcessId() override
    {
        return script.call<std::optional<std::uint32_t>>("getSqlProcessId");
    }
    std::string getSqlProcessName() override { return script.call<std::string>("getSqlProcessName"); }

    // Holds a mutex, which makes the fake non-copyable: hand it to the code under test by
    // reference or pointer.
    FakeDataScript script;
};

}  // namespace vqtest
