#include "db/access/DataAccess.h"

#include <regex>
#include <unistd.h>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlTransaction.h"

namespace da
{

namespace
{

// The object kinds that rules, exclusions and blocked hashes are filed under in shared tables.
constexpr std::int32_t kRuleObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Rule);
constexpr std::int32_t kExclusionObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Exclusion);
constexpr std::int32_t kBlockedHashObjectType = 8;

// A stored audit note keeps at most this many UTF-16 units.
constexpr std::size_t kNoteUnits = 256;

const std::function<void()>& nothing()
{
    static const std::function<void()> empty = [] {};
    return empty;
}

const std::function<void()>& orNothing(const std::function<void()>& callback)
{
    return callback ? callback : nothing();
}

std::string auditingOperation(const ah::ActionHistoryRecord& record)
{
    return fmt::format("Auditing operation: sId:{}, objType:{}, opId:{}", record.objectId, record.objectType,
                       record.operation);
}

void markFailed(std::vector<ah::ActionHistoryRecord>& records)
{
    for (auto& record : records)
        record.status = static_cast<std::int32_t>(ah::ActionHistoryStatus::Failure);
}

// Regular-expression characters of a table name are matched literally.
std::string escapeRegex(const std::string& text)
{
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string escaped;
    for (char c : text)
    {
        if (special.find(c) != std::string::npos)
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace

DataAccess::DataAccess(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
                       da::ITranslationResources* translationResources, int maxAttempts,
                       const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
                       dbc::RetryOptions retryOptions)
    : DataAccess(connectionManager, configuration, translationResources, maxAttempts, statementsHandler, reporting,
                 std::move(retryOptions), kRuleObjectType, kExclusionObjectType, kBlockedHashObjectType)
{
}

DataAccess::DataAccess(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
                       da::ITranslationResources* translationResources, int maxAttempts,
                       const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
                       dbc::RetryOptions retryOptions, std::int32_t ruleObjectType, std::int32_t exclusionObjectType,
                       std::int32_t blockedHashObjectType)
    : m_connectionManager(connectionManager),
      m_configuration(configuration),
      m_translationResources(translationResources),
      m_maxAttempts(maxAttempts),
      m_statementsHandler(statementsHandler),
      m_ruleObjectType(ruleObjectType),
      m_exclusionObjectType(exclusionObjectType),
      m_blockedHashObjectType(blockedHashObjectType),
      m_reporting(reporting),
      m_retryOptions(std::move(retryOptions))
{
    if (m_configuration)
    {
        m_excludeRemovedMachinesObjects = m_configuration->getBool("Server", "ExcludeRemovedMachinesObjects", true);
        m_rulesMigrated = m_configuration->getBool("Server", "EdrDataMigrated", false);
    }
}

void DataAccess::setLanguageId(int languageId)
{
    m_languageId = languageId;
}

void DataAccess::setExternalIncidentManagement(bool enabled)
{
    m_externalIncidentManagement = enabled;
}

dbc::EDbmsType DataAccess::getDbmsType()
{
    return m_statementsHandler->getDbmsType();
}

void DataAccess::setClock(std::function<time_point()> now)
{
    m_now = std::move(now);
}

void DataAccess::setProcessIdSource(std::function<std::uint32_t()> processId)
{
    m_processId = std::move(processId);
}

DataAccess::time_point DataAccess::now() const
{
    return m_now ? m_now() : utils::defaultTimeSource().now();
}

std::uint32_t DataAccess::processId() const
{
    return m_processId ? m_processId() : static_cast<std::uint32_t>(::getpid());
}

std::shared_ptr<dbc::Connection> DataAccess::getConnection()
{
    // Fewer than one attempt would mean no attempt at all; the factory's callers never ask for that.
    return m_connectionManager->getConnection(static_cast<std::uint32_t>(m_maxAttempts > 0 ? m_maxAttempts : 1));
}

std::shared_ptr<dbc::Connection> DataAccess::getConnectionForRetry()
{
    return getConnection();
}

std::uint64_t DataAccess::attempts() const
{
    return static_cast<std::uint64_t>(m_maxAttempts > 0 ? m_maxAttempts : 1);
}

bool DataAccess::retrySqlCall(const Work& call, const std::function<void()>& onFailure)
{
    auto connection = getConnection();
    return dbc::retrySqlCall(
        m_reporting, [&] { return call(connection.get()); }, [&] { connection = getConnectionForRetry(); },
        orNothing(onFailure), attempts(), m_retryOptions);
}

bool DataAccess::retrySqlTransaction(const Work& call, const std::function<void()>& onFailure)
{
    return retrySqlCall(
        [&](dbc::Connection* connection) {
            dbc::SqlTransaction transaction(*m_statementsHandler, *connection, m_reporting);
            const bool result = call(connection);
            // A work that answers false keeps its changes: only an exception undoes them.
            transaction.commit();
            return result;
        },
        onFailure);
}

bool DataAccess::retrySqlCallWithAudit(const AuditedWork& call, const std::function<void()>& markWritten)
{
    return retrySqlCallWithAudit(
        call,
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        markWritten);
}

bool DataAccess::retrySqlCallWithAudit(const AuditedWork& call, const AuditStorer& storer,
                                       const std::function<void()>& markWritten)
{
    std::vector<ah::ActionHistoryRecord> records;
    try
    {
        auto connection = getConnection();
        auto scope = std::make_unique<dbc::SqlTransaction>(*m_statementsHandler, *connection, m_reporting);
        const bool result = dbc::retrySqlCall(
            m_reporting, [&] { return call(connection.get(), &records); },
            [&] {
                // The transaction went with the connection: what it recorded did not happen.
                markFailed(records);
                scope.reset();
                connection = getConnectionForRetry();
                scope = std::make_unique<dbc::SqlTransaction>(*m_statementsHandler, *connection, m_reporting);
            },
            nothing(), attempts(), m_retryOptions);
        if (!result)
        {
            // The work's changes are undone; its records are kept, as failures, in a transaction of their own.
            markFailed(records);
            scope.reset();
            scope = std::make_unique<dbc::SqlTransaction>(*m_statementsHandler, *connection, m_reporting);
        }
        const bool stored = storer(records, connection.get());
        if (stored)
        {
            scope->commit();
            if (markWritten)
                markWritten();
        }
        scope.reset();
        return result && stored;
    }
    catch (...)
    {
        // The transaction has rolled back; the records still tell what was tried.
        markFailed(records);
        auto connection = getConnection();
        if (storer(records, connection.get()) && markWritten)
            markWritten();
        throw;
    }
}

bool DataAccess::retrySqlCallRecreatingTables(const Work& call, const std::string* tables, std::size_t tableCount,
                                              const std::function<void()>& onFailure)
{
    try
    {
        return retrySqlCall(call, onFailure);
    }
    catch (const dbc::SQLException& e)
    {
        if (getDbmsType() == dbc::EDbmsType_MySQL && e.isTablespaceMissing())
        {
            const std::string description = e.describe(false);
            for (std::size_t i = 0; i < tableCount; ++i)
            {
                if (std::regex_search(description, std::regex("\\b" + escapeRegex(tables[i]) + "\\b")))
                {
                    m_reporting.logWithException(Error, e, "The problematic table will be recreated");
                    break;
                }
            }
        }
        throw;
    }
}

std::int64_t DataAccess::getSingleValueUsingStatement(ESqlStatement statement, std::int64_t defaultValue)
{
    std::int64_t value = defaultValue;
    retrySqlCall([&](dbc::Connection* connection) {
        value = defaultValue;
        auto prepared = connection->prepareCachedStatement(m_statementsHandler->getStatement(statement));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            if (rows->isNull(0))
                value = defaultValue;
            else if (rows->columnType(0) == dbc::ColumnType_LongLong)
                value = rows->getInt64(0);
            else
                value = rows->getInt32(0);
        }
        return true;
    });
    return value;
}

bool DataAccess::storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection)
{
    bool all = true;
    for (const auto& record : records)
    {
        auto prepared = connection->prepareCachedStatement(
            m_statementsHandler->getStatement(dbc::sqlStatement<"STORE_ACTION_HISTORY">()));
        prepared->setInt64(0, record.objectId);
        prepared->setInt64(1, record.secondId);
        prepared->setUInt64(2, static_cast<std::uint64_t>(record.objectType));
        prepared->setInt64(3, record.operation);
        if (record.userUuid && !record.userUuid->is_nil())
            prepared->setBytes(4, record.userUuid->data, record.userUuid->size());
        else
            prepared->setNullBinary(4);
        prepared->setInt32(5, record.status);
        if (record.note)
            prepared->setWString(6, da::cutUtf16(utils::toWideReplacing(*record.note), kNoteUnits));
        else
            prepared->setNull(6);
        all = prepared->executeUpdate() == 1 && all;
    }
    return all;
}

bool DataAccess::storeObject(const ah::ActionHistoryRecord& record)
{
    auto connection = getConnection();
    return storeAuditRecords({record}, connection.get());
}

bool DataAccess::tryStoreObject(const ah::ActionHistoryRecord& record)
{
    try
    {
        return storeObject(record);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(m_reporting, e);
    }
    catch (const std::runtime_error& e)
    {
        m_reporting.error("SQL store failed after: {}", fmt::format("{}. {}", auditingOperation(record), e.what()));
    }
    catch (...)
    {
        m_reporting.error("Unknown error occurred. {}", auditingOperation(record));
    }
    return false;
}

}  // namespace da
