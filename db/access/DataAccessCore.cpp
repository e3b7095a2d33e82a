/*
 * Runs database work for the data-access areas under one retry policy and keeps the state that
 * work shares. A work function goes to a wrapper, which obtains a connection, passes its raw
 * pointer to the work and swaps in a new connection before a repeat. The transaction and audit
 * variants add a commit to that path, and the audit one turns the records of undone work into
 * failures before storing them. Single values, audit rows and banned-hashes versions use the same
 * statement catalogue. The clock, process id and path renderer are plain members without a lock,
 * so set them before threads share the core.
 */
#include "db/access/DataAccessCore.h"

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

// A function-local static, so the returned reference stays valid and orNothing can hand out either
// this or its argument without a copy.
const std::function<void()>& nothing()
{
    static const std::function<void()> empty = [] {};
    return empty;
}

// Calling an empty std::function throws std::bad_function_call, so an omitted callback is swapped
// for one that does nothing. The result may refer to the argument and must not outlive it.
const std::function<void()>& orNothing(const std::function<void()>& callback)
{
    return callback ? callback : nothing();
}

// Overwrites whatever status the work gave its records; an empty list is left as it is.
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
        // A table named a.b becomes a\.b; unescaped, its dot would also match axb.
        if (special.find(c) != std::string::npos)
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace

DataAccessCore::ObjectKinds DataAccessCore::localObjectKinds() noexcept
{
    return {kRuleObjectType, kExclusionObjectType, kBlockedHashObjectType};
}

DataAccessCore::DataAccessCore(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
                               da::ITranslationResources* translationResources, int maxAttempts,
                               const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
                               utils::ITimeSource& time, dbc::RetryOptions retryOptions, ObjectKinds objectKinds,
                               BannedHashesCounter bannedHashesCounter)
    : m_connectionManager(connectionManager),
      m_configuration(configuration),
      m_translationResources(translationResources),
      m_maxAttempts(maxAttempts),
      m_statementsHandler(statementsHandler),
      m_objectKinds(objectKinds),
      m_bannedHashesCounter(bannedHashesCounter),
      m_reporting(reporting),
      m_time(time),
      m_retryOptions(std::move(retryOptions))
{
    // Without a configuration both flags keep the header's false. With one, a missing
    // ExcludeRemovedMachinesObjects setting falls back to true instead, so the two cases differ.
    if (m_configuration)
    {
        m_excludeRemovedMachinesObjects = m_configuration->getBool("Server", "ExcludeRemovedMachinesObjects", true);
        m_rulesMigrated = m_configuration->getBool("Server", "EdrDataMigrated", false);
    }
}

dbc::EDbmsType DataAccessCore::dbmsType() const
{
    // The handler is dereferenced unchecked here and in the transaction wrappers, so it must not
    // be null, unlike the configuration.
    return m_statementsHandler->getDbmsType();
}

void DataAccessCore::setClock(std::function<time_point()> now)
{
    // An empty function is accepted and brings back the time source, because now() tests m_now on
    // each call.
    m_now = std::move(now);
}

void DataAccessCore::setProcessIdSource(std::function<std::uint32_t()> processId)
{
    m_processId = std::move(processId);
}

DataAccessCore::time_point DataAccessCore::now() const
{
    return m_now ? m_now() : m_time.now();
}

std::uint32_t DataAccessCore::processId() const
{
    return m_processId ? m_processId() : static_cast<std::uint32_t>(::getpid());
}

std::shared_ptr<dbc::Connection> DataAccessCore::getConnection()
{
    // Fewer than one attempt would mean no attempt at all; the factory's callers never ask for that.
    return m_connectionManager->getConnection(static_cast<std::uint32_t>(m_maxAttempts > 0 ? m_maxAttempts : 1));
}

std::shared_ptr<dbc::Connection> DataAccessCore::getConnectionForRetry()
{
    return getConnection();
}

std::uint64_t DataAccessCore::attempts() const noexcept
{
    // A configured 0 or -3 gives 1, and 5 stays 5. The check comes before the cast, since a
    // negative number cast to unsigned would become a huge attempt count.
    return static_cast<std::uint64_t>(m_maxAttempts > 0 ? m_maxAttempts : 1);
}

bool DataAccessCore::retrySqlCall(const Work& call, const std::function<void()>& onFailure)
{
    // Both lambdas capture this variable by reference: the reconnect step replaces it and the next
    // attempt picks up the new pointer. The work must not keep the raw pointer beyond its attempt.
    auto connection = getConnection();
    return dbc::retrySqlCall(
        m_reporting, [&] { return call(connection.get()); }, [&] { connection = getConnectionForRetry(); },
        orNothing(onFailure), attempts(), m_retryOptions);
}

bool DataAccessCore::retrySqlTransaction(const Work& call, const std::function<void()>& onFailure)
{
    return retrySqlCall(
        [&](dbc::Connection* connection) {
            // Built inside the retried lambda, so a repeat starts a fresh transaction on the
            // connection it was given. The commit is in there too, which puts a failing commit
            // under the same retry policy as the work.
            dbc::SqlTransaction transaction(*m_statementsHandler, *connection, m_reporting);
            const bool result = call(connection);
            // A work that answers false keeps its changes: only an exception undoes them.
            transaction.commit();
            return result;
        },
        onFailure);
}

bool DataAccessCore::retrySqlCallWithAudit(const AuditedWork& call, const std::function<void()>& markWritten)
{
    // An empty record list counts as stored, so work without records can still commit and report
    // success.
    return retrySqlCallWithAudit(
        call,
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        markWritten);
}

