#pragma once

#include "db/access/IProcessTreesData.h"
#include "db/access/ProcessTree.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeProcessTreesData : public da::IProcessTreesData
{
public:
    std::optional<da::ProcessTreeNodeInfo> getProcessTreeNodeInfo(std::int64_t, bool, int, int) override
    {
        return script.call<std::optional<da::ProcessTreeNodeInfo>>("getProcessTreeNodeInfo");
    }
    da::ProcessTreeNodes getProcessTreeNodes(std::int64_t, int, int, int, std::optional<int>) override
    {
        return script.call<da::ProcessTreeNodes>("getProcessTreeNodes");
    }

    FakeDataScript script;
};

}  // namespace vqtest
