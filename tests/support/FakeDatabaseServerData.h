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
    dbc::EDbmsType getDbmsType() override { return script.call<dbc::EDbmsType>("getDbmsType"); }
    std::string getDbmsVersion(bool) override { return script.call<std::string>("getDbmsVersion"); }
    bool doesDatabaseExist(std::string_view) override { return script.call<bool>("doesDatabaseExist"); }
    std::int64_t getDatabaseTotalSize() override { return script.call<std::int64_t>("getDatabaseTotalSize"); }
    std::int64_t getDbDataSize() override { return script.call<std::int64_t>("getDbDataSize"); }
    bool isLocalOrMsSqlServer() override { return script.call<bool>("isLocalOrMsSqlServer"); }
    std::optional<std::int64_t> getDbTempDataSize() override
    {
        return script.call<std::optional<std::int64_t>>("getDbTempDataSize");
    }
    std::int64_t getRedoLogSize() override { return script.call<std::int64_t>("getRedoLogSize"); }
    std::int64_t getBinLogsSize() override { return script.call<std::int64_t>("getBinLogsSize"); }
    bool getTransactionLogSettings(std::optional<std::int32_t>*) override
    {
        return script.call<bool>("getTransactionLogSettings");
    }
    bool dumpTable(std::string_view, std::filesystem::path) override { return script.call<bool>("dumpTable"); }
    bool dumpRunningQueries(const std::filesystem::path&) override { return script.call<bool>("dumpRunningQueries"); }
    bool getLocalDbTempDirPath(da::DbDirectoryPaths*) override { return script.call<bool>("getLocalDbTempDirPath"); }
    bool getDbTempDirPath(std::filesystem::path*, std::filesystem::path*) override
    {
        return script.call<bool>("getDbTempDirPath");
    }
    bool checkDbmsSettings(bool) override { return script.call<bool>("checkDbmsSettings"); }
    std::string getDbServerHost() override { return script.call<std::string>("getDbServerHost"); }
    bool isDbServerLocal() override { return script.call<bool>("isDbServerLocal"); }
    bool getDbSetting(std::string_view, std::string*) override { return script.call<bool>("getDbSetting"); }
    bool testDbLock(std::u16string_view, bool*) override { return script.call<bool>("testDbLock"); }
    bool getMinMax(std::string_view, std::string_view, std::pair<std::int64_t, std::int64_t>*) override
    {
        return script.call<bool>("getMinMax");
    }
    bool getTopDebugStack(unsigned int, std::vector<std::string>*) override
    {
        return script.call<bool>("getTopDebugStack");
    }
    bool getDatabaseDebugInfoSince(const time_point&, const std::function<void(const da::DebugTableEntry&)>&,
                                   const std::vector<da::DbLogCategory>&) override
    {
        return script.call<bool>("getDatabaseDebugInfoSince");
    }
    bool getGrowthStep(std::string_view, std::uint32_t*) override { return script.call<bool>("getGrowthStep"); }
    bool getPartitions(const std::function<void(const da::Partition&)>&) override
    {
        return script.call<bool>("getPartitions");
    }
    bool enumerateDbTempDirFiles(const std::function<void(const da::DbDataDirContent&)>&) override
    {
        return script.call<bool>("enumerateDbTempDirFiles");
    }
    bool getDbTables(const std::function<void(const da::DbTable&)>&) override
    {
        return script.call<bool>("getDbTables");
    }
    bool getPartitionedEventTables(std::vector<std::pair<std::string, std::uint32_t>>*) override
    {
        return script.call<bool>("getPartitionedEventTables");
    }
    bool getLastCommittedServerVersion(std::string*) override
    {
        return script.call<bool>("getLastCommittedServerVersion");
    }
    bool commitLastServerVersion(const std::string&) override { return script.call<bool>("commitLastServerVersion"); }
    bool addDbLogMessage(const std::string&, da::DbLogCategory) override
    {
        return script.call<bool>("addDbLogMessage");
    }
    bool killConnection(const boost::uuids::uuid&, const std::function<boost::optional<unsigned long>()>&) override
    {
        return script.call<bool>("killConnection");
    }
    bool getDatabaseId(std::string*) override { return script.call<bool>("getDatabaseId"); }
    bool regenerateDatabaseId() override { return script.call<bool>("regenerateDatabaseId"); }
    bool getSqlProcessId(std::uint32_t*) override { return script.call<bool>("getSqlProcessId"); }
    bool getSqlProcessName(std::string*) override { return script.call<bool>("getSqlProcessName"); }

    FakeDataScript script;
};

}  // namespace vqtest
