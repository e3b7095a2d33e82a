#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/EDbmsType.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlStatementId.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
class IReporting;
namespace ah
{
struct ActionHistoryRecord;
}
namespace dbc
{
class Connection;
class IConnectionManager;
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{
// Only the translation operations use it.
class ITranslationResources;

// What every area of the data-access façade works with: the calling thread's connection under the retry
// policy, the catalogue, the settings read once, and the per-use state (language, external incident
// management). One core is shared by the areas of one use. Holds no connection and starts no thread; the
// objects it points to belong to the application and must outlive it.
class DataAccessCore
{
public:
    using time_point = utils::TimePoint;
    using Work = std::function<bool(dbc::Connection*)>;
    using AuditedWork = std::function<bool(dbc::Connection*, std::vector<ah::ActionHistoryRecord>*)>;
    using AuditStorer = std::function<bool(const std::vector<ah::ActionHistoryRecord>&, dbc::Connection*)>;
    // The process-wide banned-hashes counter of a kind of data access, read from the database once.
    using BannedHashesCounter = std::atomic<std::int32_t>& (*)(DataAccessCore& core);
    // Exclusion templates: how a stored path (location kind and the UTF-8 path below it) is shown.
    using PathRenderer = std::function<std::string(std::uint32_t kind, const std::string& utf8Path)>;

    // Who owns the rules, exclusions and blocked hashes: the console, or the cloud rule service (whose own
    // areas then store and read them).
    enum class ContentOwner
    {
        console,
        cloud
    };
    // The object kinds rules, exclusions and blocked hashes are filed under in shared tables.
    struct ObjectKinds
    {
        std::int32_t rule;
        std::int32_t exclusion;
        std::int32_t blockedHash;
        ContentOwner owner = ContentOwner::console;
    };
    // Those of the installations whose rules the console owns.
    static ObjectKinds localObjectKinds() noexcept;

    // configuration and translationResources may be null. `time` is the wall clock the operations stamp
    // their work with; it must outlive the core. retryOptions replaces the retry policy's wait and random
    // seed (tests). Without a counter the locally blocked hashes' counter is used.
    DataAccessCore(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
                   da::ITranslationResources* translationResources, int maxAttempts,
                   const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting, utils::ITimeSource& time,
                   dbc::RetryOptions retryOptions = {}, ObjectKinds objectKinds = localObjectKinds(),
                   BannedHashesCounter bannedHashesCounter = nullptr);

    DataAccessCore(const DataAccessCore&) = delete;
    DataAccessCore& operator=(const DataAccessCore&) = delete;

    void setLanguageId(int languageId) noexcept { m_languageId = languageId; }
    void setExternalIncidentManagement(bool enabled) noexcept { m_externalIncidentManagement = enabled; }
    // A clock and the process id in place of the time source's wall clock and the process's id (tests).
    void setClock(std::function<time_point()> now);
    void setProcessIdSource(std::function<std::uint32_t()> processId);
    // The location prefixes belong to the event model, which the application hands in; without a renderer
    // the path is shown without its location.
    void setPathRenderer(PathRenderer renderer);

    int languageId() const noexcept { return m_languageId; }
    bool externalIncidentManagement() const noexcept { return m_externalIncidentManagement; }
    bool rulesMigrated() const noexcept { return m_rulesMigrated; }
    bool excludeRemovedMachinesObjects() const noexcept { return m_excludeRemovedMachinesObjects; }
    std::int32_t ruleObjectType() const noexcept { return m_objectKinds.rule; }
    std::int32_t exclusionObjectType() const noexcept { return m_objectKinds.exclusion; }
    std::int32_t blockedHashObjectType() const noexcept { return m_objectKinds.blockedHash; }
    ContentOwner contentOwner() const noexcept { return m_objectKinds.owner; }

    dbc::IConnectionManager* connectionManager() const noexcept { return m_connectionManager; }
    utils::ConfigurationManager* configuration() const noexcept { return m_configuration; }
    da::ITranslationResources* translationResources() const noexcept { return m_translationResources; }
    int maxAttempts() const noexcept { return m_maxAttempts; }
    // At least one.
    std::uint64_t attempts() const noexcept;
    const dbc::ISqlStatementsHandler& statements() const noexcept { return *m_statementsHandler; }
    IReporting& reporting() const noexcept { return m_reporting; }
    const dbc::RetryOptions& retryOptions() const noexcept { return m_retryOptions; }
    dbc::EDbmsType dbmsType() const;
    time_point now() const;
    std::uint32_t processId() const;
    std::string renderPath(std::uint32_t kind, const std::string& utf8Path) const;

    std::shared_ptr<dbc::Connection> getConnection();
    std::shared_ptr<dbc::Connection> getConnectionForRetry();

    // The plain wrapper: the work on the thread's connection under the retry policy; a false result
    // is final, a lost connection is retried on a connection obtained again.
    bool retrySqlCall(const Work& call, const std::function<void()>& onFailure = {});
    // Every attempt in a transaction of its own, committed even when the work returns false.
    bool retrySqlTransaction(const Work& call, const std::function<void()>& onFailure = {});
    // The work and its audit records in one transaction; when the work fails its changes are undone
    // and the records are stored with the failure status. markWritten runs once the records are stored.
    bool retrySqlCallWithAudit(const AuditedWork& call, const AuditStorer& storer,
                               const std::function<void()>& markWritten);
    // The same with the records stored on the work's own connection, as most audited work stores them (no
    // records: nothing to store).
    bool retrySqlCallWithAudit(const AuditedWork& call, const std::function<void()>& markWritten);
    // As retrySqlCall; a missing tablespace of one of the tables is reported before the error passes.
    bool retrySqlCallRecreatingTables(const Work& call, const std::string* tables, std::size_t tableCount,
                                      const std::function<void()>& onFailure = {});
    // The first column of the last row of a statement without parameters; defaultValue without a row
    // or for NULL.
    std::int64_t getSingleValueUsingStatement(ESqlStatement statement, std::int64_t defaultValue);
    // Writes the records on the given connection, one row each; true when every row was written.
    bool storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection);

    // The banned-hashes counter of this kind of data access.
    std::atomic<std::int32_t>& bannedHashesCounter();
    // The next banned-hashes version, taken for the rows about to be written.
    std::int32_t reserveBannedHashesVersion();
    // Gives a reserved version back when nothing was written with it.
    void releaseBannedHashesVersion(std::int32_t reserved);

private:
    dbc::IConnectionManager* m_connectionManager;
    utils::ConfigurationManager* m_configuration;
    da::ITranslationResources* m_translationResources;
    int m_maxAttempts;
    int m_languageId = 0;
    bool m_externalIncidentManagement = false;
    bool m_rulesMigrated = false;
    const dbc::ISqlStatementsHandler* m_statementsHandler;
    ObjectKinds m_objectKinds;
    BannedHashesCounter m_bannedHashesCounter;
    bool m_excludeRemovedMachinesObjects = false;
    IReporting& m_reporting;
    utils::ITimeSource& m_time;
    dbc::RetryOptions m_retryOptions;
    std::function<time_point()> m_now;
    std::function<std::uint32_t()> m_processId;
    PathRenderer m_pathRenderer;
};

}  // namespace da
