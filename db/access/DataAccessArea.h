#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/access/DataAccessCore.h"

namespace da
{

// The base of every area's implementation: the core shared by the areas of one use, and the core's
// helpers under the names the operations call them by. Made on a core, or, as a shared base of the whole
// façade, bound to one by the façade's constructor.
class DataAccessArea
{
public:
    using time_point = utils::TimePoint;
    using Work = DataAccessCore::Work;
    using AuditedWork = DataAccessCore::AuditedWork;
    using AuditStorer = DataAccessCore::AuditStorer;
    using PathRenderer = DataAccessCore::PathRenderer;

    const std::shared_ptr<DataAccessCore>& sharedCore() const noexcept { return m_core; }
    DataAccessCore& core() const noexcept { return *m_core; }

    void setClock(std::function<time_point()> now) { m_core->setClock(std::move(now)); }
    void setProcessIdSource(std::function<std::uint32_t()> processId)
    {
        m_core->setProcessIdSource(std::move(processId));
    }
    void setPathRenderer(PathRenderer renderer) { m_core->setPathRenderer(std::move(renderer)); }

    int languageId() const noexcept { return m_core->languageId(); }
    bool externalIncidentManagement() const noexcept { return m_core->externalIncidentManagement(); }
    bool rulesMigrated() const noexcept { return m_core->rulesMigrated(); }
    bool excludeRemovedMachinesObjects() const noexcept { return m_core->excludeRemovedMachinesObjects(); }
    std::int32_t ruleObjectType() const noexcept { return m_core->ruleObjectType(); }
    std::int32_t exclusionObjectType() const noexcept { return m_core->exclusionObjectType(); }
    std::int32_t blockedHashObjectType() const noexcept { return m_core->blockedHashObjectType(); }

    bool retrySqlCall(const Work& call, const std::function<void()>& onFailure = {})
    {
        return m_core->retrySqlCall(call, onFailure);
    }
    // As retrySqlCall, for work that answers a value: the value of the attempt that succeeded (a database
    // error that is not retried passes to the caller).
    template <typename Call>
    auto retrySqlValue(Call&& call)
    {
        using Result = std::invoke_result_t<Call&, dbc::Connection*>;
        std::optional<Result> result;
        retrySqlCall([&](dbc::Connection* connection) {
            result.emplace(call(connection));
            return true;
        });
        return std::move(*result);
    }
    bool retrySqlTransaction(const Work& call, const std::function<void()>& onFailure = {})
    {
        return m_core->retrySqlTransaction(call, onFailure);
    }
    bool retrySqlCallWithAudit(const AuditedWork& call, const AuditStorer& storer,
                               const std::function<void()>& markWritten)
    {
        return m_core->retrySqlCallWithAudit(call, storer, markWritten);
    }
    bool retrySqlCallWithAudit(const AuditedWork& call, const std::function<void()>& markWritten)
    {
        return m_core->retrySqlCallWithAudit(call, markWritten);
    }
    bool retrySqlCallRecreatingTables(const Work& call, const std::string* tables, std::size_t tableCount,
                                      const std::function<void()>& onFailure = {})
    {
        return m_core->retrySqlCallRecreatingTables(call, tables, tableCount, onFailure);
    }
    std::int64_t getSingleValueUsingStatement(ESqlStatement statement, std::int64_t defaultValue)
    {
        return m_core->getSingleValueUsingStatement(statement, defaultValue);
    }
    bool storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection)
    {
        return m_core->storeAuditRecords(records, connection);
    }
    std::int32_t reserveBannedHashesVersion() { return m_core->reserveBannedHashesVersion(); }
    void releaseBannedHashesVersion(std::int32_t reserved) { m_core->releaseBannedHashesVersion(reserved); }

protected:
    // For the façade, which binds its one core to this shared base.
    DataAccessArea() = default;
    explicit DataAccessArea(std::shared_ptr<DataAccessCore> core) : m_core(std::move(core)) {}
    ~DataAccessArea() = default;
    DataAccessArea(const DataAccessArea&) = default;
    DataAccessArea& operator=(const DataAccessArea&) = default;

    void bindCore(std::shared_ptr<DataAccessCore> core) { m_core = std::move(core); }

    dbc::IConnectionManager* connectionManager() const noexcept { return m_core->connectionManager(); }
    utils::ConfigurationManager* configuration() const noexcept { return m_core->configuration(); }
    da::ITranslationResources* translationResources() const noexcept { return m_core->translationResources(); }
    int maxAttempts() const noexcept { return m_core->maxAttempts(); }
    std::uint64_t attempts() const noexcept { return m_core->attempts(); }
    const dbc::ISqlStatementsHandler& statements() const noexcept { return m_core->statements(); }
    IReporting& reporting() const noexcept { return m_core->reporting(); }
    const dbc::RetryOptions& retryOptions() const noexcept { return m_core->retryOptions(); }
    dbc::EDbmsType dbmsType() const { return m_core->dbmsType(); }
    time_point now() const { return m_core->now(); }
    std::uint32_t processId() const { return m_core->processId(); }
    std::string renderPath(std::uint32_t kind, const std::string& utf8Path) const
    {
        return m_core->renderPath(kind, utf8Path);
    }
    std::atomic<std::int32_t>& bannedHashesCounter() { return m_core->bannedHashesCounter(); }
    std::shared_ptr<dbc::Connection> getConnection() { return m_core->getConnection(); }
    std::shared_ptr<dbc::Connection> getConnectionForRetry() { return m_core->getConnectionForRetry(); }

private:
    std::shared_ptr<DataAccessCore> m_core;
};

}  // namespace da