bool DataAccessCore::retrySqlCallWithAudit(const AuditedWork& call, const AuditStorer& storer,
                                           const std::function<void()>& markWritten)
{
    // Declared outside the try so that the handler can still store them. The list is not cleared
    // between attempts: if the work adds one record per attempt and the second attempt succeeds,
    // one failed and one successful record are stored.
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
                // The old transaction refers to the old connection, so it has to end before that
                // connection is replaced.
                scope.reset();
                connection = getConnectionForRetry();
                scope = std::make_unique<dbc::SqlTransaction>(*m_statementsHandler, *connection, m_reporting);
            },
            nothing(), attempts(), m_retryOptions);
        if (!result)
        {
            // The work's changes are undone; its records are kept, as failures, in a transaction of their own.
            markFailed(records);
            // Reset first: a plain assignment would build the new transaction on this connection
            // while the old one was still open.
            scope.reset();
            scope = std::make_unique<dbc::SqlTransaction>(*m_statementsHandler, *connection, m_reporting);
        }
        // The records go through the connection of the open transaction, so on success they and
        // the work's changes are committed together. If storing fails, the commit is skipped and
        // the work's changes are dropped too.
        const bool stored = storer(records, connection.get());
        if (stored)
        {
            scope->commit();
            if (markWritten)
                markWritten();
        }
        scope.reset();
        // Failed work with stored records returns false although markWritten has run; the callback
        // tells about the records, not about the work.
        return result && stored;
    }
    catch (...)
    {
        // The transaction has rolled back; the records still tell what was tried.
        markFailed(records);
        // Unwinding has already destroyed the earlier transaction and released its connection, so
        // the records need one obtained anew. The original exception goes on to the caller
        // afterwards.
        auto connection = getConnection();
        if (storer(records, connection.get()) && markWritten)
            markWritten();
        throw;
    }
}

bool DataAccessCore::retrySqlCallRecreatingTables(const Work& call, const std::string* tables, std::size_t tableCount,
                                                  const std::function<void()>& onFailure)
{
    try
    {
        return retrySqlCall(call, onFailure);
    }
    catch (const dbc::SQLException& e)
    {
        if (dbmsType() == dbc::EDbmsType_MySQL && e.isTablespaceMissing())
        {
            const std::string description = e.describe(false);
            for (std::size_t i = 0; i < tableCount; ++i)
            {
                // The word boundaries keep a table from matching inside a longer name: events is
                // not found in events_2, because the underscore is a word character.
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

std::int64_t DataAccessCore::getSingleValueUsingStatement(ESqlStatement statement, std::int64_t defaultValue)
{
    std::int64_t value = defaultValue;
    retrySqlCall([&](dbc::Connection* connection) {
        // Reset on each attempt, so a value read before a lost connection does not survive into
        // the repeat.
        value = defaultValue;
        auto prepared = connection->prepareCachedStatement(m_statementsHandler->getStatement(statement));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            // Each row overwrites the one before, so a NULL in the last row restores the default
            // even after an earlier number. The column type picks the getter, as the count may
            // arrive in 32 or 64 bits.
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

bool DataAccessCore::storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection)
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
        // A nil identifier is stored as NULL, the same as an absent one.
        if (record.userUuid && !record.userUuid->is_nil())
            prepared->setBytes(4, record.userUuid->data, record.userUuid->size());
        else
            prepared->setNullBinary(4);
        prepared->setInt32(5, record.status);
        if (record.note)
            prepared->setWString(6, da::cutUtf16(utils::toWideReplacing(*record.note), kNoteUnits));
        else
            prepared->setNull(6);
        // The update stands left of && on purpose: with the operands swapped, one failed row would
        // short-circuit the writing of the rows after it.
        all = prepared->executeUpdate() == 1 && all;
    }
    return all;
}

void DataAccessCore::setPathRenderer(PathRenderer renderer)
{
    m_pathRenderer = std::move(renderer);
}

// The validity check comes before the renderer, which therefore sees only UTF-8. Without a
// renderer the kind has no effect and the path returns unchanged.
std::string DataAccessCore::renderPath(std::uint32_t kind, const std::string& utf8Path) const
{
    // A path that is not UTF-8 is no value to offer.
    if (!utils::isValidUtf8(utf8Path))
        return {};
    return m_pathRenderer ? m_pathRenderer(kind, utf8Path) : utf8Path;
}

std::atomic<std::int32_t>& DataAccessCore::bannedHashesCounter()
{
    // A supplied counter takes precedence and the static below is then never initialised.
    // Otherwise the first caller runs the query while concurrent callers wait, and an exception
    // leaves the initialisation to the next call.
    if (m_bannedHashesCounter)
        return m_bannedHashesCounter(*this);
    // One counter for the process, read from the database once; this process raises it from then on.
    static std::atomic<std::int32_t> counter{
        static_cast<std::int32_t>(getSingleValueUsingStatement(dbc::sqlStatement<"GET_CURRENT_BANNED_VERSION">(), 0))};
    return counter;
}

// With the counter at 41 this returns 42 and leaves 42. Releasing 42 sets it back to 41, but if 43
// has been taken by then the exchange fails and 42 stays unused.
std::int32_t DataAccessCore::reserveBannedHashesVersion()
{
    // Taken in one step, so that two writers never stamp their rows with the same version.
    return bannedHashesCounter().fetch_add(1) + 1;
}

void DataAccessCore::releaseBannedHashesVersion(std::int32_t reserved)
{
    // Only the newest reservation can be given back; a later one taken meanwhile keeps the gap.
    bannedHashesCounter().compare_exchange_strong(reserved, reserved - 1);
}

}  // namespace da
