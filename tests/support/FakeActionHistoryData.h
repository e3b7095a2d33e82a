#pragma once

#include <mutex>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/access/IActionHistoryData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it. The records it was given to store are kept, in order, unless
// the operation is refused.
class FakeActionHistoryData : public da::IActionHistoryData
{
public:
    std::vector<ah::ActionHistoryView> getActionHistoryBatchToExport(int, std::int64_t) override
    {
        return script.call<std::vector<ah::ActionHistoryView>>("getActionHistoryBatchToExport");
    }
    bool storeObject(const ah::ActionHistoryRecord& record) override
    {
        const bool answer = script.call<bool>("storeObject");
        keep(record);
        return answer;
    }
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override
    {
        const bool answer = script.call<bool>("tryStoreObject");
        keep(record);
        return answer;
    }
    bool storeCollectedAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, std::int32_t) override
    {
        const bool answer = script.call<bool>("storeCollectedAuditRecords");
        for (const ah::ActionHistoryRecord& record : records)
            keep(record);
        return answer;
    }

    std::vector<ah::ActionHistoryRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

    FakeDataScript script;

private:
    void keep(const ah::ActionHistoryRecord& record)
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
    }

    mutable std::mutex m_mutex;
    std::vector<ah::ActionHistoryRecord> m_records;
};

}  // namespace vqtest
