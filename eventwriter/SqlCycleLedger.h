#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/access/DataAreaSupplier.h"
#include "events/ingestion/ICycleLedger.h"
#include "eventwriter/SqlWriterRetry.h"

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace eventwriter
{

// The processing ledger in the server's database. A cycle's rows are the computer's events, processes and
// alarms numbered from the ids the cycle saw first, and the rows of other tables that point at them through
// an "eventId", "processId" or "alarm_id" column: that is what a start after a crash removes.
class SqlCycleLedger : public events::ICycleLedger
{
public:
    // The references are borrowed and must outlive the ledger; largestIds reads the largest stored ids, which
    // the id allocators start after.
    SqlCycleLedger(IReporting& reporting, dbc::IConnectionManager& connections,
                   const dbc::ISqlStatementsHandler& statements,
                   da::DataAreaSupplier<da::IDatabaseServerData> largestIds, dbc::RetryOptions retryOptions = {});

    void beginCycle(std::int32_t computerId) override;
    void completeCycle(std::int32_t computerId, const std::vector<std::u16string>& bundles) override;
    void abandonCycle(std::int32_t computerId) override;
    bool rollbackCycle(std::int32_t computerId) override;
    void forgetBundles(const std::vector<std::u16string>& bundles) override;
    std::unordered_set<std::u16string> recover() override;
    std::unordered_set<std::u16string> storedBundles() override;

    // The key a bundle is recorded under.
    static std::string bundleKey(const std::u16string& name);

private:
    struct Cycle
    {
        std::int32_t computerId = 0;
        std::int64_t firstEventId = 0;
        std::int64_t firstProcessId = 0;
        std::int32_t lastAlarmId = 0;
    };

    std::vector<Cycle> openCycles();
    std::optional<Cycle> openCycle(std::int32_t computerId);
    void undoCycle(const Cycle& cycle);

    IReporting& m_reporting;
    da::DataAreaSupplier<da::IDatabaseServerData> m_largestIds;
    SqlWriterRetry m_retry;
};

}  // namespace eventwriter
