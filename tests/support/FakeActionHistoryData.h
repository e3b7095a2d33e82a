#pragma once

#include "db/access/IActionHistoryData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeActionHistoryData : public da::IActionHistoryData
{
public:
    std::vector<ah::ActionHistoryView> getActionHistoryBatchToExport(int, std::int64_t) override
    {
        return script.call<std::vector<ah::ActionHistoryView>>("getActionHistoryBatchToExport");
    }
    bool storeObject(const ah::ActionHistoryRecord&) override { return script.call<bool>("storeObject"); }
    bool tryStoreObject(const ah::ActionHistoryRecord&) override { return script.call<bool>("tryStoreObject"); }

    FakeDataScript script;
};

}  // namespace vqtest
