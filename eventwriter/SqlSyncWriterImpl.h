#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/statements/RetrySqlCall.h"
#include "events/ingestion/IStatefulComponentBase.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/SqlSyncWriter.h"

namespace eventwriter
{
class ProcessCache;
class SqlWriterWorker;
}  // namespace eventwriter

namespace eventwriter
{

// The writer front: owns the collaborators of one computer's run, builds the worker at the first event
// (so a run without events touches no database), serialises events and flushes with one mutex, carries
// the computer's process cache from run to run and logs the lookup statistics when it goes.
class SqlSyncWriterImpl : public SqlSyncWriter, public events::IStatefulComponentBase
{
public:
    SqlSyncWriterImpl(SqlSyncWriterServices services, std::optional<TimestampThresholds> thresholds,
                      utils::Ticks vqrExpirationInterval);
    ~SqlSyncWriterImpl() override;

    bool consume(events::BaseEvent& event) override;
    void flush() override;
    void setMode(Mode mode) override;

    std::uint64_t stateKind() const override;
    std::shared_ptr<events::IState> getState() override;
    void setState(std::shared_ptr<events::IState> state) override;

    const ETWCacheStats& getCacheStats() const noexcept { return cacheStats; }
    bool hasWorker() const noexcept { return worker != nullptr; }
    const SqlWriterWorker* getWorker() const noexcept { return worker.get(); }
    bool hasFailed() const noexcept { return failed; }
    utils::Ticks getVqrExpirationInterval() const noexcept { return vqrExpirationInterval; }
    // Tests control the waits of the retry policy with this.
    void setRetryOptions(dbc::RetryOptions options) { retryOptions = std::move(options); }

private:
    void buildWorker();

    SqlSyncWriterServices services;
    Mode mode = BothPasses;
    std::shared_ptr<ProcessCache> processCache;
    ETWCacheStats cacheStats;
    bool failed = false;
    // The first database error that retrying does not mend, since the last flush: the run is not stored.
    std::optional<std::string> refusal;
    std::unique_ptr<SqlWriterWorker> worker;
    std::mutex mutex;
    std::optional<TimestampThresholds> thresholds;
    utils::Ticks vqrExpirationInterval;
    dbc::RetryOptions retryOptions;
};

}  // namespace eventwriter
