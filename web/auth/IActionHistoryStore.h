#pragma once

#include "common/vocabulary/audit/ActionHistoryRecord.h"

namespace audit_log
{

// Where audit records go: the real one opens a data-access object per call.
class IActionHistoryStore
{
public:
    virtual ~IActionHistoryStore() = default;
    // Stores one record; database failures are absorbed and give false.
    virtual bool tryStoreObject(const ah::ActionHistoryRecord& record) = 0;
};

}  // namespace audit_log
