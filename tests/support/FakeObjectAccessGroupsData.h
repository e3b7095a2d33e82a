#pragma once

#include "db/access/IObjectAccessGroupsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeObjectAccessGroupsData : public da::IObjectAccessGroupsData
{
public:
    std::optional<int> getObjectAccessGroup(std::int64_t, ah::DatabaseObjectType) override
    {
        return script.call<std::optional<int>>("getObjectAccessGroup");
    }
    bool updateObjectAccessGroup(std::int64_t, int, ah::DatabaseObjectType, const da::AuditActor*) override
    {
        return script.call<bool>("updateObjectAccessGroup");
    }

    FakeDataScript script;
};

}  // namespace vqtest
